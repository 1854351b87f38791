/*
 * Loads the module on the first call, inside a static's initializer, and returns the same struct
 * of entry points from then on, even when loading failed.
 */
#include "support/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace pntg::test {

const FilterModule& filterModule() {
  static FilterModule m = [] {
    FilterModule f;
    f.handle = dlopen(PNTG_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    // The failure is reported once; every pointer in the struct then stays null.
    if (!f.handle) {
      ADD_FAILURE() << "dlopen " << PNTG_MODULE_PATH << ": " << dlerror();
      return f;
    }
    f.info = reinterpret_cast<FltInfoFn>(dlsym(f.handle, "fltInfo"));
    f.load = reinterpret_cast<FltLoadFn>(dlsym(f.handle, "fltLoad"));
    f.save = reinterpret_cast<FltSaveFn>(dlsym(f.handle, "fltSave"));
    f.dllMain = reinterpret_cast<DllMainFn>(dlsym(f.handle, "DllMain"));
    return f;
  }();
  return m;
}

}  // namespace pntg::test
