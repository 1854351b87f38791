/*
 * Turns the name of a resize method into the flags of the library's resize. One table supplies the
 * lookup, the list of names and the help text, so the three stay in step. The flags also depend on
 * the bitmap and, for auto, on the target size.
 */
#include "resize_method.h"

#include "pntg/palette.h"
#include "pntg/resize.h"

namespace pntgtool {
namespace {

struct MethodName {
  const char* name;
  ResizeMethod method;
  const char* description;
};

constexpr MethodName kMethods[] = {
    {"auto", ResizeMethod::Auto, "favor-black to shrink, else nearest"},
    {"nearest", ResizeMethod::Nearest, "nearest neighbour"},
    {"favor-black", ResizeMethod::FavorBlack, "thin black lines and small text survive"},
};

// Black-and-white: one bit a pixel with a grey palette, where the library's
// favour-black resize applies.
bool blackAndWhite(const BitmapDesc* bitmap) { return bitmap->bitsPerPixel == 1 && bmpIsGray(bitmap) != 0; }

}  // namespace

// Matches the whole name, case included; anything else, the empty string too, gives nullopt.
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
    // Pads to a 13-character name column: "favor-black" has 11, leaving two spaces. A longer name
    // than 13 would be cut.
    line.resize(size_t(indent) + 13, ' ');
    help += line + m.description + "\n";
  }
  return help;
}

uint32_t resizeFlags(ResizeMethod method, const BitmapDesc* bitmap, int32_t width, int32_t height) {
  switch (method) {
    case ResizeMethod::Auto: {
      // One smaller side is enough: 100 x 100 to 200 x 50 shrinks.
      bool shrinks = width < bitmap->width || height < bitmap->height;
      return shrinks && blackAndWhite(bitmap) ? RESIZE_FAVOR_BLACK : 0;
    }
    // On other bitmaps the request quietly becomes 0, as for nearest.
    case ResizeMethod::FavorBlack: return blackAndWhite(bitmap) ? RESIZE_FAVOR_BLACK : 0;
    case ResizeMethod::Nearest: return 0;
  }
  return 0;
}

}  // namespace pntgtool
