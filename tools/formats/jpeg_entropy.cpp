/*
 * Turns JPEG Huffman tables into lookup tables and the bytes of a scan into a bit window to look
 * up in them. The tables answer short codes in one lookup; the rest go to LongCodes, which tries
 * one length after another. ScanBytes is started anew for each segment, feeds zero bits once a
 * marker or the end of the data is met, and hands that marker over in finishSegment, after which
 * decodeScan may start the next one. The slow functions take their window from held_ and leave the
 * result there.
 */
#include "formats/jpeg_entropy.h"

namespace pntg::tool::jpeg {

// Place in zigzag order to place in natural order: place 2 gives 8, row 1, column 0. A run of up
// to 15 from place 63 reaches 78, so the 16 extra entries keep a damaged block inside the table.
const uint8_t kNaturalOrder[64 + 16] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
                                        40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
                                        29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
                                        47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

bool LongCodes::build(const HuffmanListing& listing) {
  // Codes are given out in order of length, each length's from where the
  // shorter ones left off; libjpeg refuses a table once the next code of a
  // length would need more bits than it has (so an all-ones code too).
  int first = 0, last = 0, total = 0;
  for (int length = 1; length <= 16; ++length) {
    codeCounts_[length] = listing.counts[length - 1];
    total += codeCounts_[length];
    // Must come before the copy below, which takes `total` symbols.
    if (total > 256) return false;
    if (codeCounts_[length]) {
      if (!first) first = length;
      last = length;
    }
  }
  std::memcpy(symbols_, listing.symbols, size_t(total));
  int32_t code = 0, index = 0;
  for (int length = 1; length <= 16; ++length) {
    // A code plus its length's offset is its index in symbols_. With two codes of 2 bits and one
    // of 3, the latter is 100 (4) with index 2, so the offset is -2.
    valueOffset_[length] = index - code;
    maxCode_[length] = codeCounts_[length] ? code + codeCounts_[length] - 1 : -1;
    code += codeCounts_[length];
    index += codeCounts_[length];
    if (first && length >= first && length <= last && code >= (int32_t{1} << length)) return false;
    code <<= 1;
  }
  maxCode_[17] = 0x7FFFFFFF;
  return total > 0;
}

int LongCodes::decode(uint32_t bits, int* length) const {
  for (int l = 1; l <= 16; ++l) {
    const int32_t code = int32_t(bits >> (32 - l));
    // A length without codes has -1 here and never matches. The shortest match is the right one,
    // since the prefix of a longer code lies above the last code of the shorter length.
    if (code <= maxCode_[l]) {
      *length = l;
      return symbols_[(code + valueOffset_[l]) & 0xFF];
    }
  }
  return -1;
}

// Gives every index that begins with a short code that code's length and symbol: at 8 lookup bits,
// 100 fills the 32 entries from 128. Length 0 stays where the code is longer or invalid.
void LongCodes::fillShortCodes(int lookupBits, uint8_t* lengths, uint8_t* symbols) const {
  std::memset(lengths, 0, size_t{1} << lookupBits);
  uint32_t code = 0;
  int index = 0;
  for (int length = 1; length <= lookupBits; ++length, code <<= 1) {
    for (int i = 0; i < codeCounts_[length]; ++i, ++code, ++index) {
      const uint32_t from = code << (lookupBits - length), count = 1u << (lookupBits - length);
      std::memset(lengths + from, length, count);
      std::memset(symbols + from, symbols_[index], count);
    }
  }
}

BitWindow ScanBytes::start(const uint8_t* data, const uint8_t* end) {
  end_ = end;
  markerHit_ = false;
  marker_ = 0;
  afterMarker_ = nullptr;
  zeroBits_ = 0;
  findFastEnd(data);
  BitWindow w;
  w.next = data;
  return w;
}

void ScanBytes::findFastEnd(const uint8_t* next) {
  const void* ff = std::memchr(next, 0xFF, size_t(end_ - next));
  const uint8_t* limit = ff ? static_cast<const uint8_t*>(ff) : end_;
  // Before fastEnd_, four bytes can be read at once with no 0xFF among them: with 10 such bytes,
  // the last start is 6 and fastEnd_ is 7.
  fastEnd_ = limit - next >= 4 ? limit - 3 : next;
}

uint8_t ScanBytes::nextByte() {
  const uint8_t*& next = held_.next;
  const uint8_t* at = next;
  if (!markerHit_ && at < end_) {
    if (*at != 0xFF) {
      next = at + 1;
      return *at;
    }
    const uint8_t* after = at + 1;
    while (after < end_ && *after == 0xFF) ++after;
    if (after < end_ && *after == 0) {
      next = after + 1;
      return 0xFF;
    }
    marker_ = after < end_ ? *after : 0;
    afterMarker_ = after < end_ ? after + 1 : nullptr;
    markerHit_ = true;
  } else if (!markerHit_) {
    // The file ends with no marker: libjpeg warns of that.
    markerHit_ = true;
  }
  // Counts the bits made up here, which are not data of the scan. The position stays at the
  // marker.
  zeroBits_ += 8;
  return 0;
}

void ScanBytes::slowRefill() {
  BitWindow& w = held_;
  // Bits below the count came from bytes not taken yet: they are put in
  // again one byte at a time.
  w.bits = w.held() == 0 ? 0 : w.bits & (~0u << (32 - w.held()));
  // Ends with 24 to 31 bits: from 5 held, the bytes go in at shifts 19, 11 and 3, making 29.
  while (w.held() < 24) {
    w.bits |= uint32_t(nextByte()) << (24 - w.held());
    w.count += 8;
  }
  if (markerHit_) fastEnd_ = w.next;
  else findFastEnd(w.next);
}

// Fails when no marker follows. One already met by nextByte is used as it is; otherwise stuffed
// 0xFF 0x00 pairs are passed over as data.
bool ScanBytes::finishSegment(BitWindow w, uint8_t* marker, const uint8_t** after) {
  if (overran(w)) return false;
  if (!markerHit_) {
    // What is left of the segment's bytes up to the marker is passed over.
    const uint8_t* at = w.next;
    for (;;) {
      while (at < end_ && *at != 0xFF) ++at;
      if (at == end_) return false;
      const uint8_t* code = at + 1;
      while (code < end_ && *code == 0xFF) ++code;
      if (code >= end_) return false;
      if (*code != 0) {
        marker_ = *code;
        afterMarker_ = code + 1;
        break;
      }
      at = code + 1;
    }
  }
  if (!afterMarker_) return false;
  *marker = marker_;
  *after = afterMarker_;
  return true;
}

int ScanBytes::longSymbolHeld(const LongCodes& codes) {
  BitWindow w = held_;
  refill(w);
  int length = 0;
  const int symbol = codes.decode(w.bits, &length);
  if (symbol >= 0) w.skip(length);
  held_ = w;
  return symbol;
}

SkipStep ScanBytes::skipAcSymbolHeld(const SkipTable& table, uint32_t index) {
  BitWindow w = held_;
  const uint32_t first = table.firstCode(index);
  const int symbol = slowSymbol(*this, w, table.codes(), int(first & 31), int(first >> 5));
  if (symbol < 0) return SkipStep::kBadCode;
  const int size = symbol & 15, run = symbol >> 4;
  if (size == 0) {
    w.count += run == 15 ? 16 << 8 : 64 << 8;
  } else {
    // A 16-bit code may leave fewer bits than the value's, which can be 15.
    refill(w);
    w.skip(size);
    w.count += uint32_t(run + 1) << 8;
  }
  const bool ended = w.count >= 64 << 8;
  if (ended) w.count = w.held();
  held_ = w;
  return ended ? SkipStep::kEnded : SkipStep::kGoOn;
}

template <int Bits>
bool SymbolTable<Bits>::build(const HuffmanListing& listing, bool dc) {
  if (!codes_.build(listing)) return false;
  if (dc) {
    // libjpeg refuses a DC table with a difference of more than 15 bits.
    for (int length = 0, i = 0; length < 16; ++length)
      for (int n = 0; n < listing.counts[length]; ++n, ++i)
        if (listing.symbols[i] > 15) return false;
  }
  uint8_t lengths[1 << Bits], symbols[1 << Bits];
  codes_.fillShortCodes(Bits, lengths, symbols);
  for (uint32_t index = 0; index < (1u << Bits); ++index) {
    const int length = lengths[index], symbol = symbols[index];
    if (length == 0) {
      entries_[index] = kSlowSymbol;
      continue;
    }
    const int size = dc ? symbol : symbol & 15, run = dc ? 0 : symbol >> 4;
    if (!dc && size == 0 && run != 15) {
      entries_[index] = uint32_t(length) | kEndOfBlock;
    } else if (length + size > Bits) {
      // The code fits but its value bits do not, so length and symbol are kept to save decoding
      // the code again.
      entries_[index] = kSlowSymbol | uint32_t(length) | uint32_t(symbol) << 16;
    } else {
      const uint32_t bits = (index >> (Bits - length - size)) & ((1u << size) - 1);
      entries_[index] = uint32_t(length + size) | uint32_t(run) << 5 | uint32_t(extend(bits, size)) << 16;
    }
  }
  return true;
}

// build is defined in this file, so other files can link only these two widths, which must differ:
// a specialisation may be explicitly instantiated only once.
template class SymbolTable<kDcLookupBits>;
template class SymbolTable<kAcLookupBits>;

bool SkipTable::build(const HuffmanListing& listing) {
  if (!codes_.build(listing)) return false;
  constexpr int kBits = kAcLookupBits;
  constexpr uint32_t kMask = (1u << kBits) - 1;
  uint8_t lengths[1 << kBits], symbols[1 << kBits];
  codes_.fillShortCodes(kBits, lengths, symbols);
  for (uint32_t index = 0; index <= kMask; ++index) {
    // As many symbols as fit whole, while they stay inside the block.
    int taken = 0, advance = 0, symbolCount = 0;
    bool ends = false;
    while (taken < kBits) {
      const uint32_t at = (index << taken) & kMask;
      const int length = lengths[at], symbol = symbols[at];
      if (length == 0 || length > kBits - taken) break;
      const int size = symbol & 15, run = symbol >> 4;
      if (size == 0 && run != 15) {
        taken += length;
        ends = true;
        ++symbolCount;
        break;
      }
      const int step = size ? run + 1 : 16;
      if (length + size > kBits - taken || advance + step > 63) break;
      taken += length + size;
      advance += step;
      ++symbolCount;
    }
    if (symbolCount == 0) {
      taken = 0;
      // Past 64 from any start, so the count reads as ended, while 0 bits taken tells this from a
      // real end of block.
      advance = 127;
    } else if (ends) {
      advance += 64;
    }
    // Adding the upper part to a window's count moves the place and drops the bits in one step: 6
    // bits and 3 places give 762, which takes 276 (place 1, 20 bits) to 1038 (place 4, 14 bits).
    entries_[index] = uint32_t(taken) | uint32_t(advance * 256 - taken) << 8;
    // The first symbol alone, for skipAcSymbolHeld: length in the low 5 bits, symbol above.
    firstCodes_[index] = uint16_t(lengths[index] | symbols[index] << 5);
  }
  return true;
}

}  // namespace pntg::tool::jpeg
