// What a picture decoded from a MacPaint file keeps of the file: the page's
// resolution, 72 dots per inch, and from a MacBinary header the name, type,
// creator and dates the Macintosh gave it, as PNG text, with its
// modification date as the written file's time.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/file_formats.h"

namespace pntg::tool {

// PNG text keywords: "Title" and "Creation Time" as PNG defines them, and
// the tool's own for the rest.
constexpr char kTitleKeyword[] = "Title";
constexpr char kTypeKeyword[] = "Macintosh Type";
constexpr char kCreatorKeyword[] = "Macintosh Creator";
constexpr char kCreatedKeyword[] = "Creation Time";
constexpr char kModifiedKeyword[] = "Modification Time";

// Adds what the MacPaint file at `path` says of itself to *write. A file
// whose header cannot be read adds only the resolution.
void keepMacFileFacts(const std::string& path, WriteOptions* write);
// As keepMacFileFacts, for a file's bytes in memory.
void keepMacFileFacts(std::span<const uint8_t> bytes, WriteOptions* write);

}  // namespace pntg::tool
