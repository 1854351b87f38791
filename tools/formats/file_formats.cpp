// The table of the kinds of file, and what is looked up in it.
#include "formats/file_formats.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "formats/image_readers.h"
#include "formats/image_writers.h"
#include "io/file_names.h"

namespace pntg::tool {

namespace {

// MacPaint files are read and written through the module, not as images.
constexpr FileFormat kFormats[] = {
    {"png", "PNG", "PNG image", "PNG", "png", &kPngReader, writePng},
    {"jpeg", "JPEG", "JPEG image", "JPEG", "jpg jpeg jpe jfif", &kJpegReader, nullptr},
    {"gif", "GIF", "GIF image", "GIF", "gif", &kGifReader, nullptr},
    {"tiff", "TIFF", "TIFF image", "TIFF", "tif tiff", &kTiffReader, nullptr},
    {"webp", "WebP", "WebP image", "WebP", "webp", &kWebpReader, nullptr},
    {"bmp", "BMP", "BMP image", "BMP", "bmp dib", &kBmpReader, nullptr},
    {"pbm", "PBM", "PBM image", "netpbm", "pbm", &kPnmReader, writePbm},
    {"pgm", "PGM", "PGM image", "netpbm", "pgm", &kPnmReader, writePgm},
    {"ppm", "PPM", "PPM image", "netpbm", "ppm", &kPnmReader, writePpm},
    {"pnm", "PNM", "netpbm image", "netpbm", "pnm", &kPnmReader, writePnm},
    {"pam", "PAM", "PAM image", "netpbm", "pam", &kPamReader, nullptr},
    {"macpaint", "MacPaint", "MacPaint file", "MacPaint", "mac pntg pnt macp", nullptr, nullptr},
};

// The space-separated names of a format's extension list. Split by hand: a
// string stream would set up the C++ locale, which costs a start of the
// tool more than the rest of a one-file command.
std::vector<std::string_view> extensionsOf(const FileFormat& format) {
  // The views point into the table's own string literals, so they stay valid after this returns.
  std::vector<std::string_view> names;
  std::string_view list(format.extensions);
  while (!list.empty()) {
    const size_t space = list.find(' ');
    // For "tif tiff" the first pass finds the space at 3, takes "tif" and keeps "tiff"; the second
    // finds none, takes the whole rest and empties the list, which ends the loop. A space at 0
    // adds no name, so leading or doubled spaces are harmless.
    if (space != 0) names.push_back(list.substr(0, space));
    list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
  }
  return names;
}

// The comparison is exact, so the extension must come in lower case and without its dot, as
// kindByExtension prepares it.
bool hasExtension(const FileFormat& format, const std::string& extension) {
  for (std::string_view name : extensionsOf(format))
    if (name == extension) return true;
  return false;
}

// The texts of the formats `chosen` picks, each once, joined by `separator`
// and, before the last, by `last`.
template <class Chosen, class Text>
std::string listOf(Chosen chosen, Text text, const char* separator, const char* last) {
  std::vector<std::string> items;
  for (const FileFormat& format : kFormats) {
    if (!chosen(format)) continue;
    std::string item = text(format);
    // The first format with a text fixes its place in the list and later equal ones are dropped:
    // the five netpbm rows give one "netpbm" in readableFamilies.
    bool seen = false;
    for (const std::string& i : items) seen = seen || i == item;
    if (!seen) items.push_back(std::move(item));
  }
  std::string list;
  for (size_t i = 0; i < items.size(); ++i) {
    // `last` goes before the final item only, as in "PNG, PBM, PGM, PPM or PNM". A single item
    // gets no separator at all.
    if (i > 0) list += i + 1 == items.size() ? last : separator;
    list += items[i];
  }
  return list;
}

bool readable(const FileFormat& format) { return format.reader != nullptr; }
bool written(const FileFormat& format) { return format.write != nullptr; }

}  // namespace

std::string FileFormat::extension() const {
  std::string dotted = ".";
  // front() needs at least one name, so a table row must not have an empty extension list. The
  // first name wins: jpeg gives ".jpg".
  dotted += extensionsOf(*this).front();
  return dotted;
}

std::span<const FileFormat> fileFormats() { return kFormats; }

const FileFormat* recognisedFormat(std::span<const uint8_t> start) {
  const ImageReader* asked = nullptr;
  for (const FileFormat& format : kFormats) {
    // Formats that share a reader (PBM, PGM, PPM, PNM) ask it once.
    if (!format.reader || format.reader == asked) continue;
    // Only the latest reader is remembered, so rows sharing one should stay next to each other in
    // the table. The first of them is the one returned: whatever kPnmReader recognises is reported
    // as pbm, even if it holds a PGM.
    asked = format.reader;
    if (format.reader->recognises(start)) return &format;
  }
  return nullptr;
}

const FileFormat* kindByExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // The extension comes with its dot, so a size below 2 means there is none ("scan") or nothing
  // after the dot ("scan.").
  if (extension.size() < 2) return nullptr;
  extension = lowerCase(extension.substr(1));
  for (const FileFormat& format : kFormats)
    if (hasExtension(format, extension)) return &format;
  return nullptr;
}

