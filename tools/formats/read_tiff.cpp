// TIFF through libtiff: the first page of the file. Black-and-white pages,
// fax scans above all (CCITT group 3 and 4), are read row by row as 1-bit
// rows and stay bilevel, and 8-bit grey and RGB strip pages row by row as
// they are; grey up to 8 bits stays grey; everything else (palette, CMYK,
// YCbCr, 16 bits, alpha, tiles) goes through libtiff's RGBA reader and
// becomes 24-bit RGB composed on white. The page's orientation tag is
// applied. A page whose strips or tiles hold less data than its rows could
// be coded in is refused before its image is made.
//
// libtiff reads the file where it is held in memory here, and its messages
// go to the handlers of this read alone (the first error is the reason
// given), never to standard error. Its single allocations are capped at
// the size an image may take.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "formats/image_readers.h"

namespace pntg::tool {
namespace {

struct TiffSource {
  Bytes file;
  uint64_t at = 0;
  std::string firstError = {};
};

tmsize_t readTiffBytes(thandle_t handle, void* out, tmsize_t count) {
  auto* source = static_cast<TiffSource*>(handle);
  if (count < 0 || source->at >= source->file.size()) return 0;
  const size_t n = size_t(std::min<uint64_t>(uint64_t(count), source->file.size() - source->at));
  std::memcpy(out, source->file.data() + source->at, n);
  source->at += n;
  return tmsize_t(n);
}
tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return -1; }
toff_t seekTiff(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  const uint64_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->file.size() : 0;
  source->at = base + offset;
  return source->at;
}
int closeTiff(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->file.size(); }
// The file is in memory already: libtiff reads it there as from a mapping.
// (Its reads without a mapping also fail on small tiles: a tile smaller
// than its RGBA tile buffer is refused as having an invalid byte count.)
int mapTiff(thandle_t handle, void** base, toff_t* size) {
  auto* source = static_cast<TiffSource*>(handle);
  *base = const_cast<uint8_t*>(source->file.data());
  *size = source->file.size();
  return 1;
}
void unmapTiff(thandle_t, void*, toff_t) {}

int keepFirstError(TIFF*, void* data, const char*, const char* format, va_list args) {
  auto* source = static_cast<TiffSource*>(data);
  if (source->firstError.empty()) {
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    source->firstError = message;
  }
  return 1;
}
int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFreer {
  void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

struct PageShape {
  uint32_t width = 0, height = 0;
  uint16_t bitsPerSample = 1, samplesPerPixel = 1, photometric = PHOTOMETRIC_MINISWHITE, orientation = 1;
};

bool isGray(const PageShape& page) {
  return page.samplesPerPixel == 1 &&
         (page.photometric == PHOTOMETRIC_MINISWHITE || page.photometric == PHOTOMETRIC_MINISBLACK);
}

// Whether the page's stored rows are image rows as they stand, to be read
// row by row straight into the image: black-and-white strips, and 8-bit
// grey or RGB strips with the samples of a pixel together and nothing
// besides them.
bool storedAsRows(const PageShape& page, TIFF* tiff) {
  if (TIFFIsTiled(tiff)) return false;
  if (isGray(page) && page.bitsPerSample == 1) return true;
  uint16_t planar = PLANARCONFIG_CONTIG, extra = 0;
  uint16_t* extraTypes = nullptr;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
  const bool rgb = page.photometric == PHOTOMETRIC_RGB && page.samplesPerPixel == 3 && planar == PLANARCONFIG_CONTIG;
  return page.bitsPerSample == 8 && extra == 0 && (isGray(page) || rgb);
}

// Reads such a page. The image's 1 is black and its grey 0: MINISWHITE
// bilevel rows and MINISBLACK grey ones stand as they are, the others are
// inverted.
bool readRows(TIFF* tiff, const PageShape& page, PixelLayout layout, Image* image) {
  *image = blankImage(int32_t(page.width), int32_t(page.height), layout);
  if (uint64_t(TIFFScanlineSize(tiff)) != image->stride) return false;
  const bool bilevel = layout == PixelLayout::Bilevel;
  const bool invert = page.photometric == (bilevel ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
  const uint8_t lastMask = bilevel && page.width % 8 ? uint8_t(0xFF << (8 - page.width % 8)) : 0xFF;
  for (uint32_t y = 0; y < page.height; ++y) {
    uint8_t* row = image->pixels.data() + size_t(y) * image->stride;
    if (TIFFReadScanline(tiff, row, y, 0) < 0) return false;
    if (invert)
      for (uint32_t i = 0; i < image->stride; ++i) row[i] = uint8_t(~row[i]);
    row[image->stride - 1] &= lastMask;
  }
  return true;
}

// The most bytes of rows a byte of data stands for under the page's
// compression; 0 when it is not known (the size limit alone then holds).
uint64_t mostRowBytesPerByte(TIFF* tiff) {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;            // 128 bytes from 2
    case COMPRESSION_LZW: return 4096 * 8 / 12 + 1;  // a 12-bit code for at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE: return kMaxDeflateRatio;
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: return uint64_t(TIFFScanlineSize64(tiff)) * 8;  // a row in a bit at best
    case COMPRESSION_JPEG: return 64 * 8;  // a block of 64 samples in a bit at best
    default: return 0;
  }
}

// The page's rows against the data its strips or tiles hold within the file.
bool refuseShortPage(TIFF* tiff, uint64_t fileSize, std::string* error) {
  const uint64_t mostPerByte = mostRowBytesPerByte(tiff);
  if (mostPerByte == 0) return false;
  const bool tiled = TIFFIsTiled(tiff);
  const uint32_t pieces = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  uint32_t height = 0;
  uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // Every tile is whole; strips hold the page's rows, a plane at a time
  // when the samples are apart.
  const uint64_t rowBytes =
      tiled ? uint64_t(TIFFTileSize64(tiff)) * pieces
            : uint64_t(TIFFVStripSize64(tiff, height)) * (planar == PLANARCONFIG_SEPARATE ? samples : 1);
  uint64_t data = 0;
  for (uint32_t i = 0; i < pieces; ++i) {
    const uint64_t at = TIFFGetStrileOffset(tiff, i), count = TIFFGetStrileByteCount(tiff, i);
    if (at < fileSize) data += std::min(count, fileSize - at);
  }
  return refuseShortData("TIFF", rowBytes, data, mostPerByte, error);
}

// The rows libtiff's RGBA reader is asked for at a time: a strip's or a
// row of tiles', each of which it then decodes once, or the whole page.
uint32_t rgbaBandRows(TIFF* tiff, const PageShape& page) {
  uint32_t rows = page.height;
  if (TIFFIsTiled(tiff)) {
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
  } else {
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
  }
  return std::clamp<uint32_t>(rows, 1, page.height);
}

struct RgbaImageEnder {
  void operator()(TIFFRGBAImage* rgba) const { TIFFRGBAImageEnd(rgba); }
};

// Any other page through libtiff's RGBA reader, rows as stored, a band of
// rows at a time.
bool readThroughRgba(TIFF* tiff, const PageShape& page, Image* image) {
  char message[1024];
  TIFFRGBAImage rgba;
  if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&rgba, tiff, 1, message)) return false;
  const std::unique_ptr<TIFFRGBAImage, RgbaImageEnder> ender(&rgba);
  rgba.req_orientation = page.orientation;  // the page's own: no turn, no flip
  const uint32_t band = rgbaBandRows(tiff, page);
  std::unique_ptr<uint32_t[]> raster(new (std::nothrow) uint32_t[size_t(page.width) * band]);
  if (!raster) return false;
  const bool gray = isGray(page) && page.bitsPerSample <= 8;
  *image = blankImage(int32_t(page.width), int32_t(page.height), gray ? PixelLayout::Gray8 : PixelLayout::Rgb24);
  for (uint32_t first = 0; first < page.height; first += band) {
    const uint32_t rows = std::min(band, page.height - first);
    rgba.row_offset = int(first);
    rgba.col_offset = 0;
    if (!TIFFRGBAImageGet(&rgba, raster.get(), page.width, rows)) return false;
    for (uint32_t y = 0; y < rows; ++y) {
      const uint32_t* in = raster.get() + size_t(y) * page.width;
      uint8_t* out = image->pixels.data() + size_t(first + y) * image->stride;
      for (uint32_t x = 0; x < page.width; ++x) {
        // Colours come premultiplied by alpha: on white, what is transparent adds white.
        const uint32_t paper = 255 - TIFFGetA(in[x]);
        if (gray) {
          out[x] = uint8_t(TIFFGetR(in[x]) + paper);
        } else {
          out[3 * x] = uint8_t(TIFFGetR(in[x]) + paper);
          out[3 * x + 1] = uint8_t(TIFFGetG(in[x]) + paper);
          out[3 * x + 2] = uint8_t(TIFFGetB(in[x]) + paper);
        }
      }
    }
  }
  return true;
}

