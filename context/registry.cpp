// The process-wide registry: client slots, each with one value per thread.
//
// Slots form a doubly linked list, newest first; each slot holds a doubly
// linked list of thread entries, newest first. registryLock guards both
// lists for the whole of every operation, except that release callbacks run
// after the lock is given up: a slot (or the whole list) is unlinked under
// the lock and its values are released outside it, so a release callback may
// take other locks (the context lock) without any thread ever waiting on a
// lock it holds.
//
// Slots and entries each sit on cache lines of their own. Every lookup reads
// them under the lock; sharing a line with data that some thread writes (its
// context, its host's file state, all allocated beside them) would make each
// reader fetch that line again while every other thread waits for the lock.
//
// Entries belong to a thread by its process-unique identity, never by the
// system's thread id, which comes round again for later threads: a new
// thread never finds the value of one that has ended. A thread that holds
// entries is watched through a thread-local slot; when it ends its entries
// are marked ended, kept, and may be adopted by a new thread (regAdoptEntry),
// so a host that starts and ends threads keeps as many values as it has
// threads alive at one time.
#include "context/spin_lock.h"
#include "pntg/context.h"
#include "pntg/heap.h"
#include "pntg/os_thread.h"

struct ThreadEntry {
  ThreadEntry* prev;
  ThreadEntry* next;
  void* value;
  uint64_t owner;  // osCurrentThreadIdentity of the thread the value belongs to
  bool ended;      // that thread has ended; the entry waits for adoption
};

struct ClientSlot {
  ClientSlot* prev;
  ClientSlot* next;
  ThreadEntry* entries;
  ReleaseCallback releaseCallback;
};

namespace {

pntg::LockWord registryLock;
ClientSlot* slotList = nullptr;
uint32_t threadEndSlot = OS_FLS_NONE;  // whose callback marks a thread's entries ended

// Under the lock: whether `slot` is in the list (identity, never dereferenced first).
bool isKnown(const ClientSlot* slot) {
  for (ClientSlot* s = slotList; s; s = s->next) {
    if (s == slot) return true;
  }
  return false;
}

ThreadEntry* findEntry(const ClientSlot* slot, uint64_t owner) {
  for (ThreadEntry* e = slot->entries; e; e = e->next) {
    if (e->owner == owner && !e->ended) return e;
  }
  return nullptr;
}

ThreadEntry* findEnded(const ClientSlot* slot) {
  for (ThreadEntry* e = slot->entries; e; e = e->next) {
    if (e->ended) return e;
  }
  return nullptr;
}

// Called by the system as a watched thread ends.
void PNTG_CDECL markThreadEnded(void*) {
  uint64_t owner = osCurrentThreadIdentity();
  pntg::SpinGuard guard(&registryLock.counter);
  for (ClientSlot* s = slotList; s; s = s->next) {
    if (ThreadEntry* e = findEntry(s, owner)) e->ended = true;
  }
}

// Under the lock: has the calling thread's end reported. Without a slot for
// it (the system has none left) the thread's entries are never reused.
void watchCallingThread() {
  if (threadEndSlot == OS_FLS_NONE) threadEndSlot = osFlsAlloc(markThreadEnded);
  if (threadEndSlot != OS_FLS_NONE) osFlsSetValue(threadEndSlot, &threadEndSlot);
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
  pntg::SpinGuard guard(&registryLock.counter);
  auto* slot = static_cast<ClientSlot*>(heapAllocZeroLines(sizeof(ClientSlot)));
  if (!slot) return nullptr;
  slot->releaseCallback = releaseCallback;
  slot->next = slotList;
  if (slotList) slotList->prev = slot;
  slotList = slot;
  return slot;
}

extern "C" int32_t regRemoveSlot(ClientSlot* slot) {
  {
    pntg::SpinGuard guard(&registryLock.counter);
    if (!slot || !isKnown(slot)) return 0;
    unlinkSlot(slot);
  }
  releaseSlot(slot);
  return 1;
}

extern "C" int32_t regSetEntry(ClientSlot* slot, void* value) {
  uint64_t owner = osCurrentThreadIdentity();
  pntg::SpinGuard guard(&registryLock.counter);
  if (!slot || !isKnown(slot)) return 0;
  if (ThreadEntry* e = findEntry(slot, owner)) {
    e->value = value;  // replaced; the old value is the caller's
    return 1;
  }
  auto* e = static_cast<ThreadEntry*>(heapAllocZeroLines(sizeof(ThreadEntry)));
  if (!e) return 0;
  watchCallingThread();
  e->owner = owner;
  e->value = value;
  e->next = slot->entries;
  if (slot->entries) slot->entries->prev = e;
  slot->entries = e;
  return 1;
}

extern "C" void* regGetEntry(ClientSlot* slot) {
  uint64_t owner = osCurrentThreadIdentity();
  pntg::SpinGuard guard(&registryLock.counter);
  if (!slot || !isKnown(slot)) return nullptr;
  ThreadEntry* e = findEntry(slot, owner);
  return e ? e->value : nullptr;
}

extern "C" void* regAdoptEntry(ClientSlot* slot) {
  uint64_t owner = osCurrentThreadIdentity();
  pntg::SpinGuard guard(&registryLock.counter);
  if (!slot || !isKnown(slot) || findEntry(slot, owner)) return nullptr;
  ThreadEntry* e = findEnded(slot);
  if (!e) return nullptr;
  watchCallingThread();
  e->owner = owner;
  e->ended = false;
  return e->value;
}

extern "C" void regReleaseAll(void) {
  ClientSlot* list;
  {
    pntg::SpinGuard guard(&registryLock.counter);
    list = slotList;
    slotList = nullptr;
    // No entry is left to mark, and a module being unloaded must leave no
    // end-of-thread callback behind.
    if (threadEndSlot != OS_FLS_NONE) osFlsFree(threadEndSlot);
    threadEndSlot = OS_FLS_NONE;
  }
  while (list) {
    ClientSlot* next = list->next;
    releaseSlot(list);
    list = next;
  }
}
