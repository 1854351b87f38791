// Storage allocation, locking and release: bmpAlloc's modes and the kinds
// they give, tiles reached through the OS layer's hooks, host-made global
// memory and temporary files, bmpFree and bmpRelease with what a descriptor
// owns, and every ERR_NOMEM path leaving nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "pntg/heap.h"
#include "pntg/os_hooks.h"
#include "pntg/os_memory.h"
#include "pntg/os_palette.h"
#include "pntg/os_window.h"
#include "pntg/row_access.h"
#include "pntg/run_store.h"
#include "pntg/storage.h"
#include "support/bitmap_helpers.h"

using pntg::test::ScopedBitmap;

namespace {

// Every flag that tells what storage a descriptor has, and in what state. Tests mask with it when
// they care about the exact kind but not about other bits, such as the host-defined ones, so a
// kind flag set by mistake fails as surely as a missing one.
constexpr uint32_t kKinds =
    BMP_ALLOCATED | BMP_MEMORY | BMP_DISK | BMP_LOCKED | BMP_COMPRESSED | BMP_NO_STORAGE | BMP_GLOBAL | BMP_TILED;

// Checks each test for leaks by comparing the live counts before and after it. Locals of a test
// body, ScopedBitmap included, are destroyed before TearDown runs, so whatever they own must be
// gone by then. A bare BitmapDesc has to be freed by the test itself.
class StorageTest : public testing::Test {
 protected:
  void SetUp() override {
    globalsBefore_ = osGlobalLiveCount();
    mappingsBefore_ = osMappingLiveCount();
  }
  void TearDown() override {
    // Tests arm failures and limits without undoing them, and a failed ASSERT leaves a body early,
    // so the hooks are put back here, where they run in either case.
    osFailReset();
    heapFailNth(0, 0);
    EXPECT_EQ(osGlobalLiveCount(), globalsBefore_) << "global-memory blocks left behind";
    EXPECT_EQ(osMappingLiveCount(), mappingsBefore_) << "mappings left behind";
  }
  // Baselines rather than an expected zero: only the difference counts, so blocks already alive
  // when the test starts are not blamed on it.
  uint32_t globalsBefore_ = 0;
  uint32_t mappingsBefore_ = 0;
};

// A palette handle, for descriptors that own one.
uint32_t makePalette() {
  // The colours do not matter to the tests; only the life of the handle is checked.
  OsPaletteEntry entries[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  return osCreatePalette(OS_PALETTE_VERSION, 2, entries);
}
// For a palette, osGetObject writes its 16-bit entry count and returns the 2 bytes written. A
// deleted handle does not give 2, so the return value alone answers the question and the count is
// ignored.
bool paletteAlive(uint32_t palette) {
  uint16_t count = 0;
  return osGetObject(palette, 2, &count) == 2;
}

// bmpInit accepts a width of 0, so the refusal has to come from bmpAlloc. The bytewise comparison
// covers the whole descriptor, which shows that the size is checked before any field is changed.
TEST_F(StorageTest, NoSizeChangesNothing) {
  BitmapDesc desc, before;
  ASSERT_EQ(bmpInit(&desc, 0, 10, 1), SUCCESS);
  before = desc;
  EXPECT_EQ(bmpAlloc(&desc, ALLOC_AUTO), ERR_BAD_SIZE);
  EXPECT_EQ(std::memcmp(&desc, &before, sizeof desc), 0);
}

// Each row starts from a fresh 64 by 8 descriptor, presets its flags and allocates. Together the
// rows fix which mode values are refused, and that the resulting kind follows the mode and the
// depth rather than flags left from earlier use: compressed storage comes only at 1 bit per pixel,
// and at 8 bits the mode needs ALLOC_AUTO beside it to succeed.
TEST_F(StorageTest, ModesAndTheKindsTheyGive) {
  struct Case {
    int32_t bitsPerPixel;
    uint32_t presetFlags;
    uint32_t mode;
    int32_t want;
    uint32_t wantFlags;
  } cases[] = {
      {1, 0, 0, ERR_INV_PARAM, 0},
      {1, 0, 3, ERR_INV_PARAM, 0},
      {1, 0, 12, ERR_INV_PARAM, 0},
      {1, 0, 16, ERR_INV_PARAM, 0},
      {8, 0, ALLOC_AUTO, SUCCESS, BMP_ALLOCATED | BMP_MEMORY},
      {8, 0, ALLOC_AUTO_128, SUCCESS, BMP_ALLOCATED | BMP_MEMORY},
      {8, 0, ALLOC_AUTO_256, SUCCESS, BMP_ALLOCATED | BMP_MEMORY},
      {8, 0, ALLOC_SINGLE, SUCCESS, BMP_ALLOCATED | BMP_MEMORY},
      {8, 0, ALLOC_TILED, SUCCESS, BMP_ALLOCATED | BMP_MEMORY | BMP_TILED},
      {8, 0, ALLOC_NONE, SUCCESS, BMP_ALLOCATED | BMP_MEMORY | BMP_NO_STORAGE},
      {1, 0, ALLOC_COMPRESSED, SUCCESS, BMP_ALLOCATED | BMP_MEMORY | BMP_COMPRESSED},
      {1, 0, ALLOC_COMPRESSED | ALLOC_TILED, SUCCESS, BMP_ALLOCATED | BMP_MEMORY | BMP_COMPRESSED},
      {1, 0, ALLOC_COMPRESSED | 3, SUCCESS, BMP_ALLOCATED | BMP_MEMORY | BMP_COMPRESSED},
      {8, 0, ALLOC_COMPRESSED, ERR_INV_PARAM, 0},
      {8, 0, ALLOC_COMPRESSED | ALLOC_AUTO, SUCCESS, BMP_ALLOCATED | BMP_MEMORY},
      // Copied from a compressed source by a create-like operation.
      {8, BMP_COMPRESSED, ALLOC_COMPRESSED | ALLOC_AUTO, SUCCESS, BMP_ALLOCATED | BMP_MEMORY},
      {8, BMP_COMPRESSED, 3, ERR_INV_PARAM, 0},
      // Stale kind flags from a freed allocation are set afresh.
      {8, BMP_GLOBAL | BMP_LOCKED | BMP_TILED, ALLOC_SINGLE, SUCCESS, BMP_ALLOCATED | BMP_MEMORY},
      // Host-defined bits are kept.
      {8, BMP_HOST_20 | BMP_HOST_200, ALLOC_AUTO, SUCCESS, BMP_ALLOCATED | BMP_MEMORY | BMP_HOST_20 | BMP_HOST_200},
  };
  for (const Case& c : cases) {
    BitmapDesc desc;
    ASSERT_EQ(bmpInit(&desc, 64, 8, c.bitsPerPixel), SUCCESS);
    // Set after bmpInit, to imitate a descriptor that was copied or used before.
    desc.flags = c.presetFlags;
    EXPECT_EQ(bmpAlloc(&desc, c.mode), c.want) << "mode " << c.mode << " at " << c.bitsPerPixel << " bits";
    // On success the whole flags word must match, so any stray bit fails. On failure the mask
    // leaves only BMP_ALLOCATED, which must be clear; the other bits are not looked at then.
    uint32_t mask = c.want == SUCCESS ? ~0u : uint32_t{BMP_ALLOCATED};
    EXPECT_EQ(desc.flags & mask, c.wantFlags & mask) << "mode " << c.mode << " at " << c.bitsPerPixel << " bits";
    if (c.want != SUCCESS) {
      EXPECT_EQ(desc.remapTable, nullptr);
    }
    // Called after refused allocations too, so freeing a descriptor that never got storage must be
    // harmless.
    bmpFree(&desc);
  }
}

TEST_F(StorageTest, SingleMappingIsAlignedZeroFilledAndHasAnIdentityRemapTable) {
  ScopedBitmap bitmap(1000, 7, 8, ALLOC_SINGLE);
  ASSERT_EQ(bitmap.status, SUCCESS);
  auto address = reinterpret_cast<uintptr_t>(bitmap->pStorage);
  EXPECT_EQ(address % 32, 0u);
  // pStorage is the start of the view moved up to the next multiple of 32, and alignOffset is the
  // distance moved. A view starting 20 bytes past such a multiple would give an offset of 12; one
  // already aligned gives 0.
  EXPECT_GE(bitmap->alignOffset, 0);
  EXPECT_LE(bitmap->alignOffset, 31);
  // Another view of the mapping starts where the storage block starts.
  void* view = osMapView(bitmap->hStorage, OS_FILE_MAP_WRITE);
  // The second view must come back at the same base address, so taking alignOffset from pStorage
  // has to give exactly that base.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(view), address - bitmap->alignOffset);
  osUnmapView(view);
  const auto* pixels = static_cast<const uint8_t*>(bitmap->pStorage);
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + bitmap->dataSize), std::vector<uint8_t>(bitmap->dataSize, 0));

