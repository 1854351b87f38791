// HFS, the Macintosh's hierarchical file system (800K disks on, hard disks
// and CDs). After the boot blocks:
//
//   master directory block (byte 1024), big-endian
//     0  drSigWord   "BD"
//    18  drNmAlBlks  allocation blocks on the volume
//    20  drAlBlkSiz  bytes in an allocation block (a multiple of 512)
//    28  drAlBlSt    first sector of allocation block 0
//    36  drVN        the volume's name, a Pascal string of up to 27 bytes
//   124  drEmbedSigWord  "H+" when the volume wraps an HFS Plus volume
//   130  drXTFlSize  bytes of the extents overflow file, 134 its first three extents
//   146  drCTFlSize  bytes of the catalog file, 150 its first three extents
//   An extent is an allocation block (2 bytes) and a count of blocks (2).
//
// The catalog and the extents overflow file are B-trees of 512-byte nodes.
//   node: 0 ndFLink (next node of its level), 8 ndType (-1 leaf, 0 index,
//     1 header), 10 ndNRecs; the records' offsets stand at the node's end,
//     the first record's last, each 2 bytes, then the offset of free space.
//   header node (node 0), record 0: 2 bthRoot, 10 bthFNode (first leaf),
//     18 bthNodeSize, 22 bthNNodes.
//   A record is a key (its length byte, then the key) padded to an even
//   length, then the data.
// The catalog's keys are a parent folder's ID (2 bytes after the length) and
// a name (a Pascal string); its leaf data a folder (type 1: 6 dirDirID) or a
// file (type 2: 4 the Finder's type and creator, 26 filLgLen the data fork's
// length, 44 filCrDat, 48 filMdDat, 74 filExtRec its first three extents),
// or a thread (3, 4), which is not needed here. The root folder's ID is 2.
// The extents overflow file's keys are a fork (1: 0x00 data, 0xFF resource),
// a file ID (2) and the fork's allocation block the record starts at (6);
// its data three more extents.
//
// The reader walks the leaves of each B-tree by their links, never taking a
// node twice, gathers the folders, then visits the files folder by folder
// from the root down, every folder once and 100 deep at most. Each file's
// extents are claimed on the volume, so two files cannot share blocks.
#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/volume.h"
#include "io/byte_order.h"

namespace pntg::tool::volume {

namespace {

constexpr uint32_t kNodeBytes = 512;
constexpr uint32_t kCatalogFileId = 4, kRootFolderId = 2;
constexpr uint8_t kLeafNode = 0xFF, kHeaderNode = 1;
constexpr uint8_t kFolderRecord = 1, kFileRecord = 2;
constexpr size_t kFolderRecordBytes = 70, kFileRecordBytes = 102;
constexpr uint8_t kDataFork = 0x00;

struct Extent {
  uint32_t start, count;
};

struct HfsLayout {
  uint32_t blocks, blockBytes, firstBlockSector;
};

// Three extents, as the master directory block, a file record and an
// extents overflow record keep them.
void readExtents(const uint8_t* p, std::vector<Extent>* extents) {
  for (int i = 0; i < 3; ++i) {
    const Extent e = {bigEndian16(p + 4 * i), bigEndian16(p + 4 * i + 2)};
    if (e.count > 0) extents->push_back(e);
  }
}

// A fork: its extents and its length in bytes.
struct Fork {
  std::vector<Extent> extents;
  uint64_t length = 0;
};

// The records of one node, checked: each lies inside the node, after the
// descriptor and before the table of offsets, in order.
bool nodeRecords(const uint8_t* node, std::vector<std::span<const uint8_t>>* records) {
  records->clear();
  const uint32_t count = bigEndian16(node + 10);
  if (14 + 2 * (count + 1) > kNodeBytes) return false;
  const uint32_t tableStart = kNodeBytes - 2 * (count + 1);
  uint32_t previous = 14;
  for (uint32_t i = 0; i <= count; ++i) {
    const uint32_t offset = bigEndian16(node + kNodeBytes - 2 * (i + 1));
    if (offset < previous || offset > tableStart) return false;
    if (i > 0) records->push_back({node + previous, offset - previous});
    previous = offset;
  }
  return true;
}

// The data of a leaf record: after the key and its padding to an even
// length; empty when the key does not fit in the record.
std::span<const uint8_t> recordData(std::span<const uint8_t> record) {
  if (record.empty()) return {};
  const size_t keyEnd = (size_t(record[0]) + 2) & ~size_t(1);
  return keyEnd <= record.size() ? record.subspan(keyEnd) : std::span<const uint8_t>{};
}

// One of the two B-trees, read node by node where its extents put them on
// the volume.
class BTree {
 public:
  BTree(std::span<const uint8_t> volume, const HfsLayout& layout, const char* name)
      : volume_(volume), layout_(layout), name_(name) {}

