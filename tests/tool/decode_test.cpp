// pntg decode, run as a user runs it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "support/macpaint_builder.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;

using pntg::test::readFileText;
using pntg::test::ToolRun;

// Runs pntg with the arguments (already quoted) in the scratch folder.
ToolRun pntg(const pntg::test::ScratchDir& dir, const std::string& arguments) {
  return pntg::test::runPntg(dir, arguments);
}

// A P4 file stores 1 for black and packs eight pixels to a byte, so the 72-byte rows of the image
// follow the 11-byte header unchanged.
std::string pbmOf(const std::vector<uint8_t>& image) {
  return "P4\n576 720\n" + std::string(image.begin(), image.end());
}

// Names in the folder: what a run left behind, temporary files included.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // directory_iterator gives names in no fixed order; sorting lets tests compare the result with a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a new fixture, so its own folder with the same four inputs: two good files in
// different forms, one that is not MacPaint, and one that breaks off at row 4.
// FailedFileLeavesNothingBehind counts these files, so adding one here changes its total.
class Decode : public testing::Test {
 protected:
  void SetUp() override {
    image = pntg::test::lineArtImage();
    pntg::test::writeFile(dir.file("art.mac"), pntg::test::macpaintFile(image));
    pntg::test::writeFile(dir.file("bare.pntg"), pntg::test::macpaintFile(image, pntg::test::MacPaintForm::Version2));
    pntg::test::writeFile(dir.file("text.mac"), std::vector<uint8_t>(700, 'x'));
    // Row 4 packs to more than 72 bytes (a 129-byte repeat).
    std::vector<uint8_t> corrupt = pntg::test::macpaintHeader(pntg::test::MacPaintForm::MacBinary);
    // Each row is one PackBits repeat of a zero byte. A control byte n above 128 repeats 257 - n
    // times: 185 gives 72 bytes, exactly one row, while 128 is taken here as 257 - 128 = 129. Rows
    // 0 to 3 are good, so the failure comes after decoding has begun.
    for (int r = 0; r < 720; ++r) corrupt.insert(corrupt.end(), {static_cast<uint8_t>(r == 4 ? 128 : 185), 0});
    pntg::test::writeFile(dir.file("corrupt.mac"), corrupt);
  }
  pntg::test::ScratchDir dir;
  std::vector<uint8_t> image;
};

TEST_F(Decode, ToPbmAndToStandardOutput) {
  ToolRun run = pntg(dir, "decode art.mac art.pbm");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(readFileText(dir.file("art.pbm")), pbmOf(image));

  run = pntg(dir, "decode bare.pntg -");
  EXPECT_EQ(run.exit, 0) << run.err;
  // EXPECT_TRUE on the comparison keeps a mismatch from printing both binary images, which
  // EXPECT_EQ would do.
  EXPECT_TRUE(run.out == pbmOf(image));
}

TEST_F(Decode, DefaultIsPngBesideTheInput) {
  ToolRun run = pntg(dir, "decode art.mac");
  ASSERT_EQ(run.exit, 0) << run.err;
  std::string png = readFileText(dir.file("art.png"));
  // The signature takes 8 bytes and the IHDR chunk 25 (length 4, type 4, data 13, CRC 4). More
  // than 33 bytes means something follows the header, and the fixed offsets below stay inside the
  // string.
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: 576 x 720, bit depth 1, colour type 0 (grey).
  EXPECT_EQ(png.substr(16, 10), std::string("\0\0\x02\x40\0\0\x02\xd0\x01\x00", 10));
  if (pntg::test::commandExists("pngtopnm")) {
    // The fast default and every zlib level hold the same pixels.
    for (const char* level : {"", "--png-level 0 ", "--png-level 9 "}) {
      run = pntg(dir, std::string("decode ") + level + "art.mac again.png && pngtopnm again.png");
      EXPECT_TRUE(run.out == pbmOf(image)) << level << "the PNG holds other pixels";
    }
  }
}

// The resolution and text chunks of a PNG, read chunk by chunk: pHYs as
// "X Y UNIT", tEXt and iTXt as their keyword and text.
std::map<std::string, std::string> pngFacts(const std::string& png) {
  // Chunks of other types are passed over, so comparing the whole map proves that no further pHYs,
  // tEXt or iTXt keyword is present, but says nothing of other chunks. A repeated keyword keeps
  // its last text.
  std::map<std::string, std::string> facts;
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
  };
  // The walk starts after the 8-byte signature. A chunk costs 12 bytes besides its data, for
  // length, type and CRC; the CRC is stepped over, not checked.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = be32(at);
    const std::string type = png.substr(at + 4, 4), data = png.substr(at + 8, length);
    if (type == "pHYs") {
      facts["pHYs"] =
          std::to_string(be32(at + 8)) + " " + std::to_string(be32(at + 12)) + " " + std::to_string(data[8]);
    } else if (type == "tEXt") {
      const size_t nul = data.find('\0');
      facts[data.substr(0, nul)] = data.substr(nul + 1);
    } else if (type == "iTXt") {
      // keyword, NUL, compression flag and method, language, NUL,
      // translated keyword, NUL, text
      const size_t nul = data.find('\0');
      // The search starts at nul + 3 because the compression flag and method may themselves be
      // zero bytes and would be taken for terminators. For "Title" with empty language and
      // translated keyword, nul is 5, the next two NULs are at 8 and 9, and the text starts at 10.
      const size_t text = data.find('\0', data.find('\0', nul + 3) + 1) + 1;
      facts["iTXt " + data.substr(0, nul)] = data.substr(text);
    }
    at += 12 + length;
  }
  return facts;
}

