// Loading of the filter module: libpntg.so beside the pntg executable, or
// the file given with --module.
#pragma once

#include <string>

#include "pntg/filter_api.h"

namespace pntgtool {

struct Module {
  FltInfoFn info = nullptr;
  FltLoadFn load = nullptr;
  FltSaveFn save = nullptr;
};

// Uses `path` instead of the module beside the executable.
void setModulePath(const std::string& path);

// The loaded module (loaded on the first call), or null after saying on
// stderr why it could not be loaded.
const Module* loadModule();

}  // namespace pntgtool
