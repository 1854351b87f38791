// pntg decode: MacPaint files to PNG or PBM through the module's loader.
//
// The tool is the loader's host: it prepares its own descriptor, stores
// each row its row callback receives, reads the palette the module
// attached (and deletes it, as the palette's owner), and writes the image
// only once the whole file has been decoded.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <thread>

#include "pntg/bitmap_desc.h"
#include "pntg/filter_api.h"
#include "pntg/os_palette.h"
#include "pntg/palette.h"
#include "tools/commands.h"
#include "tools/host_io.h"
#include "tools/image_write.h"
#include "tools/module.h"
#include "tools/output_file.h"
#include "tools/report.h"

namespace pntgtool {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxDefaultJobs = 8;
constexpr unsigned long kMaxJobs = 256;

constexpr char kHelpFormat[] =
    "usage: pntg decode [--format FORMAT] IN.mac [OUT]\n"
    "       pntg decode -o DIR [--format FORMAT] IN.mac...\n"
    "\n"
    "Decodes MacPaint images (bare or behind a MacBinary header) to image files.\n"
    "\n"
    "  OUT            the output file; its extension chooses the format (.png or\n"
    "                 .pbm), and '-' writes PBM to standard output. Without OUT\n"
    "                 the image goes beside IN with the extension of FORMAT.\n"
    "  -o DIR         write one file per input into DIR (made when missing),\n"
    "                 named after the input with the extension of FORMAT\n"
    "  -j, --jobs N   with -o, decode N files at a time (default: one a core, at\n"
    "                 most 8)\n"
    "  --format FORMAT  %s; png (1-bit greyscale PNG) by default, pbm is raw PBM\n"
    "  --help         show this help\n"
    "\n"
    "A file that fails is reported on standard error and leaves no output behind;\n"
    "the other files are still decoded.\n"
    "Exit status: 0 when every file was decoded, 1 when any failed, 2 on bad usage.\n";

// What the row callback stores into.
struct RowSink {
  Image image;
  int32_t rowsStored = 0;
};

int32_t PNTG_CDECL storeRow(void* userData, BitmapDesc* bitmap, const uint8_t* row, uint32_t, int32_t index,
                            int32_t count, void*) {
  auto* sink = static_cast<RowSink*>(userData);
  if (sink->image.pixels.empty()) sink->image = makeBilevelImage(bitmap->width, bitmap->height);
  if (index < 0 || index >= sink->image.height || count != 1) return ERR_INV_PARAM;
  std::copy_n(row, sink->image.stride, sink->image.pixels.begin() + index * sink->image.stride);
  ++sink->rowsStored;
  return SUCCESS;
}

// Pixels arrive as palette indices; the image wants 1 = black. The
// loader's palette is white, black; should it be black, white, the rows are
// inverted.
void applyPalette(Image& image, OsHandle palette) {
  ColorEntry entries[2];
  if (palGetEntries(palette, 0, 2, entries) != 2) return;
  auto grey = [](const ColorEntry& e) { return e.red + e.green + e.blue; };
  if (grey(entries[0]) < grey(entries[1])) {
    for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(~b);
  }
}

// The loader's failure in words.
std::string loadFailure(int32_t status, int32_t rowsStored) {
  switch (status) {
    case 0:
      return "corrupt image data: row " + std::to_string(rowsStored) + " packs to more than 576 pixels";
    case ERR_FILE_FORMAT: return "not a MacPaint file";
    case ERR_FILE_READ: return "truncated or unreadable MacPaint file";
    case ERR_FILE_OPEN: return "cannot open";
    case ERR_NOMEM: return "out of memory";
    default: return "cannot be decoded";
  }
}

// Why a file failed, reported once the file's turn comes, so that the
// messages of files decoded side by side come out in the order given.
struct Problem {
  std::string message;
  std::optional<int32_t> status;  // the module's status, when it gave one

