// The round trip of the PNG writer's coder of 1-bit rows (RowDeflater):
// rows compressed, the output taken in pieces as the writer takes it for
// its IDAT chunks, then inflated by zlib, which must give back the rows,
// each after its filter byte (0), and end the stream where the output ends.
// Shared by the coder's tests and its fuzz target.
#pragma once

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/png/row_deflate.h"

namespace pntg::fuzz {

// The compressed stream of `rows` (rowBytes each), the output taken after
// every takeEvery rows (0: only at the end).
inline std::vector<uint8_t> deflateRows(const std::vector<uint8_t>& rows, size_t rowBytes, size_t takeEvery) {
  pntg::tool::RowDeflater deflater(rowBytes);
  std::vector<uint8_t> stream;
  auto take = [&] {
    stream.insert(stream.end(), deflater.output().begin(), deflater.output().end());
    deflater.clearOutput();
  };
  const size_t count = rows.size() / rowBytes;
  for (size_t y = 0; y < count; ++y) {
    std::memcpy(deflater.nextRow(), rows.data() + y * rowBytes, rowBytes);
    deflater.addRow();
    if (takeEvery && (y + 1) % takeEvery == 0) take();
  }
  deflater.finish();
  take();
  return stream;
}

// Empty when zlib inflates `stream` to the rows with their filter bytes and
// ends where the stream does; else what went wrong.
inline std::string inflatesToRows(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& rows,
                                  size_t rowBytes) {
  std::vector<uint8_t> want;
  for (size_t at = 0; at < rows.size(); at += rowBytes) {
    want.push_back(0);
    want.insert(want.end(), rows.begin() + long(at), rows.begin() + long(at + rowBytes));
  }
  std::vector<uint8_t> got(want.size() + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "inflateInit failed";
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = uInt(stream.size());
  z.next_out = got.data();
  z.avail_out = uInt(got.size());
  const int status = inflate(&z, Z_FINISH);
  const size_t made = z.total_out, left = z.avail_in;
  const std::string message = z.msg ? z.msg : "";
  inflateEnd(&z);
  if (status != Z_STREAM_END) return "inflate: " + std::to_string(status) + " " + message;
  if (left != 0) return std::to_string(left) + " bytes after the end of the stream";
  if (made != want.size()) return "inflated " + std::to_string(made) + " bytes, want " + std::to_string(want.size());
  if (std::memcmp(got.data(), want.data(), made) != 0) return "inflated bytes differ from the rows";
  return "";
}

}  // namespace pntg::fuzz
