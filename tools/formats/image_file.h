// Writing an image in a format: to an open stream, or to its output file,
// whole or not at all.
#pragma once

#include <cstdio>
#include <string>

#include "cli/report.h"
#include "formats/file_formats.h"

namespace pntg::tool {

// Writes the image to an open stream in `format`, which has a writer; false
// with a message in *error when the format cannot hold the layout or the
// stream fails.
bool writeImage(std::FILE* out, const Image& image, const FileFormat& format, std::string* error,
                const WriteOptions& options = {});

// Writes `image` to `target` ("-": standard output) through a temporary
// file that is renamed only once the image is written. targetIsNew: the
// caller found no file of the target's name (OutputFile::openNew).
Outcome writeImageFile(const Image& image, const std::string& target, const FileFormat& format,
                       const WriteOptions& write = {}, bool targetIsNew = false);

}  // namespace pntg::tool
