#include "formats/png/row_deflate.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "formats/png/adler32.h"

namespace pntg::tool {
namespace {

// The window's size where rows are small: the checksum is taken over this
// much at a time.
constexpr size_t kWindowBytes = 8192;

inline __m128i load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Bit k set where a[k] == b[k], for k from 0 to 31.
inline uint32_t equalBytes32(const uint8_t* a, const uint8_t* b) {
  const auto low = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(a), load16(b))));
  const auto high = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(a + 16), load16(b + 16))));
  return low | high << 16;
}

// How many bytes from the first on a and b have in common, up to limit;
// sixteen bytes are compared at a time, and 15 bytes past limit must be
// there to be read (in the window, past a row comes the next or the margin).
inline size_t commonLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  for (size_t n = 0; n < limit; n += 16) {
    const auto same = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(a + n), load16(b + n))));
    if (same != 0xffff) return std::min(n + unsigned(__builtin_ctz(~same)), limit);
  }
  return limit;
}

// How many bits of mask are set from bit j up (32 - j at most).
inline unsigned onesFrom(uint32_t mask, unsigned j) {
  const uint32_t unset = ~(mask >> j);
  return unset ? unsigned(__builtin_ctz(unset)) : 32;
}

// The length of a match of a with b, `known` bytes of it found already of
// the `compared` bytes compared, up to limit: compared further when all
// of them agreed.
inline size_t matchLength(const uint8_t* a, const uint8_t* b, size_t known, size_t compared, size_t limit) {
  if (known == compared && known < limit) known += commonLength(a + known, b + known, limit - known);
  return std::min(known, limit);
}

}  // namespace

// The distances a match is looked for at, as rows and bytes back: the row
// above first (it wins a tie), the byte before (runs) and two rows up
// (ordered dither patterns, which repeat every second row).
struct Candidate {
  size_t rows, bytes;
};
constexpr Candidate kCandidates[] = {{1, 0}, {0, 1}, {2, 0}};
constexpr size_t kCandidateCount = std::size(kCandidates);

RowDeflater::RowDeflater(size_t rowBytes)
    : stride_(rowBytes + 1),
      slots_(std::max<size_t>(kHistoryRows + 2, kWindowBytes / stride_)),
      window_(new uint8_t[kMargin + slots_ * stride_ + kMargin]()),  // filter type None in every row
      blocks_(stride_ + 1) {
  // The zlib header: deflate with a 32 KB window (0x78), the level flag
  // "fastest" and the check bits that make the pair a multiple of 31.
  const uint8_t header[2] = {0x78, 0x01};
  blocks_.append(header, sizeof header);
}

// Carries on the match left open at the end of the previous row as far as
// it goes in this one; the position where the row's own matching begins.
size_t RowDeflater::continueMatch(const uint8_t* row) {
  const size_t limit = std::min<size_t>(DeflateBlocks::kMaxMatch - openLength_, stride_);
  const size_t n = commonLength(row, row - openDistance_, limit);
  openLength_ += unsigned(n);
  if (n == stride_ && openLength_ < DeflateBlocks::kMaxMatch) return n;  // the whole row: still open
  blocks_.match(openLength_, openDistance_);
  openLength_ = 0;
  return n;
}

void RowDeflater::addRow() {
  codeRow(filled_++);
  if (filled_ < slots_) return;
  // The window is full: the rows matches may reach move to the front.
  adler_ = adler32Update(adler_, slot(checked_), (filled_ - checked_) * stride_);
  std::memmove(slot(0), slot(filled_ - kHistoryRows), kHistoryRows * stride_);
  filled_ = checked_ = kHistoryRows;
}

// Codes the row in slot k, the rows above it in the slots before (none
// above the image's first row, in slot 0). Thirty-two positions are
// compared at a time with the bytes each distance back: a match begins
// where three positions in a row agree at the same distance, and its
// length is read off the same comparison unless it goes on past it.
void RowDeflater::codeRow(size_t k) {
  constexpr unsigned kMin = DeflateBlocks::kMinMatch;
  const uint8_t* row = slot(k);
  // The distances that reach back no further than the window's rows and
  // deflate's 32 KB; one that does not is replaced by 1 and never matches.
  unsigned distances[kCandidateCount];
  uint32_t usable[kCandidateCount];
  for (size_t c = 0; c < kCandidateCount; ++c) {
    const size_t distance = kCandidates[c].rows * stride_ + kCandidates[c].bytes;
    const bool fits = k >= kCandidates[c].rows && distance <= DeflateBlocks::kMaxDistance;
    distances[c] = fits ? unsigned(distance) : 1;
    usable[c] = fits ? ~0u : 0;
  }
  size_t i = openLength_ ? continueMatch(row) : 0;
  size_t literalsFrom = i;
  if (k == 0) i = 1;  // the stream's first byte has no byte before it
  while (i + kMin <= stride_) {
    uint32_t same[kCandidateCount], begins = 0;
    for (size_t c = 0; c < kCandidateCount; ++c) {
      same[c] = equalBytes32(row + i, row + i - distances[c]) & usable[c];
      begins |= same[c] & same[c] >> 1 & same[c] >> 2;
    }
    // Where a match may begin: its three bytes known from this comparison
    // and within the row.
    const auto starts = unsigned(std::min<size_t>(32 - (kMin - 1), stride_ - kMin + 1 - i));
    begins &= (1u << starts) - 1;
    if (!begins) {
      i += starts;
      continue;
    }
    const auto j = unsigned(__builtin_ctz(begins));
    i += j;
    const size_t limit = std::min<size_t>(DeflateBlocks::kMaxMatch, stride_ - i);
    size_t length = 0;
    unsigned distance = 0;
    for (size_t c = 0; c < kCandidateCount; ++c) {
      if (!usable[c]) continue;
      const size_t n = matchLength(row + i, row + i - distances[c], onesFrom(same[c], j), 32 - j, limit);
      if (n > length) {
        length = n;
        distance = distances[c];
      }
    }
    if (i > literalsFrom) blocks_.literals(row + literalsFrom, i - literalsFrom);
    i += length;
    literalsFrom = i;
    if (i == stride_ && length < DeflateBlocks::kMaxMatch) {
      openLength_ = unsigned(length);
      openDistance_ = distance;
    } else {
      blocks_.match(unsigned(length), distance);
    }
  }
  if (stride_ > literalsFrom) blocks_.literals(row + literalsFrom, stride_ - literalsFrom);
  if (blocks_.full()) blocks_.endBlock();
}

void RowDeflater::finish() {
  if (openLength_) blocks_.match(openLength_, openDistance_);
  openLength_ = 0;
  blocks_.finish();
  adler_ = adler32Update(adler_, slot(checked_), (filled_ - checked_) * stride_);
  // The Adler-32 of the rows, most significant byte first.
  const uint8_t check[4] = {uint8_t(adler_ >> 24), uint8_t(adler_ >> 16), uint8_t(adler_ >> 8), uint8_t(adler_)};
  blocks_.append(check, sizeof check);
}

}  // namespace pntg::tool
