// The disk image reader on volumes made by independent writers: HFS volumes
// by hfsutils (hformat, hmkdir, hcopy -r and -m, a file left in pieces that
// need the extents overflow file), MFS volumes, DiskCopy 4.2 images and
// partition maps by tests/support/mac_disk.py (no Debian tool writes them),
// the partition map read back by hfsutils as well. The pictures are netpbm's
// pbmtomacp files and the outside samples; each file read off a disk must
// be the file that was put on it, and decode as macptopbm decodes it. Then a
// table of damaged and hostile images, each refused or skipped with its
// reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/container.h"
#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using namespace pntg::tool;
using pntg::test::shellQuote;
using Bytes = std::vector<uint8_t>;

const std::string kSupport = std::string(PNTG_SOURCE_DIR) + "/tests/support/";

// What the reader gives for an image: each file by its inner path.
struct Listing {
  const ContainerReader* reader = nullptr;
  bool ok = false;
  std::string error;
  std::map<std::string, Bytes> files;
  std::map<std::string, std::pair<uint32_t, uint32_t>> typeCreator;
  std::vector<std::string> skipped;  // "path: why"
};

Listing list(const Bytes& image, bool salvage = false, ContainerLimits limits = {}) {
  Listing l;
  l.reader = recogniseContainer(image, image.size());
  if (!l.reader) return l;
  ContainerBudget budget(limits);
  ContainerVisit visit;
  visit.budget = &budget;
  visit.salvage = salvage;
  auto path = [](const ContainerEntry& e) {
    std::vector<std::string> parts = e.folders;
    parts.push_back(e.name);
    return joinEntryPath(parts);
  };
  visit.entry = [&](const ContainerEntry& e) {
    l.files[path(e)] = Bytes(e.data.begin(), e.data.end());
    l.typeCreator[path(e)] = {e.type, e.creator};
    return true;
  };
  visit.skipped = [&](const ContainerEntry& e, const std::string& why) { l.skipped.push_back(path(e) + ": " + why); };
  l.ok = l.reader->read(image, visit, &l.error);
  return l;
}

pntg::test::ToolRun run(const pntg::test::ScratchDir& dir, const std::string& line) {
  return pntg::test::runCommand(dir, line);
}

