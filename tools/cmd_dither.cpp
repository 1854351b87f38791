// pntg dither: an image mapped to a palette with the library's dither state,
// written as an indexed PNG or a netpbm image.
//
// The tool describes the input's rows to the dither state as a bitmap
// would (depth, colour order, palette) and dithers them one by one, top to
// bottom, into 8-bit indexes of the output image.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "pntg/convert.h"
#include "pntg/dither.h"
#include "pntg/os_palette.h"
#include "tools/commands.h"
#include "tools/dither_method.h"
#include "tools/image_palette.h"
#include "tools/image_read.h"
#include "tools/output_file.h"
#include "tools/report.h"
#include "tools/row_dither.h"

namespace pntgtool {
namespace {

namespace fs = std::filesystem;

constexpr char kHelp[] =
    "usage: pntg dither [--colors N | --palette FILE] [--method METHOD]\n"
    "                   [--format FORMAT] [--progress] IN OUT\n"
    "\n"
    "Maps an image (PBM, PGM, PPM or PNG) to a palette of at most 256 colours,\n"
    "dithering, and writes it as an indexed PNG or a netpbm image.\n"
    "\n"
    "  OUT              the output file; its extension chooses the format\n"
    "  --colors N       map to the built-in palette of N colours (2 by default):\n"
    "                     2    black and white\n"
    "                     4    black, two greys, white\n"
    "                     8    black, white and the six pure colours\n"
    "                     16   the sixteen standard colours, dark and bright\n"
    "                     256  8 reds x 8 greens x 4 blues\n"
    "  --palette FILE   map to the colours of the image FILE (at most 256)\n"
    "  --method METHOD  floyd by default:\n"
    "%s"
    "  --format FORMAT  %s instead of OUT's extension: png is an\n"
    "                   indexed PNG; pbm, pgm and ppm hold black and white, grey\n"
    "                   and any colours; pnm is the smallest of the three\n"
    "  --png-level N    zlib level 0 to 9 for PNG output (default: run-length\n"
    "                   compression, chosen for speed)\n"
    "  --progress       show the progress on standard error\n"
    "  --help           show this help\n"
    "\n"
    "The output is written beside its target and renamed over it only when it is\n"
    "whole, so a failure never destroys an existing file.\n"
    "Exit status: 0 on success, 1 when the image could not be dithered, 2 on bad\n"
    "usage.\n";

struct Options {
  int32_t colors = 0;  // 0: --palette, or 2 when neither is given
  std::string paletteFile;
  int32_t method = DITHER_FLOYD;
  const ImageFormatInfo* format = nullptr;
  bool progress = false;
  int pngLevel = kPngFast;
  std::vector<std::string> files;
};

// How many rows the dithering worker has finished, for the writer to wait on;
// the writer can also ask the worker to stop.
class RowsDone {
 public:
  void finish(int32_t rows) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      rows_ = rows;
    }
    changed_.notify_all();
  }
  void waitFor(int32_t row) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return rows_ > row; });
  }
  void stop() { stop_ = true; }
  bool stopped() const { return stop_; }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t rows_ = 0;
  std::atomic<bool> stop_{false};
};

// Joins a thread on every way out of a scope.
struct JoinOnExit {
  std::thread& thread;
  ~JoinOnExit() {
    if (thread.joinable()) thread.join();
  }
};

// A palette handle of the OS layer, deleted with the holder.
struct PaletteHandle {
  OsHandle handle = 0;
  ~PaletteHandle() {
    if (handle) osDeleteObject(handle);
  }
};

