// Huffman decoding of the blocks of a sequential JPEG scan, for a decoder
// that wants little of each block: its DC value, and for some blocks the
// few AC coefficients a 2 x 2 inverse transform reads. Every other AC
// coefficient is skipped without being worked out: a table gives, for the
// next bits, how many of them several codes and their extra bits take
// together and how far they move through the block.
//
// The decoding follows libjpeg's to the bit, including what it does with
// data that is out of the ordinary (a coefficient past the end of a
// block lands on its last one; a size-0 symbol with a run other than 15
// ends the block), and it says so when the data is anything libjpeg would
// warn about or refuse: a code that is in no table, a scan that needs bits
// past the marker that ends it, a restart marker out of turn. The caller
// then leaves the file to libjpeg.
#pragma once

#include <cstdint>
#include <cstring>

namespace pntg::tool::jpeg {

// The bits of the next code that the tables look up at once: the AC
// tables, and the DC tables (whose codes and values are shorter).
constexpr int kAcLookupBits = 12;
constexpr int kDcLookupBits = 9;

// A Huffman table as a DHT marker gives it: how many codes there are of
// each length from 1 to 16 bits, and their symbols in the order of the
// codes.
struct HuffmanListing {
  const uint8_t* counts;  // 16 numbers
  const uint8_t* symbols;
};

// The codes of one table, for the codes longer than a lookup holds (and
// the rare one that is not there at all): libjpeg's canonical decoding,
// one length after another.
class LongCodes {
 public:
  // Builds from a table as its marker lists it; false when libjpeg refuses
  // the table (more than 256 symbols, or a length that has more codes than
  // it can hold) or it has no code at all, so that any data would be a bad
  // code.
  bool build(const HuffmanListing& listing);
  // The symbol of the code at the top of `bits` (at least 16 bits), with
  // its length in *length; -1 when no code of 16 bits or fewer is there.
  int decode(uint32_t bits, int* length) const;
  // Every code of `lookupBits` bits or fewer, as (length, symbol) pairs of
  // each lookup index it starts: length 0 where none does.
  void fillShortCodes(int lookupBits, uint8_t* lengths, uint8_t* symbols) const;

 private:
  int32_t maxCode_[18] = {};      // the largest code of each length, -1 for none
  int32_t valueOffset_[18] = {};  // symbol index less code, for each length
  uint8_t codeCounts_[17] = {};
  uint8_t symbols_[256] = {};
};

// The bits a decoding loop holds: a value it keeps in registers. The slow
// paths work on a copy held by ScanBytes, so that the loop's own is never
// reached by address (which would keep it in memory).
struct BitWindow {
  uint32_t bits = 0;  // the next bits, from the top
  // How many of them hold data (or zeros past a marker), in the low 8 bits
  // (0 to 31); above them, skipAc keeps its place in the block, so that the
  // loop needs one register less.
  uint32_t count = 0;
  const uint8_t* next = nullptr;  // the next byte to put in

  uint32_t held() const { return count & 0xFF; }

  // The next `n` bits (1 to 24 after a refill), without taking them.
  uint32_t peek(int n) const { return bits >> (32 - n); }
  // Takes `n` bits (0 to 31; no more than the window holds).
  void skip(int n) {
    bits <<= n;
    count -= n;
  }
  // Takes `n` bits (0 to 16) and gives them as a number.
  uint32_t take(int n) {
    const uint32_t v = n ? bits >> (32 - n) : 0;
    skip(n);
    return v;
  }
};

class SkipTable;

// How skipping a block's AC symbols goes on after one symbol.
enum class SkipStep { kGoOn, kEnded, kBadCode };

// The bytes of a scan's entropy-coded segment, read where they are in the
// file: 0xFF 0x00 is a data byte 0xFF (after any 0xFF fill bytes, as
// libjpeg takes them), and any other byte after 0xFF is a marker, which
// ends the segment; past it come zeros, which libjpeg warns of when it has
// to decode them (overran).
class ScanBytes {
 public:
  // A segment from `data`, the first byte after a marker, up to `end`.
  BitWindow start(const uint8_t* data, const uint8_t* end);

  // At least 24 bits in the window.
  void refill(BitWindow& w) {
    if (w.next < fastEnd_) {
      // Four bytes with no 0xFF among them: as many whole bytes as fit.
      uint32_t word;
      std::memcpy(&word, w.next, 4);
      w.bits |= __builtin_bswap32(word) >> (w.count & 31);
      w.next += (~w.count & 31) >> 3;
      w.count |= 24;
    } else {
      held_ = w;
      slowRefill();
      w = held_;
    }
  }

