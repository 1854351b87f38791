// The gallery: its pages, written into a folder of its own and swapped in.
#include "pictures/gallery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "cli/terminal_text.h"
#include "formats/image_file.h"
#include "macpaint/macpaint_details.h"
#include "pntg/macpaint.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

// The file that marks a folder as a gallery the tool made, and what a
// gallery holds: a folder of nothing else is one the tool may replace
// (galleries made before the mark were index.html, pages/ and thumbs/).
constexpr char kMark[] = ".pntg-gallery";
const std::set<std::string> kGalleryEntries = {kMark, "index.html", "pictures", "pages", "thumbs"};

// Text for HTML: control characters and bytes that are not UTF-8 as \xNN
// (as on a terminal), then the characters HTML gives meaning escaped.
std::string htmlEscaped(const std::string& text) {
  std::string out;
  for (char c : terminalSafe(text)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string sizeText(uint64_t bytes) {
  char text[32];
  if (bytes < 10240) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + 512) / 1024));
  }
  return text;
}

std::string dateText(uint32_t seconds) { return seconds ? macDateText(seconds) : "unset"; }

// The facts of a picture below its thumbnail, each a line.
std::string cardFacts(const GalleryEntry& e) {
  std::string facts;
  if (!e.mac.name.empty() && e.mac.name != e.name)
    facts += "<div class=\"mac\">\xE2\x80\x9C" + htmlEscaped(e.mac.name) + "\xE2\x80\x9D</div>\n";
  facts += "<div class=\"meta\">" + htmlEscaped(e.form) + ", " + sizeText(e.fileBytes) + "</div>\n";
  if (!e.note.empty()) facts += "<div class=\"note\">" + htmlEscaped(e.note) + "</div>\n";
  return facts;
}

constexpr char kViewport[] = "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

// A card is as wide as its thumbnail, or as its file name where that is
// longer (min-content, the name on one line), so that no name is broken;
// a MacBinary name, which may be any 63 bytes, wraps where it must.
constexpr char kIndexStyle[] =
    "body{font:14px/1.4 sans-serif;margin:24px;background:#f4f4f0;color:#222}"
    "h1{font-size:18px;font-weight:600}h2{font-size:15px;font-weight:600;margin:28px 0 0}"
    "ul{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:20px}"
    "li{background:#fff;border:1px solid #ccc;padding:10px;width:min-content}"
    "img{display:block;border:1px solid #888}"
    ".name{font-weight:600;margin-top:6px;white-space:nowrap}"
    ".mac{font-style:italic;overflow-wrap:anywhere}.meta{color:#555;font-size:12px}.note{color:#a40;font-size:12px}"
    "@media (max-width:480px){body{margin:12px}ul{gap:12px}}";

constexpr char kPageStyle[] =
    "body{font:14px/1.4 sans-serif;margin:24px;background:#f4f4f0;color:#222}"
    "h1{font-size:18px;font-weight:600;overflow-wrap:anywhere}h2{font-size:15px;font-weight:600;margin-top:28px}"
    "dl{display:grid;grid-template-columns:max-content auto;gap:2px 16px}dt{color:#555}dd{margin:0}"
    ".scroll{overflow-x:auto}img{display:block;border:1px solid #888;image-rendering:pixelated}"
    ".note{color:#a40}@media (max-width:480px){body{margin:12px}}";

std::string pictureHtml(const GalleryEntry& e, bool patterns) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" +
                     std::string(kViewport) + "<title>" + htmlEscaped(e.name) + "</title>\n<style>" + kPageStyle +
                     "</style>\n</head>\n<body>\n<p><a href=\"../index.html\">All pictures</a></p>\n<h1>" +
                     htmlEscaped(e.name) + "</h1>\n<dl>\n";
  auto fact = [&html](const char* term, const std::string& value) {
    html += "<dt>" + std::string(term) + "</dt><dd>" + htmlEscaped(value) + "</dd>\n";
  };
  if (!e.group.empty()) fact("Folder", e.group);
  if (!e.mac.name.empty() || !e.mac.type.empty()) {
    fact("Mac name", e.mac.name);
    fact("Type, creator", e.mac.type + ", " + e.mac.creator);
    fact("Created", dateText(e.mac.created));
    fact("Modified", dateText(e.mac.modified));
  }
  fact("Form", e.form);
  fact("File", sizeText(e.fileBytes));
  if (!e.note.empty()) html += "<dt>Note</dt><dd class=\"note\">" + htmlEscaped(e.note) + "</dd>\n";
  const std::string png = htmlEscaped(e.stem) + ".png", alt = htmlEscaped(e.name);
  const std::string w = std::to_string(MACPAINT_WIDTH), h = std::to_string(MACPAINT_HEIGHT);
  html += "</dl>\n<h2>Actual size</h2>\n<div class=\"scroll\"><img src=\"" + png + "\" width=\"" + w + "\" height=\"" +
          h + "\" alt=\"" + alt + "\"></div>\n<h2>Twice the size</h2>\n<div class=\"scroll\"><img src=\"" + png +
          "\" width=\"" + std::to_string(2 * MACPAINT_WIDTH) + "\" height=\"" + std::to_string(2 * MACPAINT_HEIGHT) +
          "\" alt=\"" + alt + " at twice the size\"></div>\n<h2>Fill patterns</h2>\n";
  html += patterns ? "<div class=\"scroll\"><img src=\"" + htmlEscaped(e.stem) +
                         "-patterns.png\" alt=\"the 38 fill patterns of " + alt + "\"></div>\n"
                   : "<p>None: the file's pattern area is all zero.</p>\n";
  return html + "</body>\n</html>\n";
}

