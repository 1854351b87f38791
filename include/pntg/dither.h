/* Palette mapping and dithering: a dither state turns rows described by a
 * BitmapDesc (the dither descriptor: width, bitsPerPixel, pixelOrder,
 * ditherMethod, palette, grey settings) into rows of indexes of one target
 * palette, one row per call, top to bottom.
 *
 * Ownership: ditherCreate stores the state in desc->ditherState; it belongs
 * to the caller that created it and is released with ditherFree. A colour
 * cache passed by the caller stays the caller's. */
#ifndef PNTG_DITHER_H
#define PNTG_DITHER_H

#include "pntg/abi.h"
#include "pntg/bitmap_desc.h"
#include "pntg/palette.h"

PNTG_EXTERN_C_BEGIN

/* Dithering methods (BitmapDesc.ditherMethod). */
enum {
  DITHER_NONE = 0,      /* nearest colour */
  DITHER_FLOYD = 1,     /* error diffusion: Floyd-Steinberg */
  DITHER_STUCKI = 2,    /* Stucki */
  DITHER_BURKES = 3,    /* Burkes */
  DITHER_SIERRA = 4,    /* Sierra (three-row) */
  DITHER_STEVENSON = 5, /* Stevenson-Arce */
  DITHER_JARVIS = 6,    /* Jarvis, Judice and Ninke */
  DITHER_ORDERED = 7,   /* 8 x 8 dispersed-dot threshold matrix */
  DITHER_CLUSTERED = 8, /* 8 x 8 clustered-dot threshold matrix */
  DITHER_METHOD_COUNT = 9
};

/* How the index of a colour is found for the target palette. */
enum {
  PALETTE_SEARCH = 0,       /* any other palette: nearest candidate, private cache */
  PALETTE_CALLER_CACHE = 1, /* as 0 with the caller's cache */
  PALETTE_DEFAULT1 = 2,     /* 2 entries, the 1-bit default */
  PALETTE_DEFAULT2 = 3,     /* ... */
  PALETTE_DEFAULT3 = 4,
  PALETTE_DEFAULT4 = 5,
  PALETTE_DEFAULT5 = 6,
  PALETTE_DEFAULT6 = 7,
  PALETTE_DEFAULT7 = 8,
  PALETTE_DEFAULT8 = 9,   /* 256 entries, the 8-bit default */
  PALETTE_COLOR_CUBE = 10 /* 256 entries, colorCube */
};

/* Cells of a colour cache: one per 5-bit (red, green, blue) cell, indexed by
 * (red >> 3) * 1024 + (green >> 3) * 32 + (blue >> 3). A cell holds a
 * position in `candidates` plus 1, or 0 while not yet known. */
#define DITHER_CACHE_CELLS 32768

/* Error lines kept per channel at most (Stevenson-Arce reaches 3 rows down). */
#define DITHER_MAX_ERROR_LINES 3

typedef struct DitherState {
  uint32_t rowCounter;           /* rows mapped by an ordered method; low 3 bits pick the matrix row */
  int32_t colorCount;            /* target palette entries, 1..256 */
  ColorEntry sourcePalette[256]; /* colours of index source pixels */
  ColorEntry targetPalette[256]; /* colour of every index written; errors are measured from it */
  int32_t* colorCache;           /* nearest-colour answers (kinds 0 and 1), or null */
  int32_t sourceBits;            /* bitsPerPixel of the dither descriptor */
  int32_t ditherKind;            /* ditherMethod at creation, 0..8 */
  int32_t paletteKind;           /* PALETTE_* */
  int32_t paletteBits;           /* bits per index written, 1..8 */
  int32_t errorLineCount;        /* error lines per channel, 0..3 */
  int32_t errorLineLength;       /* entries per error line: width plus a pad on each side */
  int32_t* redErrors[DITHER_MAX_ERROR_LINES];
  int32_t* greenErrors[DITHER_MAX_ERROR_LINES];
  int32_t* blueErrors[DITHER_MAX_ERROR_LINES];
  ColorEntry candidates[256]; /* blue, green, red, palette index of every entry that may be chosen */
  int32_t candidateCount;
  int32_t grayBits; /* significant-bit window of grey source pixels */
  uint32_t grayMask;
  int32_t grayShift;
} DitherState;

/* Creates the state for `desc` and the target palette (`colorCount` entries,
 * or null for the built-in palette of that size), writing indexes of
 * `paletteBits` bits; `cache` is an optional caller-owned table of
 * DITHER_CACHE_CELLS cells. SUCCESS (state in desc->ditherState),
 * ERR_INV_PARAM or ERR_NOMEM; on failure nothing stays allocated and desc is
 * unchanged. */
int32_t ditherCreate(BitmapDesc* desc, const ColorEntry* palette, int32_t colorCount, int32_t paletteBits,
                     int32_t* cache);

/* Maps one row of desc->width pixels in desc's format to packed indexes in
 * `destination` (the other bits of a last partial byte are kept). Errors and
 * the row counter carry to the next call. SUCCESS or ERR_INV_PARAM. */
int32_t ditherRow(BitmapDesc* desc, const void* source, void* destination);

/* Releases desc's state (not a caller's cache) and clears ditherState;
 * SUCCESS, also when there is none. */
int32_t ditherFree(BitmapDesc* desc);

/* The built-in 6 x 6 x 6 colour cube: entry 36r + 6g + b is (51r, 51g, 51b)
 * for r, g, b = 0..5; entries 216..255 are black. */
const ColorEntry* colorCube(void);

PNTG_EXTERN_C_END

#endif