// The input's rows described as bitmap rows: depth, colour order and palette.
bool describeRows(const Image& image, BitmapDesc* desc, PaletteHandle* palette) {
  bmpInit(desc, 0, 0, 0);
  desc->width = image.width;
  desc->height = image.height;
  std::vector<ColorEntry> entries;
  switch (image.layout) {
    case PixelLayout::Bilevel:
      desc->bitsPerPixel = 1;
      entries = {{255, 255, 255, 0}, {0, 0, 0, 0}};  // 1 = black
      break;
    case PixelLayout::Gray8:
      desc->bitsPerPixel = 8;
      for (int i = 0; i < 256; ++i) entries.push_back({uint8_t(i), uint8_t(i), uint8_t(i), 0});
      break;
    case PixelLayout::Indexed8:
      desc->bitsPerPixel = 8;
      for (size_t i = 0; i < 256; ++i) {
        const PaletteColor c = i < image.palette.size() ? image.palette[i] : PaletteColor{0, 0, 0};
        entries.push_back({c.blue, c.green, c.red, 0});
      }
      break;
    case PixelLayout::Rgb24:
      desc->bitsPerPixel = 24;
      break;
    case PixelLayout::Rgb48:
      desc->bitsPerPixel = 48;
      break;
  }
  desc->pixelOrder = ORDER_RGB;
  if (!entries.empty()) {
    palette->handle = palCreate(entries.data(), uint32_t(entries.size()));
    if (!palette->handle) return false;
    desc->hPalette = palette->handle;
    desc->colors = int32_t(entries.size());
  }
  return true;
}

// The target palette of the options; false after reporting why.
bool targetPalette(const Options& options, std::vector<PaletteColor>* palette) {
  if (options.paletteFile.empty()) {
    const int32_t bits = options.colors == 256 ? 8 : options.colors == 16 ? 4 : options.colors == 8 ? 3
                         : options.colors == 4 ? 2 : 1;
    const ColorEntry* entries = defaultPalette(bits);
    for (int32_t i = 0; i < (1 << bits); ++i) palette->push_back({entries[i].red, entries[i].green, entries[i].blue});
    return true;
  }
  const std::string problem = inputProblem(options.paletteFile);
  if (!problem.empty()) {
    reportError(options.paletteFile, problem);
    return false;
  }
  Image image;
  std::string error;
  if (!readImage(options.paletteFile, &image, &error) || !paletteOfImage(image, palette, &error)) {
    reportError(options.paletteFile, error);
    return false;
  }
  return true;
}

bool ditherFile(const Options& options, const std::string& input, const std::string& target) {
  std::vector<PaletteColor> colors;
  if (!targetPalette(options, &colors)) return false;
  // The input is read on a thread of its own; rows are dithered as soon as
  // they are read, and written as soon as they are dithered.
  Image image;
  std::string error, readError;
  RowsDone header, read;  // the image's shape is known; rows read so far
  std::atomic<bool> begun{false}, readFailed{false};
  RowListener listener{[&](const Image&) {
                         begun = true;
                         header.finish(1);
                       },
                       [&](int32_t n) { read.finish(n); }};
  std::thread reader([&] {
    if (!readInputImage(input, target, &image, &readError, &listener)) {
      readFailed = true;
      read.finish(INT32_MAX);  // wakes a worker waiting for rows that will not come
    }
    header.finish(1);
  });
  JoinOnExit readerJoined{reader};
  header.waitFor(0);
  if (!begun) {
    reader.join();
    reportError(input, readError);
    return false;
  }

  BitmapDesc rows;
  PaletteHandle sourcePalette;
  if (!describeRows(image, &rows, &sourcePalette)) {
    reportStatus(input, "cannot make the palette of the image", ERR_NOMEM);
    return false;
  }
  std::vector<ColorEntry> entries;
  for (const PaletteColor& c : colors) entries.push_back({c.blue, c.green, c.red, 0});
  RowDitherer ditherer;
  int32_t r = ditherer.start(rows, image.width, options.method, entries, 8);
  if (r != SUCCESS) {
    reportStatus(input, "cannot set up the dithering", r);
    return false;
  }

  Image out;
  out.width = image.width;
  out.height = image.height;
  out.layout = PixelLayout::Indexed8;
  out.stride = uint32_t(image.width);
  out.palette = colors;
  out.pixels.resize(size_t(out.stride) * size_t(out.height));

  const ImageFormatInfo* format = options.format ? options.format : formatByExtension(target);
  OutputFile file;
  if (!file.open(target, &error)) {
    reportError(target, error);
    return false;
  }
  // A worker dithers the rows top to bottom while this thread writes the
  // rows it has finished.
  RowsDone done;
  int32_t failedRow = -1;
  std::thread worker([&] {
    int shown = -1;
    for (int32_t y = 0; y < image.height && !done.stopped(); ++y) {
      read.waitFor(y);
      if (readFailed) {
        done.finish(image.height);  // the writer goes on; the output is discarded
        return;
      }
      r = ditherer.row(image.pixels.data() + size_t(y) * image.stride, out.pixels.data() + size_t(y) * out.stride);
      if (r != SUCCESS) {
        failedRow = y;
        done.finish(image.height);  // the writer goes on; the output is discarded
        return;
      }
      done.finish(y + 1);
      const int percent = int(int64_t(y + 1) * 100 / image.height);
      if (options.progress && percent != shown) {
        std::fprintf(stderr, "\rpntg: dithering %3d%%%s", percent, percent == 100 ? "\n" : "");
        shown = percent;
      }
    }
  });
  WriteOptions write;
  write.waitForRow = [&](int32_t y) { done.waitFor(y); };
  write.pngLevel = options.pngLevel;
  const bool written = writeImage(file.stream(), out, format->format, &error, write);
  if (!written) done.stop();
  worker.join();
  reader.join();
  if (readFailed) {
    reportError(input, readError);
    return false;
  }
  if (failedRow >= 0) {
    reportStatus(input, "cannot dither row " + std::to_string(failedRow), r);
    return false;
  }
  if (!written || !file.commit(&error)) {
    reportError(target, error);
    return false;
  }
  return true;
}

