// Deflate's compressed blocks (RFC 1951) written from the literals and
// matches a match finder chose: the symbols of a block are kept with their
// counts, and each block is then coded with the Huffman codes made for it
// (dynamic codes, or the fixed ones where those come out smaller), its bits
// appended to the output. The blocks follow each other without a gap; the
// last one ends on a whole byte.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pntg::tool {

// The lengths of a prefix code for `count` symbols seen freq[0..count)
// times: an optimal (Huffman) code whose codes are at most maxBits long
// (the most frequent symbols given the shortest codes), 0 for the symbols
// never seen; always at least two symbols coded, and always complete (every
// sequence of bits a decoder may meet begins with a code), which decoders
// may demand. count is at most kMaxCodeSymbols, each freq below 2^23.
constexpr size_t kMaxCodeSymbols = 288;
void prefixCodeLengths(const uint32_t* freq, size_t count, unsigned maxBits, uint8_t* lengths);

class DeflateBlocks {
 public:
  // Blocks with room for `slack` more literals and matches after full()
  // first says so (such as a row's).
  explicit DeflateBlocks(size_t slack);

  static constexpr unsigned kMinMatch = 3, kMaxMatch = 258, kMaxDistance = 32768;
  // The alphabets: literals 0-255, the end of a block (256) and the length
  // codes (257-285); the distance codes.
  static constexpr unsigned kEndOfBlock = 256, kFirstLengthSymbol = 257;
  static constexpr unsigned kLiteralSymbols = 286, kDistanceSymbols = 30;

  // Bytes that are sent as themselves; copied sixteen at a time, so 15
  // bytes past them must be there to be read.
  void literals(const uint8_t* bytes, size_t count) {
    uint8_t* to = literalBytes_.get() + literalCount_;
    for (size_t i = 0; i < count; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)));
    literalCount_ += count;
  }
  // A copy of `length` bytes (kMinMatch to kMaxMatch) from `distance`
  // bytes back (1 to kMaxDistance), kept as the codes and extra bits it is
  // sent as. Lengths less 3: 0-7 are codes 0-7, then four codes to each
  // power of two, with as many extra bits as the power less 2, and code 28
  // is 258. Distances less 1: 0-3 are codes 0-3, then two codes to each
  // power of two, with the power less 1 extra bits.
  void match(unsigned length, unsigned distance) {
    Sequence& q = sequences_[sequenceCount_++];
    q.literals = uint32_t(literalCount_ - literalsBefore_) & 0xffffff;
    literalsBefore_ = literalCount_;
    const unsigned x = length - kMinMatch;
    q.lengthCode = uint8_t(x == kMaxMatch - kMinMatch ? 28 : x);
    q.lengthExtra = 0;
    if (x >= 8 && x < kMaxMatch - kMinMatch) {
      const unsigned top = highestBit(x);
      q.lengthCode = uint8_t(4 * (top - 1) + ((x >> (top - 2)) & 3));
      q.lengthExtra = uint8_t(x & ((1u << (top - 2)) - 1));
    }
    const unsigned d = distance - 1;
    q.distanceCode = d;
    q.distanceExtra = 0;
    if (d >= 4) {
      const unsigned top = highestBit(d);
      q.distanceCode = 2 * top + ((d >> (top - 1)) & 1);
      q.distanceExtra = uint16_t(d & ((1u << (top - 1)) - 1));
    }
    ++literalFreq_[kFirstLengthSymbol + q.lengthCode];
    ++distanceFreq_[q.distanceCode];
  }
  // Whether the block holds enough to be coded.
  bool full() const { return literalCount_ >= kBlockLiterals || sequenceCount_ >= kBlockSequences; }

  // Codes what came since the last block as a block, not the last.
  void endBlock() { writeBlock(false); }
  // Codes it as the last block and pads its last byte with zeros.
  void finish();

  // The bytes written and not yet taken; a block still open and the bits of
  // an unfinished byte are not among them.
  std::span<const uint8_t> output() const { return {out_.get(), outSize_}; }
  void clearOutput() { outSize_ = 0; }
  // Appends bytes after the blocks once they are finished.
  void append(const uint8_t* bytes, size_t count);

 private:
  // A block's size: enough that its codes cost little beside its data (a
  // MacPaint page is one block), few enough that the codes follow an image
  // whose parts differ.
  static constexpr size_t kBlockLiterals = 65536, kBlockSequences = 8192;

  // A block is a list of sequences, each literals (the next ones in
  // literalBytes_) and then a match; literals after the last match end it.
  struct Sequence {
    uint32_t literals : 24;
    uint32_t distanceCode : 8;
    uint16_t distanceExtra;
    uint8_t lengthCode, lengthExtra;
  };
  static unsigned highestBit(unsigned x) { return 31 - unsigned(__builtin_clz(x)); }

  void writeBlock(bool last);
  void reserve(size_t bytes);

  std::unique_ptr<Sequence[]> sequences_;
  std::unique_ptr<uint8_t[]> literalBytes_;
  size_t sequenceCount_ = 0, literalCount_ = 0;
  size_t literalsBefore_ = 0;                   // literals before the last match
  uint32_t literalFreq_[kLiteralSymbols] = {};  // the literals' own counts are added when the block is coded
  uint32_t distanceFreq_[kDistanceSymbols] = {};

  std::unique_ptr<uint8_t[]> out_;
  size_t outSize_ = 0, outCapacity_ = 0;
  // The bits of an unfinished byte, the first of them in the lowest bit.
  uint32_t bits_ = 0;
  unsigned bitCount_ = 0;
};

}  // namespace pntg::tool
