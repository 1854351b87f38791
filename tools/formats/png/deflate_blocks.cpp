#include "formats/png/deflate_blocks.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pntg::tool {
namespace {

// The extra bits after a length code (symbol 257 + code): none for codes
// 0-7 (lengths 3-10), then one more every four codes, up to five for
// 24-27 (131-257); code 28 is 258 alone. After a distance code: none for
// codes 0-3 (distances 1-4), then one more every two codes, up to 13 for
// 28 and 29 (16385-32768).
constexpr unsigned lengthExtra(unsigned code) { return code < 8 || code == 28 ? 0 : code / 4 - 1; }
constexpr unsigned distanceExtra(unsigned code) { return code < 4 ? 0 : code / 2 - 1; }

// The code lengths of a dynamic block's codes are sent with a code of their
// own: lengths 0-15 as themselves, 16 for the previous length 3-6 times
// more (2 extra bits), 17 for 3-10 zeros (3 bits), 18 for 11-138 zeros (7
// bits). The lengths of that code are sent in this order, most often
// needed first, so that trailing ones may be left out.
constexpr unsigned kCodeLengthSymbols = 19;
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
constexpr uint8_t kCodeLengthExtra[kCodeLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// The longest code of literals and lengths: two literals fit in one put
// of at most 24 bits, at a cost in size too small to see (deflate allows 15).
constexpr unsigned kMaxLiteralBits = 12;

// The fixed code's lengths: literals 0-143 8 bits, 144-255 9, symbols
// 256-279 7, 280-287 8; every distance code 5 bits.
constexpr std::array<uint8_t, 288> makeFixedLiteralLengths() {
  std::array<uint8_t, 288> lengths{};
  for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
  return lengths;
}
constexpr std::array<uint8_t, 288> kFixedLiteralLengths = makeFixedLiteralLengths();
constexpr unsigned kFixedDistanceLength = 5;

// Canonical codes for the lengths (RFC 1951, 3.2.2): codes of one length
// are consecutive in the order of their symbols, and a shorter code comes
// before a longer one. Each is stored bit-reversed, as the stream sends a
// code's first bit first and the bits are stored from the lowest up.
void canonicalCodes(const uint8_t* lengths, size_t count, uint16_t* codes) {
  unsigned perLength[16] = {}, next[16] = {};
  for (size_t s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  for (unsigned bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + perLength[bits - 1]) << 1;
    next[bits] = code;
  }
  for (size_t s = 0; s < count; ++s) {
    const unsigned bits = lengths[s];
    if (bits == 0) continue;
    unsigned code = next[bits]++;
    code = (code & 0x5555) << 1 | (code >> 1 & 0x5555);
    code = (code & 0x3333) << 2 | (code >> 2 & 0x3333);
    code = (code & 0x0f0f) << 4 | (code >> 4 & 0x0f0f);
    code = (code & 0x00ff) << 8 | (code >> 8 & 0x00ff);
    codes[s] = uint16_t(code >> (16 - bits));
  }
}

// A code and its length, to be sent.
struct Code {
  uint16_t bits[kMaxCodeSymbols];
  uint8_t lengths[kMaxCodeSymbols];
};

uint64_t codedBits(const uint32_t* freq, const uint8_t* lengths, size_t count) {
  uint64_t total = 0;
  for (size_t s = 0; s < count; ++s) total += uint64_t(freq[s]) * lengths[s];
  return total;
}

// The bytes' counts, in four tables in turn, so that a byte that repeats
// waits less for its count's last increment.
void countBytes(const uint8_t* bytes, size_t count, uint32_t* freq) {
  uint32_t tables[4][256] = {};
  size_t at = 0;
  for (; at + 4 <= count; at += 4) {
    ++tables[0][bytes[at]];
    ++tables[1][bytes[at + 1]];
    ++tables[2][bytes[at + 2]];
    ++tables[3][bytes[at + 3]];
  }
  for (; at < count; ++at) ++tables[0][bytes[at]];
  for (unsigned b = 0; b < 256; ++b) freq[b] = tables[0][b] + tables[1][b] + tables[2][b] + tables[3][b];
}

// A dynamic block's header: the code lengths of both codes as one
// sequence, the trailing unused ones of each left out, its runs sent as
// repeats, in the code made for them.
struct LengthsHeader {
  struct Repeat {
    uint8_t symbol, extra;
  };
  unsigned literalCount = 0, distanceCount = 0, codeCount = 0, repeatCount = 0;
  Repeat repeats[DeflateBlocks::kLiteralSymbols + DeflateBlocks::kDistanceSymbols];
  uint8_t code[kCodeLengthSymbols];  // the lengths of the code of the lengths
  uint64_t bits = 0;                 // the header's size
};

LengthsHeader lengthsHeader(const uint8_t* literalLengths, const uint8_t* distanceLengths) {
  LengthsHeader h;
  h.literalCount = DeflateBlocks::kLiteralSymbols;
  h.distanceCount = DeflateBlocks::kDistanceSymbols;
  while (h.literalCount > DeflateBlocks::kFirstLengthSymbol && literalLengths[h.literalCount - 1] == 0)
    --h.literalCount;
  while (h.distanceCount > 1 && distanceLengths[h.distanceCount - 1] == 0) --h.distanceCount;
  uint8_t sequence[DeflateBlocks::kLiteralSymbols + DeflateBlocks::kDistanceSymbols];
  std::memcpy(sequence, literalLengths, h.literalCount);
  std::memcpy(sequence + h.literalCount, distanceLengths, h.distanceCount);
  const unsigned length = h.literalCount + h.distanceCount;
  for (unsigned i = 0; i < length;) {
    const uint8_t value = sequence[i];
    unsigned run = 1;
    while (i + run < length && sequence[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      for (; run >= 11; run -= std::min(run, 138u))
        h.repeats[h.repeatCount++] = {18, uint8_t(std::min(run, 138u) - 11)};
      if (run >= 3) {
        h.repeats[h.repeatCount++] = {17, uint8_t(run - 3)};
        run = 0;
      }
    } else {
      h.repeats[h.repeatCount++] = {value, 0};
      --run;
      for (; run >= 3; run -= std::min(run, 6u)) h.repeats[h.repeatCount++] = {16, uint8_t(std::min(run, 6u) - 3)};
    }
    for (; run > 0; --run) h.repeats[h.repeatCount++] = {value, 0};
  }
  uint32_t freq[kCodeLengthSymbols] = {};
  for (unsigned k = 0; k < h.repeatCount; ++k) ++freq[h.repeats[k].symbol];
  prefixCodeLengths(freq, kCodeLengthSymbols, 7, h.code);
  h.codeCount = kCodeLengthSymbols;
  while (h.codeCount > 4 && h.code[kCodeLengthOrder[h.codeCount - 1]] == 0) --h.codeCount;
  h.bits = 5 + 5 + 4 + 3 * h.codeCount + codedBits(freq, h.code, kCodeLengthSymbols);
  for (unsigned s = 16; s < kCodeLengthSymbols; ++s) h.bits += uint64_t(freq[s]) * kCodeLengthExtra[s];
  return h;
}

}  // namespace

void prefixCodeLengths(const uint32_t* freq, size_t count, unsigned maxBits, uint8_t* lengths) {
  // The symbols seen, each as its count and then the symbol in the low
  // bits, so that sorting the keys sorts by count.
  constexpr unsigned kSymbolBits = 9;
  uint32_t keys[kMaxCodeSymbols];
  size_t n = 0;
  for (size_t s = 0; s < count; ++s) {
    lengths[s] = 0;
    if (freq[s]) keys[n++] = freq[s] << kSymbolBits | uint32_t(s);
  }
  if (n < 2) {
    // A code of one symbol is not complete: two symbols of one bit, the
    // second one never sent.
    const size_t first = n ? keys[0] & 0x1ff : 0;
    lengths[first] = 1;
    lengths[first == 0 ? 1 : 0] = 1;
    return;
  }
  std::sort(keys, keys + n);
  // Huffman's code built in place over the weights in rising order
  // (Moffat and Katajainen, 1995). First the tree: internal node k takes
  // the two lightest of the leaves and nodes not yet joined, its weight
  // in a[k], and a joined node's slot then holds its parent.
  uint32_t a[kMaxCodeSymbols];
  for (size_t i = 0; i < n; ++i) a[i] = keys[i] >> kSymbolBits;
  a[0] += a[1];
  size_t root = 0, leaf = 2;
  for (size_t next = 1; next + 1 < n; ++next) {
    if (leaf >= n || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= n || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = uint32_t(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  // Then the depth of each internal node from its parent's, the root last.
  a[n - 2] = 0;
  for (size_t k = n - 2; k-- > 0;) a[k] = a[a[k]] + 1;
  // Then how many leaves lie at each depth: the slots a level offers less
  // the internal nodes there; longer codes beyond maxBits are counted at
  // maxBits for now.
  unsigned atLength[kMaxCodeSymbols + 1] = {};
  {
    size_t available = 1, node = n - 1;  // node: internal nodes n-2 down to 0, 1-based to stop at 0
    unsigned depth = 0;
    while (available > 0) {
      size_t internal = 0;
      while (node > 0 && a[node - 1] == depth) {
        ++internal;
        --node;
      }
      atLength[std::min(depth, maxBits)] += unsigned(available - internal);
      available = 2 * internal;
      ++depth;
    }
  }
  // A code longer than maxBits leaves the lengths over-full (their sum of
  // 2^-length above 1): each step takes one code from maxBits and splits a
  // leaf of the deepest shorter length into two a bit longer, which keeps
  // the number of codes and lowers the sum by 2^-maxBits, until it is 1.
  uint32_t kraft = 0;  // the sum in units of 2^-maxBits
  for (unsigned bits = 1; bits <= maxBits; ++bits) kraft += atLength[bits] << (maxBits - bits);
  while (kraft > 1u << maxBits) {
    --atLength[maxBits];
    for (unsigned bits = maxBits - 1; bits > 0; --bits) {
      if (atLength[bits]) {
        --atLength[bits];
        atLength[bits + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // The longest codes to the rarest symbols.
  size_t i = 0;
  for (unsigned bits = maxBits; bits > 0; --bits)
    for (unsigned k = atLength[bits]; k > 0; --k) lengths[keys[i++] & 0x1ff] = uint8_t(bits);
}

DeflateBlocks::DeflateBlocks(size_t slack)
    : sequences_(new Sequence[kBlockSequences + slack]), literalBytes_(new uint8_t[kBlockLiterals + slack + 15]) {}

void DeflateBlocks::reserve(size_t bytes) {
  if (outCapacity_ - outSize_ >= bytes) return;
  const size_t capacity = std::max(outCapacity_ * 2, outSize_ + bytes);
  std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
  if (outSize_) std::memcpy(grown.get(), out_.get(), outSize_);
  out_ = std::move(grown);
  outCapacity_ = capacity;
}

void DeflateBlocks::append(const uint8_t* bytes, size_t count) {
  reserve(count);
  std::memcpy(out_.get() + outSize_, bytes, count);
  outSize_ += count;
}

void DeflateBlocks::finish() {
  writeBlock(true);
  if (bitCount_ > 0) {  // fewer than 8 bits: one more byte
    reserve(1);
    out_[outSize_++] = uint8_t(bits_);
  }
  bits_ = 0;
  bitCount_ = 0;
}

void DeflateBlocks::writeBlock(bool last) {
  countBytes(literalBytes_.get(), literalCount_, literalFreq_);
  literalFreq_[kEndOfBlock] = 1;
  Code literal, distance;
  prefixCodeLengths(literalFreq_, kLiteralSymbols, kMaxLiteralBits, literal.lengths);
  literal.lengths[286] = literal.lengths[287] = 0;  // the fixed code's two symbols that stand for nothing
  prefixCodeLengths(distanceFreq_, kDistanceSymbols, 15, distance.lengths);

  const LengthsHeader header = lengthsHeader(literal.lengths, distance.lengths);

  // Dynamic or fixed codes, whichever codes the block in fewer bits (the
  // extra bits of lengths and distances are the same in both).
  const uint64_t dynamicBits = header.bits + codedBits(literalFreq_, literal.lengths, kLiteralSymbols) +
                               codedBits(distanceFreq_, distance.lengths, kDistanceSymbols);
  uint64_t fixedBits = codedBits(literalFreq_, kFixedLiteralLengths.data(), kLiteralSymbols);
  for (unsigned s = 0; s < kDistanceSymbols; ++s) fixedBits += uint64_t(distanceFreq_[s]) * kFixedDistanceLength;
  const bool fixed = fixedBits <= dynamicBits;
  if (fixed) {
    std::memcpy(literal.lengths, kFixedLiteralLengths.data(), kFixedLiteralLengths.size());
    std::memset(distance.lengths, kFixedDistanceLength, kDistanceSymbols);
  }
  // All 288 of the fixed code's lengths count for the codes of its 9-bit literals.
  canonicalCodes(literal.lengths, kFixedLiteralLengths.size(), literal.bits);
  canonicalCodes(distance.lengths, kDistanceSymbols, distance.bits);

  // At most 12 bits a literal, 48 a match and 17 + 19 * 3 + 316 * 14 for
  // the header, and the four bytes each store writes.
  reserve(literalCount_ * 2 + sequenceCount_ * 6 + 640);
  uint8_t* out = out_.get() + outSize_;
  uint32_t bits = bits_;
  unsigned count = bitCount_;
  // Up to 24 bits at a time (fewer than 8 are left over from the one
  // before): the four bytes of the buffer are stored each time and the
  // whole bytes among them kept, with no branch to mispredict.
  auto put = [&](uint32_t value, unsigned n) {
    bits |= value << count;
    count += n;
    out[0] = uint8_t(bits);
    out[1] = uint8_t(bits >> 8);
    out[2] = uint8_t(bits >> 16);
    out[3] = uint8_t(bits >> 24);
    out += count >> 3;
    bits >>= count & ~7u;
    count &= 7;
  };
  // The block header: BFINAL, then BTYPE 1 (fixed codes) or 2 (dynamic).
  put(last ? 1 : 0, 1);
  put(fixed ? 1 : 2, 2);
  if (!fixed) {
    uint16_t lengthBits[kCodeLengthSymbols];
    canonicalCodes(header.code, kCodeLengthSymbols, lengthBits);
    put(header.literalCount - kFirstLengthSymbol, 5);
    put(header.distanceCount - 1, 5);
    put(header.codeCount - 4, 4);
    for (unsigned k = 0; k < header.codeCount; ++k) put(header.code[kCodeLengthOrder[k]], 3);
    for (unsigned k = 0; k < header.repeatCount; ++k) {
      const LengthsHeader::Repeat r = header.repeats[k];
      put(lengthBits[r.symbol], header.code[r.symbol]);
      if (r.symbol >= 16) put(r.extra, kCodeLengthExtra[r.symbol]);
    }
  }
  // The symbols: literals two at a time; a length's code and extra bits in
  // one put (at most 12 + 5 bits), a distance's code and its extra bits (up
  // to 13) in two.
  const uint8_t* bytes = literalBytes_.get();
  auto putLiterals = [&](size_t howMany) {
    // Pairs, the second of an odd count's last one left out (0 bits).
    const uint8_t* end = bytes + howMany;
    for (; bytes < end; bytes += 2) {
      const unsigned n = literal.lengths[bytes[0]];
      const bool second = bytes + 1 < end;
      const unsigned n2 = second ? literal.lengths[bytes[1]] : 0;
      put(literal.bits[bytes[0]] | uint32_t(second ? literal.bits[bytes[1]] : 0) << n, n + n2);
    }
    bytes = end;
  };
  for (size_t k = 0; k < sequenceCount_; ++k) {
    const Sequence q = sequences_[k];
    putLiterals(q.literals);
    const unsigned s = kFirstLengthSymbol + q.lengthCode, n = literal.lengths[s];
    put(literal.bits[s] | unsigned(q.lengthExtra) << n, n + lengthExtra(q.lengthCode));
    put(distance.bits[q.distanceCode], distance.lengths[q.distanceCode]);
    put(q.distanceExtra, distanceExtra(q.distanceCode));
  }
  putLiterals(literalCount_ - literalsBefore_);
  put(literal.bits[kEndOfBlock], literal.lengths[kEndOfBlock]);
  outSize_ = size_t(out - out_.get());
  bits_ = bits;
  bitCount_ = count;
  sequenceCount_ = literalCount_ = literalsBefore_ = 0;
  std::memset(literalFreq_, 0, sizeof literalFreq_);
  std::memset(distanceFreq_, 0, sizeof distanceFreq_);
}

}  // namespace pntg::tool
