// Model-based test of the run-length row store: random packed-row writes,
// part writes and run-list writes go to a compressed bitmap and to a mapped
// bitmap of the same shape, and every read through the three read paths
// must give the same pixels from both; the pool and store are checked after
// every call. Run lists are compared through an independent reference codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "pntg/row_access.h"
#include "pntg/run_store.h"
#include "pntg/storage.h"
#include "support/bitmap_helpers.h"
#include "support/pool_checker.h"

using pntg::test::Runs;
using pntg::test::ScopedBitmap;

namespace {

// Reference codec, a pixel at a time: pixels to canonical runs (pieces of
// at most 65535 joined by zero-length runs) and back.
Runs referenceRuns(const std::vector<uint8_t>& pixels) {
  Runs runs;
  int value = 0;
  size_t i = 0;
  while (i < pixels.size() || runs.empty()) {
    size_t length = 0;
    while (i < pixels.size() && pixels[i] == value) ++length, ++i;
    while (length > 65535) {
      runs.push_back(65535);
      runs.push_back(0);
      length -= 65535;
    }
    runs.push_back(static_cast<uint16_t>(length));
    value ^= 1;
  }
  return runs;
}

std::vector<uint8_t> referencePixels(const Runs& runs) {
  std::vector<uint8_t> pixels;
  int value = 0;
  for (uint16_t run : runs) {
    pixels.insert(pixels.end(), run, static_cast<uint8_t>(value));
    value ^= 1;
  }
  return pixels;
}

class Model {
 public:
  Model(int32_t width, int32_t height, uint32_t seed, bool keepCanonical)
      : compressed_(width, height, 1, ALLOC_COMPRESSED),
        mapped_(width, height, 1, ALLOC_SINGLE),
        random_(seed),
        keepCanonical_(keepCanonical) {
    width_ = width;
    height_ = height;
    stride_ = compressed_->bytesPerLine;
  }
  bool ok() const { return compressed_.status == SUCCESS && mapped_.status == SUCCESS; }

  // One random write to both bitmaps and reads through every path.
  void step() {
    switch (pick(3)) {
      case 0: putRow(); break;
      case 1: putRowPart(); break;
      case 2: putRunRows(); break;
    }
    ASSERT_TRUE(pntg::test::checkRunStore(compressed_.get())) << where_;
    compareRows();
    compareRowParts();
    compareRunRows();
  }

 private:
  uint32_t pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

  // Packed pixels of random runs: lengths up to a scale picked per call, so
  // that dense, sparse and run-limit-sized stretches all appear.
  std::vector<uint8_t> randomPixels(size_t count) {
    static const uint32_t scales[] = {1, 3, 9, 64, 700, 70000};
    uint32_t scale = scales[pick(6)];
    std::vector<uint8_t> pixels(count);
    uint8_t value = static_cast<uint8_t>(pick(2));
    for (size_t i = 0; i < count;) {
      size_t length = 1 + pick(scale);
      for (size_t k = 0; k < length && i < count; ++k) pixels[i++] = value;
      value ^= 1;
    }
    return pixels;
  }

  // A random buffer of `bytes` laid over the rows from (row, byte) on, with
  // the bits beyond the width and the padding clear (they are not pixels).
  std::vector<uint8_t> randomBuffer(int32_t byte, int32_t bytes) {
    std::vector<uint8_t> pixels = randomPixels(static_cast<size_t>(bytes) * 8);
    std::vector<uint8_t> buffer(static_cast<size_t>(bytes));
    int32_t at = byte;
    for (int32_t i = 0; i < bytes; ++i) {
      uint8_t v = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (int64_t{at} * 8 + bit < width_ && pixels[static_cast<size_t>(i) * 8 + bit]) v |= 0x80 >> bit;
      }
      buffer[static_cast<size_t>(i)] = v;
      if (++at == stride_) at = 0;
    }
    return buffer;
  }

  int32_t randomBytes(int32_t row, int32_t byte) {
    int32_t left = (height_ - row) * stride_ - byte;
    // Mostly within the row, sometimes on into the next rows.
    int32_t within = stride_ - byte;
    return pick(4) == 0 ? 1 + static_cast<int32_t>(pick(static_cast<uint32_t>(left)))
                        : 1 + static_cast<int32_t>(pick(static_cast<uint32_t>(within)));
  }

