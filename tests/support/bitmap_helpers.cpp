/*
 * Converts between run vectors, the byte layout of run lists and packed pixel rows, and manages
 * test bitmaps and temporary paths. A run list is a 4-byte count followed by that many 2-byte
 * lengths, and lists follow each other without padding. getRuns and putRuns go through this layout
 * to move one row at a time.
 */
#include "support/bitmap_helpers.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg::test {

ScopedBitmap::ScopedBitmap(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t mode) {
  status = bmpInit(&desc, width, height, bitsPerPixel);
  // Skipped after a failed bmpInit, so status keeps the first error; with mode 0 it stays
  // bmpInit's result.
  if (status == SUCCESS && mode != 0) status = bmpAlloc(&desc, mode);
}

ScopedBitmap::~ScopedBitmap() { bmpFree(&desc); }

std::string tempPath(const std::string& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  // The process's number too: the test programs of several builds (release
  // and asan, other checkouts) may run at once and share the folder.
  std::string unique = "pntg-" + std::to_string(::getpid()) + "-" + std::string(test ? test->test_suite_name() : "") +
                       "-" + std::string(test ? test->name() : "") + "-" + name;
  // Names of parameterised tests contain slashes, which would be taken for folders.
  for (char& c : unique) {
    if (c == '/') c = '_';
  }
  return (std::filesystem::temp_directory_path() / unique).string();
}

std::vector<uint8_t> packRunLists(const std::vector<Runs>& rows) {
  std::vector<uint8_t> out;
  for (const Runs& runs : rows) {
    int32_t count = static_cast<int32_t>(runs.size());
    size_t at = out.size();
    out.resize(at + 4 + 2 * runs.size());
    std::memcpy(out.data() + at, &count, 4);
    if (!runs.empty()) std::memcpy(out.data() + at + 4, runs.data(), 2 * runs.size());
  }
  return out;
}

std::vector<Runs> unpackRunLists(const void* lists, int32_t rows) {
  std::vector<Runs> out;
  const auto* p = static_cast<const uint8_t*>(lists);
  for (int32_t r = 0; r < rows; ++r) {
    int32_t count;
    // Copied because a list may start off a 4-byte boundary: one run makes a list of 6 bytes.
    std::memcpy(&count, p, 4);
    Runs runs(static_cast<size_t>(count));
    std::memcpy(runs.data(), p + 4, 2 * runs.size());
    out.push_back(std::move(runs));
    p += 4 + 2 * static_cast<size_t>(count);
  }
  return out;
}

Runs getRuns(BitmapDesc* desc, int32_t row) {
  // A row has at most width + 1 runs: pixels 1 0 1 give 0, 1, 1, 1, the first being an empty run
  // of zeros.
  std::vector<uint8_t> lists(4 + 2 * (static_cast<size_t>(desc->width) + 1));
  if (bmpGetRunRows(desc, nullptr, lists.data(), row, 1) != SUCCESS) return {};
  return unpackRunLists(lists.data(), 1)[0];
}

int32_t putRuns(BitmapDesc* desc, int32_t row, const Runs& runs) {
  std::vector<uint8_t> lists = packRunLists({runs});
  return bmpPutRunRows(desc, nullptr, lists.data(), row, 1);
}

std::vector<uint8_t> runsToBytes(const Runs& runs, int32_t bytesPerLine) {
  std::vector<uint8_t> bytes(static_cast<size_t>(bytesPerLine));
  size_t pixel = 0;
  // Runs alternate, starting with 0: runs 3, 2 set pixels 3 and 4, giving 0x18.
  int value = 0;
  for (uint16_t run : runs) {
    for (uint16_t i = 0; i < run; ++i, ++pixel) {
      if (value) bytes[pixel / 8] |= static_cast<uint8_t>(0x80 >> (pixel % 8));
    }
    value ^= 1;
  }
  return bytes;
}

}  // namespace pntg::test
