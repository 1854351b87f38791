// pntg encode: PBM, PGM, PPM and PNG images to MacPaint files through the
// module's saver.
//
// The tool is the saver's host: it reads the image into a bitmap of the
// image's own depth, lays it out on the 576 x 720 page, and its save
// callbacks turn each row the module asks for into black and white.
#include <cstdio>
#include <filesystem>

#include "pntg/context.h"
#include "pntg/dither.h"
#include "pntg/storage.h"
#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/dither_method.h"
#include "tools/image_bitmap.h"
#include "tools/image_read.h"
#include "tools/macpaint_save.h"
#include "tools/module.h"
#include "tools/page_layout.h"
#include "tools/report.h"
#include "tools/resize_method.h"

namespace pntgtool {
namespace {

namespace fs = std::filesystem;

// Turns the command line into Options, then calls encodeFile for the single input, or for each
// input through runBatch when -o is given. In encodeFile the image becomes a bitmap, layOutPage
// works on that bitmap in place, and saveMacPaint writes it under the target name. A failure at
// any of these steps comes back as an Outcome, which decides the exit status. The module is loaded
// once, after the arguments are accepted, and is passed by reference to the encoding functions.
constexpr char kHelp[] =
    "usage: pntg encode [LAYOUT] [--resize METHOD] [--dither METHOD] [--progress]\n"
    "                   IN [OUT]\n"
    "       pntg encode -o DIR [-j N] [LAYOUT] [--resize METHOD] [--dither METHOD]\n"
    "                   [--progress] IN...\n"
    "\n"
    "Encodes PBM, PGM, PPM (plain or raw, up to 16 bits a sample) and PNG images\n"
    "(any colour type and bit depth; transparency is composed on white) as\n"
    "MacPaint files of 576 x 720 pixels, black and white, dithered once the\n"
    "image is on the page.\n"
    "\n"
    "  OUT          the output file; without it, IN with the extension .mac\n"
    "  -o DIR       write one file per input into DIR (made when missing), named\n"
    "               after the input with the extension .mac\n"
    "  --dither METHOD  how grey and colour become black and white; floyd by\n"
    "               default, none for black-and-white input (a pixel is then\n"
    "               black when its luminance is below half):\n"
    "%s"
    "layout (a 1-bit 576 x 720 image is always saved as it is):\n"
    "  --fit        scale to fit inside the page keeping the aspect ratio,\n"
    "               centred on white (the default)\n"
    "  --stretch    stretch to the whole page\n"
    "  --center     no scaling: centre on white, cutting what does not fit\n"
    "  --resize METHOD  how --fit and --stretch scale the image (favor-black\n"
    "               applies to black-and-white input; other input is scaled\n"
    "               by nearest neighbour):\n"
    "%s"
    "other options:\n"
    "  -j, --jobs N encode N files at a time with -o (default: one a processor,\n"
    "               at most 8); images above 32 MB are encoded one at a time\n"
    "  --progress   show the progress of scaling on standard error (one file at\n"
    "               a time)\n"
    "  --help       show this help\n"
    "\n"
    "Each file is written beside its target and renamed over it only when it is\n"
    "whole, so a failure never destroys an existing file; the other inputs are\n"
    "still encoded.\n"
    "Exit status: 0 when every file was encoded, 1 when any failed, 2 on bad usage.\n";

// Used both by the batch plan and by the one-file form, so outputs are named alike in either.
constexpr char kExtension[] = ".mac";

// Here -1 and 0 stand for "not given". parseOptions settles jobs, but ditherMethod can stay -1
// until encodeFile knows what kind of image it has.
struct Options {
  PageLayout layout = PageLayout::Fit;
  ResizeMethod resize = ResizeMethod::Auto;
  int32_t ditherMethod = -1;  // -1: by the kind of image
  bool progress = false;
  unsigned jobs = 0;  // 0: the batch default
  std::string outputDir;
  std::vector<std::string> files;
};

// Progress of the scaling, on one line of standard error per file.
int32_t PNTG_CDECL showProgress(int32_t percent, void* file) {
  // The carriage return draws each report over the last one; the newline comes only at 100, so
  // whatever is printed next starts on a fresh line.
  std::fprintf(stderr, "\rpntg: %s: scaling %3d%%%s", static_cast<const std::string*>(file)->c_str(), percent,
               percent == 100 ? "\n" : "");
  return 1;
}

// Encodes one file.
Outcome encodeFile(const Module& module, const Options& options, const std::string& input, const std::string& target) {
  Image image;
  std::string error;
  if (!readInputImage(input, target, &image, &error)) return Outcome::failed(error);
  BitmapDesc bitmap;
  int32_t r = bitmapFromImage(image, &bitmap);
  if (r != SUCCESS) return Outcome::failed("cannot hold the image in memory", r);
  // Has to come before image is reset below, since it reads image.layout. Without --dither a
  // Bilevel image gets DITHER_NONE and a Gray8 one DITHER_FLOYD; a method given by the user wins
  // even for Bilevel input.
  const int32_t method = options.ditherMethod >= 0 ? options.ditherMethod
                         : image.layout == PixelLayout::Bilevel ? DITHER_NONE
                                                                : DITHER_FLOYD;
  // Dropping the source pixels before the page is laid out keeps the peak memory down.
  image = Image();  // the bitmap holds the pixels now
  bool asIs = false;
  // The cast only satisfies the void* parameter; showProgress reads the name back as const.
  if (options.progress) ctxSetStatusCallback(showProgress, const_cast<std::string*>(&input));
  r = layOutPage(&bitmap, options.layout, options.resize, &asIs);
  // Cleared before r is checked, so that neither outcome leaves the callback holding a pointer to
  // this call's input.
  ctxSetStatusCallback(nullptr, nullptr);
  if (r != SUCCESS) {
    bmpFree(&bitmap);
    return Outcome::failed("cannot lay the image out on the page", r);
  }
  r = saveMacPaint(module, &bitmap, asIs, method, target, &error);
  // Freed whether or not the save worked; r and error already hold the result. Once
  // bitmapFromImage has succeeded, every return must free the bitmap first.
  bmpFree(&bitmap);
  return r == SUCCESS ? Outcome() : Outcome::failed(error, r);
}

// Images whose pixels take more than this are encoded alone, so that several
// large ones never need memory at the same time.
constexpr uint64_t kSharedBytes = 32u << 20;

// Parses the arguments; 0 to go on, -1 after --help, otherwise the exit status.
int parseOptions(const Args& args, Options* options) {
  bool onlyFiles = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An empty argument counts as a file name, and testing for it first keeps a[0] meaningful. A
    // lone "-" is not a file here: it matches no option below and is refused as unknown.
    if (onlyFiles || a.empty() || a[0] != '-') {
      options->files.push_back(a);
    } else if (a == "--") {
      onlyFiles = true;
    } else if (a == "--help" || a == "-h") {
      // The arguments must follow the order of the two %s in kHelp: dither methods, then resize
      // methods. Any literal percent sign added to that text has to be doubled.
      std::printf(kHelp, ditherMethodHelp(17).c_str(), resizeMethodHelp(17).c_str());
      return -1;
    } else if (a == "--fit") {
      options->layout = PageLayout::Fit;
    } else if (a == "--stretch") {
      options->layout = PageLayout::Stretch;
    } else if (a == "--center" || a == "--centre") {
      options->layout = PageLayout::Center;
    } else if (a == "--dither") {
      if (i + 1 == args.size()) return reportUsage("encode", "option '--dither' needs a method (" + ditherMethodNames() + ")");
      // The next argument is taken as the value even if it starts with a dash. A negative result
      // must be refused at once, because later it would read as "by the kind of image".
      options->ditherMethod = ditherMethodByName(args[++i]);
      if (options->ditherMethod < 0)
        return reportUsage("encode", "unknown dither method '" + args[i] + "' (" + ditherMethodNames() + ")");
    } else if (a == "--resize") {
      if (i + 1 == args.size()) return reportUsage("encode", "option '--resize' needs a method (" + resizeMethodNames() + ")");
      std::optional<ResizeMethod> method = resizeMethodByName(args[++i]);
      if (!method) return reportUsage("encode", "unknown resize method '" + args[i] + "' (" + resizeMethodNames() + ")");
      options->resize = *method;
    } else if (a == "--progress") {
      options->progress = true;
    } else if (a == "-o" || a == "--output-dir") {
      if (i + 1 == args.size()) return reportUsage("encode", "option '" + a + "' needs a folder");
      options->outputDir = args[++i];
    } else if (a == "-j" || a == "--jobs") {
      // A missing value is passed on as an empty string instead of getting a message of its own.
      // As 0 is refused here, jobs is still 0 after the loop only when the option was not given.
      options->jobs = parseJobCount(i + 1 < args.size() ? args[++i] : "");
      if (options->jobs == 0) {
        return reportUsage("encode", "option '" + a + "' needs a number from 1 to " + std::to_string(kMaxJobs));
      }
    } else {
      return reportUsage("encode", "unknown option '" + a + "'");
    }
  }
  if (options->files.empty()) return reportUsage("encode", "no input file given");
  // Progress lines of several files at once would run into each other.
  if (options->progress) options->jobs = 1;
  // Runs after the progress rule, so --progress keeps its single job, even against an explicit -j
  // 4.
  if (options->jobs == 0) options->jobs = defaultJobCount(options->files.size());
  // Without -o, two names mean IN OUT, so three or more are ambiguous. With -o, the same two names
  // are both inputs.
  if (options->outputDir.empty() && options->files.size() > 2)
    return reportUsage("encode", "several inputs need -o DIR");
  return 0;
}

// Nothing is encoded if the plan fails. The callbacks hold module and options by reference, and
// both outlive the runBatch call.
int encodeToDirectory(const Module& module, const Options& options) {
  std::vector<BatchFile> files;
  if (!planBatch(options.outputDir, options.files, kExtension, &files)) return 1;
  // The module's entry points may be called from several threads at once.
  return runBatch(
      &files, options.jobs,
      [&](const BatchFile& f) { return encodeFile(module, options, f.input, f.target); },
      [](const BatchFile& f) { return imageBytes(f.input) > kSharedBytes; });
}

}  // namespace

// Maps the -1 that parseOptions returns after --help to exit status 0 and passes usage errors
// through. Both return before loadModule, so help works without the module.
int cmdEncode(const Args& args) {
  Options options;
  int status = parseOptions(args, &options);
  if (status != 0) return status < 0 ? 0 : status;
  const Module* module = loadModule();
  if (!module) return 1;
  if (!options.outputDir.empty()) return encodeToDirectory(*module, options);
  const std::string& input = options.files[0];
  // Only the last extension is replaced and the folder is kept: art/cat.v2.png becomes
  // art/cat.v2.mac.
  std::string target = options.files.size() == 2 ? options.files[1]
                                                 : fs::path(input).replace_extension(kExtension).string();
  Outcome outcome = encodeFile(*module, options, input, target);
  outcome.report(input);
  return outcome.ok ? 0 : 1;
}

}  // namespace pntgtool
