/*
 * Computes the expected pixels of a smoothing resize in a plain way, to compare with the library's
 * result. Each source row is converted to a working format and split into integer samples; the
 * widths are resized first, then the heights, one channel or column at a time. The rows are then
 * converted or dithered back to the source's depth. Unlike the resizing, those conversions and the
 * dithering use the library's own functions.
 */
#include "support/resize_model.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pntg/convert.h"
#include "pntg/dither.h"
#include "pntg/palette.h"
#include "pntg/row_access.h"
#include "pntg/storage.h"

namespace pntg::test {
namespace {

using Line = std::vector<int64_t>;
using Rows = std::vector<Line>;  // samples of each row, channels interleaved

// Rounds down for negative a too, where plain division rounds towards zero: floorDiv(-3, 2) is -2.
// b must be positive.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The working format: bits per pixel, channels and bits per sample. `conversion` is the source
// depth handed to cvtRow, or 0 for 8-bit bitmaps that bmpIsGray accepts; `dither` sends the result
// through ditherRow instead.
struct Format {
  int32_t bits, channels, sampleBits, conversion;
  bool gray, dither;
};

Format formatOf(const BitmapDesc& b) {
  // Tested first, because 16-bit grey would otherwise be taken for 16-bit colour and split into
  // four 8-bit channels.
  if (b.pixelOrder == 2) return {16, 1, 16, b.bitsPerPixel, true, false};
  if (b.bitsPerPixel == 8)
    return bmpIsGray(&b) == 1 ? Format{24, 3, 8, 0, false, false} : Format{24, 3, 8, 8, false, true};
  if (b.bitsPerPixel == 16 || b.bitsPerPixel == 32) return {32, 4, 8, b.bitsPerPixel, false, false};
  if (b.bitsPerPixel == 24) return {24, 3, 8, 24, false, false};
  if (b.bitsPerPixel == 48) return {48, 3, 16, 48, false, false};
  if (b.bitsPerPixel == 64) return {64, 4, 16, 64, false, false};
  return {24, 3, 8, b.bitsPerPixel, false, true};
}

// Rounds a row up to a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes and give 16.
size_t rowBytes(int32_t pixels, int32_t bits) { return ((size_t(pixels) * size_t(bits) + 31) / 8) & ~size_t{3}; }

// The bytes that hold pixels, without row padding: 10 pixels of 1 bit give 2.
size_t usedBytes(const BitmapDesc& b) { return (size_t(b.width) * size_t(b.bitsPerPixel) + 7) / 8; }

// The axis of a line per channel: `apply` maps the samples of one channel.
template <typename F>
Line perChannel(const Line& line, int32_t channels, int32_t targetPixels, F apply) {
  const size_t pixels = line.size() / size_t(channels);
  Line out(size_t(targetPixels) * size_t(channels));
  for (int32_t c = 0; c < channels; ++c) {
    Line one(pixels);
    for (size_t i = 0; i < pixels; ++i) one[i] = line[i * size_t(channels) + size_t(c)];
    Line done = apply(one, targetPixels);
    for (size_t i = 0; i < size_t(targetPixels); ++i) out[i * size_t(channels) + size_t(c)] = done[i];
  }
  return out;
}

// Columns of sample rows, one axis at a time.
template <typename F>
Rows perColumn(const Rows& rows, int32_t targetRows, F apply) {
  // Needs at least one row, since the first gives the number of columns.
  Rows out(size_t(targetRows), Line(rows[0].size()));
  Line column(rows.size());
  for (size_t i = 0; i < rows[0].size(); ++i) {
    for (size_t y = 0; y < rows.size(); ++y) column[y] = rows[y][i];
    Line done = apply(column, targetRows);
    for (size_t y = 0; y < size_t(targetRows); ++y) out[y][i] = done[y];
  }
  return out;
}

// The natural cubic spline through a line, and its evaluation.
float splineValue(float y0, float y1, float m0, float m1, float t, int64_t limit) {
  float s = 1.0f - t;
  // The factor is 1/6, and m0 and m1 are the second derivatives at the two samples. Halfway
  // between 0 and 255 with both at 0, v is 127.5 and the result 128. The curve can overshoot its
  // samples, hence the clamp.
  float w0 = (s * s * s - s) * 0.16666667f;
  float w1 = (t * t * t - t) * 0.16666667f;
  float v = s * y0 + t * y1 + w0 * m0 + w1 * m1;
  float rounded = v + 0.5f;
  int64_t whole = int64_t(rounded);
  return float(std::clamp<int64_t>(whole, 0, limit));
}

// The walk of a growing spline axis over n samples: the position t grows
// by n / target from 0, source index k advancing each time t reaches 1;
// the first value is followed by floor(0.5 / step) copies of itself.
template <typename F>
Line splineWalk(int32_t n, int32_t target, F valueAt) {
  // Callers pass target >= n, so step is at most 1 and one subtraction brings t below 1 again. For
  // n = 2 and target = 8, step is 0.25 and copies 2: three equal values, then t = 0.25, 0.5 and
  // 0.75, then k = 1 with t = 0 and 0.25. At equal sizes each sample comes back unchanged.
  const float step = float(n) / float(target);
  const int32_t copies = int32_t(0.5f / step);
  Line out;
  float t = 0.0f;
  int32_t k = 0;
  while (int32_t(out.size()) < target) {
    int64_t v = valueAt(k, t);
    out.push_back(v);
    if (out.size() == 1)
      for (int32_t i = 0; i < copies && int32_t(out.size()) < target; ++i) out.push_back(v);
    t += step;
    if (t >= 1.0f) {
      t -= 1.0f;
      ++k;
    }
  }
  return out;
}

Line splineLine(const Line& y, int32_t target, int64_t limit) {
  const int32_t n = int32_t(y.size());
  if (target < n) return {};  // shrinking lines are box averages, not splines
  std::vector<float> m(size_t(n), 0.0f), c(size_t(n), 0.0f), z(size_t(n), 0.0f);
  // Forward elimination of m[i-1] + 4 m[i] + m[i+1] = b, with m = 0 at both ends. Where b is 0, c
  // and z stay 0, so that sample's m is 0 whatever its neighbours hold.
  for (int32_t i = 1; i <= n - 2; ++i) {
    float b = float(6 * (y[size_t(i - 1)] + y[size_t(i + 1)] - 2 * y[size_t(i)]));
    if (b != 0.0f) {
      c[size_t(i)] = -1.0f / (c[size_t(i - 1)] + 4.0f);
      z[size_t(i)] = c[size_t(i)] * (z[size_t(i - 1)] - b);
    }
  }
  // Back substitution from the last inner sample. With fewer than 3 samples there is none, and the
  // curve is a straight line.
  if (n >= 3) {
    m[size_t(n - 2)] = z[size_t(n - 2)];
    for (int32_t i = n - 3; i >= 1; --i) m[size_t(i)] = c[size_t(i)] * m[size_t(i + 1)] + z[size_t(i)];
  }
  return splineWalk(n, target, [&](int32_t k, float t) {
    // Beyond the last sample both indexes name it, so the line stays flat there.
    int32_t k1 = std::min(k + 1, n - 1), k0 = std::min(k, n - 1);
    return t == 0.0f ? y[size_t(k0)]
                     : int64_t(splineValue(float(y[size_t(k0)]), float(y[size_t(k1)]), m[size_t(k0)], m[size_t(k1)], t,
                                           limit));
  });
}

// Box average of a shrinking axis with a given step and remainder, the
// accumulator compared with the target size.
Line boxLine(const Line& v, int32_t target, int64_t step, int64_t remainder) {
  Line out;
  int64_t next = 0, accumulator = 0, last = 0;
  for (int32_t k = 0; k < target; ++k) {
    // For 9 samples and target 4 the caller passes step 2 and remainder 2. The accumulator reaches
    // 4 at the second and fourth box, so the spans are 2, 3, 2 and 3. That is 10 in all, and the
    // last sample is used twice.
    accumulator += remainder;
    int64_t span = step;
    if (accumulator >= target) {
      accumulator -= target;
      ++span;
    }
    int64_t sum = 0;
    for (int64_t i = 0; i < span; ++i) {
      if (next < int64_t(v.size())) last = v[size_t(next++)];
      sum += last;
    }
    out.push_back(sum / span);
  }
  return out;
}

// The vertical spline over a four-row window, per sample column.
Line splineColumn(const Line& r, int32_t target, int64_t limit) {
  const int32_t n = int32_t(r.size());
  auto row = [&](int32_t i) { return r[size_t(std::clamp(i, 0, n - 1))]; };
  return splineWalk(n, target, [&](int32_t k, float t) {
    int64_t dk = row(k - 1) + row(k + 1) - 2 * row(k);
    int64_t dk1 = row(k) + row(k + 2) - 2 * row(k + 1);
    // Solves 4 mk + mk1 = 6 dk and mk + 4 mk1 = 6 dk1, which takes the second derivatives outside
    // the window as 0; 0.266667 is 1 / 3.75. With dk = dk1 = 1 both come to 1.2. Results can
    // therefore differ from splineLine, which solves the whole line.
    float mk1 = (6.0f * float(dk1) - 1.5f * float(dk)) * 0.266667f;
    float mk = 1.5f * float(dk) - mk1 * 0.25f;
    return t == 0.0f ? row(k) : int64_t(splineValue(float(row(k)), float(row(k + 1)), mk, mk1, t, limit));
  });
}

}  // namespace

Line modelResampleLine(const Line& v, int32_t target) {
  const int64_t s = int64_t(v.size()), t = target;
  Line out;
  if (t < s) {
    for (int64_t i = 0; i < t; ++i) {
      // The boxes meet without gap or overlap: 5 samples to 2 gives 0..1 and 2..4, so 1, 2, 3, 4,
      // 5 becomes 1 and 4. None is empty, because t < s.
      int64_t a = i * s / t, b = (i + 1) * s / t, sum = 0;
      for (int64_t p = a; p < b; ++p) sum += v[size_t(p)];
      out.push_back(sum / (b - a));
    }
    return out;
  }
  // Segment k covers target positions floor(k t / s) .. floor((k + 1) t / s),
  // shifted by floor(q0 / 2) leading copies of the first sample.
  const int64_t q0 = t / s;  // the first segment: floor(1 * t / s) - floor(0 * t / s)
  for (int64_t i = 0; i < q0 / 2 && int64_t(out.size()) < t; ++i) out.push_back(v[0]);
  for (int64_t k = 0; k < s && int64_t(out.size()) < t; ++k) {
    // For samples 0, 10 and target 5 there is one leading copy of 0, then 0 and 5 from the first
    // segment. The last segment is flat and is cut off after two values: 0, 0, 5, 10, 10.
    int64_t begin = k * t / s, end = (k + 1) * t / s, q = end - begin;
    int64_t d = v[size_t(std::min(k + 1, s - 1))] - v[size_t(k)];
    for (int64_t j = 0; j < q && int64_t(out.size()) < t; ++j) out.push_back(v[size_t(k)] + floorDiv(j * d, q));
  }
  return out;
}

PixelRows pixelRows(BitmapDesc* b) {
  PixelRows rows;
  std::vector<uint8_t> row(size_t(b->bytesPerLine));
  for (int32_t y = 0; y < b->height; ++y) {
    bmpGetRow(b, row.data(), y, b->bytesPerLine);
    // Padding is dropped, so the rows compare directly with those of modelResize.
    rows.emplace_back(row.begin(), row.begin() + ptrdiff_t(usedBytes(*b)));
  }
  return rows;
}

PixelRows modelResize(BitmapDesc* source, int32_t width, int32_t height, Smoothing method) {
  const Format f = formatOf(*source);
  const int64_t limit = (int64_t{1} << f.sampleBits) - 1;
  std::array<ColorEntry, 256> palette{};
  const bool hasPalette = source->bitsPerPixel <= 8 && source->pixelOrder != 2 && source->hPalette;
  int32_t colors = 0;
  if (hasPalette) colors = palGetEntries(source->hPalette, 0, uint32_t(source->colors), palette.data());
  const ColorEntry* entries = hasPalette ? palette.data() : nullptr;
  const uint32_t inFlags = f.gray ? 7 : 0, outFlags = f.gray ? 11 : 0;
  const int32_t order = f.gray ? 2 : 1;

  // Rows into the working format, per the conversion the library makes.
  Rows rows;
  // cvtRow works in place, so the buffer must hold the wider of both formats as well as the full
  // row that bmpGetRow delivers.
  std::vector<uint8_t> buffer(
      std::max(rowBytes(source->width, std::max(source->bitsPerPixel, f.bits)), size_t(source->bytesPerLine)));
  for (int32_t y = 0; y < source->height; ++y) {
    bmpGetRow(source, buffer.data(), y, source->bytesPerLine);
    cvtRow(buffer.data(), source->width, f.conversion, f.bits, source->pixelOrder, order, f.gray ? nullptr : entries,
           nullptr, inFlags, source->grayLowBit, source->grayHighBit);
    Line line(size_t(source->width) * size_t(f.channels));
    for (size_t i = 0; i < line.size(); ++i)
      line[i] = f.sampleBits == 8 ? buffer[i] : int64_t(buffer[2 * i] | (buffer[2 * i + 1] << 8));
    rows.push_back(line);
  }

  // Horizontal, then vertical.
  const bool widthGrows = width >= source->width, heightGrows = height >= source->height;
  auto horizontal = [&](const Line& one, int32_t t) {
    // Only growth uses a spline. A narrower width takes the resample boxes under both methods,
    // while a lower height under Spline takes boxLine's.
    if (method == Smoothing::Spline && widthGrows) return splineLine(one, t, limit);
    return modelResampleLine(one, t);
  };
  // The order matters: each pass rounds to integers, so heights first could give other values.
  for (Line& line : rows) line = perChannel(line, f.channels, width, horizontal);
  auto vertical = [&](const Line& column, int32_t t) {
    if (method == Smoothing::Resample) return modelResampleLine(column, t);
    if (heightGrows) return splineColumn(column, t, limit);
    const int64_t s = int64_t(column.size());
    // A single target row averages the whole column; the special case also avoids dividing by t -
    // 1 = 0.
    const int64_t step = t == 1 ? s : (s - 1) / (t - 1), remainder = t == 1 ? 0 : (s - 1) % (t - 1);
    return boxLine(column, t, step, remainder);
  };
  Rows resized = perColumn(rows, height, vertical);

  // Back to the bitmap's format.
  BitmapDesc target;
  // This descriptor gets no pixel storage; it supplies the row size and colour order.
  bmpInit(&target, width, height, source->bitsPerPixel);
  target.pixelOrder = source->pixelOrder;
  BitmapDesc ditherDesc;
  bmpInit(&ditherDesc, width, height, 24);
  ditherDesc.pixelOrder = 1;
  ditherDesc.ditherMethod = DITHER_FLOYD;
  if (f.dither)
    ditherCreate(&ditherDesc, entries, hasPalette ? colors : 1 << source->bitsPerPixel, source->bitsPerPixel, nullptr);
  const size_t workingBytes = rowBytes(width, f.bits);
  PixelRows out;
  for (const Line& line : resized) {
    std::vector<uint8_t> working(workingBytes, 0), output(std::max(workingBytes, size_t(target.bytesPerLine)), 0);
    for (size_t i = 0; i < line.size(); ++i) {
      if (f.sampleBits == 8) {
        working[i] = uint8_t(line[i]);
      } else {
        working[2 * i] = uint8_t(line[i]);
        working[2 * i + 1] = uint8_t(line[i] >> 8);
      }
    }
    if (f.dither) {
      // Floyd's method carries errors from row to row in ditherDesc, so the rows must pass in
      // order from the top.
      ditherRow(&ditherDesc, working.data(), output.data());
    } else {
      std::memcpy(output.data(), working.data(), workingBytes);
      // The reverse of the first conversion, with depths and orders swapped and the palette now
      // given for the target. It is also in place, so output has the larger of both row sizes.
      cvtRow(output.data(), width, f.bits, f.conversion, order, target.pixelOrder, nullptr, f.gray ? nullptr : entries,
             outFlags, source->grayLowBit, source->grayHighBit);
    }
    out.emplace_back(output.begin(), output.begin() + ptrdiff_t(usedBytes(target)));
  }
  if (f.dither) ditherFree(&ditherDesc);
  return out;
}

}  // namespace pntg::test