  // The symbol of the code at the window's top, decoded one length after
  // another, and the window past it; -1 for a code in no table.
  int longSymbol(BitWindow& w, const LongCodes& codes) {
    held_ = w;
    const int symbol = longSymbolHeld(codes);
    w = held_;
    return symbol;
  }

  // Skips one AC symbol the slow way, the one at the lookup index `index`
  // of `table`: one whose code and bits do not fit the lookup, or one near
  // the end of the block.
  SkipStep skipAcSymbol(BitWindow& w, const SkipTable& table, uint32_t index) {
    held_ = w;
    const SkipStep step = skipAcSymbolHeld(table, index);
    w = held_;
    return step;
  }

  // Whether more bits were taken than the segment holds: libjpeg's
  // "premature end of data segment".
  bool overran(const BitWindow& w) const { return markerHit_ && w.held() < zeroBits_; }
  // Ends the segment: finds the marker after it (libjpeg passes over what
  // comes before it, a warning the reader lets through) and gives its code
  // and the byte after it; false when the segment overran or the file ends
  // first.
  bool finishSegment(BitWindow w, uint8_t* marker, const uint8_t** after);

 private:
  void slowRefill();
  int longSymbolHeld(const LongCodes& codes);
  SkipStep skipAcSymbolHeld(const SkipTable& table, uint32_t index);
  uint8_t nextByte();
  void findFastEnd(const uint8_t* next);

  BitWindow held_;                    // the window, for the slow paths
  const uint8_t* fastEnd_ = nullptr;  // loads of four bytes before it meet no 0xFF
  const uint8_t* end_ = nullptr;
  bool markerHit_ = false;
  uint8_t marker_ = 0;
  const uint8_t* afterMarker_ = nullptr;
  uint32_t zeroBits_ = 0;  // of the bits held, the zeros put in past the marker
};

// The table that decodes one symbol with its extra bits from the next
// `Bits` bits: for DC tables the difference, for AC tables a coefficient's
// run and value. Where the code and its bits do not fit, the entry is
// kSlowSymbol with the code's length (0 when longer than the lookup) and
// symbol.
template <int Bits>
class SymbolTable {
 public:
  static constexpr int kBits = Bits;
  bool build(const HuffmanListing& listing, bool dc);

  static constexpr uint32_t kSlowSymbol = 1u << 11;
  static constexpr uint32_t kEndOfBlock = 1u << 10;
  // Entry fields: bits 0-4 the bits taken, 5-9 the run (AC), 16-31 the
  // value; or, with kSlowSymbol, the code's length in 0-4 and the symbol
  // in 16-23.
  static int length(uint32_t entry) { return int(entry & 31); }
  static int run(uint32_t entry) { return int(entry >> 5) & 31; }
  static int32_t value(uint32_t entry) { return int32_t(entry) >> 16; }

  uint32_t entry(const BitWindow& w) const { return entries_[w.peek(kBits)]; }
  const LongCodes& codes() const { return codes_; }

 private:
  LongCodes codes_;
  uint32_t entries_[1 << kBits] = {};
};

using DcTable = SymbolTable<kDcLookupBits>;
using AcTable = SymbolTable<kAcLookupBits>;

// The table that skips AC symbols: for the next bits, the bits taken by
// the symbols that fit whole (with their extra bits), and how far they
// move through the block; beside it, the first symbol's code alone, for the
// symbols taken one at a time (one that does not fit, or near the end of
// the block).
class SkipTable {
 public:
  bool build(const HuffmanListing& listing);

  // Entry fields: bits 0-4 the bits the symbols take (0: none fits whole),
  // 8-23 their step through BitWindow::count: 256 times their advance
  // through the block (plus 64 when the last ends it; 127 when none fits),
  // less the bits.
  const uint32_t* entries() const { return entries_; }
  static int length(uint32_t entry) { return int(entry & 31); }
  static int advance(uint32_t entry) { return int(((entry >> 8) + (entry & 31)) >> 8); }
  // The first code of each entry: bits 0-4 its length (0 when longer than
  // the lookup), 5-12 its symbol.
  uint32_t firstCode(uint32_t index) const { return firstCodes_[index]; }
  const LongCodes& codes() const { return codes_; }

