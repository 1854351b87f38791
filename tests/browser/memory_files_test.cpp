// The OS layer's browser variant: files kept in memory by name, with the
// open, share and creation rules of the system's files. Built natively, the
// variant's file in place of the Linux one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pntg/os_file.h"
#include "pntg/os_hooks.h"
#include "pntg/os_memory_files.h"

namespace {

// Drives the in-memory files through the OS file calls: contents are placed under a name, opened,
// read and changed through handles, then compared with what the name holds. The tests share the
// names a, b and new, so each relies on the fixture having removed them after the one before.
// Share modes, dispositions, deletion and injected failures are each checked by the handle or
// result they give and, where it matters, by the contents left behind.
constexpr uint32_t kRead = OS_GENERIC_READ, kWrite = OS_GENERIC_WRITE;
constexpr uint32_t kShareBoth = OS_FILE_SHARE_READ | OS_FILE_SHARE_WRITE;

uint32_t open(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
              uint32_t attributes = OS_FILE_ATTRIBUTE_NORMAL) {
  return osCreateFile(name, access, share, disposition, attributes);
}

// Looks at the contents without opening a handle, so share modes and file positions play no part.
// An empty file has to give a non-null pointer here, or it would be taken for a missing one.
std::string held(const char* name) {
  uint32_t count = 0;
  const uint8_t* bytes = osMemoryFileBytes(name, &count);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), count) : "(none)";
}

// Reads once from the handle's current position, at most 64 bytes, so a second call without a seek
// gives an empty string.
std::string readAll(uint32_t handle) {
  char buffer[64];
  uint32_t done = 0;
  EXPECT_EQ(osReadFile(handle, buffer, sizeof buffer, &done), 1);
  return std::string(buffer, done);
}

class MemoryFiles : public testing::Test {
 protected:
  // Deletion results are ignored because a test rarely creates all three names. A test that uses
  // another name has to add it here, or its file outlives the test.
  void TearDown() override {
    osFailReset();
    for (const char* name : {"a", "b", "new"}) osDeleteFile(name);
  }
};

TEST_F(MemoryFiles, PutOpenReadAndWrite) {
  ASSERT_EQ(osMemoryFilePut("a", "hello", 5), 1);
  uint32_t h = open("a", kRead | kWrite, 0, OS_OPEN_EXISTING);
  ASSERT_NE(h, OS_INVALID_HANDLE);
  EXPECT_EQ(readAll(h), "hello");
  EXPECT_EQ(readAll(h), "") << "at the end";
  // Position 8 is three past the end of the five bytes, so the one-byte write makes the length 9
  // and leaves bytes 5 to 7 as the gap.
  EXPECT_EQ(osSetFilePointer(h, 8, OS_FILE_BEGIN), 8u);
  uint32_t done = 0;
  EXPECT_EQ(osWriteFile(h, "!", 1, &done), 1);
  // The explicit length keeps the embedded zeros, at which a plain literal would end.
  EXPECT_EQ(held("a"), std::string("hello\0\0\0!", 9)) << "a gap after the end reads as zeros";
  // 9 - 3 = 6, and the file is then cut at that position: hello and one zero remain.
  EXPECT_EQ(osSetFilePointer(h, -3, OS_FILE_END), 6u);
  EXPECT_EQ(osSetEndOfFile(h), 1);
  EXPECT_EQ(held("a"), std::string("hello\0", 6));
  EXPECT_EQ(osSetFilePointer(h, -7, OS_FILE_END), 0xFFFFFFFFu) << "before the start";
  EXPECT_EQ(osCloseHandle(h), 1);
  EXPECT_EQ(osCloseHandle(h), 0) << "closed twice";
  EXPECT_EQ(osReadFile(h, nullptr, 0, &done), 0) << "a closed handle";
  EXPECT_EQ(osMemoryFilePut("", "x", 1), 0) << "no name";
}