  // Places the tree's fork on the volume and reads its header node.
  bool open(const Fork& fork, std::string* error) {
    uint64_t bytes = 0;
    for (const Extent& e : fork.extents) {
      const uint64_t offset = uint64_t(layout_.firstBlockSector) * kSector + uint64_t(e.start) * layout_.blockBytes;
      const uint64_t length = uint64_t(e.count) * layout_.blockBytes;
      if (offset > volume_.size() || length > volume_.size() - offset)
        return fail("lies past the end of the disk image", error);
      pieces_.push_back({offset, length});
      bytes += length;
    }
    if (fork.length < kNodeBytes || bytes < fork.length)
      return fail("is shorter than its header node or its length", error);
    nodeCount_ = uint32_t(fork.length / kNodeBytes);
    const uint8_t* header = node(0);
    if (header[8] != kHeaderNode) return fail("has no header node", error);
    const uint8_t* record = header + 14;
    if (bigEndian16(record + 18) != kNodeBytes) return fail("has nodes of a size other than 512 bytes", error);
    firstLeaf_ = bigEndian32(record + 10);
    const uint32_t claimedNodes = bigEndian32(record + 22);
    if (claimedNodes < nodeCount_) nodeCount_ = claimedNodes;
    return true;
  }

  // Calls use(record) for every record of every leaf, first leaf to last.
  // False, with *error, on a leaf that links back to one already read, a
  // link out of the tree or a node that is not a leaf.
  template <typename Use>
  bool forEachLeafRecord(Use use, std::string* error) const {
    std::vector<bool> seen(nodeCount_, false);
    std::vector<std::span<const uint8_t>> records;
    for (uint32_t index = firstLeaf_; index != 0;) {
      if (index >= nodeCount_) return fail("links to node " + std::to_string(index) + ", past its last node", error);
      if (seen[index])
        return fail("has leaf nodes that link in a circle (node " + std::to_string(index) + " again)", error);
      seen[index] = true;
      const uint8_t* leaf = node(index);
      if (leaf[8] != kLeafNode || !nodeRecords(leaf, &records))
        return fail("has a damaged leaf node (node " + std::to_string(index) + ")", error);
      for (std::span<const uint8_t> record : records) use(record);
      index = bigEndian32(leaf);
    }
    return true;
  }

 private:
  // The node's 512 bytes: a node never spans two extents, which are whole
  // allocation blocks, multiples of 512 bytes.
  const uint8_t* node(uint32_t index) const {
    uint64_t at = uint64_t(index) * kNodeBytes;
    for (const Piece& piece : pieces_) {
      if (at < piece.length) return volume_.data() + piece.offset + at;
      at -= piece.length;
    }
    return nullptr;  // not reached: index < nodeCount_, which the pieces hold
  }
  bool fail(const std::string& what, std::string* error) const {
    *error = std::string("HFS: the ") + name_ + " " + what;
    return false;
  }

