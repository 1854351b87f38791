// The dithering methods by the names the commands take.
#pragma once

#include <cstdint>
#include <string>

#include "cli/options.h"

namespace pntg::tool {

// The tool's own method beside the library's DITHER_* values.
constexpr int32_t kDitherAtkinson = 1000;

// The DITHER_* value of a method name ("none", "floyd", ...), or -1.
int32_t ditherMethodByName(const std::string& name);
// "none|floyd|...": the names for messages.
std::string ditherMethodNames();
// Lines of a help text naming and describing each method, the names
// indented by `indent` spaces.
std::string ditherMethodHelp(int indent);

// The --dither METHOD option, setting *method; `help` comes before the list
// of methods.
Option ditherOption(int32_t* method, const char* help);

}  // namespace pntg::tool
