// Fuzz target of the tool's WebP reader over in-memory input.
#include "fuzz/image_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzImageReader(pntg::tool::kWebpReader, data, size);
}
