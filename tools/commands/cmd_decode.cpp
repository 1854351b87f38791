// pntg decode: MacPaint files to PNG or PBM through the module's loader.
//
// The tool is the loader's host: it prepares its own descriptor, stores
// each row its row callback receives, reads the palette the module
// attached (and deletes it, as the palette's owner), and writes the image
// only once the whole file has been decoded.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "batch/batch.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "commands/shared_options.h"
#include "formats/image_file.h"
#include "macpaint/macpaint_load.h"
#include "macpaint/module.h"
#include "macpaint/salvage.h"
#include "pntg/bitmap_desc.h"
#include "pntg/filter_api.h"
#include "pntg/os_palette.h"
#include "pntg/palette.h"
#include "pntg/status.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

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
  auto gray = [](const ColorEntry& e) { return e.red + e.green + e.blue; };
  if (gray(entries[0]) < gray(entries[1])) {
    for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(~b);
  }
}

// The module refused the file: with `salvage`, what the file's data holds
// goes into *image; otherwise the refusal is reported, with what --salvage
// would recover.
Outcome refused(int32_t status, int32_t rowsDelivered, const std::string& path, bool salvage, Image* image) {
  std::vector<uint8_t> bytes;
  std::string error;
  bool damagedData = status == 0 || status == ERR_FILE_READ;
  Salvage recovered;
  if (damagedData && readMacPaintBytes(path, &bytes, &error)) recovered = salvageBytes(bytes);
  if (salvage && recovered.macPaint && recovered.rows.bytesRecovered > 0) {
    *image = std::move(recovered.image);
    return Outcome::recovered(salvageWarning(recovered));
  }
  std::string message = loadRefusal(status, rowsDelivered, damagedData ? &recovered : nullptr);
  // The loader's 0 (a row past 72 bytes) has no name: the message names it.
  return statusName(status) ? Outcome::failed(message, status) : Outcome::failed(message);
}

// Decodes one file into *image.
Outcome decodeFile(const Module& module, const std::string& path, bool salvage, Image* image) {
  BitmapDesc bitmap;
  RowSink sink;
  int32_t status = loadThroughModule(module, path, storeRow, &sink, &bitmap);
  OsHandle palette = bitmap.hPalette;
  if (status == SUCCESS && sink.rowsStored == bitmap.height) applyPalette(sink.image, palette);
  if (palette) osDeleteObject(palette);
  if (status != SUCCESS) return refused(status, sink.rowsStored, path, salvage, image);
  if (sink.rowsStored != bitmap.height) {
    return Outcome::failed("the module delivered " + std::to_string(sink.rowsStored) + " of " +
                           std::to_string(bitmap.height) + " rows");
  }
  *image = std::move(sink.image);
  return Outcome();
}

struct Options {
  std::string outputDir;
  const FileFormat* format = nullptr;
  WriteOptions write;
  unsigned jobs = 0;  // 0: the batch default
  ProgressMode progress = ProgressMode::Auto;
  bool salvage = false;
  std::vector<std::string> files;
};

CommandLine commandLine(Options* o) {
  CommandLine line{
      "decode", {"[OPTIONS] IN [OUT]", "[OPTIONS] -o DIR IN..."}, [] {
        return "Decodes MacPaint images (bare or behind a MacBinary header, recognised by their content) to "
               "image files. IN '-' is standard input.\n"
               "\n"
               "OUT is the output file; its extension chooses the format (" +
               formatExtensions() +
               "), and '-' is standard output (PBM unless --format says otherwise). Without OUT the "
               "image goes beside IN with the extension of the format; from standard input, to "
               "standard output.";
      }};
  line.options = {
      outputDirOption(&o->outputDir, "named after the input with the extension of the format"),
      jobsOption(&o->jobs),
      formatOption(&o->format, "; png (1-bit greyscale PNG) by default, pbm is raw PBM"),
      pngLevelOption(&o->write.pngLevel),
      {"salvage", 0, nullptr,
       "decode files the module refuses as far as their data goes: rows packed as one stream across row ends, "
       "and files cut short (the missing rows come out white); a warning says how many rows were recovered",
       [o](const std::string&) {
         o->salvage = true;
         return std::string();
       }},
  };
  addProgressOptions(&line.options, &o->progress);
  line.notes =
      "A file that fails is reported on standard error and leaves no output behind; the other files are "
      "still decoded.\n"
      "Exit status: 0 when every file was decoded, 1 when any failed, 2 on bad usage, 3 when nothing failed "
      "but a file was salvaged.";
  return line;
}

Outcome convertFile(const Module& module, const Options& options, const std::string& input, const std::string& target,
                    const FileFormat& format) {
  // The target is compared with the input by identity, so that no other
  // name of the input (./IN, a link, -o into its own folder) overwrites it.
  std::string problem = inputProblem(input, target);
  if (!problem.empty()) return Outcome::failed(problem);
  Image image;
  Outcome decoded = decodeFile(module, input, options.salvage, &image);
  if (!decoded.ok) return decoded;
  Outcome written = writeImageFile(image, target, format, options.write);
  return written.ok ? decoded : written;
}

const FileFormat& defaultFormat() { return *formatByName("png"); }

int decodeToDirectory(const Module& module, const Options& options) {
  const FileFormat& format = options.format ? *options.format : defaultFormat();
  std::vector<BatchFile> files;
  if (!planBatch(options.outputDir, options.files, format.extension(), &files)) return 1;
  // Files are decoded side by side: the module serves every thread with a
  // context of its own.
  unsigned jobs = options.jobs ? options.jobs : defaultJobCount(files.size());
  Progress progress(options.progress, files.size());
  return runBatch(&files, jobs, &progress,
                  [&](const BatchFile& f) { return convertFile(module, options, f.input, f.target, format); });
}

int decodeOne(const Module& module, const Options& options) {
  const std::string& input = options.files[0];
  std::string target;
  const FileFormat* format = options.format;
  if (options.files.size() == 2) {
    target = options.files[1];
    std::string problem;
    format = outputFormat(target, {options.format, formatByName("pbm")}, &problem);
    if (!format) return reportUsage("decode", problem);
  } else {
    if (!format) format = &defaultFormat();
    target = input == "-" ? "-" : fs::path(input).replace_extension(format->extension()).string();
  }
  if (target == input && input != "-")
    return reportUsage("decode", "the output would replace the input '" + input + "'");
  Outcome outcome = guarded([&] { return convertFile(module, options, input, target, *format); });
  outcome.report(input);
  return outcome.exitStatus();
}

}  // namespace

Outcome decodeMacPaint(const Module& module, const std::string& path, Image* image, bool salvage) {
  return decodeFile(module, path, salvage, image);
}

int cmdDecode(const Args& args) {
  Options options;
  if (auto exit = parseCommandLine(commandLine(&options), args, &options.files)) return *exit;
  if (options.files.empty()) return reportUsage("decode", "no input file given");
  if (options.outputDir.empty() && options.files.size() > 2) {
    return reportUsage("decode", "several inputs need -o DIR");
  }
  const Module* module = loadModule();
  if (!module) return 1;
  return options.outputDir.empty() ? decodeOne(*module, options) : decodeToDirectory(*module, options);
}

}  // namespace pntg::tool
