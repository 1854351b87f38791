// Sizes worked out from outside numbers (a host's widths, heights, counts,
// row lengths), checked at every step the libspng way: before a * b, is
// a > max / b; before a + b, is b > max - a. A size that would pass 32 bits
// is refused, never wrapped into a small one that a buffer is then made of.
#pragma once

#include <cstdint>

namespace pntg {

// A 32-bit size built by a chain of products and sums; once a step
// overflows, the size is invalid and every later step leaves it so.
//   CheckedSize bytes = CheckedSize(width).times(2).plus(8);
//   if (!bytes.ok()) return ERR_NOMEM;
class CheckedSize {
 public:
  constexpr explicit CheckedSize(uint32_t value) : value_(value) {}

  constexpr CheckedSize times(uint32_t factor) const {
    if (!ok_ || (factor != 0 && value_ > UINT32_MAX / factor)) return invalid();
    return CheckedSize(value_ * factor);
  }
  constexpr CheckedSize plus(uint32_t addend) const {
    if (!ok_ || addend > UINT32_MAX - value_) return invalid();
    return CheckedSize(value_ + addend);
  }

  constexpr bool ok() const { return ok_; }
  // Valid and at most `limit` (a record field narrower than 32 bits).
  constexpr bool within(uint32_t limit) const { return ok_ && value_ <= limit; }
  // The size; meaningful only when ok().
  constexpr uint32_t value() const { return value_; }

 private:
  static constexpr CheckedSize invalid() {
    CheckedSize s(0);
    s.ok_ = false;
    return s;
  }
  uint32_t value_;
  bool ok_ = true;
};

// a / b rounded up, for b > 0, without forming a + b - 1 (which may wrap).
constexpr uint32_t divideRoundingUp(uint32_t a, uint32_t b) { return a / b + (a % b != 0 ? 1 : 0); }

static_assert(CheckedSize(0x10000).times(0x10000).ok() == false);
static_assert(CheckedSize(0xFFFF).times(0x10001).value() == UINT32_MAX);
static_assert(!CheckedSize(UINT32_MAX).plus(1).ok() && !CheckedSize(UINT32_MAX).plus(1).times(0).ok());
static_assert(divideRoundingUp(UINT32_MAX, 2) == 0x80000000u && divideRoundingUp(8, 4) == 2);

}  // namespace pntg
