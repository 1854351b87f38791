// Outputs that exist already, recognised by their content: a file holding an
// image of another kind than the one being written is refused before
// anything is written, and replaced with --force; one of the same kind is
// written again.
#include <gtest/gtest.h>

#include "support/macpaint_builder.h"
#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::readFile;
using pntg::test::runPntg;
using pntg::test::ToolRun;

pntg::test::Rgb grey(int x, int y) { return {uint8_t(x * 8), uint8_t(y * 8), uint8_t(x * y)}; }

// The start of a JPEG file (SOI, a JFIF APP0 segment): the content is what
// tells the kind, so the rest of a photograph is not needed.
std::vector<uint8_t> jpegStart() {
  constexpr uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  std::vector<uint8_t> bytes(600, 0x55);
  std::copy(std::begin(kStart), std::end(kStart), bytes.begin());
  return bytes;
}

TEST(ExistingOutputs, AnotherKindIsRefusedUnlessForced) {
  pntg::test::ScratchDir dir;
  pntg::test::writeFile(dir.file("in.mac"), pntg::test::macpaintFile(pntg::test::lineArtImage()));
  pntg::test::writePnm(dir.file("in.ppm"), 32, 32, true, grey);
  pntg::test::writeFile(dir.file("other.mac"), pntg::test::macpaintFile(pntg::test::noiseImage()));
  ASSERT_EQ(runPntg(dir, "decode other.mac real.png").exit, 0);
  // Extension-less files, as a glob of photographs or files off old disks give them.
  const struct {
    const char* name;
    const char* title;
    std::vector<uint8_t> bytes;
  } existing[] = {
      {"Photo", "PNG image", readFile(dir.file("real.png"))},
      {"Snapshot", "JPEG image", jpegStart()},
      {"Hello", "MacPaint file",
       pntg::test::macpaintFile(pntg::test::noiseImage(), pntg::test::MacPaintForm::Version2)},
  };
  const struct {
    const char* command;  // with TARGET for the existing file
    const char* writes;
  } commands[] = {
      {"encode in.ppm TARGET", "MacPaint file"},
      {"decode --format png in.mac TARGET", "PNG image"},
      {"dither --format png in.ppm TARGET", "PNG image"},
      {"resize --format png --width 16 in.ppm TARGET", "PNG image"},
  };
  for (const auto& c : commands) {
    for (const auto& e : existing) {
      for (const char* force : {"", "--force ", "-f "}) {
        std::string command = c.command;
        command.replace(command.find("TARGET"), 6, e.name);
        command.insert(command.find(' ') + 1, force);
        SCOPED_TRACE(command);
        pntg::test::writeFile(dir.file(e.name), e.bytes);
        ToolRun run = runPntg(dir, command);
        const bool sameKind = std::string(c.writes) == e.title;
        if (sameKind || *force) {
          EXPECT_EQ(run.exit, 0) << run.err;
          EXPECT_NE(readFile(dir.file(e.name)), e.bytes) << "written";
        } else {
          EXPECT_EQ(run.exit, 2);
          EXPECT_NE(run.err.find(std::string("holds a ") + e.title), std::string::npos) << run.err;
          EXPECT_NE(run.err.find(std::string("replace it with a ") + c.writes), std::string::npos) << run.err;
          EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
          EXPECT_EQ(readFile(dir.file(e.name)), e.bytes) << "unchanged";
        }
      }
    }
  }
}

// A batch into a folder is refused whole, before any file is written, when
// one of its outputs holds another kind; text and other files that hold no
// image are replaced as before.
TEST(ExistingOutputs, ABatchIsRefusedBeforeItWrites) {
  pntg::test::ScratchDir dir;
  pntg::test::writeFile(dir.file("a.mac"), pntg::test::macpaintFile(pntg::test::lineArtImage()));
  pntg::test::writeFile(dir.file("b.mac"), pntg::test::macpaintFile(pntg::test::noiseImage()));
  std::filesystem::create_directories(dir.file("out"));
  pntg::test::writeFile(dir.file("out/b.png"), jpegStart());
  ToolRun run = runPntg(dir, "decode -j 1 -o out a.mac b.mac");
  EXPECT_EQ(run.exit, 2);
  EXPECT_NE(run.err.find("b.mac: 'out/b.png' holds a JPEG image, and this would replace it with a PNG image"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/a.png"))) << "nothing written";
  EXPECT_EQ(readFile(dir.file("out/b.png")), jpegStart());

  pntg::test::writeFile(dir.file("out/b.png"), std::vector<uint8_t>(100, 'x'));  // no image: replaced
  run = runPntg(dir, "decode -o out a.mac b.mac");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/a.png")));
}

}  // namespace
