// MFS, the flat file system of the Macintosh's first 400K disks and of a few
// early hard disks. After the boot blocks:
//
//   master directory block (byte 1024, 64 bytes), big-endian
//     0  drSigWord   0xD2D7
//     2  drCrDate    created, seconds since 1904
//    12  drNmFls     files in the directory
//    14  drDirSt     first sector of the file directory
//    16  drBlLen     sectors of the file directory
//    18  drNmAlBlks  allocation blocks on the volume
//    20  drAlBlkSiz  bytes in an allocation block (a multiple of 512)
//    28  drAlBlSt    first sector of allocation block 2
//    36  drVN        the volume's name, a Pascal string of up to 27 bytes
//   block map (byte 1088): 12 bits per allocation block, blocks 2 on: the
//     number of the file's next block, 1 for its last block, 0 for a free one
//   file directory: in each sector, entries one after another, each
//     starting on an even byte and none crossing into the next sector; a
//     first byte without its top bit ends the sector's entries.
//     0  flFlags     bit 7: the entry is in use
//     2  flUsrWds    the Finder's information: type (4 bytes), creator (4), ...
//    22  flStBlk     the data fork's first allocation block (0: none)
//    24  flLgLen     the data fork's length in bytes
//    42  flCrDat     created
//    46  flMdDat     modified
//    50  flNam       the name, a Pascal string
//
// A file's blocks are found by following the map from its first block,
// claiming each block once: a chain that loops or runs into another file's
// blocks ends there.
#include <string>
#include <vector>

#include "archive/volume.h"
#include "io/byte_order.h"

namespace pntg::tool::volume {

namespace {

constexpr size_t kBlockMap = kMasterBlock + 64;
constexpr size_t kEntryFixedBytes = 50;  // an entry up to its name
constexpr uint32_t kFirstBlock = 2;      // the number of the first allocation block
constexpr uint32_t kLastInChain = 1;

struct MfsLayout {
  uint32_t directorySector, directorySectors, blocks, blockBytes, firstBlockSector;
};

// The 12-bit map entry of allocation block `block` (2 or more).
uint32_t nextBlock(std::span<const uint8_t> volume, uint32_t block) {
  const uint32_t index = block - kFirstBlock;
  const uint8_t* p = volume.data() + kBlockMap + index * 3 / 2;
  return index % 2 == 0 ? uint32_t(p[0]) << 4 | p[1] >> 4 : uint32_t(p[0] & 0x0F) << 8 | p[1];
}

bool readLayout(std::span<const uint8_t> volume, MfsLayout* layout, std::string* error) {
  const uint8_t* mdb = volume.data() + kMasterBlock;
  *layout = {bigEndian16(mdb + 14), bigEndian16(mdb + 16), bigEndian16(mdb + 18), bigEndian32(mdb + 20),
             bigEndian16(mdb + 28)};
  if (layout->blockBytes == 0 || layout->blockBytes % kSector != 0) {
    *error = "MFS: an allocation block of " + std::to_string(layout->blockBytes) + " bytes (not a multiple of 512)";
    return false;
  }
  // Block numbers are 12 bits, and 0 and 1 mean free and last.
  if (layout->blocks == 0 || layout->blocks > 0xFFF - 1) {
    *error = "MFS: the volume claims " + std::to_string(layout->blocks) + " allocation blocks (1 to 4094 fit the map)";
    return false;
  }
  const uint64_t mapEnd = kBlockMap + (uint64_t(layout->blocks) * 12 + 7) / 8;
  const uint64_t directoryEnd = (uint64_t(layout->directorySector) + layout->directorySectors) * kSector;
  if (mapEnd > volume.size() || directoryEnd > volume.size() || layout->directorySector < 2) {
    *error = "MFS: the block map or the file directory lies outside the disk image";
    return false;
  }
  return true;
}

// The pieces of the data fork that starts at `block` and needs `needed`
// blocks, claiming them; false with *why when the chain is broken.
bool followChain(std::span<const uint8_t> volume, const MfsLayout& layout, uint32_t block, uint64_t needed,
                 BlockClaims& claims, std::vector<Piece>* pieces, std::string* why) {
  const uint64_t areaStart = uint64_t(layout.firstBlockSector) * kSector;
  for (uint64_t count = 0; count < needed; ++count) {
    bool overlap = false;
    if (block < kFirstBlock || !claims.claim(block - kFirstBlock, 1, &overlap)) {
      *why = overlap ? "its allocation block " + std::to_string(block) +
                           " belongs to another file as well, or its "
                           "block chain runs in a circle"
                     : "its block chain points to block " + std::to_string(block) + ", outside the volume";
      return false;
    }
    const uint64_t offset = areaStart + uint64_t(block - kFirstBlock) * layout.blockBytes;
    if (!pieces->empty() && pieces->back().offset + pieces->back().length == offset)
      pieces->back().length += layout.blockBytes;
    else pieces->push_back({offset, layout.blockBytes});
    const uint32_t next = nextBlock(volume, block);
    if (count + 1 < needed && (next == kLastInChain || next == 0)) {
      *why = "its block chain ends after " + std::to_string(count + 1) + " of the " + std::to_string(needed) +
             " blocks its length needs";
      return false;
    }
    block = next;
  }
  return true;
}

}  // namespace

bool readMfsVolume(std::span<const uint8_t> volume, VolumeWalk& walk, std::string* error) {
  MfsLayout layout;
  if (!readLayout(volume, &layout, error)) return false;
  BlockClaims claims(layout.blocks);
  for (uint32_t sector = 0; sector < layout.directorySectors; ++sector) {
    const uint8_t* s = volume.data() + (uint64_t(layout.directorySector) + sector) * kSector;
    for (size_t at = 0; at + kEntryFixedBytes + 1 <= kSector && s[at] & 0x80;) {
      const uint8_t* e = s + at;
      const size_t entryBytes = (kEntryFixedBytes + 1 + e[kEntryFixedBytes] + 1) & ~size_t(1);
      if (at + entryBytes > kSector) {
        *error = "MFS: an entry of the file directory runs past the end of its sector";
        return false;
      }
      ContainerEntry entry;
      entry.folders = walk.folders;
      entry.name.assign(reinterpret_cast<const char*>(e + kEntryFixedBytes + 1), e[kEntryFixedBytes]);
      entry.type = bigEndian32(e + 2);
      entry.creator = bigEndian32(e + 6);
      entry.created = bigEndian32(e + 42);
      entry.modified = bigEndian32(e + 46);
      const uint64_t length = bigEndian32(e + 24);
      std::vector<Piece> pieces;
      std::string why;
      if (!followChain(volume, layout, bigEndian16(e + 22), (length + layout.blockBytes - 1) / layout.blockBytes,
                       claims, &pieces, &why)) {
        skipFile(entry, why, walk);
      } else if (!visitFile(entry, volume, pieces, length, walk, error)) {
        return false;
      }
      if (walk.visitorStopped) return true;
      at += entryBytes;
    }
  }
  return true;
}

}  // namespace pntg::tool::volume