  void putRow() {
    int32_t row = static_cast<int32_t>(pick(height_));
    int32_t bytes =
        pick(3) == 0 ? randomBytes(row, 0) : stride_ * (1 + static_cast<int32_t>(pick(std::min(2, height_ - row))));
    std::vector<uint8_t> buffer = randomBuffer(0, bytes);
    where_ = "bmpPutRow row " + std::to_string(row) + " bytes " + std::to_string(bytes);
    ASSERT_EQ(bmpPutRow(compressed_.get(), buffer.data(), row, bytes), bytes) << where_;
    ASSERT_EQ(bmpPutRow(mapped_.get(), buffer.data(), row, bytes), bytes) << where_;
  }

  void putRowPart() {
    int32_t row = static_cast<int32_t>(pick(height_));
    int32_t column = static_cast<int32_t>(pick(width_));
    int32_t bytes = randomBytes(row, column / 8);
    std::vector<uint8_t> buffer = randomBuffer(column / 8, bytes);
    where_ = "bmpPutRowPart row " + std::to_string(row) + " column " + std::to_string(column) + " bytes " +
             std::to_string(bytes);
    ASSERT_EQ(bmpPutRowPart(compressed_.get(), buffer.data(), row, column, bytes), bytes) << where_;
    ASSERT_EQ(bmpPutRowPart(mapped_.get(), buffer.data(), row, column, bytes), bytes) << where_;
  }

  // A valid list that is not in the encoder's form: a run split in two
  // around a zero-length run, or zero-length runs at the end.
  void addZeroRuns(Runs& runs) {
    size_t i = pick(static_cast<uint32_t>(runs.size()));
    if (pick(2) == 0 && runs[i] >= 2) {
      uint16_t first = static_cast<uint16_t>(1 + pick(runs[i] - 1u));
      uint16_t second = static_cast<uint16_t>(runs[i] - first);
      runs[i] = first;
      runs.insert(runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, {0, second});
    } else {
      runs.insert(runs.end(), {0, 0});
    }
    canonical_ = false;
  }

  void putRunRows() {
    int32_t row = static_cast<int32_t>(pick(height_));
    int32_t count = 1 + static_cast<int32_t>(pick(3));  // may run past the last row
    std::vector<Runs> rows;
    for (int32_t k = 0; k < count; ++k) {
      rows.push_back(referenceRuns(randomPixels(static_cast<size_t>(width_))));
      if (!keepCanonical_ && pick(4) == 0) addZeroRuns(rows.back());
    }
    std::vector<uint8_t> lists = pntg::test::packRunLists(rows);
    where_ = "bmpPutRunRows row " + std::to_string(row) + " count " + std::to_string(count);
    ASSERT_EQ(bmpPutRunRows(compressed_.get(), nullptr, lists.data(), row, count), SUCCESS) << where_;
    ASSERT_EQ(bmpPutRunRows(mapped_.get(), nullptr, lists.data(), row, count), SUCCESS) << where_;
  }

