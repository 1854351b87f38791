// BinHex 4.0: a Macintosh file as 7-bit text, as it was posted to Usenet and
// bulletin boards.
//
// The text begins after a line "(This file must be converted with BinHex
// 4.0)" (macutils' binhex words the rest of the line its own way), which
// may follow any other text (a mail's header, a post). From a ':' at the
// start of a line to the next ':' each character stands for 6 bits, in the order of
// kAlphabet; line breaks and other characters outside it are passed over.
// The bytes are then run-length coded with the marker 0x90 (rle90.h). What
// they decode to:
//
//   1       n, the name's length (1 to 63 by the format; macutils writes longer)
//   n       the name (Mac Roman)
//   1       0 (a version)
//   4 + 4   Finder type and creator
//   2       Finder flags
//   4 + 4   the data fork's and the resource fork's lengths
//   2       CRC of the bytes above
//   data fork, 2 bytes of its CRC; resource fork, 2 bytes of its CRC
//
// Each CRC is MacBinary's CRC-16/XMODEM (pntg/macbinary.h), from 0,
// of the part before it. A CRC that fails refuses the file, unless salvage
// is asked for, when the data fork is given out with its damage named.
#include <array>
#include <cstdio>
#include <string_view>

#include "archive/container.h"
#include "archive/rle90.h"
#include "io/byte_order.h"
#include "pntg/macbinary.h"

namespace pntg::tool {

namespace {

constexpr std::string_view kSignature = "(This file must be converted";
constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";
constexpr uint8_t kNotInAlphabet = 0xff, kPassedOver = 0xfe;

// Each character's 6 bits; kPassedOver for white space, kNotInAlphabet for
// the rest (which ends the text, as the closing ':' does).
constexpr std::array<uint8_t, 256> kSixBits = [] {
  std::array<uint8_t, 256> table{};
  table.fill(kNotInAlphabet);
  for (uint8_t c : {'\r', '\n', '\t', ' '}) table[c] = kPassedOver;
  for (int i = 0; i < 64; ++i) table[uint8_t(kAlphabet[i])] = uint8_t(i);
  return table;
}();

std::string hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

// The bytes of the 6-bit coding, before runs are undone.
class SixBitText {
 public:
  explicit SixBitText(std::span<const uint8_t> text) : text_(text) {}
  // The next byte, or -1 where the text ends or breaks off.
  int next() {
    while (bits_ < 8) {
      if (at_ >= text_.size()) return -1;
      const uint8_t six = kSixBits[text_[at_++]];
      if (six == kPassedOver) continue;
      if (six == kNotInAlphabet) {  // the closing ':', or the text breaks off
        at_ = text_.size();
        return -1;
      }
      accumulator_ = (accumulator_ << 6 | six) & 0xffffff;
      bits_ += 6;
    }
    bits_ -= 8;
    return int(accumulator_ >> bits_ & 0xff);
  }

 private:
  std::span<const uint8_t> text_;
  size_t at_ = 0;
  uint32_t accumulator_ = 0;
  int bits_ = 0;
};

// The bytes the text stands for, one at a time, with the CRC of the bytes
// since the last CRC.
class BinHexBytes {
 public:
  explicit BinHexBytes(std::span<const uint8_t> text) : runs_(SixBitText(text)) {}
  // The next byte, or -1 where the text ends or breaks off.
  int next() {
    const int byte = runs_.next();
    if (byte >= 0) {
      const uint8_t b = uint8_t(byte);
      crc_ = macbinaryCrcContinue(crc_, &b, 1);
    }
    return byte;
  }
  // Reads the 2 bytes of a stored CRC and compares them with the CRC of the
  // bytes before; false with *error when the text ends first. *bad (when
  // still empty) names a CRC that fails.
  bool checkCrc(const std::string& part, std::string* bad, std::string* error) {
    const uint16_t computed = crc_;
    const int high = runs_.next(), low = runs_.next();
    crc_ = 0;
    if (high < 0 || low < 0) {
      *error = "BinHex: the text ends before the CRC of " + part;
      return false;
    }
    const uint16_t stored = uint16_t(high << 8 | low);
    if (stored != computed && bad->empty())
      *bad = "the CRC of " + part + " is " + hex4(stored) + ", its bytes give " + hex4(computed);
    return true;
  }

