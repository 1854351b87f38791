// pntg decode: MacPaint files to PNG or PBM through the module's loader.
//
// The tool is the loader's host: it prepares its own descriptor, stores
// each row its row callback receives, reads the palette the module
// attached (and deletes it, as the palette's owner), and writes the image
// only once the whole file has been decoded.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "pntg/bitmap_desc.h"
#include "pntg/filter_api.h"
#include "pntg/os_palette.h"
#include "pntg/palette.h"
#include "pntg/status.h"
#include "tools/batch.h"
#include "tools/commands.h"
#include "tools/image_write.h"
#include "tools/module.h"
#include "tools/output_file.h"
#include "tools/report.h"
#include "tools/salvage.h"

namespace pntgtool {
namespace {

namespace fs = std::filesystem;

// This is a printf format whose one %s receives formatNames(), so a literal percent sign added to
// the text must be written as %%.
constexpr char kHelpFormat[] =
    "usage: pntg decode [--format FORMAT] [--salvage] IN.mac [OUT]\n"
    "       pntg decode -o DIR [--format FORMAT] [--salvage] IN.mac...\n"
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
    "  --salvage      decode files the module refuses as far as their data goes:\n"
    "                 rows packed as one stream across row ends, and files cut\n"
    "                 short (the missing rows come out white); a warning says how\n"
    "                 many rows were recovered\n"
    "  --help         show this help\n"
    "\n"
    "A file that fails is reported on standard error and leaves no output behind;\n"
    "the other files are still decoded.\n"
    "Exit status: 0 when every file was decoded, 1 when any failed, 2 on bad usage,\n"
    "3 when nothing failed but a file was salvaged.\n";

// What the row callback stores into.
struct RowSink {
  Image image;
  int32_t rowsStored = 0;
};

// Called by the loader once per row, with the RowSink that decodeFile handed over as userData.
// Anything but SUCCESS tells the loader that the row was not taken.
int32_t PNTG_CDECL storeRow(void* userData, BitmapDesc* bitmap, const uint8_t* row, uint32_t, int32_t index,
                            int32_t count, void*) {
  auto* sink = static_cast<RowSink*>(userData);
  // The image is made on the first row, when the loader has filled in the width and height;
  // decodeFile does not know them beforehand.
  if (sink->image.pixels.empty()) sink->image = makeBilevelImage(bitmap->width, bitmap->height);
  // Rows are accepted one at a time and only inside the image, because the copy below computes its
  // place from index without a further check.
  if (index < 0 || index >= sink->image.height || count != 1) return ERR_INV_PARAM;
  // Takes exactly stride bytes from the row, so the loader's row must hold at least that many.
  std::copy_n(row, sink->image.stride, sink->image.pixels.begin() + index * sink->image.stride);
  // decodeFile compares this count with the height to notice a load that reported success but
  // delivered too few rows.
  ++sink->rowsStored;
  return SUCCESS;
}

// Pixels arrive as palette indices; the image wants 1 = black. The
// loader's palette is white, black; should it be black, white, the rows are
// inverted.
void applyPalette(Image& image, OsHandle palette) {
  ColorEntry entries[2];
  // Without two entries there is nothing to judge by, and the pixels stay as they came.
  if (palGetEntries(palette, 0, 2, entries) != 2) return;
  auto grey = [](const ColorEntry& e) { return e.red + e.green + e.blue; };
  // The sums compare brightness: entries of 0 and 765 mean index 1 is white, so every bit is
  // flipped, and a byte 0xF0 becomes 0x0F. Equal sums change nothing.
  if (grey(entries[0]) < grey(entries[1])) {
    for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(~b);
  }
}

// The module refused the file: with `salvage`, what the file's data holds
// goes into *image; otherwise the refusal is reported, with what --salvage
// would recover.
Outcome refused(int32_t status, int32_t rowsDelivered, const std::string& path, bool salvage, Image* image) {
  std::vector<uint8_t> bytes;
  std::string error;
  // Only these two statuses point at the file's data. For any other the file is not read again and
  // recovered keeps its defaults.
  bool damagedData = status == 0 || status == ERR_FILE_READ;
  Salvage recovered;
  // Runs without --salvage too, because the refusal message tells what could be recovered.
  if (damagedData && readMacPaintBytes(path, &bytes, &error)) recovered = salvageBytes(bytes);
  // Needs at least one recovered byte; otherwise the file fails even with --salvage rather than
  // giving a blank image.
  if (salvage && recovered.macPaint && recovered.rows.bytesRecovered > 0) {
    *image = std::move(recovered.image);
    return Outcome::recovered(salvageWarning(recovered));
  }
  // A null pointer tells loadRefusal that no recovery was tried, as opposed to one that found
  // nothing.
  std::string message = loadRefusal(status, rowsDelivered, damagedData ? &recovered : nullptr);
  // The loader's 0 (a row past 72 bytes) has no name: the message names it.
  return statusName(status) ? Outcome::failed(message, status) : Outcome::failed(message);
}

// Decodes one file into *image.
Outcome decodeFile(const Module& module, const std::string& path, bool salvage, Image* image) {
  std::string unreadable = inputProblem(path);
  if (!unreadable.empty()) return Outcome::failed(unreadable);
  BitmapDesc bitmap;
  RowSink sink;
  int32_t status = loadThroughModule(module, path, storeRow, &sink, &bitmap);
  OsHandle palette = bitmap.hPalette;
  // The rows are corrected only when all of them arrived, since an incomplete image is dropped
  // below anyway.
  if (status == SUCCESS && sink.rowsStored == bitmap.height) applyPalette(sink.image, palette);
  // Comes after the palette's last use and before the returns below, so a refused or short load
  // frees it too.
  if (palette) osDeleteObject(palette);
  if (status != SUCCESS) return refused(status, sink.rowsStored, path, salvage, image);
  if (sink.rowsStored != bitmap.height) {
    return Outcome::failed("the module delivered " + std::to_string(sink.rowsStored) + " of " +
                           std::to_string(bitmap.height) + " rows");
  }
  *image = std::move(sink.image);
  return Outcome();
}

Outcome writeOutput(const Image& image, const std::string& target, ImageFormat format) {
  std::string error;
  // Standard output has no temporary stage: bytes already written stay written if a later step
  // fails.
  if (target == "-") {
    // The flush is part of the test because stdio buffers, and a full disk or closed pipe may show
    // only when the buffer is emptied.
    if (!writeImage(stdout, image, format, &error) || std::fflush(stdout) != 0) {
      return Outcome::failed("cannot write to standard output: " + error);
    }
    return Outcome();
  }
  OutputFile out;
  // The chain stops at the first failure, so commit is reached only once the whole image has been
  // written to the stream.
  if (!out.open(target, &error) || !writeImage(out.stream(), image, format, &error) || !out.commit(&error)) {
    return Outcome::failed(error);
  }
  return Outcome();
}

// Decodes fully before the target is opened, so a file that cannot be decoded never touches its
// output.
Outcome convertFile(const Module& module, const std::string& input, const std::string& target, ImageFormat format,
                    bool salvage) {
  Image image;
  Outcome decoded = decodeFile(module, input, salvage, &image);
  if (!decoded.ok) return decoded;
  Outcome written = writeOutput(image, target, format);
  // On success the decode's outcome is returned, not the write's, because it may carry the salvage
  // warning. A failed write takes precedence over that warning.
  return written.ok ? decoded : written;
}

struct Options {
  std::string outputDir;
  // Null until --format is given; the two decode paths then choose their own default.
  const ImageFormatInfo* format = nullptr;
  unsigned jobs = 0;  // 0: the batch default
  bool salvage = false;
  std::vector<std::string> files;
};

// Parses the arguments; 0 to go on, otherwise the exit status.
int parseOptions(const Args& args, Options* options) {
  bool onlyFiles = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument count as files, so they are tested before the options.
    // After "--" everything does, even "--salvage".
    if (onlyFiles || a == "-" || a.empty() || a[0] != '-') {
      options->files.push_back(a);
    } else if (a == "--") {
      onlyFiles = true;
    } else if (a == "--salvage") {
      options->salvage = true;
    } else if (a == "--help" || a == "-h") {
      std::printf(kHelpFormat, formatNames().c_str());
      // Negative, so that cmdDecode can tell a finished --help from 0, which means go on.
      // Arguments after --help are not looked at.
      return -1;
    } else if (a == "-o" || a == "--output-dir" || a == "--format" || a == "-j" || a == "--jobs") {
      if (i + 1 == args.size()) return reportUsage("decode", "option '" + a + "' needs a value");
      // The next argument is taken whatever it looks like: "-o --salvage" names a directory called
      // "--salvage".
      const std::string& value = args[++i];
      if (a == "-j" || a == "--jobs") {
        options->jobs = parseJobCount(value);
        // parseJobCount gives 0 for a refused value, which leaves 0 in Options free to mean that
        // no count was asked for.
        if (options->jobs == 0) {
          return reportUsage("decode", "--jobs takes a number from 1 to " + std::to_string(kMaxJobs));
        }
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

int decodeToDirectory(const Module& module, const Options& options) {
  const ImageFormatInfo& format = options.format ? *options.format : defaultFormat();
  std::vector<BatchFile> files;
  // All targets are planned before any file is decoded, so a plan that fails ends the run with
  // nothing converted.
  if (!planBatch(options.outputDir, options.files, format.extension, &files)) return 1;
  // Files are decoded side by side: the module serves every thread with a
  // context of its own.
  unsigned jobs = options.jobs ? options.jobs : defaultJobCount(files.size());
  return runBatch(&files, jobs,
                  [&](const BatchFile& f) { return convertFile(module, f.input, f.target, format.format, options.salvage); });
}

// Expects one or two names: parseOptions refuses an empty list, and cmdDecode refuses more than
// two without -o.
int decodeOne(const Module& module, const Options& options) {
  const std::string& input = options.files[0];
  std::string target;
  const ImageFormatInfo* format = options.format;
  if (options.files.size() == 2) {
    target = options.files[1];
    // Standard output has no extension to go by, so "-" stands for pbm, and "--format png" with
    // "-" is refused just below.
    const ImageFormatInfo* named = target == "-" ? formatByName("pbm") : formatByExtension(target);
    if (!named) {
      return reportUsage("decode", "cannot tell the format of '" + target + "' from its extension (" +
                                       formatNames() + ")");
    }
    // Compares addresses, which works only while both lookups return the same table entry for a
    // format.
    if (format && format != named) {
      return reportUsage("decode", "--format " + std::string(format->name) + " does not match '" + target + "'");
    }
    format = named;
  } else {
    if (!format) format = &defaultFormat();
    // Only the last extension is replaced: "scans/pic.mac" becomes "scans/pic.png", and a name
    // without one gains it.
    target = fs::path(input).replace_extension(format->extension).string();
  }
  // Also catches a derived name: "pic.png" given alone would map onto itself.
  if (target == input) return reportUsage("decode", "the output would replace the input '" + input + "'");
  Outcome outcome = convertFile(module, input, target, format->format, options.salvage);
  outcome.report(input);
  return outcome.exitStatus();
}

}  // namespace

int cmdDecode(const Args& args) {
  Options options;
  int status = parseOptions(args, &options);
  // Turns the -1 of --help into exit status 0 and passes usage errors through.
  if (status != 0) return status < 0 ? 0 : status;
  if (options.outputDir.empty() && options.files.size() > 2) {
    return reportUsage("decode", "several inputs need -o DIR");
  }
  // Loaded only after the arguments have been accepted, so --help and usage errors do not depend
  // on the module being there.
  const Module* module = loadModule();
  if (!module) return 1;
  return options.outputDir.empty() ? decodeOne(*module, options) : decodeToDirectory(*module, options);
}

}  // namespace pntgtool
