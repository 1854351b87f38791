// The streaming deflate decoder (inflate.h).
//
// A deflate stream is a series of blocks, each starting with a bit that
// says whether it is the last and two that give its type: stored (the bytes
// as they are, after a length and its complement at the next byte
// boundary), fixed (a prefix code the format defines) or dynamic (codes
// sent before the data, themselves coded with a code of code lengths). The
// data of a coded block is literals, lengths, each followed by a distance
// (copy that many bytes from that far back, up to 32 KB), and an end of
// block. Codes are read bit by bit from the low bit of each byte up, a
// code's first bit first; the extra bits of lengths and distances follow
// their code, low bit first.
//
// Two paths decode a coded block. The fast one runs while the input has
// kInputMargin bytes left and the output kOutputMargin of room: its bit
// buffer is refilled a word at a time without checks, a table lookup gives a
// literal, or a length with its extra bits, at once, and matches are copied
// in whole words, running past their end into room that later bytes will
// overwrite. The careful one, a step at a time and a byte of input at a
// time, takes over near the end of the input or the output, reads block
// headers and stored blocks, and keeps its place when either runs out, so
// that a call can stop anywhere and the next one go on.
#include "formats/png/inflate.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace pntg::tool {
namespace {

constexpr size_t kWindowBytes = 32u << 10;

// ---------------------------------------------------------------- tables --
//
// A decoding table is indexed by the next bits of the input (the first bit
// read lowest). An entry holds, low to high:
//   bits 0-7    the bits the entry uses: its code's length plus the extra
//               bits of a length or distance (for a subtable link, the
//               subtable's index bits);
//   bits 8-11   its code's length (for a link, the root table's index bits);
//   bits 12-14  what it is: kEndOfBlock, kSubtable or kInvalid, none for
//               a length or a distance;
//   bits 16-30  the literal, the length or distance before its extra bits,
//               the code-length symbol, or where the subtable starts;
//   bit 31      kLiteral, tested by the sign.
// Codes longer than the root table's index go through a subtable, indexed
// by the bits after the root's.
constexpr uint32_t kLiteral = 1u << 31, kEndOfBlock = 1u << 14, kSubtable = 1u << 13, kInvalid = 1u << 12;

constexpr uint32_t usedBits(uint32_t entry) { return entry & 0xFF; }
constexpr uint32_t codeLength(uint32_t entry) { return entry >> 8 & 0xF; }
constexpr uint32_t entryValue(uint32_t entry) { return entry >> 16 & 0x7FFF; }
constexpr uint32_t lowBits(uint32_t bits, uint32_t count) { return bits & ((1u << count) - 1); }

// What a symbol decodes to, before its code's length is added in.
constexpr uint32_t symbolEntry(uint32_t flags, uint32_t value, uint32_t extraBits) {
  return value << 16 | flags | extraBits;
}

// The root index bits of each table and the most entries each may need:
// the root table and the subtables of the longest codes (15 bits) that the
// worst code of as many symbols makes (zlib's enough program).
constexpr uint32_t kLitlenRootBits = 10, kDistanceRootBits = 8, kCodeLengthRootBits = 7;
constexpr size_t kLitlenEntries = 1334, kDistanceEntries = 402, kCodeLengthEntries = 128;

constexpr uint32_t kLitlenSymbols = 288, kDistanceSymbols = 32, kCodeLengthSymbols = 19;
// At most 286 literal/length codes and 30 distance codes are sent in a
// dynamic block; the fixed code has 288 and 32, the last two of each never
// valid.
constexpr uint32_t kMaxLitlenCodes = 286, kMaxDistanceCodes = 30;

// The order in which a dynamic block sends the lengths of the code-length
// code, the most used first.
constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// Literal/length symbols: 0-255 literals, 256 the end of block, 257-285
// lengths 3-258 with 0 to 5 extra bits.
struct SymbolEntries {
  uint32_t litlen[kLitlenSymbols];
  uint32_t distance[kDistanceSymbols];
  uint32_t codeLength[kCodeLengthSymbols];
};
constexpr SymbolEntries makeSymbolEntries() {
  SymbolEntries s{};
  for (uint32_t i = 0; i < 256; ++i) s.litlen[i] = symbolEntry(kLiteral, i, 0);
  s.litlen[256] = symbolEntry(kEndOfBlock, 0, 0);
  // Lengths: four codes of each extra-bit count from 1 up, after eight
  // with none; 285 is 258 with none.
  uint32_t base = 3;
  for (uint32_t i = 0; i < 28; ++i) {
    const uint32_t extra = i < 8 ? 0 : i / 4 - 1;
    s.litlen[257 + i] = symbolEntry(0, base, extra);
    base += 1u << extra;
  }
  s.litlen[285] = symbolEntry(0, 258, 0);
  s.litlen[286] = s.litlen[287] = symbolEntry(kInvalid, 0, 0);
  // Distances 1-32768: two codes of each extra-bit count from 1 up, after
  // four with none.
  base = 1;
  for (uint32_t i = 0; i < 30; ++i) {
    const uint32_t extra = i < 4 ? 0 : i / 2 - 1;
    s.distance[i] = symbolEntry(0, base, extra);
    base += 1u << extra;
  }
  s.distance[30] = s.distance[31] = symbolEntry(kInvalid, 0, 0);
  for (uint32_t i = 0; i < kCodeLengthSymbols; ++i) s.codeLength[i] = symbolEntry(0, i, 0);
  return s;
}
constexpr SymbolEntries kSymbols = makeSymbolEntries();

constexpr uint32_t reverseBits(uint32_t code, uint32_t length) {
  uint32_t reversed = 0;
  for (uint32_t i = 0; i < length; ++i, code >>= 1) reversed = reversed << 1 | (code & 1);
  return reversed;
}

enum class CodeKind { kCodeLengths, kData };

// Builds the decoding table of the canonical prefix code with these code
// lengths (0 for a symbol not in it), as zlib accepts codes: refused when
// over-subscribed, or incomplete unless it is a single code of one bit
// (whose other bit pattern is invalid), or no code at all (every pattern
// invalid, found once one bit is read). A code of code lengths must be
// complete, or empty, which zlib reads as every length being 0.
bool buildTable(const uint8_t* lengths, uint32_t symbols, const uint32_t* entries, CodeKind kind, uint32_t rootBits,
                uint32_t* table, size_t tableEntries) {
  constexpr uint32_t kMaxBits = 15;
  uint32_t count[kMaxBits + 1] = {};
  for (uint32_t s = 0; s < symbols; ++s) ++count[lengths[s]];
  uint32_t maxLength = kMaxBits;
  while (maxLength > 0 && count[maxLength] == 0) --maxLength;
  const uint32_t rootEntries = 1u << rootBits;
  if (maxLength == 0) {
    const uint32_t none = kind == CodeKind::kCodeLengths ? entries[0] + 0x101 : kInvalid | 0x101;
    std::fill(table, table + rootEntries, none);
    return true;
  }
  int32_t left = 1;
  for (uint32_t length = 1; length <= kMaxBits; ++length) {
    left = left * 2 - int32_t(count[length]);
    if (left < 0) return false;  // over-subscribed
  }
  if (left > 0 && (kind == CodeKind::kCodeLengths || maxLength != 1)) return false;

  // The symbols in code order: by length, then by symbol.
  uint16_t sorted[kLitlenSymbols];
  uint32_t next[kMaxBits + 1] = {};
  for (uint32_t length = 1; length < kMaxBits; ++length) next[length + 1] = next[length] + count[length];
  for (uint32_t s = 0; s < symbols; ++s)
    if (lengths[s]) sorted[next[lengths[s]]++] = uint16_t(s);

  // Canonical codes count up within each length and carry over, doubled,
  // to the next. A subtable serves the codes whose first rootBits bits are
  // the same, as large as the longest of them needs.
  uint32_t remaining[kMaxBits + 1];
  std::copy(count, count + kMaxBits + 1, remaining);
  uint32_t used = rootEntries, subtableRoot = ~0u, subtableStart = 0, subtableBits = 0;
  uint32_t code = 0, i = 0;
  for (uint32_t length = 1; length <= maxLength; ++length, code <<= 1) {
    for (uint32_t n = 0; n < count[length]; ++n, ++i, ++code) {
      const uint32_t entry = entries[sorted[i]] + length * 0x101;
      const uint32_t reversed = reverseBits(code, length);
      --remaining[length];
      if (length <= rootBits) {
        for (uint32_t at = reversed; at < rootEntries; at += 1u << length) table[at] = entry;
        continue;
      }
      const uint32_t root = reversed & (rootEntries - 1);
      if (root != subtableRoot) {
        // As many index bits as the codes from this one on fill.
        subtableBits = length - rootBits;
        int32_t room = int32_t(1u << subtableBits) - int32_t(remaining[length] + 1);
        while (room > 0 && subtableBits + rootBits < maxLength) {
          ++subtableBits;
          room = room * 2 - int32_t(remaining[subtableBits + rootBits]);
        }
        subtableRoot = root;
        subtableStart = used;
        used += 1u << subtableBits;
        if (used > tableEntries) return false;
        table[root] = kSubtable | subtableStart << 16 | rootBits << 8 | subtableBits;
      }
      for (uint32_t at = reversed >> rootBits; at < 1u << subtableBits; at += 1u << (length - rootBits))
        table[subtableStart + at] = entry;
    }
  }
  // An incomplete code here is one code of one bit: the other bit is
  // invalid, found once it is read.
  if (left > 0)
    for (uint32_t at = 1; at < rootEntries; at += 2) table[at] = kInvalid | 0x101;
  return true;
}

// The fixed code of block type 1: literal/length codes of 8, 9, 7 and 8
// bits, distance codes of 5.
struct FixedTables {
  uint32_t litlen[1u << kLitlenRootBits];
  uint32_t distance[1u << kDistanceRootBits];
  FixedTables() {
    uint8_t lengths[kLitlenSymbols];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    buildTable(lengths, kLitlenSymbols, kSymbols.litlen, CodeKind::kData, kLitlenRootBits, litlen, std::size(litlen));
    std::fill(lengths, lengths + kDistanceSymbols, 5);
    buildTable(lengths, kDistanceSymbols, kSymbols.distance, CodeKind::kData, kDistanceRootBits, distance,
               std::size(distance));
  }
};
const FixedTables& fixedTables() {
  static const FixedTables tables;
  return tables;
}

// ---------------------------------------------------------------- copies --

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;  // little-endian, as x86 and WebAssembly are
}

