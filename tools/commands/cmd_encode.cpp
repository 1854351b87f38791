// pntg encode: PBM, PGM, PPM and PNG images to MacPaint files through the
// module's saver.
//
// The tool is the saver's host: it reads the image into a bitmap of the
// image's own depth, lays it out on the 576 x 720 page, and its save
// callbacks turn each row the module asks for into black and white.
#include <cstdio>
#include <filesystem>
#include <optional>

#include "batch/batch.h"
#include "batch/input_walk.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "commands/shared_options.h"
#include "formats/file_formats.h"
#include "formats/image_read.h"
#include "imaging/dither_method.h"
#include "imaging/page_layout.h"
#include "imaging/resize_method.h"
#include "imaging/tone.h"
#include "macpaint/existing_output.h"
#include "macpaint/macpaint_container.h"
#include "macpaint/macpaint_save.h"
#include "macpaint/module.h"
#include "macpaint/page_encode.h"
#include "pntg/context.h"
#include "pntg/storage.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

constexpr char kExtension[] = ".mac";
// Inputs of a batch up to this size are read whole at once; larger ones,
// whose decoding outweighs their reading, by their readers as they go.
constexpr size_t kMostBytesReadAtOnce = 1u << 20;

struct Options {
  PageChoices page;
  ProgressMode progress = ProgressMode::Auto;
  Container container = Container::MacBinary;
  unsigned jobs = 0;  // 0: the batch default
  bool force = false;
  std::string outputDir;
  std::vector<std::string> files;
};

// The file's name in its MacBinary header: the target's, or on standard
// output the input's with the extension .mac.
std::string macNameFor(const std::string& input, const std::string& target) {
  if (target != "-") return fs::path(target).filename().string();
  return input == "-" ? "untitled" : fs::path(input).filename().replace_extension(kExtension).string();
}

// Encodes one file; targetIsNew as in BatchFile. `bytes`, when not empty,
// are the input's in memory (batchInput), its problems told already.
// `progress`, when given, shows the scaling.
Outcome encodeFile(const Module& module, const Options& options, const std::string& input, const std::string& target,
                   bool targetIsNew, Progress* progress, std::span<const uint8_t> bytes = {}) {
  Image image;
  std::string error;
  // An image scaled down to the page by smoothing may be decoded smaller
  // (a JPEG at a fraction of its size).
  Reduction reduction;
  if (resizeSmooths(options.page.resize)) {
    reduction.target = [&options](int32_t width, int32_t height) {
      return scaledOnPage(options.page.layout, {width, height});
    };
  }
  // A target found missing when the batch was planned cannot be the input.
  if (!bytes.empty()
          ? !readImageBytes(bytes, &image, &error, nullptr, &reduction)
          : !readInputImage(input, targetIsNew ? std::string() : target, &image, &error, nullptr, &reduction))
    return Outcome::failed(error);
  const ImageSize inFile = sizeInFile(image, reduction);
  PageBitmap page;
  int32_t r;
  {
    LibraryProgress scaling(progress, input);
    r = pageBitmap(std::move(image), options.page, inFile, &page, &error);
  }
  if (r != SUCCESS) return Outcome::failed(error, r);
  r = saveMacPaint(module, &page.bitmap, page.asIs, page.style, target, targetIsNew, options.container,
                   macNameFor(input, target), &error);
  bmpFree(&page.bitmap);
  return r == SUCCESS ? Outcome() : Outcome::failed(error, r);
}

