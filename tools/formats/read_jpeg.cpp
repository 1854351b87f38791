// JPEG through libjpeg-turbo: grey stays 8-bit grey, colour (YCbCr, RGB,
// CMYK and YCCK) becomes 24-bit RGB, and the EXIF orientation of the file
// is applied, so that a photograph taken on its side comes out upright.
// For a consumer that brings the image down to at most half its size, it
// is decoded at 1/2, 1/4 or 1/8 (Reduction): libjpeg then works out each
// 8 x 8 block at 4 x 4, 2 x 2 or one pixel, which saves most of the inverse
// transform, the colour conversion and the memory of the whole image.
//
// libjpeg reports errors by calling error_exit, which must not return: the
// reader's error_exit keeps the message and long-jumps back to decodeJpeg.
// So that the jump skips no destructor, decodeJpeg holds no C++ object of
// its own; what it fills lives in the caller. A file that ends early is an
// error here (libjpeg only warns and fills the rest with grey), so a
// truncated photograph never becomes a half-grey page.
// jpeglib.h needs size_t and FILE declared before it.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <jpeglib.h>

#include "formats/image_readers.h"
#include "formats/jpeg_damage.h"
#include "formats/jpeg_eighth.h"

namespace pntg::tool {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so that libjpeg's pointer is ours too
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void jpegErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// A warning of damage is an error (jpeg_damage.h); other warnings pass.
void jpegMessage(j_common_ptr info, int level) {
  if (level < 0 && warnsOfDamage(info->err->msg_code)) jpegErrorExit(info);
}

// The EXIF orientation (1 to 8) in an APP1 marker's data, or 1. The data
// is "Exif\0\0" and a TIFF file: byte order "II" or "MM", 42, the offset
// of the first directory; the directory is a count of 12-byte entries, and
// the orientation is entry 0x0112, a SHORT.
int exifOrientation(const uint8_t* data, size_t size) {
  if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
  const uint8_t* tiff = data + 6;
  const size_t length = size - 6;
  const bool big = tiff[0] == 'M' && tiff[1] == 'M';
  if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
  auto u16 = [&](size_t at) { return big ? bigEndian16(tiff + at) : littleEndian16(tiff + at); };
  auto u32 = [&](size_t at) { return big ? bigEndian32(tiff + at) : littleEndian32(tiff + at); };
  if (u16(2) != 42) return 1;
  const uint64_t directory = u32(4);
  if (directory + 2 > length) return 1;
  const uint32_t entries = u16(size_t(directory));
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = directory + 2 + uint64_t{i} * 12;
    if (entry + 12 > length) break;
    if (u16(size_t(entry)) == 0x0112 && u16(size_t(entry) + 2) == 3) {
      const uint32_t value = u16(size_t(entry) + 8);
      return value >= 1 && value <= 8 ? int(value) : 1;
    }
  }
  return 1;
}

// CMYK as Adobe writes it (inverted: 255 is no ink) or plain, to RGB.
void cmykToRgb(const uint8_t* in, uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    const uint32_t k = inverted ? in[3] : 255u - in[3];
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = inverted ? in[c] : 255u - in[c];
      out[c] = uint8_t((v * k + 127) / 255);
    }
  }
}

// The 8 x 8 blocks of every component of the image.
uint64_t everyBlock(const jpeg_decompress_struct& info) {
  uint64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c)
    blocks += uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks;
  return blocks;
}

// Whether the orientation (EXIF 1 to 8) turns the image a quarter, so that
// its stored rows become columns.
bool transposes(int orientation) { return orientation >= 5 && orientation <= 8; }

// Sets libjpeg to decode at the smallest of 1/8, 1/4 and 1/2 at which the
// image, upright, is still at least the reduction's target in both
// directions, and notes the image's size in the file; leaves the whole
// size when none is (a target more than half the image either way).
void chooseScale(jpeg_decompress_struct* info, int orientation, Reduction* reduction) {
  const bool turned = transposes(orientation);
  auto upright = [turned](JDIMENSION width, JDIMENSION height) {
    return turned ? ImageSize{int32_t(height), int32_t(width)} : ImageSize{int32_t(width), int32_t(height)};
  };
  const ImageSize whole = upright(info->image_width, info->image_height);
  const ImageSize target = reduction->target(whole.width, whole.height);
  if (target.width <= 0 || target.height <= 0) return;
  for (unsigned denominator = 8; denominator >= 2; denominator /= 2) {
    info->scale_num = 1;
    info->scale_denom = denominator;
    jpeg_calc_output_dimensions(info);
    const ImageSize scaled = upright(info->output_width, info->output_height);
    if (scaled.width >= target.width && scaled.height >= target.height) {
      reduction->inFile = whole;
      return;
    }
  }
  info->scale_denom = 1;
}

struct JpegState {
  jpeg_decompress_struct info;
  JpegErrors errors;
  int orientation = 1;
  std::unique_ptr<uint8_t[]> cmykRow;
  int32_t announced = 0;                // rows the decoder at an eighth handed on before it left the file
  std::unique_ptr<uint8_t[]> spareRow;  // libjpeg's own of those rows
};

