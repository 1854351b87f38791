// The tool's own file functions, handed to the module in HostSettings so
// that every file access of a call runs through the host (a real
// redirection). Handles are the system's file descriptors.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pntg/filter_api.h"

namespace pntg::tool {

// The name "-" opened for reading is standard input.

// HostSettings carrying the tool's I/O functions and the usual defaults
// (dithering method 7, 150 x 150 resolution).
HostSettings hostSettings();

// A file's bytes in memory, served to the module by the functions of
// memoryHostSettings: every file it opens for reading is these bytes, and
// nothing can be written.
struct MemoryFile {
  std::span<const uint8_t> bytes;
  size_t position = 0;
};

// HostSettings whose I/O functions serve `file`, which outlives the call
// they are given to; the defaults as hostSettings.
HostSettings memoryHostSettings(MemoryFile* file);

// Opens a file for reading with the tool's functions: a handle, or -1 with
// errno-style text in *why.
int32_t hostOpenForReading(const std::string& path, std::string* why);
void hostClose(int32_t handle);

}  // namespace pntg::tool
