// Text from the Macintosh and from file names: Mac OS Roman against iconv's
// MACINTOSH table, and UTF-8 decoding of well-formed and broken bytes.
#include <gtest/gtest.h>

#include "cli/mac_roman.h"
#include "cli/utf8.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

TEST(MacRoman, EveryByteAsIconvReadsIt) {
  if (!pntg::test::commandExists("iconv")) GTEST_SKIP() << "iconv is missing";
  pntg::test::ScratchDir dir;
  std::vector<uint8_t> bytes;
  for (int b = 1; b < 256; ++b) bytes.push_back(uint8_t(b));
  pntg::test::writeFile(dir.file("roman"), bytes);
  pntg::test::ToolRun iconv = pntg::test::runCommand(dir, "iconv -f MACINTOSH -t UTF-8 roman");
  ASSERT_EQ(iconv.exit, 0) << iconv.err;
  std::vector<uint32_t> want = pntg::tool::codePoints(iconv.out);
  std::vector<uint32_t> have =
      pntg::tool::codePoints(pntg::tool::macRomanToUtf8(std::string(bytes.begin(), bytes.end())));
  ASSERT_EQ(have.size(), want.size());
  for (size_t i = 0; i < have.size(); ++i) {
    // Two bytes where iconv keeps older choices than Apple's own table:
    // the increment sign (U+2206, iconv the Greek capital delta) and the
    // Apple logo (U+F8FF, iconv another place of the private use area).
    if (bytes[i] == 0xC6 || bytes[i] == 0xF0) {
      EXPECT_EQ(have[i], bytes[i] == 0xC6 ? 0x2206u : 0xF8FFu);
      continue;
    }
    EXPECT_EQ(have[i], want[i]) << std::hex << "byte 0x" << int(bytes[i]);
  }
}

TEST(Utf8, CodePointsOfGoodAndBrokenBytes) {
  const struct {
    const char* bytes;
    std::vector<uint32_t> want;
  } cases[] = {
      {"Caf\xC3\xA9", {'C', 'a', 'f', 0xE9}},
      {"\xE2\x84\xA2\xF0\x9F\x98\x80", {0x2122, 0x1F600}},
      {"a\x80z", {'a', 0xFFFD, 'z'}},                          // a stray continuation byte
      {"\xC3", {0xFFFD}},                                      // cut short
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},                          // an overlong '/'
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},              // a surrogate
      {"\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},  // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(pntg::tool::codePoints(c.bytes), c.want) << c.bytes;
  for (uint32_t code : {0x41u, 0xE9u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
    std::string bytes;
    pntg::tool::appendUtf8(&bytes, code);
    EXPECT_EQ(pntg::tool::codePoints(bytes), std::vector<uint32_t>{code}) << std::hex << code;
  }
}

}  // namespace
