// Containers walked like folders by the commands: the sample files and
// files made by netpbm's pbmtomacp, put in containers by independent tools
// (macutils' binhex and hexbin, zip, tar) and by the tests' StuffIt writer, decoded to
// the pixels macptopbm gives for the files themselves; entries named
// CONTAINER:Folder:Name on the command line; info's container paths; the
// outputs of -o DIR in the containers' folders; hostile containers refused
// with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::test::readFile;
using pntg::test::ToolRun;

class ArchiveWalk : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"binhex", "hexbin", "zip", "tar", "macptopbm", "pbmtomacp"})
      if (!pntg::test::commandExists(tool)) GTEST_SKIP() << tool << " is not installed";
    const auto samples = pntg::test::macpaintSamples();
    if (samples.size() < 3) GTEST_SKIP() << "no sample files";
    // Three samples and a picture of pbmtomacp's, in art/ and art/more/.
    run("mkdir -p art/more");
    for (size_t i = 0; i < 3; ++i) fs::copy_file(samples[i * 5], dir.path() / (i == 2 ? "art/more" : "art") / names[i]);
    run("pbmmake -gray 300 200 | pbmtomacp > art/more/" + names[3]);
  }
  void run(const std::string& line) {
    const ToolRun r = pntg::test::runCommand(dir, line);
    ASSERT_EQ(r.exit, 0) << line << ": " << r.err;
  }
  ToolRun pntg(const std::string& arguments) { return pntg::test::runPntg(dir, arguments); }
  // macptopbm's pixels of a file of art/.
  pntg::test::Picture expected(const std::string& path) {
    const ToolRun r = pntg::test::runCommand(dir, "macptopbm " + path + " 2>/dev/null");
    return pntg::test::readPnm(std::vector<uint8_t>(r.out.begin(), r.out.end()));
  }
  pntg::test::Picture decoded(const std::string& path) { return pntg::test::readPnm(readFile(dir.file(path))); }

  pntg::test::ScratchDir dir;
  const std::vector<std::string> names = {"First", "Second", "Third", "Made"};
  const std::vector<std::string> paths = {"art/First", "art/Second", "art/more/Third", "art/more/Made"};
};

TEST_F(ArchiveWalk, EveryContainerDecodesToMacptopbmsPixels) {
  run("cd art && zip -q -r ../art.zip . && tar -czf ../art.tgz . && tar -cJf ../art.txz .");
  // BinHex holds one file; StuffIt holds the folders as the zip does.
  run("cd art/more && binhex -d -t PNTG -c MPNT Made > ../../made.hqx");
  const std::string contents = R"([{"name": "First", "data": "art/First", "method": 2},
      {"name": "Second", "data": "art/Second", "method": 1},
      {"folder": "more", "items": [{"name": "Third", "data": "art/more/Third", "method": 0},
                                   {"name": "Made", "data": "art/more/Made", "method": 2}]}])";
  ASSERT_EQ(pntg::test::writeStuffIt(dir, "art.sit", contents).exit, 0);
  // The archive in MacBinary, as macutils' hexbin writes it from BinHex.
  run("binhex -d -t SIT! -c SIT! art.sit > sit.hqx && hexbin -s sit.hqx > art.sit.bin");
  struct Case {
    const char* container;
    std::vector<std::string> inner;  // of the entries, in paths, as the outputs are named
  } cases[] = {
      {"art.zip", {"First", "Second", "more/Third", "more/Made"}},
      {"art.tgz", {"First", "Second", "more/Third", "more/Made"}},
      {"art.txz", {"First", "Second", "more/Third", "more/Made"}},
      {"art.sit", {"First", "Second", "more/Third", "more/Made"}},
      {"art.sit.bin", {"art.sit/First", "art.sit/Second", "art.sit/more/Third", "art.sit/more/Made"}},
      {"made.hqx", {"", "", "", "Made"}},
  };
  for (const Case& c : cases) {
    const ToolRun r = pntg("decode --format pbm -o out " + std::string(c.container));
    ASSERT_EQ(r.exit, 0) << c.container << ": " << r.err;
    for (size_t i = 0; i < paths.size(); ++i) {
      if (c.inner[i].empty()) continue;
      const std::string output = "out/" + std::string(c.container) + "/" + c.inner[i] + ".pbm";
      const auto have = decoded(output);
      ASSERT_EQ(have.width, 576) << output;
      EXPECT_TRUE(have.pixels == expected(paths[i]).pixels) << output << " differs from macptopbm " << paths[i];
    }
    run("rm -r out");
  }
}

