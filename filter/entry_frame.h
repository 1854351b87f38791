// The frame every filter entry point runs first: the host's settings are
// imported into the calling thread's context, so that the host's I/O
// functions are in force for the whole call.
#pragma once

#include "pntg/context.h"

namespace pntg {

// SUCCESS, or ERR_NOMEM when settings were given but no context could be had
// to hold them (running the host's handles through the default functions of
// the fallback context would be wrong). Null settings keep what the thread's
// context holds.
inline int32_t enterFilter(const HostSettings* settings) {
  return ctxImportSettings(settings) == 1 ? SUCCESS : ERR_NOMEM;
}

}  // namespace pntg
