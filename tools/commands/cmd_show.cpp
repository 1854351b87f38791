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
  int32_t width = 0;   // columns, or pixels for sixels; 0: the terminal's
  int32_t height = 0;  // rows, or pixels for sixels; 0: the terminal's
  MonoStyle style{{DITHER_FLOYD}, {}};
  ResizeMethod resize = ResizeMethod::Auto;
  std::vector<std::string> files;
};

// Pixels across and down one character cell.
int32_t pixelsPerColumn(Drawing d) { return d == Drawing::Braille ? 2 : 1; }
int32_t pixelsPerRow(Drawing d) { return d == Drawing::Braille ? 4 : 2; }

constexpr int32_t kDefaultColumns = 80;
constexpr int32_t kMaxSide = 65535;

// The terminal standard output is, in cells and in pixels (a pixel size of
// 0 where the terminal does not tell it); all 0 when it is not a terminal.
winsize terminalSize() {
  winsize size{};
  if (!isatty(STDOUT_FILENO) || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return winsize{};
  return size;
}

// The box, in pixels, that a picture is fitted into (0: no limit that way),
// and whether it may be enlarged to fill it.
struct Box {
  int64_t width = 0, height = 0;
  bool enlarge = false;
};

// Character drawings fit the columns and rows given, or else the
// terminal's: all its columns, and its rows but `keptRows` (those of the
// command line and of the prompt after it, the name's above the picture, a
// warning's), so that the whole picture stays in sight. Off a terminal they fit 80
// columns. Sixels keep their own size within the terminal's pixels, or take
// the width and height given exactly.
Box boxFor(const Options& o, int keptRows) {
  const winsize terminal = terminalSize();
  Box box;
  if (o.drawing == Drawing::Sixel) {
    box.enlarge = o.width > 0 || o.height > 0;
    box.width = box.enlarge ? o.width : terminal.ws_xpixel;
    box.height = o.height;
    if (!box.enlarge && terminal.ws_row > 1) {
      const int rows = std::max(1, terminal.ws_row - keptRows);
      box.height = int64_t{terminal.ws_ypixel} * rows / terminal.ws_row;
    }
    return box;
  }
  int64_t columns = o.width > 0 ? o.width : terminal.ws_col > 0 ? terminal.ws_col : kDefaultColumns;
  int64_t rows = o.height;
  if (rows == 0 && terminal.ws_row > 0) rows = std::max(1, terminal.ws_row - keptRows);
  box.width = columns * pixelsPerColumn(o.drawing);
  box.height = rows * pixelsPerRow(o.drawing);
  return box;
}

// The width in pixels that a picture of width x height is shown at: the
// largest that fits the box with the proportions kept, never more than the
// picture's own unless the box may enlarge it.
int32_t shownWidth(const Box& box, int32_t width, int32_t height) {
  int64_t shown = box.enlarge || box.width == 0 ? box.width : std::min<int64_t>(width, box.width);
  if (box.height > 0) {
    const int64_t fitsHeight = std::max<int64_t>(1, box.height * width / height);
    shown = shown == 0 ? fitsHeight : std::min(shown, fitsHeight);
    if (!box.enlarge) shown = std::min<int64_t>(shown, width);
  }
  return shown == 0 ? width : int32_t(std::clamp<int64_t>(shown, 1, kMaxSide));
}

// The size in pixels that a picture is shown at in the box.
ImageSize shownSize(const Box& box, ImageSize picture) {
  const int32_t width = shownWidth(box, picture.width, picture.height);
  const int64_t height = (int64_t{picture.height} * width + picture.width / 2) / picture.width;
  return {width, std::max<int32_t>(1, int32_t(height))};
}

// Reads an image the tool reads by its signature, or else a MacPaint file,
// which has none: a small file of no other kind looks to the loader like a
// truncated MacPaint file. A file whose header is another image's fails as
// that image; any other as MacPaint, unless it is plainly not MacPaint.
// A reduction, when given, may have the image decoded smaller (Reduction).
// A MacPaint file the module refuses for its packed rows is salvaged, as
// the contact sheet does: shown with a warning.
Outcome readPicture(const Module& module, const std::string& path, Image* image, Reduction* reduction) {
  std::string problem = inputProblem(path);
  if (!problem.empty()) return Outcome::failed(problem);
  std::string error;
  if (readImage(path, image, &error, nullptr, reduction)) return Outcome();
  if (imageBytes(path) > 0) return Outcome::failed(error);
  Outcome macPaint = decodeMacPaint(module, path, image, true);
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

// The rows of a terminal `columns` wide that a message takes.
int rowsOf(const std::string& message, int columns) {
  int characters = 0;
  for (char c : message) characters += (uint8_t(c) & 0xC0) != 0x80;  // UTF-8 lead bytes
  return columns > 0 ? (characters + columns - 1) / columns : 1;
}

// Reads and draws one file, called `display` in messages. A salvaged
// file's warning is reported before its picture, which is made that much
// smaller.
Outcome showFile(const Module& module, const Options& o, const std::string& path, const std::string& display,
                 bool named, std::string* text) {
  Image image;
  // A picture smoothed down to the columns may be decoded smaller (a JPEG
  // at a fraction of its size).
  int keptRows = 2 + (named ? 1 : 0);
  Reduction reduction;
  if (resizeSmooths(o.resize)) {
    const Box box = boxFor(o, keptRows);
    reduction.target = [box](int32_t width, int32_t height) { return shownSize(box, {width, height}); };
  }
  Outcome read = readPicture(module, path, &image, &reduction);
  if (!read.ok) return read;
  if (read.salvaged) {
    std::fflush(stdout);
    read.report(display);
    keptRows += rowsOf("pntg: " + terminalSafe(display) + ": " + read.message, terminalSize().ws_col);
  }
  Image picture;
  const ImageSize size = shownSize(boxFor(o, keptRows), sizeInFile(image, reduction));
  Outcome fitted = blackAndWhiteAt(std::move(image), size, o.resize, o.style, &picture);
  if (!fitted.ok) return fitted;
  *text = drawn(picture, o);
  return read;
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
                            "pixels, reduced to fit the terminal: its width, and its height but the rows of the "
                            "command line and the prompt after it (80 columns and any height when standard output is "
                            "not a terminal). "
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
      {"width", 'w', "N",
       "the width to fit: N columns, the terminal's by default; with --sixel, exactly N pixels (scaled up or "
       "down)",
       [o](const std::string& v) { return parseIntegerOption("width", v, 1, kMaxSide, &o->width); }},
      {"height", 0, "N",
       "the height to fit: N rows, the terminal's but two (the command's and the prompt's) by default; with --sixel, "
       "exactly N pixels",
       [o](const std::string& v) { return parseIntegerOption("height", v, 1, kMaxSide, &o->height); }},
      {"salvage", 0, nullptr,
       "show files the module refuses for their packed rows as far as their data goes, with a warning (as "
       "'pntg decode --salvage' decodes them); show always does",
       [](const std::string&) { return std::string(); }},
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
      "Exit status: 0 when every file was shown, 1 when any could not be, 2 on bad usage, 3 when nothing "
      "failed but a file was salvaged.";
  return line;
}

}  // namespace

int cmdShow(const Args& args) {
  Options options;
  if (auto exit = parseCommandLine(commandLine(&options), args, &options.files)) return *exit;
  if (options.files.empty()) return reportUsage("show", "no files given");
  const Module* module = loadModule();
  if (!module) return 1;
  int worst = 0;
  const std::vector<InputItem> items = walkInputs(options.files, pictureFiles(*module));
  const bool named = items.size() > 1 || isFolder(options.files[0]);
  for (const InputItem& item : items) {
    std::string text;
    Outcome outcome = item.problem.empty()
                          ? convertItem(item,
                                        [&](const std::string& path) {
                                          return showFile(*module, options, path, item.display, named, &text);
                                        })
                          : Outcome::failed(item.problem);
    if (outcome.salvaged && worst == 0) worst = kExitSalvaged;
    if (!outcome.ok) {
      std::fflush(stdout);  // pictures and messages in the order of the files
      outcome.report(item.display);
      worst = 1;
      continue;
    }
    if (named) text.insert(0, terminalSafe(item.display) + ":\n");
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return worst;
}

}  // namespace pntg::tool