  const auto* remap = static_cast<const uint8_t*>(bitmap->remapTable);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(remap[i], i);
  // A handle can be found only for an address that global memory handed out, so this shows the
  // table is a global block of its own.
  EXPECT_NE(osGlobalHandle(remap), 0u);
}

TEST_F(StorageTest, WithoutASingleMappingTilesOf64MBAreTried) {
  // 1000 rows of 100,000 bytes: 671 rows fit 64 MB, the second tile holds 329.
  ScopedBitmap bitmap(800000, 1000, 1, 0);
  // The tile figures below depend on this: 800,000 one-bit pixels are 100,000 bytes, already a
  // multiple of 4, so no padding is added.
  ASSERT_EQ(bitmap->bytesPerLine, 100000);
  // The one failure is spent on the attempt at a single mapping; the tile mappings that follow go
  // through.
  osFailNth(OS_FAIL_MAPPING, 1, 1);
  ASSERT_EQ(bmpAlloc(bitmap.get(), ALLOC_AUTO), SUCCESS);
  EXPECT_EQ(bitmap->flags & kKinds, uint32_t{BMP_ALLOCATED | BMP_MEMORY | BMP_TILED});
  // Tiled storage has no single handle. pStorage points to the tile table instead of pixels, so
  // code must look at BMP_TILED before it uses either field.
  EXPECT_EQ(bitmap->hStorage, 0u);
  const auto* table = static_cast<const TileTable*>(bitmap->pStorage);
  EXPECT_EQ(table->count, 2);
  EXPECT_EQ(table->rowsPerTile, 671);
  EXPECT_EQ(osGlobalSize(osGlobalHandle(table)), TILE_TABLE_BYTES(2));
}

