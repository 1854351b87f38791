/* A complete minimal host of the pntg filter module, in C.
 *
 *   minimal_host IN OUT
 *
 * probes IN (fltInfo), loads it into a 1-bit bitmap the host owns (fltLoad),
 * deletes the palette the module attached to it, and saves the bitmap as the
 * MacPaint file OUT (fltSave). All file access of the module runs through
 * the host's own I/O functions. Build it with
 *
 *   cc -m32 minimal_host.c $(pkg-config --cflags --libs pntg) -ldl
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pntg/bitmap_desc.h"
#include "pntg/filter_api.h"
#include "pntg/os_palette.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

/* ---- The host's I/O functions: one stdio file at a time, handle 1 ---- */
static FILE* openFile;

static int32_t PNTG_CDECL hostOpen(const char* name, uint32_t flags, uint32_t share, void* user) {
  (void)share, (void)user;
  if (openFile) return -1;
  openFile = fopen(name, (flags & IO_ACCESS_MASK) == IO_RDONLY ? "rb" : "w+b");
  return openFile ? 1 : -1;
}
static int32_t PNTG_CDECL hostRead(int32_t handle, void* buffer, uint32_t count, void* user) {
  (void)user;
  if (handle != 1) return -1;
  size_t n = fread(buffer, 1, count, openFile);
  return ferror(openFile) ? -1 : (int32_t)n;
}
static int32_t PNTG_CDECL hostWrite(int32_t handle, const void* buffer, uint32_t count, void* user) {
  (void)user;
  if (handle != 1) return -1;
  return fwrite(buffer, 1, count, openFile) == count ? (int32_t)count : -1;
}
static int32_t PNTG_CDECL hostSeek(int32_t handle, int32_t offset, int32_t origin, void* user) {
  (void)user;
  if (handle != 1 || fseek(openFile, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END)) return -1;
  return (int32_t)ftell(openFile);
}
static int32_t PNTG_CDECL hostClose(int32_t handle, void* user) {
  (void)user;
  if (handle != 1) return -1;
  int r = fclose(openFile);
  openFile = NULL;
  return r == 0 ? 0 : -1;
}

/* ---- Loading: the row callback stores each 72-byte row in the bitmap ---- */
static int32_t PNTG_CDECL storeRow(void* user, BitmapDesc* bitmap, const uint8_t* row, uint32_t flags, int32_t index,
                                   int32_t count, void* arg) {
  (void)user, (void)flags, (void)count, (void)arg;
  /* The first row: the module has given the bitmap its size; the host makes
   * its storage. */
  if (!(bitmap->flags & BMP_ALLOCATED) && bmpAlloc(bitmap, ALLOC_AUTO) != SUCCESS) return ERR_NOMEM;
  return bmpPutRow(bitmap, row, index, 72) == 72 ? SUCCESS : ERR_FILE_WRITE;
}

/* ---- Saving: the rows are 1-bit already; fetch copies them ---- */
static uint8_t rowBuffer[72];
static uint8_t conversion[16];

static int32_t PNTG_CDECL prepareSave(BitmapDesc* bitmap, void** state, int32_t bitsPerPixel, void** saveSlot,
                                      uint8_t** rowSlot, int32_t rows, int32_t asIs, int32_t option,
                                      void** conversionSlot) {
  (void)state, (void)saveSlot, (void)rows, (void)asIs, (void)option;
  if (bitsPerPixel != 1 || bitmap->bitsPerPixel != 1) return ERR_BAD_BPP;
  conversion[SAVE_CONVERSION_POLARITY] = 1; /* rows already have 1 = black */
  *rowSlot = rowBuffer;
  *conversionSlot = conversion;
  return SUCCESS;
}
static int32_t PNTG_CDECL fetchRow(BitmapDesc* bitmap, void* state, uint8_t* row, int32_t index, int32_t count,
                                   void* saveSlot, int32_t asIs, int32_t option, void* record) {
  (void)state, (void)count, (void)saveSlot, (void)asIs, (void)option, (void)record;
  return bmpGetRow(bitmap, row, index, 72) == 72 ? SUCCESS : ERR_FILE_READ;
}
static int32_t PNTG_CDECL finishSave(BitmapDesc* bitmap, void** state, void** saveSlot, uint8_t** rowSlot,
                                     void** conversionSlot) {
  (void)bitmap, (void)state, (void)saveSlot;
  *rowSlot = NULL;
  *conversionSlot = NULL;
  return SUCCESS;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: minimal_host IN OUT\n");
    return 2;
  }
  /* The module: the file PNTG_MODULE names, else libpntg.so found through
   * the run path. */
  const char* modulePath = getenv("PNTG_MODULE");
  void* module = dlopen(modulePath ? modulePath : "libpntg.so", RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fprintf(stderr, "minimal_host: %s\n", dlerror());
    return 1;
  }
  FltInfoFn info = (FltInfoFn)dlsym(module, "fltInfo");
  FltLoadFn load = (FltLoadFn)dlsym(module, "fltLoad");
  FltSaveFn save = (FltSaveFn)dlsym(module, "fltSave");
  HostSettings settings = hostSettingsWithIo(hostOpen, hostRead, hostWrite, hostSeek, hostClose, NULL);

  /* Probe: the host opens the file and passes the handle. */
  FileInfo fileInfo;
  int32_t handle = hostOpen(argv[1], IO_RDONLY | IO_BINARY, IO_MODE_READ, NULL);
  InfoParams infoParams = infoParamsFor(handle, &fileInfo, &settings);
  int32_t status = handle < 0 ? ERR_FILE_OPEN : info(&infoParams);
  if (handle >= 0) hostClose(handle, NULL);
  if (status != SUCCESS) {
    fprintf(stderr, "minimal_host: %s: not a MacPaint file (%d)\n", argv[1], status);
    return 1;
  }

  /* Load: bitsPerPixel must be set before the call; the module sizes an
   * unallocated bitmap, sets its order and gives it a palette. */
  BitmapDesc bitmap;
  bmpInit(&bitmap, 0, 0, 0);
  bitmap.bitsPerPixel = 1;
  LoadParams loadParams = loadParamsFor(argv[1], &bitmap, storeRow, NULL, &settings);
  status = load(&loadParams);
  /* The palette the module attached is the host's now: it deletes it. */
  if (bitmap.hPalette) osDeleteObject(bitmap.hPalette);
  bitmap.hPalette = 0;
  if (status != SUCCESS) {
    fprintf(stderr, "minimal_host: %s: cannot be loaded (%d)\n", argv[1], status);
    bmpFree(&bitmap);
    return 1;
  }

  /* Save: orientation 0 says row 0 is the top row (2 would be bottom
   * first, and the file would come out upside down). */
  bitmap.orientation = 0;
  SaveParams saveParams = saveParamsFor(argv[2], &bitmap, 1, NULL, prepareSave, fetchRow, finishSave, &settings);
  status = save(&saveParams);
  bmpFree(&bitmap);
  if (status != SUCCESS) {
    fprintf(stderr, "minimal_host: %s: cannot be saved (%d)\n", argv[2], status);
    return 1;
  }
  printf("%s: %d x %d, %d bit, %s; saved as %s\n", argv[1], fileInfo.width, fileInfo.height, fileInfo.bitsPerPixel,
         fileInfo.compression, argv[2]);
  return 0;
}
