// The commands of the pntg tool. Each takes the arguments after its name and
// returns the exit status: 0 success, 1 a file failed, 2 bad usage.
#pragma once

#include "cli/options.h"

namespace pntg::tool {

int cmdInfo(const Args& args);
int cmdDecode(const Args& args);
int cmdEncode(const Args& args);
int cmdDither(const Args& args);
int cmdShow(const Args& args);
int cmdPatterns(const Args& args);
int cmdResize(const Args& args);
int cmdSheet(const Args& args);

}  // namespace pntg::tool
