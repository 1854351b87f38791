// Folders as inputs: every command that reads files walks them the same way,
// finding its inputs by content, and with -o DIR the outputs keep the
// inputs' folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/macpaint_builder.h"
#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::test::runPntg;
using pntg::test::ToolRun;

pntg::test::Rgb gradient(int x, int y) { return {uint8_t(x * 4), uint8_t(y * 4), 128}; }

// Files below the folder, as sorted relative paths.
std::vector<std::string> filesBelow(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) names.push_back(fs::relative(e.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// Two folders of old disks, each with a file named Untitled; a subfolder;
// and files that are not MacPaint files, which a walk passes over.
class Folders : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"d1/Untitled", "d2/Untitled", "d1/sub/Picture"})
      put(name, pntg::test::macpaintFile(pntg::test::lineArtImage(), pntg::test::MacPaintForm::Version2));
    put("d1/notes.txt", std::vector<uint8_t>(700, 'x'));
    pntg::test::writePnm(dir.file("d2/photo.ppm"), 64, 64, true, gradient);
  }
  void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(fs::path(dir.file(name)).parent_path());
    pntg::test::writeFile(dir.file(name), bytes);
  }
  pntg::test::ScratchDir dir;
};

TEST_F(Folders, DecodeKeepsTheFoldersOfItsInputs) {
  for (const char* operands : {"d1 d2", "d1/Untitled d2/Untitled d1/sub/Picture"}) {
    SCOPED_TRACE(operands);
    fs::remove_all(dir.file("out"));
    ToolRun run = runPntg(dir, std::string("decode -o out ") + operands);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(filesBelow(dir.file("out")),
              (std::vector<std::string>{"d1/Untitled.png", "d1/sub/Picture.png", "d2/Untitled.png"}));
  }
}

TEST_F(Folders, InfoAndShowWalkFoldersByContent) {
  ToolRun run = runPntg(dir, "info d1 d2");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out,
            "d1/Untitled: MacPaint image, 576 x 720, 1 bit per pixel, Run Length\n"
            "d1/sub/Picture: MacPaint image, 576 x 720, 1 bit per pixel, Run Length\n"
            "d2/Untitled: MacPaint image, 576 x 720, 1 bit per pixel, Run Length\n");
  // show takes the photograph too: any image the tool reads.
  run = runPntg(dir, "show --width 20 d2");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("d2/Untitled:\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("d2/photo.ppm:\n"), std::string::npos) << run.out;
}

TEST_F(Folders, EncodeAndResizeWalkImagesIntoTheOutputFolder) {
  // The output folder inside the walked folder is not walked: a second run
  // finds the same inputs.
  for (int pass = 0; pass < 2; ++pass) {
    ToolRun run = runPntg(dir, "encode -o d2/mac d2");
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(filesBelow(dir.file("d2/mac")), std::vector<std::string>{"d2/photo.mac"});
  }
  ToolRun run = runPntg(dir, "resize --width 8 -o small d2");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(filesBelow(dir.file("small")), std::vector<std::string>{"d2/photo.png"});
  run = runPntg(dir, "encode d2 out.mac");
  EXPECT_EQ(run.exit, 2);
  EXPECT_NE(run.err.find("a folder needs -o DIR"), std::string::npos) << run.err;
}

TEST_F(Folders, CollisionsAndFoldersWithNothingAreNamed) {
  put("d3/x.mac", pntg::test::macpaintFile(pntg::test::lineArtImage()));
  put("d3/x.pntg", pntg::test::macpaintFile(pntg::test::noiseImage()));
  fs::create_directories(dir.file("empty"));
  ToolRun run = runPntg(dir, "decode -o out d3 empty");
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.err.find("pntg: d3/x.pntg: its output out/d3/x.png would also be the output of d3/x.mac"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("pntg: empty: no MacPaint file in the folder"), std::string::npos) << run.err;
  EXPECT_EQ(filesBelow(dir.file("out")), std::vector<std::string>{"d3/x.png"});
}

TEST_F(Folders, UnreadableEntriesAreNamed) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  put("d1/locked", pntg::test::macpaintFile(pntg::test::lineArtImage()));
  fs::permissions(dir.file("d1/locked"), fs::perms::none);
  fs::permissions(dir.file("d1/sub"), fs::perms::none);
  ToolRun run = runPntg(dir, "info d1");
  fs::permissions(dir.file("d1/sub"), fs::perms::owner_all);
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.err.find("pntg: d1/locked: cannot open: Permission denied"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("pntg: d1/sub: cannot read the folder"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("d1/Untitled: MacPaint image"), std::string::npos) << run.out;
}

}  // namespace
