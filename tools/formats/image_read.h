// Reading input images, the format told by content: PNG, JPEG, GIF, TIFF,
// WebP, BMP and netpbm (PBM, PGM, PPM, PAM). The image keeps its own kind
// (image/image.h); transparency is composed on white.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include "image/image.h"

namespace pntg::tool {

// Rows announced as they are read, for a consumer on another thread. begin
// is called once the image's size, layout, palette and pixel buffer are
// final (the buffer does not move afterwards); then rowsRead(n) each time
// rows 0 to n - 1 hold their pixels, the last time with the image's height.
// PNGs that are not interlaced, of 8 or 16 bits a sample and no palette,
// and upright JPEGs, the usual photographs, are announced while they are
// decoded; every other image once it is whole. A file that fails after
// begin ends the read with false.
struct RowListener {
  std::function<void(const Image&)> begin;
  std::function<void(int32_t rows)> rowsRead;
};

// What a consumer that brings the image down to a smaller size tells the
// read. A reader that can decode at a fraction of the size (JPEG, by
// libjpeg's scaling of its 8 x 8 blocks to 1/2, 1/4 or 1/8) then decodes at
// the smallest of them that still holds the target in both directions, so
// only where the target is at most half the image both ways; the consumer
// resizes what it gets to its target as it would the whole image. It works
// its target out from sizeInFile, as it would have from the image read
// whole: a scaled decode rounds its sides up, which can move a proportion
// by a pixel.
struct Reduction {
  // The size an image of this size (upright, as it is read) is brought to;
  // {0, 0} when it is not brought down.
  std::function<ImageSize(int32_t width, int32_t height)> target;
  // Set by a reader that decoded the image smaller: its size in the file.
  ImageSize inFile;
};

// The size of the image in its file: what the reader noted in `reduction`
// when it decoded the image smaller, else the image's own.
ImageSize sizeInFile(const Image& image, const Reduction& reduction);

// Reads the image in `path`, telling the format by its first bytes. False
// with a message in *error for a file that cannot be read, is of no format
// read here, is damaged or truncated, or has no pixels. A reduction, when
// given, may have it decoded smaller (Reduction).
bool readImage(const std::string& path, Image* image, std::string* error, const RowListener* listener = nullptr,
               Reduction* reduction = nullptr);

// As readImage, from an open stream, which is read no further than the
// image needs.
bool readImageStream(std::FILE* file, Image* image, std::string* error, const RowListener* listener = nullptr,
                     Reduction* reduction = nullptr);

// As readImage, from a file's bytes in memory.
bool readImageBytes(std::span<const uint8_t> bytes, Image* image, std::string* error,
                    const RowListener* listener = nullptr, Reduction* reduction = nullptr);

// Reads an input that is to be converted into `target`: as readImage, and
// first refuses an input that is missing, a folder or empty, or that the
// output would overwrite (an empty target: one known to be missing).
bool readInputImage(const std::string& input, const std::string& target, Image* image, std::string* error,
                    const RowListener* listener = nullptr, Reduction* reduction = nullptr);

struct FileFormat;

// The format of image (formats/file_formats.h) the file at `path` holds,
// told by its first bytes; null when it is none the tool reads or cannot be
// opened.
const FileFormat* imageFormatOf(const std::string& path);

// The bytes the pixels of the image in `path` will take once read, from
// its header alone; 0 when the header cannot be read.
uint64_t imageBytes(const std::string& path);
// As imageBytes, of a file's bytes in memory.
uint64_t imageBytes(std::span<const uint8_t> bytes);

}  // namespace pntg::tool
