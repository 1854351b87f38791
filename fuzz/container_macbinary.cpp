// Fuzz target of the MacBinary reader (tools/archive/macbinary.cpp).
#include "fuzz/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzContainerReader("MacBinary", data, size);
}
