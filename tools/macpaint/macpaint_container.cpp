/*
 * Repackages the module's output inside the caller's vector. The bare form is only a view past the
 * first header, while the MacBinary form overwrites that header and pads the end. Padding can move
 * the vector's storage, so the span is made after it and holds only until the vector next changes.
 */
#include "macpaint/macpaint_container.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>

#include "pntg/macbinary.h"
#include "pntg/macpaint.h"

namespace pntg::tool {
namespace {

// Writes the MacBinary II header over the first 128 bytes of *file, for the
// MacPaint file behind them, and pads that to a multiple of 128 bytes.
void writeMacBinary(std::vector<uint8_t>* file, const std::string& name, uint32_t macTime) {
  // Taken before padding, so the length in the header counts no padding. The caller has checked
  // that the file is at least a header long, or this would wrap.
  const size_t paintBytes = file->size() - MACBINARY_HEADER_BYTES;
  std::string macName = name.substr(0, MACBINARY_NAME_MAX);
  for (char& c : macName)
    if (c == ':') c = '-';  // the Macintosh's folder separator
  if (macName.empty()) macName = "untitled";
  MacBinaryHeader fields{};
  fields.nameLength = uint8_t(macName.size());
  std::copy(macName.begin(), macName.end(), fields.name);
  std::copy_n(MACPAINT_FILE_TYPE, 4, fields.type);
  std::copy_n(MACPAINT_CREATOR, 4, fields.creator);
  fields.dataLength = uint32_t(paintBytes);
  fields.created = fields.modified = macTime;
  fields.version = 2;
  macbinaryWrite(&fields, file->data());
  // Rounds the data up to whole 128-byte blocks: 1000 bytes become 1024, and 1024 stay 1024.
  file->resize(MACBINARY_HEADER_BYTES +
                   (paintBytes + MACBINARY_HEADER_BYTES - 1) / MACBINARY_HEADER_BYTES * MACBINARY_HEADER_BYTES,
               0);
}

}  // namespace

std::span<const uint8_t> toContainer(Container container, std::vector<uint8_t>* file, const std::string& name,
                                     uint32_t macTime) {
  if (container == Container::Module || file->size() < MACBINARY_HEADER_BYTES) return *file;
  if (container == Container::Bare) return std::span<const uint8_t>(*file).subspan(MACBINARY_HEADER_BYTES);
  writeMacBinary(file, name, macTime);
  return *file;
}

uint32_t macTimeNow() {
  int64_t now = int64_t(std::time(nullptr));
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) now = std::strtoll(epoch, nullptr, 10);
  return uint32_t(now + MACBINARY_EPOCH_TO_1970);
}

}  // namespace pntg::tool
