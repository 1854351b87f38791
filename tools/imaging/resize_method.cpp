#include "imaging/resize_method.h"

#include <optional>

#include "cli/options.h"
#include "imaging/line_art.h"
#include "pntg/palette.h"
#include "pntg/resize.h"

namespace pntg::tool {
namespace {

constexpr size_t kNameColumn = 13;
constexpr size_t kOptionHelpColumn = 24;

struct MethodName {
  const char* name;
  ResizeMethod method;
  const char* description;
};

constexpr MethodName kMethods[] = {
    {"auto", ResizeMethod::Auto,
     "black and white: favor-black to shrink line art and text, resample to shrink dithered or patterned "
     "pictures, nearest to grow; grey and colour: resample to shrink, spline to grow"},
    {"nearest", ResizeMethod::Nearest, "nearest neighbour: sharp, but photos alias"},
    {"favor-black", ResizeMethod::FavorBlack, "black and white: thin black lines and small text survive"},
    {"resample", ResizeMethod::Resample, "box averages to shrink, straight ramps to grow"},
    {"spline", ResizeMethod::Spline, "cubic splines to grow (resample where a side shrinks)"},
};

// Black-and-white: one bit a pixel with a grey palette, where the library's
// favour-black resize applies.
bool blackAndWhite(const BitmapDesc* bitmap) { return bitmap->bitsPerPixel == 1 && bmpIsGray(bitmap) != 0; }

std::optional<ResizeMethod> resizeMethodByName(const std::string& name) {
  for (const MethodName& m : kMethods) {
    if (name == m.name) return m.method;
  }
  return std::nullopt;
}

std::string resizeMethodNames() {
  std::string names;
  for (const MethodName& m : kMethods) {
    if (!names.empty()) names += '|';
    names += m.name;
  }
  return names;
}

std::string resizeMethodHelp(int indent) {
  std::string help;
  for (const MethodName& m : kMethods) {
    std::string line = std::string(size_t(indent), ' ') + m.name;
    line.resize(size_t(indent) + kNameColumn, ' ');
    // The option's help column starts where the usage of the option ends.
    std::string text = wrapText(m.description, size_t(indent) + kNameColumn, size_t(indent) + kNameColumn,
                                kHelpWidth - kOptionHelpColumn);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (!help.empty()) help += '\n';
    help += line;
    help += text;
  }
  return help;
}

}  // namespace

uint32_t resizeFlags(ResizeMethod method, BitmapDesc* bitmap, int32_t width, int32_t height) {
  switch (method) {
    case ResizeMethod::Auto: {
      // Black-and-white art stays crisp; grey and colour are smoothed, which
      // the interpolating resize does by itself: splines where a side
      // grows, averages when none does. Shaded black-and-white pictures
      // shrink by averages dithered again, which keep their tone where
      // favour-black would fill their dither with black.
      if (!blackAndWhite(bitmap)) return RESIZE_INTERPOLATE;
      bool shrinks = width < bitmap->width || height < bitmap->height;
      if (!shrinks) return 0;
      return isLineArt(bitmap) ? RESIZE_FAVOR_BLACK : RESIZE_RESAMPLE;
    }
    case ResizeMethod::FavorBlack: return blackAndWhite(bitmap) ? RESIZE_FAVOR_BLACK : 0;
    case ResizeMethod::Nearest: return 0;
    case ResizeMethod::Resample: return RESIZE_RESAMPLE;
    case ResizeMethod::Spline: return RESIZE_INTERPOLATE;
  }
  return 0;
}

bool resizeSmooths(ResizeMethod method) {
  return method != ResizeMethod::Nearest && method != ResizeMethod::FavorBlack;
}

Option resizeOption(const char* name, ResizeMethod* method, const char* help) {
  Option option{name, 0, "METHOD", [help] { return std::string(help).append("\n").append(resizeMethodHelp(2)); },
                [method](const std::string& v) {
                  std::optional<ResizeMethod> chosen = resizeMethodByName(v);
                  if (!chosen) return "unknown resize method '" + v + "' (" + resizeMethodNames() + ")";
                  *method = *chosen;
                  return std::string();
                }};
  option.choices = [] { return splitChoices(resizeMethodNames()); };
  return option;
}

}  // namespace pntg::tool
