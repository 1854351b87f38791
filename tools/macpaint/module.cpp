// Loads libpntg.so with dlopen and looks up its entry points, as an imaging
// application would.
#include "macpaint/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "cli/report.h"
#include "macpaint/host_io.h"
#include "pntg/bitmap_desc.h"
#include "pntg/macpaint.h"
#include "pntg/status.h"

namespace pntg::tool {
namespace {

std::string modulePath;

std::string defaultModulePath() {
  char self[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
  if (n <= 0 || static_cast<size_t>(n) == sizeof self) return "libpntg.so";
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "libpntg.so";
}

}  // namespace

void setModulePath(const std::string& path) { modulePath = path; }

const Module* loadModule() {
  static Module module;
  static bool loaded = false;
  static std::string loadError;
  if (!loaded) {
    loaded = true;
    std::string path = modulePath.empty() ? defaultModulePath() : modulePath;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      loadError = "cannot load the filter module " + path + ": " + (why ? why : "unknown error");
    } else {
      module.info = reinterpret_cast<FltInfoFn>(dlsym(handle, "fltInfo"));
      module.load = reinterpret_cast<FltLoadFn>(dlsym(handle, "fltLoad"));
      module.save = reinterpret_cast<FltSaveFn>(dlsym(handle, "fltSave"));
      if (!module.info || !module.load || !module.save) {
        loadError = path + " is not a pntg filter module (entry points missing)";
      }
    }
  }
  if (!loadError.empty()) {
    std::fprintf(stderr, "pntg: %s\n", loadError.c_str());
    return nullptr;
  }
  return &module;
}

namespace {

// Why the probe refused a file, in words.
const char* probeFailure(int32_t status) {
  switch (status) {
    case ERR_FILE_FORMAT: return "not a MacPaint file";
    case ERR_FILE_READ: return "truncated or unreadable MacPaint file";
    case ERR_NOMEM: return "out of memory";
    default: return "cannot be examined";
  }
}

// Whether an open file begins as a MacPaint file does (macpaintImageOffset):
// the probe calls a file too short to tell a read failure, and one that
// starts as no MacPaint file does is not a truncated one. True when its
// start cannot be read, so that a read failure stays one.
bool startsAsMacPaint(int32_t file) {
  uint8_t start[MACBINARY_HEADER_BYTES];
  const ssize_t n = ::pread(file, start, sizeof start, 0);
  return n < 0 || macpaintImageOffset(start, uint32_t(n)) != 0;
}

}  // namespace

std::string probeMacPaint(const Module& module, const std::string& path, FileInfo* info) {
  std::string problem = inputProblem(path);
  if (!problem.empty()) return problem;
  std::string why;
  int32_t file = hostOpenForReading(path, &why);
  if (file < 0) return withStatusName("cannot open: " + why, ERR_FILE_OPEN);
  HostSettings settings = hostSettings();
  InfoParams params = infoParamsFor(file, info, &settings);
  int32_t status = module.info(&params);
  if (status == ERR_FILE_READ && !startsAsMacPaint(file)) status = ERR_FILE_FORMAT;
  hostClose(file);
  if (status == SUCCESS) return "";
  const char* name = statusName(status);
  return std::string(probeFailure(status)) + (name ? " (" + std::string(name) + ")" : "");
}

namespace {

int32_t loadWith(const Module& module, const char* name, HostSettings* settings, RowCallback callback, void* userData,
                 BitmapDesc* bitmap) {
  bmpInit(bitmap, 0, 0, 0);
  bitmap->bitsPerPixel = 1;  // the depth the rows are stored at; the loader sets the rest
  LoadParams params = loadParamsFor(name, bitmap, callback, userData, settings);
  return module.load(&params);
}

}  // namespace

int32_t loadThroughModule(const Module& module, const std::string& path, RowCallback callback, void* userData,
                          BitmapDesc* bitmap) {
  HostSettings settings = hostSettings();
  return loadWith(module, path.c_str(), &settings, callback, userData, bitmap);
}

int32_t loadBytesThroughModule(const Module& module, std::span<const uint8_t> bytes, RowCallback callback,
                               void* userData, BitmapDesc* bitmap) {
  MemoryFile file{bytes};
  HostSettings settings = memoryHostSettings(&file);
  // The memory file answers to any name.
  return loadWith(module, "memory", &settings, callback, userData, bitmap);
}

}  // namespace pntg::tool
