// Standard input, for every command that takes "-" as an input.
//
// Standard input can be read only once, but a run may look at it more than
// once: the module probes a MacPaint file and then loads it, `info` then
// reads its bytes for the details, `show` tries the image readers before
// the module. So the first bytes read of it are kept in memory, up to
// kKeptStandardInputBytes, and every reader of the run reads those again
// before it reads on; nothing of it goes to a temporary file. Past that
// many bytes, what a reader reads is passed on and not kept: only one
// reader can go that far, and a later one that would need those bytes
// fails with a message that names the limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pntg::tool {

// The most bytes of standard input kept for a second reader: more than the
// largest MacPaint file (with its MacBinary header) and any image header.
constexpr size_t kKeptStandardInputBytes = 1u << 20;

// A descriptor of its own (its own offset, seekable) holding the first
// min(limit, kKeptStandardInputBytes) bytes of standard input, for readers
// that seek, such as the module; bytes past them are not read, as a file's
// bytes past what the loader needs are not. -1 with a message in *error
// when it cannot be made or when those bytes were passed on unkept.
int openStandardInputCopy(size_t limit, std::string* error);

// A stream that gives standard input from its first byte: the kept bytes,
// then what follows, read as the caller asks (kept too, up to the limit).
// For readers that read no further than their format needs. Close it with
// fclose. Null with a message in *error when it cannot be made.
std::FILE* openStandardInputStream(std::string* error);

}  // namespace pntg::tool