std::string indexHtml(const std::vector<GalleryEntry>& entries, int thumbWidth, int thumbHeight) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" +
                     std::string(kViewport) + "<title>MacPaint gallery</title>\n<style>" + kIndexStyle +
                     "li{min-width:" + std::to_string(thumbWidth + 2) + "px}</style>\n</head>\n<body>\n<h1>" +
                     std::to_string(entries.size()) + " MacPaint " + (entries.size() == 1 ? "picture" : "pictures") +
                     "</h1>\n";
  std::set<std::string> groups;
  for (const GalleryEntry& e : entries) groups.insert(e.group);
  const bool headed = groups.size() > 1;
  const std::string* group = nullptr;
  for (const GalleryEntry& e : entries) {
    if (!group || *group != e.group) {
      if (group) html += "</ul>\n";
      if (headed) html += "<h2>" + htmlEscaped(e.group.empty() ? "." : e.group) + "</h2>\n";
      html += "<ul>\n";
      group = &e.group;
    }
    const std::string stem = htmlEscaped(e.stem);
    html += "<li><a href=\"pictures/" + stem + ".html\"><img src=\"thumbs/" + stem + ".png\" srcset=\"thumbs/" + stem +
            ".png 1x, thumbs/" + stem + "@2x.png 2x\" width=\"" + std::to_string(thumbWidth) + "\" height=\"" +
            std::to_string(thumbHeight) + "\" alt=\"" + htmlEscaped(e.name) + "\"></a>\n<div class=\"name\">" +
            htmlEscaped(e.name) + "</div>\n" + cardFacts(e) + "</li>\n";
  }
  if (group) html += "</ul>\n";
  return html + "</body>\n</html>\n";
}

// Creates `path` (never an existing file or a link) and writes `bytes`.
Outcome writeNewFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Outcome::failed("cannot create " + path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const int writeErrno = errno;
  if (::close(fd) != 0 || done != bytes.size())
    return Outcome::failed("cannot write " + path + ": " + std::strerror(done != bytes.size() ? writeErrno : errno));
  return Outcome();
}

// As writeNewFile, for an image as PNG.
Outcome writeNewPng(const std::string& path, const Image& image) {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* memory = ::open_memstream(&data, &size);
  if (!memory) return Outcome::failed("out of memory");
  std::string error;
  const bool encoded = writeImage(memory, image, *formatByName("png"), &error);
  std::fclose(memory);
  std::string bytes(data ? data : "", size);
  std::free(data);
  if (!encoded) return Outcome::failed(path + ": " + error);
  return writeNewFile(path, bytes);
}

// Whether the tool may put a gallery where `folder` is: nothing there, an
// empty folder, or a gallery it made.
std::string replaceProblem(const fs::path& folder) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(folder, ec);
  if (!fs::exists(status)) return "";
  if (fs::is_symlink(status)) return "is a symbolic link; give the folder itself";
  if (!fs::is_directory(status)) return "exists and is not a folder";
  if (fs::exists(folder / kMark)) return "";
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (!kGalleryEntries.count(entry.path().filename().string()))
      return "is a folder that holds other files than a gallery (" + entry.path().filename().string() +
             "); give a new or empty folder";
  }
  return ec ? ec.message() : "";
}

// A run stopped while it built its gallery (Ctrl-C) leaves its new folder
// beside the old gallery: the next run removes such folders, those of this
// gallery's name that bear the mark.
void removeStaleFolders(const fs::path& parent, const std::string& prefix) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0 && entry.is_directory(ec) && !entry.is_symlink(ec) &&
        fs::exists(entry.path() / kMark, ec))
      fs::remove_all(entry.path(), ec);
  }
}

}  // namespace

