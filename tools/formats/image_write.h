// Writing images as PNG and netpbm files.
//
// Each writer takes the image layouts its format can hold. PNG holds every
// layout: bilevel images as 1-bit grey, indexed ones as a palette PNG of 1 to
// 8 bits per index, grey as 8-bit grey, colour as 8 or 16-bit RGB; the raw netpbm
// formats hold what their colours allow: PBM black and white, PGM grey, PPM
// anything, and PNM picks the smallest of the three.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/options.h"
#include "image/image.h"
#include "image/image_rows.h"

namespace pntg::tool {

enum class ImageFormat { Png, Pbm, Pgm, Ppm, Pnm };

struct ImageFormatInfo {
  ImageFormat format;
  const char* name;       // as given to --format
  const char* extension;  // with the dot
};

// Every format a writer exists for.
const std::vector<ImageFormatInfo>& imageFormats();
// The format of a name given to --format ("png", "pbm", ...), or null.
const ImageFormatInfo* formatByName(const std::string& name);
// The format a path's extension names (case-insensitive), or null.
const ImageFormatInfo* formatByExtension(const std::string& path);
// "png|pbm|...": the names for messages and help texts.
std::string formatNames();
// ".png, .pbm, ...": the extensions for help texts.
std::string formatExtensions();

// The --format FORMAT option, setting *format; the help is the names
// followed by `help`.
Option formatOption(const ImageFormatInfo** format, const char* help);

// The most rows and columns a PNG the tool writes may have: libpng refuses
// more.
constexpr int64_t kPngMaxSide = 1000000;

// PNG compression chosen for speed: zlib level 1, run-length only for 1-bit
// rows, rows unfiltered. Files come out within a few per cent of level 6 in
// a third to a fifth of its time.
constexpr int kPngFast = -1;

// The value of --png-level: 0 to 9, or -2 when it is not one.
int parsePngLevel(const std::string& value);
// The --png-level N option, setting *level.
Option pngLevelOption(int* level);

// How an image is written.
struct WriteOptions {
  // Where the rows come from, so that an image is written while its rows
  // are made, or from where it is held, without a copy of its pixels; the
  // image then gives only its size, layout and palette. Null: the image's
  // own pixels.
  ImageRows* rows = nullptr;
  // zlib level of PNG, 0 to 9, or kPngFast.
  int pngLevel = kPngFast;
};

// Writes the image to an open stream; false with a message in *error when
// the format cannot hold the layout or the stream fails.
bool writeImage(std::FILE* out, const Image& image, ImageFormat format, std::string* error,
                const WriteOptions& options = {});

}  // namespace pntg::tool