// Rows without a writer are passed over, so "jpeg" gives null here although the table holds it.
const FileFormat* formatByName(const std::string& name) {
  const std::string lower = lowerCase(name);
  for (const FileFormat& format : kFormats)
    if (format.write && lower == format.name) return &format;
  return nullptr;
}

const FileFormat* formatByExtension(const std::string& path) {
  const FileFormat* kind = kindByExtension(path);
  // An extension that is known but not written, such as .jpg, gives null just like an unknown one.
  return kind && kind->write ? kind : nullptr;
}

std::string readableFormats() {
  return listOf(
      readable, [](const FileFormat& f) { return std::string(f.label); }, ", ", ", ");
}

std::string readableFamilies() {
  return listOf(
      readable, [](const FileFormat& f) { return std::string(f.family); }, ", ", ", ");
}

// Does not go through listOf, since one format can add several items: "png, jpg, jpeg, jpe, jfif,
// gif" and so on.
std::string readableExtensions() {
  std::string extensions;
  for (const FileFormat& format : kFormats) {
    if (!format.reader) continue;
    for (std::string_view name : extensionsOf(format)) {
      if (!extensions.empty()) extensions += ", ";
      extensions += name;
    }
  }
  return extensions;
}

std::string writtenFormats() {
  return listOf(
      written, [](const FileFormat& f) { return std::string(f.label); }, ", ", " or ");
}

std::string formatNames() {
  return listOf(
      written, [](const FileFormat& f) { return std::string(f.name); }, "|", "|");
}

std::string formatExtensions() {
  return listOf(
      written, [](const FileFormat& f) { return f.extension(); }, ", ", ", ");
}

std::string outputNameProblem(const std::string& target, const std::string& written) {
  const FileFormat* named = kindByExtension(target);
  // An extension the table does not know claims nothing, so any kind may be written under it.
  if (!named || named->name == written) return "";
  // .pnm stands for whichever of PBM, PGM and PPM fits the image.
  if (named->name == std::string("pnm") && (written == "pbm" || written == "pgm" || written == "ppm")) return "";
  const FileFormat* kind = nullptr;
  for (const FileFormat& format : kFormats)
    if (format.name == written) kind = &format;
  // The title is made plural by the closing "s": "the output 'b.png' is named as a PNG image, but
  // this writes MacPaint files". A kind not in the table is shown by the name passed in.
  return "the output '" + target + "' is named as a " + named->title + ", but this writes " +
         (kind ? std::string(kind->title) : written) + "s";
}

const FileFormat* outputFormat(const std::string& target, const OutputChoice& choice, std::string* problem) {
  const FileFormat* format = choice.chosen;
  if (!format && target == "-") {
    // The pnm row always has a writer, so standard output never ends up without a format.
    format = formatByName("pnm");
  } else if (!format) {
    format = formatByExtension(target);
    if (!format) {
      *problem = "cannot tell the format of '" + target + "' from its extension (" + formatExtensions() + ")" +
                 (choice.formatOption ? "; give --format" : "");
    }
  }
  // Matters for a format given by --format, as pbm for a target "a.png" is refused here. One found
  // from the extension agrees with itself, and "-" has no extension to disagree.
  if (format) *problem = outputNameProblem(target, format->name);
  // *problem decides the result. It has been set on both paths by now, so text left in it by the
  // caller does no harm.
  return problem->empty() ? format : nullptr;
}

}  // namespace pntg::tool
