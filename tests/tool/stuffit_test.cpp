// The StuffIt reader on archives written by tests/support/write_stuffit.py
// (stored, runs and LZW forks in folders), which unar and macutils'
// macunpack read back as the same files, and on damaged ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/container_entries.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::readContainer;
using pntg::test::readFile;
using Bytes = std::vector<uint8_t>;

// Gives each test its own scratch directory with two input files, "picture" and "large", which the
// JSON descriptions name in their "data" fields. A test has write() turn a description into
// out.sit, hands the bytes to readContainer, and compares the forks that come back with the two
// members.
class StuffIt : public testing::Test {
 protected:
  void SetUp() override {
    // A MacPaint sample, and text that fills the LZW table more than once
    // (the table is cleared and codes of every width are read).
    const auto samples = pntg::test::macpaintSamples();
    // A skip in SetUp also keeps the test body from running, so no test works on an empty picture.
    if (samples.empty()) GTEST_SKIP() << "no sample files";
    picture = readFile(samples.front());
    pntg::test::writeFile(dir.file("picture"), picture);
    std::string text;
    // The text is the same on every run: x wraps at 32 bits, and its bits from 16 up choose the
    // letter. x = 1 gives 'a'; the next x is 1103527590, which shifted is 16838, and 16838 % 26 =
    // 16 gives 'q'.
    for (uint32_t i = 0, x = 1; i < 120000; ++i, x = x * 1103515245 + 12345) text += char('a' + (x >> 16) % 26);
    large.assign(text.begin(), text.end());
    pntg::test::writeFile(dir.file("large"), large);
  }
  // The archive written from the JSON description `contents`.
  Bytes write(const std::string& contents) {
    // Every call replaces out.sit, so commands that read the file see the latest archive, while
    // bytes returned earlier stay as they were.
    const auto run = pntg::test::writeStuffIt(dir, "out.sit", contents);
    // ASSERT_EQ returns without a value, which a function returning Bytes cannot do.
    EXPECT_EQ(run.exit, 0) << run.err;
    return readFile(dir.file("out.sit"));
  }
  pntg::test::ScratchDir dir;
  Bytes picture, large;
};

constexpr const char* kFolders = R"([
  {"name": "Stored", "data": "picture", "method": 0, "created": 3000000000, "modified": 3000000100},
  {"folder": "Art", "items": [
    {"name": "Runs", "data": "picture", "method": 1},
    {"folder": "Deeper", "items": [{"name": "Lzw", "data": "large", "method": 2, "type": "TEXT"}]}]},
  {"name": "Caf\u00e9", "data": "picture", "method": 2}])";

TEST_F(StuffIt, MethodsAndFoldersAsUnarAndMacunpackReadThem) {
  const Bytes archive = write(kFolders);
  const auto c = readContainer(archive);
  ASSERT_NE(c.reader, nullptr);
  EXPECT_STREQ(c.reader->name, "StuffIt");
  ASSERT_TRUE(c.ok) << c.error;
  // Folders give no entry of their own, only a colon-separated prefix. The é of the JSON comes
  // back as the single Mac Roman byte 0x8e, not as UTF-8.
  EXPECT_EQ(c.paths(), (std::vector<std::string>{"Stored", "Art:Runs", "Art:Deeper:Lzw", "Caf\x8e"}));
  ASSERT_EQ(c.data.size(), 4u);
  EXPECT_EQ(c.data[0], picture);
  EXPECT_EQ(c.data[1], picture);
  EXPECT_EQ(c.data[2], large);
  EXPECT_EQ(c.data[3], picture);
  // Above 2147483647, so a date held in a signed 32-bit number would come back negative.
  EXPECT_EQ(c.entries[0].created, 3000000000u);
  EXPECT_EQ(c.entries[0].modified, 3000000100u);
  EXPECT_EQ(c.entries[2].type, pntg::tool::fourCharCode("TEXT"));

  // The writer is checked by independent readers.
  if (pntg::test::commandExists("macunpack")) {
    // Has to run before the write() below puts another archive in out.sit.
    ASSERT_EQ(pntg::test::runCommand(dir, "mkdir mu && cd mu && macunpack -3 ../out.sit").exit, 0);
    EXPECT_EQ(readFile(dir.file("mu/Stored.data")), picture);
    EXPECT_EQ(readFile(dir.file("mu/Art/Runs.data")), picture);
    EXPECT_EQ(readFile(dir.file("mu/Art/Deeper/Lzw.data")), large);
  }
  // unar 1.10 crashes on an LZW fork that follows the end of a folder, so
  // it reads the three pictures in another order.
  if (pntg::test::commandExists("unar")) {
    write(R"([{"name": "Lzw", "data": "picture", "method": 2}, {"name": "Stored", "data": "picture", "method": 0},
              {"folder": "Art", "items": [{"name": "Runs", "data": "picture", "method": 1}]}])");
    ASSERT_EQ(pntg::test::runCommand(dir, "unar -q -o un out.sit").exit, 0);
    for (const char* path : {"un/out/Stored", "un/out/Art/Runs", "un/out/Lzw"})
      EXPECT_EQ(readFile(dir.file(path)), picture) << path;
  }
}

