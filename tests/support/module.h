// The built filter module, loaded with dlopen as a host loads it.
#pragma once

#include "pntg/filter_api.h"

namespace pntg::test {

struct FilterModule {
  void* handle = nullptr;
  FltInfoFn info = nullptr;
  FltLoadFn load = nullptr;
  FltSaveFn save = nullptr;
  DllMainFn dllMain = nullptr;
};

// The module at PNTG_MODULE_PATH, loaded once for the test process.
const FilterModule& filterModule();

}  // namespace pntg::test
