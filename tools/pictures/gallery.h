// A static HTML gallery of MacPaint pages, built whole beside its folder and
// swapped in for it:
//   index.html                the thumbnails in groups by folder, each
//                             with its names, form, size and any note
//   pictures/STEM.html        a page per picture: the picture at 1:1 and
//                             2x, pixel for pixel, the MacBinary name,
//                             type, creator and dates, and its patterns
//   pictures/STEM.png         the page itself
//   pictures/STEM-patterns.png
//   thumbs/STEM.png, thumbs/STEM@2x.png   thumbnails for 1x and 2x screens
//   .pntg-gallery             says the folder is a gallery the tool made
// Everything is addressed relative to the folder, so the gallery opens from
// disk with no server.
//
// The files are written into a new folder of the tool's own (made with
// mkdtemp, beside the gallery, so that a rename moves it) and created there
// with O_EXCL | O_NOFOLLOW: nothing in an existing gallery, a symbolic link
// planted in it least of all, is ever opened for writing. Only when every
// file is written does the new folder take the gallery's name, in one
// rename; the old gallery, with any stale page, is removed after. A run
// that stops first leaves the old gallery as it was. A folder that is
// neither empty nor a gallery the tool made is refused, never replaced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/report.h"
#include "image/image.h"
#include "io/input_item.h"

namespace pntg::tool {

struct GalleryEntry {
  std::string name;   // the file's name
  std::string group;  // the folder it was found in, as given ("art/sub"); "" for none
  std::string stem;   // the name of its files in the gallery (see galleryStems)
  MacFileFacts mac;   // the Macintosh's name, type, creator (UTF-8) and dates; empty where unknown
  std::string form;   // "MacBinary I, MacPaint version 2"
  uint64_t fileBytes = 0;
  std::string note;  // "" or what was wrong with the file, in plain words
};

// A name for each file's pictures in the gallery: its base name made safe
// for a URL and unique among `paths` ("a.mac" -> "a", the second "a" -> "a-2").
std::vector<std::string> galleryStems(const std::vector<std::string>& paths);

// The note of a file recovered from damaged data: "recovered from a damaged
// file: all 720 rows", "... 415 of 720 rows, the rest left white".
std::string salvageNote(int32_t rowsRecovered);

class GalleryBuilder {
 public:
  GalleryBuilder() = default;
  ~GalleryBuilder();  // removes the new folder when the gallery was not finished
  GalleryBuilder(const GalleryBuilder&) = delete;
  GalleryBuilder& operator=(const GalleryBuilder&) = delete;

  // Checks that `folder` may become the gallery (missing, empty, or a
  // gallery the tool made) and makes the new folder beside it; false with
  // the reason in *error.
  bool start(const std::string& folder, std::string* error);
  // Writes one picture's files: the page, its thumbnails (`thumbnail2x` may
  // be empty where the page is too small for it), the pattern sheet (none
  // when empty) and its HTML page. Files of different entries may be
  // written side by side.
  Outcome addPicture(const GalleryEntry& entry, const Image& page, const Image& thumbnail, const Image& thumbnail2x,
                     const Image& patterns) const;
  // Writes index.html, thumbnails shown at thumbWidth x thumbHeight, and
  // puts the new folder in the gallery's place.
  Outcome finish(const std::vector<GalleryEntry>& entries, int thumbWidth, int thumbHeight);

 private:
  std::string folder_;
  std::string staging_;  // the new folder, until it takes the gallery's name
};

}  // namespace pntg::tool
