// Atkinson error diffusion over grey or RGB rows.
#include "imaging/atkinson.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace pntg::tool {

void AtkinsonDitherer::start(int32_t width, int32_t channels, const std::vector<ColorEntry>& palette,
                             int32_t indexBits) {
  width_ = width;
  channels_ = channels;
  indexBits_ = indexBits;
  palette_ = palette;
  for (auto& e : errors_) e.assign(static_cast<size_t>(width + 2) * static_cast<size_t>(channels), 0);
}

int32_t AtkinsonDitherer::nearest(const int32_t* value) const {
  int32_t best = 0;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < palette_.size(); ++i) {
    const ColorEntry& e = palette_[i];
    const int32_t entry[3] = {e.red, e.green, e.blue};
    int64_t distance = 0;
    for (int32_t c = 0; c < channels_; ++c) {
      int64_t d = value[c] - entry[c];
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

void AtkinsonDitherer::row(const uint8_t* in, uint8_t* out) {
  std::memset(out, 0, static_cast<size_t>((int64_t(width_) * indexBits_ + 7) / 8));
  const int32_t n = channels_;
  int32_t* here = errors_[0].data() + n;  // pixel x of this row at here[x * n]
  int32_t* next = errors_[1].data() + n;
  int32_t* after = errors_[2].data() + n;
  for (int32_t x = 0; x < width_; ++x) {
    int32_t value[3];
    for (int32_t c = 0; c < n; ++c) value[c] = std::clamp(in[x * n + c] + here[x * n + c], 0, 255);
    const int32_t index = nearest(value);
    const ColorEntry& e = palette_[static_cast<size_t>(index)];
    const int32_t chosen[3] = {e.red, e.green, e.blue};
    for (int32_t c = 0; c < n; ++c) {
      const int32_t share = (value[c] - chosen[c]) / 8;
      if (x + 1 < width_) here[(x + 1) * n + c] += share;
      if (x + 2 < width_) here[(x + 2) * n + c] += share;
      next[(x - 1) * n + c] += share;  // x - 1 may be the room on the left
      next[x * n + c] += share;
      next[(x + 1) * n + c] += share;  // x + 1 may be the room on the right
      after[x * n + c] += share;
    }
    const int64_t bit = int64_t(x) * indexBits_;
    out[bit / 8] |= static_cast<uint8_t>(index << (8 - indexBits_ - bit % 8));
  }
  // The rows move up; the one that leaves starts again as the lowest.
  std::rotate(std::begin(errors_), std::begin(errors_) + 1, std::end(errors_));
  std::fill(errors_[2].begin(), errors_[2].end(), 0);
}

}  // namespace pntg::tool
