// Create and copy: settings that carry over, what is shared and what is
// owned, row copies between storage kinds, and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "pntg/copy.h"
#include "pntg/heap.h"
#include "pntg/palette.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace {

// A bitmap with a pattern in every row, in the storage `mode` gives.
BitmapDesc patterned(int32_t width, int32_t height, int32_t bits, uint32_t mode) {
  BitmapDesc d;
  // EXPECT is used here because GoogleTest's ASSERT macros compile only in functions that return
  // void, and this one returns the descriptor.
  EXPECT_EQ(bmpInit(&d, width, height, bits), SUCCESS);
  EXPECT_EQ(bmpAlloc(&d, mode), SUCCESS);
  std::vector<uint8_t> row(size_t(d.bytesPerLine));
  for (int32_t y = 0; y < height; ++y) {
    // Byte 0 of row y is 13 * y modulo 256, so no two rows of these small bitmaps start alike and
    // a row copied to the wrong place shows up.
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t((i * 7 + size_t(y) * 13) ^ (i >> 2));
    // No pixels past the width: run lists hold the row's pixels only.
    if (bits == 1) {
      // At width 100 this masks byte 12 with 0xF0 and keeps the last 4 pixels. At a multiple of 8
      // there is no partly used byte and the index would point past the last pixel byte, hence the
      // condition.
      if (width % 8) row[size_t(width / 8)] &= uint8_t(0xFF << (8 - width % 8));
      std::fill(row.begin() + (width + 7) / 8, row.end(), 0);
    }
    bmpPutRow(&d, row.data(), y, d.bytesPerLine);
  }
  // The returned descriptor refers to the storage allocated above, so the caller has to pass it to
  // bmpFree once.
  return d;
}

// Reads each row at its full stored length, padding included, so comparing two results also
// compares the padding and, through the vector size, the total size.
std::vector<uint8_t> contents(BitmapDesc* d) {
  std::vector<uint8_t> all(size_t(d->height) * size_t(d->bytesPerLine));
  for (int32_t y = 0; y < d->height; ++y)
    bmpGetRow(d, all.data() + size_t(y) * size_t(d->bytesPerLine), y, d->bytesPerLine);
  return all;
}

const ColorEntry kBlackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};

TEST(Copy, ACompressedBitmapCopiesAsACompressedBitmapThatSharesNothing) {
  BitmapDesc source = patterned(100, 30, 1, ALLOC_COMPRESSED | ALLOC_AUTO);
  ASSERT_TRUE(source.flags & BMP_COMPRESSED);
  source.hPalette = palCreate(kBlackWhite, 2);
  source.xResolution = 72;
  source.orientation = 0;
  source.flags |= BMP_HOST_20 | BMP_HOST_200;
  pntg::HeapBuffer display(DISPLAY_STATE_MIN_BYTES, true);
  source.displayState = display.get();

  BitmapDesc copy;
  ASSERT_EQ(bmpCopy(&copy, &source), SUCCESS);
  EXPECT_TRUE(copy.flags & BMP_COMPRESSED);
  // Comparing with both bits, rather than testing for nonzero, fails if either one is lost.
  EXPECT_EQ(copy.flags & (BMP_HOST_20 | BMP_HOST_200), uint32_t(BMP_HOST_20 | BMP_HOST_200));
  EXPECT_EQ(copy.xResolution, 72);
  EXPECT_EQ(copy.orientation, 0);
  EXPECT_EQ(contents(&copy), contents(&source));
  EXPECT_NE(copy.hPalette, source.hPalette);  // its own duplicate
  EXPECT_EQ(palColorCount(copy.hPalette), 2);
  // Unlike bmpCreateLike with its default flags, bmpCopy leaves the display state behind.
  EXPECT_EQ(copy.displayState, nullptr);
  EXPECT_NE(copy.pStorage, source.pStorage);
  bmpFree(&copy);
  // The HeapBuffer still owns this block, so the pointer is detached before the descriptor is
  // freed.
  source.displayState = nullptr;
  bmpFree(&source);
}

