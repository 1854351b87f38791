// pntg show: draws pictures in the terminal.
//
// Each file (a MacPaint file, read through the module, or any image the tool
// reads) is brought to the size it is shown at and to black and white:
// 1-bit line art by the favour-black resize, so that one-pixel lines stay
// visible; dithered 1-bit pictures, grey and colour ones by smoothing and
// then dithering (--resize and --dither choose otherwise). The result is written as braille, half
// blocks or sixels.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "batch/batch.h"
#include "batch/input_walk.h"
#include "cli/commands.h"
#include "cli/terminal_text.h"
#include "commands/shared_options.h"
#include "formats/file_formats.h"
#include "formats/image_read.h"
#include "imaging/dither_method.h"
#include "imaging/image_bitmap.h"
#include "imaging/resize_method.h"
#include "imaging/tone.h"
#include "macpaint/macpaint_load.h"
#include "macpaint/mono_row.h"
#include "pictures/terminal_picture.h"
#include "pntg/dither.h"
#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg::tool {
namespace {

enum class Drawing { Braille, Blocks, Sixel };

struct Options {
  Drawing drawing = Drawing::Braille;
  bool invert = false;
  int32_t width = 0;  // columns, or pixels for sixels; 0: by default
  MonoStyle style{{DITHER_FLOYD}, {}};
  ResizeMethod resize = ResizeMethod::Auto;
  std::vector<std::string> files;
};

// Pixels across one character cell.
int32_t pixelsPerColumn(Drawing d) { return d == Drawing::Braille ? 2 : 1; }

constexpr int32_t kDefaultColumns = 80;
constexpr int32_t kMaxWidth = 65535;

// The terminal's width when standard output is one, else 80 columns.
int32_t terminalColumns() {
  winsize size{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

// The size in pixels a picture of `picture`'s size is shown at, its
// proportions kept. Character drawings reduce it to fit the columns and
// never enlarge it; sixels keep it unless a width is given, which they then
// take exactly.
ImageSize shownSize(const Options& o, ImageSize picture) {
  int32_t width = picture.width;
  if (o.drawing == Drawing::Sixel) {
    if (o.width > 0) width = o.width;
  } else {
    const int32_t columns = o.width > 0 ? o.width : terminalColumns();
    width = std::min(width, columns * pixelsPerColumn(o.drawing));
  }
  const int64_t height = (int64_t{picture.height} * width + picture.width / 2) / picture.width;
  return {width, std::max<int32_t>(1, int32_t(height))};
}

// Reads an image the tool reads by its signature, or else a MacPaint file,
// which has none: a small file of no other kind looks to the loader like a
// truncated MacPaint file. A file whose header is another image's fails as
// that image; any other as MacPaint, unless it is plainly not MacPaint.
// A reduction, when given, may have the image decoded smaller (Reduction).
Outcome readPicture(const Module& module, const std::string& path, Image* image, Reduction* reduction) {
  std::string problem = inputProblem(path);
  if (!problem.empty()) return Outcome::failed(problem);
  std::string error;
  if (readImage(path, image, &error, nullptr, reduction)) return Outcome();
  if (imageBytes(path) > 0) return Outcome::failed(error);
  Outcome macPaint = decodeMacPaint(module, path, image);
  if (macPaint.ok || macPaint.status != ERR_FILE_FORMAT) return macPaint;
  return Outcome::failed(error);
}

// The image at `size`, black and white. The bitmap takes the image's
// pixels rather than a copy of them.
Outcome blackAndWhiteAt(Image&& image, ImageSize size, ResizeMethod resize, const MonoStyle& style, Image* picture) {
  const int32_t width = size.width, height = size.height;
  // Smoothing would blend the indexes of a palette image: its colours are
  // smoothed instead.
  if (width != image.width && resizeSmooths(resize)) expandIndexed(&image);
  BitmapDesc bitmap;
  int32_t r = bitmapFromImage(std::move(image), &bitmap);
  if (r != SUCCESS) return Outcome::failed("cannot hold the image in memory", r);
  if (width != bitmap.width || height != bitmap.height) {
    r = bmpResize(&bitmap, width, height, resizeFlags(resize, &bitmap, width, height));
    if (r != SUCCESS) {
      bmpFree(&bitmap);
      return Outcome::failed("cannot scale the image", r);
    }
  }
  MonoRowConverter converter(style);
  if (!converter.prepare(&bitmap)) {
    bmpFree(&bitmap);
    return Outcome::failed("this kind of image cannot be shown in black and white");
  }
  *picture = makeBilevelImage(width, height);
  std::vector<uint8_t> row(size_t(bitmap.bytesPerLine));
  for (int32_t y = 0; y < height && r == SUCCESS; ++y) {
    r = bmpGetRow(&bitmap, row.data(), y, bitmap.bytesPerLine);
    if (r == bitmap.bytesPerLine) r = converter.convert(&bitmap, row.data(), &picture->pixels[y * picture->stride]);
  }
  bmpFree(&bitmap);
  return r == SUCCESS ? Outcome() : Outcome::failed("cannot read the image's rows", r);
}

std::string drawn(const Image& picture, const Options& o) {
  switch (o.drawing) {
    case Drawing::Braille: return brailleText(picture, o.invert);
    case Drawing::Blocks: return blockText(picture, o.invert);
    case Drawing::Sixel: return sixelImage(picture, o.invert);
  }
  return {};
}

Outcome showFile(const Module& module, const Options& o, const std::string& path, std::string* text) {
  Image image;
  // A picture smoothed down to the columns may be decoded smaller (a JPEG
  // at a fraction of its size).
  Reduction reduction;
  if (resizeSmooths(o.resize)) {
    reduction.target = [&o](int32_t width, int32_t height) { return shownSize(o, {width, height}); };
  }
  Outcome read = readPicture(module, path, &image, &reduction);
  if (!read.ok) return read;
  Image picture;
  const ImageSize size = shownSize(o, sizeInFile(image, reduction));
  Outcome fitted = blackAndWhiteAt(std::move(image), size, o.resize, o.style, &picture);
  if (fitted.ok) *text = drawn(picture, o);
  return fitted;
}

CommandLine commandLine(Options* o) {
  auto set = [o](Drawing d) {
    return [o, d](const std::string&) {
      o->drawing = d;
      return std::string();
    };
  };
  constexpr int kDrawingGroup = 1;
  CommandLine line{"show", {"[OPTIONS] FILE|FOLDER..."}, [] {
                     return "Draws each FILE in the terminal. FILE is a MacPaint file or any image the tool reads: " +
                            readableFormats() +
                            "; '-' is standard input. Folders are walked and every picture in them is "
                            "shown. " +
                            std::string(kContainersHelp) +
                            "\n\nPictures are drawn in Unicode braille, a character for 2 x 4 "
                            "pixels, reduced to "
                            "fit the terminal's width (80 columns when standard output is not a terminal). "
                            "Black-and-white line art is reduced so that lines one pixel thin stay visible; "
                            "dithered pictures, grey and colour ones are smoothed and dithered to black and white. The "
                            "name of each file is written "
                            "above its picture when there are several.";
                   }};
  line.options = {
      {"blocks", 0, nullptr, "draw with half blocks, a character for 1 x 2 pixels, for fonts without braille",
       set(Drawing::Blocks), kDrawingGroup},
      {"sixel", 0, nullptr,
       "draw the pixels themselves as DEC sixel graphics, at the picture's own size, for terminals that show "
       "them (xterm with sixel support, mlterm, foot, WezTerm)",
       set(Drawing::Sixel), kDrawingGroup},
      {"invert", 0, nullptr, "swap black and white, for terminals with light text on a dark background",
       [o](const std::string&) {
         o->invert = true;
         return std::string();
       }},
      {"width", 'w', "N", "the width to fit: N columns; with --sixel, exactly N pixels (scaled up or down)",
       [o](const std::string& v) {
         char* end = nullptr;
         long n = std::strtol(v.c_str(), &end, 10);
         if (v.empty() || *end || n < 1 || n > kMaxWidth)
           return "--width takes a number from 1 to " + std::to_string(kMaxWidth) + ", not '" + v + "'";
         o->width = int32_t(n);
         return std::string();
       }},
      methodOption("resize", resizeMethods(), &o->resize,
                   "how pictures are scaled to the width; auto by default, which keeps one-pixel lines of "
                   "black-and-white pictures but darkens their grey fill patterns (nearest samples one "
                   "pixel a dot instead):",
                   "resize method"),
      methodOption("dither", ditherMethods(), &o->style.ditherMethod,
                   "how grey and colour become black and white; floyd by default:", "dither method"),
  };
  addToneOptions(&line.options, &o->style.tone);
  line.notes =
      "A file that cannot be read is reported on standard error; the other files are still shown.\n"
      "Exit status: 0 when every file was shown, 1 when any could not be, 2 on bad usage.";
  return line;
}

}  // namespace

int cmdShow(const Args& args) {
  Options options;
  if (auto exit = parseCommandLine(commandLine(&options), args, &options.files)) return *exit;
  if (options.files.empty()) return reportUsage("show", "no files given");
  const Module* module = loadModule();
  if (!module) return 1;
  bool allShown = true;
  const std::vector<InputItem> items = walkInputs(options.files, pictureFiles(*module));
  const bool named = items.size() > 1 || isFolder(options.files[0]);
  for (const InputItem& item : items) {
    std::string text;
    Outcome outcome =
        item.problem.empty()
            ? convertItem(item, [&](const std::string& path) { return showFile(*module, options, path, &text); })
            : Outcome::failed(item.problem);
    if (!outcome.ok) {
      std::fflush(stdout);  // pictures and messages in the order of the files
      outcome.report(item.display);
      allShown = false;
      continue;
    }
    if (named) text.insert(0, terminalSafe(item.display) + ":\n");
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return allShown ? 0 : 1;
}

}  // namespace pntg::tool
