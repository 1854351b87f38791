// The run-length row store behind compressed bitmaps: splicing packed bytes
// into rows, reads at byte columns, import and export of run lists, wide
// rows, and the state left when pool memory runs out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pntg/heap.h"
#include "pntg/row_access.h"
#include "pntg/run_store.h"
#include "pntg/storage.h"
#include "support/bitmap_helpers.h"
#include "support/pool_checker.h"

using pntg::test::checkRunStore;
using pntg::test::getRuns;
using pntg::test::putRuns;
using pntg::test::Runs;
using pntg::test::ScopedBitmap;

namespace {

constexpr uint32_t kCompressed = ALLOC_COMPRESSED | ALLOC_AUTO;

struct SpliceCase {
  const char* name;
  int32_t width;
  Runs before;  // empty: a blank row
  int32_t column;
  std::vector<uint8_t> bytes;
  Runs want;
};

TEST(RunStore, SpliceTable) {
  const SpliceCase cases[] = {
      {"whole row, ones then zeros", 16, {}, 0, {0xFF, 0x00}, {0, 8, 8}},
      {"whole row, zeros then ones", 16, {}, 0, {0x00, 0xFF}, {8, 8}},
      {"into a 1-run across two runs", 32, {10, 5, 17}, 8, {0xFF}, {8, 8, 16}},
      {"splits the first run", 48, {16, 16, 16}, 0, {0x0F}, {4, 4, 8, 16, 16}},
      {"clears a whole 1-run", 24, {8, 8, 8}, 8, {0x00}, {24}},
      {"ones from pixel 0", 16, {8, 8}, 0, {0xFF}, {0, 16}},
      {"column 5 is column 0", 16, {8, 8}, 5, {0xFF}, {0, 16}},
      {"ending where a run of the other value begins", 24, {8, 8, 8}, 8, {0x00}, {24}},
      {"ending inside a run of the same value", 32, {0, 12, 20}, 0, {0xFF}, {0, 12, 20}},
      {"into a blank row", 40, {}, 16, {0xF0}, {16, 4, 20}},
      {"the last byte of an odd width", 12, {12}, 8, {0xF0}, {8, 4}},
      {"two bytes over three runs", 40, {4, 4, 4, 28}, 0, {0x00, 0x0F}, {12, 28}},
      {"a 1-run inside a 0-run", 40, {40}, 16, {0x18}, {19, 2, 19}},
  };
  for (const SpliceCase& c : cases) {
    ScopedBitmap bitmap(c.width, 2, 1, kCompressed);
    ASSERT_EQ(bitmap.status, SUCCESS);
    if (!c.before.empty()) {
      ASSERT_EQ(putRuns(bitmap.get(), 1, c.before), SUCCESS) << c.name;
    }
    int32_t bytes = static_cast<int32_t>(c.bytes.size());
    EXPECT_EQ(bmpPutRowPart(bitmap.get(), c.bytes.data(), 1, c.column, bytes), bytes) << c.name;
    EXPECT_EQ(getRuns(bitmap.get(), 1), c.want) << c.name;
    EXPECT_EQ(getRuns(bitmap.get(), 0), Runs{static_cast<uint16_t>(c.width)}) << c.name << ": row 0 changed";
    EXPECT_TRUE(checkRunStore(bitmap.get())) << c.name;
  }
}

TEST(RunStore, ColumnOutsideTheRowIsRefused) {
  ScopedBitmap bitmap(16, 1, 1, kCompressed);
  uint8_t byte = 0xFF;
  for (int32_t column : {16, 17, -1}) {
    EXPECT_EQ(bmpPutRowPart(bitmap.get(), &byte, 0, column, 1), ERR_INV_PARAM) << column;
    EXPECT_EQ(bmpGetRowPart(bitmap.get(), &byte, 0, column, 1), ERR_INV_PARAM) << column;
  }
  EXPECT_EQ(getRuns(bitmap.get(), 0), Runs{16});
}

TEST(RunStore, NewBitmapIsBlank) {
  ScopedBitmap bitmap(100, 3, 1, kCompressed);
  std::vector<uint8_t> rows(3 * 16, 0xAA);
  EXPECT_EQ(bmpGetRow(bitmap.get(), rows.data(), 0, 48), 48);
  for (int row = 0; row < 3; ++row) {
    // 13 bytes hold the 100 pixels; the padding after them is not written.
    EXPECT_EQ(std::vector<uint8_t>(rows.begin() + 16 * row, rows.begin() + 16 * row + 13), std::vector<uint8_t>(13, 0));
  }
  EXPECT_EQ(getRuns(bitmap.get(), 2), Runs{100});
}

TEST(RunStore, ReadsLeavePaddingAndRunOnIntoTheNextRow) {
  // 10 pixels, bytesPerLine 4: a row decodes into 2 bytes.
  ScopedBitmap bitmap(10, 2, 1, kCompressed);
  ASSERT_EQ(putRuns(bitmap.get(), 0, {0, 10}), SUCCESS);
  ASSERT_EQ(putRuns(bitmap.get(), 1, {2, 8}), SUCCESS);
  std::vector<uint8_t> out(8, 0xAB);
  EXPECT_EQ(bmpGetRow(bitmap.get(), out.data(), 0, 8), 8);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xFF, 0xC0, 0xAB, 0xAB, 0x3F, 0xC0, 0xAB, 0xAB}));
  // From column 8: the second byte of row 0, then row 1 from its start.
  std::vector<uint8_t> part(5, 0xAB);
  EXPECT_EQ(bmpGetRowPart(bitmap.get(), part.data(), 0, 8, 5), 5);
  EXPECT_EQ(part, (std::vector<uint8_t>{0xC0, 0xAB, 0xAB, 0x3F, 0xC0}));
}