TEST_F(StorageTest, RowsOver64MBGetATileEach) {
  // 600,000,000 pixels: 75,000,000 bytes a row.
  ScopedBitmap bitmap(600000000, 2, 1, ALLOC_TILED);
  ASSERT_EQ(bitmap.status, SUCCESS);
  const auto* table = static_cast<const TileTable*>(bitmap->pStorage);
  // 67,108,864 / 75,000,000 is 0 whole rows, but a tile must hold at least one, so two rows need
  // two tiles.
  EXPECT_EQ(table->count, 2);
  EXPECT_EQ(table->rowsPerTile, 1);
}

TEST_F(StorageTest, SmallerTilesWhenMemoryIsReportedAvailable) {
  // Mappings of at most 10 rows: 64 MB halves down to 8 rows of 1024 bytes.
  osLimitSet(OS_LIMIT_MAPPING_BYTES, 10 * 1024);
  // 1 GB is far more than the 102,400 bytes of the bitmap, so a failed tile size leads to a
  // smaller one instead of giving up.
  osLimitSet(OS_LIMIT_AVAIL_PHYS, 1u << 30);
  ScopedBitmap bitmap(8192, 100, 1, ALLOC_AUTO);
  ASSERT_EQ(bitmap.status, SUCCESS);
  const auto* table = static_cast<const TileTable*>(bitmap->pStorage);
  // 16 rows would be 16,384 bytes, above the limit of 10,240; 8 rows are 8,192 and fit. Twelve
  // such tiles hold 96 rows, and a thirteenth takes the last 4.
  EXPECT_EQ(table->rowsPerTile, 8);
  EXPECT_EQ(table->count, 13);
}