// Copies a match of `length` bytes from `distance` back, in steps as wide as
// the distance allows (a step must not read what it writes), writing up to
// 15 bytes past its end.
inline void copyMatch(uint8_t* out, uint32_t distance, uint32_t length) {
  const uint8_t* from = out - distance;
  uint8_t* const stop = out + length;
  if (distance >= 16) {
    do {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
      out += 16;
      from += 16;
    } while (out < stop);
  } else if (distance >= 8) {
    do {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)));
      out += 8;
      from += 8;
    } while (out < stop);
  } else if (distance == 1) {
    const __m128i run = _mm_set1_epi8(char(*from));
    do {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), run);
      out += 16;
    } while (out < stop);
  } else {
    do *out++ = *from++;
    while (out < stop);
  }
}

}  // namespace

// ----------------------------------------------------------------- state --

struct Inflate::State {
  // Where the decoding is: each step of a block.
  enum class Step : uint8_t {
    kBlockHeader,      // the last-block bit and the type
    kStoredHeader,     // a stored block's length and its complement
    kStoredCopy,       // its bytes
    kTableSizes,       // a dynamic block's counts of codes
    kCodeLengthCodes,  // the lengths of its code-length code
    kCodeLengths,      // its literal/length and distance code lengths
    kSymbol,           // the next literal/length symbol
    kLengthExtra,      // a length's extra bits
    kDistance,         // a distance's code
    kDistanceExtra,    // its extra bits
    kMatch,            // a match to copy
    kLiteral,          // a literal to write
    kEnd,              // after the last block
    kDamaged,
  };
  Step step = Step::kBlockHeader;
  bool lastBlock = false;

