// pntg dither: an image mapped to a palette with the library's dither state,
// written as an indexed PNG or a netpbm image.
//
// The tool describes the input's rows to the dither state as a bitmap
// would (depth, colour order, palette) and dithers them one by one, top to
// bottom, into 8-bit indexes of the output image.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "pntg/convert.h"
#include "pntg/dither.h"
#include "pntg/os_palette.h"
#include "commands.h"
#include "dither_method.h"
#include "file_kinds.h"
#include "image_palette.h"
#include "image_read.h"
#include "image_write.h"
#include "ordered_jobs.h"
#include "output_file.h"
#include "progress.h"
#include "report.h"
#include "row_dither.h"
#include "tone.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

struct Options {
  int32_t colors = 0;  // 0: --palette, or 2 when neither is given
  std::string paletteFile;
  int32_t method = DITHER_FLOYD;
  Tone tone;
  const ImageFormatInfo* format = nullptr;
  ProgressMode progress = ProgressMode::Auto;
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

// Joins a thread on every way out of a scope, first telling it to stop
// when it is given something to stop.
struct JoinOnExit {
  std::thread& thread;
  RowsDone* stop = nullptr;
  ~JoinOnExit() {
    if (stop) stop->stop();
    joinIfRunning(thread);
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
  // What the reader throws (memory that cannot be had) is thrown again here.
  std::exception_ptr readThrew;
  std::thread reader = startOrRun([&] {
    try {
      if (!readInputImage(input, target, &image, &readError, &listener)) readFailed = true;
    } catch (...) {
      readThrew = std::current_exception();
      readFailed = true;
    }
    if (readFailed) read.finish(INT32_MAX);  // wakes a worker waiting for rows that will not come
    header.finish(1);
  });
  JoinOnExit readerJoined{reader};
  header.waitFor(0);
  if (!begun) {
    joinIfRunning(reader);
    if (readThrew) std::rethrow_exception(readThrew);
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
  int32_t r = ditherer.start(rows, image.width, options.method, entries, 8, options.tone);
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

  const ImageFormatInfo* format = options.format;
  OutputFile file;
  if (!file.open(target, &error)) {
    reportError(target, error);
    return false;
  }
  // A worker dithers the rows top to bottom while this thread writes the
  // rows it has finished.
  RowsDone done;
  int32_t failedRow = -1;
  Progress progress(options.progress, 1);
  std::thread worker = startOrRun([&] {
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
      if (percent != shown) {
        progress.update(input, percent);
        shown = percent;
      }
    }
  });
  JoinOnExit workerJoined{worker, &done};
  WriteOptions write;
  write.waitForRow = [&](int32_t y) { done.waitFor(y); };
  write.pngLevel = options.pngLevel;
  const bool written = writeImage(file.stream(), out, format->format, &error, write);
  if (!written) done.stop();
  joinIfRunning(worker);
  joinIfRunning(reader);
  if (readThrew) std::rethrow_exception(readThrew);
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

CommandLine commandLine(Options* o) {
  CommandLine line{"dither",
                   {"[OPTIONS] IN OUT"},
                   "Maps an image to a palette of at most 256 colours, dithering, and writes it as an indexed "
                   "PNG or a netpbm image. IN is recognised by its content: " + readableFormats() + " (extensions " + readableExtensions() + "). OUT's extension chooses the format (" + formatExtensions() +
                       "); '-' is standard input or output (give --format for standard output)."};
  constexpr int kPaletteGroup = 1;
  line.options = {
      {"colors", 0, "N",
       "map to the built-in palette of N colours (2 by default):\n"
       "  2    black and white\n"
       "  4    black, two greys, white\n"
       "  8    black, white and the six pure colours\n"
       "  16   the sixteen standard colours, dark and bright\n"
       "  256  8 reds x 8 greens x 4 blues",
       [o](const std::string& v) {
         if (v != "2" && v != "4" && v != "8" && v != "16" && v != "256")
           return "--colors takes 2, 4, 8, 16 or 256, not '" + v + "'";
         o->colors = std::stoi(v);
         return std::string();
       },
       kPaletteGroup},
      {"palette", 0, "FILE", "map to the colours of the image FILE (at most 256)",
       [o](const std::string& v) {
         o->paletteFile = v;
         return std::string();
       },
       kPaletteGroup},
      {"method", 0, "METHOD", "floyd by default:\n" + ditherMethodHelp(2),
       [o](const std::string& v) {
         o->method = ditherMethodByName(v);
         return o->method < 0 ? "unknown method '" + v + "' (" + ditherMethodNames() + ")" : std::string();
       }},
      formatOption(&o->format,
                   " instead of OUT's extension: png is an indexed PNG; pbm, pgm and ppm hold black and white, "
                   "grey and any colours; pnm is the smallest of the three"),
      pngLevelOption(&o->pngLevel),
  };
  addToneOptions(&line.options, &o->tone);
  addProgressOptions(&line.options, &o->progress);
  line.notes =
      "The output is written beside its target and renamed over it only when it is whole, so a failure never "
      "destroys an existing file.\n"
      "Exit status: 0 on success, 1 when the image could not be dithered, 2 on bad usage.";
  return line;
}

// Parses the arguments; empty to go on, else the exit status.
std::optional<int> parseOptions(const Args& args, Options* options) {
  if (auto exit = parseCommandLine(commandLine(options), args, &options->files)) return exit;
  if (options->files.size() != 2) return reportUsage("dither", "give one input and one output file");
  const std::string& target = options->files[1];
  if (!options->format) options->format = target == "-" ? nullptr : formatByExtension(target);
  if (!options->format)
    return reportUsage("dither", "cannot tell the format of '" + target + "'; give --format (" + formatNames() + ")");
  const std::string problem = outputNameProblem(target, options->format->name);
  if (!problem.empty()) return reportUsage("dither", problem);
  return std::nullopt;
}

}  // namespace

int cmdDither(const Args& args) {
  Options options;
  if (auto exit = parseOptions(args, &options)) return *exit;
  try {
    return ditherFile(options, options.files[0], options.files[1]) ? 0 : 1;
  } catch (...) {
    thrownOutcome().report(options.files[0]);
    return 1;
  }
}

}  // namespace pntg::tool
