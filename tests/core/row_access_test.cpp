// Row access over every storage kind: the row cache, transfers that run on
// into the following rows (across tiles too), columns at each depth, the
// temporary file's errors, and run lists in and out, with the check of
// lists from outside.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/os_hooks.h"
#include "pntg/row_access.h"
#include "pntg/run_store.h"
#include "pntg/storage.h"
#include "support/bitmap_helpers.h"

using pntg::test::getRuns;
using pntg::test::putRuns;
using pntg::test::Runs;
using pntg::test::ScopedBitmap;

namespace {

// Writes known rows or run lists into 1-bit and deeper bitmaps and reads them back, with the same
// checks looped over several kinds of storage. KindBitmap is the common entry: its constructor
// turns a Kind into an allocated bitmap, and a test asserts ok() before it touches the rows.
// patternRows supplies the bytes to compare, while getRuns and putRuns move single run lists.
// Tests that provoke failures arm the heap hook or swap the file handle, and must undo that before
// later steps rely on normal behaviour.
enum class Kind { Single, Tiled, Compressed, Global, TempFile };

// The text serves twice, as the label in failure messages and as the name handed to tempPath for
// the temporary file, so changing a string also changes that path.
const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Single: return "single mapping";
    case Kind::Tiled: return "small tiles";
    case Kind::Compressed: return "run-length rows";
    case Kind::Global: return "host global memory";
    case Kind::TempFile: return "host temporary file";
  }
  return "";
}

// Tests that claim to cover all storage loop over this array, so a new Kind has to be added here
// as well or they skip it silently.
constexpr Kind kAllKinds[] = {Kind::Single, Kind::Tiled, Kind::Compressed, Kind::Global, Kind::TempFile};

// A bitmap of the given kind, ready for row access (global memory locked).
class KindBitmap {
 public:
  // The bitmap is first described with no storage, because the tiled case needs bytesPerLine
  // before it allocates. A gtest ASSERT cannot be used in a constructor, so the outcome goes into
  // ok_ for the test to assert.
  KindBitmap(Kind kind, int32_t width, int32_t height, int32_t bitsPerPixel) : bitmap_(width, height, bitsPerPixel, 0) {
    switch (kind) {
      case Kind::Single: ok_ = bmpAlloc(bitmap_.get(), ALLOC_SINGLE) == SUCCESS; break;
      case Kind::Tiled:
        // Mappings of at most 10 rows: the tile size halves down to at most
        // 8 rows (8 exactly when bytesPerLine is a power of 2).
        osLimitSet(OS_LIMIT_MAPPING_BYTES, 10 * static_cast<uint64_t>(bitmap_->bytesPerLine));
        osLimitSet(OS_LIMIT_AVAIL_PHYS, 1u << 30);
        // The limits must be in place before this call and are reset straight after it, whether or
        // not it succeeded, so that they do not shape allocations made later.
        ok_ = bmpAlloc(bitmap_.get(), ALLOC_TILED) == SUCCESS;
        osFailReset();
        break;
      case Kind::Compressed: ok_ = bmpAlloc(bitmap_.get(), ALLOC_COMPRESSED) == SUCCESS; break;
      // The lock is attempted only once the global block exists; a lock result other than 0 also
      // leaves ok_ false.
      case Kind::Global: ok_ = pntg::test::makeHostGlobal(bitmap_.get(), 12) && bmpLock(bitmap_.get()) == 0; break;
      case Kind::TempFile:
        ok_ = pntg::test::makeHostTempFile(bitmap_.get(), pntg::test::tempPath(kindName(kind)));
        break;
    }
  }
  bool ok() const { return ok_; }
  BitmapDesc* get() { return bitmap_.get(); }

 private:
  ScopedBitmap bitmap_;
  // Starts false, so a kind that no case handles counts as a failed setup.
  bool ok_ = false;
};

// Byte i is seed + 37 i + i / 7 cut to 8 bits: with seed 3 the bytes begin 3, 40, 77, and byte 7
// is 3 + 259 + 1 = 263, stored as 7. Neighbouring bytes differ by 37 or 38 modulo 256, and bytes 8
// apart by 41 or 42, so data shifted by one byte or by one 8-byte row does not compare equal.
std::vector<uint8_t> patternRows(int32_t rows, int32_t bytesPerLine, uint8_t seed) {
  std::vector<uint8_t> bytes(static_cast<size_t>(rows) * bytesPerLine);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed + i * 37 + i / 7);
  return bytes;
}

