// pntg dither: an image mapped to a palette with the library's dither state,
// written as an indexed PNG or a netpbm image.
//
// The tool describes the input's rows to the dither state as a bitmap
// would (depth, colour order, palette) and dithers them one by one, top to
// bottom, into 8-bit indexes. Three stages run side by side: the input is
// read on a thread of its own, a worker dithers each row as soon as it is
// read, and the writer writes each dithered row as soon as it is made. The
// output is never held whole (a ring of rows carries it from the worker to
// the writer), and the input's memory is given back behind the worker, so
// a large photograph is held about once.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "batch/ordered_jobs.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "commands/shared_options.h"
#include "formats/image_file.h"
#include "formats/image_read.h"
#include "image/consumed_rows.h"
#include "image/image_palette.h"
#include "imaging/dither_method.h"
#include "imaging/row_dither.h"
#include "imaging/tone.h"
#include "io/output_file.h"
#include "macpaint/existing_output.h"
#include "pntg/convert.h"
#include "pntg/dither.h"
#include "pntg/os_palette.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

// How far the reader may run ahead of the dithering, and how often the
// dithering tells it how far it has got.
constexpr uint32_t kReadAheadBytes = 4u << 20;
constexpr int32_t kRowsPerReport = 32;

struct Options {
  int32_t colors = 0;  // 0: --palette, or 2 when neither is given
  std::string paletteFile;
  int32_t method = DITHER_FLOYD;
  Tone tone;
  const FileFormat* format = nullptr;
  ProgressMode progress = ProgressMode::Auto;
  int pngLevel = kPngFast;
  bool force = false;
  std::vector<std::string> files;
};

// How far something has got (the image's shape known, rows read), for
// another thread to wait on.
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

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t rows_ = 0;
};

// Joins a thread on every way out of a scope, first letting it past any
// wait on `release`.
struct JoinOnExit {
  std::thread& thread;
  RowsDone& release;
  ~JoinOnExit() {
    release.finish(INT32_MAX);
    joinIfRunning(thread);
  }
};

// Dithered rows on their way to the writer. A worker thread makes them
// into a ring of rows ahead of the writer, which takes them in order; the
// worker waits while the ring is full, so the output is never held whole,
// and dithering runs beside compressing. When no thread can be started,
// the writer makes each row itself as it asks for it.
class DitheredRows : public ImageRows {
 public:
  // `make(y, out)` makes row y into `out` (rowBytes bytes); false when it
  // cannot, after which no row is asked for again.
  using Make = std::function<bool(int32_t y, uint8_t* out)>;

