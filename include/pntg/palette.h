/* Palette helpers: ColorEntry tables and OS palettes, grey classification,
 * nearest-colour search, mapping tables and colour values. */
#ifndef PNTG_PALETTE_H
#define PNTG_PALETTE_H

#include "pntg/abi.h"
#include "pntg/bitmap_desc.h"

PNTG_EXTERN_C_BEGIN

/* The 4-byte colour entry of palettes in memory and of grayLut. */
typedef struct PNTG_PACKED ColorEntry {
  uint8_t blue, green, red, reserved;
} ColorEntry;
PNTG_SIZE(ColorEntry, 4);

/* Grey level of a colour: 5/8 green, 2/8 red, 1/8 blue, rounded; on 8-bit
 * or on 16-bit channels. */
static inline uint32_t luminance(uint32_t red, uint32_t green, uint32_t blue) {
  return (5 * green + 2 * red + blue + 4) >> 3;
}

/* 1 when every one of `count` entries is grey (equal channels), else 0;
 * no entries are all grey. */
static inline int32_t palAllGray(const ColorEntry* entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].red != entries[i].green || entries[i].red != entries[i].blue) return 0;
  }
  return 1;
}

/* Colour values: RGB (top byte 0; red bits 0-7, green 8-15, blue 16-23),
 * COLOR_INDEX (top byte 1, index in bits 0-7) or COLOR_GRAY (this bit set). */
#define COLOR_INDEX 0x01000000u
#define COLOR_GRAY 0x04000000u

/* A new palette of `count` entries (reserved bytes become the entries'
 * flags), or 0 for more than 256 entries or when the OS refuses. */
OsHandle palCreate(const ColorEntry* entries, uint32_t count);
/* Entries of the palette; 0 for no or a dead handle. */
uint16_t palColorCount(OsHandle palette);
/* Entries read (at most 256), converted to ColorEntry. */
int32_t palGetEntries(OsHandle palette, uint32_t first, uint32_t count, ColorEntry* destination);
/* A new palette with the same entries (the caller's), or 0. */
OsHandle palDuplicate(OsHandle palette);
/* 0 not grey, 1 rising ramp from black, 2 falling ramp from white, 3 grey but uneven. */
int32_t palGrayRamp(const ColorEntry* entries, uint32_t count);
/* SUCCESS, ERR_INV_BITMAP (no bitmap) or ERR_INV_PARAM (count 0, depth above 8, short read). */
int32_t bmpGetPalette(const BitmapDesc* bitmap, uint32_t first, uint32_t count, ColorEntry* destination);
/* 0 not grey, 1 rising grey ramp or grey order, 2 falling ramp, 3 uneven grey. */
int32_t bmpIsGray(const BitmapDesc* bitmap);
/* Significant-bit range of grey pixels: bit count (may be null), mask, shift. */
void grayBitRange(int32_t bitsPerPixel, int32_t maxBits, int32_t lowBit, int32_t highBit, int32_t* bitCount,
                  uint32_t* mask, int32_t* shift);
/* Index of the nearest entry by squared RGB distance (ties go to a later
 * entry of the target's channel-order class), or -1 with no entries. */
int32_t palNearest(const ColorEntry* entries, uint32_t count, uint32_t red, uint32_t green, uint32_t blue);
/* Fills table[i]; 1 when every written entry is the identity, else 0. */
int32_t palMapTable(const ColorEntry* source, uint32_t sourceCount, const ColorEntry* target, uint32_t targetCount,
                    uint8_t* table);
/* Re-expresses a colour value for the target bitmap's palette. */
uint32_t bmpMapColor(const BitmapDesc* target, const BitmapDesc* source, uint32_t color);
/* Copies the colour settings, mapping the colour values; ERR_INV_PARAM when
 * either bitmap is missing. */
int32_t bmpCopyColorSettings(BitmapDesc* target, const BitmapDesc* source);

PNTG_EXTERN_C_END

#endif
