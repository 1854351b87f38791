// One input of a command, wherever its bytes live: a file named on the
// command line, a file found in a folder, or an entry of a container (a
// disk image, an archive) whose bytes are held in memory.
//
// Every command that takes several inputs gets them as a list of these from
// the folder walker (batch/input_walk.h), so that messages, `info`, labels
// and the names of outputs under -o DIR are made the same way everywhere.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pntg::tool {

class OpenFile;  // io/whole_input.h

// What a Macintosh file system or a container kept beside the bytes: the
// file's own name (Mac Roman, as stored), its Finder type and creator (four
// characters each) and its dates (seconds since 1904, 0 when unset).
struct MacFileFacts {
  std::string name;
  std::string type, creator;
  uint32_t created = 0, modified = 0;
};

struct InputItem {
  // What messages, `info` and labels print for it: the path as given or
  // found ("art/sub/Hello"), "-" for standard input, and for a container's
  // entry the container's path and the entry's folders after colons
  // ("disk.dsk:Folder:Picture").
  std::string display;
  // Where its output goes under -o DIR, folder by folder, the last
  // component the input's own name (its extension is replaced by the
  // output's). Never empty, never "." or "..", never absolute.
  std::vector<std::string> relative;
  // Its bytes: a file's path ("-" is standard input), or, when `path` is
  // empty, `bytes` in memory.
  std::string path;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  // The bytes its pixels take once read, as the walk told them from the
  // first bytes of a file named on the command line, for a command that
  // asks (Recogniser::sizesImages); unset when they were not told.
  std::optional<uint64_t> pixelBytes;
  // The file held open since the walk looked at it, for a command that
  // asks (Recogniser::keepsFilesOpen): read without opening it again.
  std::shared_ptr<const OpenFile> open;
  // What the container said about it, when it came from one.
  std::optional<MacFileFacts> mac;
  // For an entry of a container: the container's path as given or found
  // ("disk.dsk") and the entry's inner path ("Folder:Picture"; across
  // nested containers, "b.hqx:Picture" in a.zip); both empty otherwise.
  std::string container, entry;
  // Given on the command line (a file named there is always an input and
  // fails with its own message), rather than found in a folder or container.
  bool named = false;
  // Why it could not be read when it was found (a folder or file without
  // read access, a damaged container entry): it is then reported as that
  // file's failure, and the command exits with 1.
  std::string problem;
};

// The item of a path given on the command line: its display name is the
// path, and its output keeps the path's folders when the path goes down
// from the current folder (a/b/x -> DIR/a/b/x.png); an absolute path or one
// through ".." keeps only its file name.
InputItem namedInput(const std::string& path);

// The components an output path keeps of `path` (see namedInput).
std::vector<std::string> keptComponents(const std::string& path);

// A name by which an item's bytes can be opened, for the readers that open
// a path (the module's loader, the image readers): the file itself, or for
// bytes in memory a memory file (/proc/self/fd/N) that lives as long as
// this holder.
class ItemSource {
 public:
  explicit ItemSource(const InputItem& item);
  ~ItemSource();
  ItemSource(const ItemSource&) = delete;
  ItemSource& operator=(const ItemSource&) = delete;

  // The path to open; "" when a memory file could not be made (error()
  // says why).
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::string path_, error_;
  int memoryFile_ = -1;
};

}  // namespace pntg::tool