Bytes concat(Bytes front, const Bytes& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// Where the data of a file's catalog record lies on an HFS volume: every
// place, as hfsutils leaves copies of records in nodes it no longer uses (and
// the name stands in the file's thread record too).
std::vector<size_t> hfsFileRecords(const Bytes& b, const std::string& name) {
  const std::string pascal = std::string(1, char(name.size())) + name;
  std::vector<size_t> found;
  for (auto at = b.begin(); (at = std::search(at, b.end(), pascal.begin(), pascal.end())) != b.end(); ++at) {
    const size_t key = size_t(at - b.begin()) - 6, data = key + ((b[key] + 2) & ~size_t(1));
    if (b[key] >= 6 + name.size() && b[key + 1] == 0 && b[data] == 2) found.push_back(data);
  }
  EXPECT_FALSE(found.empty()) << "no catalog record of " << name;
  return found;
}

// The pictures put on the disks, by inner path, and the disks, made once.
class DiskImages : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!pntg::test::commandExists("pbmtomacp") || !pntg::test::commandExists("macptopbm")) return;
    dir_ = new pntg::test::ScratchDir;
    // Three pbmtomacp pictures: a checkerboard, stripes and noise (which
    // packs badly, so it spans many allocation blocks).
    std::mt19937 random(23);
    const std::vector<std::pair<std::string, std::function<uint8_t(int, int)>>> pbms = {
        {"checks", [](int x, int y) { return uint8_t((x / 16 + y / 16) % 2 ? 0xFF : 0x00); }},
        {"stripes", [](int, int y) { return uint8_t(y % 3 ? 0x0F : 0xF0); }},
        {"noise", [&random](int, int) { return uint8_t(random()); }}};
    for (const auto& [name, byte] : pbms) {
      std::string pbm = "P4\n576 720\n";
      for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 72; ++x) pbm += char(byte(x, y));
      pntg::test::writeFile(dir_->file(name + ".pbm"), Bytes(pbm.begin(), pbm.end()));
      ASSERT_EQ(run(*dir_, std::string("pbmtomacp ").append(name).append(".pbm >").append(name).append(".mac")).exit,
                0);
      pictures_[name + ".mac"] = pntg::test::readFile(dir_->file(name + ".mac"));
    }
    ASSERT_EQ(run(*dir_, kSupport + "mac_disk.py macbinary stripes.mac stripes.bin 'Stripes \xE2\x80\xA2'").exit, 0);
    for (const auto& sample : pntg::test::macpaintSamples()) {
      const std::string name = sample.parent_path().filename().string() + "_" + sample.filename().string();
      pictures_[name] = pntg::test::readFile(sample);
      std::filesystem::copy_file(sample, dir_->file(name));
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "needs netpbm's pbmtomacp and macptopbm";
  }

  // Each picture read off a disk equals the file put there and decodes as
  // macptopbm decodes that file (two of the samples pack their rows as one
  // stream, as macptopbm reads them: pntg reads those with --salvage).
  static void expectPictures(const Listing& listing, const std::map<std::string, std::string>& where) {
    for (const auto& [picture, path] : where) {
      SCOPED_TRACE(path);
      const auto found = listing.files.find(path);
      ASSERT_NE(found, listing.files.end());
      EXPECT_EQ(found->second, pictures_.at(picture));
      EXPECT_EQ(listing.typeCreator.at(path), std::make_pair(fourCharCode("PNTG"), fourCharCode("MPNT")));
      pntg::test::writeFile(dir_->file("read.mac"), found->second);
      const auto ours = run(*dir_, shellQuote(PNTG_TOOL_PATH) + " decode --salvage --format pbm read.mac -");
      const auto theirs = run(*dir_, "macptopbm " + shellQuote(picture) + " 2>/dev/null");
      ASSERT_TRUE(ours.exit == 0 || ours.exit == 3) << ours.err;
      const auto a = pntg::test::readPnm(Bytes(ours.out.begin(), ours.out.end()));
      const auto b = pntg::test::readPnm(Bytes(theirs.out.begin(), theirs.out.end()));
      EXPECT_TRUE(a.width == 576 && a.height == 720 && a.pixels == b.pixels);
    }
  }

  // pntg decode -o DIR on the disk image writes one page for each picture
  // on it, each as macptopbm decodes the picture (compared as a set: the
  // output names follow the inner paths; --salvage as above).
  static void expectToolDecodes(const std::string& image, const std::map<std::string, std::string>& where) {
    const auto decoded = run(*dir_, "rm -rf pages && " + shellQuote(PNTG_TOOL_PATH) +
                                        " decode -q --salvage --format pbm -o pages " + shellQuote(image));
    ASSERT_TRUE(decoded.exit == 0 || decoded.exit == 3) << decoded.err;
    std::vector<std::string> ours, theirs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_->path() / "pages"))
      if (entry.is_regular_file()) ours.push_back(pntg::test::readFileText(entry.path()));
    for (const auto& [picture, path] : where)
      theirs.push_back(run(*dir_, "macptopbm " + shellQuote(picture) + " 2>/dev/null").out);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs) << "pntg's pages of " << image << " differ from macptopbm's";
  }

  // An HFS volume by hfsutils: every picture in folders, one by hcopy -m,
  // the noise left in pieces.
  static Bytes hfsVolume(std::map<std::string, std::string>* where) {
    if (!pntg::test::commandExists("hformat")) return {};
    std::string copies = " -m stripes.bin :Netpbm:";
    (*where)["stripes.mac"] = "Netpbm:Stripes \xA5";
    (*where)["noise.mac"] = "Netpbm:Pieces:Noise";
    for (const auto& [name, bytes] : pictures_) {
      if (name == "stripes.mac" || name == "noise.mac") continue;
      const std::string path = (name.size() > 31 ? name.substr(0, 31) : name);
      (*where)[name] = "Pictures:" + path;
      copies.append(1, ' ').append(shellQuote(name)).append(1, ' ').append(shellQuote(":Pictures:" + path));
    }
    copies += " -f noise.mac :Netpbm:Pieces:Noise";  // last: it fills the volume to leave only holes
    EXPECT_EQ(run(*dir_, kSupport + "make_hfs_disk.sh disk.hfs 1440 'Art Disk'" + copies).exit, 0);
    return pntg::test::readFile(dir_->file("disk.hfs"));
  }

  // An MFS volume whose files' blocks alternate, so all lie in pieces.
  static Bytes mfsVolume(std::map<std::string, std::string>* where) {
    std::string files;
    for (const auto& [name, bytes] : pictures_) {
      (*where)[name] = name;
      files.append(1, ' ').append(shellQuote(std::string(name).append("=").append(name)));
    }
    EXPECT_EQ(run(*dir_, kSupport + "mac_disk.py mfs --blocks 1400 --interleave disk.mfs" + files).exit, 0);
    return pntg::test::readFile(dir_->file("disk.mfs"));
  }

  static pntg::test::ScratchDir* dir_;
  static std::map<std::string, Bytes> pictures_;
};
pntg::test::ScratchDir* DiskImages::dir_ = nullptr;
std::map<std::string, Bytes> DiskImages::pictures_;

