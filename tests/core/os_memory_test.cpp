// The OS layer's global memory, mappings and memory status.
#include <gtest/gtest.h>

#include <cstring>

#include "pntg/os_file.h"
#include "pntg/os_hooks.h"
#include "pntg/os_memory.h"

namespace {

// Checks global memory blocks, file mappings and the memory status report of the OS layer, both in
// normal use and under injected failures and limits. Tests that count live objects take the number
// first and compare it at the end, so a block or mapping left behind shows up. Failure points and
// limits set in a test body stay in force until osFailReset, which TearDown calls even when an
// assertion ends the test early.
class OsMemoryTest : public testing::Test {
 protected:
  void TearDown() override { osFailReset(); }
};

TEST_F(OsMemoryTest, GlobalLocksAreCounted) {
  uint32_t handle = osGlobalAlloc(OS_GMEM_MOVEABLE | OS_GMEM_DDESHARE, 100);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(osGlobalSize(handle), 100u);
  auto* first = static_cast<uint8_t*>(osGlobalLock(handle));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::memcmp(first, std::string(100, '\0').data(), 100), 0) << "not zero-filled";
  EXPECT_EQ(osGlobalLock(handle), first);
  EXPECT_EQ(osGlobalHandle(first), handle);
  // Two locks are held, so the first unlock returns 1 for the lock that remains. The second
  // returns 0, the same value an unlocked block gives.
  EXPECT_EQ(osGlobalUnlock(handle), 1);
  EXPECT_EQ(osGlobalUnlock(handle), 0);
  EXPECT_EQ(osGlobalUnlock(handle), 0) << "unlocking an unlocked block";
  EXPECT_EQ(osGlobalFree(handle), 0u);
  // The handle is stale now.
  EXPECT_EQ(osGlobalLock(handle), nullptr);
  // Freeing returns 0 on success and the handle itself on failure, the reverse of the usual
  // reading of a zero result.
  EXPECT_EQ(osGlobalFree(handle), handle);
  EXPECT_EQ(osGlobalHandle(first), 0u);
}

TEST_F(OsMemoryTest, GlobalFailurePoints) {
  uint32_t before = osGlobalLiveCount();
  osFailNth(OS_FAIL_GLOBAL_ALLOC, 1, 1);
  EXPECT_EQ(osGlobalAlloc(OS_GMEM_MOVEABLE, 8), 0u);
  uint32_t handle = osGlobalAlloc(OS_GMEM_MOVEABLE, 8);
  ASSERT_NE(handle, 0u);
  osFailNth(OS_FAIL_GLOBAL_LOCK, 1, 1);
  EXPECT_EQ(osGlobalLock(handle), nullptr);
  EXPECT_EQ(osGlobalUnlock(handle), 0) << "a failed lock is not counted";
  EXPECT_NE(osGlobalLock(handle), nullptr);
  EXPECT_EQ(osGlobalFree(handle), 0u) << "a locked block can be freed";
  EXPECT_EQ(osGlobalLiveCount(), before);
}

TEST_F(OsMemoryTest, MappingsAreZeroFilledAndLiveUntilClosedAndUnmapped) {
  uint32_t before = osMappingLiveCount();
  EXPECT_EQ(osCreateMapping(OS_PAGE_READWRITE, 0), 0u);
  EXPECT_EQ(osCreateMapping(0, 4096), 0u) << "not writable";
  // Both release orders are tried, since the mapping must last until its handle is closed and its
  // last view is unmapped, whichever comes first.
  for (bool closeFirst : {false, true}) {
    uint32_t mapping = osCreateMapping(OS_PAGE_READWRITE | OS_SEC_COMMIT | OS_SEC_NOCACHE, 10000);
    ASSERT_NE(mapping, 0u);
    auto* view = static_cast<uint8_t*>(osMapView(mapping, OS_FILE_MAP_WRITE));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view[0], 0);
    EXPECT_EQ(view[9999], 0);
    view[9999] = 7;
    auto* second = static_cast<uint8_t*>(osMapView(mapping, OS_FILE_MAP_WRITE));
    EXPECT_EQ(second[9999], 7) << "views share the pages";
    // Dropping the second view leaves one view and the handle, the state from which both branches
    // start.
    EXPECT_EQ(osUnmapView(second), 1);
    if (closeFirst) {
      EXPECT_EQ(osCloseHandle(mapping), 1);
      EXPECT_EQ(view[9999], 7) << "a view outlives the handle";
      EXPECT_EQ(osMappingLiveCount(), before + 1);
      EXPECT_EQ(osUnmapView(view), 1);
    } else {
      EXPECT_EQ(osUnmapView(view), 1);
      EXPECT_EQ(osUnmapView(view), 0) << "unmapped twice";
      EXPECT_EQ(osMapView(mapping, OS_FILE_MAP_WRITE), view) << "the object outlives its views";
      EXPECT_EQ(osUnmapView(view), 1);
      EXPECT_EQ(osCloseHandle(mapping), 1);
    }
    EXPECT_EQ(osCloseHandle(mapping), 0) << "closed twice";
    EXPECT_EQ(osMappingLiveCount(), before);
  }
}

TEST_F(OsMemoryTest, MappingFailurePointsAndSizeLimit) {
  osFailNth(OS_FAIL_MAPPING, 1, 1);
  EXPECT_EQ(osCreateMapping(OS_PAGE_READWRITE, 4096), 0u);
  osLimitSet(OS_LIMIT_MAPPING_BYTES, 4096);
  // The limit is inclusive: 4097 bytes are refused and exactly 4096 are accepted below.
  EXPECT_EQ(osCreateMapping(OS_PAGE_READWRITE, 4097), 0u);
  uint32_t mapping = osCreateMapping(OS_PAGE_READWRITE, 4096);
  ASSERT_NE(mapping, 0u);
  osFailNth(OS_FAIL_MAP_VIEW, 1, 1);
  EXPECT_EQ(osMapView(mapping, OS_FILE_MAP_WRITE), nullptr);
  EXPECT_EQ(osCloseHandle(mapping), 1);
  // Called here as well as in TearDown, because the check that limits are gone has to run inside
  // the test.
  osFailReset();
  uint64_t value;
  EXPECT_EQ(osLimitGet(OS_LIMIT_MAPPING_BYTES, &value), 0) << "reset clears the limits";
}

TEST_F(OsMemoryTest, MemoryStatusSaturatesAt32Bits) {
  OsMemoryStatus status{};
  status.dwLength = sizeof status;
  osGlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwLength, 32u);
  EXPECT_GT(status.dwTotalPhys, 0u);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_GE(status.dwTotalPageFile, status.dwTotalPhys);

  // 8 << 30 is 2 to the power 33, whose low 32 bits are all zero. Plain truncation would report 0
  // bytes, so the expected 0xFFFFFFFF shows that the value is clamped.
  osLimitSet(OS_LIMIT_AVAIL_PHYS, uint64_t{8} << 30);
  osLimitSet(OS_LIMIT_AVAIL_PAGE_FILE, 12345);
  osGlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwAvailPhys, 0xFFFFFFFFu);
  EXPECT_EQ(status.dwAvailPageFile, 12345u);
}

}  // namespace
