// Fuzz target of the BinHex reader (tools/archive/binhex.cpp).
#include "fuzz/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzContainerReader("BinHex", data, size);
}
