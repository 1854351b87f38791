// Real MacPaint files from other sources, decoded by fltLoad and by netpbm's
// macptopbm: the pixels must agree wherever the loader accepts the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "pntg/os_palette.h"
#include "support/memory_io.h"
#include "support/module.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kImageBytes = 72 * 720;

struct Decoded {
  int32_t status = 0;
  std::vector<uint8_t> rows;  // the rows delivered, one after the other
};

int32_t PNTG_CDECL storeRow(void* userData, BitmapDesc*, const uint8_t* row, uint32_t, int32_t, int32_t, void*) {
  auto* out = static_cast<std::vector<uint8_t>*>(userData);
  out->insert(out->end(), row, row + 72);
  return SUCCESS;
}

Decoded loadWithModule(const std::vector<uint8_t>& bytes) {
  pntg::test::MemoryFiles files;
  files.put("sample", bytes);
  HostSettings settings = files.settings();
  BitmapDesc bitmap{};
  bitmap.bitsPerPixel = 1;
  Decoded decoded;
  LoadParams params = loadParamsFor("sample", &bitmap, storeRow, &decoded.rows, &settings);
  decoded.status = pntg::test::filterModule().load(&params);
  if (bitmap.hPalette) osDeleteObject(bitmap.hPalette);
  return decoded;
}

// The 51840 bytes of macptopbm's raw PBM, or empty when it refuses the file.
std::vector<uint8_t> decodeWithMacptopbm(const fs::path& file) {
  std::string command = "macptopbm '" + file.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return {};
  int width = 0, height = 0;
  if (std::fscanf(pipe.get(), "P4 %d %d", &width, &height) != 2 || width != 576 || height != 720) return {};
  std::fgetc(pipe.get());  // the one white-space byte before the raster
  std::vector<uint8_t> raster(kImageBytes);
  if (std::fread(raster.data(), 1, raster.size(), pipe.get()) != raster.size()) return {};
  return raster;
}

// Files whose rows are packed as one stream, packets crossing from one row
// into the next (609 and 672 of them). macptopbm carries the spill-over on
// and warns "rows misaligned"; the loader keeps to rows whose packets add
// up to exactly 72 bytes and stops with 0 at the first row that does not,
// after delivering the rows before it, which agree with macptopbm's.
const std::map<std::string, size_t> kRowsBeforeCrossingPacket = {
    {"DonHo_4.mac", 2},    // row 2 packs to 80 bytes
    {"pixarpict.mac", 0},  // row 0 ends in a 73-byte repeat packet
};

TEST(LoadSamples, AgreeWithMacptopbm) {
  std::vector<fs::path> samples = pntg::test::macpaintSamples();
  if (samples.empty()) GTEST_SKIP() << "no MacPaint samples beside the checkout";
  if (!pntg::test::commandExists("macptopbm")) GTEST_SKIP() << "macptopbm is not installed";
  size_t compared = 0;
  for (const fs::path& sample : samples) {
    SCOPED_TRACE(sample.filename().string());
    std::vector<uint8_t> reference = decodeWithMacptopbm(sample);
    if (reference.empty()) continue;  // compared only where macptopbm accepts the file
    ++compared;
    Decoded decoded = loadWithModule(pntg::test::readFile(sample));
    auto crossing = kRowsBeforeCrossingPacket.find(sample.filename().string());
    if (crossing != kRowsBeforeCrossingPacket.end()) {
      EXPECT_EQ(decoded.status, 0);
      ASSERT_EQ(decoded.rows.size(), crossing->second * 72);
      reference.resize(decoded.rows.size());
    } else {
      EXPECT_EQ(decoded.status, SUCCESS);
    }
    EXPECT_TRUE(decoded.rows == reference) << "pixels differ from macptopbm's";
  }
  EXPECT_GT(compared, 0u) << "macptopbm accepted none of the samples";
}

// Variants of real files for the cases no real file covers.
TEST(LoadSamples, DerivedVariants) {
  fs::path dir = pntg::test::macpaintSamplesDir();
  if (dir.empty()) GTEST_SKIP() << "no MacPaint samples beside the checkout";
  std::vector<uint8_t> porsches = pntg::test::readFile(dir / "twelvemonkeys/porsches.mac");
  std::vector<uint8_t> tiger = pntg::test::readFile(dir / "ciderpress2-mcus-disk/Tiger_MCUS_7.pntg");
  std::vector<uint8_t> decoy = pntg::test::readFile(dir / "not-macpaint/macpaint2bin/Thinking_About_You.bin");
  ASSERT_FALSE(porsches.empty() || tiger.empty() || decoy.empty());
  Decoded tigerAsIs = loadWithModule(tiger);
  ASSERT_EQ(tigerAsIs.status, SUCCESS);

  // porsches.mac is version 3 behind MacBinary: accepted through its type,
  // refused once bare.
  std::vector<uint8_t> bareVersion3(porsches.begin() + 128, porsches.end());
  EXPECT_EQ(loadWithModule(bareVersion3).status, ERR_FILE_FORMAT);

  // Tiger as version 0 keeps its full pattern table and still loads.
  std::vector<uint8_t> version0 = tiger;
  std::fill(version0.begin(), version0.begin() + 4, 0);
  Decoded zero = loadWithModule(version0);
  EXPECT_EQ(zero.status, SUCCESS);
  EXPECT_TRUE(zero.rows == tigerAsIs.rows);

  // Cut in the middle of the packed rows: the rows before the cut arrive.
  std::vector<uint8_t> cut(tiger.begin(), tiger.begin() + 12000);
  Decoded truncated = loadWithModule(cut);
  EXPECT_EQ(truncated.status, ERR_FILE_READ);
  ASSERT_GT(truncated.rows.size(), 0u);
  EXPECT_TRUE(std::equal(truncated.rows.begin(), truncated.rows.end(), tigerAsIs.rows.begin()));

  // The complemented raw bitmap starting FF FF FF FF is not a MacPaint file.
  EXPECT_EQ(loadWithModule(decoy).status, ERR_FILE_FORMAT);
}

}  // namespace
