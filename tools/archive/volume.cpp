// The bookkeeping the MFS and HFS readers share: the file system's
// signature and name, claims on allocation blocks, and giving a file's
// bytes to the visitor.
#include "archive/volume.h"

#include <algorithm>

#include "io/byte_order.h"

namespace pntg::tool::volume {

uint32_t volumeSignature(std::span<const uint8_t> bytes) {
  // A full sector must follow byte 1024, so fewer than 1536 bytes give 0, which equals none of the
  // signature constants.
  return bytes.size() >= kMasterBlock + kSector ? bigEndian16(bytes.data() + kMasterBlock) : 0;
}

// Both master directory blocks keep the name as a Pascal string of up to 27
// bytes at byte 36.
std::string volumeName(std::span<const uint8_t> volume) {
  // Nothing here checks the size: the caller must know that the volume reaches past this name
  // field.
  const uint8_t* name = volume.data() + kMasterBlock + 36;
  return std::string(reinterpret_cast<const char*>(name + 1), std::min<size_t>(name[0], 27));
}

bool BlockClaims::claim(uint32_t first, uint32_t count, bool* overlap) {
  *overlap = false;
  // Subtracting keeps `first + count` from wrapping: of 10 blocks, a claim of 3 from block 8
  // fails, as 3 > 2, with *overlap still false.
  if (first > claimed_.size() || count > claimed_.size() - first) return false;
  // Every block is tested before one is marked, so a refused claim leaves the map unchanged.
  for (uint32_t b = first; b < first + count; ++b) {
    if (claimed_[b]) {
      *overlap = true;
      return false;
    }
  }
  std::fill(claimed_.begin() + first, claimed_.begin() + first + count, true);
  return true;
}

void skipFile(const ContainerEntry& entry, const std::string& why, VolumeWalk& walk) {
  if (walk.visit.skipped) walk.visit.skipped(entry, why);
}

bool visitFile(ContainerEntry& entry, std::span<const uint8_t> volume, const std::vector<Piece>& pieces,
               uint64_t length, VolumeWalk& walk, std::string* error) {
  if (!walk.visit.budget->countEntry(error)) return false;
  bool inOnePiece = true;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The offset is tested first, so the subtraction cannot wrap below zero.
    if (pieces[i].offset > volume.size() || pieces[i].length > volume.size() - pieces[i].offset) {
      skipFile(entry, "its data lies past the end of the disk image, which is cut short", walk);
      return true;
    }
    if (i > 0 && pieces[i].offset != pieces[i - 1].offset + pieces[i - 1].length) inOnePiece = false;
  }
  std::vector<uint8_t> gathered;
  // An empty file may have no pieces, so this comes before `pieces[0]` is read.
  if (length == 0) {
    entry.data = {};
  } else if (inOnePiece) {
    entry.data = volume.subspan(size_t(pieces[0].offset), size_t(length));
  } else {
    if (!walk.visit.budget->take(length, "the data fork of " + entry.name, error)) return false;
    gathered.reserve(size_t(length));
    for (const Piece& piece : pieces) {
      // The last piece is trimmed to the fork's length: 1000 bytes in two separate 512-byte pieces
      // take 512, then 488.
      const size_t take = size_t(std::min<uint64_t>(piece.length, length - gathered.size()));
      gathered.insert(gathered.end(), volume.begin() + piece.offset, volume.begin() + piece.offset + take);
      if (gathered.size() == length) break;
    }
    // The entry only views `gathered`, which is gone once this function returns.
    entry.data = gathered;
  }
  if (!walk.visit.entry(entry)) walk.visitorStopped = true;
  return true;
}

}  // namespace pntg::tool::volume
