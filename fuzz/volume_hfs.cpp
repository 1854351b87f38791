// Fuzz target of the HFS reader (tools/archive/hfs_volume.cpp): any bytes as a
// volume.
#include "fuzz/volume_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return pntg::fuzz::fuzzVolumeReader(pntg::tool::volume::readHfsVolume, data, size);
}
