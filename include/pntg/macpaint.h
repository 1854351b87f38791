/* The MacPaint file layout, shared by the filter module and its hosts.
 *
 *   [MacBinary header, 128 bytes]  optional; its file type marks it
 *                                  (MACPAINT_FILE_TYPE, pntg/macbinary.h)
 *   MacPaint header, 512 bytes     version (big-endian 32-bit), then 38 fill
 *                                  patterns of 8 bytes and reserved space
 *   image data                     720 PackBits rows, top row first, each
 *                                  unpacking to 72 bytes (576 pixels, MSB
 *                                  leftmost, 1 = black) */
#ifndef PNTG_MACPAINT_H
#define PNTG_MACPAINT_H

#include "pntg/abi.h"
#include "pntg/macbinary.h"

PNTG_EXTERN_C_BEGIN

/* The file type and creator of a MacPaint document (MacBinary header). */
#define MACPAINT_FILE_TYPE "PNTG"
#define MACPAINT_CREATOR "MPNT"

enum {
  MACPAINT_WIDTH = 576,
  MACPAINT_HEIGHT = 720,
  MACPAINT_ROW_BYTES = MACPAINT_WIDTH / 8,                     /* 72 */
  MACPAINT_IMAGE_BYTES = MACPAINT_ROW_BYTES * MACPAINT_HEIGHT, /* 51840 */
  MACPAINT_HEADER_BYTES = 512,
  MACPAINT_BARE_DATA_OFFSET = MACPAINT_HEADER_BYTES,                               /* 512 */
  MACPAINT_MACBINARY_DATA_OFFSET = MACBINARY_HEADER_BYTES + MACPAINT_HEADER_BYTES, /* 640 */
  MACPAINT_PATTERN_OFFSET = 4, /* in the MacPaint header, behind the version */
  MACPAINT_PATTERN_COUNT = 38,
  MACPAINT_PATTERN_BYTES = 8, /* 8 x 8 pixels, one byte a row, 1 = black */
  /* Every packet yields at least one byte for at most two bytes of input (a
   * one-byte literal is two bytes), so an image packed in any way, row by
   * row or as one stream, takes at most twice its size: the largest file a
   * decoder needs to read is a MacBinary file of such rows. */
  MACPAINT_MAX_FILE_BYTES = MACPAINT_MACBINARY_DATA_OFFSET + 2 * MACPAINT_IMAGE_BYTES /* 104320 */
};

/* Where the packed rows of a file start, judged from its first `size`
 * bytes as the loader judges it: behind a MacBinary header whose file type
 * is MACPAINT_FILE_TYPE (640), else behind a bare header of version 2 or 0 (512), else
 * 0: not a MacPaint file. Pattern bytes are not looked at. */
int32_t macpaintImageOffset(const uint8_t* file, uint32_t size);

/* What a salvage recovered. */
typedef struct MacPaintSalvage {
  int32_t rowsRecovered;   /* whole rows the data reached, 0..720 */
  uint32_t bytesRecovered; /* image bytes the data reached, 0..51840 */
  uint32_t packedBytes;    /* bytes of packed data the recovered rows used */
  uint32_t crossings;      /* packets that ran from one row into the next or past the last */
} MacPaintSalvage;

/* Recovers the image of a damaged file from its packed data (`available`
 * bytes from the image offset): the packets are read as one stream, so
 * that rows packed across row ends decode, and as far as the data goes, so
 * that a truncated file gives the rows it holds. Rows the data does not
 * reach are white. `image` holds MACPAINT_IMAGE_BYTES +
 * PACKBITS_OUTPUT_SLACK bytes; nothing is read beyond `available` bytes and
 * nothing written beyond the image and its slack. */
void macpaintSalvage(const uint8_t* data, uint32_t available, uint8_t* image, MacPaintSalvage* result);

PNTG_EXTERN_C_END

#endif
