/* OS layer: files with open, share and creation semantics. Share modes are
 * honoured between opens in this process: an open is refused when an open
 * handle's share mode does not allow the access asked for, or when the new
 * share mode does not allow an access an open handle holds. */
#ifndef PNTG_OS_FILE_H
#define PNTG_OS_FILE_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

enum {
  OS_GENERIC_READ = 0x80000000u,
  OS_GENERIC_WRITE = 0x40000000u,
  OS_FILE_SHARE_READ = 0x1,
  OS_FILE_SHARE_WRITE = 0x2,
  OS_CREATE_NEW = 1,
  OS_CREATE_ALWAYS = 2,
  OS_OPEN_EXISTING = 3,
  OS_OPEN_ALWAYS = 4,
  OS_TRUNCATE_EXISTING = 5,
  OS_FILE_ATTRIBUTE_READONLY = 0x1,
  OS_FILE_ATTRIBUTE_NORMAL = 0x80,
  OS_FILE_BEGIN = 0,
  OS_FILE_CURRENT = 1,
  OS_FILE_END = 2
};

#define OS_INVALID_HANDLE 0xFFFFFFFFu

/* A file handle (bit 31 clear), or OS_INVALID_HANDLE. */
uint32_t osCreateFile(const char* name, uint32_t desiredAccess, uint32_t shareMode, uint32_t creationDisposition,
                      uint32_t attributes);
/* 1 on success with *done bytes moved, 0 on failure. */
int32_t osReadFile(uint32_t file, void* buffer, uint32_t count, uint32_t* done);
int32_t osWriteFile(uint32_t file, const void* buffer, uint32_t count, uint32_t* done);
/* Ends the file at the current position. 1 or 0. */
int32_t osSetEndOfFile(uint32_t file);
/* Moves the position by a 32-bit offset; the new position's low 32 bits, or
 * 0xFFFFFFFF on failure (a position before the start). */
uint32_t osSetFilePointer(uint32_t file, int32_t offset, uint32_t method);
/* Closes any handle of the layer that has a close (files, mappings). 1 or 0. */
int32_t osCloseHandle(uint32_t handle);
/* 1 when deleted, 0 otherwise. */
int32_t osDeleteFile(const char* name);

PNTG_EXTERN_C_END

#endif