TEST(RowAccess, RowCacheFollowsLinearAccess) {
  ScopedBitmap bitmap(64, 20, 8, ALLOC_SINGLE);
  const int32_t b = bitmap->bytesPerLine;
  std::vector<uint8_t> row(static_cast<size_t>(b));
  struct Step {
    // The steps go forward by one, back by one, jump from row 1 to row 10, and read row 9 twice.
    // The cached offset must equal row times bytesPerLine after each, however the row was reached.
    int32_t row, wantOffset;
  } steps[] = {{0, 0}, {1, b}, {2, 2 * b}, {1, b}, {10, 10 * b}, {9, 9 * b}, {9, 9 * b}};
  for (const Step& s : steps) {
    ASSERT_EQ(bmpGetRow(bitmap.get(), row.data(), s.row, b), b);
    EXPECT_EQ(bitmap->cachedRow, s.row);
    EXPECT_EQ(bitmap->cachedRowOffset, s.wantOffset);
  }
}

TEST(RowAccess, TransfersRunOnIntoTheFollowingRowsInEveryKind) {
  for (Kind kind : kAllKinds) {
    KindBitmap bitmap(kind, 64, 20, 1);  // 8 bytes a row
    ASSERT_TRUE(bitmap.ok()) << kindName(kind);
    BitmapDesc* desc = bitmap.get();
    if (kind == Kind::Tiled) {
      // At 8 bytes a row the mapping limit is 80 bytes, so tiles hold 8 rows and the boundaries
      // lie before rows 8 and 16. The row numbers below are chosen around these two places.
      ASSERT_EQ(static_cast<const TileTable*>(desc->pStorage)->rowsPerTile, 8);
    }
    const int32_t b = desc->bytesPerLine;
    std::vector<uint8_t> rows = patternRows(20, b, 3);
    for (int32_t r = 0; r < 20; ++r) ASSERT_EQ(bmpPutRow(desc, rows.data() + r * b, r, b), b) << kindName(kind);
    // Reads of several rows from rows inside a tile, at its end, across two
    // tile boundaries.
    struct Read {
      // Rows 5 to 7 stop exactly at a tile's end, 6 to 8 and 7 to 8 cross one boundary, and 2 to
      // 17 cross both.
      int32_t row, rows;
    } reads[] = {{5, 3}, {6, 3}, {7, 2}, {2, 16}, {0, 20}};
    for (const Read& read : reads) {
      std::vector<uint8_t> have(static_cast<size_t>(read.rows * b));
      ASSERT_EQ(bmpGetRow(desc, have.data(), read.row, read.rows * b), read.rows * b) << kindName(kind);
      EXPECT_EQ(have, std::vector<uint8_t>(rows.begin() + read.row * b, rows.begin() + (read.row + read.rows) * b))
          << kindName(kind) << ": " << read.rows << " rows from row " << read.row;
    }
    // A part read from the middle of a row runs on into the next rows.
    std::vector<uint8_t> part(static_cast<size_t>(2 * b));
    // Column 16 at 1 bit a pixel is byte 2, so the 16 bytes are the last 6 of row 7, all 8 of row
    // 8 and the first 2 of row 9, with a tile boundary after the first 6.
    ASSERT_EQ(bmpGetRowPart(desc, part.data(), 7, 16, 2 * b), 2 * b);
    EXPECT_EQ(part, std::vector<uint8_t>(rows.begin() + 7 * b + 2, rows.begin() + 9 * b + 2)) << kindName(kind);

    // A write of several rows across a tile boundary, read back a row at a time.
    std::vector<uint8_t> fresh = patternRows(4, b, 99);
    ASSERT_EQ(bmpPutRow(desc, fresh.data(), 6, 4 * b), 4 * b) << kindName(kind);
    for (int32_t r = 0; r < 4; ++r) {
      std::vector<uint8_t> have(static_cast<size_t>(b));
      ASSERT_EQ(bmpGetRow(desc, have.data(), 6 + r, b), b);
      EXPECT_EQ(have, std::vector<uint8_t>(fresh.begin() + r * b, fresh.begin() + (r + 1) * b))
          << kindName(kind) << ": row " << 6 + r;
    }
    // And a part write from a column inside a row.
    const uint8_t two[2] = {0xA5, 0x5A};
    ASSERT_EQ(bmpPutRowPart(desc, two, 15, 24, 2), 2);
    uint8_t back[2];
    ASSERT_EQ(bmpGetRowPart(desc, back, 15, 24, 2), 2);
    EXPECT_EQ(std::memcmp(back, two, 2), 0) << kindName(kind);
  }
}

