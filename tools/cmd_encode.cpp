// pntg encode: PBM, PGM, PPM and PNG images to MacPaint files through the
// module's saver.
//
// The tool is the saver's host: it reads the image into a bitmap of the
// image's own depth, lays it out on the 576 x 720 page, and its save
// callbacks turn each row the module asks for into black and white.
#include <cstdio>
#include <filesystem>
#include <set>

#include "pntg/context.h"
#include "pntg/storage.h"
#include "tools/commands.h"
#include "tools/image_bitmap.h"
#include "tools/image_read.h"
#include "tools/macpaint_save.h"
#include "tools/module.h"
#include "tools/page_layout.h"
#include "tools/report.h"

namespace pntgtool {
namespace {

namespace fs = std::filesystem;

constexpr char kHelp[] =
    "usage: pntg encode [LAYOUT] [--progress] IN [OUT]\n"
    "       pntg encode -o DIR [LAYOUT] [--progress] IN...\n"
    "\n"
    "Encodes PBM, PGM, PPM (plain or raw, up to 16 bits a sample) and PNG images\n"
    "(any colour type and bit depth; transparency is composed on white) as\n"
    "MacPaint files of 576 x 720 pixels, black and white. A pixel is black when\n"
    "its luminance is below half.\n"
    "\n"
    "  OUT          the output file; without it, IN with the extension .mac\n"
    "  -o DIR       write one file per input into DIR (made when missing), named\n"
    "               after the input with the extension .mac\n"
    "layout (a 1-bit 576 x 720 image is always saved as it is):\n"
    "  --fit        scale to fit inside the page keeping the aspect ratio,\n"
    "               centred on white (the default)\n"
    "  --stretch    stretch to the whole page\n"
    "  --center     no scaling: centre on white, cutting what does not fit\n"
    "  --progress   show the progress of scaling on standard error\n"
    "  --help       show this help\n"
    "\n"
    "Each file is written beside its target and renamed over it only when it is\n"
    "whole, so a failure never destroys an existing file; the other inputs are\n"
    "still encoded.\n"
    "Exit status: 0 when every file was encoded, 1 when any failed, 2 on bad usage.\n";

constexpr char kExtension[] = ".mac";

struct Options {
  PageLayout layout = PageLayout::Fit;
  bool progress = false;
  std::string outputDir;
  std::vector<std::string> files;
};

// Progress of the scaling, on one line of standard error per file.
int32_t PNTG_CDECL showProgress(int32_t percent, void* file) {
  std::fprintf(stderr, "\rpntg: %s: scaling %3d%%%s", static_cast<const std::string*>(file)->c_str(), percent,
               percent == 100 ? "\n" : "");
  return 1;
}

// Encodes one file; false after reporting why.
bool encodeFile(const Module& module, const Options& options, const std::string& input, const std::string& target) {
  std::string problem = inputProblem(input);
  if (!problem.empty()) {
    reportError(input, problem);
    return false;
  }
  std::error_code ec;
  if (fs::equivalent(input, target, ec)) {
    reportError(input, "the output " + target + " would overwrite the input");
    return false;
  }
  Image image;
  std::string error;
  if (!readImage(input, &image, &error)) {
    reportError(input, error);
    return false;
  }
  BitmapDesc bitmap;
  int32_t r = bitmapFromImage(image, &bitmap);
  if (r != SUCCESS) {
    reportStatus(input, "cannot hold the image in memory", r);
    return false;
  }
  image = Image();  // the bitmap holds the pixels now
  bool asIs = false;
  if (options.progress) ctxSetStatusCallback(showProgress, const_cast<std::string*>(&input));
  r = layOutPage(&bitmap, options.layout, &asIs);
  ctxSetStatusCallback(nullptr, nullptr);
  if (r != SUCCESS) {
    bmpFree(&bitmap);
    reportStatus(input, "cannot lay the image out on the page", r);
    return false;
  }
  r = saveMacPaint(module, &bitmap, asIs, target, &error);
  bmpFree(&bitmap);
  if (r != SUCCESS) {
    reportStatus(input, error, r);
    return false;
  }
  return true;
}

// Parses the arguments; 0 to go on, -1 after --help, otherwise the exit status.
int parseOptions(const Args& args, Options* options) {
  bool onlyFiles = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyFiles || a.empty() || a[0] != '-') {
      options->files.push_back(a);
    } else if (a == "--") {
      onlyFiles = true;
    } else if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return -1;
    } else if (a == "--fit") {
      options->layout = PageLayout::Fit;
    } else if (a == "--stretch") {
      options->layout = PageLayout::Stretch;
    } else if (a == "--center" || a == "--centre") {
      options->layout = PageLayout::Center;
    } else if (a == "--progress") {
      options->progress = true;
    } else if (a == "-o" || a == "--output-dir") {
      if (i + 1 == args.size()) return reportUsage("encode", "option '" + a + "' needs a folder");
      options->outputDir = args[++i];
    } else {
      return reportUsage("encode", "unknown option '" + a + "'");
    }
  }
  if (options->files.empty()) return reportUsage("encode", "no input file given");
  if (options->outputDir.empty() && options->files.size() > 2)
    return reportUsage("encode", "several inputs need -o DIR");
  return 0;
}

int encodeToDirectory(const Module& module, const Options& options) {
  std::error_code ec;
  fs::create_directories(options.outputDir, ec);
  if (!fs::is_directory(options.outputDir)) {
    reportError(options.outputDir, "cannot make the output folder" + (ec ? ": " + ec.message() : ""));
    return 1;
  }
  std::set<std::string> written;
  bool allGood = true;
  for (const std::string& input : options.files) {
    fs::path target = fs::path(options.outputDir) / fs::path(input).filename().replace_extension(kExtension);
    // Two inputs of the same name would write one output; the first is kept.
    if (!written.insert(target.string()).second) {
      reportError(input, "its output " + target.string() + " is already written for an earlier input");
      allGood = false;
      continue;
    }
    allGood = encodeFile(module, options, input, target.string()) && allGood;
  }
  return allGood ? 0 : 1;
}

}  // namespace

int cmdEncode(const Args& args) {
  Options options;
  int status = parseOptions(args, &options);
  if (status != 0) return status < 0 ? 0 : status;
  std::string error;
  const Module* module = loadModule(&error);
  if (!module) {
    std::fprintf(stderr, "pntg: %s\n", error.c_str());
    return 1;
  }
  if (!options.outputDir.empty()) return encodeToDirectory(*module, options);
  const std::string& input = options.files[0];
  std::string target = options.files.size() == 2 ? options.files[1]
                                                 : fs::path(input).replace_extension(kExtension).string();
  return encodeFile(*module, options, input, target) ? 0 : 1;
}

}  // namespace pntgtool