 private:
  Rle90Decoder<SixBitText> runs_;
  uint16_t crc_ = 0;
};

// Where the signature's line starts in `text`, or npos.
size_t signatureAt(std::string_view text) {
  for (size_t at = text.find(kSignature); at != std::string_view::npos; at = text.find(kSignature, at + 1))
    if (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') return at;
  return std::string_view::npos;
}

std::string_view asText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Where the coded text begins (after the first ':' that starts a line after
// the signature's), or npos.
size_t textStart(std::span<const uint8_t> bytes) {
  const std::string_view text = asText(bytes);
  const size_t at = signatureAt(text);
  if (at == std::string_view::npos) return at;
  for (size_t colon = text.find(':', at); colon != std::string_view::npos; colon = text.find(':', colon + 1))
    if (text[colon - 1] == '\n' || text[colon - 1] == '\r') return colon + 1;
  return std::string_view::npos;
}

bool recognise(std::span<const uint8_t> head, uint64_t) { return signatureAt(asText(head)) != std::string_view::npos; }

// Reads `count` bytes into *out (when not null) and checks their CRC;
// false with *error when the text ends first.
bool readPart(BinHexBytes* in, uint32_t count, const std::string& part, std::vector<uint8_t>* out, std::string* bad,
              std::string* error) {
  for (uint32_t i = 0; i < count; ++i) {
    const int byte = in->next();
    if (byte < 0) {
      *error =
          "BinHex: the text ends in " + part + " (at byte " + std::to_string(i) + " of " + std::to_string(count) + ")";
      return false;
    }
    if (out) out->push_back(uint8_t(byte));
  }
  return in->checkCrc(part, bad, error);
}

bool read(std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error) {
  const size_t start = textStart(bytes);
  if (start == std::string_view::npos) {
    *error = "BinHex: no line starts the coded text with ':'";
    return false;
  }
  BinHexBytes in(bytes.subspan(start));
  const int nameLength = in.next();
  if (nameLength < 0) {
    *error = "BinHex: the coded text is empty";
    return false;
  }
  std::vector<uint8_t> header;
  std::string bad;
  if (!readPart(&in, uint32_t(nameLength) + 1 + 4 + 4 + 2 + 4 + 4, "the header", &header, &bad, error)) return false;
  if (!bad.empty()) {
    *error = "BinHex: " + bad + "; the file is damaged";
    return false;
  }
  const uint8_t* fields = header.data() + nameLength + 1;
  ContainerEntry entry;
  entry.name.assign(header.begin(), header.begin() + nameLength);
  entry.type = bigEndian32(fields);
  entry.creator = bigEndian32(fields + 4);
  const uint32_t dataBytes = bigEndian32(fields + 10), resourceBytes = bigEndian32(fields + 14);
  // Every byte comes from at least 1/127 of a character (a run of 255 in 3
  // bytes, 4 characters): a fork the text cannot hold is refused before
  // anything is allocated for it.
  const uint64_t mostBytes = uint64_t(bytes.size() - start) * 255 / 4 + 1;
  if (dataBytes > mostBytes || resourceBytes > mostBytes) {
    *error = "BinHex: the header states forks of " + std::to_string(dataBytes) + " and " +
             std::to_string(resourceBytes) + " bytes, more than its text can hold";
    return false;
  }
  if (!visit.budget->countEntry(error) || !visit.budget->take(dataBytes, "the data fork of a BinHex file", error))
    return false;
  std::vector<uint8_t> data;
  data.reserve(dataBytes);
  if (!readPart(&in, dataBytes, "the data fork", &data, &bad, error) ||
      !readPart(&in, resourceBytes, "the resource fork", nullptr, &bad, error))
    return false;
  if (!bad.empty()) {
    if (!visit.salvage) {
      *error = "BinHex: " + bad + "; the file is damaged (--salvage reads it anyway)";
      return false;
    }
    entry.damage = bad;
  }
  entry.data = data;
  visit.entry(entry);
  return true;
}

}  // namespace

extern const ContainerReader kBinHexReader = {"BinHex", recognise, read};

}  // namespace pntg::tool
