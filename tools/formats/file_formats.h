// The kinds of file the tool reads and writes, in one table: each with its
// names, the extensions it goes by, the reader that tells it by its first
// bytes and the writer. Recognising an input, the format an output is
// written in, and the lists of the help texts and messages all come from it.
//
// Inputs are recognised by their content, never by their extensions;
// extensions only choose an output format and catch mistaken output names:
// an output whose extension names one kind of file must not be written as
// another (`pntg encode a.png b.png` must not turn b.png into a MacPaint
// file).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "image/image_rows.h"

namespace pntg::tool {

struct ImageReader;  // formats/image_readers.h

// The most rows and columns a PNG the tool writes may have: libpng refuses
// more.
constexpr int64_t kPngMaxSide = 1000000;

// PNG compression chosen for speed: 1-bit rows by the writer's own coder of
// runs and repeated rows (formats/png/row_deflate.h), deeper ones by zlib's
// level 1. Files come out within a few per cent of level 6 in a fraction of
// its time.
constexpr int kPngFast = -1;

// How an image is written.
struct WriteOptions {
  // Where the rows come from, so that an image is written while its rows
  // are made, or from where it is held, without a copy of its pixels; the
  // image then gives only its size, layout and palette. Null: the image's
  // own pixels.
  ImageRows* rows = nullptr;
  // zlib level of PNG, 0 to 9, or kPngFast.
  int pngLevel = kPngFast;
  // What a PNG says of the picture beside its pixels: its resolution
  // (a pHYs chunk; 0 for none) and text chunks, each a keyword and UTF-8
  // text (tEXt where the text is ASCII, else iTXt).
  int dotsPerInch = 0;
  std::vector<std::pair<std::string, std::string>> text;
  // The written file's modification time, in seconds since 1970; none:
  // the time it is written. Only a regular file the tool writes takes it.
  std::optional<int64_t> modified;
};

// Writes the image, its rows from `rows`, to an open stream; false with a
// message in *error when the format cannot hold the layout or the stream
// fails. Each writer takes the layouts its format can hold.
using ImageWriter = bool (*)(std::FILE* out, const Image& image, ImageRows& rows, const WriteOptions& options,
                             std::string* error);

struct FileFormat {
  const char* name;           // "png", "jpeg", "macpaint": as --format takes it
  const char* label;          // "PNG", "JPEG", "MacPaint"
  const char* title;          // "PNG image", "MacPaint file"
  const char* family;         // "netpbm" for PBM, PGM, PPM, PNM and PAM; else the label
  const char* extensions;     // space-separated, without dots, the first the one written: "jpg jpeg"
  const ImageReader* reader;  // tells the format by content and reads it; null: not read as an image
  ImageWriter write;          // null: not written as an image

  // The extension an output of the format is given, with the dot: ".png".
  std::string extension() const;
};

// Every kind of file, in the order of the help texts.
std::span<const FileFormat> fileFormats();

// The format whose reader recognises these first bytes of a file, or null.
const FileFormat* recognisedFormat(std::span<const uint8_t> start);

// The kind a path's extension (case-insensitive) names, or null.
const FileFormat* kindByExtension(const std::string& path);
// The written format of a name given to --format ("png", "pbm", ...,
// case-insensitive), or null.
const FileFormat* formatByName(const std::string& name);
// The written format a path's extension names, or null.
const FileFormat* formatByExtension(const std::string& path);

// "PNG, PBM, ...": the formats of the image files the tool reads.
std::string readableFormats();
// "PNG, JPEG, ..., netpbm": the same by family, for summaries.
std::string readableFamilies();
// "png, pbm, ...": their extensions, for help texts.
std::string readableExtensions();
// "PNG, PBM, PGM, PPM or PNM": the formats the tool writes images in.
std::string writtenFormats();
// "png|pbm|...": their names for messages and help texts.
std::string formatNames();
// ".png, .pbm, ...": their extensions for help texts.
std::string formatExtensions();

// Why `target` must not be written as a file of kind `written` ("macpaint",
// "png", "pbm", ...): its extension names another kind. "" when it may.
std::string outputNameProblem(const std::string& target, const std::string& written);

// How a command chooses the format of an output file.
struct OutputChoice {
  const FileFormat* chosen = nullptr;  // --format, when given
  bool formatOption = true;            // the command takes --format
};

// The format `target` is written in: the chosen one, else by the target's
// extension. Standard output ("-") is netpbm unless one is chosen, for every
// command: PNM, the smallest of PBM, PGM and PPM that holds the image (PBM
// for a decoded MacPaint page), as pipes of image tools expect. Null with
// the problem in *problem when nothing tells, or when the target's extension
// names another kind of file.
const FileFormat* outputFormat(const std::string& target, const OutputChoice& choice, std::string* problem);

}  // namespace pntg::tool
