// PNG (through libpng) and netpbm writers.
#include "tools/image_write.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <filesystem>

namespace pntgtool {
namespace {

using Writer = bool (*)(std::FILE*, const Image&, std::string*);

// Raw PBM: "P4", width, height, then rows of whole bytes, 1 = black.
bool writePbm(std::FILE* out, const Image& image, std::string* error) {
  // The layout is checked before the header is printed, so a refused image leaves the stream
  // untouched.
  if (image.layout != PixelLayout::Bilevel) {
    *error = "PBM holds only black-and-white images";
    return false;
  }
  std::fprintf(out, "P4\n%d %d\n", image.width, image.height);
  // Widths round up to whole bytes: 10 pixels give (10 + 7) / 8 = 2. Widening to size_t before
  // adding keeps a width near the int32_t limit from overflowing.
  size_t rowBytes = (static_cast<size_t>(image.width) + 7) / 8;
  const uint8_t* row = image.pixels.data();
  // The step is the stride but only rowBytes are written, so padding at the end of a row never
  // reaches the file.
  for (int32_t y = 0; y < image.height; ++y, row += image.stride) {
    if (std::fwrite(row, 1, rowBytes, out) != rowBytes) {
      *error = "write failed";
      return false;
    }
  }
  return true;
}

// libpng reports errors through longjmp; the message is kept for the caller.
struct PngErrors {
  std::jmp_buf jump;
  std::string message;
};

// libpng requires that its error handler not return. The message is copied first, then the jump
// lands at the setjmp in writePng, which must have run on the same PngErrors.
void PNGCBAPI pngError(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  errors->message = message;
  std::longjmp(errors->jump, 1);
}

void PNGCBAPI pngWarning(png_structp, png_const_charp) {}

// PNG of the image's layout: a bilevel image is 1-bit grey, where 0 is
// black, so its rows are written inverted.
bool writePng(std::FILE* out, const Image& image, std::string* error) {
  if (image.layout != PixelLayout::Bilevel) {
    *error = "no PNG layout for this image";
    return false;
  }
  PngErrors errors;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, pngError, pngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info stands for either creation failing; png_destroy_write_struct accepts a null png
  // behind the pointer.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory";
    return false;
  }
  size_t rowBytes = (static_cast<size_t>(image.width) + 7) / 8;
  // The buffer is made before setjmp, so a jump back skips no destructor and the error return
  // still frees it.
  std::vector<uint8_t> inverted(rowBytes);
  if (setjmp(errors.jump)) {
    png_destroy_write_struct(&png, &info);
    *error = "PNG: " + errors.message;
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const uint8_t* row = image.pixels.data();
  for (int32_t y = 0; y < image.height; ++y, row += image.stride) {
    // White pixels, 0 in the image, become 1, and black becomes 0: the byte 0xA0 is written as
    // 0x5F. The image is const, so the flipped row goes into a buffer of its own.
    std::transform(row, row + rowBytes, inverted.begin(), [](uint8_t b) { return static_cast<uint8_t>(~b); });
    png_write_row(png, inverted.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  if (std::ferror(out)) {
    *error = "write failed";
    return false;
  }
  return true;
}

struct FormatEntry {
  ImageFormatInfo info;
  Writer write;
};

// The one list of formats: names, extensions and writers are all looked up from it, and its order
// is the order of formatNames. It is built on first use.
const std::vector<FormatEntry>& formatTable() {
  static const std::vector<FormatEntry> table = {
      {{ImageFormat::Png, "png", ".png"}, writePng},
      {{ImageFormat::Pbm, "pbm", ".pbm"}, writePbm},
  };
  return table;
}

std::string lowered(std::string s) {
  // tolower is undefined for negative values other than EOF, which a plain char above 127 can be,
  // hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Image makeBilevelImage(int32_t width, int32_t height) {
  Image image;
  image.width = width;
  image.height = height;
  image.layout = PixelLayout::Bilevel;
  image.stride = (static_cast<uint32_t>(width) + 7) / 8;
  // Zero bits are white in this layout, so filling with 0 gives blank paper.
  image.pixels.assign(static_cast<size_t>(image.stride) * static_cast<size_t>(height), 0);
  return image;
}

// The list lives until the program ends and is never changed, so the pointers that formatByName
// and formatByExtension return into it stay valid.
const std::vector<ImageFormatInfo>& imageFormats() {
  static const std::vector<ImageFormatInfo> formats = [] {
    std::vector<ImageFormatInfo> list;
    for (const FormatEntry& e : formatTable()) list.push_back(e.info);
    return list;
  }();
  return formats;
}

const ImageFormatInfo* formatByName(const std::string& name) {
  for (const ImageFormatInfo& f : imageFormats()) {
    // Only the argument is lowered, so names in the table must be lower case.
    if (lowered(name) == f.name) return &f;
  }
  return nullptr;
}

const ImageFormatInfo* formatByExtension(const std::string& path) {
  // The extension keeps its dot, as the table's do: "a.b.PNG" gives ".png". A path without one
  // gives an empty string, which matches no entry.
  std::string extension = lowered(std::filesystem::path(path).extension().string());
  for (const ImageFormatInfo& f : imageFormats()) {
    if (extension == f.extension) return &f;
  }
  return nullptr;
}

std::string formatNames() {
  std::string names;
  for (const ImageFormatInfo& f : imageFormats()) {
    if (!names.empty()) names += '|';
    names += f.name;
  }
  return names;
}

bool writeImage(std::FILE* out, const Image& image, ImageFormat format, std::string* error) {
  for (const FormatEntry& e : formatTable()) {
    if (e.info.format == format) return e.write(out, image, error);
  }
  *error = "unknown image format";
  return false;
}

}  // namespace pntgtool
