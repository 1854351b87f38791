// pntg decode: MacPaint files to PNG or netpbm images through the module's
// loader (macpaint/macpaint_load.cpp); each image is written only once the
// whole file has been decoded.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "batch/batch.h"
#include "batch/input_walk.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "commands/shared_options.h"
#include "formats/image_file.h"
#include "macpaint/existing_output.h"
#include "macpaint/mac_file_facts.h"
#include "macpaint/macpaint_load.h"
#include "macpaint/module.h"
#include "pntg/macpaint.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

struct Options {
  std::string outputDir;
  const FileFormat* format = nullptr;
  WriteOptions write;
  unsigned jobs = 0;  // 0: the batch default
  ProgressMode progress = ProgressMode::Auto;
  bool salvage = false;
  bool force = false;
  std::vector<std::string> files;
};

CommandLine commandLine(Options* o) {
  CommandLine line{
      "decode", {"[OPTIONS] IN [OUT]", "[OPTIONS] -o DIR IN|FOLDER..."}, [] {
        return "Decodes MacPaint images (bare or behind a MacBinary header, recognised by their content) to "
               "image files. IN '-' is standard input. With -o DIR, folders are walked and every MacPaint "
               "file in them is decoded, its output keeping its folders below DIR. " +
               std::string(kContainersHelp) +
               " A container's entries keep their folders below DIR too; one entry decoded without -o DIR is "
               "named after it.\n"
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
      forceOption(&o->force),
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

// Decodes the MacPaint file `input` into `target`: read by its path, or
// from `bytes` when they hold it (a batch's input read whole, whose
// problems are told already). targetIsNew as in BatchFile.
Outcome convertFile(const Module& module, const Options& options, const std::string& input, const std::string& target,
                    const FileFormat& format, bool targetIsNew = false, std::span<const uint8_t> bytes = {}) {
  // The target is compared with the input by identity, so that no other
  // name of the input (./IN, a link, -o into its own folder) overwrites it;
  // a target found missing when the batch was planned cannot be the input.
  std::string problem = bytes.empty() ? inputProblem(input, targetIsNew ? std::string() : target) : "";
  if (!problem.empty()) return Outcome::failed(problem);
  Image image;
  Outcome decoded = bytes.empty() ? decodeMacPaint(module, input, &image, options.salvage)
                                  : decodeMacPaintBytes(module, bytes, &image, options.salvage);
  if (!decoded.ok) return decoded;
  WriteOptions write = options.write;
  if (bytes.empty()) keepMacFileFacts(input, &write);
  else keepMacFileFacts(bytes, &write);
  Outcome written = writeImageFile(image, target, format, write, targetIsNew);
  return written.ok ? decoded : written;
}

const FileFormat& defaultFormat() { return *formatByName("png"); }

int decodeToDirectory(const Module& module, const Options& options) {
  const FileFormat& format = options.format ? *options.format : defaultFormat();
  std::vector<BatchFile> files;
  Recogniser recogniser = macPaintFiles(module);
  recogniser.salvage = options.salvage;
  recogniser.keepsFilesOpen = true;
  if (!planBatch(options.outputDir, walkInputs(options.files, recogniser, options.outputDir), format.extension(),
                 &files))
    return 1;
  if (!options.force && !outputsReplaceable(files, format.name)) return 2;
  // Files are decoded side by side: the module serves every thread with a
  // context of its own.
  unsigned jobs = options.jobs ? options.jobs : defaultJobCount(files.size());
  Progress progress(options.progress, files.size());
  return runBatch(&files, jobs, &progress, [&](const BatchFile& f) {
    // Read at once, as far as the loader reads: the module and the file's
    // facts take the bytes from memory.
    const WholeInput input = batchInput(f, MACPAINT_MAX_FILE_BYTES);
    if (!input.problem.empty()) return Outcome::failed(input.problem);
    if (!input.bytes.empty())
      return convertFile(module, options, f.item.path, f.target, format, f.targetIsNew, input.bytes);
    return convertItem(f.item, [&](const std::string& path) {
      return convertFile(module, options, path, f.target, format, f.targetIsNew);
    });
  });
}

// The one MacPaint file of a container, or the entry named, when the input
// is one; a usage message when it holds several.
std::optional<InputItem> containerInput(const Module& module, const Options& options, int* exit) {
  if (!isContainer(options.files[0])) return std::nullopt;
  Recogniser recogniser = macPaintFiles(module);
  recogniser.salvage = options.salvage;
  std::vector<InputItem> items = walkInputs({options.files[0]}, recogniser);
  if (items.size() == 1) return std::move(items[0]);
  *exit = reportUsage("decode", "'" + options.files[0] + "' holds " + std::to_string(items.size()) +
                                    " MacPaint files: give -o DIR, or name one as CONTAINER:Folder:Name");
  return std::nullopt;
}

int decodeOne(const Module& module, const Options& options) {
  int exit = 0;
  const std::optional<InputItem> entry = containerInput(module, options, &exit);
  if (exit) return exit;
  // An entry's output is named after it, in the current folder.
  const std::string& input = entry ? entry->relative.back() : options.files[0];
  // Without OUT: beside the input with the format's extension, or from
  // standard input to standard output.
  const FileFormat* beside = options.format ? options.format : &defaultFormat();
  const std::string target = options.files.size() == 2 ? options.files[1]
                             : input == "-"            ? "-"
                                            : fs::path(input).replace_extension(beside->extension()).string();
  std::string problem;
  const FileFormat* format = outputFormat(target, {options.format}, &problem);
  if (!format) return reportUsage("decode", problem);
  if (target == input && input != "-")
    return reportUsage("decode", "the output would replace the input '" + input + "'");
  problem = outputProblem(target, format->name, input, options.force);
  if (!problem.empty()) return reportUsage("decode", problem);
  Outcome outcome = guarded([&] {
    if (!entry) return convertFile(module, options, input, target, *format);
    if (!entry->problem.empty()) return Outcome::failed(entry->problem);
    return convertItem(*entry,
                       [&](const std::string& path) { return convertFile(module, options, path, target, *format); });
  });
  outcome.report(entry ? entry->display : input);
  return outcome.exitStatus();
}

}  // namespace

int cmdDecode(const Args& args) {
  Options options;
  if (auto exit = parseCommandLine(commandLine(&options), args, &options.files)) return *exit;
  if (options.files.empty()) return reportUsage("decode", "no input file given");
  if (options.outputDir.empty() && options.files.size() > 2) {
    return reportUsage("decode", "several inputs need -o DIR");
  }
  if (options.outputDir.empty() && isFolder(options.files[0])) return reportUsage("decode", "a folder needs -o DIR");
  const Module* module = loadModule();
  if (!module) return 1;
  return options.outputDir.empty() ? decodeOne(*module, options) : decodeToDirectory(*module, options);
}

}  // namespace pntg::tool
