/* The filter module's interface: the three entry points, their packed
 * parameter blocks, FileInfo, HostSettings and the host callbacks.
 *
 * All records are byte-packed little-endian with 32-bit pointers; the offsets
 * asserted below are the interface. Reserved stretches belong to the host: the
 * module neither reads nor writes them. Entry points are stdcall with one
 * pointer argument; every callback the module calls is cdecl.
 *
 * Ownership: the host owns the parameter blocks, its descriptors and the
 * callbacks; the module owns its working copies and buffers and releases them
 * on every path before an entry point returns. */
#ifndef PNTG_FILTER_API_H
#define PNTG_FILTER_API_H

#include <string.h>

#include "pntg/abi.h"
#include "pntg/bitmap_desc.h"
#include "pntg/status.h"

PNTG_EXTERN_C_BEGIN

/* ---- I/O functions a host may supply (the last argument is ioUserData) ---- */

/* Open flags (standard runtime values) and permission modes. */
enum {
  IO_RDONLY = 0x0,
  IO_WRONLY = 0x1,
  IO_RDWR = 0x2,
  IO_ACCESS_MASK = 0x3,
  IO_CREAT = 0x100,
  IO_TRUNC = 0x200,
  IO_BINARY = 0x8000,
  IO_MODE_WRITE = 0x80,
  IO_MODE_READ = 0x100
};

/* A handle; negative on failure. */
typedef int32_t(PNTG_CDECL* IoOpenFn)(const char* fileName, uint32_t flags, uint32_t mode, void* userData);
/* Bytes read (0 at end of file) or -1. */
typedef int32_t(PNTG_CDECL* IoReadFn)(int32_t handle, void* buffer, uint32_t count, void* userData);
/* Bytes written or -1; a count of 0 truncates at the current position and yields 0. */
typedef int32_t(PNTG_CDECL* IoWriteFn)(int32_t handle, const void* buffer, uint32_t count, void* userData);
/* Origin 0 start, 1 current position, any other value end. The new position or -1. */
typedef int32_t(PNTG_CDECL* IoSeekFn)(int32_t handle, int32_t offset, int32_t origin, void* userData);
/* 0 or -1. */
typedef int32_t(PNTG_CDECL* IoCloseFn)(int32_t handle, void* userData);

/* ---- HostSettings: copied into the calling thread's context on every call ---- */
typedef struct PNTG_PACKED HostSettings {
  uint32_t reserved0;    /*  0 */
  IoOpenFn openFn;       /*  4 */
  IoReadFn readFn;       /*  8 */
  IoWriteFn writeFn;     /* 12 */
  IoSeekFn seekFn;       /* 16 */
  IoCloseFn closeFn;     /* 20 */
  void* ioUserData;      /* 24 */
  int32_t defaultDither; /* 28 */
  int32_t defaultXRes;   /* 32 */
  int32_t defaultYRes;   /* 36 */
} HostSettings;
PNTG_SIZE(HostSettings, 40);
PNTG_OFFSET(HostSettings, openFn, 4);
PNTG_OFFSET(HostSettings, readFn, 8);
PNTG_OFFSET(HostSettings, writeFn, 12);
PNTG_OFFSET(HostSettings, seekFn, 16);
PNTG_OFFSET(HostSettings, closeFn, 20);
PNTG_OFFSET(HostSettings, ioUserData, 24);
PNTG_OFFSET(HostSettings, defaultDither, 28);
PNTG_OFFSET(HostSettings, defaultXRes, 32);
PNTG_OFFSET(HostSettings, defaultYRes, 36);

/* The defaults a new thread context gives to new bitmaps. */
#define HOST_DEFAULT_DITHER 7
#define HOST_DEFAULT_RESOLUTION 150

/* HostSettings with the given I/O functions and user data and the usual
 * defaults for new bitmaps. */
static inline HostSettings hostSettingsWithIo(IoOpenFn openFn, IoReadFn readFn, IoWriteFn writeFn, IoSeekFn seekFn,
                                              IoCloseFn closeFn, void* ioUserData) {
  HostSettings s;
  s.reserved0 = 0;
  s.openFn = openFn;
  s.readFn = readFn;
  s.writeFn = writeFn;
  s.seekFn = seekFn;
  s.closeFn = closeFn;
  s.ioUserData = ioUserData;
  s.defaultDither = HOST_DEFAULT_DITHER;
  s.defaultXRes = HOST_DEFAULT_RESOLUTION;
  s.defaultYRes = HOST_DEFAULT_RESOLUTION;
  return s;
}

