// Standard input and output as every command meets them: what a command
// gives for `cat FILE | pntg CMD -` is what it gives for `pntg CMD FILE`,
// and a command whose standard output cannot be written fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/macpaint_builder.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::readFileText;
using pntg::test::runCommand;
using pntg::test::runPntg;
using pntg::test::ToolRun;

// A noise picture packed as one-byte literals throughout: 104,192 bytes,
// the longest bare MacPaint file there is.
std::vector<uint8_t> longestMacPaintFile() {
  const std::vector<uint8_t> image = pntg::test::noiseImage();
  const std::vector<uint8_t> header = pntg::test::macpaintHeader(pntg::test::MacPaintForm::Version2);
  std::vector<uint8_t> file(header.size() + 2 * image.size(), 0);
  std::copy(header.begin(), header.end(), file.begin());
  for (size_t at = 0; at < image.size(); ++at) file[header.size() + 2 * at + 1] = image[at];
  return file;
}

// A colour noise picture as a raw PPM of 120,015 bytes, which the tool turns
// into a PNG of nearly the same size.
std::vector<uint8_t> noisePpm() {
  std::string header = "P6\n200 200\n255\n";
  std::vector<uint8_t> ppm(header.begin(), header.end());
  uint32_t state = 2463534242u;
  for (int i = 0; i < 200 * 200 * 3; ++i) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    ppm.push_back(static_cast<uint8_t>(state));
  }
  return ppm;
}

// Every command that reads "-", on the longest MacPaint file and a PNG of
// more than 64 KB: the same output from a pipe as from the file. IN and OUT
// stand for the input and the output. The file is named "standard input",
// the name the tool gives "-", so that labels and names agree.
TEST(StandardStreams, PipedInputGivesWhatTheFileGives) {
  pntg::test::ScratchDir dir;
  const std::string file = "standard input";
  pntg::test::writeFile(dir.file("literal.mac"), longestMacPaintFile());
  ASSERT_EQ(longestMacPaintFile().size(), 104192u);
  pntg::test::writeFile(dir.file("noise.ppm"), noisePpm());
  ASSERT_EQ(runPntg(dir, "resize --scale 1 noise.ppm noise.png").exit, 0);
  ASSERT_GT(readFileText(dir.file("noise.png")).size(), 64u * 1024);
  struct Case {
    const char* input;  // literal.mac or noise.png
    std::string command;
    bool toFile;  // OUT is a file, else standard output is compared
  } cases[] = {
      {"literal.mac", "info -v IN", false},
      {"literal.mac", "info --json IN", false},
      {"literal.mac", "decode IN OUT.png", true},
      {"literal.mac", "decode IN -", false},
      {"literal.mac", "show --width 40 IN", false},
      {"literal.mac", "sheet IN -o OUT.png", true},
      {"noise.png", "encode --container bare IN OUT.mac", true},
      {"noise.png", "dither --colors 4 IN OUT.png", true},
      {"noise.png", "resize --scale 0.5 IN OUT.png", true},
      {"noise.png", "show --width 40 IN", false},
  };
  auto expand = [](std::string command, const std::string& in, const std::string& out) {
    for (size_t at; (at = command.find("IN")) != std::string::npos;) command.replace(at, 2, in);
    for (size_t at; (at = command.find("OUT")) != std::string::npos;) command.replace(at, 3, out);
    return command;
  };
  for (const Case& c : cases) {
    ASSERT_EQ(runCommand(dir, std::string("cp ") + c.input + " '" + file + "'").exit, 0);
    ToolRun named = runPntg(dir, expand(c.command, "'" + file + "'", "named"));
    ToolRun piped = runPntg(dir, expand(c.command, "-", "piped") + " < " + c.input);
    EXPECT_EQ(named.exit, 0) << c.command << ": " << named.err;
    EXPECT_EQ(piped.exit, named.exit) << c.command << ": " << piped.err;
    EXPECT_EQ(piped.err, named.err) << c.command;
    if (c.toFile) {
      const std::string extension = c.command.substr(c.command.find("OUT") + 3, 4);
      const std::string a = readFileText(dir.file("named" + extension)),
                        b = readFileText(dir.file("piped" + extension));
      EXPECT_FALSE(a.empty()) << c.command;
      EXPECT_TRUE(a == b) << c.command << ": the outputs differ";
    } else {
      std::string out = piped.out;
      // info names its input; the rest must agree byte for byte.
      for (size_t at; (at = out.find("\"-\"")) != std::string::npos;) out.replace(at, 3, "\"" + file + "\"");
      if (out.rfind("-: ", 0) == 0) out.replace(0, 1, file);
      EXPECT_FALSE(named.out.empty()) << c.command;
      EXPECT_TRUE(out == named.out) << c.command << ": the outputs differ";
    }
  }
}

// Standard output full or closed: a command that writes there fails with a
// message, whatever it writes (help, details, a picture, an image).
TEST(StandardStreams, UnwritableStandardOutputFails) {
  pntg::test::ScratchDir dir;
  pntg::test::writeFile(dir.file("page.mac"), pntg::test::macpaintFile(pntg::test::lineArtImage()));
  const char* commands[] = {
      "--help",        "--version",         "info --help",         "info page.mac", "info --json page.mac",
      "show page.mac", "decode page.mac -", "sheet page.mac -o -",
  };
  for (const char* command : commands) {
    for (const char* redirect : {" > /dev/full", " >&-"}) {
      ToolRun run = runPntg(dir, std::string(command) + redirect);
      EXPECT_EQ(run.exit, 1) << command << redirect;
      EXPECT_NE(run.err.find("pntg: "), std::string::npos) << command << redirect << ": " << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << command << redirect << ": one message: " << run.err;
    }
  }
}

}  // namespace
