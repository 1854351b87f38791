// Fuzz target of the tool's BMP reader over in-memory input.
#include "fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzImageReader(pntg::tool::kBmpReader, data, size);
}
