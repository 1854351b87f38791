// Fuzz target of the AppleSingle reader (tools/archive/apple_single.cpp).
#include "fuzz/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzContainerReader("AppleSingle", data, size);
}