// Everything that can long-jump runs here. False with the message in
// state->errors.message (or *error for a refusal of the reader's own).
bool decodeJpeg(JpegState* state, Bytes file, Image* image, std::string* error, const RowListener* listener,
                Reduction* reduction) {
  jpeg_decompress_struct& info = state->info;
  if (setjmp(state->errors.jump)) return false;
  jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) state->orientation = exifOrientation(m->data, m->data_length);
  }
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  const bool gray = info.num_components == 1;
  info.out_color_space = gray ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  // libjpeg's own working memory (a progressive file keeps every
  // coefficient) stays within what the image itself may take.
  info.mem->max_memory_to_use = long(kMaxPixelBytes);
  const PixelLayout layout = gray ? PixelLayout::Gray8 : PixelLayout::Rgb24;
  // An image past the limit is refused as such. Then: every block of every
  // component is coded, the DC value of each with a Huffman code of a bit
  // or more, so a file with fewer bytes than that is cut short, refused
  // before its image (or, for a progressive file, every coefficient) is
  // allocated. Arithmetic coding may spend less than a bit on a block.
  if (refuseImageSize(info.image_width, info.image_height, layout, error) ||
      (!info.arith_code && refuseShortData("JPEG", everyBlock(info), file.size(), 8, error)))
    return false;
  // A progressive file holds every coefficient (64 of 16 bits a block)
  // besides the image.
  const uint64_t coefficients = info.progressive_mode ? everyBlock(info) * 64 * sizeof(JCOEF) : 0;
  if (refuseImageSize(info.image_width, info.image_height, layout, error, coefficients)) return false;
  // Rows shown as they are stored can be handed on while the rest decode.
  const RowListener* streaming = state->orientation == 1 ? listener : nullptr;
  if (reduction) {
    chooseScale(&info, state->orientation, reduction);
    // At an eighth, most files need no more than each block's DC value,
    // which jpeg_eighth decodes much faster than libjpeg; what it leaves,
    // libjpeg decodes from the scan on, where its source still stands.
    const Bytes scan(info.src->next_input_byte, info.src->bytes_in_buffer);
    if (decodeJpegEighth(info, scan, image, streaming, &state->announced)) return true;
  }
  jpeg_start_decompress(&info);
  // Rows that decoder handed on stand as they are (libjpeg makes the
  // same): libjpeg's own of them are put aside.
  const int32_t kept = state->announced;
  if (kept == 0) {
    *image = blankImage(int32_t(info.output_width), int32_t(info.output_height), layout);
    if (streaming) streaming->begin(*image);
  } else {
    state->spareRow.reset(new uint8_t[image->stride]);
  }
  if (cmyk) state->cmykRow.reset(new uint8_t[size_t(info.output_width) * 4]);
  while (info.output_scanline < info.output_height) {
    const int32_t y = int32_t(info.output_scanline);
    uint8_t* row = y < kept ? state->spareRow.get() : image->pixels.data() + size_t(y) * image->stride;
    JSAMPROW target = cmyk ? state->cmykRow.get() : row;
    jpeg_read_scanlines(&info, &target, 1);
    if (cmyk) cmykToRgb(target, row, info.output_width, info.saw_Adobe_marker);
    const int32_t done = int32_t(info.output_scanline);
    if (streaming && done > kept && (done % kRowsPerAnnouncement == 0 || done == image->height))
      streaming->rowsRead(done);
  }
  jpeg_finish_decompress(&info);
  return true;
}

bool recognisesJpeg(Bytes start) {
  return start.size() >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
}

bool readJpeg(Bytes file, Image* image, std::string* error, const RowListener* listener, Reduction* reduction) {
  auto state = std::make_unique<JpegState>();
  state->info.err = jpeg_std_error(&state->errors.manager);
  state->errors.manager.error_exit = jpegErrorExit;
  state->errors.manager.emit_message = jpegMessage;
  jpeg_create_decompress(&state->info);
  const bool ok = decodeJpeg(state.get(), file, image, error, listener, reduction);
  jpeg_destroy_decompress(&state->info);
  if (!ok) {
    if (error->empty()) *error = std::string("damaged JPEG: ") + state->errors.message;
    return false;
  }
  // Rows turned or mirrored are handed on once the whole image is turned.
  if (state->orientation != 1) {
    orientImage(image, state->orientation);
    if (listener) announceWhole(*image, *listener);
  }
  return true;
}

bool readWholeJpeg(Bytes file, Image* image, std::string* error, const RowListener* listener) {
  return readJpeg(file, image, error, listener, nullptr);
}

bool readReducedJpeg(InputBytes& in, Image* image, std::string* error, const RowListener* listener,
                     Reduction* reduction) {
  // An input already whole in memory is decoded where it is.
  if (const std::optional<uint64_t> left = in.bytesLeft(); left && *left <= kMaxInputBytes) {
    size_t available = 0;
    const uint8_t* bytes = in.look(size_t(*left), &available);
    if (available == *left) return readJpeg(Bytes(bytes, available), image, error, listener, reduction);
  }
  std::vector<uint8_t> bytes;
  return readWholeInput(in, &bytes, error) && readJpeg(bytes, image, error, listener, reduction);
}

// The size from the frame header (SOF0 to SOF15 but DHT, JPG and DAC),
// found by walking the markers from the start of the file.
uint64_t jpegPixelBytes(Bytes start) {
  size_t at = 2;
  while (at + 9 < start.size()) {
    if (start[at] != 0xFF) return 0;
    const uint8_t marker = start[at + 1];
    const uint32_t length = bigEndian16(&start[at + 2]);
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      const uint64_t height = bigEndian16(&start[at + 5]), width = bigEndian16(&start[at + 7]);
      const uint64_t components = start[at + 9] == 1 ? 1 : 3;
      return width * height * components;
    }
    at += 2 + length;
  }
  return 0;
}

}  // namespace

const ImageReader kJpegReader = {recognisesJpeg, readWholeFile<readWholeJpeg>, pixelBytesFromHeader<jpegPixelBytes>,
                                 readReducedJpeg};

}  // namespace pntg::tool
