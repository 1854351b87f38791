// Containers walked like folders: the files a container holds (and those of
// the containers inside it, to kMaxContainerDepth) as the inputs of a
// command, each an item (io/input_item.h) whose bytes are in memory:
//   display   the container's display and the entry's inner path after a
//             ':' ("disk.dsk:Folder:Picture"; "a.zip:b.hqx:Picture" for a
//             container inside another), names decoded to UTF-8
//   relative  the container's components, then the entry's folders and
//             name, each made a safe file name ('/' shown as ':', as the
//             Macintosh does; "", "." and ".." never kept as they are)
//   mac       the Mac name as stored, Finder type and creator, dates
//   container, entry  the container's path and the inner path apart
// An entry is an input when the command's recogniser takes its bytes, or
// when its Finder type is the one the command takes whatever the content
// (PNTG for the MacPaint commands: a damaged MacPaint file is then reported
// as such, not passed over). A damaged container is an item whose problem
// says so, beside the entries read before the damage. A container's inputs
// come in the order of their inner paths.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/container.h"
#include "io/input_item.h"

namespace pntg::tool {

struct ContainerWalk {
  std::function<bool(const InputItem&)> takes;  // whether an entry is an input, by its content
  // Runs job(i) for each i below count, side by side (takes is called so).
  std::function<void(size_t count, const std::function<void(size_t)>& job)> eachAtOnce;
  const char* what = "";    // what is taken, for a container without any: "MacPaint file"
  uint32_t finderType = 0;  // entries of this Finder type are inputs (0: none)
  bool salvage = false;     // give out files whose checksum fails, with a warning
};

// A Finder type or creator as its four characters ("PNTG").
std::string fourCharText(uint32_t code);
// What an entry of a container tells of the Macintosh file it was.
MacFileFacts macFileFacts(const ContainerEntry& entry);

// The reader of the container in the regular file at `path`, or null.
const ContainerReader* containerAt(const std::string& path);

// A name of an entry on the command line: "disk.dsk:Folder:Picture" is the
// file disk.dsk and the inner path "Folder:Picture" when no file is named
// so and the part before a ':' is a file that holds a container (the
// longest such part, so that a file whose own name has a ':' is found).
struct ContainerOperand {
  std::string file, inner;
  const ContainerReader* reader;
};
std::optional<ContainerOperand> splitContainerOperand(const std::string& operand);

// Appends the inputs of the container `reader` recognised in `file` (the
// item of a file: its path, display and relative) to *inputs. `inner`, when
// not empty, keeps only the entry of that inner path or those in the folder
// of that path. When nothing is taken from a container named on the
// command line (file.named), an item whose problem says so stands for it.
void containerInputs(const InputItem& file, const ContainerReader& reader, const std::string& inner,
                     const ContainerWalk& walk, std::vector<InputItem>* inputs);

}  // namespace pntg::tool
