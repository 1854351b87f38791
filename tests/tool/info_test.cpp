// pntg info, plain, --verbose and --json, on real files of each form and on
// damaged ones.
#include <gtest/gtest.h>

#include "support/macpaint_builder.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::test::ToolRun;

// One sample with what three runs of the tool must print for it. The strings are compared as raw
// text, so a change of spacing or quoting in the output breaks them as surely as a change of
// value.
struct InfoCase {
  const char* name;
  const char* sample;               // in the MacPaint samples folder
  // Each entry is searched for on its own, so order doesn't matter. A key that could occur twice
  // is pinned by its neighbour: "version": 1 stands in one entry with "crc" to mean the MacBinary
  // version, not the MacPaint one.
  std::vector<std::string> fields;  // as --json prints them
  const char* verbose;              // a line of --verbose
  const char* line;                 // what plain info adds after "Run Length", "" for nothing
};

TEST(Info, FieldsOfBareMacBinaryAndDamagedSamples) {
  fs::path samples = pntg::test::macpaintSamplesDir();
  if (samples.empty()) GTEST_SKIP() << "needs the outside samples";
  // The image is 576 x 720, or 414720 pixels, so 5086 black ones give 0.01226, printed as 0.0123.
  // In the last case rows count from 0: rows 0 and 1 decode, hence "rowsDecoded" 2, and row 2 is
  // the one refused. A row is 576 / 8 = 72 bytes unpacked.
  const InfoCase cases[] = {
      {"bare version 2",
       "go-macpaint/noheader.mac",
       {"\"form\": \"bare\"", "\"macbinary\": null", "\"version\": 2", "\"patterns\": false", "\"packing\": \"rows\"",
        "\"trailingBytes\": 0", "\"rowsDecoded\": 720", "\"decodes\": true",
        "\"blackShare\": 0.0123"},  // 5086 black pixels
       "  form:            bare, MacPaint version 2\n",
       ""},
      {"bare version 0",
       "twelvemonkeys/MARBLES.MAC",
       {"\"form\": \"bare\"", "\"version\": 0", "\"patterns\": false", "\"blackShare\": 0.2826"},
       "  packing:         row by row\n",
       ""},
      {"MacBinary I with junk after the rows",
       "macpaint-js/CHRISTIE.MAC",
       {"\"form\": \"macbinary\"", "\"version\": 1, \"crc\": \"none\"", "\"name\": \"Christie Brinkley\"",
        "\"type\": \"PNTG\"", "\"creator\": \"MPNT\"", "\"created\": \"1985-10-12 20:45:52\"",
        "\"dataForkBytes\": 33280", "\"resourceForkBytes\": 0", "\"patterns\": true", "\"trailingBytes\": 248",
        "\"blackShare\": 0.3992"},
       "  data fork:       33280 bytes\n",
       ""},
      {"MacBinary with a resource fork",
       "macpaint-js/FEMHEAD1.MAC",
       {"\"dataForkBytes\": 24457", "\"resourceForkBytes\": 378", "\"version\": 3"},
       "  resource fork:   378 bytes\n",
       ""},
      {"packed as one stream",
       "macpaint_png/DonHo_4.mac",
       {"\"packing\": \"stream\"", "\"crossings\": 609", "\"rowsDecoded\": 2", "\"rowsRecovered\": 720",
        "\"decodes\": false", "\"dataForkBytes\": 47906", "\"blackShare\": 0.4815"},
       "  data fork:       47906 bytes (the file holds 47778)\n",
       "; will not decode: corrupt image data: row 2 packs to more than 72 bytes"},
  };
  for (const InfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case lets every sample go by the name in.mac, which the plain line
    // below begins with.
    pntg::test::ScratchDir dir;
    pntg::test::writeFile(dir.file("in.mac"), pntg::test::readFile(samples / c.sample));
    ToolRun json = pntg::test::runPntg(dir, "info --json in.mac");
    // Exit status 0 is expected even of the sample whose rows don't decode: info reports that as a
    // finding, not as a failure of its own.
    EXPECT_EQ(json.exit, 0) << json.err;
    for (const std::string& field : c.fields)
      EXPECT_NE(json.out.find(field), std::string::npos) << field << "\n" << json.out;
    ToolRun verbose = pntg::test::runPntg(dir, "info --verbose in.mac");
    EXPECT_NE(verbose.out.find(c.verbose), std::string::npos) << verbose.out;
    ToolRun line = pntg::test::runPntg(dir, "info in.mac");
    EXPECT_EQ(line.exit, 0);
    // Comparing the position with 0 anchors the match at the start of the output, unlike the
    // searches above, which accept any position.
    EXPECT_EQ(line.out.find("in.mac: MacPaint image, 576 x 720, 1 bit per pixel, Run Length" + std::string(c.line)), 0u)
        << line.out;
  }
}

