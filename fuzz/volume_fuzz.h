// The body of the fuzz targets of the disk image reader's file systems: any
// bytes of at least a master directory block, given to one file system's
// reader as a volume whatever its signature says, as container_fuzz.h reads
// a container.
#pragma once

#include "archive/volume.h"
#include "fuzz/container_fuzz.h"

namespace pntg::fuzz {

inline int fuzzVolumeReader(bool (*readVolume)(std::span<const uint8_t>, pntg::tool::volume::VolumeWalk&, std::string*),
                            const uint8_t* data, size_t size) {
  using namespace pntg::tool;
  if (size < volume::kMasterBlock + volume::kSector) return 0;
  readContainerEachWay({data, size},
                       [readVolume](std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error) {
                         volume::VolumeWalk walk{visit, {}};
                         return readVolume(bytes, walk, error);
                       });
  return 0;
}

}  // namespace pntg::fuzz