// The same volume as raw image, behind 84 bytes and behind a sector, and in
// DiskCopy 4.2: the same files.
void expectEveryWrapping(const pntg::test::ScratchDir& dir, const Bytes& volume, const Listing& bare) {
  pntg::test::writeFile(dir.file("volume"), volume);
  ASSERT_EQ(run(dir, kSupport + "mac_disk.py diskcopy volume volume.dc42").exit, 0);
  const std::vector<std::pair<std::string, Bytes>> wrapped = {
      {"84 bytes in front", concat(Bytes(84, 0), volume)},
      {"a sector in front", concat(Bytes(512, 0), volume)},
      {"DiskCopy 4.2", pntg::test::readFile(dir.file("volume.dc42"))}};
  for (const auto& [how, image] : wrapped) {
    const Listing l = list(image);
    EXPECT_TRUE(l.ok) << how << ": " << l.error;
    EXPECT_EQ(l.files, bare.files) << how;
  }
}

TEST_F(DiskImages, HfsVolumeMadeByHfsutils) {
  std::map<std::string, std::string> where;
  const Bytes volume = hfsVolume(&where);
  if (volume.empty()) GTEST_SKIP() << "needs hfsutils";
  const Listing l = list(volume);
  ASSERT_NE(l.reader, nullptr);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_TRUE(l.skipped.empty()) << l.skipped[0];
  expectPictures(l, where);
  EXPECT_TRUE(l.files.count("Padding") && l.files.count("Filler 1")) << "files of other types are listed too";
  expectToolDecodes("disk.hfs", where);

  // The noise lies in more pieces than the catalog's record holds (three).
  for (size_t at : hfsFileRecords(volume, "Noise")) {
    const uint8_t* record = volume.data() + at;
    uint32_t blocks = 0;
    for (int i = 0; i < 3; ++i) blocks += uint32_t(record[74 + 4 * i + 2]) << 8 | record[74 + 4 * i + 3];
    EXPECT_LT(blocks * 512, pictures_.at("noise.mac").size()) << "the fragmented file needs the extents overflow file";
  }

  expectEveryWrapping(*dir_, volume, l);
}

TEST_F(DiskImages, MfsVolumeInPieces) {
  std::map<std::string, std::string> where;
  const Bytes volume = mfsVolume(&where);
  const Listing l = list(volume);
  ASSERT_NE(l.reader, nullptr);
  ASSERT_TRUE(l.ok) << l.error;
  EXPECT_TRUE(l.skipped.empty()) << l.skipped[0];
  EXPECT_EQ(l.files.size(), pictures_.size());
  expectPictures(l, where);
  expectToolDecodes("disk.mfs", where);
  expectEveryWrapping(*dir_, volume, l);
  // As archives of Macintosh software keep disk images: DiskCopy 4.2 in
  // MacBinary, read through the MacBinary container.
  ASSERT_EQ(
      run(*dir_, kSupport + "mac_disk.py macbinary --type dImg --creator dCpy volume.dc42 volume.dc42.bin Disk").exit,
      0);
  expectToolDecodes("volume.dc42.bin", where);
}

// Two volumes behind a partition map: each in a folder of its name; hfsutils
// finds the HFS partition in the map as well.
TEST_F(DiskImages, PartitionMapOfHfsAndMfs) {
  if (!pntg::test::commandExists("hformat")) GTEST_SKIP() << "needs hfsutils";
  ASSERT_EQ(run(*dir_, kSupport + "make_hfs_disk.sh part.hfs 800 'Hard Disk' checks.mac :Art:Checks").exit, 0);
  ASSERT_EQ(run(*dir_, kSupport + "mac_disk.py mfs --name Floppy part.mfs stripes.mac=Stripes").exit, 0);
  ASSERT_EQ(run(*dir_, kSupport + "mac_disk.py partitions part.img part.hfs part.mfs").exit, 0);
  const Listing l = list(pntg::test::readFile(dir_->file("part.img")));
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_EQ(l.files.size(), 2u);
  EXPECT_EQ(l.files.at("Hard Disk:Art:Checks"), pictures_.at("checks.mac"));
  EXPECT_EQ(l.files.at("Floppy:Stripes"), pictures_.at("stripes.mac"));
  const auto listed = run(*dir_, "export HOME=$PWD; hmount part.img 1 >/dev/null && hls -R; humount");
  EXPECT_NE(listed.out.find("Checks"), std::string::npos) << listed.out << listed.err;
}