TEST_F(ArchiveWalk, EntriesAreNamedWithColonsEverywhere) {
  run("cd art && zip -q -r ../art.zip .");
  // info prints each entry's name, which every command takes back.
  const ToolRun listed = pntg("info art.zip");
  ASSERT_EQ(listed.exit, 0) << listed.err;
  EXPECT_NE(listed.out.find("art.zip:more:Third: MacPaint image"), std::string::npos) << listed.out;
  const ToolRun one = pntg("info art.zip:more:Third");
  EXPECT_EQ(one.exit, 0) << one.err;
  EXPECT_EQ(one.out.rfind("art.zip:more:Third: MacPaint image", 0), 0u) << one.out;
  const ToolRun folder = pntg("info art.zip:more");
  EXPECT_EQ(std::count(folder.out.begin(), folder.out.end(), '\n'), 2) << folder.out;
  // One entry decoded without -o DIR is named after it.
  ASSERT_EQ(pntg("decode art.zip:more:Third").exit, 0);
  EXPECT_TRUE(decoded("Third.png").pixels.empty()) << "a PNG, not a netpbm file";
  EXPECT_TRUE(fs::exists(dir.path() / "Third.png"));
  EXPECT_EQ(pntg("decode art.zip:more:Made made.pbm").exit, 0);
  EXPECT_TRUE(decoded("made.pbm").pixels == expected("art/more/Made").pixels);
  const ToolRun shown = pntg("show --width 40 art.zip:First");
  EXPECT_EQ(shown.exit, 0) << shown.err;
  // A name that is not there, and several files where one is wanted.
  const ToolRun missing = pntg("info art.zip:Nothing");
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("no entry Nothing in this zip or tar archive"), std::string::npos) << missing.err;
  run("echo text > notes && zip -q notes.zip notes");
  const ToolRun none = pntg("info notes.zip");
  EXPECT_EQ(none.exit, 1);
  EXPECT_NE(none.err.find("notes.zip: no MacPaint file in this zip or tar archive"), std::string::npos) << none.err;
  const ToolRun several = pntg("decode art.zip");
  EXPECT_EQ(several.exit, 2);
  EXPECT_NE(several.err.find("holds 4 MacPaint files: give -o DIR"), std::string::npos) << several.err;
}

TEST_F(ArchiveWalk, InfoJsonGivesEachEntrysContainerPath) {
  const std::string contents = R"([{"folder": "Caf\u00e9", "items": [{"name": "Pic", "data": "art/First", "method": 1,
                                  "created": 2000000000, "modified": 2000000060}]}])";
  ASSERT_EQ(pntg::test::writeStuffIt(dir, "named.sit", contents).exit, 0);
  run("mkdir -p in && cp named.sit in/");
  const ToolRun json = pntg("info --json in");
  ASSERT_EQ(json.exit, 0) << json.err;
  // The Mac Roman name decoded to UTF-8.
  EXPECT_NE(json.out.find("{\"file\": \"in/named.sit:Caf\xc3\xa9:Pic\", \"container\": \"in/named.sit\", "
                          "\"entry\": \"Caf\xc3\xa9:Pic\", \"finder\": {\"type\": \"PNTG\", \"creator\": \"MPNT\", "
                          "\"created\": \"1967-05-18 03:33:20\""),
            std::string::npos)
      << json.out;
}

TEST_F(ArchiveWalk, SheetMakesAGalleryOfAContainerInOneCommand) {
  run("cd art && tar -czf ../art.tgz .");
  const ToolRun r = pntg("sheet art.tgz --html gallery");
  ASSERT_EQ(r.exit, 0) << r.err;
  const std::string index = pntg::test::readFileText(dir.file("gallery/index.html"));
  EXPECT_NE(index.find("<h1>4 MacPaint pictures</h1>"), std::string::npos) << index;
  for (const std::string& name : names) EXPECT_NE(index.find(">" + name + "</div>"), std::string::npos) << name;
}

TEST_F(ArchiveWalk, HostileContainersAreRefusedWithAMessage) {
  // 300 MB of zeros in a zip of 300 KB: more than one entry may hold.
  run("head -c 300000000 /dev/zero | zip -q bomb.zip -");
  // A BinHex file whose data fork's CRC fails (one character changed).
  run("cd art && binhex -d -R -t PNTG -c MPNT First > ../first.hqx");
  std::string hqx = pntg::test::readFileText(dir.file("first.hqx"));
  const size_t data = hqx.find("\n:") + 400;
  hqx[data] = hqx[data] == '!' ? '"' : '!';
  pntg::test::writeFile(dir.file("bad.hqx"), std::vector<uint8_t>(hqx.begin(), hqx.end()));
  // BinHex inside BinHex, nine deep.
  run("cp first.hqx n0 && for i in 1 2 3 4 5 6 7 8 9; do binhex -d n$((i - 1)) > n$i; done");
  struct Case {
    const char* arguments;
    int exit;
    const char* message;
  } cases[] = {
      {"info bomb.zip", 1, "bomb.zip: archive: - would take 287 MB, more than the 256 MB"},
      {"info bad.hqx", 1, "bad.hqx: BinHex: the CRC of the data fork is 0x"},
      {"info n9", 1, "containers nested more than 8 deep"},
      {"info n7", 0, ""},
  };
  for (const Case& c : cases) {
    const ToolRun r = pntg(c.arguments);
    EXPECT_EQ(r.exit, c.exit) << c.arguments << ": " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.arguments << ": have " << r.err;
  }
  // On request the damaged file is read all the same, with a warning.
  const ToolRun salvaged = pntg("decode --salvage bad.hqx bad.png");
  EXPECT_EQ(salvaged.exit, 0) << salvaged.err;
  EXPECT_NE(salvaged.err.find("the CRC of the data fork is 0x"), std::string::npos) << salvaged.err;
}

}  // namespace
