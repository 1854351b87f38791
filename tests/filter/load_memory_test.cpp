// fltLoad when memory runs out. The module's heap cannot be reached from
// outside, so this test calls the loader linked into the test itself, with
// the heap's failure hook.
#include <gtest/gtest.h>

#include "pntg/filter_api.h"
#include "pntg/heap.h"
#include "pntg/os_palette.h"
#include "support/macpaint_builder.h"
#include "support/memory_io.h"

extern "C" int32_t PNTG_STDCALL fltLoad(LoadParams* params);

namespace {

int32_t PNTG_CDECL countRow(void* userData, BitmapDesc*, const uint8_t*, uint32_t, int32_t, int32_t, void*) {
  ++*static_cast<int*>(userData);
  return SUCCESS;
}

TEST(FltLoadMemory, EachBufferFailureGivesNoMemWithTheFileClosed) {
  pntg::test::MemoryFiles files;
  files.put("in.mac", pntg::test::macpaintFile(pntg::test::lineArtImage()));
  HostSettings settings = files.settings();
  // The thread's context is made before the failures are armed.
  BitmapDesc warmUp{};
  warmUp.bitsPerPixel = 1;
  int rows = 0;
  LoadParams params = loadParamsFor("in.mac", &warmUp, countRow, &rows, &settings);
  ASSERT_EQ(fltLoad(&params), SUCCESS);
  osDeleteObject(warmUp.hPalette);

  // The loader's allocations: the file buffer, then the row buffer.
  uint32_t before = heapAllocationCount();
  BitmapDesc counted{};
  counted.bitsPerPixel = 1;
  params.bitmap = &counted;
  ASSERT_EQ(fltLoad(&params), SUCCESS);
  osDeleteObject(counted.hPalette);
  uint32_t allocations = heapAllocationCount() - before;
  ASSERT_GE(allocations, 2u);

  for (uint32_t nth = 1; nth <= allocations; ++nth) {
    BitmapDesc bitmap{};
    bitmap.bitsPerPixel = 1;
    params.bitmap = &bitmap;
    rows = 0;
    heapFailNth(static_cast<int32_t>(nth), 1);
    int32_t status = fltLoad(&params);
    heapFailNth(0, 0);
    EXPECT_EQ(status, ERR_NOMEM) << "allocation " << nth;
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(files.openCount(), 0) << "allocation " << nth;
    // Already prepared: size, orientation, colour order and palette.
    EXPECT_EQ(bitmap.width, 576);
    EXPECT_EQ(bitmap.orientation, 0);
    EXPECT_EQ(bitmap.colors, 2);
    EXPECT_NE(bitmap.hPalette, 0u);
    osDeleteObject(bitmap.hPalette);
  }
}

}  // namespace
