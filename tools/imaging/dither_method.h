// The dithering methods by the names the commands take: the library's, by
// their DITHER_* values, and the tool's own, which map rows the tool has
// brought to 8-bit grey or RGB.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/method_table.h"
#include "pntg/dither.h"
#include "pntg/palette.h"

namespace pntg::tool {

// A dithering method of the tool's own, for the rows of one image.
class ToolDitherer {
 public:
  virtual ~ToolDitherer() = default;
  // Rows of `width` pixels of `channels` bytes (1: grey, 3: red, green,
  // blue) are to be mapped to the nearest of `palette` (grey rows to the
  // red value of each entry), written as indexes of `indexBits` bits, most
  // significant first.
  virtual void start(int32_t width, int32_t channels, const std::vector<ColorEntry>& palette, int32_t indexBits) = 0;
  // Maps the next row, top to bottom.
  virtual void row(const uint8_t* in, uint8_t* out) = 0;
};

struct DitherMethod {
  int32_t library = DITHER_FLOYD;                     // the library's method, when `tool` is null
  std::unique_ptr<ToolDitherer> (*tool)() = nullptr;  // makes a ditherer of the tool's own
};

// The methods by name.
const MethodTable<DitherMethod>& ditherMethods();

}  // namespace pntg::tool