TEST_F(StuffIt, LaterVersionsSignatures) {
  for (const char* signature : {"ST46", "ST65", "STi4"}) {
    // The description is an object here, not a bare list, because it must carry the signature
    // beside its items.
    const auto c = readContainer(write(std::string(R"({"signature": ")") + signature +
                                       R"(", "items": [{"name": "P", "data": "picture", "method": 1}]})"));
    ASSERT_TRUE(c.ok) << signature << ": " << c.error;
    ASSERT_EQ(c.data.size(), 1u) << signature;
    EXPECT_EQ(c.data[0], picture);
  }
}

TEST_F(StuffIt, OtherMethodsAndBadCrcsArePassedOverWithAMessage) {
  const std::string contents = R"([{"name": "Arsenic", "data": "picture", "method": 15},
                               {"name": "Encrypted", "data": "picture", "method": 18},
                               {"name": "Bad", "data": "picture", "method": 2, "badcrc": true},
                               {"name": "Good", "data": "picture", "method": 1}])";
  const Bytes archive = write(contents);
  const auto c = readContainer(archive);
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.paths(), std::vector<std::string>{"Good"});
  EXPECT_EQ(c.skipped,
            (std::vector<std::string>{"Arsenic: compressed by StuffIt method 15 (Arsenic), which pntg does not read",
                                      "Encrypted: its data fork is encrypted", "Bad: its data fork fails its CRC"}));
  // With the third argument true, a fork that fails its CRC is given out and marked as damaged.
  // The method 15 and 18 entries stay out even so.
  const auto salvaged = readContainer(archive, {}, true);
  EXPECT_EQ(salvaged.paths(), (std::vector<std::string>{"Bad", "Good"}));
  EXPECT_EQ(salvaged.entries.at(0).damage, "its data fork fails its CRC");
  EXPECT_EQ(salvaged.data.at(0), picture);
}

TEST_F(StuffIt, HostileArchives) {
  const Bytes good = write(R"([{"name": "P", "data": "picture", "method": 2}])");
  // Returns a patched copy and leaves good alone, so each case differs from a readable archive in
  // one place. Nothing checks at against the size: the patch must lie inside the archive.
  auto changed = [&good](size_t at, std::initializer_list<uint8_t> bytes, bool fixCrc) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + at);
    // Without this, a changed header would be refused for its CRC before the reader came to the
    // field under test.
    if (fixCrc) {  // the entry's header CRC made to fit again
      uint16_t crc = 0;
      // The entry header starts at byte 22; its CRC covers 110 bytes and follows them, high byte
      // first, at 132 and 133. The packed data begins at 134, outside this CRC.
      for (size_t i = 22; i < 22 + 110; ++i) {
        crc ^= b[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xa001 : crc >> 1;
      }
      b[22 + 110] = uint8_t(crc >> 8);
      b[22 + 111] = uint8_t(crc);
    }
    return b;
  };
  struct Case {
    const char* what;
    Bytes archive;
    const char* message;  // of the failure, or of the entry passed over
  } cases[] = {
      {"a header that fails its CRC", changed(22 + 3, {'Q'}, false), "fails its CRC"},
      {"a data fork past the archive's end", changed(22 + 96, {0x7f, 0, 0, 0}, true), "run past the end"},
      {"a data fork of 4 GB", changed(22 + 88, {0xff, 0xff, 0xff, 0xf0}, true), "more than the"},
      {"LZW codes cut short", changed(22 + 88, {0, 1, 0, 0}, true), "LZW: the codes end"},
      {"LZW codes not in the table", changed(22 + 112, {0xff, 0xff, 0xff}, false), "LZW: the"},
  };
  for (const Case& c : cases) {
    const auto read = readContainer(c.archive);
    ASSERT_NE(read.reader, nullptr) << c.what;
    // Damage may fail the whole archive or only pass over its entry, so the message is taken from
    // whichever place has it. Either way no entry may be given out.
    const std::string said = read.ok && !read.skipped.empty() ? read.skipped[0] : read.error;
    EXPECT_TRUE(read.entries.empty()) << c.what;
    EXPECT_NE(said.find(c.message), std::string::npos) << c.what << ": have " << said;
  }
}

}  // namespace
