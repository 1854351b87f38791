// Paths of fixtures: outside sample files (may be absent) and scratch files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pntg::test {

// The folder of real MacPaint files from other sources, or "" when absent.
std::filesystem::path macpaintSamplesDir();
// The 18 MacPaint samples (not the negative sample), sorted; empty when absent.
std::vector<std::filesystem::path> macpaintSamples();

std::vector<uint8_t> readFile(const std::filesystem::path& path);
// A file's bytes as a string ("" when it cannot be read).
std::string readFileText(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// A 64-bit digest of bytes (FNV-1a), for tables of outputs that must not change.
uint64_t byteDigest(const std::string& bytes);

// A fresh scratch folder for this test, removed when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace pntg::test
