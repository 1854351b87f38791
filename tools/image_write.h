// Writing decoded images as PNG and netpbm files.
//
// An Image is rows of pixels in one of a few layouts; each writer takes the
// layouts its format can hold. Bilevel images are written as 1-bit grey PNG
// or raw PBM; further layouts (8-bit grey, indexed, RGB) and writers (PGM,
// PPM, 8-bit PNG) slot into the same tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pntgtool {

enum class PixelLayout {
  Bilevel,   // 1 bit a pixel, most significant bit leftmost, 1 = black
  Gray8,     // 1 byte a pixel, 0 black to 255 white
  Indexed8,  // 1 byte a pixel, an index into the palette
  Rgb24,     // red, green, blue bytes
  Rgb48,     // red, green, blue as 16-bit values in the machine's byte order
};

struct PaletteColor {
  uint8_t red, green, blue;
};

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  PixelLayout layout = PixelLayout::Bilevel;
  uint32_t stride = 0;          // bytes from one row to the next
  std::vector<uint8_t> pixels;  // height x stride bytes
  std::vector<PaletteColor> palette;  // Indexed8: the colour of each index
};

// A bilevel image of the given size, all white.
Image makeBilevelImage(int32_t width, int32_t height);

enum class ImageFormat { Png, Pbm };

struct ImageFormatInfo {
  ImageFormat format;
  const char* name;       // as given to --format
  const char* extension;  // with the dot
};

// Every format a writer exists for.
const std::vector<ImageFormatInfo>& imageFormats();
// The format of a name given to --format ("png", "pbm"), or null.
const ImageFormatInfo* formatByName(const std::string& name);
// The format a path's extension names (case-insensitive), or null.
const ImageFormatInfo* formatByExtension(const std::string& path);
// "png|pbm": the names for messages and help texts.
std::string formatNames();

// Writes the image to an open stream; false with a message in *error when
// the format cannot hold the layout or the stream fails.
bool writeImage(std::FILE* out, const Image& image, ImageFormat format, std::string* error);

}  // namespace pntgtool