// A MacBinary II header of the builder's test file; its CRC over bytes
// 0..123 (CRC-16/XMODEM) is 0x4D4B, as python3 -c "import binascii;
// print(hex(binascii.crc_hqx(header[:124], 0)))" computes it.
std::vector<uint8_t> macBinaryII(uint16_t crc) {
  std::vector<uint8_t> file = pntg::test::macpaintFile(pntg::test::lineArtImage());
  // Bytes 122 and 123 hold the version of MacBinary that wrote the header and the lowest one able
  // to read it; 129 means MacBinary II. Both lie within the bytes the CRC covers, so changing
  // them, or the header the builder makes, calls for a new constant in the test.
  file[122] = 129;
  file[123] = 129;
  // The CRC is stored high byte first: 0x4D4B puts 0x4D at 124 and 0x4B at 125.
  file[124] = static_cast<uint8_t>(crc >> 8);
  file[125] = static_cast<uint8_t>(crc);
  return file;
}

TEST(Info, MacBinaryIICrcAndCutFiles) {
  pntg::test::ScratchDir dir;
  pntg::test::writeFile(dir.file("right.mac"), macBinaryII(0x4D4B));
  // One more than the right value, so the two files differ in byte 125 alone and only the CRC
  // verdict may change.
  pntg::test::writeFile(dir.file("wrong.mac"), macBinaryII(0x4D4C));
  std::vector<uint8_t> cut = pntg::test::macpaintFile(pntg::test::lineArtImage(), pntg::test::MacPaintForm::Version2);
  // Half the file ends partway through the image. The expected message stops before the row
  // number, which depends on how the picture packs.
  cut.resize(cut.size() / 2);
  pntg::test::writeFile(dir.file("cut.mac"), cut);
  pntg::test::writeFile(dir.file("text.mac"), std::vector<uint8_t>(700, 'x'));
  const struct {
    const char* file;
    const char* json;
    const char* verbose;
  } cases[] = {
      {"right.mac", "\"version\": 2, \"crc\": \"right\"",
       "  form:            MacBinary II (CRC right), MacPaint version 2\n"},
      {"wrong.mac", "\"version\": 2, \"crc\": \"wrong\"",
       "  form:            MacBinary II (CRC wrong), MacPaint version 2\n"},
      {"cut.mac", "\"packing\": \"truncated\"", "; will not decode: truncated: the image data ends in row "},
      {"text.mac", "\"macpaint\": false, \"error\": \"not a MacPaint file (ERR_FILE_FORMAT)\"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ToolRun json = pntg::test::runPntg(dir, std::string("info --json ") + c.file);
    EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
    ToolRun verbose = pntg::test::runPntg(dir, std::string("info -v ") + c.file);
    // Both streams are joined, so the text counts whichever one the tool prints it on.
    EXPECT_NE((verbose.out + verbose.err).find(c.verbose), std::string::npos) << verbose.out << verbose.err;
  }
  // One array for several files, the failures in it as objects; the exit
  // status says one was not a MacPaint file.
  ToolRun all = pntg::test::runPntg(dir, "info --json right.mac text.mac cut.mac");
  EXPECT_EQ(all.exit, 1);
  EXPECT_EQ(all.out.front(), '[');
  // A rough check of the array's shape that needs no outside program; the full parse follows where
  // python3 is installed.
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '{') - std::count(all.out.begin(), all.out.end(), '}'), 0);
  if (pntg::test::commandExists("python3")) {
    pntg::test::writeFile(dir.file("all.json"), std::vector<uint8_t>(all.out.begin(), all.out.end()));
    // The single quotes keep the shell from touching the double quotes inside the program. The
    // count is 3 because the failed file has its own element, and print adds the newline.
    ToolRun parsed = pntg::test::runCommand(dir, "python3 -c 'import json; print(len(json.load(open(\"all.json\"))))'");
    EXPECT_EQ(parsed.out, "3\n") << parsed.err;
  }
}

// The padding of a MacBinary file's forks to 128 bytes belongs to the
// file: the tool's own output has no trailing bytes, and bytes past the
// padding are counted.
TEST(Info, MacBinaryPaddingIsNotTrailing) {
  pntg::test::ScratchDir dir;
  pntg::test::writeFile(dir.file("art.mac"), pntg::test::macpaintFile(pntg::test::lineArtImage()));
  // Decoding and encoding again makes own.mac a file written by the tool rather than by the
  // builder. Both steps are asserted because the rest has nothing to read without them.
  ASSERT_EQ(pntg::test::runPntg(dir, "decode art.mac art.pbm").exit, 0);
  ASSERT_EQ(pntg::test::runPntg(dir, "encode art.pbm own.mac").exit, 0);
  std::vector<uint8_t> bytes = pntg::test::readFile(dir.file("own.mac"));
  // Without a whole number of 128-byte blocks here, the count of 0 below would say nothing about
  // padding.
  ASSERT_EQ(bytes.size() % 128, 0u) << "padded";
  ToolRun own = pntg::test::runPntg(dir, "info --json own.mac");
  EXPECT_NE(own.out.find("\"trailingBytes\": 0,"), std::string::npos) << own.out;
  // The file is now 5 bytes past a multiple of 128, and just those 5 should be counted, with none
  // of the padding before them.
  bytes.insert(bytes.end(), 5, 0xAA);
  pntg::test::writeFile(dir.file("more.mac"), bytes);
  ToolRun more = pntg::test::runPntg(dir, "info --json more.mac");
  // The comma closes the number; without it, a count of 50 or 512 would match too.
  EXPECT_NE(more.out.find("\"trailingBytes\": 5,"), std::string::npos) << more.out;
}

}  // namespace
