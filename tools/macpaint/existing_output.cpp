#include "macpaint/existing_output.h"

#include <sys/stat.h>

#include "cli/report.h"
#include "formats/image_read.h"
#include "io/output_file.h"

namespace pntg::tool {
namespace {

// Any format by its name, MacPaint included.
const FileFormat* formatNamed(const std::string& name) {
  for (const FileFormat& format : fileFormats())
    if (format.name == name) return &format;
  return nullptr;
}

// The netpbm formats are one kind for this rule: `decode x.mac out.pnm`
// writes whichever of PBM, PGM and PPM fits, and a run again may pick
// another.
bool sameKind(const FileFormat& held, const FileFormat* written) {
  return written && std::string(held.family) == written->family;
}

}  // namespace

const FileFormat* existingKind(const std::string& path) {
  struct stat st {};
  if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return nullptr;
  if (const FileFormat* image = imageFormatOf(path)) return image;
  const Module* module = loadModule();
  FileInfo info{};
  return module && probeMacPaint(*module, path, &info).empty() ? formatNamed("macpaint") : nullptr;
}

std::string replacedKindProblem(const std::string& target, const std::string& written, const std::string& input) {
  if (!input.empty() && !inputProblem(input, target).empty()) return "";
  const FileFormat* held = existingKind(target);
  const FileFormat* writing = formatNamed(written);
  if (!held || sameKind(*held, writing)) return "";
  return "'" + target + "' holds a " + held->title + ", and this would replace it with a " +
         (writing ? writing->title : written) + "; give --force to replace it";
}

std::string outputProblem(const std::string& target, const std::string& written, const std::string& input, bool force) {
  std::string problem = terminalOutputProblem(target);
  if (problem.empty() && !force) problem = replacedKindProblem(target, written, input);
  return problem;
}

}  // namespace pntg::tool
