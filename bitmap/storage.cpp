// Storage of a descriptor: allocation in the kinds made here (single
// mapping, tiles, run-length rows, none), locking of host-made global
// memory, and release of every kind with the tables a descriptor owns.
#include "pntg/storage.h"

#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/os_memory.h"
#include "pntg/os_palette.h"
#include "pntg/run_store.h"
#include "runtime/checked_size.h"

namespace {

// One entry for each value a byte can take, so any pixel byte can index the table directly.
constexpr uint32_t kRemapBytes = 256;
// The storage-kind flags a new allocation sets afresh.
constexpr uint32_t kKindFlags = BMP_LOCKED | BMP_NO_STORAGE | BMP_GLOBAL | BMP_TILED;

bool isValidMode(uint32_t mode) {
  switch (mode) {
    case ALLOC_AUTO:
    case ALLOC_NONE:
    case ALLOC_TILED:
    case ALLOC_SINGLE:
    case ALLOC_AUTO_128:
    case ALLOC_AUTO_256: return true;
    default: return false;
  }
}

// Global-memory storage that lock and unlock act on.
bool isGlobalStorage(const BitmapDesc* desc) {
  // False for tiled and run-length storage even with BMP_GLOBAL set, because there pStorage holds
  // a table or record that locking must not replace.
  uint32_t f = desc->flags;
  return (f & BMP_MEMORY) && (f & BMP_GLOBAL) && !(f & (BMP_COMPRESSED | BMP_TILED));
}

// Drops the flags of the previous kind before adding the new ones. BMP_COMPRESSED is cleared too,
// so a run-length caller has to pass it again.
void setKind(BitmapDesc* desc, uint32_t flags) {
  desc->flags = (desc->flags & ~kKindFlags & ~BMP_COMPRESSED) | flags | BMP_ALLOCATED | BMP_MEMORY;
}

// pStorage holds the tile table here, not pixels. The table goes last because the loop reads each
// mapping and view from it.
void releaseTiles(BitmapDesc* desc) {
  auto* table = static_cast<TileTable*>(desc->pStorage);
  for (int32_t t = table->count - 1; t >= 0; --t) mapRelease(table->tiles[t].mapping, table->tiles[t].view, 0);
  gmemFree(table);
}

// For this kind hStorage is the file handle and pStorage the heap-allocated path, which must
// outlive the delete that reads it.
void releaseTemporaryFile(BitmapDesc* desc) {
  sysClose(static_cast<int32_t>(desc->hStorage), nullptr);
  sysDelete(static_cast<const char*>(desc->pStorage));
  heapFree(desc->pStorage);
}

}  // namespace

extern "C" int32_t bmpAlloc(BitmapDesc* desc, uint32_t mode) {
  if (desc->dataSize == 0) return ERR_BAD_SIZE;
  // Run-length rows exist only for 1 bit per pixel. At other depths the compressed bit is dropped
  // and the rest of the mode decides.
  bool runRows = (mode & ALLOC_COMPRESSED) && desc->bitsPerPixel == 1;
  if (runRows) {
    desc->flags |= BMP_COMPRESSED;
  } else {
    desc->flags &= ~BMP_COMPRESSED;
    mode &= ~ALLOC_COMPRESSED;
    if (!isValidMode(mode)) return ERR_INV_PARAM;
    // A run-length store leaves its pool size in dataSize; uncompressed
    // storage is sized from the shape whatever dataSize held before.
    const pntg::CheckedSize shapeBytes =
        pntg::CheckedSize(static_cast<uint32_t>(desc->bytesPerLine)).times(static_cast<uint32_t>(desc->height));
    if (!shapeBytes.ok() || shapeBytes.value() == 0) return ERR_BAD_SIZE;
    desc->dataSize = shapeBytes.value();
  }

  auto* remap = static_cast<uint8_t*>(gmemAlloc(kRemapBytes));
  if (!remap) return ERR_NOMEM;
  // Starts as the identity mapping: entry 5 holds 5.
  for (uint32_t i = 0; i < kRemapBytes; ++i) remap[i] = static_cast<uint8_t>(i);
  desc->remapTable = remap;

  if (runRows) {
    // A failure here does not fall back to uncompressed storage; it goes to the cleanup at the
    // end.
    if (runStoreCreate(desc)) {
      setKind(desc, BMP_COMPRESSED);
      return SUCCESS;
    }
  } else if (mode == ALLOC_NONE) {
    desc->hStorage = 0;
    desc->pStorage = nullptr;
    setKind(desc, BMP_NO_STORAGE);
    return SUCCESS;
  } else {
    OsHandle mapping;
    void* pixels;
    int32_t alignOffset;
    // A single mapping is tried first unless tiles are demanded; tiles follow when it fails,
    // unless ALLOC_SINGLE rules them out.
    if (!(mode & ALLOC_TILED) && mapCreate(desc->dataSize, &mapping, &pixels, &alignOffset)) {
      desc->hStorage = mapping;
      desc->pStorage = pixels;
      desc->alignOffset = alignOffset;
      setKind(desc, 0);
      return SUCCESS;
    }
    if (!(mode & ALLOC_SINGLE) && tilesAlloc(desc) == 1) {
      setKind(desc, BMP_TILED);
      return SUCCESS;
    }
  }
  // BMP_ALLOCATED has not been set by this call, and bmpFree returns early without that flag, so
  // the table must be freed here.
  gmemFree(desc->remapTable);
  desc->remapTable = nullptr;
  return ERR_NOMEM;
}