// Damaged and hostile images: each refused as a whole with its reason, or
// the one file it concerns skipped with its reason, in bounded time.
TEST_F(DiskImages, HostileImages) {
  if (!pntg::test::commandExists("hformat")) GTEST_SKIP() << "needs hfsutils";
  ASSERT_EQ(
      run(*dir_, kSupport + "make_hfs_disk.sh small.hfs 800 Small checks.mac :A:Checks stripes.mac :A:Stripes").exit,
      0);
  ASSERT_EQ(run(*dir_, kSupport + "mac_disk.py mfs small.mfs checks.mac=Checks stripes.mac=Stripes").exit, 0);
  ASSERT_EQ(run(*dir_, kSupport + "mac_disk.py diskcopy small.mfs small.dc42").exit, 0);
  const Bytes hfs = pntg::test::readFile(dir_->file("small.hfs")), mfs = pntg::test::readFile(dir_->file("small.mfs")),
              dc42 = pntg::test::readFile(dir_->file("small.dc42"));
  auto put16 = [](Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
  };
  auto put32 = [&](Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v >> 16);
    put16(b, at + 2, v);
  };
  auto find = [](const Bytes& b, const std::string& s) {
    return size_t(std::search(b.begin(), b.end(), s.begin(), s.end()) - b.begin());
  };
  // A field of a file's catalog record, every copy of it; a file's directory
  // entry on the MFS volume.
  auto putHfsFile = [&](Bytes& b, const std::string& name, size_t field, uint32_t v, bool wide) {
    for (size_t at : hfsFileRecords(b, name)) wide ? put32(b, at + field, v) : put16(b, at + field, v);
  };
  auto mfsEntry = [&](const Bytes& b, const std::string& name) {
    return find(b, std::string(1, char(name.size())) + name) - 50;
  };
  auto get16 = [](const Bytes& b, size_t at) { return uint32_t(b[at]) << 8 | b[at + 1]; };
  auto get32 = [&](const Bytes& b, size_t at) { return get16(b, at) << 16 | get16(b, at + 2); };
  // The catalog's start, and its first leaf node, as its header node gives it.
  auto catalog = [&](const Bytes& b) {
    return get16(b, 1024 + 28) * 512 + get16(b, 1024 + 150) * size_t(get32(b, 1024 + 20));
  };
  auto firstLeaf = [&](const Bytes& b) { return get32(b, catalog(b) + 14 + 10); };
  auto leafAt = [&](const Bytes& b) { return catalog(b) + 512 * size_t(firstLeaf(b)); };

  struct Case {
    const char* what;
    const Bytes& base;
    std::function<void(Bytes&)> damage;
    const char* error;    // the whole image refused with this, or
    const char* skipped;  // a file skipped with this
  };
  const std::vector<Case> cases = {
      {"leaf nodes in a circle", hfs, [&](Bytes& b) { put32(b, leafAt(b), firstLeaf(b)); }, "link in a circle",
       nullptr},
      {"leaf link past the tree", hfs, [&](Bytes& b) { put32(b, leafAt(b), 100000); }, "past its last node", nullptr},
      {"catalog longer than the volume", hfs, [&](Bytes& b) { put32(b, 1024 + 146, 0x7FFFFE00); }, "catalog file",
       nullptr},
      {"catalog outside the volume", hfs, [&](Bytes& b) { put16(b, 1024 + 150, 60000); }, "outside the volume",
       nullptr},
      {"extent outside the volume", hfs, [&](Bytes& b) { putHfsFile(b, "Checks", 74, 65000, false); }, nullptr,
       "outside the volume"},
      {"extents that overlap", hfs,
       [&](Bytes& b) { putHfsFile(b, "Stripes", 74, get16(b, hfsFileRecords(b, "Checks")[0] + 74), false); }, nullptr,
       "belong to another file"},
      {"extent over the catalog", hfs, [&](Bytes& b) { putHfsFile(b, "Checks", 74, get16(b, 1024 + 150), false); },
       nullptr, "belong to another file"},
      {"length past its extents", hfs, [&](Bytes& b) { putHfsFile(b, "Checks", 26, 0x7FFFFFFF, true); }, nullptr,
       "allocation blocks its length needs"},
      {"HFS Plus inside", hfs, [&](Bytes& b) { put16(b, 1024 + 124, 0x482B); }, "HFS Plus", nullptr},
      {"HFS cut short", hfs, [&](Bytes& b) { b.resize(8192); }, "past the end of the disk image", nullptr},
      {"MFS chain in a circle", mfs, [&](Bytes& b) { put16(b, 1088, 0x0020); }, nullptr, "in a circle"},
      {"MFS chain outside", mfs, [&](Bytes& b) { put16(b, 1088, 0xFFF0); }, nullptr, "outside the volume"},
      {"MFS chain ends early", mfs, [&](Bytes& b) { put16(b, 1088, 0x0010); }, nullptr, "ends after 1"},
      {"MFS file sharing blocks", mfs, [&](Bytes& b) { put16(b, mfsEntry(b, "Stripes") + 22, 2); }, nullptr,
       "belongs to another file"},
      {"MFS block size 0", mfs, [&](Bytes& b) { put32(b, 1024 + 20, 0); }, nullptr, nullptr},
      {"MFS block count past the map", mfs, [&](Bytes& b) { put16(b, 1024 + 18, 0xFFFF); }, "4094", nullptr},
      {"MFS directory outside", mfs, [&](Bytes& b) { put16(b, 1024 + 16, 0xF000), put16(b, 1024 + 28, 0xFFFF); },
       "outside the disk image", nullptr},
      {"DiskCopy checksum", dc42, [&](Bytes& b) { b[84 + 5000] ^= 1; }, "checksum", nullptr},
      {"DiskCopy cut short", dc42, [&](Bytes& b) { b.resize(b.size() - 1); }, "the file holds", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = c.base;
    c.damage(image);
    const Listing l = list(image);
    if (!c.error && !c.skipped) {  // no longer recognised as a disk
      EXPECT_EQ(l.reader, nullptr);
      continue;
    }
    ASSERT_NE(l.reader, nullptr);
    if (c.error) {
      EXPECT_FALSE(l.ok);
      EXPECT_NE(l.error.find(c.error), std::string::npos) << l.error;
    } else {
      EXPECT_TRUE(l.ok) << l.error;
      ASSERT_EQ(l.skipped.size(), 1u);
      EXPECT_NE(l.skipped[0].find(c.skipped), std::string::npos) << l.skipped[0];
      EXPECT_EQ(l.files.size(), 1u) << "the other file is read";
    }
  }
  // Salvaging reads the image whose checksum fails, and says so.
  Bytes damaged = dc42;
  damaged[84 + 5000] ^= 1;
  const Listing salvaged = list(damaged, true);
  EXPECT_TRUE(salvaged.ok) << salvaged.error;
  EXPECT_EQ(salvaged.files.size(), 2u);
  ASSERT_EQ(salvaged.skipped.size(), 1u);
  EXPECT_NE(salvaged.skipped[0].find("checksum"), std::string::npos);
}

