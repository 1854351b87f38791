// PAM, netpbm's arbitrary map: a text header of lines
//   P7
//   WIDTH w / HEIGHT h / DEPTH d / MAXVAL m / TUPLTYPE t   (any order, '#' comments)
//   ENDHDR
// and raw samples, one byte each up to a MAXVAL of 255, else two bytes
// big-endian. Depth 1 is grey (BLACKANDWHITE has 0 for black, unlike PBM),
// 2 grey and alpha, 3 RGB, 4 RGB and alpha; alpha is composed on white.
// Up to 255 the image keeps 8 bits a sample (grey or RGB), above it 16 (RGB).
#include <cctype>
#include <string>
#include <vector>

#include "formats/image_readers.h"

namespace pntg::tool {
namespace {

struct PamHeader {
  uint64_t width = 0, height = 0, depth = 0, maxValue = 0;
  std::string tupleType;
  size_t dataAt = 0;
};

// The words of a header line: what stands between white space.
std::vector<std::string> words(const uint8_t* text, size_t n) {
  std::vector<std::string> found;
  for (size_t i = 0; i < n;) {
    while (i < n && std::isspace(text[i])) ++i;
    const size_t start = i;
    while (i < n && !std::isspace(text[i])) ++i;
    if (i > start) found.emplace_back(reinterpret_cast<const char*>(text + start), i - start);
  }
  return found;
}

// Parses the header lines; false with a message.
bool parsePamHeader(Bytes file, PamHeader* h, std::string* error) {
  size_t at = 3;  // after "P7\n"
  bool ended = false;
  while (at < file.size() && !ended) {
    size_t end = at;
    while (end < file.size() && file[end] != '\n') ++end;
    if (end == file.size()) break;
    const std::vector<std::string> line = words(file.data() + at, end - at);
    at = end + 1;
    if (line.empty() || line[0][0] == '#') continue;
    const std::string& key = line[0];
    if (key == "ENDHDR") {
      ended = true;
    } else if (key == "TUPLTYPE") {
      for (size_t w = 1; w < line.size(); ++w) h->tupleType += (h->tupleType.empty() ? "" : " ") + line[w];
    } else {
      uint64_t* field = key == "WIDTH"    ? &h->width
                        : key == "HEIGHT" ? &h->height
                        : key == "DEPTH"  ? &h->depth
                        : key == "MAXVAL" ? &h->maxValue
                                          : nullptr;
      const std::string number = line.size() > 1 ? line[1] : "";
      if (!field || number.empty() || number.size() > 10 ||
          number.find_first_not_of("0123456789") != std::string::npos) {
        *error = "damaged PAM header: " + key;
        return false;
      }
      *field = std::stoull(number);
    }
  }
  if (!ended) {
    *error = "truncated PAM header";
    return false;
  }
  if (h->depth < 1 || h->depth > 4) {
    *error = "a PAM of depth " + std::to_string(h->depth) + " (1 to 4 are read)";
    return false;
  }
  if (h->maxValue < 1 || h->maxValue > 65535) {
    *error = "the largest sample value " + std::to_string(h->maxValue) + " is outside 1 to 65535";
    return false;
  }
  h->dataAt = at;
  return true;
}

bool recognisesPam(Bytes start) { return start.size() >= 3 && start[0] == 'P' && start[1] == '7' && start[2] == '\n'; }

bool readPam(Bytes file, Image* image, std::string* error, const RowListener* listener) {
  PamHeader h;
  if (!parsePamHeader(file, &h, error)) return false;
  const bool wide = h.maxValue > 255, color = h.depth >= 3;
  const bool hasAlpha = h.depth == 2 || h.depth == 4;
  const PixelLayout layout = wide ? PixelLayout::Rgb48 : color ? PixelLayout::Rgb24 : PixelLayout::Gray8;
  const uint32_t outBytes = wide ? 6 : color ? 3 : 1;
  if (refuseImageSize(h.width, h.height, layout, error)) return false;
  const uint64_t sampleBytes = wide ? 2 : 1;
  // The data must be there before the image is made.
  if (h.dataAt + h.width * h.height * h.depth * sampleBytes > file.size()) {
    *error = "truncated PAM data";
    return false;
  }
  *image = blankImage(int32_t(h.width), int32_t(h.height), layout);
  const uint32_t top = wide ? 65535 : 255, maxValue = uint32_t(h.maxValue);
  const uint8_t* in = file.data() + h.dataAt;
  for (int32_t y = 0; y < image->height; ++y) {
    uint8_t* out = image->pixels.data() + size_t(y) * image->stride;
    for (int32_t x = 0; x < image->width; ++x, out += outBytes) {
      uint32_t s[4];
      for (uint64_t c = 0; c < h.depth; ++c, in += sampleBytes) {
        const uint32_t v = wide ? bigEndian16(in) : in[0];
        if (v > maxValue) {
          *error = "a sample exceeds the largest value in PAM data";
          return false;
        }
        s[c] = (v * top + maxValue / 2) / maxValue;
      }
      const uint32_t alpha = hasAlpha ? s[h.depth - 1] : top;
      if (!color) s[1] = s[2] = s[0];
      for (int c = 0; c < 3; ++c) s[c] = onWhite(s[c], alpha, top);
      storeSamples(out, s, wide, outBytes);
    }
  }
  if (listener) announceWhole(*image, *listener);
  return true;
}

uint64_t pamPixelBytes(Bytes start) {
  PamHeader h;
  std::string error;
  if (!parsePamHeader(start, &h, &error)) return 0;
  return h.width * h.height * (h.maxValue > 255 ? 6 : h.depth >= 3 ? 3 : 1);
}

}  // namespace

const ImageReader kPamReader = {recognisesPam, readWholeFile<readPam>, pixelBytesFromHeader<pamPixelBytes>};

}  // namespace pntg::tool
