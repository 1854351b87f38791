// Fuzz target of the StuffIt reader (tools/archive/stuffit.cpp).
#include "fuzz/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzContainerReader("StuffIt", data, size);
}
