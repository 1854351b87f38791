/* Making one bitmap from another: a raw copy of the descriptor, a new bitmap
 * with another's settings, the copy of all pixel rows between two bitmaps of
 * the same shape, and the full independent copy. Target first, source second.
 *
 * Ownership: a bitmap made by bmpCreateLike shares its source's hPalette and
 * displayState unless CREATE_OWN_PALETTE / CREATE_NO_DISPLAY_STATE say
 * otherwise; storage, grayLut and remapTable are always its own. Detach what
 * it borrowed (bmpCreateLikeUndo, bmpRelease(desc, 0)) before freeing it. */
#ifndef PNTG_COPY_H
#define PNTG_COPY_H

#include "pntg/abi.h"
#include "pntg/bitmap_desc.h"

PNTG_EXTERN_C_BEGIN

/* bmpCreateLike options. */
enum {
  CREATE_ALLOC = 1,           /* give the new bitmap storage (and the grey table) */
  CREATE_OWN_PALETTE = 2,     /* a duplicate of the source palette, not the same handle */
  CREATE_NO_DISPLAY_STATE = 4 /* start without the source's display state */
};

/* All 156 bytes copied unchanged: storage, palette and display state are then shared. */
void bmpCopyDesc(BitmapDesc* target, const BitmapDesc* source);
/* A bitmap of the given shape with the source's settings. SUCCESS,
 * ERR_INV_BITMAP (no target, no source or an unallocated source), the
 * refusal of bmpInit (ERR_BAD_BPP, ERR_BAD_SIZE), or the status of the
 * allocation or grey-table copy that failed. */
int32_t bmpCreateLike(BitmapDesc* target, const BitmapDesc* source, int32_t width, int32_t height, int32_t bitsPerPixel,
                      uint32_t options);
/* Undoes bmpCreateLike with the same options: borrowed palette and display
 * state detached, storage freed when it was made. SUCCESS. */
int32_t bmpCreateLikeUndo(BitmapDesc* target, uint32_t options);
/* The grey settings and a copy of the grey lookup table. SUCCESS or ERR_NOMEM. */
int32_t bmpCopyGrayLut(BitmapDesc* target, const BitmapDesc* source);
/* Copies every source row into the same row of the target: as run lists
 * between two compressed bitmaps, as expanded rows otherwise. SUCCESS,
 * ERR_INV_BITMAP, ERR_BAD_SIZE (target lower than the source, or compressed
 * bitmaps of different widths), ERR_NOMEM, or the first failing row
 * transfer's status. */
int32_t bmpCopyData(BitmapDesc* target, BitmapDesc* source);
/* An independent copy (own storage, own palette, no display state). SUCCESS,
 * ERR_INV_PARAM, or the failing step's status (the target is then freed). */
int32_t bmpCopy(BitmapDesc* target, BitmapDesc* source);

PNTG_EXTERN_C_END

#endif
