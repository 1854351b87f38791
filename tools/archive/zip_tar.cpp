// zip and tar archives, plain or compressed with gzip, bzip2 or xz (and a
// single file compressed with one of those), read through libarchive.
//
// A zip made on a Macintosh keeps each file's Finder information in an
// AppleDouble header beside it: `__MACOSX/Folder/._Picture` for
// `Folder/Picture`; a tar made there has `Folder/._Picture`. The archive is
// read twice: first for those headers alone (small; their data is skipped
// otherwise), then for the files, which are given out with the type,
// creator and dates of their header, and the headers themselves are not.
// unar's AppleDouble files (-forks visible), `Folder/Picture.rsrc`, are
// joined the same way.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <map>
#include <memory>

#include "archive/apple_single.h"
#include "archive/container.h"

namespace pntg::tool {

namespace {

constexpr size_t kReadChunk = 1 << 20;

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using Archive = std::unique_ptr<archive, ArchiveCloser>;

Archive openArchive(std::span<const uint8_t> bytes) {
  Archive a(archive_read_new());
  if (!a) return a;
  archive_read_support_filter_gzip(a.get());
  archive_read_support_filter_bzip2(a.get());
  archive_read_support_filter_xz(a.get());
  archive_read_support_format_zip(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_format_gnutar(a.get());
  // A compressed stream that holds no archive is one file.
  archive_read_support_format_raw(a.get());
  if (archive_read_open_memory(a.get(), bytes.data(), bytes.size()) != ARCHIVE_OK) a.reset();
  return a;
}

// The components of a stored path: "Folder/Picture", "./a//b/".
std::vector<std::string> components(const char* path) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = path;; ++p) {
    if (*p == '/' || *p == 0) {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  return parts;
}

const char* pathOf(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  const char* path = utf8 ? utf8 : archive_entry_pathname(entry);
  return path ? path : "";
}

// The data file an AppleDouble header's path stands for, or empty:
// "__MACOSX/F/._P", "F/._P" and "F/P.rsrc" all stand for "F/P".
std::vector<std::string> describedPath(std::vector<std::string> parts) {
  if (parts.empty()) return {};
  parts.back() = describedName(parts.back());
  if (parts.back().empty()) return {};
  if (parts.front() == kMacOSXFolder) parts.erase(parts.begin());
  return parts;
}

std::string archiveError(archive* a, const char* what) {
  const char* message = archive_error_string(a);
  return std::string("archive: ") + what + (message ? std::string(": ") + message : std::string());
}

// Reads the data of the entry at hand into *data, asking the budget first:
// for the size its header states, else for each chunk as it comes. False
// with *error, and *refused set when the budget said no (which ends the
// walk; a file that cannot be read is only passed over).
bool readData(archive* a, archive_entry* entry, const std::string& what, ContainerBudget* budget,
              std::vector<uint8_t>* data, std::string* error, bool* refused) {
  data->clear();
  *refused = false;
  const bool sized = archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0;
  const uint64_t stated = sized ? uint64_t(archive_entry_size(entry)) : 0;
  if (sized && !budget->take(stated, what, error)) return !(*refused = true);
  if (sized) data->reserve(size_t(stated));
  for (;;) {
    const size_t have = data->size();
    if (!sized && !(budget->allows(have + kReadChunk, what, error) && budget->take(kReadChunk, what, error)))
      return !(*refused = true);
    data->resize(have + kReadChunk);
    const la_ssize_t got = archive_read_data(a, data->data() + have, kReadChunk);
    data->resize(have + size_t(std::max<la_ssize_t>(got, 0)));
    if (got < 0) {
      *error = archiveError(a, "cannot read it");
      return false;
    }
    if (got == 0) return true;
    if (sized && data->size() > stated) {
      *error = what + " holds more than the " + std::to_string(stated) + " bytes its header states";
      return false;
    }
  }
}

// Calls each(archive, entry, components) for every regular file of the
// archive in turn, until it returns false: then *error, when set, says why.
// False with *error when the archive cannot be opened or is damaged.
template <typename Each>
bool eachFile(std::span<const uint8_t> bytes, std::string* error, Each each) {
  Archive a = openArchive(bytes);
  if (!a) {
    *error = "archive: not a zip or tar archive libarchive reads";
    return false;
  }
  archive_entry* entry;
  for (;;) {
    const int status = archive_read_next_header(a.get(), &entry);
    if (status == ARCHIVE_EOF) return true;
    if (status == ARCHIVE_FATAL) {
      *error = archiveError(a.get(), "damaged");
      return false;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    std::vector<std::string> parts = components(pathOf(entry));
    if (!parts.empty() && !each(a.get(), entry, std::move(parts))) return error->empty();
  }
}

// The Finder information of every AppleDouble header in the archive, by the
// inner path of the file it describes.
bool readHeaders(std::span<const uint8_t> bytes, ContainerVisit& visit,
                 std::map<std::vector<std::string>, ContainerEntry>* headers, std::string* error) {
  std::vector<uint8_t> data;
  return eachFile(bytes, error, [&](archive* a, archive_entry* entry, std::vector<std::string> parts) {
    const std::vector<std::string> described = describedPath(std::move(parts));
    if (described.empty()) return true;
    std::string problem;
    bool refused = false;
    if (!readData(a, entry, pathOf(entry), visit.budget, &data, &problem, &refused)) {
      if (refused) *error = "archive: " + problem;
      return !refused;
    }
    ContainerEntry info;
    if (isAppleDouble(data) && readAppleDoubleInfo(data, &info)) (*headers)[described] = info;
    return true;
  });
}

bool recognise(std::span<const uint8_t> head, uint64_t) {
  auto startsWith = [head](std::initializer_list<uint8_t> magic) {
    return head.size() >= magic.size() && std::equal(magic.begin(), magic.end(), head.begin());
  };
  const bool tar = head.size() >= 263 && std::equal(head.begin() + 257, head.begin() + 262, "ustar");
  return startsWith({'P', 'K', 3, 4}) || startsWith({'P', 'K', 5, 6}) || tar || startsWith({0x1f, 0x8b}) ||
         startsWith({'B', 'Z', 'h'}) || startsWith({0xfd, '7', 'z', 'X', 'Z', 0});
}

bool read(std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error) {
  std::map<std::vector<std::string>, ContainerEntry> headers;
  if (!readHeaders(bytes, visit, &headers, error)) return false;
  std::vector<uint8_t> data;
  return eachFile(bytes, error, [&](archive* a, archive_entry* entry, std::vector<std::string> parts) {
    if (const auto described = describedPath(parts); !described.empty() && headers.count(described))
      return true;  // an AppleDouble header, joined to its file
    ContainerEntry found;
    if (auto header = headers.find(parts); header != headers.end()) {
      found.type = header->second.type;
      found.creator = header->second.creator;
      found.created = header->second.created;
      found.modified = header->second.modified;
    }
    found.macRoman = false;
    // A compressed file alone is named "data": its container's name stands for it.
    if (archive_format(a) != ARCHIVE_FORMAT_RAW) found.name = parts.back();
    parts.pop_back();
    found.folders = std::move(parts);
    if (!visit.budget->countEntry(error)) return false;
    std::string problem;
    bool refused = false;
    if (!readData(a, entry, pathOf(entry), visit.budget, &data, &problem, &refused)) {
      if (refused) *error = "archive: " + problem;
      else visit.skipped(found, problem);
      return !refused;
    }
    found.data = data;
    return visit.entry(found);
  });
}

}  // namespace

extern const ContainerReader kZipTarReader = {"zip or tar archive", recognise, read};

}  // namespace pntg::tool
