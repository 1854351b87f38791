/* BitmapDesc: the 156-byte record that describes one bitmap, exchanged with
 * the host by pointer. 39 fields of 4 bytes, packed, little-endian. Rows are
 * bytesPerLine bytes (a multiple of 4), pixels most significant bits first.
 *
 * Ownership: a descriptor owns its storage, grayLut, remapTable, and the
 * hPalette and displayState it holds when it is freed; a descriptor that only
 * borrowed a palette or display state must have them set to none first.
 * ditherState belongs to the code that created it. */
#ifndef PNTG_BITMAP_DESC_H
#define PNTG_BITMAP_DESC_H

#include "pntg/abi.h"
#include "pntg/status.h"

PNTG_EXTERN_C_BEGIN

/* A handle of the OS layer (palette, global memory, mapping, file). 0 is none. */
typedef uint32_t OsHandle;

typedef struct PNTG_PACKED BitmapDesc {
  OsHandle hStorage;       /*   0 mapping, global-memory or file handle */
  void* pStorage;          /*   4 pixels, TileTable, RunStore or file name */
  int32_t width;           /*   8 */
  int32_t height;          /*  12 */
  int32_t bitsPerPixel;    /*  16 1..8, 12, 16, 24, 32, 48 or 64 */
  int32_t bytesPerLine;    /*  20 multiple of 4 */
  int32_t cachedRowOffset; /*  24 byte offset of cachedRow in linear storage */
  int32_t cachedRow;       /*  28 */
  uint32_t flags;          /*  32 BMP_* bits */
  int32_t colors;          /*  36 palette colours */
  OsHandle hPalette;       /*  40 palette handle or none; deleted by bmpFree */
  int32_t orientation;     /*  44 0 = row 0 on top, 2 = row 0 at the bottom */
  int32_t pixelOrder;      /*  48 0 = RGB, 1 = BGR, 2 = grey levels */
  uint32_t dataSize;       /*  52 bytes of pixel storage (pool size when compressed) */
  void* ditherState;       /*  56 */
  int32_t ditherMethod;    /*  60 */
  void* displayState;      /*  64 host-made, released by bmpFree */
  int32_t xResolution;     /*  68 */
  int32_t yResolution;     /*  72 */
  int32_t colorOption1;    /*  76 */
  int32_t colorOption2;    /*  80 */
  int32_t colorOption3;    /*  84 */
  uint32_t colorValue1;    /*  88 colour value (RGB, COLOR_INDEX or COLOR_GRAY) */
  uint32_t colorValue2;    /*  92 */
  int32_t colorOption4;    /*  96 */
  int32_t grayLowBit;      /* 100 */
  int32_t grayHighBit;     /* 104 */
  void* grayLut;           /* 108 ColorEntry table in locked global memory */
  int32_t grayLutCount;    /* 112 */
  int32_t alignOffset;     /* 116 0..31: storage block start to first pixel byte */
  int32_t grayParam1;      /* 120 */
  int32_t grayParam2;      /* 124 */
  int32_t auxLowBit;       /* 128 */
  int32_t auxHighBit;      /* 132 */
  int32_t reserved1;       /* 136 100 after bmpInit */
  int32_t reserved2;       /* 140 */
  int32_t reserved3;       /* 144 */
  void* remapTable;        /* 148 256-byte value map in locked global memory */
  int32_t reserved4;       /* 152 */
} BitmapDesc;

