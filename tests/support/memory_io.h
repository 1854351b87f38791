// In-memory files for HostSettings: a host's own I/O functions that keep
// every file in memory, with counters and a per-read cap so tests can check
// what the module asked for.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pntg/filter_api.h"

namespace pntgtest {

class MemoryFiles {
 public:
  MemoryFiles();

  // HostSettings whose functions work on this object (passed as ioUserData).
  HostSettings settings() const;

  // Adds or replaces a named file; opening it by name finds it.
  void put(const std::string& name, std::vector<uint8_t> bytes);
  const std::vector<uint8_t>* get(const std::string& name) const;
  // Opens a file directly, as a host that opened it itself: a handle.
  int32_t openHandle(const std::string& name);

  // Reads return at most this many bytes each (0: no cap).
  uint32_t readCap = 0;
  // Counters of calls and bytes.
  uint32_t opens = 0, reads = 0, writes = 0, seeks = 0, closes = 0;
  uint64_t bytesRead = 0;
  // Largest single read request.
  uint32_t largestRead = 0;
  // Handles currently open.
  int32_t openCount() const;

 private:
  struct Open {
    std::string name;
    uint32_t position = 0;
    bool open = false;
  };
  std::map<std::string, std::vector<uint8_t>> files_;
  std::vector<Open> handles_;

  static int32_t PNTG_CDECL openFn(const char* name, uint32_t flags, uint32_t mode, void* self);
  static int32_t PNTG_CDECL readFn(int32_t h, void* buf, uint32_t count, void* self);
  static int32_t PNTG_CDECL writeFn(int32_t h, const void* buf, uint32_t count, void* self);
  static int32_t PNTG_CDECL seekFn(int32_t h, int32_t offset, int32_t origin, void* self);
  static int32_t PNTG_CDECL closeFn(int32_t h, void* self);
  Open* handle(int32_t h);
};

}  // namespace pntgtest
