// PNG's row filters undone: each stored row starts with a filter type
// (None, Sub, Up, Average, Paeth) that predicts every byte from the byte a
// pixel to its left, the byte above, or both, and stores the difference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pntg::tool {

// Bytes the unfilter kernels may read past the end of a row (in, prior):
// buffers handed to unfilterRow carry this much slack behind their last row.
constexpr size_t kUnfilterSlack = 8;

// Undoes filter `type` over one row of `bytes` bytes: `in` the filtered
// bytes (without the type byte), `prior` the unfiltered row above (zeros
// for the first row), `out` where the row goes (not overlapping either).
// `bpp` is the bytes a pixel, 1 to 8, and `bytes` a whole number of pixels. False for a type that is not one of
// PNG's five.
bool unfilterRow(uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes, uint32_t bpp);

// The same with SSE2 alone, as on a processor without SSE4.1 (for tests).
bool unfilterRowSse2(uint8_t type, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t bytes, uint32_t bpp);

}  // namespace pntg::tool