TEST_F(MemoryFiles, Dispositions) {
  struct Case {
    bool exists;
    uint32_t access, disposition;
    bool opens;
    const char* after;  // what the name holds afterwards
  };
  // Opening with OS_OPEN_ALWAYS creates a missing file even for reading, while truncating needs
  // write access: with kRead it is refused and the old contents stay.
  const Case cases[] = {
      {false, kRead, OS_OPEN_EXISTING, false, "(none)"},
      {true, kRead, OS_OPEN_EXISTING, true, "old"},
      {false, kWrite, OS_CREATE_NEW, true, ""},
      {true, kWrite, OS_CREATE_NEW, false, "old"},
      {false, kWrite, OS_CREATE_ALWAYS, true, ""},
      {true, kWrite, OS_CREATE_ALWAYS, true, ""},
      {false, kRead, OS_OPEN_ALWAYS, true, ""},
      {true, kRead, OS_OPEN_ALWAYS, true, "old"},
      {false, kWrite, OS_TRUNCATE_EXISTING, false, "(none)"},
      {true, kWrite, OS_TRUNCATE_EXISTING, true, ""},
      {true, kRead, OS_TRUNCATE_EXISTING, false, "old"},
      {true, kRead, 0, false, "old"},
  };
  for (const Case& c : cases) {
    // Each case starts without the file, so nothing left by the case before can decide the result.
    osDeleteFile("b");
    if (c.exists) osMemoryFilePut("b", "old", 3);
    uint32_t h = open("b", c.access, kShareBoth, c.disposition);
    EXPECT_EQ(h != OS_INVALID_HANDLE, c.opens) << "disposition " << c.disposition << ", existing " << c.exists;
    EXPECT_EQ(held("b"), c.after) << "disposition " << c.disposition << ", existing " << c.exists;
    if (h != OS_INVALID_HANDLE) osCloseHandle(h);
  }
}

TEST_F(MemoryFiles, ShareModesBetweenOpenHandles) {
  osMemoryFilePut("a", "x", 1);
  uint32_t reader = open("a", kRead, OS_FILE_SHARE_READ, OS_OPEN_EXISTING);
  ASSERT_NE(reader, OS_INVALID_HANDLE);
  uint32_t second = open("a", kRead, kShareBoth, OS_OPEN_EXISTING);
  EXPECT_NE(second, OS_INVALID_HANDLE) << "reads shared with reads";
  EXPECT_EQ(open("a", kWrite, kShareBoth, OS_OPEN_EXISTING), OS_INVALID_HANDLE) << "the reader shares no writing";
  // Sharing is checked both ways: the new open asks only to read, which the others allow, but its
  // own share mode of 0 does not allow their reading.
  EXPECT_EQ(open("a", kRead, 0, OS_OPEN_EXISTING), OS_INVALID_HANDLE) << "a reader is there";
  // This disposition would empty the file, so the share check has to come before any truncation.
  EXPECT_EQ(open("a", kWrite, kShareBoth, OS_CREATE_ALWAYS), OS_INVALID_HANDLE);
  EXPECT_EQ(held("a"), "x") << "a refused open changes nothing";
  osCloseHandle(reader);
  osCloseHandle(second);
  uint32_t writer = open("a", kWrite, kShareBoth, OS_OPEN_EXISTING);
  EXPECT_NE(writer, OS_INVALID_HANDLE) << "free once the readers are closed";
  uint32_t done = 0;
  EXPECT_EQ(osReadFile(writer, nullptr, 0, &done), 0) << "no reading on a write-only handle";
  osCloseHandle(writer);
}

TEST_F(MemoryFiles, HandlesKeepTheirFileWhenItsNameGoes) {
  osMemoryFilePut("a", "first", 5);
  uint32_t h = open("a", kRead, kShareBoth, OS_OPEN_EXISTING);
  ASSERT_NE(h, OS_INVALID_HANDLE);
  // Putting a name again gives it a new file instead of overwriting the one the handle has open.
  osMemoryFilePut("a", "second", 6);
  EXPECT_EQ(readAll(h), "first") << "the name now holds another file";
  EXPECT_EQ(osDeleteFile("a"), 1);
  EXPECT_EQ(osDeleteFile("a"), 0);
  EXPECT_EQ(held("a"), "(none)");
  // The earlier read left the position at the end, so it goes back to the start first.
  EXPECT_EQ(osSetFilePointer(h, 0, OS_FILE_BEGIN), 0u);
  EXPECT_EQ(readAll(h), "first");
  osCloseHandle(h);
}

TEST_F(MemoryFiles, ReadOnlyFilesAndFailures) {
  // The read-only attribute does not stop the open that creates the file from asking for write
  // access; it counts for later opens.
  uint32_t h = open("new", kWrite, 0, OS_CREATE_NEW, OS_FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, OS_INVALID_HANDLE);
  osCloseHandle(h);
  EXPECT_EQ(open("new", kWrite, kShareBoth, OS_OPEN_EXISTING), OS_INVALID_HANDLE) << "read-only";
  h = open("new", kRead, kShareBoth, OS_OPEN_EXISTING);
  EXPECT_NE(h, OS_INVALID_HANDLE);
  osCloseHandle(h);
  // The same open succeeded just above, so the injected failure is what refuses it here.
  osFailNth(OS_FAIL_FILE_OPEN, 1, 1);
  EXPECT_EQ(open("new", kRead, kShareBoth, OS_OPEN_EXISTING), OS_INVALID_HANDLE) << "an injected failure";
  EXPECT_EQ(open(nullptr, kRead, kShareBoth, OS_OPEN_EXISTING), OS_INVALID_HANDLE);
}

}  // namespace
