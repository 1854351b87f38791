// Runs to packed pixels and back.
//
// Decoding walks the run sequence a run at a time and fills 1-stretches with
// whole bytes; encoding walks the source a byte at a time through byteRuns,
// and skips over stretches of bytes that only continue the current run a
// word at a time, so both cost follows runs and bytes, not pixels.
//
// The length limit: a run holds at most 65535 pixels. When an addition
// would take the current run past that, the run is closed as it is, a
// zero-length run of the other value keeps the values alternating, and the
// addition starts a new run of the same value; an addition itself longer
// than 65535 goes in as pieces of 65535 joined the same way. Source bytes
// are added 8 pixels at a time, so 70,000 0-pixels become 65528, 0, 4472.
#include <cstring>

#include "bitmap/run_tables.h"
#include "pntg/run_store.h"

namespace {

using pntg::run::byteRunCount;
using pntg::run::byteRuns;
using pntg::run::fromBit;
using pntg::run::topBits;

// Sets n bits from bit position p (0 = most significant of dst[0]) on.
void fillOnes(uint8_t* dst, uint32_t p, uint32_t n) {
  uint8_t* byte = dst + p / 8;
  uint32_t bit = p % 8;
  if (bit + n < 8) {
    *byte |= static_cast<uint8_t>(topBits[n] >> bit);
    return;
  }
  *byte++ |= fromBit[bit];
  n -= 8 - bit;
  std::memset(byte, 0xFF, n / 8);
  byte += n / 8;
  if (n % 8) *byte |= topBits[n % 8];
}

// The run being built and the slots written so far.
class RunBuilder {
 public:
  RunBuilder(uint16_t* slot, int32_t initial, int32_t value) : slot_(slot), value_(value) {
    if (initial <= 0) {
      run_ = initial;  // a negative start cancels pixels that follow
    } else {
      extend(static_cast<uint32_t>(initial));
    }
  }

  void add(uint32_t length, int32_t value) {
    if (value == value_) {
      extend(length);
    } else if (length <= RUN_MAX) {
      emit(run_);
      value_ = value;
      run_ = static_cast<int32_t>(length);
    } else {
      emit(run_);
      value_ = value;
      run_ = 0;
      extend(length);
    }
  }

  // `bytes` source bytes that each continue the current run: additions of 8.
  void extendBytes(uint32_t bytes) {
    while (bytes > 0) {
      uint32_t fit = static_cast<uint32_t>(static_cast<int32_t>(RUN_MAX) - run_) / 8;
      if (fit >= bytes) {
        run_ += static_cast<int32_t>(8 * bytes);
        return;
      }
      run_ += static_cast<int32_t>(8 * fit);
      bytes -= fit;
      emit(run_);
      emit(0);
      run_ = 8;
      --bytes;
    }
  }

  // The runs of a whole source byte: the first continues the current run
  // when its value (the byte's top bit) matches; every further one is a new
  // run of at most 8 pixels, so it needs no length check.
  void addByte(uint8_t v) {
    const auto& runs = byteRuns[v];
    int32_t n = byteRunCount[v];
    add(runs[0], v >> 7);
    for (int32_t k = 1; k < n; ++k) {
      emit(run_);
      run_ = runs[k];
    }
    value_ ^= (n - 1) & 1;
  }

  int32_t value() const { return value_; }

  uint16_t* finish() {
    emit(run_);
    return slot_;
  }

 private:
  void extend(uint32_t length) {
    if (static_cast<int64_t>(run_) + length <= RUN_MAX) {
      run_ += static_cast<int32_t>(length);
      return;
    }
    if (run_ > 0) {
      emit(run_);
      emit(0);
    }
    while (length > RUN_MAX) {
      emit(RUN_MAX);
      emit(0);
      length -= RUN_MAX;
    }
    run_ = static_cast<int32_t>(length);
  }

  void emit(int32_t length) { *slot_++ = static_cast<uint16_t>(length); }

  uint16_t* slot_;
  int32_t run_ = 0;
  int32_t value_;
};

// Bytes from src on (at most `limit`) equal to `fill`, compared a word at a time.
uint32_t uniformBytes(const uint8_t* src, uint32_t limit, uint8_t fill) {
  uint32_t word = 0x01010101u * fill;
  uint32_t n = 0;
  while (n + 4 <= limit) {
    uint32_t w;
    std::memcpy(&w, src + n, 4);
    if (w != word) break;
    n += 4;
  }
  while (n < limit && src[n] == fill) ++n;
  return n;
}

// The runs of the first `pixels` pixels of byte v.
void addPartByte(RunBuilder& builder, uint8_t v, uint32_t pixels) {
  int32_t value = v >> 7;
  const auto& runs = byteRuns[v];
  for (int k = 0; k < byteRunCount[v] && pixels > 0; ++k, value ^= 1) {
    uint32_t length = runs[k] < pixels ? runs[k] : pixels;
    builder.add(length, value);
    pixels -= length;
  }
}

}  // namespace

extern "C" int32_t runDecode(const uint16_t* runs, uint8_t* dst, uint32_t skip, uint32_t count) {
  std::memset(dst, 0, (count + 7) / 8);
  if (!runs || count == 0) return 1;
  // Pass over the runs that end before the first wanted pixel (zero-length
  // runs are always passed).
  int32_t value = 0;
  while (skip >= *runs) {
    skip -= *runs++;
    value ^= 1;
  }
  uint32_t length = *runs - skip;
  for (uint32_t pos = 0;;) {
    if (length > count - pos) length = count - pos;
    if (value) fillOnes(dst, pos, length);
    pos += length;
    if (pos == count) break;
    length = *++runs;
    value ^= 1;
  }
  return 1;
}

extern "C" void runEncode(uint16_t** cursor, int32_t* nextValue, int32_t initial, int32_t value, const uint8_t* src,
                          uint32_t pixels, uint32_t trail, int32_t trailValue) {
  RunBuilder builder(*cursor, initial, value);
  uint32_t whole = pixels / 8;
  for (uint32_t i = 0; i < whole;) {
    // Bytes that only continue the current run go in as one stretch.
    uint8_t fill = builder.value() ? 0xFF : 0x00;
    if (src[i] == fill) {
      uint32_t n = uniformBytes(src + i, whole - i, fill);
      builder.extendBytes(n);
      i += n;
      continue;
    }
    builder.addByte(src[i++]);
  }
  if (pixels % 8) addPartByte(builder, src[whole], pixels % 8);
  if (trail > 0) builder.add(trail, trailValue);
  int32_t last = builder.value();
  *cursor = builder.finish();
  *nextValue = last ^ 1;
}
