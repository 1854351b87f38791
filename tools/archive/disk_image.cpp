// Disk images of Macintosh volumes, and the wrappings the volumes are found
// in, outermost first:
//
//   DiskCopy 4.2, the floppy image of Apple's DiskCopy, big-endian:
//      0  the disk's name, a Pascal string of up to 63 bytes
//     64  the bytes of disk data (a multiple of 512), 68 the bytes of tags
//     72  the checksum of the disk data, 76 that of the tags
//     80  the disk's format, 81 the format byte, 82 0x0100
//     84  the disk data, then the tags
//   The checksum adds each 16-bit word of the data and turns the 32-bit sum
//   right by one bit after each.
//
//   Apple partition map, on hard disk and CD images: block 0 may describe
//   the drive ("ER", 2 the size of its blocks); from block 1 on, one entry a
//   block ("PM", 4 the entries in the map, 8 the partition's first block, 12
//   its blocks, 16 its name, 48 its type: "Apple_HFS", "Apple_MFS", ...).
//
//   A volume as it is: its boot blocks, then the master directory block at
//   byte 1024 (volume.h). Such images are also found behind 84 bytes (a
//   DiskCopy header whose fields were lost) or one sector (512 bytes) that
//   some tools put in front.
//
// The reader finds every MFS and HFS volume of the image and reads each; an
// image of several volumes puts each volume's files in a folder of the
// volume's name.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/container.h"
#include "archive/volume.h"
#include "io/byte_order.h"