/* ---- FileInfo: filled by fltInfo on success ---- */
#define FILEINFO_FORMAT_MACPAINT 51
typedef struct PNTG_PACKED FileInfo {
  int32_t format;        /*  0 51 */
  uint8_t reserved4[16]; /*  4 not written */
  int32_t width;         /* 20 */
  int32_t height;        /* 24 */
  int32_t bitsPerPixel;  /* 28 */
  uint8_t reserved32[4]; /* 32 not written */
  int32_t imageSize;     /* 36 bytes of the uncompressed image */
  char compression[16];  /* 40 NUL-terminated; the host owns the capacity */
} FileInfo;
PNTG_OFFSET(FileInfo, format, 0);
PNTG_OFFSET(FileInfo, width, 20);
PNTG_OFFSET(FileInfo, height, 24);
PNTG_OFFSET(FileInfo, bitsPerPixel, 28);
PNTG_OFFSET(FileInfo, imageSize, 36);
PNTG_OFFSET(FileInfo, compression, 40);

/* ---- Callbacks ---- */

/* Row flags passed to RowCallback. */
enum { ROW_FLAG_1 = 0x1, ROW_FLAG_2 = 0x2, ROW_FLAG_FIRST = 0x4, ROW_FLAG_LAST = 0x8 };

/* One decoded row of 72 bytes (1 bit per pixel, MSB leftmost, 1 = black).
 * 1 goes on; any other value stops the load, which returns it. */
typedef int32_t(PNTG_CDECL* RowCallback)(void* userData, BitmapDesc* bitmap, const uint8_t* row, uint32_t flags,
                                         int32_t rowIndex, int32_t rowCount, void* rowCallbackArg);

/* The one byte of the host's conversion record that the saver reads: 0 makes
 * it complement every pixel byte (the host's rows have 1 = white); any other
 * value says the rows already have the file's polarity (1 = black). The rest
 * of the record, and its size, are the host's. */
enum { SAVE_CONVERSION_POLARITY = 10 };

/* Set-up of a save: stores its state, a row buffer of at least 72 bytes and a
 * conversion record through the slots. 1 or more is success. */
typedef int32_t(PNTG_CDECL* SavePrepareCallback)(BitmapDesc* bitmap, void** stateSlot, int32_t bitsPerPixel,
                                                 void** saveSlot, uint8_t** rowBufferSlot, int32_t rowsPerFetch,
                                                 int32_t asIs, int32_t saveOption, void** conversionSlot);
/* Fills the row buffer with row `rowIndex` at 1 bit per pixel. 1 goes on. */
typedef int32_t(PNTG_CDECL* SaveFetchCallback)(BitmapDesc* bitmap, void* state, uint8_t* rowBuffer, int32_t rowIndex,
                                               int32_t rowCount, void* saveSlotValue, int32_t asIs, int32_t saveOption,
                                               void* conversion);
/* Releases what prepare set up; called once whenever prepare was called. */
typedef int32_t(PNTG_CDECL* SaveFinishCallback)(BitmapDesc* bitmap, void** stateSlot, void** saveSlot,
                                                uint8_t** rowBufferSlot, void** conversionSlot);

/* ---- Parameter blocks ---- */
typedef struct PNTG_PACKED InfoParams {
  uint32_t reserved0;     /*  0 */
  int32_t hFile;          /*  4 opened by the host */
  FileInfo* fileInfo;     /*  8 */
  uint8_t reserved12[80]; /* 12 */
  HostSettings* settings; /* 92 or null */
} InfoParams;
PNTG_SIZE(InfoParams, 96);
PNTG_OFFSET(InfoParams, hFile, 4);
PNTG_OFFSET(InfoParams, fileInfo, 8);
PNTG_OFFSET(InfoParams, settings, 92);

typedef struct PNTG_PACKED LoadParams {
  const char* fileName;    /*   0 */
  BitmapDesc* bitmap;      /*   4 */
  RowCallback rowCallback; /*   8 */
  void* rowCallbackArg;    /*  12 */
  uint8_t reserved16[76];  /*  16 */
  void* userData;          /*  92 */
  uint8_t reserved96[80];  /*  96 */
  HostSettings* settings;  /* 176 or null */
} LoadParams;
PNTG_SIZE(LoadParams, 180);
PNTG_OFFSET(LoadParams, fileName, 0);
PNTG_OFFSET(LoadParams, bitmap, 4);
PNTG_OFFSET(LoadParams, rowCallback, 8);
PNTG_OFFSET(LoadParams, rowCallbackArg, 12);
PNTG_OFFSET(LoadParams, userData, 92);
PNTG_OFFSET(LoadParams, settings, 176);

