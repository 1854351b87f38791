// The tool's deflate decoder (formats/png/inflate.h) run beside zlib's
// raw inflate on the same stream, call for call: the compressed bytes given
// in pieces of one size, the output asked for in pieces of another. After
// every call both must have written the same bytes, taken the same input
// (but after a refusal) and stopped for the same reason, since the PNG reader's behaviour on
// damaged files rests on where each call stops. Shared by the decoder's
// tests and its fuzz target.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/png/inflate.h"

namespace pntg::fuzz {

enum class InflateEnd { kEnd, kDamaged, kStarved };

struct InflateComparison {
  std::string difference;  // empty when the two agree throughout
  InflateEnd end = InflateEnd::kStarved;
  std::vector<uint8_t> output;  // what both wrote
};

inline InflateComparison inflateBesideZlib(const uint8_t* data, size_t size, size_t inPiece, size_t outPiece) {
  using pntg::tool::Inflate;
  InflateComparison c;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
    c.difference = "zlib has no memory";
    return c;
  }
  Inflate inflater;
  const uint8_t* next = data;
  const uint8_t* pieceEnd = data;
  z.next_in = const_cast<uint8_t*>(data);
  std::vector<uint8_t> theirs(outPiece), ours(outPiece);
  for (size_t call = 0;; ++call) {
    // The next piece once this one is used up; with none left, the calls
    // go on while they write what the decoders hold.
    if (next == pieceEnd && pieceEnd != data + size) {
      pieceEnd += std::min(inPiece, size_t(data + size - pieceEnd));
      z.avail_in = uInt(pieceEnd - next);
    }
    const uint8_t* const from = next;
    z.next_out = theirs.data();
    z.avail_out = uInt(outPiece);
    const int zlibResult = inflate(&z, Z_NO_FLUSH);
    size_t written = 0;
    const Inflate::Result result = inflater.inflate(&next, pieceEnd, ours.data(), outPiece, &written);

    const InflateEnd zlibEnd = zlibResult == Z_STREAM_END   ? InflateEnd::kEnd
                               : zlibResult == Z_DATA_ERROR ? InflateEnd::kDamaged
                                                            : InflateEnd::kStarved;
    const InflateEnd end = result == Inflate::Result::kEnd       ? InflateEnd::kEnd
                           : result == Inflate::Result::kDamaged ? InflateEnd::kDamaged
                                                                 : InflateEnd::kStarved;
    const size_t zlibWritten = outPiece - z.avail_out;
    const std::string at = "call " + std::to_string(call) + " (input at " + std::to_string(next - data) + "): ";
    if (zlibResult != Z_OK && zlibResult != Z_BUF_ERROR && zlibEnd == InflateEnd::kStarved) {
      c.difference = at + "zlib failed with " + std::to_string(zlibResult);
    } else if (end != zlibEnd) {
      c.difference = at + "stopped for another reason than zlib (" + (z.msg ? z.msg : "no message") + " / " +
                     (end == InflateEnd::kDamaged ? inflater.error() : "no error") + ")";
    } else if (written != zlibWritten) {
      c.difference = at + "wrote " + std::to_string(written) + " bytes, zlib " + std::to_string(zlibWritten);
    } else if (!std::equal(ours.begin(), ours.begin() + long(written), theirs.begin())) {
      c.difference = at + "wrote other bytes than zlib";
    } else if (next != z.next_in && end != InflateEnd::kDamaged) {  // where a refusal leaves the input is moot
      c.difference =
          at + "took " + std::to_string(next - data) + " bytes of input, zlib " + std::to_string(z.next_in - data);
    } else if (written == 0 && next == from && next != data + size && end == InflateEnd::kStarved) {
      c.difference = at + "neither made progress with input left";
    }
    c.output.insert(c.output.end(), ours.begin(), ours.begin() + long(written));
    const bool stuck = written == 0 && next == from && next == data + size;
    if (!c.difference.empty() || end != InflateEnd::kStarved || stuck) {
      c.end = end;
      break;
    }
  }
  inflateEnd(&z);
  return c;
}

}  // namespace pntg::fuzz
