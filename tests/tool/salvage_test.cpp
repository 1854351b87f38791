// pntg decode --salvage: files the module refuses decode as far as their data
// goes, checked against what netpbm's macptopbm recovers from the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "support/macpaint_builder.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::test::shellQuote;
using pntg::test::ToolRun;

// Both raster readers below strip this many bytes without parsing them, so a header with a comment
// line or another page size would shift every row.
constexpr size_t kPbmHeaderBytes = 11;  // "P4\n576 720\n"

// The raster macptopbm writes for a file, as many whole rows as it wrote
// before it stopped (it writes the rows it has when the data ends early).
std::vector<uint8_t> macptopbmRows(const std::string& file) {
  // The tool's complaints about damaged files are dropped and its exit status is not looked at;
  // the amount of output alone tells how far it got.
  std::string command = "macptopbm " + shellQuote(file) + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::vector<uint8_t> out;
  int c;
  while ((c = std::fgetc(pipe.get())) != EOF) out.push_back(static_cast<uint8_t>(c));
  // Output shorter than a header gives an empty raster, which the caller reports as a wrong size.
  if (out.size() < kPbmHeaderBytes) return {};
  out.erase(out.begin(), out.begin() + kPbmHeaderBytes);
  // The integer division drops a partial last row: 100 raster bytes would become 100 / 72 * 72 =
  // 72, one row.
  out.resize(out.size() / pntg::test::kMacPaintRowBytes * pntg::test::kMacPaintRowBytes);
  return out;
}

// Only a file of exactly 11 + 51840 bytes counts as a full page. Anything else gives an empty
// vector, so a caller's comparison fails instead of running on short data.
std::vector<uint8_t> rasterOf(const std::vector<uint8_t>& pbm) {
  if (pbm.size() != kPbmHeaderBytes + pntg::test::kMacPaintImageBytes) return {};
  return {pbm.begin() + kPbmHeaderBytes, pbm.end()};
}

struct SalvageCase {
  const char* name;
  const char* sample;  // in the MacPaint samples folder
  size_t cutAt;        // 0: the whole file
  int rowsRecovered;
  // Looked up as a substring of stderr right after the file name, so an entry may stop before the
  // end of the line, as the 73-byte case does.
  const char* refusal;  // what decode without --salvage says: the loader's 0 for a row past 72 bytes has no name
};

