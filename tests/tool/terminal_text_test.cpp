// Outside text on a terminal and in JSON: escape sequences and bytes that
// are not UTF-8 in file names never reach the terminal as they are, and
// info --json stays valid UTF-8.
#include "cli/terminal_text.h"

#include <gtest/gtest.h>

#include "support/macpaint_builder.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::tool::jsonString;
using pntg::tool::terminalSafe;

TEST(TerminalText, EscapesControlsAndStrayBytesKeepsUtf8) {
  struct Case {
    const char* name;
    std::string in, terminal, json;
  } cases[] = {
      {"plain", "Hello.pntg", "Hello.pntg", "\"Hello.pntg\""},
      {"UTF-8 kept", "Caf\xC3\xA9 cr\xC3\xA8me", "Caf\xC3\xA9 cr\xC3\xA8me", "\"Caf\xC3\xA9 cr\xC3\xA8me\""},
      {"OSC 52 clipboard write", "x\x1b]52;c;eA==\a", "x\\x1B]52;c;eA==\\x07", "\"x\\u001B]52;c;eA==\\u0007\""},
      {"newline, tab, DEL", "a\nb\tc\x7f", "a\\x0Ab\\x09c\\x7F", "\"a\\nb\\tc\\u007F\""},
      {"C1 control (CSI)",
       "a\xC2\x9B"
       "2J",
       "a\\xC2\\x9B2J", "\"a\\u009B2J\""},
      {"Mac Roman bytes", "Caf\x8E", "Caf\\x8E", "\"Caf\\\\x8E\""},
      {"overlong slash", "\xC0\xAF", "\\xC0\\xAF", "\"\\\\xC0\\\\xAF\""},
      {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80", "\"\\\\xED\\\\xA0\\\\x80\""},
      {"cut sequence", "ab\xE2\x82", "ab\\xE2\\x82", "\"ab\\\\xE2\\\\x82\""},
      {"quotes and backslash", "a\"b\\c", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"four-byte UTF-8", "\xF0\x9F\x8E\xA8", "\xF0\x9F\x8E\xA8", "\"\xF0\x9F\x8E\xA8\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminalSafe(c.in), c.terminal) << c.name;
    EXPECT_EQ(jsonString(c.in), c.json) << c.name;
  }
}

// A MacPaint file and a file of no known kind under a name that would write
// the terminal's clipboard: info, its errors and --json print the name escaped.
TEST(TerminalText, InfoNamesReachTheTerminalEscaped) {
  pntg::test::ScratchDir dir;
  const std::string hostile = "x\x1b]52;c;eA==\a\x8E";
  const std::string picture = hostile + ".mac", text = hostile + ".txt";
  pntg::test::writeFile(dir.file(picture), pntg::test::macpaintFile(pntg::test::lineArtImage()));
  pntg::test::writeFile(dir.file(text), {'h', 'e', 'l', 'l', 'o'});
  const std::string args = pntg::test::shellQuote(picture) + " " + pntg::test::shellQuote(text);
  for (const char* style : {"", "--verbose "}) {
    pntg::test::ToolRun run = pntg::test::runPntg(dir, std::string("info ") + style + args);
    EXPECT_EQ(run.exit, 1) << style;
    for (const std::string* stream : {&run.out, &run.err}) {
      EXPECT_EQ(stream->find('\x1b'), std::string::npos) << style << *stream;
      EXPECT_EQ(stream->find('\a'), std::string::npos) << style << *stream;
    }
    EXPECT_NE(run.out.find("x\\x1B]52;c;eA==\\x07\\x8E.mac: MacPaint image"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("x\\x1B]52;c;eA==\\x07\\x8E.txt: "), std::string::npos) << run.err;
  }
  // JSON that a strict parser takes, as UTF-8, with the name recoverable.
  pntg::test::ToolRun json = pntg::test::runPntg(dir, "info --json " + args + " > out.json");
  EXPECT_EQ(json.exit, 1);
  pntg::test::ToolRun parsed = pntg::test::runCommand(
      dir,
      "python3 -c 'import json,sys; d=json.load(open(\"out.json\",encoding=\"utf-8\",errors=\"strict\")); "
      "print(d[0][\"file\"])'");
  EXPECT_EQ(parsed.exit, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "x\x1b]52;c;eA==\a\\x8E.mac\n");
}

}  // namespace
