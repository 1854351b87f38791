// pntg sheet: a contact sheet of MacPaint files, or a static HTML gallery.
//
// Inputs are files and folders; folders are walked and every file in them
// that the module's probe takes for a MacPaint file (by its content, not its
// name) is on the sheet, in the order of the paths. Each page is decoded by
// the module (files it refuses for their packed rows are salvaged), reduced
// to a grey thumbnail and labelled with its name in the tool's bitmap font.
#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "batch/batch.h"
#include "batch/input_walk.h"
#include "batch/ordered_jobs.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "cli/report.h"
#include "commands/shared_options.h"
#include "formats/image_file.h"
#include "io/output_file.h"
#include "macpaint/macpaint_details.h"
#include "macpaint/macpaint_load.h"
#include "macpaint/module.h"
#include "macpaint/salvage.h"
#include "pictures/canvas.h"
#include "pictures/gallery.h"
#include "pictures/thumbnail.h"
#include "pntg/macpaint.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kPageWidth = MACPAINT_WIDTH, kPageHeight = MACPAINT_HEIGHT;
constexpr int32_t kMinSize = 16, kDefaultSize = 144, kDefaultColumns = 6, kMaxColumns = 100;

// The sheet: tiles in rows, each a framed thumbnail with its label below.
constexpr int32_t kMargin = 16;
constexpr int32_t kGap = 16;      // between tiles, both ways
constexpr int32_t kLabelGap = 4;  // from the frame to the label
constexpr int32_t kLabelHeight = 8;

struct Options {
  int32_t columns = kDefaultColumns;
  int32_t size = kDefaultSize;  // thumbnail width; the height keeps the page's proportions
  std::string output;
  std::string htmlDir;
  unsigned jobs = 0;
  ProgressMode progress = ProgressMode::Auto;
  std::vector<std::string> inputs;
};

int32_t thumbHeight(int32_t width) { return width * kPageHeight / kPageWidth; }

// What became of one candidate.
struct Tile {
  bool macPaint = false;    // the probe took it for a MacPaint file
  std::string notMacPaint;  // why not
  Outcome outcome;
  Image thumbnail;
  GalleryEntry entry;
};

std::string displayName(const InputItem& item) { return item.path == "-" ? "standard input" : item.relative.back(); }

// Decodes one candidate and makes its thumbnail; for a gallery also writes
// its page and thumbnail and learns its form.
Tile makeTile(const Module& module, const Options& o, const InputItem& c, const std::string& stem) {
  Tile tile;
  ItemSource source(c);
  const std::string& path = source.path();
  FileInfo info{};
  tile.notMacPaint = !c.problem.empty() ? c.problem
                     : path.empty()     ? source.error()
                                        : probeMacPaint(module, path, &info);
  tile.macPaint = tile.notMacPaint.empty();
  if (!tile.macPaint) return tile;
  Image page;
  tile.outcome = decodeMacPaint(module, path, &page, true);
  if (!tile.outcome.ok) return tile;
  tile.thumbnail = thumbnailOf(page, o.size, thumbHeight(o.size));
  if (o.htmlDir.empty()) return tile;

  GalleryEntry& e = tile.entry;
  e.name = displayName(c);
  e.page = "pages/" + stem + ".png";
  e.thumbnail = "thumbs/" + stem + ".png";
  if (tile.outcome.salvaged) e.note = tile.outcome.message;
  std::vector<uint8_t> bytes;
  std::string error;
  if (readMacPaintBytes(path, &bytes, &error)) {
    FileDetails details = readDetails(bytes.data(), static_cast<uint32_t>(bytes.size()));
    e.form = formText(details);
    e.fileBytes = bytes.size();
  }
  for (const auto& [image, target] :
       {std::pair<const Image&, std::string>{page, e.page}, {tile.thumbnail, e.thumbnail}}) {
    Outcome written = writeImageFile(image, (fs::path(o.htmlDir) / target).string(), *formatByName("png"));
    if (!written.ok) {
      tile.outcome = written;
      return tile;
    }
  }
  return tile;
}

