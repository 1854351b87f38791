// scaleRow against a plain per-pixel model of every row layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pntg/resize.h"

namespace {

constexpr int kDepths[] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64};

// Bytes of a row of `pixels`, padded to whole 32-bit words.
int rowBytes(int bits, int pixels) { return static_cast<int>((int64_t{pixels} * bits + 31) / 32 * 4); }

// The model: depths below 8 are one MSB-first bit stream; 12 bits pair two
// pixels in a 24-bit little-endian number; wider pixels are byte units.
uint64_t getPixel(const std::vector<uint8_t>& row, int bits, int64_t i) {
  if (bits == 12) {
    int64_t base = i / 2 * 3;
    uint32_t v = row[base] | row[base + 1] << 8 | (base + 2 < int64_t(row.size()) ? row[base + 2] << 16 : 0);
    return i % 2 ? v >> 12 : v & 0xFFF;
  }
  if (bits >= 8) {
    uint64_t v = 0;
    for (int b = 0; b < bits / 8; ++b) v |= uint64_t{row[i * bits / 8 + b]} << (8 * b);
    return v;
  }
  uint64_t v = 0;
  for (int b = 0; b < bits; ++b) {
    int64_t bit = i * bits + b;
    v = v << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1);
  }
  return v;
}

void setPixel(std::vector<uint8_t>& row, int bits, int64_t i, uint64_t v) {
  if (bits == 12) {
    int64_t base = i / 2 * 3;
    if (i % 2) {
      row[base + 1] = static_cast<uint8_t>((row[base + 1] & 0x0F) | (v & 0x0F) << 4);
      row[base + 2] = static_cast<uint8_t>(v >> 4);
    } else {
      row[base] = static_cast<uint8_t>(v);
      row[base + 1] = static_cast<uint8_t>((row[base + 1] & 0xF0) | (v >> 8));
    }
    return;
  }
  if (bits >= 8) {
    for (int b = 0; b < bits / 8; ++b) row[i * bits / 8 + b] = static_cast<uint8_t>(v >> (8 * b));
    return;
  }
  for (int b = 0; b < bits; ++b) {
    int64_t bit = i * bits + b;
    uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
    if ((v >> (bits - 1 - b)) & 1) row[bit / 8] |= mask;
    else row[bit / 8] &= static_cast<uint8_t>(~mask);
  }
}

bool clearsTarget(int bits) { return bits < 8 ? bits != 4 : bits == 12; }

struct Scaling {
  int sourceWidth, targetWidth, startPixel, accumulator;
};

// What the target row must hold: the untouched pattern where a depth does
// not clear, zeros where it does, then the chosen source pixels.
std::vector<uint8_t> modelRow(const std::vector<uint8_t>& source, int bits, const Scaling& s, int step, int remainder,
                              std::vector<uint8_t> target) {
  if (clearsTarget(bits)) std::fill(target.begin(), target.end(), 0);
  if (bits == 4 && s.targetWidth % 2) target[s.targetWidth / 2] &= 0xF0;  // low nibble of an odd end
  for (int64_t i = 0; i < s.targetWidth; ++i) {
    int64_t from = s.startPixel + i * step + (s.accumulator + i * remainder) / s.targetWidth;
    setPixel(target, bits, i, getPixel(source, bits, from));
  }
  return target;
}

TEST(ScaleRow, EveryDepthMatchesThePerPixelModel) {
  const Scaling cases[] = {
      {10, 4, 0, 0}, {3, 7, 0, 0},     {720, 576, 0, 0},  {576, 576, 0, 0}, {1, 9, 0, 0},
      {9, 1, 0, 0},  {300, 576, 0, 0}, {1000, 576, 0, 0}, {17, 33, 0, 0},   {33, 17, 0, 0},
      {64, 5, 3, 2}, {40, 13, 7, 12},  {13, 40, 1, 39},
  };
  std::mt19937 random(5);
  for (int bits : kDepths) {
    for (const Scaling& s : cases) {
      int step = s.sourceWidth / s.targetWidth;
      int remainder = s.sourceWidth % s.targetWidth;
      int growing = s.targetWidth >= s.sourceWidth;
      if (growing && remainder == 0) {
        step = 0;
        remainder = s.targetWidth;
      }
      // The source is wide enough for the offsets of the cases that start late.
      std::vector<uint8_t> source(static_cast<size_t>(rowBytes(bits, s.sourceWidth + s.startPixel + 2)));
      for (uint8_t& b : source) b = static_cast<uint8_t>(random());
      int targetBytes = rowBytes(bits, s.targetWidth);
      std::vector<uint8_t> target(static_cast<size_t>(targetBytes), 0xA5);
      std::vector<uint8_t> want = modelRow(source, bits, s, step, remainder, target);

      scaleRow(bits, targetBytes, s.startPixel, step, s.accumulator, remainder, source.data(), target.data(),
               static_cast<uint32_t>(s.targetWidth), s.targetWidth, growing);
      EXPECT_EQ(target, want) << bits << " bits, " << s.sourceWidth << " -> " << s.targetWidth << " from "
                              << s.startPixel << " + " << s.accumulator << "/" << s.targetWidth;
    }
  }
}

TEST(ScaleRow, OddEndsOfFourAndTwelveBitRows) {
  // Three 4-bit pixels copied in place: the last byte's low nibble is 0.
  std::vector<uint8_t> source = {0x12, 0x34, 0, 0};
  std::vector<uint8_t> target(4, 0xFF);
  scaleRow(4, 4, 0, 0, 0, 3, source.data(), target.data(), 3, 3, 1);
  EXPECT_EQ(target, (std::vector<uint8_t>{0x12, 0x30, 0xFF, 0xFF}));

  // Three 12-bit pixels 0xABC, 0xDEF, 0x123 keep their pairing in 3 bytes.
  source = {0xBC, 0xFA, 0xDE, 0x23, 0x01, 0, 0, 0};
  target.assign(8, 0xFF);
  scaleRow(12, 8, 0, 0, 0, 3, source.data(), target.data(), 3, 3, 1);
  EXPECT_EQ(target, (std::vector<uint8_t>{0xBC, 0xFA, 0xDE, 0x23, 0x01, 0, 0, 0}));
}

TEST(ScaleRow, UnsupportedDepthsWriteNothing) {
  std::vector<uint8_t> source(16, 0x5A), target(16, 0xA5);
  for (int bits : {0, 9, 10, 11, 13, 15, 20, 40, 65}) {
    scaleRow(bits, 16, 0, 1, 0, 0, source.data(), target.data(), 4, 4, 0);
    EXPECT_EQ(target, std::vector<uint8_t>(16, 0xA5)) << bits << " bits";
  }
}

}  // namespace