// The byte is column times bits per pixel, divided by 8 and rounded down. At 12 bits, column 5
// begins at bit 60, which is in the middle of byte 7; the transfer still starts at that whole
// byte, without shifting.
TEST(RowAccess, ColumnsStartAtTheByteHoldingThePixel) {
  struct Case {
    int32_t bitsPerPixel, column, wantByte;
  } cases[] = {{4, 5, 2}, {12, 5, 7}, {1, 15, 1}, {24, 2, 6}, {3, 10, 3}};
  for (const Case& c : cases) {
    for (Kind kind : {Kind::Single, Kind::Tiled}) {
      KindBitmap bitmap(kind, 40, 16, c.bitsPerPixel);
      ASSERT_TRUE(bitmap.ok());
      std::vector<uint8_t> row = patternRows(1, bitmap.get()->bytesPerLine, 1);
      ASSERT_EQ(bmpPutRow(bitmap.get(), row.data(), 3, bitmap.get()->bytesPerLine), bitmap.get()->bytesPerLine);
      uint8_t have = 0;
      ASSERT_EQ(bmpGetRowPart(bitmap.get(), &have, 3, c.column, 1), 1);
      EXPECT_EQ(have, row[static_cast<size_t>(c.wantByte)]) << c.bitsPerPixel << " bits, column " << c.column;
    }
  }
}

TEST(RowAccess, NoRowsWithoutStorage) {
  ScopedBitmap none(64, 4, 1, ALLOC_NONE);
  BitmapDesc bare;
  bmpInit(&bare, 64, 4, 1);
  // The flags are set by hand and bmpAlloc is never called, so the descriptor claims to be
  // allocated while having no storage behind it. The other bitmap covers the case where allocation
  // itself was asked for none.
  bare.flags = BMP_ALLOCATED | BMP_HOST_20;
  for (BitmapDesc* desc : {none.get(), &bare}) {
    uint8_t row[8] = {};
    EXPECT_EQ(bmpGetRow(desc, row, 0, 8), -1);
    EXPECT_EQ(bmpGetRowPart(desc, row, 0, 8, 1), -1);
    EXPECT_EQ(bmpPutRow(desc, row, 0, 8), -1);
    EXPECT_EQ(bmpPutRowPart(desc, row, 0, 8, 1), -1);
  }
}

