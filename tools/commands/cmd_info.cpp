// pntg info FILE...: describes MacPaint files through the module's probe
// and loader. The tool opens each file itself and hands the module the
// handle with its own I/O functions; --verbose and --json add what the
// file's headers and packed rows hold.
#include <cstdio>
#include <vector>

#include "batch/input_walk.h"
#include "cli/commands.h"
#include "cli/report.h"
#include "cli/terminal_text.h"
#include "macpaint/macpaint_details.h"
#include "macpaint/module.h"
#include "macpaint/salvage.h"
#include "pntg/macpaint.h"
#include "pntg/os_palette.h"

namespace pntg::tool {
namespace {

// Reports what each named file holds, as a line, a block of text or a JSON object. cmdInfo expands
// the arguments into items, and describe turns each one into a Description that the printers read
// without opening the file again. A Description keeps two kinds of failure apart: error means the
// file could not be described as a MacPaint image, refusal that it is one whose rows the module
// will not decode. Just the first affects the exit status. The module supplies the basic facts and
// the row count, while a separate reading of the bytes supplies the details.
enum class Style { Line, Verbose, Json };

// The callbacks overwrite the caller's style through the pointer, so it must stay alive while the
// arguments are parsed.
CommandLine commandLine(Style* style) {
  return {"info",
          {"[OPTIONS] FILE|FOLDER..."},
          "Tells for each FILE whether it is a MacPaint image and describes it:\n"
          "  NAME: MacPaint image, 576 x 720, 1 bit per pixel, Run Length\n"
          "followed by '; will not decode: REASON' when the module refuses its rows ('pntg decode --salvage' "
          "recovers what such files hold). Both bare MacPaint files and files behind a MacBinary header are "
          "recognised, by their content. Folders are walked and every MacPaint file in them is described. FILE "
          "'-' is standard input. " +
              std::string(kContainersHelp) +
              " --verbose and --json add the container and the entry's inner path, and the Finder type, creator "
              "and dates the container keeps.",
          {
              {"verbose", 'v', nullptr,
               "also the form (bare, MacBinary I, II or III and its CRC), the MacBinary name, type, creator, "
               "dates and fork lengths, the MacPaint version, whether fill patterns are present, how the rows "
               "are packed, trailing bytes, how many rows decode and the share of black pixels",
               [style](const std::string&) {
                 *style = Style::Verbose;
                 return std::string();
               },
               1},
              {"json", 0, nullptr, "the same as --verbose, as a JSON array with one object a file",
               [style](const std::string&) {
                 *style = Style::Json;
                 return std::string();
               },
               1},
          },
          "Exit status: 0 when every file is a MacPaint image (whether or not its rows decode), 1 when any is "
          "not or cannot be read, 2 on bad usage."};
}

// What is known of one file.
struct Description {
  // The name to show, which need not be the path that is opened; describe gets that from
  // ItemSource.
  std::string path;
  std::string container, entry;     // for an entry of a container: where it lies (input_item.h)
  std::optional<MacFileFacts> mac;  // what its container said of it
  std::string error;                // why it is not described as a MacPaint image; "" when it is
  // Filled by the probe, so it has meaning only while error is empty.
  FileInfo info{};
  int32_t rowsDecoded = 0;  // by the module
  std::string refusal;      // why the module will not decode it; "" when it does
  // Filled when the rows were refused or more than the plain line is wanted, and then only if the
  // bytes could be read.
  FileDetails details;
};

// Called by the loader for its rows. It ignores the pixels and counts in the int32_t behind
// userData, and returning SUCCESS lets the load go on to the next row.
int32_t PNTG_CDECL countRow(void* userData, BitmapDesc*, const uint8_t*, uint32_t, int32_t, int32_t, void*) {
  ++*static_cast<int32_t*>(userData);
  return SUCCESS;
}

// Goes from the item's own problem to its source, the probe and the load. Each of the first three
// ends the description with error set; a failed load does not, and becomes a refusal.
Description describe(const Module& module, const InputItem& item, Style style) {
  Description d;
  d.path = item.display;
  d.container = item.container;
  d.entry = item.entry;
  d.mac = item.mac;
  d.error = item.problem;
  if (!d.error.empty()) return d;
  // Lives to the end of the function because its path is used three times: by the probe, the
  // loader and the reading of the details.
  ItemSource source(item);
  const std::string& path = source.path();
  d.error = path.empty() ? source.error() : probeMacPaint(module, path, &d.info);
  if (!d.error.empty()) return d;
  BitmapDesc bitmap;
  // Loads the whole picture just to learn whether and how far it decodes. After a failure the
  // counter still holds the rows delivered before it.
  int32_t status = loadThroughModule(module, path, countRow, &d.rowsDecoded, &bitmap);
  // The palette that comes with the bitmap is released here, ahead of the status check, so that a
  // failed load frees it too.
  if (bitmap.hPalette) osDeleteObject(bitmap.hPalette);
  // A file that decodes needs no second reading for the plain line. A refused one does in any
  // style, since the reason draws on what salvage finds.
  if (status != SUCCESS || style != Style::Line) {
    std::vector<uint8_t> bytes;
    std::string error;
    bool read = readMacPaintBytes(path, &bytes, &error);
    if (read) d.details = readDetails(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (status != SUCCESS) {
      Salvage salvage;
      if (read) salvage = salvageBytes(bytes);
      // Null tells loadRefusal that there is no salvage result, as opposed to one that recovered
      // nothing.
      d.refusal = loadRefusal(status, d.rowsDecoded, read ? &salvage : nullptr);
    }
  }
  return d;
}

std::string summary(const Description& d) {
  char line[160];
  std::snprintf(line, sizeof line, "MacPaint image, %d x %d, %d bit%s per pixel, %s", d.info.width, d.info.height,
                d.info.bitsPerPixel, d.info.bitsPerPixel == 1 ? "" : "s", d.info.compression);
  // The refusal is joined as a string because its length is not bounded by the buffer above.
  return d.refusal.empty() ? line : std::string(line) + "; will not decode: " + d.refusal;
}

std::string dateText(uint32_t seconds) { return seconds ? macDateText(seconds) : "unset"; }

std::string packingText(const FileDetails& f) {
  switch (f.packing) {
    case Packing::Rows: return "row by row";
    case Packing::Stream:
      return "as one stream across rows (" + std::to_string(f.crossings) + " packets cross a row end)";
    // Rows count from 0 here: with 300 recovered, rows 0 to 299, the text names row 300.
    default: return "truncated: the data ends in row " + std::to_string(f.rowsRecovered);
  }
}

// The share is of the full 576 x 720 = 414720 pixels, even when fewer rows were recovered. With
// 41472 black pixels it is 0.1, shown as 10.0% by printVerbose and 0.1000 by printJson.
double blackShare(const FileDetails& f) {
  constexpr double kPixels = static_cast<double>(MACPAINT_WIDTH) * static_cast<double>(MACPAINT_HEIGHT);
  return static_cast<double>(f.blackPixels) / kPixels;
}

void printVerbose(const Description& d) {
  const FileDetails& f = d.details;
  std::printf("%s: %s\n", terminalSafe(d.path).c_str(), summary(d).c_str());
  // Without details, as when the bytes could not be read, the summary has to be enough.
  if (!f.macPaint) return;
  if (!d.container.empty()) {
    std::printf("  container:       %s\n", terminalSafe(d.container).c_str());
    std::printf("  entry:           %s\n", terminalSafe(d.entry).c_str());
  }
  if (d.mac && !d.mac->type.empty()) {
    std::printf("  Finder:          type %s, creator %s, created %s, modified %s\n", terminalSafe(d.mac->type).c_str(),
                terminalSafe(d.mac->creator).c_str(), dateText(d.mac->created).c_str(),
                dateText(d.mac->modified).c_str());
  }
  std::printf("  form:            %s\n", formText(f).c_str());
  if (f.macBinary) {
    const MacBinaryDetails& m = f.macBinaryHeader;
    std::printf("  name:            %s\n", terminalSafe(m.name).c_str());
    std::printf("  type, creator:   %s, %s\n", m.type.c_str(), m.creator.c_str());
    std::printf("  created:         %s\n", dateText(m.created).c_str());
    std::printf("  modified:        %s\n", dateText(m.modified).c_str());
    // What follows the header in the file, to set against the length the header claims. A file of
    // 10128 bytes with a 128-byte header holds 10000, so a claimed 12000 is printed with that
    // note. The subtraction is unsigned and relies on the file being no shorter than its header.
    uint32_t held = f.fileBytes - MACBINARY_HEADER_BYTES;
    // The joined text is a temporary that lasts until the end of this call, so its c_str() must
    // not be kept for later.
    std::printf("  data fork:       %u bytes%s\n", m.dataForkBytes,
                m.dataForkBytes > held ? (" (the file holds " + std::to_string(held) + ")").c_str() : "");
    std::printf("  resource fork:   %u bytes\n", m.resourceForkBytes);
  }
  std::printf("  patterns:        %s\n", f.patterns ? "present (38 fill patterns)" : "none (all zero)");
  std::printf("  packing:         %s\n", packingText(f).c_str());
  std::printf("  trailing bytes:  %u\n", f.trailingBytes);
  std::printf("  rows decoded:    %d of 720", d.rowsDecoded);
  // The line is left open for this addition; the newline that ends it opens the next printf.
  if (d.rowsDecoded < MACPAINT_HEIGHT) std::printf(" (%d with --salvage)", f.rowsRecovered);
  std::printf("\n  black pixels:    %.1f%%\n", 100.0 * blackShare(f));
}

// Gives a quoted string or a bare null, so the formats must not put quotes around it.
std::string jsonDate(uint32_t seconds) { return seconds ? jsonString(macDateText(seconds)) : "null"; }

// printJson puts these words between quotes without escaping them, so they must stay free of
// quotes and backslashes.
const char* packingName(Packing p) {
  switch (p) {
    case Packing::Rows: return "rows";
    case Packing::Stream: return "stream";
    default: return "truncated";
  }
}

// Writes one element of the array. JSON allows no comma after the final element, so the caller has
// to say which one is last.
void printJson(const Description& d, bool last) {
  std::printf("  {\"file\": %s, ", jsonString(d.path).c_str());
  if (!d.container.empty())
    std::printf("\"container\": %s, \"entry\": %s, ", jsonString(d.container).c_str(), jsonString(d.entry).c_str());
  if (d.mac && !d.mac->type.empty())
    std::printf("\"finder\": {\"type\": %s, \"creator\": %s, \"created\": %s, \"modified\": %s}, ",
                jsonString(d.mac->type).c_str(), jsonString(d.mac->creator).c_str(), jsonDate(d.mac->created).c_str(),
                jsonDate(d.mac->modified).c_str());
  // An undescribed file closes its object here, after any container and Finder facts, which do not
  // depend on the probe.
  if (!d.error.empty()) {
    std::printf("\"macpaint\": false, \"error\": %s}%s\n", jsonString(d.error).c_str(), last ? "" : ",");
    return;
  }
  const FileDetails& f = d.details;
  std::printf("\"macpaint\": true, \"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, \"compression\": %s,\n",
              d.info.width, d.info.height, d.info.bitsPerPixel, jsonString(d.info.compression).c_str());
  std::printf("   \"form\": \"%s\", ", f.macBinary ? "macbinary" : "bare");
  if (f.macBinary) {
    const MacBinaryDetails& m = f.macBinaryHeader;
    std::printf(
        "\"macbinary\": {\"version\": %d, \"crc\": \"%s\", \"name\": %s, \"type\": %s, \"creator\": %s, "
        "\"created\": %s, \"modified\": %s, \"dataForkBytes\": %u, \"resourceForkBytes\": %u},\n   ",
        m.version, crcText(m.crc), jsonString(m.name).c_str(), jsonString(m.type).c_str(),
        jsonString(m.creator).c_str(), jsonDate(m.created).c_str(), jsonDate(m.modified).c_str(), m.dataForkBytes,
        m.resourceForkBytes);
  } else {
    // The key is written for bare files too, so a reader finds it in every described file.
    std::printf("\"macbinary\": null, ");
  }
  std::printf("\"version\": %u, \"patterns\": %s, \"packing\": \"%s\", \"crossings\": %u, \"trailingBytes\": %u,\n",
              f.version, f.patterns ? "true" : "false", packingName(f.packing), f.crossings, f.trailingBytes);
  // decodes and refusal both come from the refusal text, so they cannot contradict each other.
  std::printf(
      "   \"rowsDecoded\": %d, \"rowsRecovered\": %d, \"decodes\": %s, \"refusal\": %s, \"blackShare\": %.4f}%s\n",
      d.rowsDecoded, f.rowsRecovered, d.refusal.empty() ? "true" : "false",
      d.refusal.empty() ? "null" : jsonString(d.refusal).c_str(), blackShare(f), last ? "" : ",");
}

}  // namespace

int cmdInfo(const Args& args) {
  std::vector<std::string> files;
  Style style = Style::Line;
  if (auto exit = parseCommandLine(commandLine(&style), args, &files)) return *exit;
  if (files.empty()) return reportUsage("info", "no files given");
  // Loaded ahead of the walk, because the recogniser that picks files out of folders needs the
  // module.
  const Module* module = loadModule();
  if (!module) return 1;
  const std::vector<InputItem> items = walkInputs(files, macPaintFiles(*module));
  bool allGood = true;
  // The brackets stand outside the loop, so a walk that finds nothing still prints a valid, empty
  // array.
  if (style == Style::Json) std::printf("[\n");
  for (size_t i = 0; i < items.size(); ++i) {
    Description d = describe(*module, items[i], style);
    // A refusal is left out on purpose of the status: a MacPaint file with damaged rows still
    // counts as good.
    allGood = allGood && d.error.empty();
    if (style == Style::Json) {
      // In JSON an error becomes part of the array, so this test comes before the one that reports
      // errors apart.
      printJson(d, i + 1 == items.size());
    } else if (!d.error.empty()) {
      reportError(d.path, d.error);
    } else if (style == Style::Verbose) {
      printVerbose(d);
    } else {
      std::printf("%s: %s\n", terminalSafe(d.path).c_str(), summary(d).c_str());
    }
  }
  if (style == Style::Json) std::printf("]\n");
  return allGood ? 0 : 1;
}

}  // namespace pntg::tool