// Folders are walked 100 deep: a deeper chain of nested folders is reported,
// not walked, as building each folder's path costs the square of the depth.
TEST_F(DiskImages, FoldersPastTheDepthLimit) {
  if (!pntg::test::commandExists("hformat")) GTEST_SKIP() << "needs hfsutils";
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += ":D";
  ASSERT_EQ(run(*dir_, kSupport + "make_hfs_disk.sh deep.hfs 800 Deep checks.mac " + deep + ":Read checks.mac " + deep +
                           ":D:Unread")
                .exit,
            0);
  const Listing l = list(pntg::test::readFile(dir_->file("deep.hfs")));
  ASSERT_TRUE(l.ok) << l.error;
  ASSERT_EQ(l.files.size(), 1u);
  EXPECT_EQ(l.files.begin()->first, (deep + ":Read").substr(1));
  ASSERT_EQ(l.skipped.size(), 1u);
  EXPECT_NE(l.skipped[0].find("1 folder lies more than 100 folders deep"), std::string::npos) << l.skipped[0];
}

// A file gathered from pieces asks the budget for its bytes first.
TEST_F(DiskImages, GatheredFilesAskTheBudget) {
  ASSERT_EQ(run(*dir_, kSupport + "mac_disk.py mfs --interleave budget.mfs noise.mac=Noise checks.mac=Checks").exit, 0);
  const Listing l = list(pntg::test::readFile(dir_->file("budget.mfs")), false, {.entryBytes = 4096});
  EXPECT_FALSE(l.ok);
  EXPECT_NE(l.error.find("the data fork of Noise"), std::string::npos) << l.error;
}

}  // namespace