  DitheredRows(int32_t height, size_t rowBytes, Make make)
      : height_(height),
        rowBytes_(rowBytes),
        slots_(int32_t(std::max<size_t>(2, std::min(kRingBytes / std::max<size_t>(1, rowBytes), size_t(height))))),
        make_(std::move(make)),
        ring_(size_t(slots_) * rowBytes) {
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      // Made on demand in row(), one slot at a time.
    }
  }
  ~DitheredRows() { stop(); }

  // Tells the worker to make no more rows and waits for it.
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    taken_.notify_all();
    joinIfRunning(worker_);
  }

  const uint8_t* row(int32_t y, std::string* error) override {
    if (!worker_.joinable()) {
      if (make_(y, ring_.data())) return ring_.data();
      *error = "row " + std::to_string(y) + " could not be dithered";
      return nullptr;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    rowsTaken_ = y;  // the rows above are written: their slots are free
    taken_.notify_all();
    made_.wait(lock, [&] { return rowsMade_ > y || failed_; });
    if (rowsMade_ > y) return slot(y);
    *error = "row " + std::to_string(y) + " could not be dithered";
    return nullptr;
  }

 private:
  static constexpr size_t kRingBytes = 256 * 1024;

  uint8_t* slot(int32_t y) { return ring_.data() + size_t(y % slots_) * rowBytes_; }

  void work() {
    for (int32_t y = 0; y < height_; ++y) {
      {
        // Row y takes the slot of row y - slots, once the writer is past it.
        std::unique_lock<std::mutex> lock(mutex_);
        taken_.wait(lock, [&] { return rowsTaken_ > y - slots_ || stopping_; });
        if (stopping_) return;
      }
      const bool made = make_(y, slot(y));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (made) rowsMade_ = y + 1;
        failed_ = !made;
      }
      made_.notify_all();
      if (!made) return;
    }
  }

  const int32_t height_;
  const size_t rowBytes_;
  const int32_t slots_;
  const Make make_;
  std::vector<uint8_t> ring_;
  std::mutex mutex_;
  std::condition_variable made_, taken_;
  int32_t rowsMade_ = 0;   // rows 0 to rowsMade_ - 1 are in the ring or written
  int32_t rowsTaken_ = 0;  // rows 0 to rowsTaken_ - 1 are written
  bool failed_ = false, stopping_ = false;
  std::thread worker_;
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
    case PixelLayout::Rgb24: desc->bitsPerPixel = 24; break;
    case PixelLayout::Rgb48: desc->bitsPerPixel = 48; break;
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
    const int32_t bits = options.colors == 256  ? 8
                         : options.colors == 16 ? 4
                         : options.colors == 8  ? 3
                         : options.colors == 4  ? 2
                                                : 1;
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
  RowsDone header, read, dithered;  // the image's shape is known; rows read so far; rows dithered so far
  std::atomic<bool> begun{false}, readFailed{false};
  // The reader keeps at most a few megabytes ahead of the dithering, which
  // gives the rows back behind it: what lies between is all of the input
  // that is held. A reader running on this thread, before the dithering
  // starts, never waits.
  const std::thread::id caller = std::this_thread::get_id();
  RowListener listener{[&](const Image&) {
                         begun = true;
                         header.finish(1);
                       },
                       [&](int32_t n) {
                         read.finish(n);
                         // Never less than a report's rows: the reports must reach it.
                         const int32_t ahead =
                             std::max(kRowsPerReport, int32_t(kReadAheadBytes / std::max<uint32_t>(1, image.stride)));
                         if (std::this_thread::get_id() != caller) dithered.waitFor(n - ahead - 1);
                       }};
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
  JoinOnExit readerJoined{reader, dithered};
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

  // The output's size, layout and palette; its rows go straight to the writer.
  Image out = imageShape(image.width, image.height, PixelLayout::Indexed8);
  out.palette = colors;

  const FileFormat* format = options.format;
  OutputFile file;
  if (!file.open(target, &error)) {
    reportError(target, error);
    return false;
  }
  int32_t failedRow = -1;
  Progress progress(options.progress, 1);
  int shown = -1;
  ConsumedRows consumed(image);
  DitheredRows ditheredRows(out.height, out.stride, [&](int32_t y, uint8_t* line) {
    read.waitFor(y);
    if (readFailed) return false;
    r = ditherer.row(image.pixels.data() + size_t(y) * image.stride, line);
    if (r != SUCCESS) {
      failedRow = y;
      return false;
    }
    // The rows above y are done with. Row y itself is kept a little longer:
    // it may be the last row read so far, which a reader may still look at
    // as the row above the one it decodes.
    consumed.upTo(y);
    if ((y + 1) % kRowsPerReport == 0) dithered.finish(y + 1);
    const int percent = int(int64_t(y + 1) * 100 / image.height);
    if (percent != shown) {
      progress.update(input, percent);
      shown = percent;
    }
    return true;
  });
  WriteOptions write;
  write.rows = &ditheredRows;
  write.pngLevel = options.pngLevel;
  const bool written = writeImage(file.stream(), out, *format, &error, write);
  ditheredRows.stop();
  dithered.finish(INT32_MAX);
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
  CommandLine line{"dither", {"[OPTIONS] IN OUT"}, [] {
                     return "Maps an image to a palette of at most 256 colours, dithering, and writes it as an indexed "
                            "PNG or a netpbm image. IN is recognised by its content: " +
                            readableFormats() + " (extensions " + readableExtensions() +
                            "). OUT's extension chooses the format (" + formatExtensions() +
                            "); '-' is standard input or output (give --format for standard output).";
                   }};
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
       kPaletteGroup,
       [] {
         return std::vector<std::string>{"2", "4", "8", "16", "256"};
       }},
      {"palette", 0, "FILE", "map to the colours of the image FILE (at most 256)",
       [o](const std::string& v) {
         o->paletteFile = v;
         return std::string();
       },
       kPaletteGroup},
      methodOption("method", ditherMethods(), &o->method, "floyd by default:", "unknown method"),
      formatOption(&o->format,
                   " instead of OUT's extension: png is an indexed PNG; pbm, pgm and ppm hold black and white, "
                   "grey and any colours; pnm is the smallest of the three"),
      pngLevelOption(&o->pngLevel),
      forceOption(&o->force),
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
  std::string problem;
  options->format = outputFormat(target, {options->format}, &problem);
  if (!options->format) return reportUsage("dither", problem);
  problem = outputProblem(target, options->format->name, options->files[0], options->force);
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