TEST(Salvage, RecoversWhatMacptopbmRecovers) {
  fs::path samples = pntg::test::macpaintSamplesDir();
  if (samples.empty() || !pntg::test::commandExists("macptopbm"))
    GTEST_SKIP() << "needs the outside samples and macptopbm";
  const SalvageCase cases[] = {
      {"stream-packed", "macpaint_png/DonHo_4.mac", 0, 720,
       "corrupt image data: row 2 packs to more than 72 bytes (609 packets run across row ends); --salvage reads "
       "the rows as one stream and recovers 720 of 720 rows (status 0)\n"},
      {"stream-packed with a 73-byte run", "macpaint_png/pixarpict.mac", 0, 720,
       "corrupt image data: row 0 packs to more than 72 bytes (672 packets run across row ends)"},
      {"cut in its rows", "macpaint-js/CHRISTIE.MAC", 20000, 415,
       "truncated: the image data ends in row 415; --salvage recovers 415 of 720 rows (ERR_FILE_READ)\n"},
      {"cut in a stream", "macpaint_png/DonHo_4.mac", 30000, 467,
       "corrupt image data: row 2 packs to more than 72 bytes (370 packets run across row ends); --salvage reads "
       "the rows as one stream and recovers 467 of 720 rows (status 0)\n"},
  };
  for (const SalvageCase& c : cases) {
    SCOPED_TRACE(c.name);
    pntg::test::ScratchDir dir;
    std::vector<uint8_t> file = pntg::test::readFile(samples / c.sample);
    // The cut must lie inside the sample: for a shorter file, resize would append zeros instead of
    // truncating.
    if (c.cutAt) file.resize(c.cutAt);
    pntg::test::writeFile(dir.file("in.mac"), file);

    ToolRun refused = pntg::test::runPntg(dir, "decode in.mac out.pbm");
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("pntg: in.mac: " + std::string(c.refusal)), std::string::npos) << refused.err;
    // The salvage run below writes to the same name, so a leftover from the refused run could pass
    // for its result.
    EXPECT_FALSE(fs::exists(dir.file("out.pbm")));

    ToolRun run = pntg::test::runPntg(dir, "decode --salvage in.mac out.pbm");
    // Status 3 marks a salvaged file even when all 720 rows came back, as in the two uncut
    // samples.
    EXPECT_EQ(run.exit, 3) << run.err;
    EXPECT_NE(run.err.find("salvaged " + std::to_string(c.rowsRecovered) + " of 720 rows"), std::string::npos)
        << run.err;
    std::vector<uint8_t> have = rasterOf(pntg::test::readFile(dir.file("out.pbm")));
    // This and the next size check must be fatal: std::equal below takes no end for the second
    // range and would read past a short raster.
    ASSERT_EQ(have.size(), pntg::test::kMacPaintImageBytes);
    std::vector<uint8_t> want = macptopbmRows(dir.file("in.mac"));
    ASSERT_EQ(want.size(), c.rowsRecovered * pntg::test::kMacPaintRowBytes) << "macptopbm recovered other rows";
    size_t recovered = want.size();
    EXPECT_TRUE(std::equal(want.begin(), want.end(), have.begin())) << "recovered rows differ from macptopbm's";
    // Below the recovered rows: at most the partial row's packets, then white.
    size_t partialEnd = std::min(have.size(), recovered + pntg::test::kMacPaintRowBytes);
    // With 415 rows recovered, bytes 29880 to 29951 may hold anything and the rest must be zero.
    // With 720, the minimum caps the start at the end of the page and the empty range passes.
    EXPECT_TRUE(std::all_of(have.begin() + partialEnd, have.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST(Salvage, StatusesOfFilesWithNothingToRecover) {
  pntg::test::ScratchDir dir;
  std::vector<uint8_t> header = pntg::test::macpaintHeader(pntg::test::MacPaintForm::MacBinary);
  pntg::test::writeFile(dir.file("header-only.mac"), header);
  pntg::test::writeFile(dir.file("text.mac"), std::vector<uint8_t>(700, 'x'));
  std::vector<uint8_t> image = pntg::test::lineArtImage();
  pntg::test::writeFile(dir.file("good.mac"), pntg::test::macpaintFile(image));
  const struct {
    const char* arguments;
    int exit;
    const char* message;
  } cases[] = {
      {"decode --salvage header-only.mac out.pbm", 1,
       "pntg: header-only.mac: truncated: the file ends before its image data (ERR_FILE_READ)"},
      {"decode --salvage text.mac out.pbm", 1, "pntg: text.mac: not a MacPaint file (ERR_FILE_FORMAT)"},
      {"decode --salvage good.mac out.pbm", 0, ""},
  };
  for (const auto& c : cases) {
    ToolRun run = pntg::test::runPntg(dir, c.arguments);
    EXPECT_EQ(run.exit, c.exit) << c.arguments << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.exit == 0) {
      EXPECT_EQ(run.err, "");
    }
  }
  // Every case writes to the same output name, so this reads what good.mac left there. A case
  // added after it could replace that file.
  EXPECT_EQ(rasterOf(pntg::test::readFile(dir.file("out.pbm"))), image) << "a whole file decodes as it is";
}

TEST(Salvage, BatchExitStatusIsThreeOnlyWhenNothingFailed) {
  pntg::test::ScratchDir dir;
  std::vector<uint8_t> image = pntg::test::lineArtImage();
  std::vector<uint8_t> file = pntg::test::macpaintFile(image);
  pntg::test::writeFile(dir.file("good.mac"), file);
  // The whole file is already on disk as good.mac, so halving the buffer here affects only
  // cut.mac.
  file.resize(file.size() / 2);
  pntg::test::writeFile(dir.file("cut.mac"), file);
  pntg::test::writeFile(dir.file("text.mac"), std::vector<uint8_t>(700, 'x'));

  ToolRun run = pntg::test::runPntg(dir, "decode --salvage -o out good.mac cut.mac");
  EXPECT_EQ(run.exit, 3) << run.err;
  EXPECT_TRUE(fs::exists(dir.file("out/cut.png")));
  // A failed file outranks a salvaged one, so the status is 1 instead of 3, yet the salvaged
  // picture is still written. The separate folder keeps the first run's cut.png from satisfying
  // the check.
  run = pntg::test::runPntg(dir, "decode --salvage -o out2 cut.mac text.mac");
  EXPECT_EQ(run.exit, 1) << run.err;
  EXPECT_TRUE(fs::exists(dir.file("out2/cut.png")));
}

}  // namespace