namespace pntg::tool {

namespace {

using volume::kMasterBlock;
using volume::kSector;

constexpr size_t kDiskCopyHeader = 84;
constexpr uint32_t kDiskCopyPrivate = 0x0100;
constexpr uint32_t kDriverSignature = 0x4552;     // "ER"
constexpr uint32_t kPartitionSignature = 0x504D;  // "PM"
constexpr uint32_t kMostPartitions = 4096;        // entries a partition map may claim
// Where a volume may start in an image that is neither: the offsets it is
// found at, in the order they are tried.
constexpr std::array<size_t, 3> kVolumeOffsets = {0, kDiskCopyHeader, kSector};

// Whether `bytes` start with a master directory block of a file system the
// reader knows (HFS Plus included, to be refused by name): its signature
// and fields that any volume has, so that another kind of file is not taken
// for a disk by two chance bytes. MFS: a file directory, allocation blocks
// of a multiple of 512 bytes after it. HFS: allocation blocks of a multiple
// of 512 bytes, an extents overflow file and a catalog of whole nodes.
bool plausibleVolume(std::span<const uint8_t> bytes) {
  const uint32_t signature = volume::volumeSignature(bytes);
  if (signature == volume::kHfsPlusSignature) return true;
  if (signature != volume::kMfsSignature && signature != volume::kHfsSignature) return false;
  const uint8_t* mdb = bytes.data() + kMasterBlock;
  const uint32_t blocks = bigEndian16(mdb + 18), blockBytes = bigEndian32(mdb + 20);
  if (blocks == 0 || blockBytes == 0 || blockBytes % kSector != 0) return false;
  if (signature == volume::kMfsSignature) {
    const uint32_t directory = bigEndian16(mdb + 14), directorySectors = bigEndian16(mdb + 16);
    return directory >= 2 && directorySectors > 0 && bigEndian16(mdb + 28) >= directory + directorySectors;
  }
  const uint32_t extentsBytes = bigEndian32(mdb + 130), catalogBytes = bigEndian32(mdb + 146);
  return extentsBytes > 0 && extentsBytes % kSector == 0 && catalogBytes > 0 && catalogBytes % kSector == 0;
}

bool isDiskCopy(std::span<const uint8_t> bytes) {
  return bytes.size() >= kDiskCopyHeader && bytes[0] <= 63 && bigEndian16(bytes.data() + 82) == kDiskCopyPrivate &&
         bigEndian32(bytes.data() + 64) % kSector == 0 && bigEndian32(bytes.data() + 64) > 0;
}

uint32_t diskCopyChecksum(std::span<const uint8_t> data) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    sum += bigEndian16(data.data() + i);
    sum = sum >> 1 | sum << 31;
  }
  return sum;
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The disk data of a DiskCopy 4.2 image, its checksum checked; false, with
// *error, when it is cut short or its checksum fails (unless salvaging,
// when the failure is reported and the data read all the same).
bool diskCopyData(std::span<const uint8_t> bytes, ContainerVisit& visit, std::span<const uint8_t>* data,
                  std::string* error) {
  const uint64_t dataBytes = bigEndian32(bytes.data() + 64), tagBytes = bigEndian32(bytes.data() + 68);
  if (kDiskCopyHeader + dataBytes + tagBytes > bytes.size()) {
    *error = "DiskCopy 4.2: the image claims " + std::to_string(dataBytes + tagBytes) +
             " bytes of disk data and tags, the file holds " + std::to_string(bytes.size() - kDiskCopyHeader);
    return false;
  }
  *data = bytes.subspan(kDiskCopyHeader, size_t(dataBytes));
  const uint32_t stored = bigEndian32(bytes.data() + 72), computed = diskCopyChecksum(*data);
  if (stored == computed) return true;
  const std::string why =
      "DiskCopy 4.2: the disk data's checksum is " + hex(stored) + ", its bytes give " + hex(computed);
  if (!visit.salvage) {
    *error = why + " (the image is damaged; --salvage reads it all the same)";
    return false;
  }
  if (visit.skipped) visit.skipped(ContainerEntry{}, why + "; read all the same");
  return true;
}

// The size of the blocks of the partition map that starts the disk, 0 when
// there is none: the driver descriptor's block size where the first entry
// stands there, else 512. An entry is "PM", two zero bytes and the count of
// entries in the map, which holds at least itself.
uint64_t partitionBlockBytes(std::span<const uint8_t> disk) {
  auto entryAt = [disk](uint64_t at) {
    return disk.size() >= 2 * at && bigEndian32(disk.data() + at) == kPartitionSignature << 16 &&
           bigEndian32(disk.data() + at + 4) > 0 && bigEndian32(disk.data() + at + 4) <= kMostPartitions;
  };
  if (disk.size() >= kSector && bigEndian16(disk.data()) == kDriverSignature) {
    const uint32_t size = bigEndian16(disk.data() + 2);
    if ((size == 1024 || size == 2048 || size == 4096) && entryAt(size)) return size;
  }
  return entryAt(kSector) ? kSector : 0;
}

// The volumes of an Apple partition map that starts the disk, in the map's
// order: the partitions of type Apple_HFS or Apple_MFS, cut to the disk.
// False when the disk has no partition map.
bool partitionVolumes(std::span<const uint8_t> disk, std::vector<std::span<const uint8_t>>* volumes) {
  const uint64_t blockBytes = partitionBlockBytes(disk);
  if (blockBytes == 0) return false;
  const uint64_t entries = bigEndian32(disk.data() + blockBytes + 4);
  for (uint64_t i = 1; i <= entries && (i + 1) * blockBytes <= disk.size(); ++i) {
    const uint8_t* entry = disk.data() + i * blockBytes;
    if (bigEndian16(entry) != kPartitionSignature) break;
    const std::string type(reinterpret_cast<const char*>(entry + 48),
                           strnlen(reinterpret_cast<const char*>(entry + 48), 32));
    if (type != "Apple_HFS" && type != "Apple_MFS") continue;
    const uint64_t start = bigEndian32(entry + 8) * blockBytes, length = bigEndian32(entry + 12) * blockBytes;
    if (start >= disk.size()) continue;
    volumes->push_back(disk.subspan(size_t(start), size_t(std::min<uint64_t>(length, disk.size() - start))));
  }
  return true;
}

// The disk inside the DiskCopy wrapping, where there is one: the DiskCopy
// image (its header still in front) in *diskCopy, empty when there is none.
std::span<const uint8_t> unwrap(std::span<const uint8_t> bytes, std::span<const uint8_t>* diskCopy) {
  *diskCopy = isDiskCopy(bytes) ? bytes : std::span<const uint8_t>{};
  return diskCopy->empty() ? bytes : bytes.subspan(kDiskCopyHeader);
}

// The volume that starts the disk at one of the usual offsets; empty when
// there is none.
std::span<const uint8_t> bareVolume(std::span<const uint8_t> disk) {
  for (size_t offset : kVolumeOffsets)
    if (offset < disk.size() && plausibleVolume(disk.subspan(offset))) return disk.subspan(offset);
  return {};
}

bool recognise(std::span<const uint8_t> head, uint64_t) {
  std::span<const uint8_t> diskCopy;
  const std::span<const uint8_t> disk = unwrap(head, &diskCopy);
  return partitionBlockBytes(disk) != 0 || !bareVolume(disk).empty();
}

bool readVolume(std::span<const uint8_t> bytes, volume::VolumeWalk& walk, std::string* error) {
  switch (volume::volumeSignature(bytes)) {
    case volume::kMfsSignature: return volume::readMfsVolume(bytes, walk, error);
    case volume::kHfsSignature: return volume::readHfsVolume(bytes, walk, error);
    case volume::kHfsPlusSignature: *error = "an HFS Plus volume, which pntg does not read"; return false;
    default: *error = "no MFS or HFS volume found"; return false;
  }
}

bool read(std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error) {
  std::span<const uint8_t> diskCopy;
  std::span<const uint8_t> disk = unwrap(bytes, &diskCopy);
  if (!diskCopy.empty() && !diskCopyData(diskCopy, visit, &disk, error)) return false;
  std::vector<std::span<const uint8_t>> volumes;
  if (!partitionVolumes(disk, &volumes)) {
    volumes.push_back(bareVolume(disk));
  } else if (volumes.empty()) {
    *error = "the partition map lists no HFS or MFS partition";
    return false;
  }
  if (volumes.size() == 1) {
    volume::VolumeWalk walk{visit, {}};
    return readVolume(volumes[0], walk, error);
  }
  // Several volumes: each in a folder of its name, and one that cannot be
  // read does not hide the others.
  for (size_t i = 0; i < volumes.size(); ++i) {
    const std::string name = volume::volumeSignature(volumes[i]) ? volume::volumeName(volumes[i]) : "";
    volume::VolumeWalk walk{visit, {name.empty() ? "Partition " + std::to_string(i + 1) : name}};
    std::string why;
    if (!readVolume(volumes[i], walk, &why)) {
      ContainerEntry partition;
      partition.name = walk.folders[0];
      if (visit.skipped) visit.skipped(partition, why);
    }
    if (walk.visitorStopped) return true;
  }
  return true;
}

}  // namespace

extern const ContainerReader kDiskImageReader = {"Macintosh disk image", recognise, read};

}  // namespace pntg::tool