TEST_F(Decode, PngsKeepTheMacFile) {
  // A MacBinary header with a Mac OS Roman name and both dates.
  std::vector<uint8_t> file = pntg::test::macpaintFile(image);
  const std::string name = "Caf\x8E";
  // MacBinary keeps the name as a length byte at offset 1 with the characters from offset 2. 0x8E
  // is e-acute in Mac OS Roman, which the PNG must hold as UTF-8.
  file[1] = uint8_t(name.size());
  std::copy(name.begin(), name.end(), file.begin() + 2);
  // Both dates are big-endian seconds since 1904, so k = 0 stores the top byte (shift 24) and k =
  // 3 the lowest (shift 0).
  for (const auto& [at, seconds] :
       {std::pair{91, 2580842752u}, {95, 2592896400u}})  // 1985-10-12 20:45:52, 1986-03-01 09:00:00
    for (int k = 0; k < 4; ++k) file[size_t(at + k)] = uint8_t(seconds >> (24 - 8 * k));
  pntg::test::writeFile(dir.file("named.mac"), file);
  // Macintosh dates carry no time zone, so the file date depends on TZ. The assignment covers only
  // the first command; the second needs none, as bare.pntg has no dates.
  ToolRun run = pntg::test::runCommand(dir, "TZ=UTC " + pntg::test::shellQuote(PNTG_TOOL_PATH) +
                                                " decode named.mac named.png && " +
                                                pntg::test::shellQuote(PNTG_TOOL_PATH) + " decode bare.pntg bare.png");
  ASSERT_EQ(run.exit, 0) << run.err;
  // The resolution is 72 / 0.0254 = 2834.6, rounded to 2835, and unit 1 means metres.
  const std::map<std::string, std::string> want = {
      {"pHYs", "2835 2835 1"},  // 72 dots per inch, in dots per metre
      {"iTXt Title", "Café"},
      {"Macintosh Type", "PNTG"},
      {"Macintosh Creator", "MPNT"},
      {"Creation Time", "1985-10-12 20:45:52"},
      {"Modification Time", "1986-03-01 09:00:00"},
  };
  EXPECT_EQ(pngFacts(readFileText(dir.file("named.png"))), want);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("named.png").c_str(), &st), 0);
  // 1904 to 1970 is 2082844800 seconds, and 2592896400 - 2082844800 = 510051600.
  EXPECT_EQ(st.st_mtime, 510051600) << "the Macintosh's modification date, in the zone of TZ";
  // A bare file has no name or dates: the resolution only, the time of writing.
  EXPECT_EQ(pngFacts(readFileText(dir.file("bare.png"))),
            (std::map<std::string, std::string>{{"pHYs", "2835 2835 1"}}));
  ASSERT_EQ(::stat(dir.file("bare.png").c_str(), &st), 0);
  EXPECT_GT(st.st_mtime, 510051600);

  // A batch reads each file once, into memory, and keeps the same facts:
  // its outputs are the one-file outputs, to the byte and the date. So do
  // the files of a folder, and an entry of a container.
  ASSERT_EQ(pntg::test::runCommand(dir, "mkdir folder && cp named.mac folder/ && zip -q facts.zip named.mac").exit, 0);
  // TZ is set again so that the batch gives the same modification date as the single run above,
  // whatever zone the machine uses.
  run = pntg::test::runCommand(dir, "TZ=UTC " + pntg::test::shellQuote(PNTG_TOOL_PATH) +
                                        " decode -o batch named.mac bare.pntg folder facts.zip");
  ASSERT_EQ(run.exit, 0) << run.err;
  // A folder or container named as input becomes a folder of that name under the output folder,
  // which keeps the three outputs called named.png apart.
  for (const char* written : {"batch/named.png", "batch/folder/named.png", "batch/facts.zip/named.png"})
    EXPECT_TRUE(readFileText(dir.file(written)) == readFileText(dir.file("named.png"))) << written;
  EXPECT_TRUE(readFileText(dir.file("batch/bare.png")) == readFileText(dir.file("bare.png")));
  ASSERT_EQ(::stat(dir.file("batch/named.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 510051600);
}

TEST_F(Decode, FolderOfFilesKeepsGoingPastFailures) {
  // The three bad inputs stand between the two good ones, so bare.pbm appears only if the run
  // carries on after each failure. One failed file is enough to make the exit status 1.
  ToolRun run = pntg(dir, "decode -o out --format pbm art.mac text.mac missing.mac corrupt.mac bare.pntg");
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(entries(dir.path() / "out"), (std::vector<std::string>{"art.pbm", "bare.pbm"}))
      << "no output, and no temporary file, for a file that fails";
  EXPECT_EQ(readFileText(dir.path() / "out/bare.pbm"), pbmOf(image));
  // Files are decoded side by side; their messages come in the order given.
  size_t text = run.err.find("pntg: text.mac: not a MacPaint file (ERR_FILE_FORMAT)");
  size_t missing = run.err.find("pntg: missing.mac: no such file");
  size_t corrupt = run.err.find("pntg: corrupt.mac: corrupt image data: row 4");
  // find returns npos, the largest size_t, for a missing message. The rising chain together with
  // the last check therefore proves that all three messages were found, as well as their order.
  EXPECT_TRUE(text < missing && missing < corrupt && corrupt != std::string::npos) << run.err;

  // A single job must also go on past a failure in the middle of the list.
  run = pntg(dir, "decode -j 1 -o one --format pbm art.mac text.mac bare.pntg");
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(entries(dir.path() / "one"), (std::vector<std::string>{"art.pbm", "bare.pbm"}));

  run = pntg(dir, "decode -o pngs art.mac bare.pntg");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(entries(dir.path() / "pngs"), (std::vector<std::string>{"art.png", "bare.png"}));
}

TEST_F(Decode, FailedFileLeavesNothingBehind) {
  pntg::test::writeFile(dir.file("keep.pbm"), {'o', 'l', 'd'});
  // The output already exists and the input fails only at row 4, so this would catch an output
  // opened for writing before the whole image had decoded.
  ToolRun run = pntg(dir, "decode corrupt.mac keep.pbm");
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(readFileText(dir.file("keep.pbm")), "old") << "an existing output is not touched";
  run = pntg(dir, "decode text.mac");
  EXPECT_EQ(run.exit, 1);
  EXPECT_FALSE(fs::exists(dir.file("text.png")));
  // Four inputs from SetUp and keep.pbm make five.
  EXPECT_EQ(entries(dir.path()).size(), 5u) << "no temporary files";
}

TEST_F(Decode, Usage) {
  // The message is matched as a part of standard error, so wording around it may change freely.
  struct Case {
    const char* arguments;
    int exit;
    const char* message;
  };
  // Mistakes in the command line exit with 2, unlike the 1 of a file that fails to decode. A
  // second name is taken as the output, so it takes three names without -o to reach the "several
  // inputs" message. The short option -j is reported under its long name.
  const Case cases[] = {
      {"decode", 2, "no input file given"},
      {"decode --bogus art.mac", 2, "unknown option '--bogus'"},
      {"decode art.mac out.gif", 2, "cannot tell the format of 'out.gif'"},
      {"decode art.mac bare.pntg x.pbm", 2, "several inputs need -o DIR"},
      {"decode --format tiff art.mac", 2, "unknown format 'tiff'"},
      {"decode --format png art.mac out.pbm", 2, "is named as a PBM image, but this writes PNG images"},
      {"decode -o", 2, "needs a value"},
      {"decode -j 0 -o out art.mac", 2, "--jobs takes a number"},
      {"decode --jobs x -o out art.mac", 2, "--jobs takes a number"},
      {"decode --png-level 10 art.mac", 2, "--png-level takes a number from 0 to 9"},
      {"decode --help", 0, ""},
  };
  for (const Case& c : cases) {
    ToolRun run = pntg(dir, c.arguments);
    EXPECT_EQ(run.exit, c.exit) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
  }
  ToolRun help = pntg(dir, "decode --help");
  EXPECT_NE(help.out.find("usage: pntg decode"), std::string::npos);
  EXPECT_NE(help.out.find("png|pbm"), std::string::npos);
}

TEST_F(Decode, RealSamplesDecodeToPbm) {
  fs::path samples = pntg::test::macpaintSamplesDir();
  if (samples.empty()) GTEST_SKIP() << "no MacPaint samples beside the checkout";
  fs::path file = samples / "go-macpaint/header.mac";
  ToolRun run = pntg(dir, "decode '" + file.string() + "' -");
  ASSERT_EQ(run.exit, 0) << run.err;
  // The header is 11 bytes and the pixels 72 x 720 = 51840. This must hold before the count below,
  // which takes everything from offset 11 as pixels.
  ASSERT_EQ(run.out.size(), 11 + 51840u);
  size_t black = 0;
  // The cast stops a negative char from being sign-extended: 0x80 would count as 25 set bits
  // instead of 1. As 576 is a multiple of 8, rows have no padding bits to distort the total.
  for (size_t i = 11; i < run.out.size(); ++i) black += __builtin_popcount(static_cast<uint8_t>(run.out[i]));
  EXPECT_EQ(black, 5086u) << "the black pixels go-macpaint's own tests count";
}

}  // namespace