// Parses the arguments; 0 to go on, -1 after --help, otherwise the exit status.
int parseOptions(const Args& args, Options* options) {
  bool onlyFiles = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // The value of an option, or null when the arguments end.
    auto value = [&]() -> const std::string* { return i + 1 == args.size() ? nullptr : &args[++i]; };
    if (onlyFiles || a.empty() || a[0] != '-') {
      options->files.push_back(a);
    } else if (a == "--") {
      onlyFiles = true;
    } else if (a == "--help" || a == "-h") {
      std::printf(kHelp, ditherMethodHelp(21).c_str(), formatNames().c_str());
      return -1;
    } else if (a == "--colors" || a == "--colours") {
      const std::string* v = value();
      if (!v) return reportUsage("dither", "option '" + a + "' needs a count (2, 4, 8, 16 or 256)");
      if (*v != "2" && *v != "4" && *v != "8" && *v != "16" && *v != "256")
        return reportUsage("dither", "--colors takes 2, 4, 8, 16 or 256, not '" + *v + "'");
      options->colors = std::stoi(*v);
    } else if (a == "--palette") {
      const std::string* v = value();
      if (!v) return reportUsage("dither", "option '--palette' needs an image file");
      options->paletteFile = *v;
    } else if (a == "--method") {
      const std::string* v = value();
      if (!v) return reportUsage("dither", "option '--method' needs a method (" + ditherMethodNames() + ")");
      options->method = ditherMethodByName(*v);
      if (options->method < 0)
        return reportUsage("dither", "unknown method '" + *v + "' (" + ditherMethodNames() + ")");
    } else if (a == "--format") {
      const std::string* v = value();
      if (!v) return reportUsage("dither", "option '--format' needs a format (" + formatNames() + ")");
      options->format = formatByName(*v);
      if (!options->format) return reportUsage("dither", "unknown format '" + *v + "' (" + formatNames() + ")");
    } else if (a == "--png-level") {
      const std::string* v = value();
      options->pngLevel = v ? parsePngLevel(*v) : -2;
      if (options->pngLevel < 0) return reportUsage("dither", "option '--png-level' needs a number from 0 to 9");
    } else if (a == "--progress") {
      options->progress = true;
    } else {
      return reportUsage("dither", "unknown option '" + a + "'");
    }
  }
  if (options->colors != 0 && !options->paletteFile.empty())
    return reportUsage("dither", "give either --colors or --palette, not both");
  if (options->files.size() != 2) return reportUsage("dither", "give one input and one output file");
  if (!options->format && !formatByExtension(options->files[1]))
    return reportUsage("dither", "cannot tell the format of '" + options->files[1] + "'; use --format (" +
                                     formatNames() + ")");
  return 0;
}

}  // namespace

int cmdDither(const Args& args) {
  Options options;
  const int status = parseOptions(args, &options);
  if (status != 0) return status < 0 ? 0 : status;
  return ditherFile(options, options.files[0], options.files[1]) ? 0 : 1;
}

}  // namespace pntgtool
