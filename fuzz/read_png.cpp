// Fuzz target of the tool's PNG reader: the input is a PNG file without its
// 8-byte signature, which is put in front, so that every input reaches
// libpng and the reader's handling of its errors (a long jump that must skip
// no destructor; LeakSanitizer watches).
#include <cstring>
#include <vector>

#include "fuzz/tool_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> file(kSignature, kSignature + 8);
  file.insert(file.end(), data, data + size);
  pntg::fuzz::readEachWay(file.data(), file.size(), [](const pntg::tool::Image&) {});
  return 0;
}
