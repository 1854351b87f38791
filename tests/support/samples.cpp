/*
 * Finds the MacPaint fixtures, moves whole files between disk and memory, and gives each test a
 * folder of its own. A missing samples folder becomes an empty path, then an empty list, so
 * callers can skip instead of failing. ScratchDir makes its folder when constructed and deletes it
 * with its contents when destroyed, so paths from it are good for the object's lifetime.
 */
#include "support/samples.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>

namespace pntg::test {

std::filesystem::path macpaintSamplesDir() {
  std::filesystem::path dir = std::filesystem::path(PNTG_SAMPLES_DIR) / "macpaint";
  return std::filesystem::is_directory(dir) ? dir : std::filesystem::path();
}

std::vector<std::filesystem::path> macpaintSamples() {
  std::vector<std::filesystem::path> files;
  std::filesystem::path dir = macpaintSamplesDir();
  if (dir.empty()) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
    // The whole path is searched, so a folder with this in its name leaves out everything beneath
    // it.
    if (entry.path().string().find("not-macpaint") != std::string::npos) continue;
    files.push_back(entry.path());
  }
  // Directory iteration has no set order; sorting keeps an index into the list on the same file
  // from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string readFileText(const std::filesystem::path& path) {
  const std::vector<uint8_t> bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

uint64_t byteDigest(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  // The cast matters where char is signed: 0xff would otherwise widen to 64 one bits and change
  // the upper bytes of the digest.
  for (const char c : bytes) hash = (hash ^ uint8_t(c)) * 1099511628211ull;
  return hash;
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ScratchDir::ScratchDir() {
  static std::atomic<int> counter{0};
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test there is no test info, hence the fixed name.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  for (char& c : name) {
    // Parameterized tests have '/' in their names, which would split the folder name into nested
    // folders.
    if (c == '/') c = '_';
  }
  // The process id keeps test programs running at once apart, and the counter keeps apart several
  // objects within one test.
  path_ = std::filesystem::temp_directory_path() /
          ("pntg-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" + name);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code form is used because an exception leaving a destructor would end the test
  // program.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace pntg::test