typedef struct PNTG_PACKED SaveParams {
  const char* fileName;                /*    0 */
  BitmapDesc* bitmap;                  /*    4 */
  int32_t saveBitsPerPixel;            /*    8 only 1 */
  uint32_t reserved12;                 /*   12 */
  void* saveSlot;                      /*   16 */
  int32_t asIs;                        /*   20 */
  int32_t saveOption;                  /*   24 */
  uint8_t reserved28[1399];            /*   28 */
  SavePrepareCallback prepareCallback; /* 1427 unaligned */
  SaveFinishCallback finishCallback;   /* 1431 unaligned */
  SaveFetchCallback fetchCallback;     /* 1435 unaligned */
  uint8_t reserved1439[40];            /* 1439 */
  HostSettings* settings;              /* 1479 unaligned, or null */
} SaveParams;
PNTG_SIZE(SaveParams, 1483);
PNTG_OFFSET(SaveParams, fileName, 0);
PNTG_OFFSET(SaveParams, bitmap, 4);
PNTG_OFFSET(SaveParams, saveBitsPerPixel, 8);
PNTG_OFFSET(SaveParams, saveSlot, 16);
PNTG_OFFSET(SaveParams, asIs, 20);
PNTG_OFFSET(SaveParams, saveOption, 24);
PNTG_OFFSET(SaveParams, prepareCallback, 1427);
PNTG_OFFSET(SaveParams, finishCallback, 1431);
PNTG_OFFSET(SaveParams, fetchCallback, 1435);
PNTG_OFFSET(SaveParams, settings, 1479);

/* ---- Parameter blocks as a host fills them: the named fields set, every
 * other byte (the reserved stretches included) zero ---- */

/* fltInfo on a file the host opened; settings may be null. */
static inline InfoParams infoParamsFor(int32_t hFile, FileInfo* fileInfo, HostSettings* settings) {
  InfoParams p;
  memset(&p, 0, sizeof p);
  p.hFile = hFile;
  p.fileInfo = fileInfo;
  p.settings = settings;
  return p;
}

/* fltLoad of a named file into the host's bitmap; userData is passed to the
 * row callback, rowCallbackArg is left null. settings may be null. */
static inline LoadParams loadParamsFor(const char* fileName, BitmapDesc* bitmap, RowCallback rowCallback,
                                       void* userData, HostSettings* settings) {
  LoadParams p;
  memset(&p, 0, sizeof p);
  p.fileName = fileName;
  p.bitmap = bitmap;
  p.rowCallback = rowCallback;
  p.userData = userData;
  p.settings = settings;
  return p;
}

/* fltSave of the host's bitmap at 1 bit per pixel, save option 0; saveSlot
 * is what the callbacks find in their save slot. settings may be null. */
static inline SaveParams saveParamsFor(const char* fileName, BitmapDesc* bitmap, int32_t asIs, void* saveSlot,
                                       SavePrepareCallback prepareCallback, SaveFetchCallback fetchCallback,
                                       SaveFinishCallback finishCallback, HostSettings* settings) {
  SaveParams p;
  memset(&p, 0, sizeof p);
  p.fileName = fileName;
  p.bitmap = bitmap;
  p.saveBitsPerPixel = 1;
  p.saveSlot = saveSlot;
  p.asIs = asIs;
  p.prepareCallback = prepareCallback;
  p.fetchCallback = fetchCallback;
  p.finishCallback = finishCallback;
  p.settings = settings;
  return p;
}

/* ---- Entry points (exported by libpntg.so; a host loads them with dlsym) ---- */
typedef int32_t(PNTG_STDCALL* FltInfoFn)(InfoParams* params);
typedef int32_t(PNTG_STDCALL* FltLoadFn)(LoadParams* params);
typedef int32_t(PNTG_STDCALL* FltSaveFn)(SaveParams* params);
typedef int32_t(PNTG_STDCALL* DllMainFn)(void* instance, uint32_t reason, void* reserved);

/* DllMain reasons. Thread attach and detach change nothing. */
enum { DLL_PROCESS_DETACH = 0, DLL_PROCESS_ATTACH = 1, DLL_THREAD_ATTACH = 2, DLL_THREAD_DETACH = 3 };

PNTG_EXTERN_C_END

#endif
