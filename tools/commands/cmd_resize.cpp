// pntg resize: an image brought to a new size with the library's resize
// methods, written in the kind it came in: black and white stays 1-bit,
// grey stays grey, a palette stays the same palette (smoothed pixels are
// dithered back to it), colour keeps 8 or 16 bits a channel.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>

#include "batch/batch.h"
#include "batch/input_walk.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "commands/shared_options.h"
#include "formats/image_file.h"
#include "formats/image_read.h"
#include "imaging/image_bitmap.h"
#include "imaging/resize_method.h"
#include "macpaint/existing_output.h"
#include "pntg/resize.h"
#include "pntg/storage.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

// How the new size is asked for; a side of 0 is kept in proportion.
struct SizeRequest {
  int32_t width = 0, height = 0;
  double scale = 0;  // when not 0: both sides times this
  bool fit = false;  // width x height is a box to fit inside, the proportions kept
};

struct Options {
  SizeRequest size;
  std::string sizeBy;  // the first form of size given: "--size", "--scale" or "--width/--height"
  ResizeMethod method = ResizeMethod::Auto;
  const FileFormat* format = nullptr;
  int pngLevel = kPngFast;
  ProgressMode progress = ProgressMode::Auto;
  unsigned jobs = 0;
  bool force = false;
  std::string outputDir;
  std::vector<std::string> files;
};

// The size of a side kept in proportion: rounded, at least 1.
int64_t proportional(int64_t side, int64_t given, int64_t givenOf) {
  return std::max<int64_t>(1, (side * given + givenOf / 2) / givenOf);
}

// The target size for an image of width x height; false with the reason
// when it does not fit the library's sizes.
bool targetSize(const SizeRequest& r, int32_t width, int32_t height, int32_t* toWidth, int32_t* toHeight,
                std::string* problem) {
  int64_t w = r.width, h = r.height;
  if (r.scale != 0) {
    const double sw = std::round(width * r.scale), sh = std::round(height * r.scale);
    w = sw > double(INT32_MAX) ? int64_t{INT32_MAX} + 1 : std::max<int64_t>(1, int64_t(sw));
    h = sh > double(INT32_MAX) ? int64_t{INT32_MAX} + 1 : std::max<int64_t>(1, int64_t(sh));
  } else if (r.fit) {
    // The side that reaches the box first takes its size.
    if (int64_t{width} * h <= int64_t{height} * w) w = std::min(w, proportional(width, h, height));
    else h = std::min(h, proportional(height, w, width));
  } else if (w == 0) {
    w = proportional(width, h, height);
  } else if (h == 0) {
    h = proportional(height, w, width);
  }
  if (w > INT32_MAX || h > INT32_MAX) {
    *problem = "the new size is beyond 2147483647 pixels a side";
    return false;
  }
  *toWidth = int32_t(w);
  *toHeight = int32_t(h);
  return true;
}

// What a failed resize means to the person who asked for it.
Outcome resizeFailure(int32_t status, int32_t width, int32_t height) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (status == ERR_BAD_SIZE || status == ERR_NOMEM)
    return Outcome::failed("not enough memory for the resized image of " + size, status);
  return Outcome::failed("cannot resize the image to " + size, status);
}