extern "C" uint32_t bmpLock(BitmapDesc* desc) {
  // The result goes to bmpUnlock as `earlier`: 1 means an outer caller holds the lock, and the
  // inner unlock then leaves it in place.
  if (desc->flags & BMP_LOCKED) return 1;
  if (isGlobalStorage(desc)) {
    // A lock that yields no address leaves the storage unlocked.
    if (auto* address = static_cast<uint8_t*>(osGlobalLock(desc->hStorage))) {
      desc->pStorage = address + desc->alignOffset;
      desc->flags |= BMP_LOCKED;
    }
  }
  return 0;
}

extern "C" void bmpUnlock(BitmapDesc* desc, uint32_t earlier) {
  if (earlier || !(desc->flags & BMP_LOCKED) || !isGlobalStorage(desc)) return;
  osGlobalUnlock(desc->hStorage);
  desc->pStorage = nullptr;
  desc->flags &= ~BMP_LOCKED;
}

extern "C" void bmpFree(BitmapDesc* desc) {
  // The display state and palette are released even when the descriptor owns no storage.
  if (desc->displayState) {
    displayStateRelease(desc->displayState);
    desc->displayState = nullptr;
  }
  if (desc->hPalette) {
    osDeleteObject(desc->hPalette);
    desc->hPalette = 0;
  }
  if (!(desc->flags & BMP_ALLOCATED)) return;

  // The order of tests matters: setKind sets BMP_MEMORY for every kind, so the more specific flags
  // must be tested before it.
  if (desc->flags & BMP_NO_STORAGE) {
    desc->flags &= ~(BMP_COMPRESSED | BMP_MEMORY | BMP_DISK | BMP_NO_STORAGE);
  } else if (desc->flags & BMP_COMPRESSED) {
    runStoreRelease(desc);
    desc->flags &= ~BMP_COMPRESSED;
  } else if (desc->flags & BMP_TILED) {
    releaseTiles(desc);
    desc->flags &= ~BMP_TILED;
  } else if (desc->flags & BMP_MEMORY) {
    // Passing 0 forces the unlock of global memory still locked; a plain mapping is left
    // untouched, so pStorage stays valid for mapRelease.
    bmpUnlock(desc, 0);
    if (desc->flags & BMP_GLOBAL) {
      osGlobalFree(desc->hStorage);
    } else {
      mapRelease(desc->hStorage, desc->pStorage, desc->alignOffset);
    }
    desc->flags &= ~BMP_MEMORY;
  } else if (desc->flags & BMP_DISK) {
    releaseTemporaryFile(desc);
    desc->flags &= ~BMP_DISK;
  }
  desc->flags &= ~BMP_ALLOCATED;

  if (desc->grayLut) {
    gmemFree(desc->grayLut);
    desc->grayLut = nullptr;
  }
  if (desc->remapTable) {
    gmemFree(desc->remapTable);
    desc->remapTable = nullptr;
  }
}

extern "C" int32_t bmpRelease(BitmapDesc* desc, int32_t keepAttached) {
  if (!(desc->flags & BMP_ALLOCATED)) return SUCCESS;
  // With zero, both fields are cleared first so that bmpFree leaves the objects alive; otherwise
  // bmpFree releases them.
  if (!keepAttached) {
    desc->hPalette = 0;
    desc->displayState = nullptr;
  }
  bmpFree(desc);
  return SUCCESS;
}
