// The zip and tar reader on archives made by zip and tar (plain, gzip,
// bzip2, xz) from the sample files, with the AppleDouble headers that unar
// writes (-forks hidden) for a file with a Finder type, as a Mac keeps them
// in a zip (__MACOSX/) and a tar (._ beside the file); and on bombs and
// archives that claim more than they hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/container_entries.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::readContainer;
using pntg::test::readFile;
using pntg::tool::fourCharCode;
using Bytes = std::vector<uint8_t>;

class ZipTar : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "tar", "unar", "bzip2", "xz"})
      if (!pntg::test::commandExists(tool)) GTEST_SKIP() << tool << " is not installed";
    const auto samples = pntg::test::macpaintSamples();
    if (samples.size() < 2) GTEST_SKIP() << "no sample files";
    first = readFile(samples[0]);
    second = readFile(samples[1]);
    pntg::test::writeFile(dir.file("first"), first);
    pntg::test::writeFile(dir.file("second"), second);
    pntg::test::writeFile(dir.file("rsrc"), Bytes{'R', 'S', 'R', 'C'});
    // Art/Picture with its AppleDouble header Art/._Picture, as unar
    // extracts a StuffIt archive of a MacPaint file with a resource fork.
    const std::string contents =
        R"([{"folder": "Art", "items": [{"name": "Picture", "data": "first", "resource": "rsrc"}]}])";
    ASSERT_EQ(pntg::test::writeStuffIt(dir, "art.sit", contents).exit, 0);
    run("unar -q -forks hidden -o tree art.sit && mkdir -p tree/Art/Inner && cp second tree/Art/Inner/Second");
    ASSERT_EQ(readFile(dir.file("tree/Art/._Picture")).size() > 0, true);
  }
  void run(const std::string& line) {
    const auto r = pntg::test::runCommand(dir, line);
    ASSERT_EQ(r.exit, 0) << line << ": " << r.err;
  }
  pntg::test::ScratchDir dir;
  Bytes first, second;
};

TEST_F(ZipTar, EveryKindWithFoldersAndFinderTypes) {
  // zip keeps the header in __MACOSX/, as a Mac does; tar beside the file.
  run("cd tree && mkdir -p __MACOSX/Art && mv Art/._Picture __MACOSX/Art/ && zip -q -r ../art.zip Art __MACOSX");
  run("cd tree && mv __MACOSX/Art/._Picture Art/ && rm -r __MACOSX && tar -cf ../art.tar Art && "
      "tar -czf ../art.tgz Art && tar -cjf ../art.tbz Art && tar -cJf ../art.txz Art");
  for (const char* archive : {"art.zip", "art.tar", "art.tgz", "art.tbz", "art.txz"}) {
    const auto c = readContainer(readFile(dir.file(archive)));
    ASSERT_NE(c.reader, nullptr) << archive;
    ASSERT_TRUE(c.ok) << archive << ": " << c.error;
    std::vector<std::string> paths = c.paths();
    ASSERT_EQ(paths.size(), 2u) << archive << ": the AppleDouble header is no entry of its own";
    const size_t picture = paths[0] == "Art:Picture" ? 0 : 1;
    EXPECT_EQ(paths[picture], "Art:Picture") << archive;
    EXPECT_EQ(paths[1 - picture], "Art:Inner:Second") << archive;
    EXPECT_EQ(c.data[picture], first) << archive;
    EXPECT_EQ(c.data[1 - picture], second) << archive;
    EXPECT_EQ(c.entries[picture].type, fourCharCode("PNTG")) << archive << ": joined from its AppleDouble header";
    EXPECT_EQ(c.entries[picture].creator, fourCharCode("MPNT")) << archive;
    EXPECT_EQ(c.entries[1 - picture].type, 0u) << archive;
    EXPECT_FALSE(c.entries[picture].macRoman) << archive << ": zip and tar names are UTF-8";
  }
}

TEST_F(ZipTar, UnarsVisibleForksJoinTheirFiles) {
  // unar -forks visible writes the header as Picture.rsrc beside Picture.
  run("unar -q -forks visible -o visible art.sit && cd visible && zip -q -r ../visible.zip .");
  const auto c = readContainer(readFile(dir.file("visible.zip")));
  ASSERT_TRUE(c.ok) << c.error;
  EXPECT_EQ(c.paths(), std::vector<std::string>{"Art:Picture"});
  EXPECT_EQ(c.entries.at(0).type, fourCharCode("PNTG"));
}

TEST_F(ZipTar, AFileCompressedAloneIsNamedByItsContainer) {
  run("gzip -c first > first.gz");
  const auto c = readContainer(readFile(dir.file("first.gz")));
  ASSERT_TRUE(c.ok) << c.error;
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].name, "") << "the walk names it after first.gz";
  EXPECT_EQ(c.data[0], first);
}

TEST_F(ZipTar, BombsAndFalseClaimsAreRefusedBeforeTheBytesAreTaken) {
  // 4 MB of zeros, or of one line (4 MB of zeros read as a tar would be an
  // empty one): a few kilobytes packed.
  run("head -c 4000000 /dev/zero > zeros && zip -q bomb.zip zeros && yes | head -c 4000000 | gzip > lines.gz");
  run("for i in 1 2 3; do cp zeros zeros$i; done && zip -q many.zip zeros1 zeros2 zeros3");
  // A tar whose one member claims 8 GB (the most its octal field holds):
  // libarchive finds it cannot be in the bytes.
  run("tar -cf claim.tar first && python3 -c \"import sys; b = bytearray(open('claim.tar', 'rb').read()); "
      "b[124:136] = b'77777777777\\0'; b[148:156] = b' ' * 8; "
      "b[148:156] = ('%06o\\0 ' % sum(b[:512])).encode(); open('claim.tar', 'wb').write(b)\"");
  struct Case {
    const char* archive;
    pntg::tool::ContainerLimits limits;
    const char* message;
  } cases[] = {
      {"bomb.zip", {.entryBytes = 1 << 20}, "zeros would take 4 MB, more than the 1 MB"},
      {"lines.gz", {.entryBytes = 1 << 20}, "more than the 1 MB"},  // no size stated: refused as it grows
      {"many.zip", {.totalBytes = 10 << 20}, "past 10 MB in all (is it a zip bomb?)"},
      {"claim.tar", {}, "archive: damaged: Truncated input file (needed 8589934592 bytes"},
  };
  for (const Case& c : cases) {
    const auto read = readContainer(readFile(dir.file(c.archive)), c.limits);
    EXPECT_FALSE(read.ok) << c.archive;
    EXPECT_NE(read.error.find(c.message), std::string::npos) << c.archive << ": have " << read.error;
  }
}

TEST_F(ZipTar, ADamagedArchiveSaysSo) {
  run("cd tree && zip -q -r ../art.zip Art");
  Bytes zip = readFile(dir.file("art.zip"));
  for (size_t at = 40; at < 200; ++at) zip[at] ^= 0x55;  // inside the first member's packed bytes
  const auto damaged = readContainer(zip);
  const std::string said = damaged.ok && !damaged.skipped.empty() ? damaged.skipped[0] : damaged.error;
  EXPECT_FALSE(said.empty()) << "a damaged member is named, not given out";
  for (const auto& data : damaged.data) EXPECT_NE(data, first);
}

}  // namespace