Outcome resizeFile(const Options& options, const std::string& input, const std::string& target,
                   const FileFormat& format, Progress* progress) {
  Image image;
  std::string error;
  // A smoothing resize down to at most half may start from a JPEG decoded
  // smaller; nearest neighbour samples the pixels of the whole image.
  Reduction reduction;
  if (resizeSmooths(options.method)) {
    reduction.target = [&options](int32_t width, int32_t height) {
      ImageSize size;
      std::string problem;
      if (!targetSize(options.size, width, height, &size.width, &size.height, &problem)) return ImageSize{};
      return size;
    };
  }
  if (!readInputImage(input, target, &image, &error, nullptr, &reduction)) return Outcome::failed(error);
  const ImageSize inFile = sizeInFile(image, reduction);
  int32_t width = 0, height = 0;
  if (!targetSize(options.size, inFile.width, inFile.height, &width, &height, &error)) return Outcome::failed(error);
  const PixelLayout layout = image.layout;
  BitmapDesc bitmap;
  int32_t r = bitmapFromImage(std::move(image), &bitmap);  // the bitmap holds the pixels now
  if (r != SUCCESS) return Outcome::failed("cannot hold the image in memory", r);

  {
    LibraryProgress shown(progress, input);
    r = bmpResize(&bitmap, width, height, resizeFlags(options.method, &bitmap, width, height));
  }
  if (r != SUCCESS) {
    bmpFree(&bitmap);
    return resizeFailure(r, width, height);
  }
  // Written straight from the bitmap, a row at a time: the resized image is
  // never held a second time.
  Outcome written;
  try {
    BitmapRows rows(&bitmap, layout);
    WriteOptions write;
    write.pngLevel = options.pngLevel;
    write.rows = &rows;
    written = writeImageFile(rows.shape(), target, format, write);
    if (rows.status() != SUCCESS) written = resizeFailure(rows.status(), width, height);
  } catch (const std::bad_alloc&) {
    written = resizeFailure(ERR_NOMEM, width, height);
  }
  bmpFree(&bitmap);
  return written;
}

// A positive whole number of pixels, or 0.
int32_t parseSide(const std::string& v) {
  if (v.empty() || v.size() > 10 || v.find_first_not_of("0123456789") != std::string::npos) return 0;
  const int64_t n = std::stoll(v);
  return n >= 1 && n <= INT32_MAX ? int32_t(n) : 0;
}

CommandLine commandLine(Options* o) {
  CommandLine line{
      "resize", {"[OPTIONS] SIZE IN OUT", "[OPTIONS] SIZE -o DIR IN|FOLDER..."}, [] {
        return "Resizes images and writes them as PNG or netpbm files of the same kind: black and white stays "
               "1-bit, grey stays grey, a palette stays the same palette (smoothed pixels are dithered back "
               "to it), colour keeps 8 or 16 bits a channel. Inputs are recognised by their content: " +
               readableFormats() + ". OUT's extension chooses the format (" + formatExtensions() +
               "); '-' is standard input or output (netpbm unless --format says otherwise).\n"
               "\n"
               "SIZE is --size, --fit, --width, --height (the other side kept in proportion) or --scale. With -o "
               "DIR, folders are walked and every image in them is resized, its output keeping its folders "
               "below DIR.";
      }};
  // One form of size a command line: a second one is refused.
  auto claim = [o](const std::string& form) {
    if (o->sizeBy.empty()) o->sizeBy = form;
    return o->sizeBy == form ? std::string() : "give " + o->sizeBy + " or " + form + ", not both";
  };
  // --size and --fit: WIDTHxHEIGHT.
  auto boxSize = [o, claim](const char* name, bool fit) {
    return [o, claim, name, fit](const std::string& v) {
      std::string problem = claim(name);
      if (!problem.empty()) return problem;
      const size_t x = v.find_first_of("xX");
      if (x != std::string::npos) {
        o->size.width = parseSide(v.substr(0, x));
        o->size.height = parseSide(v.substr(x + 1));
      }
      o->size.fit = fit;
      if (x == std::string::npos || !o->size.width || !o->size.height)
        return std::string(name) + " takes WIDTHxHEIGHT in whole pixels from 1, not '" + v + "'";
      return std::string();
    };
  };
  auto side = [claim](int32_t* field, const char* name) {
    return [field, name, claim](const std::string& v) {
      std::string problem = claim("--width/--height");
      if (!problem.empty()) return problem;
      *field = parseSide(v);
      return *field ? std::string()
                    : std::string("--") + name + " takes a whole number of pixels from 1, not '" + v + "'";
    };
  };
  line.options = {
      {nullptr, 0, nullptr, "size:"},
      {"size", 0, "WxH", "the new width and height, as in 640x480 (the picture stretched to them)",
       boxSize("--size", false)},
      {"fit", 0, "WxH", "the largest size inside WxH that keeps the proportions (enlarged or reduced)",
       boxSize("--fit", true)},
      {"width", 0, "W", "the new width; without --height the height follows in proportion",
       side(&o->size.width, "width")},
      {"height", 0, "H", "the new height; without --width the width follows in proportion",
       side(&o->size.height, "height")},
      {"scale", 0, "F", "both sides times F (0.5 halves, 2 doubles)",
       [o, claim](const std::string& v) {
         std::string problem = claim("--scale");
         if (!problem.empty()) return problem;
         char* end = nullptr;
         const double f = std::strtod(v.c_str(), &end);
         o->size.scale = f;
         if (v.empty() || *end != '\0' || !std::isfinite(f) || f <= 0)
           return "--scale takes a number above 0, not '" + v + "'";
         return std::string();
       }},
      {nullptr, 0, nullptr, "method:"},
      methodOption("method", resizeMethods(), &o->method, "auto by default:", "resize method"),
      {nullptr, 0, nullptr, "output:"},
      outputDirOption(&o->outputDir, "named after the input with the extension of --format (png by default)"),
      jobsOption(&o->jobs),
      formatOption(&o->format, " instead of OUT's extension"),
      pngLevelOption(&o->pngLevel),
      forceOption(&o->force),
      {nullptr, 0, nullptr, "progress:"},
  };
  addProgressOptions(&line.options, &o->progress);
  line.notes =
      "Each file is written beside its target and renamed over it only when it is whole, so a failure never "
      "destroys an existing file; with -o DIR the other inputs are still resized.\n"
      "Exit status: 0 when every file was resized, 1 when any failed, 2 on bad usage.";
  return line;
}

