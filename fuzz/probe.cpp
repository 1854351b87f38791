// Fuzz target of fltInfo: any bytes as a file read through the host's
// functions. The probe must return one of its statuses, fill FileInfo only on
// success, and never read outside its buffer (AddressSanitizer watches).
#include <cstdlib>
#include <cstring>

#include "pntg/filter_api.h"
#include "support/memory_io.h"

extern "C" int32_t PNTG_STDCALL fltInfo(InfoParams* params);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pntg::test::MemoryFiles files;
  files.put("fuzz", data, size);
  HostSettings settings = files.settings();
  FileInfo info;
  std::memset(&info, 0xEE, sizeof info);
  InfoParams params = infoParamsFor(files.openHandle("fuzz"), &info, &settings);
  int32_t status = fltInfo(&params);
  if (status == SUCCESS) {
    if (info.width != 576 || info.height != 720 || info.imageSize != 51840) std::abort();
  } else if (status == ERR_FILE_READ || status == ERR_FILE_FORMAT) {
    if (info.format != static_cast<int32_t>(0xEEEEEEEE)) std::abort();
  } else {
    std::abort();
  }
  return 0;
}