 private:
  LongCodes codes_;
  uint32_t entries_[1 << kAcLookupBits] = {};
  uint16_t firstCodes_[1 << kAcLookupBits] = {};
};

// The symbol of a lookup entry that holds its code but not its extra bits
// (a code length, and the symbol), or of one that does not hold the code
// (length 0); -1 for a code in no table.
inline int slowSymbol(ScanBytes& in, BitWindow& w, const LongCodes& codes, int lookupLength, int lookupSymbol) {
  if (lookupLength == 0) return in.longSymbol(w, codes);
  w.skip(lookupLength);
  return lookupSymbol;
}

// Value of `size` extra bits as JPEG extends them to a signed number.
inline int32_t extend(uint32_t bits, int size) {
  return size == 0 ? 0 : bits < (1u << (size - 1)) ? int32_t(bits) - (1 << size) + 1 : int32_t(bits);
}

// Decodes a DC difference; false on a code in no table.
inline bool decodeDc(ScanBytes& in, BitWindow& w, const DcTable& table, int32_t* difference) {
  in.refill(w);
  const uint32_t e = table.entry(w);
  if (!(e & DcTable::kSlowSymbol)) {
    w.skip(DcTable::length(e));
    *difference = DcTable::value(e);
    return true;
  }
  const int size = slowSymbol(in, w, table.codes(), DcTable::length(e), DcTable::value(e) & 0xFF);
  if (size < 0) return false;
  in.refill(w);
  *difference = extend(w.take(size), size);
  return true;
}

// Skips one block's AC symbols; false on a code in no table.
inline bool skipAc(ScanBytes& in, BitWindow& w, const SkipTable& table) {
  constexpr uint32_t kEnd = 64 << 8;  // the place past the block's last coefficient, in BitWindow::count
  const uint32_t* entries = table.entries();
  w.count |= 1 << 8;  // the first AC coefficient
  for (;;) {
    in.refill(w);
    // Two lookups to a refill: each takes at most kAcLookupBits.
    uint32_t index = w.peek(kAcLookupBits), e = entries[index], after = w.count + (e >> 8);
    if (after < kEnd) {
      w.bits <<= e & 31;
      w.count = after;
      index = w.peek(kAcLookupBits);
      e = entries[index];
      after = w.count + (e >> 8);
      if (after < kEnd) {
        w.bits <<= e & 31;
        w.count = after;
        continue;
      }
    }
    // The block ends with these symbols, when they fit and the last ends
    // it before the block's end; else one symbol the slow way.
    const int length = SkipTable::length(e), advance = SkipTable::advance(e);
    if ((advance & 64) && length && int(w.count >> 8) + (advance - 64) <= 63) {
      w.bits <<= length;
      w.count = w.held() - uint32_t(length);
      return true;
    }
    const SkipStep step = in.skipAcSymbol(w, table, index);
    if (step != SkipStep::kGoOn) return step == SkipStep::kEnded;
  }
}

// The place in the block (natural order) of each coefficient in zigzag
// order, and past the end (a corrupt run) the last one, as libjpeg has it.
extern const uint8_t kNaturalOrder[64 + 16];

// Decodes one block's AC coefficients: the value of the coefficient at
// zigzag place k goes to block[slots[k]] (slots has 80 entries, for the
// places past the end that libjpeg puts on the last coefficient); the
// number of symbols that gave a coefficient (or a run of 16 zeros) in
// *coded. False on a code in no table.
inline bool decodeAc(ScanBytes& in, BitWindow& w, const AcTable& table, const uint8_t* slots, int16_t* block,
                     int* coded) {
  int count = 0, k = 1;
  while (k < 64) {
    in.refill(w);
    // Two symbols to a refill when both fit the lookup: each takes at most
    // kAcLookupBits.
    for (int step = 0; step < 2 && k < 64; ++step) {
      const uint32_t e = table.entry(w);
      int run;
      int32_t value;
      if (!(e & AcTable::kSlowSymbol)) {
        w.skip(AcTable::length(e));
        if (e & AcTable::kEndOfBlock) {
          *coded = count;
          return true;
        }
        run = AcTable::run(e);
        value = AcTable::value(e);
      } else {
        const int symbol = slowSymbol(in, w, table.codes(), AcTable::length(e), AcTable::value(e) & 0xFF);
        if (symbol < 0) return false;
        const int size = symbol & 15;
        run = symbol >> 4;
        if (size == 0 && run != 15) {
          *coded = count;
          return true;
        }
        in.refill(w);
        value = extend(w.take(size), size);
        step = 1;  // the window may hold less than a lookup now
      }
      k += run;
      block[slots[k]] = int16_t(value);
      ++k;
      ++count;
    }
  }
  *coded = count;
  return true;
}

}  // namespace pntg::tool::jpeg
