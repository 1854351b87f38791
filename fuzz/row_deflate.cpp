// Fuzz target of the PNG writer's coder of 1-bit rows: the input's first two
// bytes give the row's length (1 to 40000 bytes: past 32767 the row above is
// too far back for a match), the third how often the output is taken (every
// so many rows), the fourth how many times each row is repeated (long
// matches across rows); the rest are the rows, the last one filled out with
// zeros. zlib must inflate the stream back to the rows.
#include <cstdio>
#include <cstdlib>

#include "fuzz/row_deflate_round_trip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t rowBytes = (size_t(data[0]) | size_t(data[1]) << 8) % 40000 + 1;
  const size_t takeEvery = data[2], repeats = data[3] % 8 + 1;
  data += 4;
  size -= 4;
  std::vector<uint8_t> rows;
  for (size_t at = 0; at < size || rows.empty(); at += rowBytes) {
    std::vector<uint8_t> row(rowBytes, 0);
    std::memcpy(row.data(), data + at, std::min(rowBytes, size - std::min(size, at)));
    for (size_t r = 0; r < repeats; ++r) rows.insert(rows.end(), row.begin(), row.end());
  }
  const std::string wrong =
      pntg::fuzz::inflatesToRows(pntg::fuzz::deflateRows(rows, rowBytes, takeEvery), rows, rowBytes);
  if (!wrong.empty()) {
    std::fprintf(stderr, "row deflate: %s\n", wrong.c_str());
    std::abort();
  }
  return 0;
}
