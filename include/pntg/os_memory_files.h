/* OS layer, browser variant: its files live in memory, by name, and a host
 * puts a file's bytes in and reads them out with these functions; every
 * other file call (os_file.h) works on them as on the system's files.
 * The Linux variant has none of these functions. */
#ifndef PNTG_OS_MEMORY_FILES_H
#define PNTG_OS_MEMORY_FILES_H

#include "pntg/abi.h"

PNTG_EXTERN_C_BEGIN

/* Makes the file `name` hold a copy of `count` bytes, in place of what a
 * file of that name held (open handles of the old file keep it). 1, or 0
 * when memory is short or the name is empty. */
int32_t osMemoryFilePut(const char* name, const void* bytes, uint32_t count);
/* The bytes the file `name` holds now, their count in *count; null when
 * there is no such file. Valid until the file is next written or deleted. */
const uint8_t* osMemoryFileBytes(const char* name, uint32_t* count);

PNTG_EXTERN_C_END

#endif
