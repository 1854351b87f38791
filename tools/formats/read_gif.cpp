// GIF through giflib: the first image of the file (the first frame of an
// animation), at its own size as netpbm's giftopnm gives it, as an indexed
// image; the transparent index of its graphic control extension is white.
//
// A GIF is a screen descriptor with an optional global colour map, then
// records: extensions ('!', the graphic control extension 0xF9 carrying
// the transparent index for the image after it), images (',' with an
// optional local colour map and LZW-packed rows, interlaced or not) and
// the trailer (';').
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "formats/image_readers.h"

namespace pntg::tool {
namespace {

struct GifSource {
  Bytes file;
  size_t at = 0;
};

int readGifBytes(GifFileType* gif, GifByteType* out, int count) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  const size_t n = std::min(size_t(count), source->file.size() - source->at);
  std::memcpy(out, source->file.data() + source->at, n);
  source->at += n;
  return int(n);
}

std::string gifError(int code) {
  const char* text = GifErrorString(code);
  return std::string("damaged GIF: ") + (text ? text : "unknown error");
}

// An interlaced image stores rows in four passes: every 8th row from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

// The most pixels LZW data codes in a byte: a 12-bit code stands for a
// string of at most 4096 pixels.
constexpr uint64_t kMostPixelsPerByte = 4096 * 8 / 12 + 1;

// Reads the rows of the image whose descriptor was just read.
bool readGifImage(GifFileType* gif, int transparent, Image* image, std::string* error) {
  const GifImageDesc& desc = gif->Image;
  const uint64_t width = uint64_t(std::max(0, desc.Width)), height = uint64_t(std::max(0, desc.Height));
  if (refuseImageSize(width, height, PixelLayout::Indexed8, error)) return false;
  const auto* source = static_cast<const GifSource*>(gif->UserData);
  if (refuseShortData("GIF", width * height, source->file.size() - source->at, kMostPixelsPerByte, error)) return false;
  const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
  if (!map) {
    *error = "damaged GIF: the image has no colour map";
    return false;
  }
  *image = blankImage(desc.Width, desc.Height, PixelLayout::Indexed8);
  image->palette.assign(256, PaletteColor{0, 0, 0});
  for (int i = 0; i < map->ColorCount && i < 256; ++i)
    image->palette[size_t(i)] = {map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue};
  if (transparent >= 0 && transparent < 256) image->palette[size_t(transparent)] = {255, 255, 255};
  auto readRow = [&](int y) {
    if (DGifGetLine(gif, image->pixels.data() + size_t(y) * image->stride, desc.Width) == GIF_OK) return true;
    *error = gifError(gif->Error);
    return false;
  };
  if (desc.Interlace) {
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kPassStart[pass]; y < desc.Height; y += kPassStep[pass])
        if (!readRow(y)) return false;
  } else {
    for (int y = 0; y < desc.Height; ++y)
      if (!readRow(y)) return false;
  }
  return true;
}

// Walks the records up to the first image and reads it.
bool decodeGif(GifFileType* gif, Image* image, std::string* error) {
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) != GIF_OK) {
      *error = gifError(gif->Error);
      return false;
    }
    if (type == IMAGE_DESC_RECORD_TYPE) {
      if (DGifGetImageDesc(gif) != GIF_OK) {
        *error = gifError(gif->Error);
        return false;
      }
      return readGifImage(gif, transparent, image, error);
    }
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
        *error = gifError(gif->Error);
        return false;
      }
      GraphicsControlBlock control;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
          DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
        transparent = control.TransparentColor;
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
          *error = gifError(gif->Error);
          return false;
        }
      }
      continue;
    }
    *error = type == TERMINATE_RECORD_TYPE ? "the GIF holds no image" : "damaged GIF: unknown record";
    return false;
  }
}

bool recognisesGif(Bytes start) {
  return start.size() >= 6 &&
         (std::memcmp(start.data(), "GIF87a", 6) == 0 || std::memcmp(start.data(), "GIF89a", 6) == 0);
}

bool readGif(Bytes file, Image* image, std::string* error, const RowListener* listener) {
  GifSource source{file};
  int code = 0;
  GifFileType* gif = DGifOpen(&source, readGifBytes, &code);
  if (!gif) {
    *error = gifError(code);
    return false;
  }
  const bool ok = decodeGif(gif, image, error);
  DGifCloseFile(gif, &code);
  if (ok && listener) announceWhole(*image, *listener);
  return ok;
}

// The screen's size, from the descriptor after the signature; the first
// image is at most that large in files others write.
uint64_t gifPixelBytes(Bytes start) {
  if (start.size() < 10) return 0;
  return uint64_t{littleEndian16(&start[6])} * littleEndian16(&start[8]);
}

}  // namespace

const ImageReader kGifReader = {recognisesGif, readWholeFile<readGif>, pixelBytesFromHeader<gifPixelBytes>};

}  // namespace pntg::tool