TEST(Copy, RowsMoveBetweenEveryPairOfStorageKinds) {
  // The three modes give nine pairs, same kind to same kind included. Width 77 puts only five
  // pixels in the last used byte, so a partly filled byte crosses each pair.
  const uint32_t modes[] = {ALLOC_AUTO, ALLOC_COMPRESSED | ALLOC_AUTO, ALLOC_TILED};
  for (uint32_t from : modes)
    for (uint32_t to : modes) {
      BitmapDesc source = patterned(77, 19, 1, from);
      BitmapDesc target;
      bmpInit(&target, 77, 19, 1);
      ASSERT_EQ(bmpAlloc(&target, to), SUCCESS);
      ASSERT_EQ(bmpCopyData(&target, &source), SUCCESS) << from << " -> " << to;
      EXPECT_EQ(contents(&target), contents(&source)) << from << " -> " << to;
      bmpFree(&source);
      bmpFree(&target);
    }
}

TEST(Copy, OntoItselfNothingChanges) {
  BitmapDesc d = patterned(20, 5, 8, ALLOC_AUTO);
  // This duplicates only the descriptor, with the same handles and pointers as d, so it must not
  // be freed as well. The memcmp below would notice a storage or palette handle that had been
  // replaced.
  BitmapDesc before = d;
  EXPECT_EQ(bmpCopy(&d, &d), SUCCESS);
  EXPECT_EQ(bmpCopyData(&d, &d), SUCCESS);
  EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
  bmpFree(&d);
}

TEST(Copy, CreateLikeSharesUnlessToldOtherwise) {
  BitmapDesc source = patterned(10, 10, 8, ALLOC_AUTO);
  source.hPalette = palCreate(kBlackWhite, 2);
  source.colors = 2;
  pntg::HeapBuffer display(DISPLAY_STATE_MIN_BYTES, true);
  source.displayState = display.get();

  BitmapDesc shared;
  // Size and depth come from the arguments, 5 x 6 at 8 bits, and the remaining settings come from
  // the 10 x 10 source.
  ASSERT_EQ(bmpCreateLike(&shared, &source, 5, 6, 8, CREATE_ALLOC), SUCCESS);
  EXPECT_EQ(shared.width, 5);
  EXPECT_EQ(shared.hPalette, source.hPalette);
  EXPECT_EQ(shared.displayState, source.displayState);
  EXPECT_EQ(shared.colors, 2);
  EXPECT_TRUE(shared.flags & BMP_ALLOCATED);
  // The undo gets the same flags as the create. It releases the storage but only detaches the
  // borrowed palette, which the source still needs.
  EXPECT_EQ(bmpCreateLikeUndo(&shared, CREATE_ALLOC), SUCCESS);
  EXPECT_FALSE(shared.flags & BMP_ALLOCATED);
  EXPECT_EQ(palColorCount(source.hPalette), 2);  // detached, not deleted

  BitmapDesc settingsOnly;
  // Without CREATE_ALLOC the result is a described bitmap with no storage of its own.
  ASSERT_EQ(bmpCreateLike(&settingsOnly, &source, 5, 6, 8, CREATE_OWN_PALETTE | CREATE_NO_DISPLAY_STATE), SUCCESS);
  EXPECT_FALSE(settingsOnly.flags & BMP_ALLOCATED);
  EXPECT_NE(settingsOnly.hPalette, source.hPalette);
  EXPECT_EQ(settingsOnly.displayState, nullptr);
  // This descriptor owns its palette duplicate, so it goes through bmpFree instead of the undo.
  bmpFree(&settingsOnly);
  source.displayState = nullptr;
  bmpFree(&source);
}