PNTG_SIZE(BitmapDesc, 156);
PNTG_OFFSET(BitmapDesc, hStorage, 0);
PNTG_OFFSET(BitmapDesc, pStorage, 4);
PNTG_OFFSET(BitmapDesc, width, 8);
PNTG_OFFSET(BitmapDesc, height, 12);
PNTG_OFFSET(BitmapDesc, bitsPerPixel, 16);
PNTG_OFFSET(BitmapDesc, bytesPerLine, 20);
PNTG_OFFSET(BitmapDesc, cachedRowOffset, 24);
PNTG_OFFSET(BitmapDesc, cachedRow, 28);
PNTG_OFFSET(BitmapDesc, flags, 32);
PNTG_OFFSET(BitmapDesc, colors, 36);
PNTG_OFFSET(BitmapDesc, hPalette, 40);
PNTG_OFFSET(BitmapDesc, orientation, 44);
PNTG_OFFSET(BitmapDesc, pixelOrder, 48);
PNTG_OFFSET(BitmapDesc, dataSize, 52);
PNTG_OFFSET(BitmapDesc, ditherState, 56);
PNTG_OFFSET(BitmapDesc, ditherMethod, 60);
PNTG_OFFSET(BitmapDesc, displayState, 64);
PNTG_OFFSET(BitmapDesc, xResolution, 68);
PNTG_OFFSET(BitmapDesc, yResolution, 72);
PNTG_OFFSET(BitmapDesc, colorOption1, 76);
PNTG_OFFSET(BitmapDesc, colorOption2, 80);
PNTG_OFFSET(BitmapDesc, colorOption3, 84);
PNTG_OFFSET(BitmapDesc, colorValue1, 88);
PNTG_OFFSET(BitmapDesc, colorValue2, 92);
PNTG_OFFSET(BitmapDesc, colorOption4, 96);
PNTG_OFFSET(BitmapDesc, grayLowBit, 100);
PNTG_OFFSET(BitmapDesc, grayHighBit, 104);
PNTG_OFFSET(BitmapDesc, grayLut, 108);
PNTG_OFFSET(BitmapDesc, grayLutCount, 112);
PNTG_OFFSET(BitmapDesc, alignOffset, 116);
PNTG_OFFSET(BitmapDesc, grayParam1, 120);
PNTG_OFFSET(BitmapDesc, grayParam2, 124);
PNTG_OFFSET(BitmapDesc, auxLowBit, 128);
PNTG_OFFSET(BitmapDesc, auxHighBit, 132);
PNTG_OFFSET(BitmapDesc, reserved1, 136);
PNTG_OFFSET(BitmapDesc, reserved2, 140);
PNTG_OFFSET(BitmapDesc, reserved3, 144);
PNTG_OFFSET(BitmapDesc, remapTable, 148);
PNTG_OFFSET(BitmapDesc, reserved4, 152);

/* flags bits. Bits not listed are never set, cleared or tested here. */
enum {
  BMP_ALLOCATED = 0x1,    /* holds storage of one of the kinds below */
  BMP_MEMORY = 0x2,       /* storage is addressable memory (all but disk) */
  BMP_DISK = 0x4,         /* temporary file: hStorage handle, pStorage name */
  BMP_LOCKED = 0x10,      /* global memory locked, pStorage valid */
  BMP_HOST_20 = 0x20,     /* host-defined; carried by bmpCreateLike */
  BMP_HOST_40 = 0x40,     /* host-defined; copied by bmpCopyColorSettings */
  BMP_HOST_80 = 0x80,     /* host-defined; copied by bmpCopyColorSettings */
  BMP_COMPRESSED = 0x100, /* rows in the run-length row store */
  BMP_HOST_200 = 0x200,   /* host-defined; carried by bmpCreateLike */
  BMP_NO_STORAGE = 0x400, /* allocated without pixel storage */
  BMP_GRAY_LUT = 0x800,   /* grayLut is in force */
  BMP_GLOBAL = 0x1000,    /* movable global-memory block */
  BMP_TILED = 0x4000      /* anonymous mapping tiles; pStorage a TileTable */
};

/* pixelOrder values: the channel order of colour pixels in memory, or grey
 * levels. */
enum { ORDER_RGB = 0, ORDER_BGR = 1, ORDER_GRAY = 2 };

/* orientation values: where row 0 of the storage is shown. */
enum { ORIENTATION_TOP_FIRST = 0, ORIENTATION_BOTTOM_FIRST = 2 };

/* 1 for a depth a descriptor can have (1..8, 12, 16, 24, 32, 48 or 64 bits
 * per pixel, the depths bmpInit accepts), else 0. */
int32_t bmpDepthSupported(int32_t bitsPerPixel);

/* 1 when the pixels are grey levels of more than 8 bits: every 12-bit
 * bitmap, and 16 bits in grey order; else 0. */
static inline int32_t bmpIsGrayDepth(const BitmapDesc* desc) {
  return desc->bitsPerPixel == 12 || (desc->bitsPerPixel == 16 && desc->pixelOrder == ORDER_GRAY);
}

/* 1 when the grey lookup table is in force: present and flagged; else 0. */
static inline int32_t bmpHasGrayLut(const BitmapDesc* desc) {
  return desc->grayLut != 0 && (desc->flags & BMP_GRAY_LUT) != 0;
}

/* Clears the record and sets it up for the given shape; makes no storage.
 * SUCCESS; ERR_BAD_BPP for an unsupported depth and ERR_BAD_SIZE for a
 * negative size or one whose row or image byte count does not fit 32 bits
 * (the record is then all zero). (0, 0, 0) only clears. */
int32_t bmpInit(BitmapDesc* desc, int32_t width, int32_t height, int32_t bitsPerPixel);

/* The byte that holds pixel `pixels` of a packed row at the given depth
 * (unsigned 32-bit arithmetic, products before divisions). */
uint32_t bytesForPixels(int32_t bitsPerPixel, uint32_t pixels);

PNTG_EXTERN_C_END

#endif
