// MacPaint files made in memory for tests, fuzzing seeds and benchmarks: a
// plain PackBits packer, the three header forms, and deterministic images.
// Header-only, so that targets without the test support library can use it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace pntg::test {

constexpr int kMacPaintWidth = 576;
constexpr int kMacPaintHeight = 720;
constexpr size_t kMacPaintRowBytes = 72;
constexpr size_t kMacPaintImageBytes = kMacPaintRowBytes * kMacPaintHeight;  // 51840

using PackedRow = std::vector<uint8_t>;

// Packs one row: runs of two or more equal bytes as repeat packets (at most
// 128 a packet), everything else as literal packets (at most 128).
inline PackedRow packRow(const uint8_t* row, size_t n = kMacPaintRowBytes) {
  PackedRow out;
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(row[i]);
      i += run;
      continue;
    }
    size_t start = i;
    while (i < n && i - start < 128 && !(i + 1 < n && row[i + 1] == row[i])) ++i;
    out.push_back(static_cast<uint8_t>(i - start - 1));
    out.insert(out.end(), row + start, row + i);
  }
  return out;
}

// Packs one row as one-byte literal packets: the longest packing whose
// packets add up to the row, 144 bytes for 72.
inline PackedRow packRowAsLiterals(const uint8_t* row, size_t n = kMacPaintRowBytes) {
  PackedRow out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(0);
    out.push_back(row[i]);
  }
  return out;
}

enum class MacPaintForm {
  MacBinary,  // 128-byte MacBinary header of type PNTG, then a version-2 header
  Version2,   // bare, version 2
  Version0,   // bare, version 0
};

// The headers in front of the image data: 640 bytes for MacBinary, else 512.
// `patternByte` fills the pattern area of the MacPaint header.
inline std::vector<uint8_t> macpaintHeader(MacPaintForm form, uint8_t patternByte = 0) {
  std::vector<uint8_t> header;
  if (form == MacPaintForm::MacBinary) {
    header.assign(128, 0);
    const char name[] = "test";
    header[1] = sizeof name - 1;
    std::memcpy(&header[2], name, sizeof name - 1);
    std::memcpy(&header[65], "PNTGMPNT", 8);
  }
  size_t start = header.size();
  header.resize(start + 512, patternByte);
  std::memset(&header[start], 0, 4);
  if (form != MacPaintForm::Version0) header[start + 3] = 2;
  return header;
}

using RowPacker = PackedRow (*)(const uint8_t*, size_t);

// A whole file of the 51840-byte image.
inline std::vector<uint8_t> macpaintFile(const std::vector<uint8_t>& image, MacPaintForm form = MacPaintForm::MacBinary,
                                         RowPacker pack = packRow, uint8_t patternByte = 0) {
  std::vector<uint8_t> file = macpaintHeader(form, patternByte);
  for (size_t row = 0; row < kMacPaintHeight; ++row) {
    PackedRow packed = pack(&image[row * kMacPaintRowBytes], kMacPaintRowBytes);
    file.insert(file.end(), packed.begin(), packed.end());
  }
  return file;
}

// Line art, as a MacPaint drawing is: a frame, a circle, two diagonals,
// a filled box and a hatched band on white; a few packets a row.
inline std::vector<uint8_t> lineArtImage() {
  std::vector<uint8_t> image(kMacPaintImageBytes, 0);
  auto set = [&](int x, int y) {
    if (x >= 0 && x < kMacPaintWidth && y >= 0 && y < kMacPaintHeight) {
      image[static_cast<size_t>(y) * kMacPaintRowBytes + static_cast<size_t>(x / 8)] |=
          static_cast<uint8_t>(0x80 >> (x % 8));
    }
  };
  for (int x = 16; x < kMacPaintWidth - 16; ++x) {  // frame
    for (int w = 0; w < 3; ++w) {
      set(x, 16 + w);
      set(x, kMacPaintHeight - 17 - w);
    }
  }
  for (int y = 16; y < kMacPaintHeight - 16; ++y) {
    for (int w = 0; w < 3; ++w) {
      set(16 + w, y);
      set(kMacPaintWidth - 17 - w, y);
    }
  }
  for (int d = -200; d <= 200; ++d) {  // circle of radius 200 about (288, 300)
    int e = static_cast<int>(std::lround(std::sqrt(200.0 * 200.0 - d * d)));
    for (int sign : {-1, 1}) {
      set(288 + d, 300 + sign * e);
      set(288 + sign * e, 300 + d);
    }
  }
  for (int y = 540; y < 690; ++y) {  // diagonals
    set(40 + (y - 540) * 2, y);
    set(340 - (y - 540) * 2, y);
  }
  for (int y = 560; y < 660; ++y) {  // filled box
    for (int x = 380; x < 520; ++x) set(x, y);
  }
  for (int y = 40; y < 80; y += 4) {  // hatched band
    for (int x = 40; x < 536; ++x) set(x, y);
  }
  return image;
}

// Noise: every byte from a fixed pseudo-random sequence, so nearly every
// row packs as literals.
inline std::vector<uint8_t> noiseImage(uint32_t seed = 12345) {
  std::vector<uint8_t> image(kMacPaintImageBytes);
  for (uint8_t& b : image) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return image;
}

}  // namespace pntg::test