TEST(Copy, TheGrayTableCarriesOverAtTheSameDepthOnly) {
  BitmapDesc source = patterned(8, 4, 12, ALLOC_AUTO);
  // The grey table only makes sense for grey pixels, so the test first makes sure that a 12-bit
  // bitmap starts out with order 2.
  ASSERT_EQ(source.pixelOrder, 2);
  ColorEntry* table = static_cast<ColorEntry*>(gmemAlloc(4096 * sizeof(ColorEntry)));
  // Shifting by 4 squeezes the 4096 levels of 12 bits into a byte: level 4095 becomes 255 and
  // level 16 becomes 1.
  for (int i = 0; i < 4096; ++i) table[i] = {uint8_t(i >> 4), uint8_t(i >> 4), uint8_t(i >> 4), 0};
  source.grayLut = table;
  source.grayLutCount = 4096;
  source.flags |= BMP_GRAY_LUT;
  source.grayLowBit = 2;
  source.grayParam1 = 9;

  BitmapDesc same;
  ASSERT_EQ(bmpCreateLike(&same, &source, 8, 4, 12, CREATE_ALLOC), SUCCESS);
  EXPECT_EQ(same.pixelOrder, 2);
  ASSERT_NE(same.grayLut, nullptr);
  // The table is duplicated, unlike a palette, which is shared by default.
  EXPECT_NE(same.grayLut, source.grayLut);
  EXPECT_EQ(same.grayLutCount, 4096);
  EXPECT_EQ(std::memcmp(same.grayLut, source.grayLut, 4096 * sizeof(ColorEntry)), 0);
  EXPECT_TRUE(same.flags & BMP_GRAY_LUT);
  EXPECT_EQ(same.grayLowBit, 2);
  EXPECT_EQ(same.grayParam1, 9);

  BitmapDesc other;
  // A 16-bit pixel can take 65536 values, so a table of 4096 entries would not cover it. The grey
  // order still carries over.
  ASSERT_EQ(bmpCreateLike(&other, &source, 8, 4, 16, CREATE_ALLOC), SUCCESS);
  EXPECT_EQ(other.pixelOrder, 2);
  EXPECT_EQ(other.grayLut, nullptr);
  EXPECT_FALSE(other.flags & BMP_GRAY_LUT);

  bmpRelease(&same, 0);
  bmpRelease(&other, 0);
  bmpFree(&source);
}

TEST(Copy, Refusals) {
  BitmapDesc source = patterned(16, 8, 8, ALLOC_AUTO);
  BitmapDesc unallocated, target;
  bmpInit(&unallocated, 16, 8, 8);
  EXPECT_EQ(bmpCreateLike(&target, nullptr, 1, 1, 8, 0), ERR_INV_BITMAP);
  EXPECT_EQ(bmpCreateLike(nullptr, &source, 1, 1, 8, 0), ERR_INV_BITMAP);
  EXPECT_EQ(bmpCreateLike(&target, &unallocated, 1, 1, 8, 0), ERR_INV_BITMAP);
  // The source is valid here, so the refusal comes from the requested depth of 9.
  EXPECT_EQ(bmpCreateLike(&target, &source, 4, 4, 9, CREATE_ALLOC), ERR_BAD_BPP);
  // The copy functions report a missing bitmap with a different code from bmpCreateLike, which
  // gives ERR_INV_BITMAP.
  EXPECT_EQ(bmpCopy(&target, nullptr), ERR_INV_PARAM);
  EXPECT_EQ(bmpCopy(nullptr, &source), ERR_INV_PARAM);
  EXPECT_EQ(bmpCopy(&target, &unallocated), ERR_INV_PARAM);
  EXPECT_EQ(bmpCopyData(&target, &unallocated), ERR_INV_BITMAP);

  // Every source row needs a target row.
  BitmapDesc lower;
  // One row fewer than the source's eight, with width and depth equal, so only the height can
  // cause the refusal.
  bmpInit(&lower, 16, 7, 8);
  ASSERT_EQ(bmpAlloc(&lower, ALLOC_AUTO), SUCCESS);
  EXPECT_EQ(bmpCopyData(&lower, &source), ERR_BAD_SIZE);
  bmpFree(&lower);
  bmpFree(&source);
}