TEST(RunStore, MultiRowWrites) {
  ScopedBitmap bitmap(20, 3, 1, kCompressed);  // bytesPerLine 4
  const uint8_t rows[12] = {0xF0, 0x0F, 0xF0, 0, 0xFF, 0xFF, 0xF0, 0, 0x00, 0x00, 0x10, 0};
  EXPECT_EQ(bmpPutRow(bitmap.get(), rows, 0, 12), 12);
  EXPECT_EQ(getRuns(bitmap.get(), 0), (Runs{0, 4, 8, 8}));
  EXPECT_EQ(getRuns(bitmap.get(), 1), (Runs{0, 20}));
  EXPECT_EQ(getRuns(bitmap.get(), 2), (Runs{19, 1}));
  EXPECT_EQ(bitmap->dataSize, POOL_STEP);
  EXPECT_TRUE(checkRunStore(bitmap.get()));
}

TEST(RunStore, ImportedListsComeBackAsGiven) {
  ScopedBitmap bitmap(16, 2, 1, kCompressed);
  // Not the form an encoder would make, but a valid one: it is kept.
  Runs odd = {0, 0, 4, 0, 12};
  ASSERT_EQ(putRuns(bitmap.get(), 0, odd), SUCCESS);
  EXPECT_EQ(getRuns(bitmap.get(), 0), odd);
  // A list of another length resizes the row's block.
  ASSERT_EQ(putRuns(bitmap.get(), 0, {16}), SUCCESS);
  EXPECT_EQ(getRuns(bitmap.get(), 0), Runs{16});
  EXPECT_TRUE(checkRunStore(bitmap.get()));
}

