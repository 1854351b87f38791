// The process-wide registry: client slots, each with one value per thread.
//
// Slots form a doubly linked list, newest first; each slot holds a doubly
// linked list of thread entries, newest first. registryLock guards both
// lists for the whole of every operation, except that release callbacks run
// after the lock is given up: a slot (or the whole list) is unlinked under
// the lock and its values are released outside it, so a release callback may
// take other locks (the context lock) without any thread ever waiting on a
// lock it holds.
#include "context/spin_lock.h"
#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/os_thread.h"

struct ThreadEntry {
  ThreadEntry* prev;
  ThreadEntry* next;
  void* value;
  uint32_t threadId;
};

struct ClientSlot {
  ClientSlot* prev;
  ClientSlot* next;
  ThreadEntry* entries;
  ReleaseCallback releaseCallback;
};

namespace {

volatile int32_t registryLock = 0;
ClientSlot* slotList = nullptr;

// Under the lock: whether `slot` is in the list (identity, never dereferenced first).
bool isKnown(const ClientSlot* slot) {
  for (ClientSlot* s = slotList; s; s = s->next) {
    if (s == slot) return true;
  }
  return false;
}

ThreadEntry* findEntry(const ClientSlot* slot, uint32_t threadId) {
  for (ThreadEntry* e = slot->entries; e; e = e->next) {
    if (e->threadId == threadId) return e;
  }
  return nullptr;
}

void unlinkSlot(ClientSlot* slot) {
  if (slot->prev) slot->prev->next = slot->next;
  else slotList = slot->next;
  if (slot->next) slot->next->prev = slot->prev;
  slot->prev = slot->next = nullptr;
}

// Outside the lock: releases every value of an unlinked slot, then the slot.
void releaseSlot(ClientSlot* slot) {
  ThreadEntry* e = slot->entries;
  while (e) {
    ThreadEntry* next = e->next;
    if (slot->releaseCallback) slot->releaseCallback(e->value);
    heapFree(e);
    e = next;
  }
  heapFree(slot);
}

}  // namespace

extern "C" ClientSlot* regAddSlot(ReleaseCallback releaseCallback) {
  pntg::SpinGuard guard(&registryLock);
  auto* slot = static_cast<ClientSlot*>(heapAllocZero(sizeof(ClientSlot)));
  if (!slot) return nullptr;
  slot->releaseCallback = releaseCallback;
  slot->next = slotList;
  if (slotList) slotList->prev = slot;
  slotList = slot;
  return slot;
}

extern "C" int32_t regRemoveSlot(ClientSlot* slot) {
  {
    pntg::SpinGuard guard(&registryLock);
    if (!slot || !isKnown(slot)) return 0;
    unlinkSlot(slot);
  }
  releaseSlot(slot);
  return 1;
}

extern "C" int32_t regSetEntry(ClientSlot* slot, void* value) {
  uint32_t threadId = osCurrentThreadId();
  pntg::SpinGuard guard(&registryLock);
  if (!slot || !isKnown(slot)) return 0;
  if (ThreadEntry* e = findEntry(slot, threadId)) {
    e->value = value;  // replaced; the old value is the caller's
    return 1;
  }
  auto* e = static_cast<ThreadEntry*>(heapAllocZero(sizeof(ThreadEntry)));
  if (!e) return 0;
  e->threadId = threadId;
  e->value = value;
  e->next = slot->entries;
  if (slot->entries) slot->entries->prev = e;
  slot->entries = e;
  return 1;
}

extern "C" void* regGetEntry(ClientSlot* slot) {
  uint32_t threadId = osCurrentThreadId();
  pntg::SpinGuard guard(&registryLock);
  if (!slot || !isKnown(slot)) return nullptr;
  ThreadEntry* e = findEntry(slot, threadId);
  return e ? e->value : nullptr;
}

extern "C" void regReleaseAll(void) {
  ClientSlot* list;
  {
    pntg::SpinGuard guard(&registryLock);
    list = slotList;
    slotList = nullptr;
  }
  while (list) {
    ClientSlot* next = list->next;
    releaseSlot(list);
    list = next;
  }
}
