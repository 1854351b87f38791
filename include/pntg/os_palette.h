/* OS layer: palette objects and GDI object deletion. Palette handles are
 * shared between the host and the module. A deleted or unknown handle
 * behaves as a bad handle: no entries, failure results, never a crash. */
#ifndef PNTG_OS_PALETTE_H
#define PNTG_OS_PALETTE_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

/* An entry as the OS palette holds it: red, green, blue, flags. */
typedef struct PNTG_PACKED OsPaletteEntry {
  uint8_t red, green, blue, flags;
} OsPaletteEntry;
PNTG_SIZE(OsPaletteEntry, 4);

#define OS_PALETTE_VERSION 0x300
#define OS_CLR_INVALID 0xFFFFFFFFu

/* A palette of `count` entries (1..256 here) with the given version; 0 on failure. */
uint32_t osCreatePalette(uint16_t version, uint16_t count, const OsPaletteEntry* entries);
/* Writes the palette's entry count as a 16-bit value into `buffer` when
 * `bytes` is at least 2; returns the bytes written (0 for a bad handle). */
int32_t osGetObject(uint32_t object, int32_t bytes, void* buffer);
/* Copies entries first.. of the palette (as many as it has from there, at
 * most count); returns the number copied, 0 for a bad handle. */
uint32_t osGetPaletteEntries(uint32_t palette, uint32_t first, uint32_t count, OsPaletteEntry* out);
/* Index of the entry nearest to the COLORREF (red bits 0-7, green 8-15,
 * blue 16-23) by squared RGB distance, the first best kept; OS_CLR_INVALID
 * for a bad handle. */
uint32_t osGetNearestPaletteIndex(uint32_t palette, uint32_t colorRef);
/* Deletes a GDI object (palette). 1 when deleted, 0 for a bad handle. */
int32_t osDeleteObject(uint32_t object);

PNTG_EXTERN_C_END

#endif
