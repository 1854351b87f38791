// The commands of the pntg tool. Each takes the arguments after its name and
// returns the exit status: 0 success, 1 a file failed, 2 bad usage.
#pragma once

#include <string>
#include <vector>

namespace pntgtool {

using Args = std::vector<std::string>;

int cmdInfo(const Args& args);
int cmdDecode(const Args& args);
int cmdEncode(const Args& args);

}  // namespace pntgtool