TEST(Copy, AFailedRowReadIsReportedAndFreesTheCopy) {
  // Marked allocated but reaching no storage: every row read gives -1.
  BitmapDesc nowhere;
  bmpInit(&nowhere, 16, 8, 8);
  // Assigning the flags rather than adding to them leaves no other storage bit set.
  nowhere.flags = BMP_ALLOCATED;
  BitmapDesc copy;
  EXPECT_EQ(bmpCopy(&copy, &nowhere), -1);
  // Rows are read into a copy that already has storage, so the failure path has to release it
  // again.
  EXPECT_FALSE(copy.flags & BMP_ALLOCATED);
}

TEST(Copy, AFailedRowWriteIsReported) {
  BitmapDesc source = patterned(16, 8, 8, ALLOC_AUTO);
  BitmapDesc nowhere;
  bmpInit(&nowhere, 16, 8, 8);
  nowhere.flags = BMP_ALLOCATED;
  EXPECT_EQ(bmpCopyData(&nowhere, &source), -1);
  bmpFree(&source);
}

TEST(Copy, RowsOfDifferentLengthsUseTheLongerBuffer) {
  // A target row longer than the source's is written whole from a buffer of
  // its length (AddressSanitizer would see a shorter one); the rest is zero.
  BitmapDesc source = patterned(10, 6, 8, ALLOC_AUTO), wide;
  bmpInit(&wide, 30, 6, 8);
  ASSERT_EQ(bmpAlloc(&wide, ALLOC_AUTO), SUCCESS);
  ASSERT_EQ(bmpCopyData(&wide, &source), SUCCESS);
  std::vector<uint8_t> from(size_t(source.bytesPerLine)), to(size_t(wide.bytesPerLine));
  for (int32_t y = 0; y < 6; ++y) {
    bmpGetRow(&source, from.data(), y, source.bytesPerLine);
    bmpGetRow(&wide, to.data(), y, wide.bytesPerLine);
    EXPECT_TRUE(std::equal(from.begin(), from.end(), to.begin())) << "row " << y;
    // Counting zeros in the tail and comparing with its full length requires every extra byte to
    // be zero.
    EXPECT_EQ(std::count(to.begin() + source.bytesPerLine, to.end(), 0), wide.bytesPerLine - source.bytesPerLine);
  }
  bmpFree(&wide);
  bmpFree(&source);
}

TEST(Copy, EveryAllocationFailureIsReportedAndLeavesNothingAllocated) {
  BitmapDesc source = patterned(40, 12, 1, ALLOC_COMPRESSED | ALLOC_AUTO);
  source.hPalette = palCreate(kBlackWhite, 2);
  // The loop needs no known allocation count: it moves the failure one allocation later each time
  // and ends when bmpCopy succeeds without reaching it.
  for (int32_t nth = 1;; ++nth) {
    BitmapDesc copy;
    // The flags are read after a failure, so they must hold a defined value even if bmpCopy gives
    // up before writing the descriptor.
    std::memset(&copy, 0, sizeof copy);
    heapFailNth(nth, 1);
    int32_t r = bmpCopy(&copy, &source);
    // Injection is switched off before the checks and frees, so that it cannot affect them.
    heapFailNth(0, 0);
    if (r == SUCCESS) {
      EXPECT_EQ(contents(&copy), contents(&source));
      bmpFree(&copy);
      break;
    }
    EXPECT_EQ(r, ERR_NOMEM) << "allocation " << nth;
    EXPECT_FALSE(copy.flags & BMP_ALLOCATED) << "allocation " << nth;
    bmpFree(&copy);
    // Stops the otherwise endless loop if bmpCopy keeps failing whichever allocation is chosen.
    ASSERT_LT(nth, 100);
  }
  bmpFree(&source);
}

}  // namespace
