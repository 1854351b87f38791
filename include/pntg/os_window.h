/* OS layer: window classes, hidden windows with a window procedure, global
 * hot keys, and rectangles. There is no message loop: a host delivers a key
 * press with osDeliverHotKey, which sends the hot-key message to the window
 * that registered the key. */
#ifndef PNTG_OS_WINDOW_H
#define PNTG_OS_WINDOW_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

enum {
  OS_WM_CREATE = 0x0001,
  OS_WM_DESTROY = 0x0002,
  OS_WM_HOTKEY = 0x0312,
  OS_WS_POPUP = (int32_t)0x80000000,
  OS_WS_EX_TOPMOST = 0x8
};

typedef int32_t(PNTG_CDECL* OsWindowProc)(uint32_t window, uint32_t message, uint32_t wParam, int32_t lParam);

/* Registers a class by name; 1, or 0 when the name is taken or on failure. */
int32_t osRegisterClass(const char* className, OsWindowProc proc, uint32_t instance);
/* 1 when removed, 0 when unknown or windows of the class still exist. */
int32_t osUnregisterClass(const char* className, uint32_t instance);
/* Creates a window of a registered class; its procedure receives
 * OS_WM_CREATE first and a result of -1 makes the creation fail. The window
 * handle, or 0. */
uint32_t osCreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style, int32_t x,
                        int32_t y, int32_t width, int32_t height, uint32_t parent, uint32_t menu, uint32_t instance,
                        void* param);
int32_t osIsWindow(uint32_t window);
/* Sends OS_WM_DESTROY, then destroys the window and its hot keys. 1 or 0. */
int32_t osDestroyWindow(uint32_t window);
/* Default handling of a message (0 for every message here). */
int32_t osDefWindowProc(uint32_t window, uint32_t message, uint32_t wParam, int32_t lParam);
/* Registers a system-wide hot key for the window; 0 when the key and
 * modifiers are registered already or on failure. */
int32_t osRegisterHotKey(uint32_t window, int32_t id, uint32_t modifiers, uint32_t vk);
int32_t osUnregisterHotKey(uint32_t window, int32_t id);
/* Host side: delivers a key press. The window that registered (modifiers,
 * vk) gets OS_WM_HOTKEY with its id; returns 1 when a window got it. */
int32_t osDeliverHotKey(uint32_t modifiers, uint32_t vk);
/* Sends a message to a window's procedure directly; 0 for a bad window. */
int32_t osSendMessage(uint32_t window, uint32_t message, uint32_t wParam, int32_t lParam);

typedef struct PNTG_PACKED OsRect {
  int32_t left, top, right, bottom;
} OsRect;
PNTG_SIZE(OsRect, 16);
int32_t osSetRect(OsRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);

PNTG_EXTERN_C_END

#endif
