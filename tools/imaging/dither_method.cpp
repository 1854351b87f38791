// The names of the dithering methods: the library's nine and the tool's own.
#include "imaging/dither_method.h"

#include "pntg/dither.h"

namespace pntg::tool {
namespace {

struct MethodName {
  const char* name;
  int32_t method;
  const char* description;
};

constexpr MethodName kMethods[] = {
    {"none", DITHER_NONE, "nearest colour, no dithering"},
    {"floyd", DITHER_FLOYD, "Floyd-Steinberg error diffusion"},
    {"stucki", DITHER_STUCKI, "Stucki error diffusion"},
    {"burkes", DITHER_BURKES, "Burkes error diffusion"},
    {"sierra", DITHER_SIERRA, "Sierra error diffusion"},
    {"stevenson", DITHER_STEVENSON, "Stevenson-Arce error diffusion"},
    {"jarvis", DITHER_JARVIS, "Jarvis, Judice and Ninke error diffusion"},
    {"ordered", DITHER_ORDERED, "8 x 8 ordered (dispersed-dot) matrix"},
    {"clustered", DITHER_CLUSTERED, "8 x 8 clustered-dot matrix"},
    {"atkinson", kDitherAtkinson, "Atkinson error diffusion, the Mac look"},
};

}  // namespace

int32_t ditherMethodByName(const std::string& name) {
  for (const MethodName& m : kMethods) {
    if (name == m.name) return m.method;
  }
  return -1;
}

std::string ditherMethodNames() {
  std::string names;
  for (const MethodName& m : kMethods) {
    if (!names.empty()) names += '|';
    names += m.name;
  }
  return names;
}

std::string ditherMethodHelp(int indent) {
  std::string help;
  for (const MethodName& m : kMethods) {
    std::string line = std::string(size_t(indent), ' ') + m.name;
    line.resize(size_t(indent) + 11, ' ');
    help += line + m.description + "\n";
  }
  return help;
}

Option ditherOption(int32_t* method, const char* help) {
  Option option{"dither", 0, "METHOD", [help] { return std::string(help).append("\n").append(ditherMethodHelp(2)); },
                [method](const std::string& v) {
                  *method = ditherMethodByName(v);
                  return *method < 0 ? "unknown dither method '" + v + "' (" + ditherMethodNames() + ")"
                                     : std::string();
                }};
  option.choices = [] { return splitChoices(ditherMethodNames()); };
  return option;
}

}  // namespace pntg::tool