  std::span<const uint8_t> volume_;
  HfsLayout layout_;
  const char* name_;
  std::vector<Piece> pieces_;
  uint32_t nodeCount_ = 0, firstLeaf_ = 0;
};

// The extents overflow file's data fork records, by file ID and the fork's
// allocation block each starts at.
using OverflowExtents = std::unordered_map<uint32_t, std::map<uint32_t, std::vector<Extent>>>;

// A fork's extents, its first three and those of the overflow file, as many
// as its length needs; false with *why when they do not add up to it.
bool completeFork(uint32_t fileId, const uint8_t* firstExtents, uint64_t length, const OverflowExtents& overflow,
                  const HfsLayout& layout, Fork* fork, std::string* why) {
  fork->length = length;
  readExtents(firstExtents, &fork->extents);
  const uint64_t needed = (length + layout.blockBytes - 1) / layout.blockBytes;
  uint64_t blocks = 0;
  for (const Extent& e : fork->extents) blocks += e.count;
  const auto more = overflow.find(fileId);
  if (blocks < needed && more != overflow.end()) {
    for (const auto& [startBlock, extents] : more->second) {
      if (blocks >= needed) break;
      if (startBlock != blocks) {
        *why = "its extents overflow record starts at its block " + std::to_string(startBlock) + ", where block " +
               std::to_string(blocks) + " is due";
        return false;
      }
      for (const Extent& e : extents) {
        fork->extents.push_back(e);
        blocks += e.count;
      }
    }
  }
  if (blocks < needed) {
    *why = "its extents hold " + std::to_string(blocks) + " of the " + std::to_string(needed) +
           " allocation blocks its length needs";
    return false;
  }
  // Only the blocks the length needs are the file's.
  if (needed == 0) {
    fork->extents.clear();
    return true;
  }
  uint64_t kept = 0;
  size_t used = 0;
  while (kept < needed) kept += fork->extents[used++].count;
  fork->extents.resize(used);
  fork->extents.back().count -= uint32_t(kept - needed);
  return true;
}

// Claims a fork's blocks and gives its pieces on the volume; false with
// *why when one leaves the volume or belongs to another fork.
bool claimFork(const Fork& fork, const HfsLayout& layout, BlockClaims& claims, std::vector<Piece>* pieces,
               std::string* why) {
  for (const Extent& e : fork.extents) {
    bool overlap = false;
    if (!claims.claim(e.start, e.count, &overlap)) {
      const std::string blocks =
          "allocation blocks " + std::to_string(e.start) + " to " + std::to_string(e.start + e.count - 1);
      *why = overlap ? "its " + blocks + " belong to another file as well"
                     : "its " + blocks + " lie outside the volume's " + std::to_string(layout.blocks);
      return false;
    }
    pieces->push_back({uint64_t(layout.firstBlockSector) * kSector + uint64_t(e.start) * layout.blockBytes,
                       uint64_t(e.count) * layout.blockBytes});
  }
  return true;
}

struct CatalogFolder {
  uint32_t parent = 0;
  std::string name;
  std::vector<uint32_t> folders;                // the IDs of the folders in it
  std::vector<std::span<const uint8_t>> files;  // the leaf records of its files
  bool visited = false;
  uint32_t reachedFrom = 0, depth = 0;  // the folder the walk came from, and how deep it is
};

// Folders deeper than this are not walked into: the walk builds each
// folder's path, so a hostile chain of nested folders would cost the square
// of its depth.
constexpr uint32_t kMostFolderDepth = 100;

// The folders from the root down to `id`, by the way the walk came.
std::vector<std::string> folderPath(const std::unordered_map<uint32_t, CatalogFolder>& folders, uint32_t id,
                                    const std::vector<std::string>& above) {
  std::vector<std::string> path(above.size() + folders.at(id).depth);
  std::copy(above.begin(), above.end(), path.begin());
  for (size_t at = path.size(); at > above.size(); id = folders.at(id).reachedFrom) path[--at] = folders.at(id).name;
  return path;
}

// The catalog's key: the parent's ID and the name.
// A record of the catalog's leaves holds its key whole (recordData).
uint32_t keyParent(std::span<const uint8_t> record) { return record.size() >= 7 ? bigEndian32(record.data() + 2) : 0; }
std::string keyName(std::span<const uint8_t> record) {
  if (record.size() < 7 || record[0] < 6) return {};
  const size_t length = std::min<size_t>({record[6], 31, size_t(record[0]) - 6});
  return std::string(reinterpret_cast<const char*>(record.data() + 7), length);
}

bool readLayout(std::span<const uint8_t> volume, HfsLayout* layout, std::string* error) {
  const uint8_t* mdb = volume.data() + kMasterBlock;
  if (bigEndian16(mdb + 124) == kHfsPlusSignature) {
    *error = "HFS: the volume wraps an HFS Plus volume, which pntg does not read";
    return false;
  }
  *layout = {bigEndian16(mdb + 18), bigEndian32(mdb + 20), bigEndian16(mdb + 28)};
  if (layout->blockBytes == 0 || layout->blockBytes % kSector != 0 || layout->blocks == 0) {
    *error = "HFS: the master directory block gives " + std::to_string(layout->blocks) + " allocation blocks of " +
             std::to_string(layout->blockBytes) + " bytes";
    return false;
  }
  return true;
}

}  // namespace

bool readHfsVolume(std::span<const uint8_t> volume, VolumeWalk& walk, std::string* error) {
  HfsLayout layout;
  if (!readLayout(volume, &layout, error)) return false;
  const uint8_t* mdb = volume.data() + kMasterBlock;
  BlockClaims claims(layout.blocks);
  std::string why;
  std::vector<Piece> unused;

  // The extents overflow file first: the catalog may need it.
  Fork extentsFork;
  extentsFork.length = bigEndian32(mdb + 130);
  readExtents(mdb + 134, &extentsFork.extents);
  if (!claimFork(extentsFork, layout, claims, &unused, &why)) {
    *error = "HFS: the extents overflow file: " + why;
    return false;
  }
  BTree extentsTree(volume, layout, "extents overflow file");
  if (!extentsTree.open(extentsFork, error)) return false;
  OverflowExtents overflow;
  if (!extentsTree.forEachLeafRecord(
          [&overflow](std::span<const uint8_t> record) {
            const std::span<const uint8_t> data = recordData(record);
            if (record.size() < 8 || record[0] < 7 || record[1] != kDataFork || data.size() < 12) return;
            readExtents(data.data(), &overflow[bigEndian32(record.data() + 2)][bigEndian16(record.data() + 6)]);
          },
          error))
    return false;

  Fork catalogFork;
  if (!completeFork(kCatalogFileId, mdb + 150, bigEndian32(mdb + 146), overflow, layout, &catalogFork, &why) ||
      !claimFork(catalogFork, layout, claims, &unused, &why)) {
    *error = "HFS: the catalog file: " + why;
    return false;
  }
  BTree catalog(volume, layout, "catalog");
  if (!catalog.open(catalogFork, error)) return false;

  // The folders and which files lie in each.
  std::unordered_map<uint32_t, CatalogFolder> folders;
  std::vector<uint32_t> folderOrder;  // their IDs in the catalog's order: by parent, then by name
  std::vector<std::span<const uint8_t>> files;
  if (!catalog.forEachLeafRecord(
          [&](std::span<const uint8_t> record) {
            const std::span<const uint8_t> data = recordData(record);
            if (data.size() >= kFolderRecordBytes && data[0] == kFolderRecord) {
              const uint32_t id = bigEndian32(data.data() + 6);
              folderOrder.push_back(id);
              CatalogFolder& folder = folders[id];
              folder.parent = keyParent(record);
              folder.name = keyName(record);
            } else if (data.size() >= kFileRecordBytes && data[0] == kFileRecord) {
              files.push_back(record);
            }
          },
          error))
    return false;
  for (uint32_t id : folderOrder) {
    const auto parent = folders.find(folders.at(id).parent);
    if (id != kRootFolderId && parent != folders.end()) parent->second.folders.push_back(id);
  }
  for (std::span<const uint8_t> record : files) {
    const auto folder = folders.find(keyParent(record));
    if (folder != folders.end()) folder->second.files.push_back(record);
  }
  if (!folders.count(kRootFolderId)) {
    *error = "HFS: the catalog has no root folder";
    return false;
  }

  // Folder by folder from the root, each once: a folder whose parent chain
  // runs in a circle is never reached.
  size_t visitedFiles = 0, tooDeep = 0;
  std::vector<uint32_t> pending = {kRootFolderId};
  while (!pending.empty()) {
    const uint32_t id = pending.back();
    pending.pop_back();
    CatalogFolder& folder = folders.at(id);
    if (folder.visited) continue;
    folder.visited = true;
    const std::vector<std::string> path = folderPath(folders, id, walk.folders);
    for (std::span<const uint8_t> record : folder.files) {
      ++visitedFiles;
      const uint8_t* file = recordData(record).data();
      ContainerEntry entry;
      entry.folders = path;
      entry.name = keyName(record);
      entry.type = bigEndian32(file + 4);
      entry.creator = bigEndian32(file + 8);
      entry.created = bigEndian32(file + 44);
      entry.modified = bigEndian32(file + 48);
      Fork fork;
      std::vector<Piece> pieces;
      if (!completeFork(bigEndian32(file + 20), file + 74, bigEndian32(file + 26), overflow, layout, &fork, &why) ||
          !claimFork(fork, layout, claims, &pieces, &why)) {
        skipFile(entry, why, walk);
      } else if (!visitFile(entry, volume, pieces, fork.length, walk, error)) {
        return false;
      }
      if (walk.visitorStopped) return true;
    }
    // Pushed last to first, so that they are taken in the catalog's order.
    for (auto child = folder.folders.rbegin(); child != folder.folders.rend(); ++child) {
      CatalogFolder& inner = folders.at(*child);
      if (inner.visited) continue;
      if (folder.depth == kMostFolderDepth) {
        ++tooDeep;
        continue;
      }
      inner.reachedFrom = id;
      inner.depth = folder.depth + 1;
      pending.push_back(*child);
    }
  }
  if (tooDeep > 0) {
    ContainerEntry deep;
    deep.folders = walk.folders;
    skipFile(deep,
             std::to_string(tooDeep) + (tooDeep == 1 ? " folder lies" : " folders lie") + " more than " +
                 std::to_string(kMostFolderDepth) + " folders deep; pntg does not read them or the files in them",
             walk);
  }
  if (tooDeep == 0 && visitedFiles < files.size()) {
    ContainerEntry lost;
    lost.folders = walk.folders;
    skipFile(lost,
             std::to_string(files.size() - visitedFiles) +
                 " files lie in folders the catalog does not reach from the root folder",
             walk);
  }
  return true;
}

}  // namespace pntg::tool::volume