TEST_F(StorageTest, OneTileAttemptWhenMemoryIsNotReportedAvailable) {
  osLimitSet(OS_LIMIT_MAPPING_BYTES, 10 * 1024);
  osLimitSet(OS_LIMIT_AVAIL_PHYS, 0);
  // One byte less than the 100 rows of 1024 bytes need, with no physical memory to make up for it.
  // The same mapping limit that smaller tiles got round in the test above now ends in ERR_NOMEM.
  osLimitSet(OS_LIMIT_AVAIL_PAGE_FILE, 100 * 1024 - 1);
  ScopedBitmap bitmap(8192, 100, 1, ALLOC_AUTO);
  EXPECT_EQ(bitmap.status, ERR_NOMEM);
  EXPECT_EQ(bitmap->flags & BMP_ALLOCATED, 0u);
  EXPECT_EQ(bitmap->remapTable, nullptr);
}

// The two figures sum to 0x110000000. Cut to 32 bits that would be 0x10000000, and the request for
// 0x80000000 would wrongly be refused. The second pair sets the boundary: 100 + 100 satisfies a
// request for exactly 200, but not 201.
TEST_F(StorageTest, MemoryFiguresAddUpWithoutWrapping) {
  osLimitSet(OS_LIMIT_AVAIL_PHYS, 0xF0000000u);
  osLimitSet(OS_LIMIT_AVAIL_PAGE_FILE, 0x20000000u);
  EXPECT_EQ(memAvailable(0x80000000u), 1);
  EXPECT_EQ(memAvailable(0xFFFFFFFFu), 1);
  osLimitSet(OS_LIMIT_AVAIL_PHYS, 100);
  osLimitSet(OS_LIMIT_AVAIL_PAGE_FILE, 100);
  EXPECT_EQ(memAvailable(200), 1);
  EXPECT_EQ(memAvailable(201), 0);
}

TEST_F(StorageTest, SingleOnlyTriesNoTiles) {
  // Only the first mapping fails. Had tiles been tried next, they would have succeeded and the
  // status would be SUCCESS.
  osFailNth(OS_FAIL_MAPPING, 1, 1);
  ScopedBitmap bitmap(64, 8, 8, ALLOC_SINGLE);
  EXPECT_EQ(bitmap.status, ERR_NOMEM);
  EXPECT_EQ(bitmap->flags & BMP_ALLOCATED, 0u);
}

TEST_F(StorageTest, LockDoesNothingForKindsThatAreAlwaysAddressable) {
  for (uint32_t mode :
       {uint32_t{ALLOC_SINGLE}, uint32_t{ALLOC_TILED}, uint32_t{ALLOC_COMPRESSED}, uint32_t{ALLOC_NONE}}) {
    ScopedBitmap bitmap(64, 8, 1, mode);
    ASSERT_EQ(bitmap.status, SUCCESS);
    // Comparing against a full copy catches a BMP_LOCKED bit or a moved pStorage that the return
    // value would not show.
    BitmapDesc before = bitmap.desc;
    EXPECT_EQ(bmpLock(bitmap.get()), 0u) << mode;
    EXPECT_EQ(std::memcmp(&before, bitmap.get(), sizeof before), 0) << mode;
    bmpUnlock(bitmap.get(), 0);
    EXPECT_EQ(std::memcmp(&before, bitmap.get(), sizeof before), 0) << mode;
  }
}