// Where the tiles of a sheet of `count` of them go, and its size (in 64
// bits: a count of files has no bound).
struct SheetLayout {
  int64_t columns, rows, pitchX, pitchY, width, height;
};

SheetLayout sheetLayout(size_t count, const Options& o) {
  SheetLayout l;
  l.columns = std::min<int64_t>(o.columns, static_cast<int64_t>(count));
  l.rows = (static_cast<int64_t>(count) + l.columns - 1) / l.columns;
  l.pitchX = o.size + 2 + kGap;
  l.pitchY = thumbHeight(o.size) + 2 + kLabelGap + kLabelHeight + kGap;
  l.width = 2 * kMargin + l.columns * l.pitchX - kGap;
  l.height = 2 * kMargin + l.rows * l.pitchY - kGap;
  return l;
}

// Why a sheet of `count` tiles cannot be written as `format`, or "": known
// from the number of files alone, so said before any of them is read.
std::string sheetTooLarge(size_t count, const Options& o, const FileFormat& format) {
  const SheetLayout l = sheetLayout(count, o);
  const bool png = &format == formatByName("png");
  const bool tooLarge = l.width * l.height > INT32_MAX || (png && std::max(l.width, l.height) > kPngMaxSide);
  if (!tooLarge) return "";
  return "a sheet of " + std::to_string(count) + " files would be " + std::to_string(l.width) + " x " +
         std::to_string(l.height) + " pixels, more than " +
         (png ? "a PNG holds (" + std::to_string(kPngMaxSide) + " rows)" : "the tool draws") +
         "; use more --columns, a smaller --size, or --html DIR";
}

Image drawSheet(const std::vector<const Tile*>& tiles, const std::vector<std::string>& names, const Options& o) {
  const int32_t n = static_cast<int32_t>(tiles.size());
  const SheetLayout l = sheetLayout(tiles.size(), o);
  const int32_t columns = int32_t(l.columns), pitchX = int32_t(l.pitchX), pitchY = int32_t(l.pitchY);
  const int32_t w = o.size, h = thumbHeight(o.size);
  Image sheet = makeCanvas(int32_t(l.width), int32_t(l.height));
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = kMargin + 1 + i % columns * pitchX, y = kMargin + 1 + i / columns * pitchY;
    paste(&sheet, tiles[size_t(i)]->thumbnail, x, y);
    frameRect(&sheet, x, y, w, h, kInk);
    drawText(&sheet, x, y + h + 1 + kLabelGap, fitText(names[size_t(i)], w), kInk);
  }
  return sheet;
}

CommandLine commandLine(Options* o) {
  constexpr int kOutputGroup = 1;
  CommandLine line{"sheet",
                   {"[OPTIONS] FILE|DIR... -o SHEET.png", "[OPTIONS] FILE|DIR... --html DIR"},
                   "Draws a contact sheet of MacPaint files: a thumbnail of each page, labelled with its file "
                   "name, in rows. Folders are walked, and every file in them that is a MacPaint file by its "
                   "content is on the sheet, in the order of the paths. Files the module refuses for their "
                   "packed rows are salvaged as 'pntg decode --salvage' does. FILE '-' is standard input. " +
                       std::string(kContainersHelp)};
  line.options = {
      {"output", 'o', "FILE", "write the sheet to FILE (.png, or .pgm, .pnm; '-' is PGM on standard output)",
       [o](const std::string& v) {
         o->output = v;
         return std::string();
       },
       kOutputGroup},
      {"html", 0, "DIR",
       "write a gallery instead: DIR/index.html with a thumbnail of each page, linked to the page as PNG, and "
       "its name, form and size; it opens from disk with no server",
       [o](const std::string& v) {
         o->htmlDir = v;
         return std::string(v.empty() ? "option '--html' needs a folder" : "");
       },
       kOutputGroup},
      {"columns", 'c', "N", "thumbnails in a row, 6 by default",
       [o](const std::string& v) { return parseIntegerOption("columns", v, 1, kMaxColumns, &o->columns); }},
      {"size", 's', "W",
       "thumbnail width in pixels, " + std::to_string(kMinSize) + " to " + std::to_string(kPageWidth) +
           " (the height keeps the page's proportions); " + std::to_string(kDefaultSize) +
           " by default, a quarter of the page",
       [o](const std::string& v) { return parseIntegerOption("size", v, kMinSize, kPageWidth, &o->size); }},
      jobsOption(&o->jobs),
  };
  addProgressOptions(&line.options, &o->progress);
  line.notes =
      "A file named on the command line that is not a MacPaint file, or that cannot be decoded, is reported; "
      "the others are still on the sheet.\n"
      "Exit status: 0 when every file is on the sheet, 1 when any failed or none was found, 2 on bad usage, 3 "
      "when nothing failed but a file was salvaged.";
  return line;
}

}  // namespace

