/* Row access: the six operations through which all pixel traffic flows,
 * whatever the storage kind. Packed rows are bytesPerLine bytes, MSB first;
 * a transfer longer than the rest of the row runs on into the next rows as if
 * the bitmap were one block of height * bytesPerLine bytes. Global-memory
 * storage must be locked (bmpLock) first. Rows and counts are not checked
 * against the bitmap's bounds; callers keep them inside. */
#ifndef PNTG_ROW_ACCESS_H
#define PNTG_ROW_ACCESS_H

#include "pntg/abi.h"
#include "pntg/bitmap_desc.h"

PNTG_EXTERN_C_BEGIN

/* The byte count asked for, a short count from a temporary file, or a status
 * (ERR_FILE_SEEK/READ/WRITE, ERR_INV_PARAM, ERR_NOMEM). -1 (the value of
 * ERR_NOMEM) when there are no rows to reach: no storage flag, BMP_ALLOCATED
 * clear (freed), BMP_NO_STORAGE, or global memory that is not locked. */
int32_t bmpGetRow(BitmapDesc* desc, void* buffer, int32_t row, int32_t bytes);
int32_t bmpGetRowPart(BitmapDesc* desc, void* buffer, int32_t row, int32_t column, int32_t bytes);
int32_t bmpPutRow(BitmapDesc* desc, const void* buffer, int32_t row, int32_t bytes);
int32_t bmpPutRowPart(BitmapDesc* desc, const void* buffer, int32_t row, int32_t column, int32_t bytes);

/* 1-bit rows as consecutive RunLists (int32 count, then count uint16 runs
 * alternating from pixel value 0). rowBuffer (bytesPerLine bytes) may be
 * null: a heap block is then held for the call. Counts are cut at the last
 * row. bmpGetRunRows needs 4 + 2 * (width + 1) bytes a row for rows written
 * as pixels. bmpPutRunRows refuses, with ERR_INV_PARAM and before any row
 * changes, lists with a count below 1 or runs not adding up to width.
 * SUCCESS, ERR_NOMEM, or the status of the failing row. */
int32_t bmpGetRunRows(BitmapDesc* desc, void* rowBuffer, void* runLists, int32_t firstRow, int32_t count);
int32_t bmpPutRunRows(BitmapDesc* desc, void* rowBuffer, const void* runLists, int32_t firstRow, int32_t count);

PNTG_EXTERN_C_END

#endif