  // Bits taken from the input and not used yet, the first lowest.
  uint32_t bitBuffer = 0, bitCount = 0;

  uint32_t length = 0;    // of the match, the stored bytes left, or the literal
  uint32_t distance = 0;  // of the match
  uint32_t extraBits = 0;

  // A dynamic block's header, as far as it has been read.
  uint32_t litlenCodes = 0, distanceCodes = 0, codeLengthCodes = 0, lengthsRead = 0;
  uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
  uint8_t lengths[kMaxLitlenCodes + kMaxDistanceCodes] = {};

  // The block's code: the fixed tables or these.
  const uint32_t* litlen = nullptr;
  const uint32_t* distanceTable = nullptr;
  uint32_t codeLengthTable[kCodeLengthEntries];
  uint32_t ownLitlen[kLitlenEntries];
  uint32_t ownDistance[kDistanceEntries];

  // The output: the window, then what the current call asks for. Bytes
  // before `oldest` were never written.
  std::unique_ptr<uint8_t[]> area{new uint8_t[kWindowBytes + kAreaBytes]};
  size_t position = 0, oldest = 0;
};

Inflate::Inflate() : state_(new State) {}
Inflate::~Inflate() = default;

void Inflate::makeRoom(size_t bytes) {
  State& s = *state_;
  if (s.position + bytes <= kWindowBytes + kAreaBytes) return;
  const size_t keep = std::min(s.position - s.oldest, kWindowBytes);
  std::memmove(s.area.get() + kWindowBytes - keep, s.area.get() + s.position - keep, keep);
  s.oldest = kWindowBytes - keep;
  s.position = kWindowBytes;
}