  // Compares what two reads of `bytes` from (row, byte) gave, row by row,
  // leaving out the padding that compressed rows do not write.
  void expectSamePixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t row, int32_t byte,
                        const std::string& read) {
    int32_t pixelBytes = (width_ + 7) / 8;
    int32_t at = byte;
    for (size_t i = 0; i < a.size(); ++i) {
      if (at < pixelBytes && a[i] != b[i]) {
        FAIL() << read << " after " << where_ << ": byte " << i << " (row " << row << ", byte " << at
               << ") compressed 0x" << std::hex << int{a[i]} << ", mapped 0x" << int{b[i]};
      }
      if (++at == stride_) at = 0, ++row;
    }
  }

  void compareRows() {
    int32_t row = static_cast<int32_t>(pick(height_));
    int32_t bytes = randomBytes(row, 0);
    std::vector<uint8_t> a(static_cast<size_t>(bytes)), b(a.size());
    ASSERT_EQ(bmpGetRow(compressed_.get(), a.data(), row, bytes), bytes);
    ASSERT_EQ(bmpGetRow(mapped_.get(), b.data(), row, bytes), bytes);
    expectSamePixels(a, b, row, 0, "bmpGetRow");
  }

  void compareRowParts() {
    int32_t row = static_cast<int32_t>(pick(height_));
    int32_t column = static_cast<int32_t>(pick(width_));
    int32_t bytes = randomBytes(row, column / 8);
    std::vector<uint8_t> a(static_cast<size_t>(bytes)), b(a.size());
    ASSERT_EQ(bmpGetRowPart(compressed_.get(), a.data(), row, column, bytes), bytes);
    ASSERT_EQ(bmpGetRowPart(mapped_.get(), b.data(), row, column, bytes), bytes);
    expectSamePixels(a, b, row, column / 8, "bmpGetRowPart");
  }

  void compareRunRows() {
    int32_t row = static_cast<int32_t>(pick(height_));
    int32_t count = 1 + static_cast<int32_t>(pick(static_cast<uint32_t>(height_ - row)));
    // Rows written as pixels have at most width + 1 runs; a stored list
    // with its two added zero-length runs, width + 3.
    size_t maxRuns = static_cast<size_t>(width_) + (canonical_ ? 1 : 3);
    size_t bytes = static_cast<size_t>(count) * (4 + 2 * maxRuns);
    std::vector<uint8_t> a(bytes), b(bytes);
    ASSERT_EQ(bmpGetRunRows(compressed_.get(), nullptr, a.data(), row, count), SUCCESS);
    ASSERT_EQ(bmpGetRunRows(mapped_.get(), nullptr, b.data(), row, count), SUCCESS);
    std::vector<Runs> fromCompressed = pntg::test::unpackRunLists(a.data(), count);
    std::vector<Runs> fromMapped = pntg::test::unpackRunLists(b.data(), count);
    for (int32_t k = 0; k < count; ++k) {
      for (const Runs* runs : {&fromCompressed[k], &fromMapped[k]}) {
        ASSERT_GE(runs->size(), 1u);
        ASSERT_LE(runs->size(), maxRuns);
      }
      std::vector<uint8_t> pixels = referencePixels(fromCompressed[k]);
      ASSERT_EQ(pixels.size(), static_cast<size_t>(width_)) << "row " << row + k << " after " << where_;
      ASSERT_EQ(pixels, referencePixels(fromMapped[k])) << "bmpGetRunRows row " << row + k << " after " << where_;
      // Below the run limit, and while every list stored was in the
      // encoder's form, the compressed rows are in that form too.
      if (width_ <= 65535 && canonical_) {
        ASSERT_EQ(fromCompressed[k], fromMapped[k]) << "row " << row + k << " after " << where_;
      }
    }
  }

  ScopedBitmap compressed_;
  ScopedBitmap mapped_;
  std::mt19937 random_;
  bool keepCanonical_;
  bool canonical_ = true;
  int32_t width_, height_, stride_;
  std::string where_;
};

TEST(RowModel, CompressedAndMappedBitmapsAgree) {
  struct Shape {
    int32_t width, height, steps;
  } shapes[] = {
      {1, 5, 300},   {7, 5, 300},    {8, 4, 300},     {13, 6, 400},    {64, 4, 400},    {100, 7, 500},
      {577, 6, 500}, {4097, 4, 300}, {65535, 3, 150}, {65536, 3, 150}, {69999, 3, 150}, {70000, 2, 150},
  };
  for (const Shape& shape : shapes) {
    // Seed 1 stores only lists in the encoder's form, seed 2 also others.
    for (uint32_t seed : {1u, 2u}) {
      Model model(shape.width, shape.height, seed * 7919 + static_cast<uint32_t>(shape.width), seed == 1);
      ASSERT_TRUE(model.ok()) << shape.width;
      for (int32_t i = 0; i < shape.steps; ++i) {
        model.step();
        if (HasFatalFailure() || HasNonfatalFailure()) {
          FAIL() << "width " << shape.width << " seed " << seed << " step " << i;
        }
      }
    }
  }
}

}  // namespace
