// The containers pntg encode writes, each read back by the peers that take
// it: MacBinary II by macutils' macsave, netpbm's macptopbm, ImageMagick and
// GraphicsMagick; the bare MacPaint file by macptopbm and GraphicsMagick
// (ImageMagick misreads bare files, netpbm's own among them); the module's
// bytes as they are.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::test::commandExists;
using pntg::test::ToolRun;
using Bytes = std::vector<uint8_t>;

// Runs a shell command line in the folder; true when it succeeds.
bool run(const pntg::test::ScratchDir& dir, const std::string& line) {
  return pntg::test::runCommand(dir, line).exit == 0;
}

uint32_t bigEndian32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

class Containers : public testing::Test {
 protected:
  void SetUp() override {
    // A grey ramp of 300 x 200: dithered, it packs to rows of every kind.
    std::string pgm = "P5\n300 200\n255\n";
    Bytes image(pgm.begin(), pgm.end());
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) image.push_back(uint8_t((x + y) * 255 / 499));
    pntg::test::writeFile(dir.file("ramp.pgm"), image);
    for (const char* container : {"macbinary", "bare", "module"}) {
      ToolRun run =
          pntg::test::runPntg(dir, std::string("encode --container ") + container + " ramp.pgm " + container + ".mac");
      ASSERT_EQ(run.exit, 0) << run.err;
    }
    ToolRun decoded = pntg::test::runPntg(dir, "decode --format pbm module.mac -");
    ASSERT_EQ(decoded.exit, 0) << decoded.err;
    pbm = decoded.out;
  }
  std::string contents(const std::string& name) const { return pntg::test::readFileText(dir.file(name)); }
  pntg::test::ScratchDir dir;
  std::string pbm;  // the page, as pntg decodes it
};

TEST_F(Containers, LayoutOfEachContainer) {
  const Bytes module = pntg::test::readFile(dir.file("module.mac")), bare = pntg::test::readFile(dir.file("bare.mac")),
              macbinary = pntg::test::readFile(dir.file("macbinary.mac"));
  // The module's 640 bytes and rows; bare is them without the first 128.
  ASSERT_GT(module.size(), 640u);
  EXPECT_EQ(Bytes(module.begin() + 128, module.end()), bare);
  EXPECT_EQ(bigEndian32(module, 83), 0u) << "the module leaves the data fork's length 0";
  // MacBinary II: the name, type and creator, the data fork's length, the
  // versions, and the data padded to 128 bytes.
  ASSERT_EQ(macbinary.size() % 128, 0u);
  ASSERT_GE(macbinary.size(), 128 + bare.size());
  EXPECT_EQ(macbinary[1], 13);
  EXPECT_EQ(std::string(macbinary.begin() + 2, macbinary.begin() + 15), "macbinary.mac");
  EXPECT_EQ(std::string(macbinary.begin() + 65, macbinary.begin() + 73), "PNTGMPNT");
  EXPECT_EQ(bigEndian32(macbinary, 83), bare.size());
  EXPECT_EQ(bigEndian32(macbinary, 87), 0u);
  EXPECT_EQ(macbinary[122], 129);
  EXPECT_EQ(macbinary[123], 129);
  EXPECT_EQ(Bytes(macbinary.begin() + 128, macbinary.begin() + 128 + long(bare.size())), bare);
  for (size_t i = 128 + bare.size(); i < macbinary.size(); ++i) ASSERT_EQ(macbinary[i], 0) << "padding at " << i;
  // The header's CRC, checked by Python's CRC-CCITT (XMODEM) when present.
  if (commandExists("python3")) {
    EXPECT_TRUE(run(dir,
                    "python3 -c \"import binascii,sys; h=open('macbinary.mac','rb').read(128); "
                    "sys.exit(binascii.crc_hqx(h[:124],0) != int.from_bytes(h[124:126],'big'))\""));
  }
  // On standard output the header names the input with .mac.
  EXPECT_TRUE(run(dir, pntg::test::shellQuote(PNTG_TOOL_PATH) + " encode ramp.pgm - >piped"));
  const Bytes piped = pntg::test::readFile(dir.file("piped"));
  ASSERT_GT(piped.size(), 128u);
  EXPECT_EQ(std::string(piped.begin() + 2, piped.begin() + 2 + piped[1]), "ramp.mac");
  // Every container decodes to the same page.
  for (const char* container : {"macbinary", "bare"}) {
    ToolRun back = pntg::test::runPntg(dir, std::string("decode --format pbm ") + container + ".mac -");
    EXPECT_EQ(back.out, pbm) << container;
  }
}

TEST_F(Containers, PeersReadThem) {
  struct Peer {
    const char* tool;
    const char* container;
    const char* line;  // container.mac -> out.pbm
  };
  const Peer peers[] = {
      {"macptopbm", "macbinary", "macptopbm macbinary.mac >out.pbm"},
      {"macptopbm", "bare", "macptopbm bare.mac >out.pbm"},
      {"gm", "macbinary", "gm convert mac:macbinary.mac pbm:out.pbm"},
      {"gm", "bare", "gm convert mac:bare.mac pbm:out.pbm"},
      {"convert", "macbinary", "convert mac:macbinary.mac pbm:out.pbm"},
  };
  for (const Peer& p : peers) {
    if (!commandExists(p.tool)) continue;
    SCOPED_TRACE(p.line);
    fs::remove(dir.file("out.pbm"));
    ASSERT_TRUE(run(dir, p.line));
    EXPECT_EQ(contents("out.pbm"), pbm);
  }
  // macutils' macsave takes the MacBinary file apart: its data fork is the
  // bare file. The module's own header, data fork length 0, it refuses.
  if (commandExists("macsave")) {
    ASSERT_TRUE(run(dir, "mkdir saved && cd saved && macsave -d <../macbinary.mac"));
    EXPECT_EQ(contents("saved/macbinary.mac.data"), contents("bare.mac"));
    EXPECT_FALSE(run(dir, "mkdir refused && cd refused && macsave -d <../module.mac && test -s module.mac.data"));
  }
}

TEST_F(Containers, UnknownContainerIsRefused) {
  ToolRun run = pntg::test::runPntg(dir, "encode --container zip ramp.pgm out.mac");
  EXPECT_EQ(run.exit, 2);
  EXPECT_NE(run.err.find("unknown container 'zip' (macbinary|bare|module)"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.file("out.mac")));
}

}  // namespace
