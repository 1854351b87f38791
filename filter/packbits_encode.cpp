// PackBits packing of MacPaint rows.
//
// A row is written as packets, each a control byte c and its data:
//   c = 0..127    literal: the next c + 1 bytes are copied (1 to 128 bytes)
//   c = 129..255  repeat: the next byte stands for 257 - c copies (2 to 128)
//   c = 128       never written
// Packets never cross a row end, so every row packs on its own. Every pair
// of equal neighbours starts a repeat, even a run of two, and literal bytes
// are flushed only when a run begins or the row ends: literals hold 1 to 72
// bytes, repeats 2 to 72. The all-white row packs as B9 00 (a repeat of 72),
// the row 00 00 00 + 69 x FF as FE 00 BC FF.
//
// The packets follow from one bit a position: whether the byte there equals
// the next one. The 71 bits come from a few vector compares; where they
// change, runs begin and end, and those places are taken in turn with bit
// scans, so neither noise (short literals between short runs) nor drawings
// (long runs) cost a branch a byte. Literal bytes are copied 16 at a time.
#include "filter/packbits_encode.h"

#include <emmintrin.h>

namespace pntg {
namespace {

constexpr int32_t kRow = pntg::macpaint::kRowBytes;
static_assert(kRow == 72, "the compares below cover 72 bytes");
constexpr int32_t kLastLoad = kRow - 16;  // where the row's last 16 bytes start

__m128i load(const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }

// Bit i of the result: a[i] equals b[i], for 16 bytes.
uint32_t equalBytes(__m128i a, __m128i b) { return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))); }

// The positions of the set bits of 72 bits (bit i in word i / 32), lowest
// first, and 96 once they are all taken.
class SetBits {
 public:
  SetBits(uint32_t w0, uint32_t w1, uint32_t w2) : words_{w0, w1, w2, 1u}, current_(w0) {}
  int32_t next() {
    while (current_ == 0) current_ = words_[++word_];
    const int32_t at = word_ * 32 + __builtin_ctz(current_);
    current_ &= current_ - 1;
    return at;
  }

 private:
  uint32_t words_[4];
  int32_t word_ = 0;
  uint32_t current_;
};

// The row's last 16 bytes, then zeros: literal bytes near the row's end are
// copied from here, so that nothing past row[71] is read.
struct RowTail {
  alignas(16) uint8_t bytes[32];
};

// Writes the literal packet of row[from .. from + count), count 0 to 72,
// complemented by `mask`, and returns its end. The bytes go 16 at a time;
// with count 0 what is written is left for the next packet to overwrite,
// so that the length of a literal costs no branch.
uint8_t* literal(uint8_t* out, const uint8_t* row, const RowTail& tail, int32_t from, int32_t count, __m128i mask) {
  out[0] = static_cast<uint8_t>(count - 1);
  int32_t i = 0;
  do {
    const int32_t at = from + i;
    const __m128i bytes = load(at <= kLastLoad ? row + at : tail.bytes + (at - kLastLoad));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1 + i), _mm_xor_si128(bytes, mask));
    i += 16;
  } while (i < count);
  return out + count + (count != 0);
}

}  // namespace

int32_t packRow(const uint8_t* row, bool invert, uint8_t* out) {
  const __m128i mask = invert ? _mm_set1_epi8(-1) : _mm_setzero_si128();
  const uint8_t maskByte = invert ? 0xFF : 0x00;
  RowTail tail;
  const __m128i last = load(row + kLastLoad);
  _mm_store_si128(reinterpret_cast<__m128i*>(tail.bytes), last);
  _mm_store_si128(reinterpret_cast<__m128i*>(tail.bytes + 16), _mm_setzero_si128());

  // Bit i (0 to 70): row[i] equals row[i + 1]. Pairs 64 to 70 come from the
  // last 16 bytes against the 16 before them shifted by one (pairs 55 to
  // 70); bit 71 stays 0, as the last byte has no neighbour.
  const uint32_t e0 = equalBytes(load(row), load(row + 1)) | equalBytes(load(row + 16), load(row + 17)) << 16;
  const uint32_t e1 = equalBytes(load(row + 32), load(row + 33)) | equalBytes(load(row + 48), load(row + 49)) << 16;
  const uint32_t e2 = equalBytes(load(row + kLastLoad - 1), last) >> 9;
  if (e0 == ~0u && e1 == ~0u && e2 == 0x7Fu) {
    // One byte all along, as most rows of a drawing's margins are.
    out[0] = static_cast<uint8_t>(257 - kRow);
    out[1] = row[0] ^ maskByte;
    return 2;
  }
  // Where the bits change, runs begin and end in turn: a run starts at a
  // set bit after a clear one, and the clear bit after its last pair is the
  // second byte of that pair. Bit 71 being clear, every run ends in the row.
  SetBits changes(e0 ^ e0 << 1, e1 ^ (e1 << 1 | e0 >> 31), e2 ^ (e2 << 1 | e1 >> 31));

  uint8_t* begin = out;
  int32_t pos = 0;  // the first byte not packed yet
  for (int32_t start; (start = changes.next()) < kRow;) {
    // The bytes before the run are a literal; the run covers the bytes from
    // start to end.
    const int32_t end = changes.next();
    out = literal(out, row, tail, pos, start - pos, mask);
    out[0] = static_cast<uint8_t>(256 - (end - start));  // end - start + 1 copies
    out[1] = row[start] ^ maskByte;
    out += 2;
    pos = end + 1;
  }
  out = literal(out, row, tail, pos, kRow - pos, mask);
  return static_cast<int32_t>(out - begin);
}

}  // namespace pntg
