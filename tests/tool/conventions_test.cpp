// What every pntg command shares: the option syntax, --help and --version,
// standard input and output as "-", output names that cannot be mistaken
// for an input image, and progress only where a person sees it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/macpaint_builder.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::test::readFileText;
using pntg::test::runPntg;
using pntg::test::shellQuote;
using pntg::test::ToolRun;

const char* const kCommands[] = {"info", "decode", "encode", "dither", "resize", "show", "patterns", "sheet"};

// A 16 x 8 PBM: black left half.
std::vector<uint8_t> smallPbm() {
  std::string text = "P4\n16 8\n";
  for (int y = 0; y < 8; ++y) text += std::string("\xff\x00", 2);
  return {text.begin(), text.end()};
}

// Runs a shell command line in the folder, $PNTG being the tool; its exit
// status.
int shell(const pntg::test::ScratchDir& dir, const std::string& line) {
  const std::string command = "cd " + shellQuote(dir.path().string()) + " && PNTG=" + shellQuote(PNTG_TOOL_PATH) +
                              " && " + line + " 2>/dev/null";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Conventions : public testing::Test {
 protected:
  void SetUp() override {
    pntg::test::writeFile(dir.file("a.pbm"), smallPbm());
    pntg::test::writeFile(dir.file("b.pbm"), smallPbm());
    pntg::test::writeFile(dir.file("art.mac"), pntg::test::macpaintFile(pntg::test::lineArtImage()));
  }
  ToolRun pntg(const std::string& arguments) const { return runPntg(dir, arguments); }
  pntg::test::ScratchDir dir;
};

TEST_F(Conventions, HelpNamesEveryOptionWithinEightyColumns) {
  for (const char* command : kCommands) {
    ToolRun run = pntg(std::string(command) + " --help");
    EXPECT_EQ(run.exit, 0) << command;
    EXPECT_NE(run.out.find(std::string("usage: pntg ") + command), std::string::npos) << command;
    for (const char* option : {"--help", "--version"})
      EXPECT_NE(run.out.find(option), std::string::npos) << command << " --help lacks " << option;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << command << ": " << line;
    // -h is the same text.
    EXPECT_EQ(pntg(std::string(command) + " -h").out, run.out) << command;
  }
  for (const char* command : {"encode", "dither"}) {
    const std::string help = pntg(std::string(command) + " --help").out;
    for (const char* extension : {"png", "pbm", "pgm", "ppm"})
      EXPECT_NE(help.find(extension), std::string::npos) << command << " --help lacks " << extension;
  }
}

TEST_F(Conventions, VersionEverywhere) {
  for (const std::string arguments : {"--version", "encode --version", "decode --version", "info --version"}) {
    ToolRun run = pntg(arguments);
    EXPECT_EQ(run.exit, 0) << arguments;
    EXPECT_EQ(run.out.rfind("pntg ", 0), 0u) << arguments << ": " << run.out;
  }
}

TEST_F(Conventions, OptionSyntax) {
  struct Case {
    const char* arguments;
    int exit;
    const char* message;  // on standard error
  };
  const Case cases[] = {
      {"encode --dither=none a.pbm a.mac", 0, ""},
      {"encode --dither none a.pbm a.mac", 0, ""},
      {"encode -oout a.pbm", 0, ""},
      {"encode -o=out a.pbm", 0, ""},  // a short option's value is what follows it: the folder "=out"
      {"encode --output-dir=out2 a.pbm b.pbm", 0, ""},
      {"encode --fit --stretch a.pbm", 2, "options '--fit' and '--stretch' cannot be given together"},
      {"encode --fit --fit a.pbm a.mac", 0, ""},
      {"encode --progress --quiet a.pbm", 2, "cannot be given together"},
      {"encode --dither=bogus a.pbm", 2, "unknown dither method 'bogus'"},
      {"encode --dither", 2, "option '--dither' needs a value (METHOD)"},
      {"encode --fit=yes a.pbm", 2, "option '--fit' takes no value"},
      {"encode --help=x", 2, "option '--help' takes no value"},
      {"encode --bogus a.pbm", 2, "unknown option '--bogus'"},
      {"encode -Z a.pbm", 2, "unknown option '-Z'"},
      {"info -- -x.mac", 1, "-x.mac: no such file"},
      {"decode --jobs=0 -o out art.mac", 2, "--jobs takes a number"},
  };
  for (const Case& c : cases) {
    ToolRun run = pntg(c.arguments);
    EXPECT_EQ(run.exit, c.exit) << c.arguments << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
  }
  EXPECT_TRUE(fs::exists(dir.file("out/a.mac")));
  EXPECT_TRUE(fs::exists(dir.file("=out/a.mac")));
  EXPECT_TRUE(fs::exists(dir.file("out2/b.mac")));
  // After "--" a name that starts with a dash is a file.
  fs::copy_file(dir.file("a.pbm"), dir.file("-dash.pbm"));
  ToolRun run = pntg("encode -- -dash.pbm");
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_TRUE(fs::exists(dir.file("-dash.mac")));
}

// An output named like an image the tool reads is never overwritten with
// another kind of file: the mistake of a shell glob that matched two images.
TEST_F(Conventions, OutputNamedAsAnotherKindIsRefused) {
  const char* const images[] = {"png",  "pbm", "pgm", "ppm",  "pnm",  "pam", "jpg",
                                "jpeg", "gif", "tif", "tiff", "webp", "bmp", "PNG"};
  for (const char* extension : images) {
    const std::string out = std::string("b.") + extension;
    pntg::test::writeFile(dir.file(out), {'k', 'e', 'e', 'p'});
    ToolRun run = pntg("encode a.pbm " + out);
    EXPECT_EQ(run.exit, 2) << out;
    EXPECT_NE(run.err.find("-o DIR"), std::string::npos) << out << ": " << run.err;
    EXPECT_EQ(readFileText(dir.file(out)), "keep") << out;
  }
  // The same rule for decode and dither: an output named as MacPaint or as
  // another image format than the one written.
  struct Case {
    const char* arguments;
    const char* message;
  };
  const Case cases[] = {
      {"decode art.mac copy.mac", "cannot tell the format of 'copy.mac'"},
      {"decode --format png art.mac copy.mac", "'copy.mac' is named as a MacPaint file, but this writes PNG images"},
      {"decode --format pbm art.mac out.png", "named as a PNG image, but this writes PBM images"},
      {"dither --format png a.pbm out.ppm", "named as a PPM image, but this writes PNG images"},
  };
  for (const Case& c : cases) {
    ToolRun run = pntg(c.arguments);
    EXPECT_EQ(run.exit, 2) << c.arguments;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << ": " << run.err;
  }
  // An extension of no format written is one mistake with one message,
  // whichever command writes the image.
  for (const char* command : {"decode art.mac", "dither a.pbm", "resize --scale 0.5 a.pbm"}) {
    ToolRun run = pntg(std::string(command) + " out.xyz");
    EXPECT_EQ(run.exit, 2) << command;
    EXPECT_NE(run.err.find("cannot tell the format of 'out.xyz' from its extension (.png, .pbm, .pgm, .ppm, .pnm); "
                           "give --format"),
              std::string::npos)
        << command << ": " << run.err;
  }
  // Names that say nothing of their kind, and .pnm for any netpbm image, are fine.
  EXPECT_EQ(pntg("encode a.pbm picture").exit, 0);
  EXPECT_EQ(pntg("decode --format pbm art.mac art.pnm").exit, 0);
}

TEST_F(Conventions, StandardInputAndOutput) {
  // decode: MacPaint in on standard input, PBM or PNG out on standard output.
  ToolRun pbm = pntg("decode - - <art.mac");
  EXPECT_EQ(pbm.exit, 0) << pbm.err;
  const std::vector<uint8_t> image = pntg::test::lineArtImage();
  EXPECT_EQ(pbm.out, "P4\n576 720\n" + std::string(image.begin(), image.end()));
  ToolRun implied = pntg("decode - <art.mac");  // standard input to standard output: PBM too
  EXPECT_EQ(implied.exit, 0) << implied.err;
  EXPECT_EQ(implied.out, pbm.out);
  ToolRun png = pntg("decode --format png - <art.mac");
  EXPECT_EQ(png.exit, 0) << png.err;
  EXPECT_EQ(png.out.substr(1, 3), "PNG");
  // info on standard input.
  ToolRun info = pntg("info - <art.mac");
  EXPECT_EQ(info.exit, 0) << info.err;
  EXPECT_NE(info.out.find("-: MacPaint image, 576 x 720"), std::string::npos) << info.out;
  // encode: an image piped in, the MacPaint file piped out, and decoded back.
  EXPECT_EQ(shell(dir, "$PNTG encode - - <a.pbm >piped.mac"), 0);
  EXPECT_EQ(pntg("encode a.pbm file.mac").exit, 0);
  const std::string piped = readFileText(dir.file("piped.mac")), file = readFileText(dir.file("file.mac"));
  ASSERT_EQ(piped.size(), file.size());
  EXPECT_EQ(piped.substr(128), file.substr(128)) << "the same image data whichever way it came";
  EXPECT_EQ(shell(dir, "$PNTG encode - - <a.pbm | $PNTG decode - - >chain.pbm"), 0);
  EXPECT_EQ(readFileText(dir.file("chain.pbm")).size(), 11 + 72u * 720);
  // Standard output is netpbm for every command unless --format says
  // otherwise: the smallest of PBM, PGM and PPM; -o DIR names standard input
  // "stdin".
  const struct {
    const char* command;
    const char* start;
  } toStandardOutput[] = {{"dither - - <a.pbm", "P4\n16 8\n"},       {"dither --colors 4 a.pbm -", "P5\n16 8\n"},
                          {"resize --width 8 a.pbm -", "P4\n8 4\n"}, {"sheet art.mac -o -", "P5\n"},
                          {"patterns patterned.mac -", "P5\n"},      {"dither --format png a.pbm -", "\x89PNG"}};
  pntg::test::writeFile(dir.file("patterned.mac"),
                        pntg::test::macpaintFile(pntg::test::lineArtImage(), pntg::test::MacPaintForm::MacBinary,
                                                 pntg::test::packRow, 0x55));
  for (const auto& p : toStandardOutput) {
    ToolRun run = pntg(p.command);
    EXPECT_EQ(run.exit, 0) << p.command << ": " << run.err;
    EXPECT_EQ(run.out.substr(0, std::strlen(p.start)), p.start) << p.command;
  }
  EXPECT_EQ(pntg("encode -o dir - <a.pbm").exit, 0);
  EXPECT_TRUE(fs::exists(dir.file("dir/stdin.mac")));
  // Empty standard input is a failure, not an empty image.
  ToolRun empty = pntg("encode - - </dev/null");
  EXPECT_EQ(empty.exit, 1);
  EXPECT_NE(empty.err.find("pntg: -: "), std::string::npos) << empty.err;
}

// Runs a shell command line under a pseudo-terminal (util-linux script):
// what the terminal showed, standard error included.
std::string underTerminal(const pntg::test::ScratchDir& dir, const std::string& command) {
  const std::string typescript = dir.file(".typescript");
  const std::string line = "cd " + shellQuote(dir.path().string()) + " && script -qfec " + shellQuote(command) + " " +
                           shellQuote(typescript) + " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) return "";
  std::string shown = readFileText(typescript);
  fs::remove(typescript);
  return shown;
}

// Image bytes for a terminal are refused as bad usage before any work: the
// sheet would otherwise decode every file first.
TEST_F(Conventions, BinaryOutputToATerminalIsRefusedFirst) {
  if (!pntg::test::commandExists("script")) GTEST_SKIP() << "script (util-linux) is missing";
  const std::string tool = shellQuote(PNTG_TOOL_PATH);
  for (const char* command : {"decode art.mac -", "encode a.pbm -", "dither --format pbm a.pbm -",
                              "resize --format pbm --width 4 a.pbm -", "sheet missing.mac -o -"}) {
    SCOPED_TRACE(command);
    const std::string shown = underTerminal(dir, tool + " " + command + "; echo exit $?");
    EXPECT_NE(shown.find("standard output is a terminal"), std::string::npos) << shown;
    EXPECT_NE(shown.find("exit 2"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("pntg: missing.mac"), std::string::npos) << "no file looked at: " << shown;
  }
}

// "pntg help CMD" is "pntg CMD --help"; a mistyped command, option or
// value is answered with the name meant, and names of methods, formats and
// containers are taken case aside.
TEST_F(Conventions, HelpAndDidYouMean) {
  for (const char* command : kCommands) {
    SCOPED_TRACE(command);
    ToolRun help = pntg(std::string("help ") + command), own = pntg(std::string(command) + " --help");
    EXPECT_EQ(help.exit, 0);
    EXPECT_EQ(help.out, own.out);
  }
  const struct {
    const char* arguments;
    const char* answer;
  } slips[] = {
      {"--versoin", "unknown command '--versoin'; did you mean '--version'?"},
      {"decdoe art.mac", "unknown command 'decdoe'; did you mean 'decode'?"},
      {"help shwo", "unknown command 'shwo'; did you mean 'show'?"},
      {"decode --fromat png art.mac", "unknown option '--fromat'; did you mean '--format'?"},
      {"info --jsno art.mac", "unknown option '--jsno'; did you mean '--json'?"},
      {"frobnicate", "unknown command 'frobnicate' (see pntg --help)"},
      {"decode --format ppng art.mac x", "unknown format 'ppng'; did you mean 'png'? (png|"},
      {"encode --dither atkinsno a.pbm x.mac", "unknown dither method 'atkinsno'; did you mean 'atkinson'?"},
      {"resize --method neareast --width 4 a.pbm x.pbm", "unknown resize method 'neareast'; did you mean 'nearest'?"},
      {"encode --container bar a.pbm x.mac", "unknown container 'bar'; did you mean 'bare'?"},
  };
  for (const auto& s : slips) {
    SCOPED_TRACE(s.arguments);
    ToolRun run = pntg(s.arguments);
    EXPECT_EQ(run.exit, 2);
    EXPECT_NE(run.err.find(s.answer), std::string::npos) << run.err;
  }
  for (const char* capitals :
       {"encode --dither ATKINSON a.pbm x.mac", "encode --container Bare --resize Nearest a.pbm y.mac",
        "decode --format PNG art.mac z", "dither --method Jarvis --format PBM a.pbm w"}) {
    SCOPED_TRACE(capitals);
    ToolRun run = pntg(capitals);
    EXPECT_EQ(run.exit, 0) << run.err;
  }
}

// A short text file is no image and no MacPaint file, never a truncated
// or damaged one, whichever command reads it.
TEST_F(Conventions, ATextFileIsCalledWhatItIs) {
  pntg::test::writeFile(dir.file("t.txt"), {'h', 'e', 'l', 'l', 'o', '\n'});
  const struct {
    const char* command;
    const char* message;
  } cases[] = {
      {"show t.txt", "pntg: t.txt: not an image of a format the tool reads"},
      {"encode t.txt t.mac", "pntg: t.txt: not an image of a format the tool reads"},
      {"decode t.txt t.png", "pntg: t.txt: not a MacPaint file (ERR_FILE_FORMAT)"},
      {"info t.txt", "pntg: t.txt: not a MacPaint file (ERR_FILE_FORMAT)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ToolRun run = pntg(c.command);
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("truncated"), std::string::npos) << run.err;
  }
}

TEST_F(Conventions, ProgressOnlyOnATerminal) {
  if (!pntg::test::commandExists("script")) GTEST_SKIP() << "script (util-linux) is missing";
  const std::string tool = shellQuote(PNTG_TOOL_PATH);
  // A batch on a terminal: one line redrawn in place, with the count.
  const std::string shown = underTerminal(dir, tool + " encode -j 1 -o out a.pbm b.pbm");
  EXPECT_NE(shown.find("2/2"), std::string::npos) << shown;
  EXPECT_NE(shown.find('\r'), std::string::npos) << shown;
  EXPECT_NE(shown.find('#'), std::string::npos) << shown;
  // --quiet: nothing.
  EXPECT_EQ(underTerminal(dir, tool + " encode --quiet -o out a.pbm b.pbm").find("2/2"), std::string::npos);
  // Into a file: nothing by default; whole lines with --progress, never "\r".
  ToolRun plain = pntg("encode -o out a.pbm b.pbm");
  EXPECT_EQ(plain.err, "");
  ToolRun forced = pntg("encode --progress -o out a.pbm b.pbm");
  EXPECT_EQ(forced.exit, 0);
  EXPECT_NE(forced.err.find("2/2 b.pbm\n"), std::string::npos) << forced.err;
  EXPECT_EQ(forced.err.find('\r'), std::string::npos) << forced.err;
  ToolRun decoded = pntg("decode --progress -o png art.mac");
  EXPECT_NE(decoded.err.find("art.mac"), std::string::npos) << decoded.err;
}

}  // namespace
