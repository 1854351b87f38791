// Containers of files: BinHex, AppleSingle and AppleDouble, StuffIt, zip and
// tar archives, MacBinary around one of these, disk images of Macintosh
// volumes. Each is read by one reader
// file in this folder behind the shape below, and found by its content,
// never by its name.
//
// A reader is a row of the table in containers.cpp: a name for messages, a
// recogniser that looks at the first bytes, and a reader that walks the
// whole container, calling the visitor once for each file it holds. Memory
// holds one entry at a time: an entry's bytes (and anything the reader
// built for them: a decompressed fork, a fragmented file put together) need
// to live only until the visitor returns.
//
// What a reader promises:
//   - It reads only from `bytes` and never past its end, whatever the
//     container's fields claim; every offset, length and count read from
//     the container is checked against the bytes there are before it is
//     used.
//   - It counts each entry it gives out or passes over
//     (`ContainerVisit::budget->countEntry`), and stops with the budget's
//     message when the count passes the limit.
//   - Before it allocates for an entry, a table or a decompression, it asks
//     the walk's budget (`ContainerVisit::budget->take`) for the bytes, and
//     gives up with the budget's message when they are refused: a container
//     that claims terabytes, or a zip bomb, stops in bounded time and memory.
//   - Loops that follow links in the container (B-tree nodes, extents,
//     folder parents) are bounded by the number of things there can be
//     (nodes in the file, blocks on the volume), so a circle ends.
//   - A file it holds but cannot give out (a compression method it does not
//     know, a fork that runs off the volume) is passed to `skipped` with
//     the reason, and the walk goes on. A container that is damaged as a
//     whole (no directory, a failed checksum of its header) makes `read`
//     return false with *error saying what is wrong, in words a user
//     understands ("BinHex: the data fork's CRC is 0x1234, its bytes give
//     0x5678"). Entries already visited stay visited.
//   - When the visitor returns false the reader stops at once and returns
//     true: the walk was stopped, nothing was wrong.
//   - Names are passed as stored: Mac Roman for the Macintosh's containers
//     (`macRoman` true), UTF-8 for zip and tar. The walk decodes them.
//
// Containers nest (a BinHex file in a zip, a StuffIt archive on a disk):
// the walk (container_walk.h) recognises each entry's bytes in turn, to a
// depth of kMaxContainerDepth.
//
// An entry is named by the container's path and its inner path, with the
// Macintosh's separator: `disk.dsk:Folder:Picture`. The inner path is the
// entry's folders and name, each decoded to UTF-8, joined with ':'; a ':'
// inside a component (possible in a zip or tar name) is shown as '/', as the
// Macintosh's own file system does.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace pntg::tool {

// A Finder type or creator from its four characters: fourCharCode("PNTG").
constexpr uint32_t fourCharCode(const char (&code)[5]) {
  return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
         uint32_t(uint8_t(code[3]));
}

// One file of a container, valid while the visitor runs.
struct ContainerEntry {
  std::vector<std::string> folders;    // the folders it lies in, outermost first, as stored
  std::string name;                    // its name, as stored; empty when the container
                                       // does not name it (the container's own name stands for it)
  bool macRoman = true;                // names are Mac Roman bytes (false: UTF-8)
  std::span<const uint8_t> data;       // the data fork (empty for a skipped entry)
  uint32_t type = 0, creator = 0;      // Finder type and creator, 0 when unknown
  uint32_t created = 0, modified = 0;  // seconds since 1904, 0 when unknown
  std::string damage;                  // "" or why the bytes are suspect (given out only when salvage is asked for)
};

// Limits on what one walk, nested containers included, may take.
struct ContainerLimits {
  uint64_t entryBytes = uint64_t(256) << 20;  // the most bytes one entry or table may hold
  uint64_t totalBytes = uint64_t(4) << 30;    // the most bytes all entries together may be given
  uint64_t entries = uint64_t(1) << 20;       // the most entries a walk visits
};

// Nested containers are followed this deep (a container on the command line
// stands at depth 1).
constexpr int kMaxContainerDepth = 8;

// The count kept against the limits through one walk.
class ContainerBudget {
 public:
  explicit ContainerBudget(ContainerLimits limits = {}) : limits_(limits) {}
  // Asks for `bytes` before they are allocated or decompressed for what
  // `what` names ("the data fork of Picture", "the catalog file"). False,
  // with *error saying which limit was passed, when they would pass the
  // limit for one entry or for the walk.
  bool take(uint64_t bytes, const std::string& what, std::string* error);
  // Whether one entry (or table) of `bytes` is allowed, without taking them:
  // for a file that grows as it is decompressed, each piece taken as it comes.
  bool allows(uint64_t bytes, const std::string& what, std::string* error) const;
  // Counts one more entry; false with *error past the limit.
  bool countEntry(std::string* error);
  const ContainerLimits& limits() const { return limits_; }

 private:
  ContainerLimits limits_;
  uint64_t takenBytes_ = 0, entries_ = 0;
};

// What a reader reports to.
struct ContainerVisit {
  // Called for each file; false stops the walk.
  std::function<bool(const ContainerEntry&)> entry;
  // Called for a file that cannot be given out (its `data` empty), with the
  // reason ("compressed by StuffIt method 13, which pntg does not read").
  std::function<void(const ContainerEntry&, const std::string& why)> skipped;
  ContainerBudget* budget = nullptr;
  // Give out the bytes of a file whose checksum fails, saying so in its
  // `damage`, instead of refusing the container.
  bool salvage = false;
};

struct ContainerReader {
  const char* name;  // "BinHex", "StuffIt", "HFS volume": for messages and info
  // Whether the container starts in `head`: up to kRecogniseBytes from the
  // start of its bytes, of `size` in all. Cheap and strict: it is asked of
  // every file a walk meets.
  bool (*recognise)(std::span<const uint8_t> head, uint64_t size);
  // Reads every entry of the container, calling visit.entry for each file;
  // false, with *error set, on a damaged container.
  bool (*read)(std::span<const uint8_t> bytes, ContainerVisit& visit, std::string* error);
};

// The bytes a recogniser is shown.
constexpr size_t kRecogniseBytes = 8192;

// The reader that recognises `head` (from a file of `size` bytes), or null.
const ContainerReader* recogniseContainer(std::span<const uint8_t> head, uint64_t size);

// Every reader, in the order they are asked.
std::span<const ContainerReader* const> containerReaders();

// The inner path's separator.
constexpr char kEntrySeparator = ':';

// `components` (UTF-8) joined with ':', a ':' inside one shown as '/'. An
// inner path given on the command line is compared with this form, whole
// (one entry) or up to a ':' (a folder and all it holds).
std::string joinEntryPath(const std::vector<std::string>& components);

}  // namespace pntg::tool
