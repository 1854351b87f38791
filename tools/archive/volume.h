// What the readers of Macintosh disk images share: the volumes an image
// holds, once unwrapped (disk_image.cpp), the readers of the two file
// systems (mfs_volume.cpp, hfs_volume.cpp), and the bookkeeping both do on a
// volume's allocation blocks.
//
// Both file systems start the same way: two boot blocks of 512 bytes, then
// at byte 1024 the master directory block, whose first two bytes name the
// file system (0xD2D7 MFS, "BD" HFS, "H+" HFS Plus). Both hand out space in
// allocation blocks of a multiple of 512 bytes, numbered from the first
// block of the allocation area (MFS numbers its first block 2, HFS 0).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/container.h"

namespace pntg::tool::volume {

constexpr size_t kSector = 512;
constexpr size_t kMasterBlock = 1024;  // where the master directory block starts
constexpr uint32_t kMfsSignature = 0xD2D7;
constexpr uint32_t kHfsSignature = 0x4244;      // "BD"
constexpr uint32_t kHfsPlusSignature = 0x482B;  // "H+"

// The file system signature of the volume that starts `bytes` (its bytes
// run to the end of its partition or of the image; a truncated image gives
// fewer bytes than the volume claims, and files past the end are skipped);
// 0 when they are too short to hold a master directory block.
uint32_t volumeSignature(std::span<const uint8_t> bytes);

// The readers of the two file systems: each calls the visitor for every
// file on the volume with `folders` in front of its own folders (the volume's
// name when an image holds several volumes). *visitorStopped is set when
// the visitor asked to stop. False, with *error, on a damaged volume.
struct VolumeWalk {
  ContainerVisit& visit;
  std::vector<std::string> folders;
  bool visitorStopped = false;
};
bool readMfsVolume(std::span<const uint8_t> volume, VolumeWalk& walk, std::string* error);
bool readHfsVolume(std::span<const uint8_t> volume, VolumeWalk& walk, std::string* error);

// The volume's name (a Pascal string in the master directory block), as
// stored.
std::string volumeName(std::span<const uint8_t> volume);

// A run of bytes of the volume.
struct Piece {
  uint64_t offset = 0, length = 0;
};

// Which allocation blocks a file has been given already: no block may be
// given twice, so that two files (or a file and the catalog) cannot share
// blocks and a volume gives out no more bytes than it holds.
class BlockClaims {
 public:
  explicit BlockClaims(uint32_t blocks) : claimed_(blocks, false) {}
  // Claims `count` blocks from `first`; false, claiming none, when one of
  // them lies past the last block or is claimed already (*overlap true).
  bool claim(uint32_t first, uint32_t count, bool* overlap);

 private:
  std::vector<bool> claimed_;
};

// Hands a file whose data fork is `length` bytes in `pieces` of the volume
// to the visitor: in place when the pieces follow one another, else
// gathered in a buffer asked of the budget first. A piece that lies past
// the end of the image makes the file skipped. False, with *error, when the
// budget refuses the bytes.
bool visitFile(ContainerEntry& entry, std::span<const uint8_t> volume, const std::vector<Piece>& pieces,
               uint64_t length, VolumeWalk& walk, std::string* error);

// Passes a file that cannot be given out to the visitor's `skipped`.
void skipFile(const ContainerEntry& entry, const std::string& why, VolumeWalk& walk);

}  // namespace pntg::tool::volume
