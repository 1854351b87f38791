// The tool's own decoder for the PNGs most often read: not interlaced,
// grey, grey and alpha, colour or colour and alpha, 8 or 16 bits a sample
// (palettes, depths below 8 bits and interlaced files go to libpng). It
// walks the chunks as libpng does, checking the CRC of every critical
// chunk, and for images of kThreadedPngBytes or more inflates on the calling
// thread while a second thread undoes the row filters straight into the
// image's rows, so that the two overlap and no second copy of the image is
// made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/image_read.h"
#include "image/image.h"
#include "io/input_bytes.h"

namespace pntg::tool {

// Rows of at least this many bytes are undone on a thread of their own;
// smaller images are not worth starting one.
constexpr uint64_t kThreadedPngBytes = 1u << 20;

// Reads the PNG at the start of `in` (its signature already recognised)
// when it is of a kind decoded here: true with the image, announcing its
// rows to the listener as they are done; false with why in *error ("the
// image is too large ..." as imageSizeProblem says, else a description of
// the damage). Nothing when it is not of such a kind: then nothing has been
// read from `in`. Images whose rows take `threadedFrom` bytes or more use
// the second thread.
std::optional<bool> decodeCommonPng(InputBytes& in, Image* image, std::string* error, const RowListener* listener,
                                    uint64_t threadedFrom = kThreadedPngBytes);

}  // namespace pntg::tool
