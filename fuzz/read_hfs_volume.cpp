// Fuzz target of the HFS reader: any bytes as a volume.
#include "fuzz/container_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pntg::fuzz::fuzzVolumeReader(pntg::tool::volume::readHfsVolume, data, size);
  return 0;
}
