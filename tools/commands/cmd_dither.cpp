// pntg dither: an image mapped to a palette with the library's dither state,
// written as an indexed PNG or a netpbm image.
//
// The tool describes the input's rows to the dither state as a bitmap
// would (depth, colour order, palette) and dithers them one by one, top to
// bottom, into 8-bit indexes, while the input is read and the output
// written (batch/row_pipeline.h).
#include <optional>
#include <string>
#include <vector>

#include "batch/row_pipeline.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "commands/shared_options.h"
#include "formats/image_read.h"
#include "image/image_palette.h"
#include "imaging/dither_method.h"
#include "imaging/row_dither.h"
#include "imaging/tone.h"
#include "macpaint/existing_output.h"
#include "pntg/convert.h"
#include "pntg/dither.h"
#include "pntg/os_palette.h"

namespace pntg::tool {
namespace {

// Maps one input file onto a fixed set of colours and writes the indexes with that palette.
// cmdDither has parseOptions fill the Options and settle the output format, and ditherFile then
// works out the target colours before it gives a DitheredRows to convertRows. The start method
// must run before any call of row, since it sets up the ditherer and the shape of the output. The
// option callbacks write to Options through pointers and DitheredRows keeps a reference to it, so
// the one object in cmdDither has to outlive both.
struct Options {
  int32_t colors = 0;  // 0: --palette, or 2 when neither is given
  std::string paletteFile;
  DitherMethod method;
  Tone tone;
  const FileFormat* format = nullptr;
  ProgressMode progress = ProgressMode::Auto;
  int pngLevel = kPngFast;
  bool force = false;
  std::vector<std::string> files;
};

// A palette handle of the OS layer, deleted with the holder.
struct PaletteHandle {
  // Zero means that no palette was made, as for the 24-bit and 48-bit layouts. A copy of the
  // holder would delete the same handle twice, so pass it by pointer.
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
  // Stays empty for the direct-colour layouts, and that is what skips the palette below.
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
      // The table is filled up to 256 entries whatever the image brings, so every byte value has a
      // colour. With a palette of 16 colours, a stray index of 200 finds black instead of reading
      // past the end.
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
    // The caller's holder owns the handle and the description merely borrows it, so the holder
    // must live as long as the description is used.
    palette->handle = palCreate(entries.data(), uint32_t(entries.size()));
    if (!palette->handle) return false;
    desc->hPalette = palette->handle;
    desc->colors = int32_t(entries.size());
  }
  return true;
}

// The target palette of the options.
Outcome targetPalette(const Options& options, std::vector<PaletteColor>* palette) {
  if (options.paletteFile.empty()) {
    // Both 0 (no option given) and 2 fall through to 1 bit, which makes two colours the default.
    // For 16 colours the result is 4 bits, and the loop below copies 1 << 4 = 16 entries.
    const int32_t bits = options.colors == 256  ? 8
                         : options.colors == 16 ? 4
                         : options.colors == 8  ? 3
                         : options.colors == 4  ? 2
                                                : 1;
    const ColorEntry* entries = defaultPalette(bits);
    for (int32_t i = 0; i < (1 << bits); ++i) palette->push_back({entries[i].red, entries[i].green, entries[i].blue});
    return Outcome();
  }
  const std::string problem = inputProblem(options.paletteFile);
  if (!problem.empty()) return Outcome::failedOn(options.paletteFile, problem);
  Image image;
  std::string error;
  // The second step runs only when the first succeeded, so the error text belongs to the step that
  // failed.
  if (!readImage(options.paletteFile, &image, &error) || !paletteOfImage(image, palette, &error))
    return Outcome::failedOn(options.paletteFile, error);
  return Outcome();
}

// The rows of the input dithered to the target palette.
class DitheredRows : public RowMaker {
 public:
  DitheredRows(const Options& options, std::vector<PaletteColor> colors)
      : options_(options), colors_(std::move(colors)) {}

  // Describes the source rows first, because the ditherer is set up from that description, and
  // shapes the output last, once nothing can fail any more.
  Outcome start(const Image& input, Image* output) override {
    if (!describeRows(input, &rows_, &sourcePalette_))
      return Outcome::failed("cannot make the palette of the image", ERR_NOMEM);
    std::vector<ColorEntry> entries;
    for (const PaletteColor& c : colors_) entries.push_back({c.blue, c.green, c.red, 0});
    // The 8 asks for one byte per index and has to agree with the Indexed8 shape given to the
    // output below.
    const int32_t r = ditherer_.start(rows_, input.width, options_.method, entries, 8, options_.tone);
    if (r != SUCCESS) return Outcome::failed("cannot set up the dithering", r);
    *output = imageShape(input.width, input.height, PixelLayout::Indexed8);
    // The same colours in the same order as the entries given to the ditherer; otherwise the
    // indexes it writes would select other colours.
    output->palette = colors_;
    return Outcome();
  }

