// Fuzz target of the whole encode path, from the bytes of an image file to a
// MacPaint file: pntg encode as a user runs it, through the built filter
// module, on the input as a file of known length. Byte 0 chooses the page
// layout (its value mod 3: fit, stretch, centre) and the dither method (its
// value / 3 mod 9); the rest is the image file. The output goes to
// /dev/null, a device, written in place. The run must end with status 0 or
// 1, never a crash, a sanitizer report or a leak.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "cli/commands.h"
#include "macpaint/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kLayouts[] = {"--fit", "--stretch", "--center"};
  static const char* const kMethods[] = {"none",      "floyd",  "stucki",  "burkes",   "sierra",
                                         "stevenson", "jarvis", "ordered", "clustered"};
  if (size < 1) return 0;
  static bool moduleSet = (pntg::tool::setModulePath(PNTG_MODULE_PATH), true);
  (void)moduleSet;
  int fd = memfd_create("fuzz-image", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (write(fd, data + 1, size - 1) == static_cast<ssize_t>(size - 1)) {
    const std::string input = "/proc/self/fd/" + std::to_string(fd);
    const int status =
        pntg::tool::cmdEncode({kLayouts[data[0] % 3], "--dither", kMethods[data[0] / 3 % 9], input, "/dev/null"});
    if (status != 0 && status != 1) std::abort();
  }
  close(fd);
  return 0;
}
