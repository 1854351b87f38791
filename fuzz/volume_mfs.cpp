// Fuzz target of the MFS reader (tools/archive/mfs_volume.cpp): any bytes as a
// volume.
#include "fuzz/volume_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzVolumeReader(pntg::tool::volume::readMfsVolume, data, size);
}