int cmdSheet(const Args& args) {
  Options o;
  if (auto exit = parseCommandLine(commandLine(&o), args, &o.inputs)) return *exit;
  if (o.inputs.empty()) return reportUsage("sheet", "no files or folders given");
  if (o.output.empty() && o.htmlDir.empty()) return reportUsage("sheet", "give -o SHEET.png or --html DIR");
  const FileFormat* format = nullptr;
  if (!o.output.empty()) {
    std::string problem;
    format = outputFormat(o.output, {nullptr, false}, &problem);
    if (format) problem = terminalOutputProblem(o.output);
    if (!problem.empty()) return reportUsage("sheet", problem);
  } else {
    std::error_code ec;
    for (const char* sub : {"pages", "thumbs"}) fs::create_directories(fs::path(o.htmlDir) / sub, ec);
    if (ec) {
      reportError(o.htmlDir, "cannot make the folder: " + ec.message());
      return 1;
    }
  }
  const Module* module = loadModule();
  if (!module) return 1;

  const std::vector<InputItem> candidates = walkInputs(o.inputs, macPaintFiles(*module));
  if (format) {
    const std::string tooLarge = sheetTooLarge(candidates.size(), o, *format);
    if (!tooLarge.empty()) {
      reportError(o.output, tooLarge);
      return 1;
    }
  }
  // Pages are named after files, and after an entry's own name in a
  // container (its display holds the container's extension and colons).
  std::vector<std::string> paths;
  for (const InputItem& c : candidates) paths.push_back(c.container.empty() ? c.display : c.relative.back());
  std::vector<std::string> stems = galleryStems(paths);
  std::vector<Tile> tiles(candidates.size());
  Progress progress(o.progress, candidates.size());
  int worst = 0;
  std::vector<const Tile*> shown;
  std::vector<std::string> names;
  std::vector<GalleryEntry> entries;
  runOrderedJobs(
      candidates.size(), o.jobs ? o.jobs : defaultJobCount(candidates.size()),
      [&](size_t i) { tiles[i] = makeTile(*module, o, candidates[i], stems[i]); }, [](size_t) { return false; },
      [&](size_t i) {
        const Tile& t = tiles[i];
        Outcome outcome = t.macPaint ? t.outcome : Outcome::failed(t.notMacPaint);
        if (t.macPaint || candidates[i].named || !candidates[i].problem.empty()) {
          outcome.report(candidates[i].display);
          int status = outcome.exitStatus();
          if (status == 1 || worst == 0) worst = status;
        }
        if (t.macPaint && t.outcome.ok) {
          shown.push_back(&t);
          names.push_back(displayName(candidates[i]));
          entries.push_back(t.entry);
        }
        progress.fileDone(candidates[i].display);
      });
  if (shown.empty()) {
    reportError(o.inputs.size() == 1 ? o.inputs[0] : "sheet", "no MacPaint file to show");
    return 1;
  }
  Outcome written = o.htmlDir.empty() ? writeImageFile(drawSheet(shown, names, o), o.output, *format)
                                      : writeGalleryIndex(o.htmlDir, entries, o.size, thumbHeight(o.size));
  if (!written.ok) {
    written.report(o.htmlDir.empty() ? o.output : o.htmlDir);
    return 1;
  }
  return worst;
}

}  // namespace pntg::tool
