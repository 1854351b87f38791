// Fuzz target of the tool's netpbm reader: any bytes that start as a netpbm
// file ("P1" to "P6"), read from a stream and from a file of known length.
#include "fuzz/tool_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || data[0] != 'P') return 0;
  pntg::fuzz::readEachWay(data, size, [](const pntg::tool::Image&) {});
  return 0;
}
