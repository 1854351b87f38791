// Round trips through the module: real MacPaint files decoded and saved
// again keep their pixels, and files netpbm's pbmtomacp writes decode to
// the image it was given.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pntg/bitmap_desc.h"
#include "pntg/filter_api.h"
#include "pntg/os_palette.h"
#include "support/memory_io.h"
#include "support/module.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

constexpr int kRowBytes = 72, kRows = 720;
using Pixels = std::vector<uint8_t>;  // 720 rows of 72 bytes, 1 = black

// Places each row by its index, so pixels must already hold all 51840 bytes before the load
// starts.
int32_t PNTG_CDECL storeRow(void* userData, BitmapDesc*, const uint8_t* row, uint32_t, int32_t index, int32_t, void*) {
  std::memcpy(static_cast<Pixels*>(userData)->data() + index * kRowBytes, row, kRowBytes);
  return 1;
}

// The pixels of a MacPaint file, through fltLoad.
int32_t load(pntg::test::MemoryFiles& files, const std::string& name, Pixels* pixels) {
  // Makes the room storeRow writes into and clears older pixels; rows that never arrive stay
  // white.
  pixels->assign(kRowBytes * kRows, 0);
  HostSettings settings = files.settings();
  BitmapDesc bitmap;
  bmpInit(&bitmap, 0, 0, 0);
  // bmpInit was given depth 0, which the loader refuses, so the depth has to be set after it.
  bitmap.bitsPerPixel = 1;
  LoadParams params = loadParamsFor(name.c_str(), &bitmap, storeRow, pixels, &settings);
  int32_t r = pntg::test::filterModule().load(&params);
  if (bitmap.hPalette) osDeleteObject(bitmap.hPalette);
  return r;
}

// A host that saves pixels it holds: prepare hands out a row buffer and a
// conversion record saying the rows are already in the file's polarity.
struct Held {
  // Not owned: the pixels must outlive the call to save.
  const Pixels* pixels;
  uint8_t row[kRowBytes];
  // Zeroed, so entries other than the polarity set in prepare stay 0.
  uint8_t conversion[16] = {};
};
int32_t PNTG_CDECL prepare(BitmapDesc*, void** state, int32_t, void** saveSlot, uint8_t** rowBuffer, int32_t, int32_t,
                           int32_t, void** conversion) {
  // The slot holds the Held that save passed in the parameter block. Handing it on as the state is
  // what lets fetch find the pixels.
  Held* held = static_cast<Held*>(*saveSlot);
  *state = held;
  *rowBuffer = held->row;
  held->conversion[SAVE_CONVERSION_POLARITY] = 1;  // rows already have 1 = black
  *conversion = held->conversion;
  return 1;
}
int32_t PNTG_CDECL fetch(BitmapDesc*, void* state, uint8_t* rowBuffer, int32_t row, int32_t, void*, int32_t, int32_t,
                         void*) {
  // Fills the buffer that prepare handed out with the row asked for; row must be within 0 to 719.
  std::memcpy(rowBuffer, static_cast<Held*>(state)->pixels->data() + row * kRowBytes, kRowBytes);
  return 1;
}
// Nothing to release: the state, row buffer and conversion record all lie in the Held on save's
// stack.
int32_t PNTG_CDECL finish(BitmapDesc*, void**, void**, uint8_t**, void**) { return 1; }

int32_t save(pntg::test::MemoryFiles& files, const std::string& name, const Pixels& pixels) {
  BitmapDesc bitmap;
  bmpInit(&bitmap, 576, 720, 1);
  // The same orientation that fltLoad gives a bitmap.
  bitmap.orientation = 0;
  // Must live until the module's save returns, because the callbacks use it throughout.
  Held held{&pixels, {}};
  HostSettings settings = files.settings();
  SaveParams params = saveParamsFor(name.c_str(), &bitmap, 1, &held, prepare, fetch, finish, &settings);
  return pntg::test::filterModule().save(&params);
}

TEST(SaveRoundTrip, EverySampleKeepsItsPixels) {
  std::vector<std::filesystem::path> samples = pntg::test::macpaintSamples();
  if (samples.empty()) GTEST_SKIP() << "no MacPaint samples beside the checkout";
  size_t roundTrips = 0;
  for (const auto& path : samples) {
    pntg::test::MemoryFiles files;
    files.put("in", pntg::test::readFile(path));
    Pixels decoded, again;
    int32_t r = load(files, "in", &decoded);
    // Two samples pack runs across row ends, which the loader refuses (0).
    if (r == 0) continue;
    ASSERT_EQ(r, SUCCESS) << path;
    ++roundTrips;
    ASSERT_EQ(save(files, "out.mac", decoded), SUCCESS) << path;
    // The packer's worst case is a literal byte followed by a run of two: 3 pixel bytes become 4
    // packed ones, so a row takes at most 72 / 3 x 4 = 96 bytes and a file 640 + 69120 = 69760.
    EXPECT_LE(files.get("out.mac")->size(), size_t(640 + 720 * 96)) << path;
    ASSERT_EQ(load(files, "out.mac", &again), SUCCESS) << path;
    // Compares pixels and not file bytes, as the saver may pack a row differently from the program
    // that wrote the sample.
    EXPECT_EQ(again, decoded) << path;
  }
  // Keeps the skip above from hiding a loader that starts to answer 0 for more samples than the
  // two.
  EXPECT_GE(roundTrips, samples.size() - 2);
}