Inflate::Result Inflate::inflate(const uint8_t** next, const uint8_t* end, uint8_t* out, size_t count,
                                 size_t* written) {
  *written = 0;
  for (;;) {
    const size_t piece = std::min(count - *written, kAreaBytes);
    makeRoom(piece);
    uint8_t* const from = state_->area.get() + state_->position;
    const Result result = run(next, end, from + piece);
    const size_t made = size_t(state_->area.get() + state_->position - from);
    std::memcpy(out + *written, from, made);
    *written += made;
    // A piece not filled means the input ran out (or the stream ended).
    if (result != Result::kPaused || made < piece || *written == count) return result;
  }
}

// ------------------------------------------------------------- decoding --

namespace {

// Bytes of input and of room in the output that the fast path needs for a
// symbol: a match's codes and extra bits take at most 48 bits, read by
// three word loads; a match writes up to 258 bytes and 15 past them.
constexpr ptrdiff_t kInputMargin = 16, kOutputMargin = 258 + 16;

// What the fast path works on, and where it stopped: at the block's end
// (the header after it is the careful path's), on damage, or where the
// input or the output has no more than its margin left.
struct FastRun {
  const uint8_t* in;
  const uint8_t* inEnd;
  uint8_t* out;
  uint8_t* outEnd;
  const uint8_t* oldest;  // the first byte a distance may reach
  const uint32_t* litlen;
  const uint32_t* distances;
  uint32_t bitBuffer, bitCount;
  bool blockEnded = false;
  const char* error = nullptr;
};

// The fast path's loop. Its bit buffer is refilled by a word load to 24
// bits or more without a branch; the bits above `count` then hold the
// input's next bits as the next load will give them, so that loads overlap
// harmlessly and a refilled buffer holds 32 bits of input. `count` keeps
// only its low byte exact: an entry's low byte is the bits it uses, and the
// whole entry is subtracted.
__attribute__((always_inline)) inline void decodeFast(FastRun* run) {
  const uint8_t* const inLast = run->inEnd - kInputMargin;
  uint8_t* const outLast = run->outEnd - kOutputMargin;
  const uint32_t* const litlen = run->litlen;
  const uint32_t* const distances = run->distances;
  const uint8_t* in = run->in;
  uint8_t* out = run->out;
  uint32_t buffer = run->bitBuffer, count = run->bitCount;
  const auto refill = [&] {
    buffer |= load32(in) << (count & 31);
    in += 3 - ((count >> 3) & 3);
    count |= 24;
  };
  const auto drop = [&](uint32_t entry) {
    buffer >>= (entry & 31);
    count -= entry;
  };
  const auto held = [&] { return count & 0xFF; };
  const auto litlenEntry = [&] {
    uint32_t e = litlen[lowBits(buffer, kLitlenRootBits)];
    if (e & kSubtable) e = litlen[entryValue(e) + lowBits(buffer >> kLitlenRootBits, usedBits(e))];
    return e;
  };

  refill();
  uint32_t e = litlenEntry();
  for (;;) {
    // Literals, each next entry looked up as soon as the last one's bits
    // are dropped: 17 bits or more are there, enough for any code.
    while (e & kLiteral) {
      drop(e);
      const uint8_t literal = uint8_t(entryValue(e));
      e = litlenEntry();
      refill();
      *out++ = literal;
      if (in >= inLast || out >= outLast) goto stop;
    }
    if (e & (kEndOfBlock | kInvalid)) {
      if (e & kInvalid) {
        run->error = "invalid literal/length code";
      } else {
        drop(e);
        run->blockEnded = true;
      }
      break;
    }
    const uint32_t length = entryValue(e) + (lowBits(buffer, usedBits(e)) >> codeLength(e));
    drop(e);
    refill();
    e = distances[lowBits(buffer, kDistanceRootBits)];
    if (e & kSubtable) e = distances[entryValue(e) + lowBits(buffer >> kDistanceRootBits, usedBits(e))];
    if (e & kInvalid) {
      run->error = "invalid distance code";
      break;
    }
    uint32_t distance = entryValue(e);
    if (usedBits(e) <= held()) {
      distance += lowBits(buffer, usedBits(e)) >> codeLength(e);
      drop(e);
    } else {
      // A long code with many extra bits: the code, then the bits after a
      // refill.
      const uint32_t extra = usedBits(e) - codeLength(e);
      drop(codeLength(e));
      refill();
      distance += lowBits(buffer, extra);
      drop(extra);
    }
    if (distance > size_t(out - run->oldest)) {
      run->error = "invalid distance too far back";
      break;
    }
    refill();
    e = litlenEntry();
    copyMatch(out, distance, length);
    out += length;
    if (in >= inLast || out >= outLast) break;
  }
stop:
  // Whole bytes not used go back to the input.
  count = held();
  run->in = in - (count >> 3);
  run->bitCount = count & 7;
  run->bitBuffer = lowBits(buffer, count & 7);
  run->out = out;
}

void decodeFastPlain(FastRun* run) { decodeFast(run); }
#if defined(__i386__) || defined(__x86_64__)
// The same compiled for processors with BMI2, whose shifts by a register
// need not go through CL and leave the flags alone: fewer moves in a loop
// short of registers.
__attribute__((target("bmi2"))) void decodeFastBmi2(FastRun* run) { decodeFast(run); }
#endif

using FastDecoder = void (*)(FastRun*);
FastDecoder chooseFastDecoder() {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("bmi2")) return decodeFastBmi2;
#endif
  return decodeFastPlain;
}

}  // namespace

