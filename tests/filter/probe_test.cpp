// fltInfo through the exported interface of the built module, with the
// host's own in-memory I/O functions.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "pntg/context.h"
#include "pntg/os_file.h"
#include "support/memory_io.h"
#include "support/module.h"
#include "support/samples.h"

namespace {

using pntg::test::MemoryFiles;

std::vector<uint8_t> bytes(size_t n, uint8_t fill = 0) { return std::vector<uint8_t>(n, fill); }

std::vector<uint8_t> macBinary(size_t n) {
  std::vector<uint8_t> b = bytes(n, 0xA5);  // junk everywhere but the type
  // Bytes 65 to 68 of a MacBinary header hold the file type. n must be at least 69 for the copy to
  // fit.
  std::memcpy(&b[65], "PNTG", 4);
  return b;
}

std::vector<uint8_t> version(size_t n, uint8_t v) {
  std::vector<uint8_t> b = bytes(n);
  // Low byte of the four-byte big-endian version at the start of a bare file.
  b[3] = v;
  return b;
}

// A bare version-0 file: 512 zero bytes, then image data starting `first`.
std::vector<uint8_t> emptyHeader(size_t n, uint8_t first) {
  std::vector<uint8_t> b = bytes(n);
  // The 450-byte case ends inside the header and has no byte 512 to set.
  if (n > 512) b[512] = first;
  return b;
}

// Takes the bytes by value and returns them, so calls can be nested to change several positions.
std::vector<uint8_t> with(std::vector<uint8_t> b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

struct ProbeCase {
  const char* name;
  std::vector<uint8_t> file;
  int32_t want;
};

// info may be null, which one test uses to see the call refused. The handle is opened here and not
// closed by the probe helper.
int32_t probe(MemoryFiles& files, const std::vector<uint8_t>& content, FileInfo* info) {
  files.put("f", content);
  HostSettings settings = files.settings();
  InfoParams params = infoParamsFor(files.openHandle("f"), info, &settings);
  return pntg::test::filterModule().info(&params);
}

TEST(Probe, Cases) {
  // After an all-zero header the probe looks at the four bytes 512 to 515 and accepts if one is
  // not zero. It needs 516 bytes for that, so a file of 515 is a read failure, while 516 bytes are
  // enough.
  const ProbeCase cases[] = {
      {"MacBinary PNTG whatever the rest", macBinary(100), SUCCESS},
      {"bare version 2 from 100 bytes alone", version(100, 2), SUCCESS},
      {"99 bytes", version(99, 2), ERR_FILE_READ},
      {"empty file", {}, ERR_FILE_READ},
      {"bare version 3", version(1000, 3), ERR_FILE_FORMAT},
      {"version 0 with a pattern byte", with(emptyHeader(1000, 0xB9), 300, 1), ERR_FILE_FORMAT},
      {"version 0 with byte 499 set", with(emptyHeader(1000, 0xB9), 499, 1), ERR_FILE_FORMAT},
      {"version 0, image data at 512", emptyHeader(1000, 0xB9), SUCCESS},
      {"version 0, bytes 500..511 not examined", with(emptyHeader(1000, 0xB9), 505, 7), SUCCESS},
      {"version 0, image data at 515 only", with(emptyHeader(1000, 0), 515, 1), SUCCESS},
      {"version 0, zeros at 512..515", emptyHeader(1000, 0), ERR_FILE_READ},
      {"version 0, exactly 515 bytes", emptyHeader(515, 0), ERR_FILE_READ},
      {"version 0, 516 bytes", emptyHeader(516, 0xB9), SUCCESS},
      {"version 0 cut at 450 bytes", emptyHeader(450, 0), ERR_FILE_READ},
      {"PNTG at 64 is not MacBinary", with(with(with(with(bytes(1000), 64, 'P'), 65, 'N'), 66, 'T'), 67, 'G'),
       ERR_FILE_FORMAT},
  };
  for (const ProbeCase& c : cases) {
    MemoryFiles files;
    FileInfo info;
    // A fill that no real result would leave behind, so an untouched field can be told from one
    // that was written.
    std::memset(&info, 0xEE, sizeof info);
    int32_t have = probe(files, c.file, &info);
    EXPECT_EQ(have, c.want) << c.name << ": have " << have << " want " << c.want;
    // Reads go through the host's functions, 100 bytes at a time at most,
    // and never past byte 516.
    EXPECT_LE(files.largestRead, 100u) << c.name;
    // 512 header bytes and the first four bytes of image data.
    EXPECT_LE(files.bytesRead, 516u) << c.name;
    EXPECT_GE(files.reads, 1u) << c.name;
    if (c.want != SUCCESS) {
      EXPECT_EQ(info.format, static_cast<int32_t>(0xEEEEEEEE)) << c.name << ": FileInfo written on failure";
    }
  }
}

TEST(Probe, FillsOnlyItsFields) {
  MemoryFiles files;
  FileInfo info;
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(probe(files, version(100, 2), &info), SUCCESS);
  EXPECT_EQ(info.format, 51);
  EXPECT_EQ(info.width, 576);
  EXPECT_EQ(info.height, 720);
  EXPECT_EQ(info.bitsPerPixel, 1);
  // 576 x 720 pixels at 8 to the byte: 72 x 720 = 51840.
  EXPECT_EQ(info.imageSize, 51840);
  EXPECT_STREQ(info.compression, "Run Length");
  for (uint8_t b : info.reserved4) EXPECT_EQ(b, 0xEE);
  for (uint8_t b : info.reserved32) EXPECT_EQ(b, 0xEE);
  // "Run Length" has 10 characters and its NUL sits at index 10, so index 11 is the first byte
  // that must keep the fill.
  EXPECT_EQ(static_cast<uint8_t>(info.compression[11]), 0xEE);  // copied with its NUL, no more
}

TEST(Probe, SeeksToTheStartFirst) {
  MemoryFiles files;
  files.put("f", version(200, 2));
  HostSettings settings = files.settings();
  FileInfo info{};
  InfoParams params = infoParamsFor(files.openHandle("f"), &info, &settings);
  std::vector<uint8_t> skip(150);
  // Leaves the position at 150 of 200. Without going back to the start the probe would find only
  // 50 bytes, fewer than the 100 it needs, and fail.
  settings.readFn(params.hFile, skip.data(), 150, &files);  // host read somewhere into the file
  EXPECT_EQ(pntg::test::filterModule().info(&params), SUCCESS);
  EXPECT_GE(files.seeks, 1u);
}

TEST(Probe, NullFileInfoIsRefused) {
  // The content is one the probe accepts, so only the missing FileInfo can cause the refusal.
  MemoryFiles files;
  EXPECT_EQ(probe(files, version(100, 2), nullptr), ERR_INV_PARAM);
}

// Without settings the call runs on what the thread's context holds: on a
// new thread, the default functions on a handle of the OS layer.
TEST(Probe, NullSettingsUseTheDefaultFunctions) {
  pntg::test::ScratchDir dir;
  pntg::test::writeFile(dir.path() / "bare.mac", version(600, 2));
  int32_t status = 0;
  // The context belongs to the thread, and this one may still hold in-memory functions from an
  // earlier test; a new thread starts with the defaults. join() comes before status is read, so a
  // plain int is enough.
  std::thread([&] {
    uint32_t h = osCreateFile(dir.file("bare.mac").c_str(), OS_GENERIC_READ, OS_FILE_SHARE_READ, OS_OPEN_EXISTING,
                              OS_FILE_ATTRIBUTE_NORMAL);
    FileInfo info{};
    InfoParams params = infoParamsFor(static_cast<int32_t>(h), &info, nullptr);
    status = pntg::test::filterModule().info(&params);
    // The test opened this handle, so the test closes it once the probe has returned.
    osCloseHandle(h);
  }).join();
  EXPECT_EQ(status, SUCCESS);
}

TEST(Probe, RealSamples) {
  auto samples = pntg::test::macpaintSamples();
  if (samples.empty()) GTEST_SKIP() << "no outside samples";
  for (const auto& path : samples) {
    MemoryFiles files;
    FileInfo info{};
    // Looks at no more than the first 516 bytes, so samples with rows that the loader refuses
    // still pass here.
    EXPECT_EQ(probe(files, pntg::test::readFile(path), &info), SUCCESS) << path;
  }
  auto decoy = pntg::test::macpaintSamplesDir() / "not-macpaint/macpaint2bin/Thinking_About_You.bin";
  MemoryFiles files;
  FileInfo info{};
  EXPECT_EQ(probe(files, pntg::test::readFile(decoy), &info), ERR_FILE_FORMAT);
}

}  // namespace
