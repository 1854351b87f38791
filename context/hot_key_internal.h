// Removal of a context's hot-key window, used by hotKeySet and by the
// release of a context (which works on that context directly, without a
// registry lookup).
#pragma once

#include "pntg/context.h"

namespace pntg {
// SUCCESS, or ERR_HOTKEY_REMOVE when there is no live window or its hot key
// could not be unregistered.
int32_t hotKeyRemoveWindow(ThreadContext* context);
}  // namespace pntg
