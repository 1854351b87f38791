/* The run-length row store of compressed 1-bit bitmaps.
 *
 * A row is a sequence of 16-bit unsigned run lengths. The first run is of
 * pixel value 0 and the values alternate 0, 1, 0, 1, ...; a row that starts
 * with a 1-pixel begins with a zero-length 0-run. No run is longer than
 * 65535: a longer stretch is held as pieces of at most 65535 separated by
 * zero-length runs of the other value. The lengths add up to the width.
 *
 * RunList, the exchange form: an int32 count n, then n uint16 runs. Lists of
 * consecutive rows follow one another without padding, the next starting
 * 4 + 2n bytes after the current one.
 *
 * RunStore (pStorage of a compressed bitmap, shared with the host): the
 * scratch buffer where a row's new runs are assembled, the split template of
 * wide bitmaps, the RunPool holding the rows' runs, and one RowEntry per row.
 * A row without a block (offset 0) is all 0-pixels: a new store is blank.
 *
 * Packed pixels are stored most significant bit first: pixel x of a row is
 * bit 7 - (x mod 8) of byte x / 8. */
#ifndef PNTG_RUN_STORE_H
#define PNTG_RUN_STORE_H

#include "pntg/abi.h"
#include "pntg/bitmap_desc.h"
#include "pntg/run_pool.h"

PNTG_EXTERN_C_BEGIN

#define RUN_MAX 65535u

/* Packed: a list starts 4 + 2n bytes after the one before it, so its count
 * may sit at a 16-bit boundary. */
typedef struct PNTG_PACKED RunList {
  int32_t count;
  uint16_t runs[1]; /* count runs */
} RunList;
PNTG_OFFSET(RunList, runs, 4);
/* Bytes of a RunList of n runs. */
#define RUN_LIST_BYTES(n) (4u + 2u * (uint32_t)(n))

typedef struct RowEntry {
  uint32_t offset; /* pool block of the row's runs, 0 for a blank row */
  uint32_t count;  /* runs in the block */
} RowEntry;
PNTG_SIZE(RowEntry, 8);

typedef struct RunStore {
  uint16_t* scratch;    /*  0 2 * width + 8 bytes: a row's runs are built here */
  void* splitTemplate;  /*  4 width > 65535 only, else none (see below) */
  uint32_t scratchSize; /*  8 2 * width + 8 */
  RunPool* pool;        /* 12 */
  uint32_t reserved;    /* 16 0 */
  RowEntry rows[1];     /* 20 height entries, row 0 first */
} RunStore;
PNTG_OFFSET(RunStore, scratch, 0);
PNTG_OFFSET(RunStore, splitTemplate, 4);
PNTG_OFFSET(RunStore, scratchSize, 8);
PNTG_OFFSET(RunStore, pool, 12);
PNTG_OFFSET(RunStore, reserved, 16);
PNTG_OFFSET(RunStore, rows, 20);

/* Makes the store of a 1-bit bitmap and sets pStorage to it (hStorage none).
 * The split template of a bitmap wider than 65535 pixels: an int32
 * n = (width + 65535) / 65535, then the width as n uint16 pieces (n - 1 of
 * 65535 and the rest), that sequence twice. 1, or 0 with nothing made. */
int32_t runStoreCreate(BitmapDesc* desc);
/* Releases the pool, the template, the scratch buffer and the record. */
void runStoreRelease(BitmapDesc* desc);

/* Decodes `count` pixels of a run sequence, from pixel `skip` on, into
 * (count + 7) / 8 packed bytes at dst (cleared first; nothing beyond them is
 * written). Null runs: a blank row. 1. */
int32_t runDecode(const uint16_t* runs, uint8_t* dst, uint32_t skip, uint32_t count);

/* Appends to a run sequence being built. *cursor addresses the slot of the
 * current run, which is set to `initial` and has `value` (0 or 1); then
 * `pixels` packed source pixels follow, then `trail` pixels of `trailValue`.
 * A negative initial (-7..0) cancels that many leading source pixels, which
 * must be 0-pixels. No run exceeds 65535. On return *cursor addresses the
 * slot after the last run written and *nextValue is the value a following run
 * would have. */
void runEncode(uint16_t** cursor, int32_t* nextValue, int32_t initial, int32_t value, const uint8_t* src,
               uint32_t pixels, uint32_t trail, int32_t trailValue);

/* Packed bytes of the row of `entry` from `column` (rounded down to a
 * multiple of 8) on; a count longer than the row runs on into the following
 * rows. The byte count, or ERR_INV_PARAM for a column outside the row. */
int32_t runRead(BitmapDesc* desc, void* dst, RowEntry* entry, int32_t column, int32_t bytes);
/* The writing counterpart: ERR_NOMEM when pool memory is short (rows before
 * the failing one keep their new content). */
int32_t runWrite(BitmapDesc* desc, const void* src, RowEntry* entry, int32_t column, int32_t bytes);
/* Replaces `pixels` pixels of the row from `position` on by the packed
 * source. SUCCESS or ERR_NOMEM (the row unchanged; a row that had no block,
 * or a whole row, is left blank). */
int32_t runSplice(BitmapDesc* desc, RowEntry* entry, const uint8_t* src, uint32_t position, uint32_t pixels);
/* The same for a row without a block. */
int32_t runNewRow(BitmapDesc* desc, RowEntry* entry, const uint8_t* src, uint32_t position, uint32_t pixels);

/* Stores `rows` RunLists into the rows from `entry` on. SUCCESS or ERR_NOMEM
 * (the failing row keeps its previous runs, rows before it their new ones). */
int32_t runImport(BitmapDesc* desc, const void* lists, RowEntry* entry, int32_t rows);
/* Writes the rows from `entry` on as consecutive RunLists. SUCCESS. */
int32_t runExport(BitmapDesc* desc, void* lists, RowEntry* entry, int32_t rows);
/* ERR_INV_PARAM unless each of `rows` lists has a count of at least 1 and
 * runs adding up to the width; else SUCCESS. */
int32_t runListsCheck(const BitmapDesc* desc, const void* lists, int32_t rows);

/* The most runs a RunList of one of this 1-bit bitmap's rows can hold as
 * bmpGetRunRows returns it: width + 1 for rows made from packed pixels, and
 * for a compressed bitmap at least the longest row stored, since a row put
 * as a run list comes back as it was given (zero-length runs included). */
uint32_t runListMaxRuns(const BitmapDesc* desc);

/* Turns packed pixels of a bitmap in any storage into RunLists: `pixels`
 * pixels from pixel `start` of `row` on, continuing at pixel 0 of the next
 * rows, one list per row. rowBuffer holds bytesPerLine bytes. The pixel
 * count, ERR_INV_PARAM for a start outside the row, or a row read's status. */
int32_t rowToRuns(BitmapDesc* desc, void* rowBuffer, void* list, int32_t row, int32_t start, int32_t pixels);

PNTG_EXTERN_C_END

#ifdef __cplusplus
/* The runs of a list (16-bit aligned when the lists are). */
inline uint16_t* runListRuns(RunList* list) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(list) + 4);
}
inline const uint16_t* runListRuns(const RunList* list) {
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(list) + 4);
}
/* The list after this one. */
inline RunList* runListNext(RunList* list) {
  return reinterpret_cast<RunList*>(reinterpret_cast<uint8_t*>(list) + RUN_LIST_BYTES(list->count));
}
inline const RunList* runListNext(const RunList* list) {
  return reinterpret_cast<const RunList*>(reinterpret_cast<const uint8_t*>(list) + RUN_LIST_BYTES(list->count));
}
#endif

#endif