std::vector<std::string> galleryStems(const std::vector<std::string>& paths) {
  std::vector<std::string> stems;
  std::set<std::string> taken;
  for (const std::string& path : paths) {
    std::string stem;
    for (char c : fs::path(path).stem().string()) {
      bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      stem += plain ? c : '_';
    }
    if (stem.empty()) stem = "page";
    std::string unique = stem;
    for (int n = 2; !taken.insert(unique).second; ++n) unique = stem + "-" + std::to_string(n);
    stems.push_back(unique);
  }
  return stems;
}

std::string salvageNote(int32_t rowsRecovered) {
  if (rowsRecovered >= MACPAINT_HEIGHT) return "recovered from a damaged file: all 720 rows";
  return "recovered from a damaged file: " + std::to_string(rowsRecovered) + " of 720 rows, the rest left white";
}

GalleryBuilder::~GalleryBuilder() {
  std::error_code ec;
  if (!staging_.empty()) fs::remove_all(staging_, ec);
}

bool GalleryBuilder::start(const std::string& folder, std::string* error) {
  // "gallery/", "./gallery" and "." name folders by their own names.
  fs::path path = fs::absolute(folder).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  // The gallery's folder is replaced whole: never the one the tool runs in
  // or one around it.
  const fs::path here = fs::current_path().lexically_normal();
  if (std::mismatch(path.begin(), path.end(), here.begin(), here.end()).first == path.end()) {
    *error = "is the current folder or holds it; give a folder of its own";
    return false;
  }
  *error = replaceProblem(path);
  if (!error->empty()) return false;
  const fs::path parent = path.parent_path();
  const std::string prefix = "." + path.filename().string() + ".pntg-";
  removeStaleFolders(parent, prefix);
  std::string name = (parent / (prefix + "XXXXXX")).string();
  if (!::mkdtemp(name.data())) {
    *error = std::string("cannot make a folder beside it: ") + std::strerror(errno);
    return false;
  }
  folder_ = path.string();
  staging_ = name;
  // mkdtemp makes the folder private: the gallery takes the mode a new
  // folder has.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(staging_.c_str(), 0777 & ~mask);
  std::error_code ec;
  for (const char* sub : {"pictures", "thumbs"}) fs::create_directory(fs::path(staging_) / sub, ec);
  Outcome marked = writeNewFile((fs::path(staging_) / kMark).string(), "a gallery made by pntg sheet --html\n");
  if (ec || !marked.ok) {
    *error = ec ? "cannot make the folder: " + ec.message() : marked.message;
    return false;
  }
  return true;
}

Outcome GalleryBuilder::addPicture(const GalleryEntry& e, const Image& page, const Image& thumbnail,
                                   const Image& thumbnail2x, const Image& patterns) const {
  const fs::path pictures = fs::path(staging_) / "pictures", thumbs = fs::path(staging_) / "thumbs";
  std::vector<std::pair<const Image*, fs::path>> images = {{&page, pictures / (e.stem + ".png")},
                                                           {&thumbnail, thumbs / (e.stem + ".png")}};
  // Without a 2x thumbnail the 1x one serves both.
  images.push_back({thumbnail2x.pixels.empty() ? &thumbnail : &thumbnail2x, thumbs / (e.stem + "@2x.png")});
  if (!patterns.pixels.empty()) images.push_back({&patterns, pictures / (e.stem + "-patterns.png")});
  for (const auto& [image, path] : images) {
    Outcome written = writeNewPng(path.string(), *image);
    if (!written.ok) return written;
  }
  return writeNewFile((pictures / (e.stem + ".html")).string(), pictureHtml(e, !patterns.pixels.empty()));
}

Outcome GalleryBuilder::finish(const std::vector<GalleryEntry>& entries, int thumbWidth, int thumbHeight) {
  Outcome index =
      writeNewFile((fs::path(staging_) / "index.html").string(), indexHtml(entries, thumbWidth, thumbHeight));
  if (!index.ok) return index;
  // The new gallery takes the name in one step: exchanged with the old one
  // where there is one, which is then removed under the new folder's name.
  std::error_code ec;
  const bool replacing = fs::exists(fs::symlink_status(folder_, ec));
  if (!replacing) {
    if (::rename(staging_.c_str(), folder_.c_str()) != 0)
      return Outcome::failed(std::string("cannot put the gallery in place: ") + std::strerror(errno));
    staging_.clear();
    return Outcome();
  }
  std::string old = staging_;
  if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, folder_.c_str(), RENAME_EXCHANGE) != 0) {
    // A file system that cannot exchange names: the old gallery is moved
    // aside first, for the moment between the two renames.
    old = staging_ + "-old";
    if (::rename(folder_.c_str(), old.c_str()) != 0 || ::rename(staging_.c_str(), folder_.c_str()) != 0)
      return Outcome::failed(std::string("cannot put the gallery in place: ") + std::strerror(errno));
  }
  staging_.clear();
  fs::remove_all(old, ec);  // the old gallery; its links are removed, never followed
  return Outcome();
}

}  // namespace pntg::tool