// Parses the arguments; empty to go on, else the exit status.
std::optional<int> parseOptions(const Args& args, Options* options) {
  if (auto exit = parseCommandLine(commandLine(options), args, &options->files)) return exit;
  if (options->sizeBy.empty())
    return reportUsage("resize", "give the new size: --size, --fit, --width, --height or --scale");
  if (options->files.empty()) return reportUsage("resize", "no input file given");
  if (options->jobs == 0) options->jobs = defaultJobCount(options->files.size());
  if (!options->outputDir.empty()) {
    if (!options->format) options->format = formatByName("png");
    return std::nullopt;
  }
  if (isFolder(options->files[0])) return reportUsage("resize", "a folder needs -o DIR");
  if (options->files.size() != 2) return reportUsage("resize", "give one input and one output file, or -o DIR");
  const std::string& target = options->files[1];
  std::string problem;
  options->format = outputFormat(target, {options->format}, &problem);
  if (!options->format) return reportUsage("resize", problem);
  return std::nullopt;
}

}  // namespace

int cmdResize(const Args& args) {
  Options options;
  if (auto exit = parseOptions(args, &options)) return *exit;
  if (!options.outputDir.empty()) {
    std::vector<BatchFile> files;
    const std::vector<InputItem> inputs = walkInputs(options.files, imageFiles(), options.outputDir);
    if (!planBatch(options.outputDir, inputs, options.format->extension(), &files)) return 1;
    if (!options.force && !outputsReplaceable(files, options.format->name)) return 2;
    Progress progress(options.progress, files.size());
    return runBatch(
        &files, options.jobs, &progress,
        [&](const BatchFile& f) {
          return convertItem(f.item, [&](const std::string& path) {
            return resizeFile(options, path, f.target, *options.format, nullptr);
          });
        },
        largeInput);
  }
  const std::string problem = outputProblem(options.files[1], options.format->name, options.files[0], options.force);
  if (!problem.empty()) return reportUsage("resize", problem);
  Progress progress(options.progress, 1);
  Outcome outcome = resizeFile(options, options.files[0], options.files[1], *options.format, &progress);
  outcome.report(options.files[0]);
  return outcome.ok ? 0 : 1;
}

}  // namespace pntg::tool