// Pixels of a pattern with long runs, single pixels and the worst case for
// the packer (a literal byte and a run of two, over and over).
Pixels pattern() {
  Pixels p(kRowBytes * kRows, 0);
  for (int y = 0; y < kRows; ++y)
    for (int i = 0; i < kRowBytes; ++i) {
      uint8_t& b = p[size_t(y * kRowBytes + i)];
      // The top third changes from byte to byte, the middle third repeats 5A C3 C3, which is the
      // packer's worst case, and the bottom third is a checkerboard of solid blocks 9 bytes wide
      // and 13 rows high.
      if (y < 240) b = uint8_t((i * 37 + y * 11) ^ (y >> 3));
      else if (y < 480) b = (i % 3 == 0) ? 0x5A : 0xC3;
      else b = (i / 9 + y / 13) % 2 ? 0xFF : 0x00;
    }
  return p;
}

TEST(SaveRoundTrip, FilesOfPbmtomacpDecodeToItsInput) {
  if (!pntg::test::commandExists("pbmtomacp")) GTEST_SKIP() << "pbmtomacp is not installed";
  pntg::test::ScratchDir dir;
  Pixels pixels = pattern();
  const char header[] = "P4\n576 720\n";
  // sizeof counts the terminating NUL, which must not get into the file: 11 header bytes are
  // followed by 51840 of raster. Raw PBM also uses 1 for black, so the pixels go in unchanged.
  std::vector<uint8_t> pbm(sizeof header - 1 + pixels.size());
  std::memcpy(pbm.data(), header, sizeof header - 1);
  std::memcpy(pbm.data() + sizeof header - 1, pixels.data(), pixels.size());
  pntg::test::writeFile(dir.path() / "in.pbm", pbm);
  std::string command = "pbmtomacp '" + dir.file("in.pbm") + "' > '" + dir.file("out.mac") + "' 2>/dev/null";
  // The shell's status is that of the tool, so a failed conversion stops the test before its
  // output is read.
  ASSERT_EQ(std::system(command.c_str()), 0);
  pntg::test::MemoryFiles files;
  files.put("theirs", pntg::test::readFile(dir.path() / "out.mac"));
  Pixels decoded;
  ASSERT_EQ(load(files, "theirs", &decoded), SUCCESS);
  EXPECT_EQ(decoded, pixels);
}

TEST(SaveRoundTrip, FilesWeWriteDecodeWithTheirDecoders) {
  pntg::test::ScratchDir dir;
  Pixels pixels = pattern();
  pntg::test::MemoryFiles files;
  ASSERT_EQ(save(files, "ours.mac", pixels), SUCCESS);
  // The tools are separate programs and cannot see the in-memory files, so the saved bytes go to
  // disk first.
  pntg::test::writeFile(dir.path() / "ours.mac", *files.get("ours.mac"));
  const struct {
    const char* tool;
    const char* command;
  } peers[] = {
      {"macptopbm", "macptopbm '%s' 2>/dev/null"},
      {"convert", "convert 'mac:%s' pbm:- 2>/dev/null"},
      {"gm", "gm convert 'mac:%s' pbm:- 2>/dev/null"},
  };
  std::string header = "P4\n576 720\n";
  for (const auto& peer : peers) {
    // Tools that are not installed are passed over; with none of them present only the save itself
    // is tested.
    if (!pntg::test::commandExists(peer.tool)) continue;
    char command[512];
    std::snprintf(command, sizeof command, peer.command, dir.file("ours.mac").c_str());
    std::FILE* out = popen(command, "r");
    ASSERT_NE(out, nullptr) << peer.tool;
    std::vector<uint8_t> pbm;
    uint8_t buffer[4096];
    // Reads to the end of the output before pclose, so the tool can finish writing and its exit
    // status means something.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) pbm.insert(pbm.end(), buffer, buffer + n);
    EXPECT_EQ(pclose(out), 0) << peer.tool;
    // Has to stop the test on a mismatch: the two comparisons below step through pbm by these
    // sizes and would run past the end of a shorter output.
    ASSERT_EQ(pbm.size(), header.size() + pixels.size()) << peer.tool;
    EXPECT_EQ(std::string(pbm.begin(), pbm.begin() + long(header.size())), header) << peer.tool;
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), pbm.begin() + long(header.size()))) << peer.tool;
  }
}

}  // namespace
