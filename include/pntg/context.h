/* Thread contexts and redirectable file I/O.
 *
 * Every file access of the filters runs through the calling thread's
 * ThreadContext, so a host can redirect open, read, write, seek and close by
 * passing its own functions in HostSettings. Contexts live in a process-wide
 * registry that maps (client slot, thread) to a value. */
#ifndef PNTG_CONTEXT_H
#define PNTG_CONTEXT_H

#include "pntg/abi.h"
#include "pntg/filter_api.h"

PNTG_EXTERN_C_BEGIN

/* Progress: a percentage from 0 to 100; a result other than 1 stops the
 * operation, which returns that result. */
typedef int32_t(PNTG_CDECL* StatusCallback)(int32_t percent, void* userData);
/* Called when the hot key is pressed; a result other than 1 destroys the window. */
typedef int32_t(PNTG_CDECL* HotKeyCallback)(int32_t vk, uint32_t modifiers, uint32_t userData);

typedef struct ThreadContext {
  IoOpenFn openFn;
  IoReadFn readFn;
  IoWriteFn writeFn;
  IoSeekFn seekFn;
  IoCloseFn closeFn;
  void* ioUserData;
  int32_t defaultDither; /* 7 */
  int32_t defaultXRes;   /* 150 */
  int32_t defaultYRes;   /* 150 */
  StatusCallback statusCallback;
  void* statusUserData;
  uint32_t hotKeyWindow;
  int32_t hotKeyVk;
  uint32_t hotKeyModifiers;
  HotKeyCallback hotKeyCallback;
  uint32_t hotKeyUserData;
} ThreadContext;

/* ---- Registry ---- */
typedef void(PNTG_CDECL* ReleaseCallback)(void* value);
typedef struct ClientSlot ClientSlot;

ClientSlot* regAddSlot(ReleaseCallback releaseCallback);
/* 1 when removed (each entry's value released after the registry lock is
 * given up), 0 for an unknown slot. */
int32_t regRemoveSlot(ClientSlot* slot);
/* 1 when set (an existing value of this thread is replaced, not released), 0
 * for an unknown slot or when memory is short. */
int32_t regSetEntry(ClientSlot* slot, void* value);
/* The calling thread's value in the slot, or null. */
void* regGetEntry(ClientSlot* slot);
/* For a thread without a value in the slot: the value of a thread that has
 * ended, which from now on is the calling thread's (the caller makes it
 * fresh); null when the slot holds none. */
void* regAdoptEntry(ClientSlot* slot);
void regReleaseAll(void);

/* ---- Contexts ---- */
/* The calling thread's context; never null (falls back to a process-wide one). */
ThreadContext* ctxGet(void);
/* 1 when the calling thread now has a context, 0 when none could be had. */
int32_t ctxCreate(void);
/* The registry's release callback for contexts. */
void PNTG_CDECL ctxRelease(void* context);
/* Copies the host's I/O functions and defaults into the calling thread's
 * context; null settings do nothing. 1 when imported (or null settings), 0
 * when no context could be had. */
int32_t ctxImportSettings(const HostSettings* settings);
/* The calling thread's progress callback; its user data through userData. */
StatusCallback ctxGetStatusCallback(void** userData);
/* Host-side: sets the calling thread's progress callback (the module itself
 * never calls this, so its operations run without progress reports). 1 when
 * set; 0 when the thread has no context of its own (memory short). */
int32_t ctxSetStatusCallback(StatusCallback callback, void* userData);
int32_t ctxGetDefaultDither(void);
int32_t ctxGetDefaultXRes(void);
int32_t ctxGetDefaultYRes(void);
/* The process-wide context used when no per-thread one can be had. */
ThreadContext* ctxFallback(void);
/* Number of live per-thread contexts. */
int32_t ctxCount(void);

/* Module lifetime: process attaches (DLL_PROCESS_ATTACH) are counted and the
 * last DLL_PROCESS_DETACH releases every context. Always 1. */
int32_t PNTG_STDCALL DllMain(void* instance, uint32_t reason, void* reserved);

/* ---- File I/O through the calling thread's context ---- */
int32_t ioOpen(const char* fileName, uint32_t flags, uint32_t mode);
int32_t ioRead(int32_t handle, void* buffer, uint32_t count);
int32_t ioWrite(int32_t handle, const void* buffer, uint32_t count);
int32_t ioSeek(int32_t handle, int32_t offset, int32_t origin);
int32_t ioClose(int32_t handle);

/* ---- Default file functions on the OS layer (user data ignored) ---- */
int32_t PNTG_CDECL sysOpen(const char* fileName, uint32_t flags, uint32_t mode, void* userData);
int32_t PNTG_CDECL sysRead(int32_t handle, void* buffer, uint32_t count, void* userData);
int32_t PNTG_CDECL sysWrite(int32_t handle, const void* buffer, uint32_t count, void* userData);
int32_t PNTG_CDECL sysSeek(int32_t handle, int32_t offset, int32_t origin, void* userData);
int32_t PNTG_CDECL sysClose(int32_t handle, void* userData);
/* 0 when deleted, -1 otherwise. */
int32_t sysDelete(const char* fileName);

/* ---- Hot-key window ---- */
#define HOTKEY_ID 555
#define HOTKEY_CLASS_NAME "OrvoGlobalHotKeyClass"
int32_t hotKeyRegisterClass(void);
void hotKeyUnregisterClass(void);
/* vk and callback non-zero: (re)creates the thread's hot-key window; else
 * removes it. SUCCESS, ERR_HOTKEY_WINDOW or ERR_HOTKEY_REMOVE. */
int32_t hotKeySet(int32_t vk, uint32_t modifiers, HotKeyCallback callback, uint32_t userData);
int32_t PNTG_CDECL hotKeyWndProc(uint32_t window, uint32_t message, uint32_t wParam, int32_t lParam);

PNTG_EXTERN_C_END

/* C++ guard for an ioOpen/ioClose pair: the file is closed when the guard
 * goes, or earlier by close(). */
#ifdef __cplusplus
namespace pntg {
class FileGuard {
 public:
  explicit FileGuard(int32_t handle) : handle_(handle) {}
  ~FileGuard() { close(); }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
  int32_t handle() const { return handle_; }
  void close() {
    if (handle_ >= 0) ioClose(handle_);
    handle_ = -1;
  }

 private:
  int32_t handle_;
};
}  // namespace pntg
#endif

#endif