  Outcome row(int32_t y, const uint8_t* in, uint8_t* out) override {
    // The ditherer is not told y, which serves the error message alone. It relies on being called
    // once for each row, in order from the top.
    const int32_t r = ditherer_.row(in, out);
    return r == SUCCESS ? Outcome() : Outcome::failed("cannot dither row " + std::to_string(y), r);
  }

 private:
  const Options& options_;
  const std::vector<PaletteColor> colors_;
  BitmapDesc rows_;
  // Declared before the ditherer and so destroyed after it: the palette that rows_ refers to is
  // still there while the ditherer goes away.
  PaletteHandle sourcePalette_;
  RowDitherer ditherer_;
};

// Dithers `input` into `target`: the input is read on a thread of its own;
// rows are dithered as soon as they are read, and written as soon as they
// are dithered.
Outcome ditherFile(const Options& options, const std::string& input, const std::string& target, Progress* progress) {
  // Settled before the conversion begins, so an unreadable palette file ends the run before the
  // target is touched.
  std::vector<PaletteColor> colors;
  Outcome palette = targetPalette(options, &colors);
  if (!palette.ok) return palette;
  DitheredRows dithered(options, std::move(colors));
  WriteOptions write;
  write.pngLevel = options.pngLevel;
  return convertRows(input, target, *options.format, write, dithered, progress);
}

CommandLine commandLine(Options* o) {
  CommandLine line{"dither", {"[OPTIONS] IN OUT"}, [] {
                     return "Maps an image to a palette of at most 256 colours, dithering, and writes it as an indexed "
                            "PNG or a netpbm image. IN is recognised by its content: " +
                            readableFormats() + " (extensions " + readableExtensions() +
                            "). OUT's extension chooses the format (" + formatExtensions() +
                            "); '-' is standard input or output (netpbm unless --format says otherwise).";
                   }};
  // --colors and --palette share this group as two ways to name the target. targetPalette does not
  // compare them: a palette file, when set, is used and the number ignored.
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
         // A returned text is the complaint and an empty one accepts the value. Because just these
         // five strings pass, std::stoi below cannot throw.
         if (v != "2" && v != "4" && v != "8" && v != "16" && v != "256")
           return "--colors takes 2, 4, 8, 16 or 256, not '" + v + "'";
         o->colors = std::stoi(v);
         return std::string();
       },
       kPaletteGroup,
       [] {
         // Repeats the values the check above accepts. A new size has to be added in both places
         // and in the choice of bits in targetPalette.
         return std::vector<std::string>{"2", "4", "8", "16", "256"};
       }},
      {"palette", 0, "FILE", "map to the colours of the image FILE (at most 256)",
       [o](const std::string& v) {
         o->paletteFile = v;
         return std::string();
       },
       kPaletteGroup},
      methodOption("method", ditherMethods(), &o->method, "floyd by default:", "dither method"),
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
  // Takes the format of --format, if given, and stores the one settled on. ditherFile dereferences
  // the pointer, so parsing must not succeed while it is null.
  options->format = outputFormat(target, {options->format}, &problem);
  if (!options->format) return reportUsage("dither", problem);
  // Comes after the format is known, since the check needs its name, and before any work, so a
  // refused target counts as bad usage with no image read.
  problem = outputProblem(target, options->format->name, options->files[0], options->force);
  if (!problem.empty()) return reportUsage("dither", problem);
  return std::nullopt;
}

}  // namespace

int cmdDither(const Args& args) {
  Options options;
  if (auto exit = parseOptions(args, &options)) return *exit;
  Progress progress(options.progress, 1);
  const Outcome outcome = guarded([&] { return ditherFile(options, options.files[0], options.files[1], &progress); });
  outcome.report(options.files[0]);
  // Status 1 is for failures of the conversion itself; those of the arguments have already
  // returned through parseOptions.
  return outcome.ok ? 0 : 1;
}

}  // namespace pntg::tool
