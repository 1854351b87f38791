// pntg patterns: the swatches drawn must be the pattern bytes of the header,
// tiled, in the order the header holds them.
#include <gtest/gtest.h>

#include "support/macpaint_builder.h"
#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::test::Picture;
using pntg::test::readPnm;
using pntg::test::ToolRun;

// Where the sheet puts swatch p (0-based): rows of 10, 64 x 64 pixels each,
// at a pitch of 82 across and 88 down, behind a 12-pixel margin and a
// 16-pixel title line, inside a one-pixel frame; the number sits 4 pixels
// below the frame.
constexpr int kSwatch = 64;
// Swatch 0 starts at x = 13 and swatch 9 at 13 + 9 * 82 = 751. Its frame ends at 815, and the
// 12-pixel margin after it gives the sheet width of 828.
int swatchX(int p) { return 12 + 1 + p % 10 * 82; }
int swatchY(int p) { return 12 + 16 + 1 + p / 10 * 88; }

// Takes a pointer to 38 * 8 = 304 readable pattern bytes. A failed size check returns from this
// helper before any pixel is read, but the calling test goes on.
void expectSwatches(const Picture& sheet, const uint8_t* patterns) {
  ASSERT_EQ(sheet.width, 828);
  ASSERT_EQ(sheet.height, 380);
  for (int p = 0; p < 38; ++p) {
    SCOPED_TRACE("pattern " + std::to_string(p + 1));
    int x0 = swatchX(p), y0 = swatchY(p);
    int wrong = 0;
    for (int y = 0; y < kSwatch; ++y) {
      for (int x = 0; x < kSwatch; ++x) {
        // A pattern bit covers 2 x 2 pixels, so the 8 x 8 tile repeats every 16. For p = 1, x = 5,
        // y = 18 this reads byte 8 + 9 % 8 = 9 and shifts it by 7 - 2 = 5; a set bit is black.
        bool black = patterns[p * 8 + y / 2 % 8] >> (7 - x / 2 % 8) & 1;
        // Mismatches are counted so that a bad swatch gives one failure, not up to 4096.
        wrong += sheet.at(x0 + x, y0 + y).r != (black ? 0 : 255);
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(sheet.at(x0 - 1, y0 - 1).r, 0) << "frame";
    EXPECT_EQ(sheet.at(x0 + kSwatch, y0 + kSwatch).r, 0) << "frame";
    int ink = 0;
    // Looks for more than 5 black pixels in the seven rows where the number sits; the digits are
    // not read.
    for (int y = y0 + kSwatch + 5; y < y0 + kSwatch + 12; ++y) {
      for (int x = x0; x < x0 + kSwatch; ++x) ink += sheet.at(x, y).r == 0;
    }
    EXPECT_GT(ink, 5) << "no number under the swatch";
  }
}

TEST(Patterns, SwatchesAreTheHeaderBytes) {
  fs::path samples = pntg::test::macpaintSamplesDir();
  if (samples.empty()) GTEST_SKIP() << "needs the outside samples";
  const struct {
    const char* sample;
    // The patterns follow a 4-byte version field; the first sample has a 128-byte MacBinary header
    // before that.
    size_t patternOffset;
  } cases[] = {{"macpaint-js/CHRISTIE.MAC", 128 + 4}, {"ciderpress2-mcus-disk/Tiger_MCUS_7.pntg", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    pntg::test::ScratchDir dir;
    std::vector<uint8_t> file = pntg::test::readFile(samples / c.sample);
    pntg::test::writeFile(dir.file("in.mac"), file);
    ToolRun run = pntg::test::runPntg(dir, "patterns in.mac sheet.pgm");
    ASSERT_EQ(run.exit, 0) << run.err;
    expectSwatches(readPnm(pntg::test::readFile(dir.file("sheet.pgm"))), file.data() + c.patternOffset);
  }
}

TEST(Patterns, PngAndFilesWithoutPatterns) {
  pntg::test::ScratchDir dir;
  std::vector<uint8_t> header = pntg::test::macpaintHeader(pntg::test::MacPaintForm::Version2);
  // The factor 37 is odd, so byte values repeat only after 256 bytes, or 32 patterns: neighbouring
  // swatches differ, and a swap of two would show.
  for (size_t i = 4; i < 4 + 38 * 8; ++i) header[i] = static_cast<uint8_t>(i * 37);
  std::vector<uint8_t> file = header;
  // A PackBits run: 0xB9 is 185, and 257 - 185 = 72 zero bytes, one blank row.
  for (int r = 0; r < 720; ++r) file.insert(file.end(), {0xB9, 0});
  pntg::test::writeFile(dir.file("made.mac"), file);
  pntg::test::writeFile(dir.file("plain.mac"), pntg::test::macpaintFile(pntg::test::lineArtImage()));
  pntg::test::writeFile(dir.file("text.mac"), std::vector<uint8_t>(700, 'x'));

  ToolRun run = pntg::test::runPntg(dir, "patterns made.mac sheet.png");
  ASSERT_EQ(run.exit, 0) << run.err;
  if (pntg::test::commandExists("pngtopnm")) {
    run = pntg::test::runCommand(dir, "pngtopnm sheet.png > sheet.pgm");
    ASSERT_EQ(run.exit, 0) << run.err;
    expectSwatches(readPnm(pntg::test::readFile(dir.file("sheet.pgm"))), header.data() + 4);
  }
  // Status 1 goes with an input that cannot serve, status 2 with arguments that are refused.
  const struct {
    const char* arguments;
    int exit;
    const char* message;
  } cases[] = {
      {"patterns plain.mac none.png", 1, "pntg: plain.mac: has no fill patterns"},
      {"patterns text.mac none.png", 1, "pntg: text.mac: not a MacPaint file"},
      {"patterns made.mac", 2, "give one MacPaint file and one output file"},
      {"patterns made.mac out.mac", 2, "out.mac"},
  };
  for (const auto& c : cases) {
    run = pntg::test::runPntg(dir, c.arguments);
    EXPECT_EQ(run.exit, c.exit) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // The two failed runs that named none.png must not leave it behind.
  EXPECT_FALSE(fs::exists(dir.file("none.png")));
}

}  // namespace
