// The inputs of a command: the files named on its command line, and the
// files found by walking the folders named there. This is the one walker of
// the tool: decode, info, show and sheet take folders with it, and encode and
// resize with -o DIR.
//
// - A file named on the command line is always an input (a file that is
//   missing, empty or of the wrong kind fails with its own message); "-" is
//   standard input. Named files are looked at side by side, each opened
//   once to tell what it is: a folder, a container, or a file.
// - A folder named there is walked through all its subfolders. Of the files
//   found, those the command's recogniser takes (by their content, never by
//   their name) are inputs; the others are passed over without a word. Each
//   operand's files come in the order of their paths, operands in the order
//   given. Only regular files are read (a FIFO or device found in a folder
//   would block or never end); a symbolic link to a file is followed, one
//   to a folder is not (it could lead back up the tree).
// - A folder or file found that cannot be read (no read access) is an input
//   whose `problem` says why, so that it is named in its command's
//   per-file failure and the exit status is 1; so is a folder in which no
//   input is found ("no MacPaint file in the folder").
// - The output folder of -o DIR is not walked, should it lie inside a walked
//   folder, so that a second run never takes the first run's outputs for
//   inputs.
//
// Items (io/input_item.h) carry the display name used in every message,
// the components of their output's path under -o DIR (the operand's own
// kept components, see keptComponents, then the folders below it: `decode
// -o out d1 d2` writes out/d1/x.png and out/d2/x.png), their bytes, and what
// a container said of them.
//
// Containers (archives, disk images; archive/container_walk.h) are walked
// like folders by this same walker, whether named on the command line
// ("disk.dsk", or one entry or folder of it: "disk.dsk:Folder:Picture") or
// found in a folder: their reader, given a file's item, lists its entries as items
// whose display is the container's display and the entry's folders after
// colons ("disk.dsk:Folder:Picture"), whose `relative` is the container's
// components followed by the entry's folders and name, whose bytes are in
// memory (`bytes`, with `path` empty) and whose `mac` holds the entry's Mac
// name, type, creator and dates; an entry that cannot be read carries its
// `problem`. Entries are recognised like the files of a folder; the
// commands read them through ItemSource. An AppleDouble header found in a
// folder (`._Picture`, or `__MACOSX/._Picture` as unzip leaves it) gives
// the file it describes its Finder type, creator and dates, and is no input
// itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "io/input_item.h"
#include "macpaint/module.h"

namespace pntg::tool {

// Whether a file found in a folder is an input of the command, told by its
// content (a MacPaint file for decode, any image the tool reads for encode),
// called on several threads at once; and what such a file is called, for
// the failure of a folder in which none is found ("MacPaint file").
struct Recogniser {
  std::function<bool(const InputItem& found)> takes;
  const char* what;
  // Files of this Finder type, as a container or an AppleDouble header
  // tells it, are inputs whatever their content (0: none), so that a
  // damaged one is reported rather than passed over.
  uint32_t finderType = 0;
  // Files of a container whose checksum fails are given out, with a
  // warning, rather than refused (--salvage).
  bool salvage = false;
  // The pixel bytes of each file named on the command line are told from
  // the first bytes the walk reads of it (InputItem::pixelBytes), for a
  // command that converts large images alone (batch.h's largeInput).
  bool sizesImages = false;
  // Regular files named on the command line stay open from the walk's look
  // at them until their command reads them (InputItem::open), as many as
  // the process may open at once leaves room for.
  bool keepsFilesOpen = false;
};

// The recognisers of the commands: MacPaint files as the module's probe
// takes them (decode, info, sheet), images the tool reads (encode, resize),
// and either (show).
Recogniser macPaintFiles(const Module& module);
Recogniser imageFiles();
Recogniser pictureFiles(const Module& module);

// The inputs of `operands` in order. `skipFolder`, when not empty, is the
// output folder, which is not walked.
std::vector<InputItem> walkInputs(const std::vector<std::string>& operands, const Recogniser& recogniser,
                                  const std::string& skipFolder = "");

// Whether an operand is a folder, which is walked ("-" never is).
bool isFolder(const std::string& operand);
// Whether an operand is a container, or names an entry or folder of one
// ("disk.dsk:Folder:Picture"), which is walked too.
bool isContainer(const std::string& operand);

// The sentence of the commands' help on containers.
extern const char kContainersHelp[];

}  // namespace pntg::tool
