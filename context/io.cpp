// File I/O through the calling thread's context: each call looks the context
// up anew and hands its arguments, followed by the context's user data, to
// the context's function. A host that passed a null function gets a failure
// result instead of a call through null.
#include "pntg/context.h"

extern "C" int32_t ioOpen(const char* fileName, uint32_t flags, uint32_t mode) {
  ThreadContext* c = ctxGet();
  return c->openFn ? c->openFn(fileName, flags, mode, c->ioUserData) : -1;
}

extern "C" int32_t ioRead(int32_t handle, void* buffer, uint32_t count) {
  ThreadContext* c = ctxGet();
  return c->readFn ? c->readFn(handle, buffer, count, c->ioUserData) : -1;
}

extern "C" int32_t ioWrite(int32_t handle, const void* buffer, uint32_t count) {
  ThreadContext* c = ctxGet();
  return c->writeFn ? c->writeFn(handle, buffer, count, c->ioUserData) : -1;
}

extern "C" int32_t ioSeek(int32_t handle, int32_t offset, int32_t origin) {
  ThreadContext* c = ctxGet();
  return c->seekFn ? c->seekFn(handle, offset, origin, c->ioUserData) : -1;
}

extern "C" int32_t ioClose(int32_t handle) {
  ThreadContext* c = ctxGet();
  return c->closeFn ? c->closeFn(handle, c->ioUserData) : -1;
}