CommandLine commandLine(Options* o) {
  CommandLine line{
      "encode", {"[OPTIONS] IN [OUT]", "[OPTIONS] -o DIR IN|FOLDER..."}, [] {
        return "Encodes images as MacPaint files of 576 x 720 pixels, black and white, "
               "dithered once the image is on the page. Inputs are recognised by their content: " +
               readableFormats() + " (extensions " + readableExtensions() +
               "); transparency is composed on white. IN or OUT '-' is standard input or output.\n"
               "\n"
               "OUT is the output file; without it, IN with the extension .mac. An OUT named like an "
               "image the tool reads (b.png) is refused: to encode several files, give -o DIR. With -o DIR, "
               "folders are walked and every image in them is encoded, its output keeping its "
               "folders below DIR.";
      }};
  auto set = [](auto* field, auto value) {
    return [field, value](const std::string&) {
      *field = value;
      return std::string();
    };
  };
  constexpr int kLayoutGroup = 1;
  line.options = {
      outputDirOption(&o->outputDir, "named after the input with the extension .mac"),
      jobsOption(&o->jobs),
      methodOption("dither", ditherMethods(), &o->page.ditherMethod,
                   "how grey and colour become black and white; floyd by default, none for black-and-white input "
                   "(a pixel is then black when its luminance is below half):",
                   "dither method"),
      {nullptr, 0, nullptr, "layout (a 1-bit 576 x 720 image is always saved as it is):"},
      {"fit", 0, nullptr, "scale to fit inside the page keeping the aspect ratio, centred on white (the default)",
       set(&o->page.layout, PageLayout::Fit), kLayoutGroup},
      {"stretch", 0, nullptr, "stretch to the whole page", set(&o->page.layout, PageLayout::Stretch), kLayoutGroup},
      {"center", 0, nullptr, "no scaling: centre on white, cutting what does not fit",
       set(&o->page.layout, PageLayout::Center), kLayoutGroup},
      methodOption("resize", resizeMethods(), &o->page.resize,
                   "how --fit and --stretch scale the image, before it is dithered; auto by default:", "resize method"),
  };
  addToneOptions(&line.options, &o->page.tone);
  line.options.push_back({nullptr, 0, nullptr, "output:"});
  line.options.push_back(containerOption(&o->container));
  line.options.push_back(forceOption(&o->force));
  line.options.push_back({nullptr, 0, nullptr, "progress:"});
  addProgressOptions(&line.options, &o->progress);
  line.notes =
      "Each file is written beside its target and renamed over it only when it is whole, so a failure never "
      "destroys an existing file; the other inputs are still encoded. Images above 32 MB are encoded one at a "
      "time.\n"
      "Exit status: 0 when every file was encoded, 1 when any failed, 2 on bad usage.";
  return line;
}

// Parses the arguments; empty to go on, else the exit status.
std::optional<int> parseOptions(const Args& args, Options* options) {
  if (auto exit = parseCommandLine(commandLine(options), args, &options->files)) return exit;
  if (options->files.empty()) return reportUsage("encode", "no input file given");
  if (options->jobs == 0) options->jobs = defaultJobCount(options->files.size());
  if (options->outputDir.empty() && options->files.size() > 2)
    return reportUsage("encode", "several inputs need -o DIR");
  if (options->outputDir.empty() && isFolder(options->files[0])) return reportUsage("encode", "a folder needs -o DIR");
  if (options->outputDir.empty() && options->files.size() == 2) {
    const std::string problem = outputNameProblem(options->files[1], "macpaint");
    if (!problem.empty()) return reportUsage("encode", problem + "; to encode several files, give -o DIR");
  }
  return std::nullopt;
}

int encodeToDirectory(const Module& module, const Options& options) {
  std::vector<BatchFile> files;
  Recogniser recogniser = imageFiles();
  recogniser.sizesImages = true;
  recogniser.keepsFilesOpen = true;
  if (!planBatch(options.outputDir, walkInputs(options.files, recogniser, options.outputDir), kExtension, &files))
    return 1;
  if (!options.force && !outputsReplaceable(files, "macpaint")) return 2;
  // The module's entry points may be called from several threads at once.
  Progress progress(options.progress, files.size());
  return runBatch(
      &files, options.jobs, &progress,
      [&](const BatchFile& f) {
        // Read at once when small: the image's reader takes it from memory.
        const WholeInput input = batchInput(f, kMostBytesReadAtOnce);
        if (!input.problem.empty()) return Outcome::failed(input.problem);
        if (!input.bytes.empty())
          return encodeFile(module, options, f.item.path, f.target, f.targetIsNew, nullptr, input.bytes);
        return convertItem(f.item, [&](const std::string& path) {
          return encodeFile(module, options, path, f.target, f.targetIsNew, nullptr);
        });
      },
      largeInput);
}

}  // namespace

int cmdEncode(const Args& args) {
  Options options;
  if (auto exit = parseOptions(args, &options)) return *exit;
  const Module* module = loadModule();
  if (!module) return 1;
  if (!options.outputDir.empty()) return encodeToDirectory(*module, options);
  const std::string& input = options.files[0];
  // Standard input goes to standard output unless told otherwise.
  std::string target = options.files.size() == 2 ? options.files[1]
                       : input == "-"            ? "-"
                                                 : fs::path(input).replace_extension(kExtension).string();
  const std::string problem = outputProblem(target, "macpaint", input, options.force);
  if (!problem.empty()) return reportUsage("encode", problem);
  Progress progress(options.progress, 1);
  Outcome outcome = guarded([&] { return encodeFile(*module, options, input, target, false, &progress); });
  outcome.report(input);
  return outcome.ok ? 0 : 1;
}

}  // namespace pntg::tool
