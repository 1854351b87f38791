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
  // Besides the image: the fourth byte of the RGBA rows of a picture with
  // alpha, and the 32-bit pixels libwebp decodes a lossless picture into.
  const uint64_t working = width * height * ((alpha ? 1 : 0) + (features.format == 2 ? 4 : 0));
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
  // Rows are decoded straight into the image's memory (every byte is
  // written): RGB ones, or RGBA ones in memory a quarter larger, composed on
  // white where they are.
  Image decoded = imageShape(features.width, features.height, PixelLayout::Rgb24);
  const size_t pixels = size_t(width) * size_t(height);
  decoded.pixels.resize(pixels * (alpha ? 4 : 3));
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = decoded.pixels.data();
  config.output.u.RGBA.stride = features.width * (alpha ? 4 : 3);
  config.output.u.RGBA.size = decoded.pixels.size();
  status = WebPDecode(file.data(), file.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    *error = webpFailure(status);
    return false;
  }
  if (alpha) {
    // Pixel i is read whole before bytes 3i to 3i + 2 are written, which
    // lie before the next pixel's.
    uint8_t* p = decoded.pixels.data();
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t red = p[4 * i], green = p[4 * i + 1], blue = p[4 * i + 2], a = p[4 * i + 3];
      p[3 * i] = uint8_t(onWhite(red, a, 255));
      p[3 * i + 1] = uint8_t(onWhite(green, a, 255));
      p[3 * i + 2] = uint8_t(onWhite(blue, a, 255));
    }
    decoded.pixels.resize(pixels * 3);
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