TEST_F(StorageTest, HostGlobalMemoryIsLockedReadWrittenAndFreed) {
  ScopedBitmap bitmap(64, 4, 1, 0);  // 8 bytes a row
  // The 4 is the offset of the first row inside the block, which is why the addresses below are
  // block + 4.
  ASSERT_TRUE(pntg::test::makeHostGlobal(bitmap.get(), 4));
  EXPECT_EQ(bitmap->pStorage, nullptr);
  uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(bmpPutRow(bitmap.get(), row, 0, 8), -1) << "unlocked storage has no address";

  // bmpLock returns the state before the call, and that value is what bmpUnlock expects back.
  // Nested pairs work because of it: the inner lock gets 1 and its unlock does nothing, while the
  // outer one got 0 and really unlocks.
  EXPECT_EQ(bmpLock(bitmap.get()), 0u);
  ASSERT_NE(bitmap->flags & BMP_LOCKED, 0u);
  // Locked a second time only to learn the block's address. The unlock right after takes the lock
  // count back to what bmpLock left.
  auto* block = static_cast<uint8_t*>(osGlobalLock(bitmap->hStorage));
  osGlobalUnlock(bitmap->hStorage);
  EXPECT_EQ(bitmap->pStorage, block + 4);
  EXPECT_EQ(bmpLock(bitmap.get()), 1u);  // already locked: nothing more

  EXPECT_EQ(bmpPutRow(bitmap.get(), row, 2, 8), 8);
  // Row 2 starts 2 * 8 = 16 bytes after the first row.
  EXPECT_EQ(std::memcmp(block + 4 + 16, row, 8), 0);
  uint8_t back[8] = {};
  EXPECT_EQ(bmpGetRow(bitmap.get(), back, 2, 8), 8);
  EXPECT_EQ(std::memcmp(back, row, 8), 0);

  bmpUnlock(bitmap.get(), 1);  // the earlier state was locked: stays locked
  EXPECT_NE(bitmap->flags & BMP_LOCKED, 0u);
  bmpUnlock(bitmap.get(), 0);
  EXPECT_EQ(bitmap->flags & BMP_LOCKED, 0u);
  EXPECT_EQ(bitmap->pStorage, nullptr);
  // Unlocking a block that has no locks returns 0, so this would notice a lock that bmpUnlock had
  // left behind.
  EXPECT_EQ(osGlobalUnlock(bitmap->hStorage), 0) << "no lock left";

  {
    pntg::LockGuard lock(bitmap.get());
    EXPECT_NE(bitmap->flags & BMP_LOCKED, 0u);
  }
  EXPECT_EQ(bitmap->flags & BMP_LOCKED, 0u);

  // Freed locked: unlocked, then the block is freed.
  bmpLock(bitmap.get());
  // Copied first, because the check after bmpFree needs the handle whatever the descriptor holds
  // by then. A size of 0 means the handle no longer names a block.
  uint32_t handle = bitmap->hStorage;
  bmpFree(bitmap.get());
  EXPECT_EQ(osGlobalSize(handle), 0u);
  EXPECT_EQ(bitmap->flags & (BMP_ALLOCATED | BMP_MEMORY | BMP_LOCKED), 0u);
}

TEST_F(StorageTest, AFailedGlobalLockLeavesTheStorageUnlocked) {
  ScopedBitmap bitmap(64, 4, 1, 0);
  ASSERT_TRUE(pntg::test::makeHostGlobal(bitmap.get(), 0));
  osFailNth(OS_FAIL_GLOBAL_LOCK, 1, 1);
  // The return value is also 0 when a first lock succeeds, so it cannot signal failure. Callers
  // have to look at BMP_LOCKED or pStorage.
  EXPECT_EQ(bmpLock(bitmap.get()), 0u);
  EXPECT_EQ(bitmap->flags & BMP_LOCKED, 0u);
  EXPECT_EQ(bitmap->pStorage, nullptr);
}

