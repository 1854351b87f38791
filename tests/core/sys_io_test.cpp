// The default file functions: open flags, creation and share rules, and the
// truncating write and end-relative seek.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "pntg/context.h"
#include "pntg/os_hooks.h"
#include "support/samples.h"

namespace {

using pntg::test::ScratchDir;

int32_t openFile(const std::string& name, uint32_t flags, uint32_t mode) {
  return sysOpen(name.c_str(), flags, mode, nullptr);
}

int32_t writeText(int32_t h, const std::string& s) {
  return sysWrite(h, s.data(), static_cast<uint32_t>(s.size()), nullptr);
}

TEST(SysIo, CreationAndAccess) {
  ScratchDir dir;
  std::string f = dir.file("a");
  EXPECT_EQ(openFile(f, 0x8000, 0x100), -1) << "read-only open of a missing file";
  EXPECT_EQ(openFile(f, 0x8202, 0x80), -1) << "truncate without create needs the file";

  int32_t h = openFile(f, 0x8302, 0x80);  // create, truncate, read and write
  ASSERT_GE(h, 0);
  EXPECT_EQ(writeText(h, "hello"), 5);
  EXPECT_EQ(sysSeek(h, 0, 0, nullptr), 0);
  char buf[8] = {};
  EXPECT_EQ(sysRead(h, buf, 8, nullptr), 5);
  EXPECT_EQ(sysClose(h, nullptr), 0);
  EXPECT_EQ(sysClose(h, nullptr), -1) << "closed twice";

  h = openFile(f, 0x8000, 0x100);  // read only
  ASSERT_GE(h, 0);
  EXPECT_EQ(writeText(h, "x"), -1) << "write on a read-only handle";
  EXPECT_EQ(sysRead(h, buf, 8, nullptr), 5);
  EXPECT_EQ(sysRead(h, buf, 8, nullptr), 0) << "end of file";
  sysClose(h, nullptr);

  h = openFile(f, 0x8302, 0x80);  // an existing file is emptied
  ASSERT_GE(h, 0);
  EXPECT_EQ(sysSeek(h, 0, 2, nullptr), 0);
  sysClose(h, nullptr);
  EXPECT_EQ(std::filesystem::file_size(f), 0u);

  h = openFile(f, 0x8001, 0x80);  // write only, existing
  ASSERT_GE(h, 0);
  EXPECT_EQ(sysRead(h, buf, 1, nullptr), -1) << "read on a write-only handle";
  sysClose(h, nullptr);

  EXPECT_EQ(openFile(dir.path().string(), 0x8000, 0x100), -1) << "a directory is not a file";
  EXPECT_EQ(sysDelete(f.c_str()), 0);
  EXPECT_EQ(sysDelete(f.c_str()), -1);
}

// Whether a second open of the same file is allowed while a first is held:
// the first open's access and share mode against the second's.
TEST(SysIo, ShareModes) {
  struct Case {
    uint32_t flags1, mode1, flags2, mode2;
    bool allowed;
  };
  const Case cases[] = {
      {0x8000, 0x100, 0x8000, 0x100, true},   // readers that share reading
      {0x8000, 0x100, 0x8002, 0x180, false},  // a writer against a reader that shares only reading
      {0x8000, 0x180, 0x8002, 0x180, true},   // both share reading and writing
      {0x8302, 0x80, 0x8000, 0x100, false},   // the saver's open shares nothing
      {0x8000, 0x100, 0x8302, 0x80, false},   // ... nor may it join a reader
      {0x8000, 0x180, 0x8000, 0x80, false},   // the second refuses to share with a reader
      {0x8002, 0x180, 0x8000, 0x100, false},  // a reader that won't share writing joins a writer
  };
  ScratchDir dir;
  std::string f = dir.file("shared");
  for (const Case& c : cases) {
    pntg::test::writeFile(f, {1, 2, 3});
    int32_t first = openFile(f, c.flags1, c.mode1);
    ASSERT_GE(first, 0);
    auto sizeBefore = std::filesystem::file_size(f);
    int32_t second = openFile(f, c.flags2, c.mode2);
    EXPECT_EQ(second >= 0, c.allowed) << std::hex << "first " << c.flags1 << "/" << c.mode1 << " second " << c.flags2
                                      << "/" << c.mode2;
    if (second >= 0) sysClose(second, nullptr);
    sysClose(first, nullptr);
    if (!c.allowed) {
      EXPECT_EQ(std::filesystem::file_size(f), sizeBefore) << "a refused open must not truncate";
    }
  }
}

TEST(SysIo, ZeroWriteTruncatesAndSeekOriginsAnythingElseIsEnd) {
  ScratchDir dir;
  std::string f = dir.file("t");
  pntg::test::writeFile(f, std::vector<uint8_t>(100, 7));
  std::thread([&] {  // through a context, as the filters do
    int32_t h = ioOpen(f.c_str(), 0x8002, 0x180);
    ASSERT_GE(h, 0);
    EXPECT_EQ(ioSeek(h, 40, 0), 40);
    EXPECT_EQ(ioWrite(h, nullptr, 0), 0);
    EXPECT_EQ(ioSeek(h, 0, 7), 40) << "origin 7 seeks from the end";
    EXPECT_EQ(ioSeek(h, -10, 2), 30);
    EXPECT_EQ(ioSeek(h, 5, 1), 35);
    EXPECT_EQ(ioSeek(h, -100, 0), -1);
    EXPECT_EQ(ioClose(h), 0);
  })
      .join();
  EXPECT_EQ(std::filesystem::file_size(f), 40u);
}

TEST(SysIo, OpenFailureHook) {
  ScratchDir dir;
  pntg::test::writeFile(dir.file("x"), {1});
  osFailNth(OS_FAIL_FILE_OPEN, 1, 1);
  EXPECT_EQ(openFile(dir.file("x"), 0x8000, 0x100), -1);
  int32_t h = openFile(dir.file("x"), 0x8000, 0x100);
  EXPECT_GE(h, 0);
  sysClose(h, nullptr);
  osFailReset();
}

}  // namespace