TEST(RowAccess, TemporaryFileErrorsAndTruncation) {
  KindBitmap bitmap(Kind::TempFile, 64, 4, 1);
  ASSERT_TRUE(bitmap.ok());
  BitmapDesc* desc = bitmap.get();
  // For this kind pStorage holds the file's path and hStorage its open handle. The path lets the
  // test measure the file and open it a second time.
  std::string path = static_cast<const char*>(desc->pStorage);
  uint8_t row[8] = {};
  // Row -1 is before the start of the file.
  EXPECT_EQ(bmpGetRow(desc, row, -1, 8), ERR_FILE_SEEK);
  EXPECT_EQ(bmpPutRow(desc, row, -1, 8), ERR_FILE_SEEK);
  // A write of no bytes ends the file there.
  EXPECT_EQ(bmpPutRow(desc, row, 2, 0), 0);
  // Row 2 starts at 2 * 8 = 16, which becomes the file's length. Row 3 would start at 24, past the
  // end, and reading it gives 0 bytes rather than an error code.
  EXPECT_EQ(std::filesystem::file_size(path), 16u);
  EXPECT_EQ(bmpGetRow(desc, row, 3, 8), 0);

  // Read and write failures of the file functions.
  int32_t writeOnly = sysOpen(path.c_str(), IO_WRONLY, IO_MODE_READ | IO_MODE_WRITE, nullptr);
  int32_t readOnly = sysOpen(path.c_str(), IO_RDONLY, IO_MODE_READ | IO_MODE_WRITE, nullptr);
  ASSERT_GE(writeOnly, 0);
  ASSERT_GE(readOnly, 0);
  // The bitmap's own handle is kept while others stand in for it. Only EXPECT checks run until it
  // is put back, because a failing ASSERT would return early and leave the descriptor with a
  // borrowed handle.
  uint32_t own = desc->hStorage;
  desc->hStorage = static_cast<uint32_t>(writeOnly);
  EXPECT_EQ(bmpGetRow(desc, row, 0, 8), ERR_FILE_READ);
  desc->hStorage = static_cast<uint32_t>(readOnly);
  EXPECT_EQ(bmpPutRow(desc, row, 0, 8), ERR_FILE_WRITE);
  desc->hStorage = own;
  sysClose(writeOnly, nullptr);
  sysClose(readOnly, nullptr);
}

// A run list starts with a count of zero bits, and the counts then alternate. A blank row of 100
// pixels is therefore {100}, and one whose first pixel is set needs a leading 0: byte 0x80 gives
// {0, 1, 99}. The counts cover the width only, not the row's padding.
TEST(RunRows, AllZeroAndLeadingOneRowsInBothForms) {
  for (Kind kind : kAllKinds) {
    KindBitmap bitmap(kind, 100, 3, 1);
    ASSERT_TRUE(bitmap.ok());
    EXPECT_EQ(getRuns(bitmap.get(), 0), Runs{100}) << kindName(kind);
    uint8_t first = 0x80;
    ASSERT_EQ(bmpPutRowPart(bitmap.get(), &first, 1, 0, 1), 1);
    EXPECT_EQ(getRuns(bitmap.get(), 1), (Runs{0, 1, 99})) << kindName(kind);
  }
}

TEST(RunRows, CountsAreCutAtTheLastRow) {
  for (Kind kind : {Kind::Single, Kind::Compressed}) {
    KindBitmap bitmap(kind, 16, 4, 1);
    ASSERT_TRUE(bitmap.ok());
    BitmapDesc* desc = bitmap.get();
    std::vector<uint8_t> lists = pntg::test::packRunLists({{0, 16}, {0, 16}, {0, 16}});
    EXPECT_EQ(bmpPutRunRows(desc, nullptr, lists.data(), 4, 3), SUCCESS);
    // Rows 2 and 3 take the first two lists and the third is dropped without an error. The call
    // before it starts at row 4, past the last row, and succeeds without storing anything.
    EXPECT_EQ(bmpPutRunRows(desc, nullptr, lists.data(), 2, 3), SUCCESS);
    EXPECT_EQ(getRuns(desc, 1), Runs{16}) << kindName(kind);
    EXPECT_EQ(getRuns(desc, 2), (Runs{0, 16})) << kindName(kind);
    EXPECT_EQ(getRuns(desc, 3), (Runs{0, 16})) << kindName(kind);

    std::vector<uint8_t> out(64, 0xEE);
    EXPECT_EQ(bmpGetRunRows(desc, nullptr, out.data(), 0, 0), SUCCESS);
    EXPECT_EQ(bmpGetRunRows(desc, nullptr, out.data(), 4, 2), SUCCESS);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE)) << "nothing written";
    EXPECT_EQ(bmpGetRunRows(desc, nullptr, out.data(), 2, 10), SUCCESS);
    EXPECT_EQ(pntg::test::unpackRunLists(out.data(), 2), (std::vector<Runs>{{0, 16}, {0, 16}}));
    // Each list of two runs packs into 8 bytes, so two lists end at byte 16, where the 0xEE fill
    // has to survive although ten rows were asked for.
    EXPECT_EQ(out[2 * 8], 0xEE) << "a third list written";
  }
}

