// Fuzz target of the JPEG decoder at an eighth (formats/jpeg_eighth.h)
// against libjpeg itself at scale_denom 8: whatever bytes it decodes,
// libjpeg must decode too, with no warning the reader takes for damage
// (formats/jpeg_damage.h), to the same pixels. What it leaves to libjpeg
// is the reader's usual path, fuzzed by read_jpeg.
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "formats/image_readers.h"
#include "formats/jpeg_damage.h"
#include "formats/jpeg_eighth.h"

namespace {

struct Errors {
  jpeg_error_mgr manager;  // first, so that libjpeg's pointer is ours too
  std::jmp_buf jump;
  bool damage = false;
};

[[noreturn]] void errorExit(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }

void message(j_common_ptr info, int level) {
  if (level < 0 && pntg::tool::warnsOfDamage(info->err->msg_code)) reinterpret_cast<Errors*>(info->err)->damage = true;
}

// Reads the header as the reader does, at an eighth; false when libjpeg
// refuses it or the image is more than this target decodes.
bool readHeader(jpeg_decompress_struct* info, Errors* errors, const uint8_t* data, size_t size) {
  if (setjmp(errors->jump)) return false;
  jpeg_mem_src(info, data, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);
  // As the reader, which refuses a file with fewer bits than blocks (each
  // block's DC code takes one at least) before it allocates.
  uint64_t blocks = 0;
  for (int c = 0; c < info->num_components; ++c)
    blocks += uint64_t{info->comp_info[c].width_in_blocks} * info->comp_info[c].height_in_blocks;
  if (blocks > uint64_t{size} * 8 || uint64_t{info->image_width} * info->image_height > (64u << 20)) return false;
  info->out_color_space = info->num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  info->scale_num = 1;
  info->scale_denom = 8;
  jpeg_calc_output_dimensions(info);
  return true;
}

// libjpeg's decode from where the header left its source, row by row
// against the image; false when it fails, warns of damage or differs.
bool libjpegAgrees(jpeg_decompress_struct* info, Errors* errors, const pntg::tool::Image& image, uint8_t* row) {
  if (setjmp(errors->jump)) return false;
  jpeg_start_decompress(info);
  const size_t rowBytes = size_t(info->output_width) * size_t(info->output_components);
  if (int32_t(info->output_width) != image.width || int32_t(info->output_height) != image.height ||
      rowBytes != image.stride)
    return false;
  while (info->output_scanline < info->output_height) {
    const size_t y = info->output_scanline;
    jpeg_read_scanlines(info, &row, 1);
    if (std::memcmp(row, image.pixels.data() + y * image.stride, rowBytes) != 0) return false;
  }
  jpeg_finish_decompress(info);
  return !errors->damage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  jpeg_decompress_struct info;
  Errors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = errorExit;
  errors.manager.emit_message = message;
  jpeg_create_decompress(&info);
  pntg::tool::Image image;
  int32_t announced = 0;
  bool agree = true;
  // A header with a warning of damage is refused by the reader already.
  if (readHeader(&info, &errors, data, size) && !errors.damage &&
      pntg::tool::decodeJpegEighth(info, {info.src->next_input_byte, info.src->bytes_in_buffer}, &image, nullptr,
                                   &announced)) {
    std::vector<uint8_t> row(image.stride);
    agree = libjpegAgrees(&info, &errors, image, row.data());
  }
  jpeg_destroy_decompress(&info);
  if (!agree) std::abort();
  return 0;
}
