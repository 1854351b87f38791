// WebP through libwebp: lossy and lossless still images as 24-bit RGB,
// alpha composed on white. An animation is refused by name: its frames need
// the demuxer, and the first frame alone may be a small part of the scene.
//
// A WebP file is a RIFF container: "RIFF", the size, "WEBP", then chunks
// ("VP8 " lossy, "VP8L" lossless, "VP8X" extended with "ALPH", "ANIM", ...).
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "formats/image_readers.h"

namespace pntg::tool {
namespace {

bool recognisesWebp(Bytes start) {
  return start.size() >= 12 && std::memcmp(start.data(), "RIFF", 4) == 0 &&
         std::memcmp(start.data() + 8, "WEBP", 4) == 0;
}

// The bytes of a lossy picture's first partition, which codes the
// prediction modes of every 16 x 16 macroblock: with probabilities fixed
// by the format, a bit or more each. Absent for a lossless picture. The
// "VP8 " chunk follows the header at byte 12, or the chunks of an
// extended file; its frame header starts with a 24-bit word whose top 19
// bits are that partition's size.
std::optional<uint64_t> lossyModeBytes(Bytes file) {
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint64_t size = littleEndian32(&file[at + 4]);
    if (std::memcmp(&file[at], "VP8 ", 4) == 0) {
      if (at + 11 > file.size()) return std::nullopt;
      return (uint32_t{file[at + 8]} | uint32_t{file[at + 9]} << 8 | uint32_t{file[at + 10]} << 16) >> 5;
    }
    at += size_t(std::min<uint64_t>(8 + size + (size & 1), file.size()));
  }
  return std::nullopt;
}

const char* webpFailure(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "truncated WebP data";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "a WebP feature this reader does not know";
    default: return "damaged WebP data";
  }
}

bool readWebp(Bytes file, Image* image, std::string* error, const RowListener* listener) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    *error = "the WebP library does not match";
    return false;
  }
  VP8StatusCode status = WebPGetFeatures(file.data(), file.size(), &config.input);
  if (status != VP8_STATUS_OK) {
    *error = webpFailure(status);
    return false;
  }
  if (config.input.has_animation) {
    *error = "an animated WebP: encode one of its frames (for example 'webpmux -get frame 1')";
    return false;
  }
  const WebPBitstreamFeatures& features = config.input;
  const bool alpha = features.has_alpha;
  const uint64_t width = uint64_t(features.width), height = uint64_t(features.height);
  // Besides the image: the RGBA rows of a picture with alpha, and the
  // 32-bit pixels libwebp decodes a lossless picture into.
  const uint64_t working = width * height * ((alpha ? 4 : 0) + (features.format == 2 ? 4 : 0));
  if (refuseImageSize(width, height, PixelLayout::Rgb24, error, working)) return false;
  // A file shorter than its container says is cut short: refused before
  // the image is made.
  if (uint64_t{littleEndian32(file.data() + 4)} + 8 > file.size()) {
    *error = "truncated WebP data";
    return false;
  }
  const uint64_t macroblocks = ((width + 15) / 16) * ((height + 15) / 16);
  if (std::optional<uint64_t> modes = lossyModeBytes(file);
      modes && refuseShortData("WebP", macroblocks, *modes, 8, error))
    return false;
  // Opaque rows are decoded straight into the image; with alpha, into an
  // RGBA buffer first.
  // Every byte is written by the decoder.
  Image decoded = imageShape(features.width, features.height, PixelLayout::Rgb24);
  decoded.pixels.resize(size_t(decoded.stride) * size_t(features.height));
  std::vector<uint8_t> rgba(alpha ? size_t(features.width) * 4 * size_t(features.height) : 0);
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = alpha ? rgba.data() : decoded.pixels.data();
  config.output.u.RGBA.stride = alpha ? features.width * 4 : int(decoded.stride);
  config.output.u.RGBA.size = alpha ? rgba.size() : decoded.pixels.size();
  status = WebPDecode(file.data(), file.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    *error = webpFailure(status);
    return false;
  }
  if (alpha) {
    for (size_t i = 0, n = size_t(features.width) * size_t(features.height); i < n; ++i)
      for (int c = 0; c < 3; ++c)
        decoded.pixels[3 * i + size_t(c)] = uint8_t(onWhite(rgba[4 * i + size_t(c)], rgba[4 * i + 3], 255));
  }
  *image = std::move(decoded);
  if (listener) announceWhole(*image, *listener);
  return true;
}

uint64_t webpPixelBytes(Bytes start) {
  int width = 0, height = 0;
  if (!WebPGetInfo(start.data(), start.size(), &width, &height)) return 0;
  return uint64_t(width) * uint64_t(height) * 3;
}

}  // namespace

const ImageReader kWebpReader = {recognisesWebp, readWholeFile<readWebp>, pixelBytesFromHeader<webpPixelBytes>};

}  // namespace pntg::tool
