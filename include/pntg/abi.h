/* Binary-interface helpers shared by every public header: calling
 * conventions and compile-time layout checks. The interface is 32-bit x86:
 * entry points are stdcall, every callback the module calls is cdecl. */
#ifndef PNTG_ABI_H
#define PNTG_ABI_H

#include <stddef.h>
#include <stdint.h>

#if defined(__i386__)
#define PNTG_STDCALL __attribute__((stdcall))
#define PNTG_CDECL __attribute__((cdecl))
#else
#define PNTG_STDCALL
#define PNTG_CDECL
#endif

#define PNTG_PACKED __attribute__((packed))

#ifdef __cplusplus
#define PNTG_EXTERN_C_BEGIN extern "C" {
#define PNTG_EXTERN_C_END }
#define PNTG_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define PNTG_EXTERN_C_BEGIN
#define PNTG_EXTERN_C_END
#define PNTG_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

/* Asserts that field `f` of record `T` lies at byte offset `off`. */
#define PNTG_OFFSET(T, f, off) PNTG_ASSERT(offsetof(T, f) == (off), #T "." #f " offset")
#define PNTG_SIZE(T, n) PNTG_ASSERT(sizeof(T) == (n), #T " size")

#endif
