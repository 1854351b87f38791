// The tool's save of a MacPaint file: the module's file, made by the save
// host in memory (macpaint_encode.h), goes to the output file, which is
// written beside the target and renamed over it only when it is whole.
#include "macpaint/macpaint_save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "io/output_file.h"
#include "macpaint/macpaint_encode.h"
#include "pntg/status.h"

namespace pntg::tool {

int32_t saveMacPaint(const Module& module, BitmapDesc* bitmap, bool asIs, const MonoStyle& style,
                     const std::string& target, bool targetIsNew, Container container, const std::string& macName,
                     std::string* error) {
  OutputFile out;
  if (!(targetIsNew ? out.openNew(target, error) : out.open(target, error))) return ERR_FILE_CREATE;
  // The whole file goes out in one write, without a pass through a stream
  // buffer.
  std::setvbuf(out.stream(), nullptr, _IONBF, 0);
  // The module's file is named after the target (its MacBinary header names
  // the target, not the temporary file).
  std::vector<uint8_t> bytes;
  int32_t r = encodeMacPaint(module, bitmap, asIs, style, target, container, macName, macTimeNow(), &bytes, error);
  if (r != SUCCESS) return r;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.stream()) != bytes.size()) {
    *error = std::string(saveFailure(ERR_FILE_WRITE)) + ": " + std::strerror(errno);
    return ERR_FILE_WRITE;
  }
  if (!out.commit(error)) return ERR_FILE_WRITE;
  return SUCCESS;
}

}  // namespace pntg::tool