TEST(RunStore, WideRowsStayWithinTheRunLimit) {
  const int32_t width = 140000;
  ScopedBitmap bitmap(width, 2, 1, kCompressed);
  ASSERT_EQ(bitmap.status, SUCCESS);
  auto* store = static_cast<RunStore*>(bitmap->pStorage);
  // The split template: n = (width + 65535) / 65535 = 3, pieces written twice.
  ASSERT_NE(store->splitTemplate, nullptr);
  int32_t n;
  std::memcpy(&n, store->splitTemplate, 4);
  EXPECT_EQ(n, 3);
  Runs pieces(6);
  std::memcpy(pieces.data(), static_cast<uint8_t*>(store->splitTemplate) + 4, 12);
  EXPECT_EQ(pieces, (Runs{65535, 65535, 8930, 65535, 65535, 8930}));

  // A blank wide row exports as pieces joined by zero-length 1-runs.
  EXPECT_EQ(getRuns(bitmap.get(), 0), (Runs{65535, 0, 65535, 0, 8930}));
  // One byte written into a blank wide row: the trail is split too.
  uint8_t ones = 0xFF;
  ASSERT_EQ(bmpPutRowPart(bitmap.get(), &ones, 1, 8, 1), 1);
  EXPECT_EQ(getRuns(bitmap.get(), 1), (Runs{8, 8, 65535, 0, 65535, 0, 8914}));
  EXPECT_TRUE(checkRunStore(bitmap.get()));
}

TEST(RunStore, NarrowBitmapsHaveNoSplitTemplate) {
  ScopedBitmap bitmap(65535, 1, 1, kCompressed);
  EXPECT_EQ(static_cast<RunStore*>(bitmap->pStorage)->splitTemplate, nullptr);
  EXPECT_EQ(getRuns(bitmap.get(), 0), Runs{65535});
}

TEST(RowToRuns, StartInsideAByte) {
  struct Case {
    uint8_t byte;
    Runs want;
  } cases[] = {{0x07, {2, 3}}, {0x1F, {0, 5}}, {0xE0, {5}}, {0x00, {5}}};
  for (const Case& c : cases) {
    ScopedBitmap bitmap(8, 1, 1, ALLOC_AUTO);
    uint8_t row[4] = {c.byte, 0, 0, 0};
    ASSERT_EQ(bmpPutRow(bitmap.get(), row, 0, 4), 4);
    uint8_t buffer[4];
    std::vector<uint8_t> list(64);
    EXPECT_EQ(rowToRuns(bitmap.get(), buffer, list.data(), 0, 3, 5), 5);
    EXPECT_EQ(pntg::test::unpackRunLists(list.data(), 1)[0], c.want) << int{c.byte};
  }
}

TEST(RowToRuns, ContinuesIntoTheNextRowsAndRefusesAStartOutside) {
  ScopedBitmap bitmap(12, 2, 1, ALLOC_AUTO);
  const uint8_t rows[8] = {0xFF, 0xF0, 0, 0, 0x00, 0x10, 0, 0};
  ASSERT_EQ(bmpPutRow(bitmap.get(), rows, 0, 8), 8);
  uint8_t buffer[4];
  std::vector<uint8_t> lists(64);
  // From pixel 4 of row 0: 8 pixels there, then 10 of row 1.
  EXPECT_EQ(rowToRuns(bitmap.get(), buffer, lists.data(), 0, 4, 18), 18);
  auto have = pntg::test::unpackRunLists(lists.data(), 2);
  EXPECT_EQ(have[0], (Runs{0, 8}));
  EXPECT_EQ(have[1], (Runs{10}));
  EXPECT_EQ(rowToRuns(bitmap.get(), buffer, lists.data(), 0, 12, 1), ERR_INV_PARAM);
}

// A bitmap whose pool holds little beyond what its rows use, with the heap
// refusing: rows 0 to filled_ - 1 hold 65465 runs each, and the write of
// row filled_ found no room.
class RunStoreFull : public testing::Test {
 protected:
  static constexpr int32_t kWidth = 65528;  // bytesPerLine 8192
  static constexpr int32_t kBytes = kWidth / 8;

