/* Status codes: every operation of pntg reports a signed 32-bit status.
 * 1 is success, failures are negative, and values returned by host
 * callbacks are passed on unchanged. Row operations return a byte count. */
#ifndef PNTG_STATUS_H
#define PNTG_STATUS_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

enum {
  SUCCESS = 1,
  ERR_NOMEM = -1,           /* memory could not be obtained */
  ERR_INV_BITMAP = -2,      /* bitmap argument missing or not allocated */
  ERR_FILE_SEEK = -4,       /* a seek in temporary-file storage missed */
  ERR_FILE_WRITE = -5,      /* a write failed or was short */
  ERR_FILE_READ = -7,       /* a read failed or was short */
  ERR_FILE_FORMAT = -9,     /* the file is not of this format */
  ERR_FILE_OPEN = -10,      /* the file could not be opened for reading */
  ERR_BAD_SIZE = -11,       /* the bitmap has no size or not the size required */
  ERR_INV_PARAM = -13,      /* invalid parameter or state */
  ERR_FILE_CREATE = -14,    /* the file could not be created for writing */
  ERR_BAD_BPP = -27,        /* unsupported bits per pixel */
  ERR_HOTKEY_REMOVE = -312, /* no hot-key window to remove, or unregistering failed */
  ERR_HOTKEY_WINDOW = -313  /* the hot-key window could not be created */
};

/* The name of a status code ("SUCCESS", "ERR_NOMEM", ...), or null for a
 * value that is not in the table (0 from the loader, host callback values). */
const char* statusName(int32_t status);

/* A one-line English description of a status code, never null. */
const char* statusText(int32_t status);

PNTG_EXTERN_C_END

#endif
