// Fuzz target of the tool's deflate decoder against zlib: the first byte
// chooses the sizes in which the input is given and the output asked for
// (from one byte up, so that every seam between pieces is tried), the rest
// is the raw deflate stream. Both must accept or refuse it alike and give
// the same bytes, call for call (inflate_against_zlib.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/inflate_against_zlib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const size_t kInPieces[8] = {1, 2, 3, 7, 64, 1000, 65536, 1u << 30};
  static const size_t kOutPieces[8] = {1, 5, 258, 259, 4096, 32768, 100000, 1u << 22};
  const size_t inPiece = kInPieces[data[0] & 7], outPiece = kOutPieces[data[0] >> 3 & 7];
  const pntg::fuzz::InflateComparison c = pntg::fuzz::inflateBesideZlib(data + 1, size - 1, inPiece, outPiece);
  if (!c.difference.empty()) {
    std::fprintf(stderr, "inflate differs from zlib: %s\n", c.difference.c_str());
    std::abort();
  }
  return 0;
}
