// Fuzz target of the disk image reader: DiskCopy 4.2 images, partition maps
// and the MFS and HFS volumes they hold, at every offset it tries.
#include "fuzz/container_reader_fuzz.h"

namespace pntg::tool {
extern const ContainerReader kDiskImageReader;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pntg::fuzz::fuzzContainerReader(pntg::tool::kDiskImageReader, data, size);
  return 0;
}
