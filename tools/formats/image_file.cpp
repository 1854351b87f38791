// Output image files.
#include "formats/image_file.h"

#include "io/file_kinds.h"
#include "io/output_file.h"

namespace pntg::tool {

Outcome writeImageFile(const Image& image, const std::string& target, ImageFormat format, const WriteOptions& write) {
  std::string error;
  OutputFile out;
  if (!out.open(target, &error) || !writeImage(out.stream(), image, format, &error, write) || !out.commit(&error)) {
    return Outcome::failed(error);
  }
  return Outcome();
}

const ImageFormatInfo* outputImageFormat(const std::string& target, std::string* problem) {
  const ImageFormatInfo* format = target == "-" ? formatByName("png") : formatByExtension(target);
  if (!format) {
    *problem = "cannot tell the format of '" + target + "' from its extension (" + formatExtensions() + ")";
    return nullptr;
  }
  *problem = outputNameProblem(target, format->name);
  return problem->empty() ? format : nullptr;
}

}  // namespace pntg::tool
