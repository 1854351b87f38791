// PNG's row filters undone by the tool's kernels (with SSE4.1 where the
// processor has it, and with SSE2 alone) against the plain rule of each
// filter, on random rows and on rows of few values, where Paeth's
// distances tie.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "formats/png/png_unfilter.h"

namespace {

using Bytes = std::vector<uint8_t>;
using pntg::tool::kUnfilterSlack;

int paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The row as the filter's rule gives it, byte by byte.
Bytes plainUnfilter(int type, const Bytes& in, const Bytes& prior, size_t bytes, size_t bpp) {
  Bytes out(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    const int a = i >= bpp ? out[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
    const int predicted = type == 1 ? a : type == 2 ? b : type == 3 ? (a + b) / 2 : type == 4 ? paeth(a, b, c) : 0;
    out[i] = uint8_t(in[i] + predicted);
  }
  return out;
}

TEST(PngUnfilter, EveryFilterAndPixelSizeAsItsRule) {
  using Kernel = bool (*)(uint8_t, const uint8_t*, const uint8_t*, uint8_t*, size_t, uint32_t);
  const struct {
    const char* name;
    Kernel unfilter;
  } kernels[] = {{"unfilterRow", pntg::tool::unfilterRow}, {"unfilterRowSse2", pntg::tool::unfilterRowSse2}};
  std::mt19937 rng(24);
  const uint8_t few[] = {0, 1, 2, 3, 127, 128, 253, 254, 255};
  for (const auto& kernel : kernels)
    for (uint32_t bpp = 1; bpp <= 8; ++bpp)
      for (size_t pixels : {1u, 2u, 5u, 17u, 64u, 301u})
        for (bool fewValues : {false, true})
          for (int type = 0; type <= 4; ++type) {
            const size_t bytes = pixels * bpp;
            Bytes in(bytes + kUnfilterSlack), prior(bytes + kUnfilterSlack);
            for (size_t i = 0; i < bytes; ++i) {
              in[i] = fewValues ? few[rng() % sizeof few] : uint8_t(rng());
              prior[i] = fewValues ? few[rng() % sizeof few] : uint8_t(rng());
            }
            // Bytes behind the row are not the row's: the slack holds noise.
            for (size_t i = bytes; i < in.size(); ++i) in[i] = uint8_t(rng()), prior[i] = uint8_t(rng());
            Bytes out(bytes + kUnfilterSlack, 0xA5);
            ASSERT_TRUE(kernel.unfilter(uint8_t(type), in.data(), prior.data(), out.data(), bytes, bpp));
            const Bytes want = plainUnfilter(type, in, prior, bytes, bpp);
            ASSERT_EQ(Bytes(out.begin(), out.begin() + long(bytes)), want)
                << kernel.name << ": filter " << type << ", " << bpp << " bytes a pixel, " << pixels << " pixels"
                << (fewValues ? ", few values" : "");
            EXPECT_EQ(Bytes(out.begin() + long(bytes), out.end()), Bytes(kUnfilterSlack, 0xA5))
                << kernel.name << " wrote past the row: filter " << type << ", " << bpp << " bytes a pixel";
          }
}

TEST(PngUnfilter, RefusesTypesPastPaeth) {
  const Bytes in(3 + kUnfilterSlack), prior(3 + kUnfilterSlack);
  Bytes out(3);
  for (int type : {5, 255})
    EXPECT_FALSE(pntg::tool::unfilterRow(uint8_t(type), in.data(), prior.data(), out.data(), 3, 3));
}

}  // namespace