  void SetUp() override {
    // Rows of alternating pixels except the last 8 bytes: 65465 runs each.
    row_.assign(kBytes, 0x55);
    std::fill(row_.end() - 8, row_.end(), 0x00);
    heapFailNth(1, -1);
    for (filled_ = 0; filled_ < 8; ++filled_) {
      if (bmpPutRow(bitmap_.get(), row_.data(), filled_, kBytes) != kBytes) break;
    }
  }
  void TearDown() override { heapFailNth(0, 0); }

  ScopedBitmap bitmap_{kWidth, 8, 1, kCompressed};
  std::vector<uint8_t> row_;
  int32_t filled_ = 0;
};

TEST_F(RunStoreFull, ANewRowThatFailsIsLeftBlank) {
  ASSERT_EQ(filled_, 2);  // two such rows fit 256 KB, a third does not
  EXPECT_EQ(getRuns(bitmap_.get(), filled_), Runs{kWidth});
  EXPECT_TRUE(checkRunStore(bitmap_.get()));
  heapFailNth(0, 0);
  EXPECT_EQ(bmpPutRow(bitmap_.get(), row_.data(), filled_, kBytes), kBytes);
  EXPECT_EQ(bitmap_->dataSize, 2 * POOL_STEP);
  EXPECT_TRUE(checkRunStore(bitmap_.get()));
}

TEST_F(RunStoreFull, AWholeRowWriteThatFailsLosesTheOldRow) {
  // The old runs are given up before the new ones are placed.
  std::vector<uint8_t> dense(kBytes, 0x55);
  EXPECT_EQ(bmpPutRow(bitmap_.get(), dense.data(), 0, kBytes), ERR_NOMEM);
  EXPECT_EQ(getRuns(bitmap_.get(), 0), Runs{kWidth});
  EXPECT_TRUE(checkRunStore(bitmap_.get()));
}

TEST_F(RunStoreFull, ASpliceThatFailsLeavesTheRowUnchanged) {
  Runs before = getRuns(bitmap_.get(), 0);
  // Alternating pixels into the 0-tail: more runs, which need a larger block.
  uint8_t tail[2] = {0x55, 0x55};
  EXPECT_EQ(bmpPutRowPart(bitmap_.get(), tail, 0, kWidth - 16, 2), ERR_NOMEM);
  EXPECT_EQ(getRuns(bitmap_.get(), 0), before);
  EXPECT_TRUE(checkRunStore(bitmap_.get()));
  // Fewer runs need no memory: the block shrinks in place.
  uint8_t zeros[2] = {0, 0};
  EXPECT_EQ(bmpPutRowPart(bitmap_.get(), zeros, 0, 0, 2), 2);
  EXPECT_EQ(getRuns(bitmap_.get(), 0).size(), before.size() - 16);
  EXPECT_TRUE(checkRunStore(bitmap_.get()));
}

TEST_F(RunStoreFull, AnImportThatFailsStopsAtTheFailingRow) {
  Runs dense(kWidth, 1);
  dense[0] = 0;
  dense.back() = 2;  // 65528 runs adding up to the width
  std::vector<uint8_t> lists = pntg::test::packRunLists({{100, kWidth - 100}, dense, {kWidth}});
  Runs before = getRuns(bitmap_.get(), filled_ - 1);
  EXPECT_EQ(bmpPutRunRows(bitmap_.get(), nullptr, lists.data(), filled_, 3), ERR_NOMEM);
  EXPECT_EQ(getRuns(bitmap_.get(), filled_ - 1), before);
  EXPECT_EQ(getRuns(bitmap_.get(), filled_), (Runs{100, kWidth - 100}));  // before the failure: new
  EXPECT_EQ(getRuns(bitmap_.get(), filled_ + 1), Runs{kWidth});           // the failing row: as it was
  EXPECT_EQ(getRuns(bitmap_.get(), filled_ + 2), Runs{kWidth});           // after it: untouched
  EXPECT_TRUE(checkRunStore(bitmap_.get()));
}

}  // namespace
