// Exact unsigned division by a divisor fixed for a whole row or image, as
// one multiplication and a shift. The resize kernels divide every averaged
// sample and every interpolation segment by one of two divisors; a hardware
// division per sample would cost more than the rest of the work.
//
// With l = floor(log2 d), p = 31 + l and m = ceil(2^p / d) (2^30 < m <= 2^31),
// floor(x * m / 2^p) = floor(x / d) for every x below 2^30: the error
// e = m * d - 2^p is below d < 2^(l + 1), so x * e / 2^p stays below 1 and
// never lifts the quotient past the next multiple of d.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace pntg {

// Numerators must stay below this for ExactDivider to be exact.
constexpr uint32_t kExactDivideLimit = uint32_t{1} << 30;

class ExactDivider {
 public:
  explicit ExactDivider(uint32_t divisor) {
    int32_t log2 = 0;
    while ((divisor >> (log2 + 1)) != 0) ++log2;
    shift_ = 31 + log2;
    multiplier_ = static_cast<uint32_t>(((uint64_t{1} << shift_) + divisor - 1) / divisor);
  }
  uint32_t operator()(uint32_t x) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(x) * multiplier_) >> shift_);
  }
  uint32_t multiplier() const { return multiplier_; }
  int32_t shift() const { return shift_; }

 private:
  uint32_t multiplier_;
  int32_t shift_;
};

// Small numerators (below 2^15, such as a blend of two 8-bit samples with
// weights adding up to at most 128) in 32-bit arithmetic: with
// p = 16 + floor(log2 d) and m = ceil(2^p / d) (at most 2^16, exactly 2^16
// for a power of two), the error e = m * d - 2^p is below d < 2^(p - 15),
// so x * e < 2^p for every x below 2^15, and x * m stays below 2^31.
constexpr uint32_t kSmallDivideLimit = uint32_t{1} << 15;

class SmallDivider {
 public:
  explicit SmallDivider(uint32_t divisor) {
    int32_t log2 = 0;
    while ((divisor >> (log2 + 1)) != 0) ++log2;
    log2_ = log2;
    multiplier_ = ((uint32_t{1} << (16 + log2)) + divisor - 1) / divisor;
  }
  uint32_t operator()(uint32_t x) const { return (x * multiplier_) >> (16 + log2_); }
  uint32_t multiplier() const { return multiplier_; }  // 2^16 for a power of two
  int32_t log2() const { return log2_; }

 private:
  uint32_t multiplier_;
  int32_t log2_;
};

// SmallDivider on eight sums in 16-bit lanes, exactly its result: the high
// half of x * m shifted by log2, or a shift for a power of two, whose
// multiplier 2^16 does not fit a lane.
inline __m128i divideLanes(__m128i sums, const SmallDivider& divide) {
  const __m128i shift = _mm_cvtsi32_si128(divide.log2());
  if (divide.multiplier() == (uint32_t{1} << 16)) return _mm_srl_epi16(sums, shift);
  return _mm_srl_epi16(_mm_mulhi_epu16(sums, _mm_set1_epi16(static_cast<int16_t>(divide.multiplier()))), shift);
}

// The same interface with the hardware division, for numerators of any size.
class PlainDivider {
 public:
  explicit PlainDivider(uint32_t divisor) : divisor_(divisor) {}
  uint64_t operator()(uint64_t x) const { return x / divisor_; }

 private:
  uint32_t divisor_;
};

// floor(d / q) and its non-negative remainder for a signed difference, the
// interpolation step of a segment of q pixels or rows.
template <typename Divider>
inline void floorDivide(int32_t d, int32_t q, const Divider& divide, int32_t* quotient, int32_t* remainder) {
  int32_t whole = d >= 0 ? static_cast<int32_t>(divide(static_cast<uint32_t>(d)))
                         : -static_cast<int32_t>(divide(static_cast<uint32_t>(-d) + static_cast<uint32_t>(q) - 1));
  *quotient = whole;
  *remainder = d - whole * q;
}

}  // namespace pntg
