/*
 * Looks up kinds of file in one constant table, by extension or by name, and builds help lists and
 * a complaint about a misnamed output from the same rows. Lookups return pointers into that table,
 * which stay valid for the whole run, or null. outputNameProblem combines both lookups: the
 * target's extension gives one kind, the caller's name the other.
 */
#include "io/file_kinds.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace pntg::tool {
namespace {

// Extensions must be in small letters, since only the path's side is lowered before comparing. Row
// order is the order of the readable lists.
constexpr FileKind kKinds[] = {
    {"png", "PNG", "PNG image", "png", true},     {"jpeg", "JPEG", "JPEG image", "jpg jpeg jpe jfif", true},
    {"gif", "GIF", "GIF image", "gif", true},     {"tiff", "TIFF", "TIFF image", "tif tiff", true},
    {"webp", "WebP", "WebP image", "webp", true}, {"bmp", "BMP", "BMP image", "bmp dib", true},
    {"pbm", "PBM", "PBM image", "pbm", true},     {"pgm", "PGM", "PGM image", "pgm", true},
    {"ppm", "PPM", "PPM image", "ppm", true},     {"pnm", "PNM", "netpbm image", "pnm", true},
    {"pam", "PAM", "PAM image", "pam", true},     {"macpaint", "MacPaint", "MacPaint file", "mac pntg pnt macp", false},
};

// The space-separated names of a kind's extension list. Split by hand: a
// string stream would set up the C++ locale, which costs a start of the
// tool more than the rest of a one-file command.
std::vector<std::string_view> extensionsOf(const FileKind& kind) {
  std::vector<std::string_view> names;
  std::string_view list(kind.extensions);
  while (!list.empty()) {
    const size_t space = list.find(' ');
    // A space at 0 (leading or doubled) adds no empty name; without a space, substr takes the
    // whole rest.
    if (space != 0) names.push_back(list.substr(0, space));
    // Without the npos case, npos + 1 would wrap to 0 and the loop would never end.
    list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
  }
  return names;
}

bool hasExtension(const FileKind& kind, const std::string& extension) {
  for (std::string_view name : extensionsOf(kind))
    if (name == extension) return true;
  return false;
}

}  // namespace

std::string lowerCase(std::string name) {
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  return name;
}

const FileKind* kindByExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The extension comes with its dot: "a" gives "" and "a." gives ".", neither naming a kind,
  // while "a.PNG" goes on as "png".
  if (extension.size() < 2) return nullptr;
  extension = lowerCase(extension.substr(1));
  for (const FileKind& kind : kKinds)
    if (hasExtension(kind, extension)) return &kind;
  return nullptr;
}

const FileKind* kindByName(const std::string& name) {
  for (const FileKind& kind : kKinds)
    if (kind.name == name) return &kind;
  return nullptr;
}

std::string readableFormats() {
  std::string labels;
  for (const FileKind& kind : kKinds)
    if (kind.read) labels += (labels.empty() ? "" : ", ") + std::string(kind.label);
  return labels;
}

std::string readableExtensions() {
  std::string extensions;
  for (const FileKind& kind : kKinds) {
    if (!kind.read) continue;
    for (std::string_view name : extensionsOf(kind)) {
      if (!extensions.empty()) extensions += ", ";
      extensions += name;
    }
  }
  return extensions;
}

std::string outputNameProblem(const std::string& target, const std::string& written) {
  const FileKind* named = kindByExtension(target);
  // An unknown or absent extension claims nothing, so it is accepted.
  if (!named || named->name == written) return "";
  // .pnm stands for whichever of PBM, PGM and PPM fits the image.
  if (named->name == std::string("pnm") && (written == "pbm" || written == "pgm" || written == "ppm")) return "";
  // For "b.png" and "macpaint" the message ends "is named as a PNG image, but this writes MacPaint
  // files"; a name outside the table is printed as given.
  const FileKind* kind = kindByName(written);
  return "the output '" + target + "' is named as a " + named->title + ", but this writes " +
         (kind ? std::string(kind->title) : written) + "s";
}

}  // namespace pntg::tool