Inflate::Result Inflate::run(const uint8_t** next, const uint8_t* end, uint8_t* limit) {
  using Step = State::Step;
  State& s = *state_;
  const uint8_t* in = *next;
  uint8_t* out = s.area.get() + s.position;
  uint8_t* const oldest = s.area.get() + s.oldest;
  Result result = Result::kPaused;

  // The careful path's input: a byte at a time, as the bits are needed.
  const auto need = [&](uint32_t bits) {
    for (; s.bitCount < bits; s.bitCount += 8) {
      if (in == end) return false;
      s.bitBuffer |= uint32_t(*in++) << s.bitCount;
    }
    return true;
  };
  const auto drop = [&](uint32_t bits) {
    s.bitBuffer >>= bits;
    s.bitCount -= bits;
  };
  // The next symbol's entry, once the bits held hold its whole code
  // (entries for bits not sent yet read as zeros are not taken).
  const auto decode = [&](const uint32_t* table, uint32_t rootBits, uint32_t* entry) {
    for (;;) {
      uint32_t e = table[lowBits(s.bitBuffer, rootBits)];
      if ((e & kSubtable) && codeLength(e) <= s.bitCount)
        e = table[entryValue(e) + lowBits(s.bitBuffer >> rootBits, usedBits(e))];
      if (!(e & kSubtable) && codeLength(e) <= s.bitCount) {
        *entry = e;
        return true;
      }
      if (in == end) return false;
      s.bitBuffer |= uint32_t(*in++) << s.bitCount;
      s.bitCount += 8;
    }
  };
  // The extra bits of a length or distance added to it, then the next
  // step; false when the input runs out first.
  const auto addExtraBits = [&](uint32_t* value, Step then) {
    if (!need(s.extraBits)) return false;
    *value += lowBits(s.bitBuffer, s.extraBits);
    drop(s.extraBits);
    s.step = then;
    return true;
  };
  const auto fail = [&](const char* why) {
    error_ = why;
    s.step = Step::kDamaged;
    result = Result::kDamaged;
  };

  bool going = true;
  while (going) {
    switch (s.step) {
      case Step::kBlockHeader:
        if (s.lastBlock) {
          drop(s.bitCount & 7);
          s.step = Step::kEnd;
          break;
        }
        if (!need(3)) {
          going = false;
          break;
        }
        s.lastBlock = s.bitBuffer & 1;
        switch (s.bitBuffer >> 1 & 3) {
          case 0: s.step = Step::kStoredHeader; break;
          case 1:
            s.litlen = fixedTables().litlen;
            s.distanceTable = fixedTables().distance;
            s.step = Step::kSymbol;
            break;
          case 2: s.step = Step::kTableSizes; break;
          default: fail("invalid block type");
        }
        drop(3);
        break;

      case Step::kStoredHeader:
        drop(s.bitCount & 7);
        if (!need(32)) {
          going = false;
          break;
        }
        if ((s.bitBuffer & 0xFFFF) != (~s.bitBuffer >> 16)) {
          fail("invalid stored block lengths");
          break;
        }
        s.length = s.bitBuffer & 0xFFFF;
        s.bitBuffer = s.bitCount = 0;
        s.step = Step::kStoredCopy;
        break;

      case Step::kStoredCopy: {
        if (s.length == 0) {
          s.step = Step::kBlockHeader;
          break;
        }
        const size_t copy = std::min({size_t(s.length), size_t(end - in), size_t(limit - out)});
        if (copy == 0) {
          going = false;
          break;
        }
        std::memcpy(out, in, copy);
        in += copy;
        out += copy;
        s.length -= uint32_t(copy);
        break;
      }

      case Step::kTableSizes:
        if (!need(14)) {
          going = false;
          break;
        }
        s.litlenCodes = 257 + lowBits(s.bitBuffer, 5);
        s.distanceCodes = 1 + lowBits(s.bitBuffer >> 5, 5);
        s.codeLengthCodes = 4 + lowBits(s.bitBuffer >> 10, 4);
        drop(14);
        if (s.litlenCodes > kMaxLitlenCodes || s.distanceCodes > kMaxDistanceCodes) {
          fail("too many length or distance symbols");
          break;
        }
        s.lengthsRead = 0;
        s.step = Step::kCodeLengthCodes;
        break;

      case Step::kCodeLengthCodes:
        for (; s.lengthsRead < s.codeLengthCodes; ++s.lengthsRead) {
          if (!need(3)) break;
          s.codeLengthLengths[kCodeLengthOrder[s.lengthsRead]] = uint8_t(lowBits(s.bitBuffer, 3));
          drop(3);
        }
        if (s.lengthsRead < s.codeLengthCodes) {
          going = false;
          break;
        }
        for (uint32_t i = s.codeLengthCodes; i < kCodeLengthSymbols; ++i) s.codeLengthLengths[kCodeLengthOrder[i]] = 0;
        if (!buildTable(s.codeLengthLengths, kCodeLengthSymbols, kSymbols.codeLength, CodeKind::kCodeLengths,
                        kCodeLengthRootBits, s.codeLengthTable, kCodeLengthEntries)) {
          fail("invalid code lengths set");
          break;
        }
        s.lengthsRead = 0;
        s.step = Step::kCodeLengths;
        break;

      case Step::kCodeLengths: {
        const uint32_t all = s.litlenCodes + s.distanceCodes;
        while (s.lengthsRead < all && result == Result::kPaused) {
          uint32_t e;
          if (!decode(s.codeLengthTable, kCodeLengthRootBits, &e)) break;
          const uint32_t symbol = entryValue(e), bits = codeLength(e);
          if (symbol < 16) {
            drop(bits);
            s.lengths[s.lengthsRead++] = uint8_t(symbol);
            continue;
          }
          // 16: the last length again 3-6 times (2 bits); 17: 3-10 zeros
          // (3 bits); 18: 11-138 zeros (7 bits).
          const uint32_t repeatBits = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
          if (!need(bits + repeatBits)) break;
          drop(bits);
          if (symbol == 16 && s.lengthsRead == 0) {
            fail("invalid bit length repeat");
            break;
          }
          const uint8_t repeated = symbol == 16 ? s.lengths[s.lengthsRead - 1] : 0;
          const uint32_t times = (symbol == 18 ? 11 : 3) + lowBits(s.bitBuffer, repeatBits);
          drop(repeatBits);
          if (s.lengthsRead + times > all) {
            fail("invalid bit length repeat");
            break;
          }
          std::fill(s.lengths + s.lengthsRead, s.lengths + s.lengthsRead + times, repeated);
          s.lengthsRead += times;
        }
        if (result != Result::kPaused) break;
        if (s.lengthsRead < all) {
          going = false;
          break;
        }
        if (s.lengths[256] == 0) {
          fail("invalid code -- missing end-of-block");
          break;
        }
        if (!buildTable(s.lengths, s.litlenCodes, kSymbols.litlen, CodeKind::kData, kLitlenRootBits, s.ownLitlen,
                        kLitlenEntries)) {
          fail("invalid literal/lengths set");
          break;
        }
        if (!buildTable(s.lengths + s.litlenCodes, s.distanceCodes, kSymbols.distance, CodeKind::kData,
                        kDistanceRootBits, s.ownDistance, kDistanceEntries)) {
          fail("invalid distances set");
          break;
        }
        s.litlen = s.ownLitlen;
        s.distanceTable = s.ownDistance;
        s.step = Step::kSymbol;
        break;
      }

      case Step::kSymbol: {
        if (end - in >= kInputMargin && limit - out >= kOutputMargin) {
          out = fastPath(&in, end, out, limit);
          break;
        }
        uint32_t e;
        if (!decode(s.litlen, kLitlenRootBits, &e)) {
          going = false;
          break;
        }
        drop(codeLength(e));
        if (e & kLiteral) {
          s.length = entryValue(e);
          s.step = Step::kLiteral;
        } else if (e & kEndOfBlock) {
          s.step = Step::kBlockHeader;
        } else if (e & kInvalid) {
          fail("invalid literal/length code");
        } else {
          s.length = entryValue(e);
          s.extraBits = usedBits(e) - codeLength(e);
          s.step = Step::kLengthExtra;
        }
        break;
      }

      case Step::kLengthExtra: going = addExtraBits(&s.length, Step::kDistance); break;

      case Step::kDistance: {
        uint32_t e;
        if (!decode(s.distanceTable, kDistanceRootBits, &e)) {
          going = false;
          break;
        }
        drop(codeLength(e));
        if (e & kInvalid) {
          fail("invalid distance code");
          break;
        }
        s.distance = entryValue(e);
        s.extraBits = usedBits(e) - codeLength(e);
        s.step = Step::kDistanceExtra;
        break;
      }

      case Step::kDistanceExtra: going = addExtraBits(&s.distance, Step::kMatch); break;

      case Step::kMatch: {
        // Checked only once there is room to copy to, as zlib does.
        if (out == limit) {
          going = false;
          break;
        }
        if (s.distance > size_t(out - oldest)) {
          fail("invalid distance too far back");
          break;
        }
        const uint32_t copy = std::min(s.length, uint32_t(limit - out));
        const uint8_t* from = out - s.distance;
        for (uint32_t i = 0; i < copy; ++i) out[i] = from[i];
        out += copy;
        s.length -= copy;
        if (s.length == 0) s.step = Step::kSymbol;
        break;
      }

      case Step::kLiteral:
        if (out == limit) {
          going = false;
          break;
        }
        *out++ = uint8_t(s.length);
        s.step = Step::kSymbol;
        break;

      case Step::kEnd:
        result = Result::kEnd;
        going = false;
        break;

      case Step::kDamaged:
        result = Result::kDamaged;
        going = false;
        break;
    }
    if (result == Result::kDamaged) going = false;
  }
  *next = in;
  s.position = size_t(out - s.area.get());
  return result;
}

uint8_t* Inflate::fastPath(const uint8_t** next, const uint8_t* end, uint8_t* out, uint8_t* limit) {
  State& s = *state_;
  FastRun run{*next, end, out, limit, s.area.get() + s.oldest, s.litlen, s.distanceTable, s.bitBuffer, s.bitCount};
  static const FastDecoder decodeFastHere = chooseFastDecoder();
  decodeFastHere(&run);
  s.bitBuffer = run.bitBuffer;
  s.bitCount = run.bitCount;
  if (run.error) {
    error_ = run.error;
    s.step = State::Step::kDamaged;
  } else if (run.blockEnded) {
    s.step = State::Step::kBlockHeader;
  }
  *next = run.in;
  return run.out;
}

}  // namespace pntg::tool
