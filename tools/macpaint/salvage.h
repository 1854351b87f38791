// Recovering MacPaint files the module refuses (decode --salvage), and
// saying in words why it refuses them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "pntg/macpaint.h"

namespace pntg::tool {

// What a file's packed data holds when read as one stream, as far as it goes.
struct Salvage {
  bool macPaint = false;  // the header names a MacPaint file (else nothing below is set)
  uint32_t dataOffset = 0;
  uint32_t dataBytes = 0;  // bytes from the data offset to the end of the file
  MacPaintSalvage rows{};
  Image image;  // bilevel 576 x 720; rows the data does not reach are white
};

// The file's bytes, as many as a decoder can need (MACPAINT_MAX_FILE_BYTES);
// false with *error when it cannot be read.
bool readMacPaintBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

// Recovers the image of a file's bytes.
Salvage salvageBytes(const std::vector<uint8_t>& file);

// The loader's refusal as the tool reports it: a read failure on bytes that
// do not begin as a MacPaint file does (too few for the loader to tell, as a
// short text file) is ERR_FILE_FORMAT, not a truncated MacPaint file.
// `salvage` is the file's salvage, null when its bytes could not be read.
int32_t refusalStatus(int32_t status, const Salvage* salvage);

// Why the module refused a file with `status` after delivering `rowsDelivered`
// rows, told from the salvage of its bytes (null when they could not be read).
std::string loadRefusal(int32_t status, int32_t rowsDelivered, const Salvage* salvage);

// What a salvage recovered, as the warning decode --salvage gives.
std::string salvageWarning(const Salvage& salvage);

}  // namespace pntg::tool