  void report(const std::string& file) const {
    if (status) reportStatus(file, message, *status);
    else reportError(file, message);
  }
};

// Decodes one file into *image.
std::optional<Problem> decodeFile(const Module& module, const std::string& path, Image* image) {
  std::string unreadable = inputProblem(path);
  if (!unreadable.empty()) return Problem{unreadable, std::nullopt};
  BitmapDesc bitmap;
  bmpInit(&bitmap, 0, 0, 0);
  bitmap.bitsPerPixel = 1;  // the depth the rows are stored at; the loader sets the rest
  RowSink sink;
  HostSettings settings = hostSettings();
  LoadParams params{};
  params.fileName = path.c_str();
  params.bitmap = &bitmap;
  params.rowCallback = storeRow;
  params.userData = &sink;
  params.settings = &settings;
  int32_t status = module.load(&params);
  OsHandle palette = bitmap.hPalette;
  if (status == SUCCESS && sink.rowsStored == bitmap.height) applyPalette(sink.image, palette);
  if (palette) osDeleteObject(palette);
  if (status != SUCCESS) return Problem{loadFailure(status, sink.rowsStored), status};
  if (sink.rowsStored != bitmap.height) {
    return Problem{"the module delivered " + std::to_string(sink.rowsStored) + " of " +
                       std::to_string(bitmap.height) + " rows",
                   std::nullopt};
  }
  *image = std::move(sink.image);
  return std::nullopt;
}

std::optional<Problem> writeOutput(const Image& image, const std::string& target, ImageFormat format) {
  std::string error;
  if (target == "-") {
    if (!writeImage(stdout, image, format, &error) || std::fflush(stdout) != 0) {
      return Problem{"cannot write to standard output: " + error, std::nullopt};
    }
    return std::nullopt;
  }
  OutputFile out;
  if (!out.open(target, &error) || !writeImage(out.stream(), image, format, &error) || !out.commit(&error)) {
    return Problem{error, std::nullopt};
  }
  return std::nullopt;
}

std::optional<Problem> convertFile(const Module& module, const std::string& input, const std::string& target,
                                   ImageFormat format) {
  Image image;
  std::optional<Problem> problem = decodeFile(module, input, &image);
  return problem ? problem : writeOutput(image, target, format);
}

struct Options {
  std::string outputDir;
  const ImageFormatInfo* format = nullptr;
  unsigned jobs = 0;  // 0: one a core, at most kMaxDefaultJobs
  std::vector<std::string> files;
};

// Parses the arguments; 0 to go on, otherwise the exit status.
int parseOptions(const Args& args, Options* options) {
  bool onlyFiles = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyFiles || a == "-" || a.empty() || a[0] != '-') {
      options->files.push_back(a);
    } else if (a == "--") {
      onlyFiles = true;
    } else if (a == "--help" || a == "-h") {
      std::printf(kHelpFormat, formatNames().c_str());
      return -1;
    } else if (a == "-o" || a == "--output-dir" || a == "--format" || a == "-j" || a == "--jobs") {
      if (i + 1 == args.size()) return reportUsage("decode", "option '" + a + "' needs a value");
      const std::string& value = args[++i];
      if (a == "-j" || a == "--jobs") {
        char* end = nullptr;
        unsigned long jobs = std::strtoul(value.c_str(), &end, 10);
        if (value.empty() || *end || jobs < 1 || jobs > kMaxJobs) {
          return reportUsage("decode", "--jobs takes a number from 1 to " + std::to_string(kMaxJobs));
        }
        options->jobs = static_cast<unsigned>(jobs);
      } else if (a == "--format") {
        options->format = formatByName(value);
        if (!options->format) return reportUsage("decode", "unknown format '" + value + "' (" + formatNames() + ")");
      } else {
        options->outputDir = value;
      }
    } else {
      return reportUsage("decode", "unknown option '" + a + "'");
    }
  }
  if (options->files.empty()) return reportUsage("decode", "no input file given");
  return 0;
}

const ImageFormatInfo& defaultFormat() { return *formatByName("png"); }

// Files decoded side by side: the module serves every thread with a
// context of its own.
unsigned defaultJobs(size_t files) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>({files, cores, kMaxDefaultJobs}));
}

int decodeToDirectory(const Module& module, const Options& options) {
  std::error_code ec;
  fs::create_directories(options.outputDir, ec);
  if (!fs::is_directory(options.outputDir)) {
    reportError(options.outputDir, "cannot make the output folder" + (ec ? ": " + ec.message() : ""));
    return 1;
  }
  const ImageFormatInfo& format = options.format ? *options.format : defaultFormat();

  struct Job {
    std::string input, target;
    std::optional<Problem> problem;
    bool done = false;
  };
  std::vector<Job> jobs;
  std::set<std::string> targets;
  for (const std::string& input : options.files) {
    Job job;
    job.input = input;
    job.target = (fs::path(options.outputDir) / fs::path(input).filename().replace_extension(format.extension)).string();
    // Two inputs of the same name would write one output; the first is kept.
    if (!targets.insert(job.target).second) {
      job.problem = Problem{"its output " + job.target + " is already written for an earlier input", std::nullopt};
      job.done = true;
    }
    jobs.push_back(std::move(job));
  }

  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next++) < jobs.size();) {
      if (!jobs[i].done) jobs[i].problem = convertFile(module, jobs[i].input, jobs[i].target, format.format);
    }
  };
  unsigned threadCount = options.jobs ? options.jobs : defaultJobs(jobs.size());
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threadCount; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& t : helpers) t.join();

  bool allGood = true;
  for (const Job& job : jobs) {
    if (job.problem) job.problem->report(job.input);
    allGood = allGood && !job.problem;
  }
  return allGood ? 0 : 1;
}

int decodeOne(const Module& module, const Options& options) {
  const std::string& input = options.files[0];
  std::string target;
  const ImageFormatInfo* format = options.format;
  if (options.files.size() == 2) {
    target = options.files[1];
    const ImageFormatInfo* named = target == "-" ? formatByName("pbm") : formatByExtension(target);
    if (!named) {
      return reportUsage("decode", "cannot tell the format of '" + target + "' from its extension (" +
                                       formatNames() + ")");
    }
    if (format && format != named) {
      return reportUsage("decode", "--format " + std::string(format->name) + " does not match '" + target + "'");
    }
    format = named;
  } else {
    if (!format) format = &defaultFormat();
    target = fs::path(input).replace_extension(format->extension).string();
  }
  if (target == input) return reportUsage("decode", "the output would replace the input '" + input + "'");
  std::optional<Problem> problem = convertFile(module, input, target, format->format);
  if (problem) problem->report(input);
  return problem ? 1 : 0;
}

}  // namespace

int cmdDecode(const Args& args) {
  Options options;
  int status = parseOptions(args, &options);
  if (status != 0) return status < 0 ? 0 : status;
  if (options.outputDir.empty() && options.files.size() > 2) {
    return reportUsage("decode", "several inputs need -o DIR");
  }
  std::string error;
  const Module* module = loadModule(&error);
  if (!module) {
    std::fprintf(stderr, "pntg: %s\n", error.c_str());
    return 1;
  }
  return options.outputDir.empty() ? decodeOne(*module, options) : decodeToDirectory(*module, options);
}

}  // namespace pntgtool
