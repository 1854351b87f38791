// AppleSingle and AppleDouble (versions 1 and 2): a header of numbered
// entries (the forks, the real name, the Finder's information, the dates)
// that keeps a Macintosh file's parts on a file system that has one stream
// per file. AppleSingle holds the data fork too; an AppleDouble header
// (`._Picture`, also in `__MACOSX/` of a zip made on a Mac) holds the rest
// and stands beside the data file it describes.
//
//   0  magic    0x00051600 AppleSingle, 0x00051607 AppleDouble
//   4  version  0x00010000 or 0x00020000
//   8  16 bytes the home file system's name (version 1), zeros (version 2)
//  24  count    entries, 2 bytes, then for each: id, offset, length (4 bytes each)
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "archive/container.h"

namespace pntg::tool {

// The name of the file an AppleDouble header named `header` stands for, or
// "": "._Picture" as a Mac writes it, "Picture.rsrc" as unar writes it
// (-forks visible), both stand for "Picture". A zip made on a Mac keeps its
// headers in a folder of this name, mirroring the folders of their files.
std::string describedName(const std::string& header);
constexpr const char* kMacOSXFolder = "__MACOSX";

// Whether `bytes` start as an AppleDouble header.
bool isAppleDouble(std::span<const uint8_t> bytes);

// Sets the name, Finder type and creator and dates of *entry from an
// AppleDouble (or AppleSingle) header, leaving what it does not hold; false
// when the header is damaged.
bool readAppleDoubleInfo(std::span<const uint8_t> bytes, ContainerEntry* entry);

}  // namespace pntg::tool
