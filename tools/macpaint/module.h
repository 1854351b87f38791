// Loading of the filter module: libpntg.so beside the pntg executable, or
// the file given with --module.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pntg/filter_api.h"

namespace pntg::tool {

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

// Asks the module's probe whether `path` is a MacPaint file, the tool
// opening it and the module reading it through the tool's functions: "" when
// it is (with *info filled), else why not in words, with the status named.
std::string probeMacPaint(const Module& module, const std::string& path, FileInfo* info);

// Loads `path` through the module as its host: `bitmap` is prepared for
// 1-bit rows, every row goes to `callback` with `userData`, and the tool's
// I/O functions do the file access. The loader's status; the caller owns
// the palette the loader attached to the bitmap.
int32_t loadThroughModule(const Module& module, const std::string& path, RowCallback callback, void* userData,
                          BitmapDesc* bitmap);
// As loadThroughModule, for a file's bytes in memory, which the module
// reads through the tool's functions as it reads a file.
int32_t loadBytesThroughModule(const Module& module, std::span<const uint8_t> bytes, RowCallback callback,
                               void* userData, BitmapDesc* bitmap);

}  // namespace pntg::tool
