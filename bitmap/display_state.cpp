// Release of a host-made DisplayState: a gmemAlloc block of the host's in
// which this code touches only the fields named below (byte offsets); the
// other bytes belong to the host.
#include <cstring>

#include "pntg/os_palette.h"
#include "pntg/os_window.h"
#include "pntg/storage.h"

namespace {

template <typename T>
T load(const uint8_t* state, uint32_t offset) {
  T value;
  std::memcpy(&value, state + offset, sizeof value);
  return value;
}

template <typename T>
void store(uint8_t* state, uint32_t offset, T value) {
  std::memcpy(state + offset, &value, sizeof value);
}

// Frees the gmemAlloc block whose pointer is at `blockAt` and zeroes it and
// the count at `countAt` that goes with it.
void releaseBlock(uint8_t* state, uint32_t blockAt, uint32_t countAt) {
  if (void* block = load<void*>(state, blockAt)) gmemFree(block);
  store<void*>(state, blockAt, nullptr);
  store<int32_t>(state, countAt, 0);
}

void deleteObject(uint8_t* state, uint32_t offset) {
  if (uint32_t object = load<uint32_t>(state, offset)) osDeleteObject(object);
  store<uint32_t>(state, offset, 0);
}

}  // namespace

extern "C" int32_t displayStateRelease(void* displayState) {
  if (!displayState) return ERR_INV_PARAM;
  auto* state = static_cast<uint8_t*>(displayState);
  OsRect rect;
  std::memcpy(&rect, state + DISPLAY_RECT, sizeof rect);
  osSetRect(&rect, 0, 0, 0, 0);
  std::memcpy(state + DISPLAY_RECT, &rect, sizeof rect);
  releaseBlock(state, DISPLAY_BLOCK_120, DISPLAY_COUNT_116);
  releaseBlock(state, DISPLAY_BLOCK_128, DISPLAY_COUNT_124);
  deleteObject(state, DISPLAY_GDI_32);
  deleteObject(state, DISPLAY_GDI_36);
  deleteObject(state, DISPLAY_GDI_0);
  gmemFree(state);
  return SUCCESS;
}
