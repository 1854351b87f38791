#include "macpaint/existing_output.h"

#include <sys/stat.h>

#include "cli/report.h"
#include "formats/image_read.h"
#include "io/file_kinds.h"
#include "io/output_file.h"

namespace pntg::tool {
namespace {

// PBM, PGM and PPM are one kind for this rule: `decode x.mac out.pnm`
// writes whichever of them fits, and a run again may pick another.
bool sameKind(const FileKind& a, const std::string& b) {
  auto netpbm = [](const std::string& name) {
    return name == "pbm" || name == "pgm" || name == "ppm" || name == "pnm";
  };
  return a.name == b || (netpbm(a.name) && netpbm(b));
}

}  // namespace

const FileKind* existingKind(const std::string& path) {
  struct stat st {};
  if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return nullptr;
  if (const FileKind* image = imageKindOf(path)) return image;
  const Module* module = loadModule();
  FileInfo info{};
  return module && probeMacPaint(*module, path, &info).empty() ? kindByName("macpaint") : nullptr;
}

std::string replacedKindProblem(const std::string& target, const std::string& written, const std::string& input) {
  if (!input.empty() && !inputProblem(input, target).empty()) return "";
  const FileKind* held = existingKind(target);
  if (!held || sameKind(*held, written)) return "";
  const FileKind* writing = kindByName(written);
  return "'" + target + "' holds a " + held->title + ", and this would replace it with a " +
         (writing ? writing->title : written) + "; give --force to replace it";
}

std::string outputProblem(const std::string& target, const std::string& written, const std::string& input, bool force) {
  std::string problem = terminalOutputProblem(target);
  if (problem.empty() && !force) problem = replacedKindProblem(target, written, input);
  return problem;
}

Option forceOption(bool* force) {
  return {"force", 'f', nullptr, "replace an existing output even when it holds an image of another kind",
          [force](const std::string&) {
            *force = true;
            return std::string();
          }};
}

}  // namespace pntg::tool
