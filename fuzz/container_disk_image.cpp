// Fuzz target of the disk image reader (tools/archive/disk_image.cpp):
// DiskCopy 4.2 images, partition maps and the MFS and HFS volumes they hold,
// at every offset it tries.
#include "fuzz/container_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzContainerReader("Macintosh disk image", data, size);
}
