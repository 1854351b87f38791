// The container a MacPaint file is written in by pntg encode:
//   macbinary  MacBinary II (the default): a 128-byte header naming the file,
//              its type PNTG and creator MPNT, dates, the data fork's length
//              and a CRC, then the MacPaint file as the data fork, padded
//              with zeros to a multiple of 128 bytes. What Macintosh tools,
//              macutils, netpbm, ImageMagick and GraphicsMagick take.
//   bare       the MacPaint file alone: its 512-byte header and the rows, as
//              netpbm's pbmtomacp writes it.
//   module     the filter module's bytes as they are: its 128-byte header
//              leaves the data fork's length 0, which MacBinary readers refuse.
// The module always writes its 640-byte form; the tool rewrites its header
// here, so the module does not change.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pntg::tool {

enum class Container { MacBinary, Bare, Module };

// Turns the module's bytes in *file into the file in `container`, where
// they are, and returns the bytes to write (all of *file, or its end): the
// MacBinary header is written over the module's (then the data fork is
// padded), or cut off for the bare file. `name` is the file's name in the
// MacBinary header (cut to 63 bytes, ':' replaced), `macTime` its creation
// and modification time in seconds since 1904.
std::span<const uint8_t> toContainer(Container container, std::vector<uint8_t>* file, const std::string& name,
                                     uint32_t macTime);

// Now in the Macintosh's count of seconds since 1904 (SOURCE_DATE_EPOCH,
// when set, stands for now, so that builds of files can be reproduced).
uint32_t macTimeNow();

}  // namespace pntg::tool
