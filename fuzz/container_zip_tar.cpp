// Fuzz target of the zip or tar archive reader (tools/archive/zip_tar.cpp).
#include "fuzz/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzContainerReader("zip or tar archive", data, size);
}