// Whether libtiff's RGBA reader says it cannot handle the page's kind
// (64-bit or floating-point samples, some colour spaces): a valid TIFF the
// tool does not read, not a damaged one, with the reason in *error. Its
// other refusals (a tag missing) are left to the read, which calls them
// damage.
bool unsupportedByRgba(TIFF* tiff, std::string* error) {
  char reason[1024] = "";
  constexpr std::string_view kSorry = "Sorry, can not handle ";
  if (TIFFRGBAImageOK(tiff, reason) || std::string_view(reason).substr(0, kSorry.size()) != kSorry) return false;
  *error = "unsupported TIFF: " + std::string(reason + kSorry.size());
  return true;
}

bool recognisesTiff(Bytes start) {
  return start.size() >= 4 &&
         ((start[0] == 'I' && start[1] == 'I' && (start[2] == 42 || start[2] == 43) && start[3] == 0) ||
          (start[0] == 'M' && start[1] == 'M' && start[2] == 0 && (start[3] == 42 || start[3] == 43)));
}

bool readTiff(Bytes file, Image* image, std::string* error, const RowListener* listener) {
  TiffSource source{file};
  std::unique_ptr<TIFFOpenOptions, OptionsFreer> options(TIFFOpenOptionsAlloc());
  if (!options) {
    *error = "out of memory";
    return false;
  }
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(kMaxPixelBytes));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepFirstError, &source);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, &source);
  std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("TIFF", "r", &source, readTiffBytes, refuseWrite, seekTiff,
                                                           closeTiff, tiffSize, mapTiff, unmapTiff, options.get()));
  auto failed = [&](const char* what) {
    *error = std::string("damaged TIFF: ") + (source.firstError.empty() ? what : source.firstError.c_str());
    return false;
  };
  if (!tiff) return failed("cannot read its header");
  PageShape page;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &page.width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &page.height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &page.orientation);
  if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &page.photometric)) page.photometric = PHOTOMETRIC_MINISWHITE;
  const bool rows = storedAsRows(page, tiff.get());
  const PixelLayout layout = rows && page.bitsPerSample == 1           ? PixelLayout::Bilevel
                             : isGray(page) && page.bitsPerSample <= 8 ? PixelLayout::Gray8
                                                                       : PixelLayout::Rgb24;
  // The RGBA reader holds a band of rows of 32 bits a pixel besides the image.
  const uint64_t raster = rows ? 0 : uint64_t{page.width} * rgbaBandRows(tiff.get(), page) * 4;
  if (refuseImageSize(page.width, page.height, layout, error, raster)) return false;
  if (refuseShortPage(tiff.get(), file.size(), error)) return false;
  if (page.orientation < 1 || page.orientation > 8) page.orientation = 1;
  if (!rows && unsupportedByRgba(tiff.get(), error)) return false;
  const bool read = rows ? readRows(tiff.get(), page, layout, image) : readThroughRgba(tiff.get(), page, image);
  if (!read) return failed("cannot decode its rows");
  orientImage(image, page.orientation);
  if (listener) announceWhole(*image, *listener);
  return true;
}

}  // namespace

const ImageReader kTiffReader = {recognisesTiff, readWholeFile<readTiff>, nullptr};

}  // namespace pntg::tool
