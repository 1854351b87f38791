// Fuzz target of fltInfo: any bytes as a file read through the host's
// functions. The probe must return one of its statuses, fill FileInfo only on
// success, and never read outside its buffer (AddressSanitizer watches).
#include <cstdlib>

#include "fuzz/memory_file.h"
#include "pntg/filter_api.h"

extern "C" int32_t PNTG_STDCALL fltInfo(InfoParams* params);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pntgfuzz::MemoryFile file(data, size);
  HostSettings settings = file.settings();
  FileInfo info;
  std::memset(&info, 0xEE, sizeof info);
  InfoParams params{};
  params.hFile = pntgfuzz::MemoryFile::kHandle;
  params.fileInfo = &info;
  params.settings = &settings;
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
