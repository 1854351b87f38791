// A static HTML gallery of MacPaint pages: index.html with a thumbnail of
// each page linking to the page itself, and its name, form and size beside
// it. Everything is addressed relative to the folder, so the gallery opens
// from disk with no server.
#pragma once

#include <string>
#include <vector>

#include "cli/report.h"

namespace pntg::tool {

struct GalleryEntry {
  std::string name;       // as shown: the file's name
  std::string page;       // the page's PNG, relative to the folder ("pages/a.png")
  std::string thumbnail;  // the thumbnail's PNG, relative to the folder
  std::string form;       // "MacBinary I, MacPaint version 2"
  uint64_t fileBytes = 0;
  std::string note;  // "" or what was wrong with the file ("salvaged 415 of 720 rows")
};

// A name for each file's pictures in the gallery: its base name made safe
// for a URL and unique among `paths` ("a.mac" -> "a", the second "a" -> "a-2").
std::vector<std::string> galleryStems(const std::vector<std::string>& paths);

// Writes `folder`/index.html for the entries, thumbnails shown at
// thumbWidth x thumbHeight.
Outcome writeGalleryIndex(const std::string& folder, const std::vector<GalleryEntry>& entries, int thumbWidth,
                          int thumbHeight);

}  // namespace pntg::tool