TEST(RunRows, ListsFromOutsideAreCheckedBeforeAnyRowChanges) {
  const std::vector<Runs> bad[] = {
      {{}},            // count 0
      {{10}},          // adds up to less than the width
      {{8, 8, 1}},     // to more
      {{16}, {4, 4}},  // the second list is short: the first is not stored either
  };
  for (Kind kind : kAllKinds) {
    KindBitmap bitmap(kind, 16, 4, 1);
    ASSERT_TRUE(bitmap.ok());
    BitmapDesc* desc = bitmap.get();
    // Rows 0 and 1 get a valid list that differs from each bad one, so even a partly stored bad
    // list would show when they are read back.
    ASSERT_EQ(putRuns(desc, 0, {4, 12}), SUCCESS);
    ASSERT_EQ(putRuns(desc, 1, {4, 12}), SUCCESS);
    for (const auto& lists : bad) {
      std::vector<uint8_t> packed = pntg::test::packRunLists(lists);
      EXPECT_EQ(bmpPutRunRows(desc, nullptr, packed.data(), 0, static_cast<int32_t>(lists.size())), ERR_INV_PARAM)
          << kindName(kind);
      EXPECT_EQ(getRuns(desc, 0), (Runs{4, 12})) << kindName(kind);
      EXPECT_EQ(getRuns(desc, 1), (Runs{4, 12})) << kindName(kind);
    }
    // A negative count.
    int32_t negative[2] = {-1, 16};
    EXPECT_EQ(bmpPutRunRows(desc, nullptr, negative, 0, 1), ERR_INV_PARAM) << kindName(kind);
    EXPECT_EQ(getRuns(desc, 0), (Runs{4, 12})) << kindName(kind);
  }
}

TEST(RunRows, CallerBufferOrHeapBlock) {
  ScopedBitmap bitmap(16, 2, 1, ALLOC_SINGLE);
  std::vector<uint8_t> lists = pntg::test::packRunLists({{2, 14}});
  std::vector<uint8_t> out(64);
  // Rows decoded into the heap block have their padding cleared.
  uint8_t row[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(bmpPutRow(bitmap.get(), row, 1, 4), 4);
  ASSERT_EQ(bmpPutRunRows(bitmap.get(), nullptr, lists.data(), 1, 1), SUCCESS);
  ASSERT_EQ(bmpGetRow(bitmap.get(), row, 1, 4), 4);
  // The list {2, 14} is two zero bits and fourteen ones, 0x3F 0xFF. The last two bytes are padding
  // and were 0xFF before the call, so the zeros show that the whole row was rewritten.
  EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{0x3F, 0xFF, 0, 0}));

  heapFailNth(1, 1);
  EXPECT_EQ(bmpPutRunRows(bitmap.get(), nullptr, lists.data(), 0, 1), ERR_NOMEM);
  // The refusal armed above is used up by the put, so the hook is armed again for the get.
  heapFailNth(1, 1);
  EXPECT_EQ(bmpGetRunRows(bitmap.get(), nullptr, out.data(), 0, 1), ERR_NOMEM);
  // With a row buffer no heap is needed.
  uint8_t buffer[4];
  // With every allocation refused from the first one on, success shows that both calls work in the
  // 4-byte buffer, which holds exactly one row.
  heapFailNth(1, -1);
  EXPECT_EQ(bmpPutRunRows(bitmap.get(), buffer, lists.data(), 0, 1), SUCCESS);
  EXPECT_EQ(bmpGetRunRows(bitmap.get(), buffer, out.data(), 0, 1), SUCCESS);
  heapFailNth(0, 0);
  EXPECT_EQ(pntg::test::unpackRunLists(out.data(), 1)[0], (Runs{2, 14}));
}

TEST(RunRows, FailedRowReadsStopTheExport) {
  KindBitmap bitmap(Kind::TempFile, 16, 3, 1);
  ASSERT_TRUE(bitmap.ok());
  std::vector<uint8_t> out(64);
  // Row 0, the second row asked for, could be read, but the seek error of row -1 ends the export
  // and is passed on as its result.
  EXPECT_EQ(bmpGetRunRows(bitmap.get(), nullptr, out.data(), -1, 2), ERR_FILE_SEEK);
}

}  // namespace