TEST_F(StorageTest, HostTemporaryFileIsReadWrittenAndDeletedOnFree) {
  std::string path = pntg::test::tempPath("rows");
  ScopedBitmap bitmap(64, 4, 1, 0);
  ASSERT_TRUE(pntg::test::makeHostTempFile(bitmap.get(), path));
  EXPECT_EQ(bmpLock(bitmap.get()), 0u);
  EXPECT_EQ(bitmap->flags & BMP_LOCKED, 0u);
  const uint8_t rows[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // A row is 8 bytes, so this one call fills rows 1 and 2, bytes 8 to 23 of a 32-byte file. Row 3
  // starts at 24 and has only 8 bytes left for the longer read further down.
  EXPECT_EQ(bmpPutRow(bitmap.get(), rows, 1, 16), 16);
  uint8_t back[16] = {};
  EXPECT_EQ(bmpGetRow(bitmap.get(), back, 1, 16), 16);
  EXPECT_EQ(std::memcmp(back, rows, 16), 0);
  EXPECT_EQ(bmpGetRowPart(bitmap.get(), back, 2, 8, 2), 2);  // column 8: byte 1 of row 2
  // Row 2 begins at rows[8], which is 9; one byte further on is 10.
  EXPECT_EQ(back[0], 10);
  // A read past the end of the file gives the bytes there were.
  EXPECT_EQ(bmpGetRow(bitmap.get(), back, 3, 16), 8);
  bmpUnlock(bitmap.get(), 0);
  // Unlocking leaves the file alone; only bmpFree deletes it.
  EXPECT_TRUE(std::filesystem::exists(path));
  bmpFree(bitmap.get());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(bitmap->flags & (BMP_ALLOCATED | BMP_DISK), 0u);
}

TEST_F(StorageTest, FreeOfAnUnallocatedDescriptorKeepsItsTables) {
  BitmapDesc desc;
  ASSERT_EQ(bmpInit(&desc, 8, 8, 1), SUCCESS);
  uint32_t palette = makePalette();
  desc.hPalette = palette;
  desc.remapTable = gmemAlloc(256);
  desc.grayLut = gmemAlloc(16);
  void* remap = desc.remapTable;
  void* lut = desc.grayLut;
  bmpFree(&desc);
  // The palette is deleted even though nothing was allocated, whereas the two tables are freed
  // only with BMP_ALLOCATED set. Here they stay with the caller, who frees them below.
  EXPECT_EQ(desc.hPalette, 0u);
  EXPECT_FALSE(paletteAlive(palette));
  EXPECT_EQ(desc.remapTable, remap);
  EXPECT_EQ(desc.grayLut, lut);
  gmemFree(remap);
  gmemFree(lut);
}

TEST_F(StorageTest, FreeReleasesTablesOfAnAllocatedDescriptor) {
  ScopedBitmap bitmap(8, 8, 1, ALLOC_AUTO);
  bitmap->grayLut = gmemAlloc(16);
  bmpFree(bitmap.get());
  EXPECT_EQ(bitmap->grayLut, nullptr);
  EXPECT_EQ(bitmap->remapTable, nullptr);
  EXPECT_EQ(bitmap->flags & BMP_ALLOCATED, 0u);
  // Freed storage has no rows to reach, whatever flags were left.
  uint8_t row[4];
  EXPECT_EQ(bmpGetRow(bitmap.get(), row, 0, 4), -1);
  // A freed descriptor can be allocated again, in another kind.
  ASSERT_EQ(bmpAlloc(bitmap.get(), ALLOC_COMPRESSED), SUCCESS);
  EXPECT_EQ(bitmap->flags & kKinds, uint32_t{BMP_ALLOCATED | BMP_MEMORY | BMP_COMPRESSED});
  // The last row can be read although none was written, so the new store covers the full height
  // from the start.
  EXPECT_EQ(bmpGetRow(bitmap.get(), row, 7, 4), 4);
}

TEST_F(StorageTest, ReleaseKeepsOrDeletesTheAttachedPalette) {
  uint32_t palette = makePalette();
  {
    ScopedBitmap borrower(8, 8, 1, ALLOC_AUTO);
    borrower->hPalette = palette;
    // The second argument says who owns the palette: 0 detaches it and leaves it alive for its
    // owner, 1 deletes it along with the storage.
    EXPECT_EQ(bmpRelease(borrower.get(), 0), SUCCESS);
    EXPECT_TRUE(paletteAlive(palette));
  }
  {
    ScopedBitmap owner(8, 8, 1, ALLOC_AUTO);
    owner->hPalette = palette;
    EXPECT_EQ(bmpRelease(owner.get(), 1), SUCCESS);
    EXPECT_FALSE(paletteAlive(palette));
  }
  // Not allocated: nothing is done, the palette not even touched.
  BitmapDesc desc;
  bmpInit(&desc, 8, 8, 1);
  desc.hPalette = makePalette();
  // Unlike bmpFree, which deletes the palette of an unallocated descriptor, bmpRelease returns
  // SUCCESS and leaves it, so the test has to delete it itself.
  EXPECT_EQ(bmpRelease(&desc, 1), SUCCESS);
  EXPECT_TRUE(paletteAlive(desc.hPalette));
  osDeleteObject(desc.hPalette);
}

// A display state as a host makes one: two tables, three palettes, a rectangle.
void* makeDisplayState(uint32_t objects[3]) {
  auto* state = static_cast<uint8_t*>(gmemAlloc(200));
  // The filler is not zero, so a field that the release took for a handle or pointer without its
  // being set here would not pass as an empty one.
  std::memset(state, 0x77, 200);
  const uint32_t at[3] = {DISPLAY_GDI_0, DISPLAY_GDI_32, DISPLAY_GDI_36};
  for (int i = 0; i < 3; ++i) {
    objects[i] = makePalette();
    std::memcpy(state + at[i], &objects[i], 4);
  }
  const OsRect rect = {1, 2, 3, 4};
  std::memcpy(state + DISPLAY_RECT, &rect, sizeof rect);
  void* blocks[2] = {gmemAlloc(32), gmemAlloc(64)};
  // The record keeps addresses in 4-byte fields at fixed offsets, so they are copied in by bytes
  // rather than through a struct.
  std::memcpy(state + DISPLAY_BLOCK_120, &blocks[0], 4);
  std::memcpy(state + DISPLAY_BLOCK_128, &blocks[1], 4);
  return state;
}

TEST_F(StorageTest, DisplayStateReleaseFreesEverythingItHolds) {
  EXPECT_EQ(displayStateRelease(nullptr), ERR_INV_PARAM);
  uint32_t objects[3];
  void* state = makeDisplayState(objects);
  // The record itself is freed as well, so state must not be used after this call.
  EXPECT_EQ(displayStateRelease(state), SUCCESS);
  for (uint32_t object : objects) EXPECT_FALSE(paletteAlive(object));
  // The record and both tables are gone (checked by the fixture's counts).
}

TEST_F(StorageTest, FreeReleasesTheDisplayState) {
  uint32_t objects[3];
  // Even a descriptor without pixel storage owns its display state, and bmpFree must release it.
  ScopedBitmap bitmap(8, 8, 1, ALLOC_NONE);
  bitmap->displayState = makeDisplayState(objects);
  bmpFree(bitmap.get());
  EXPECT_EQ(bitmap->displayState, nullptr);
  for (uint32_t object : objects) EXPECT_FALSE(paletteAlive(object));
}

// A run-length store leaves its pool size in dataSize, far below the shape's
// bytes; storage allocated again after bmpFree holds every row of the shape.
TEST_F(StorageTest, StorageAfterCompressedUseIsSizedFromTheShape) {
  constexpr int32_t kSide = 4000;
  const uint32_t modes[] = {ALLOC_AUTO, ALLOC_SINGLE, ALLOC_TILED, ALLOC_AUTO_256, ALLOC_COMPRESSED};
  for (uint32_t mode : modes) {
    BitmapDesc desc;
    ASSERT_EQ(bmpInit(&desc, kSide, kSide, 1), SUCCESS);
    // Taken before the run-length store replaces dataSize: 4000 pixels are 500 bytes a row,
    // 2,000,000 for the shape.
    const uint32_t shapeBytes = desc.dataSize;
    ASSERT_EQ(bmpAlloc(&desc, ALLOC_COMPRESSED), SUCCESS);
    std::vector<uint8_t> row(static_cast<size_t>(desc.bytesPerLine), 0x5A);
    ASSERT_EQ(bmpPutRow(&desc, row.data(), 0, desc.bytesPerLine), desc.bytesPerLine);
    // The test means something only while the pool is much smaller than the shape, here below
    // 500,000 bytes.
    ASSERT_LT(desc.dataSize, shapeBytes / 4) << "the pool no longer shrinks dataSize; the case tests nothing";
    bmpFree(&desc);

    ASSERT_EQ(bmpAlloc(&desc, mode), SUCCESS) << "mode " << mode;
    // A second run-length store puts its own pool size in dataSize again, so only its rows can be
    // checked.
    if (mode != ALLOC_COMPRESSED) {
      EXPECT_EQ(desc.dataSize, shapeBytes) << "mode " << mode;
    }
    // These rows start at bytes 1,000,000 and 1,999,500 of plain storage, both beyond a block
    // sized from the stale pool figure, so a wrong size shows up here.
    for (int32_t r : {kSide / 2, kSide - 1}) {
      ASSERT_EQ(bmpPutRow(&desc, row.data(), r, desc.bytesPerLine), desc.bytesPerLine) << "mode " << mode;
      std::vector<uint8_t> back(row.size());
      ASSERT_EQ(bmpGetRow(&desc, back.data(), r, desc.bytesPerLine), desc.bytesPerLine);
      EXPECT_EQ(back, row) << "mode " << mode << " row " << r;
    }
    bmpFree(&desc);
  }
}

// Every allocation of every kind made to fail in turn: either the kind is
// made, or ERR_NOMEM with nothing allocated and nothing left behind.
TEST_F(StorageTest, EveryAllocationFailureLeavesNothing) {
  struct Kind {
    const char* name;
    int32_t width;
    int32_t height;
    uint32_t mode;
    // Applies the mapping and memory limits of the smaller-tiles test, so that failures also
    // strike while tile sizes are being halved and when some tiles already exist.
    bool smallTiles;
  } kinds[] = {
      {"single mapping", 100, 10, ALLOC_SINGLE, false},
      {"mapping or tiles", 100, 10, ALLOC_AUTO, false},
      {"small tiles", 8192, 100, ALLOC_AUTO, true},
      {"run-length rows", 100, 10, ALLOC_COMPRESSED, false},
      {"wide run-length rows", 70000, 3, ALLOC_COMPRESSED, false},
      {"no storage", 100, 10, ALLOC_NONE, false},
  };
  const OsFailPoint points[] = {OS_FAIL_GLOBAL_ALLOC, OS_FAIL_GLOBAL_LOCK, OS_FAIL_MAPPING, OS_FAIL_MAP_VIEW};
  for (const Kind& kind : kinds) {
    // nth == 0 stands for the heap, the rest for the OS points.
    for (int point = -1; point < 4; ++point) {
      // Moves the single failure one call later on each pass, so that it strikes with more and
      // more already acquired. Once nth exceeds the calls a kind makes, nothing fails and the pass
      // is an ordinary success.
      for (int32_t nth = 1; nth <= 24; ++nth) {
        osFailReset();
        if (kind.smallTiles) {
          osLimitSet(OS_LIMIT_MAPPING_BYTES, 10 * 1024);
          osLimitSet(OS_LIMIT_AVAIL_PHYS, 1u << 30);
        }
        BitmapDesc desc;
        ASSERT_EQ(bmpInit(&desc, kind.width, kind.height, 1), SUCCESS);
        if (point < 0) {
          heapFailNth(nth, 1);
        } else {
          osFailNth(points[point], nth, 1);
        }
        int32_t status = bmpAlloc(&desc, kind.mode);
        // Disarmed before anything is checked, so that a failure not yet used up cannot hit the
        // row calls or bmpFree below.
        heapFailNth(0, 0);
        osFailReset();
        // Success is possible even when the failure struck: ALLOC_AUTO, for one, goes on to tiles
        // after losing its single mapping.
        if (status == SUCCESS) {
          // A successful allocation is usable whichever kind the failure left.
          uint8_t row[4] = {0xF0, 0, 0, 0};
          // ALLOC_NONE succeeds without giving any rows, so the write is refused with -1; the
          // other kinds report the 1 byte written.
          int32_t want = kind.mode == ALLOC_NONE ? -1 : 1;
          EXPECT_EQ(bmpPutRowPart(&desc, row, kind.height - 1, 0, 1), want) << kind.name;
          bmpFree(&desc);
        } else {
          EXPECT_EQ(status, ERR_NOMEM) << kind.name << " point " << point << " nth " << nth;
          EXPECT_EQ(desc.flags & BMP_ALLOCATED, 0u) << kind.name;
          EXPECT_EQ(desc.remapTable, nullptr) << kind.name;
          // Without storage every row call is refused, the run-list ones too.
          uint8_t row[4] = {};
          uint32_t lists[4] = {1, static_cast<uint32_t>(kind.width)};
          EXPECT_EQ(bmpPutRowPart(&desc, row, 0, 0, 1), -1) << kind.name;
          EXPECT_EQ(bmpPutRunRows(&desc, nullptr, lists, 0, 1), -1) << kind.name;
          EXPECT_EQ(bmpGetRunRows(&desc, nullptr, lists, 0, 1), -1) << kind.name;
        }
        // Compared on every pass rather than only in TearDown, so a leak is tied to its kind,
        // point and nth. ASSERT stops there, since the same leak would make all later passes fail
        // too.
        ASSERT_EQ(osGlobalLiveCount(), globalsBefore_) << kind.name << " point " << point << " nth " << nth;
        ASSERT_EQ(osMappingLiveCount(), mappingsBefore_) << kind.name << " point " << point << " nth " << nth;
      }
    }
  }
}

}  // namespace
