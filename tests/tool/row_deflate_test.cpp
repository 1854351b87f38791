// The PNG writer's coder of 1-bit rows against zlib's inflate: rows of every
// kind a page has and some it should not (noise, runs longer than a match,
// rows equal to the one above for more than a match, rows too wide for the
// row above to be reached, literals whose counts need codes longer than
// allowed), each made into a stream that must inflate back to the rows;
// and the prefix codes it builds, against Huffman's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <random>

#include "formats/png/deflate_blocks.h"
#include "fuzz/row_deflate_round_trip.h"

namespace {

using pntg::fuzz::deflateRows;
using pntg::fuzz::inflatesToRows;
using pntg::tool::prefixCodeLengths;
using Bytes = std::vector<uint8_t>;

// Rows of a kind: byte x of row y.
using RowKind = std::function<uint8_t(size_t x, size_t y, std::mt19937& random)>;

Bytes makeRows(size_t rowBytes, size_t count, const RowKind& kind) {
  std::mt19937 random(24);
  Bytes rows(rowBytes * count);
  for (size_t y = 0; y < count; ++y)
    for (size_t x = 0; x < rowBytes; ++x) rows[y * rowBytes + x] = kind(x, y, random);
  return rows;
}

// Bytes of 256 values, value v about fib(v % 24) times as often as the
// rarest, so that Huffman's code would give some longer codes than the
// coder may use.
uint8_t skewedByte(std::mt19937& random) {
  static const std::vector<uint32_t> weights = [] {
    std::vector<uint32_t> w(256);
    uint32_t a = 1, b = 1;
    for (size_t v = 0; v < 24; ++v, b = a + b, a = b - a) w[v] = a;
    for (size_t v = 24; v < 256; ++v) w[v] = 1;
    return w;
  }();
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  return uint8_t(pick(random));
}

TEST(RowDeflate, InflatesBackToTheRows) {
  const RowKind white = [](size_t, size_t, std::mt19937&) -> uint8_t { return 0xff; };
  const RowKind black = [](size_t, size_t, std::mt19937&) -> uint8_t { return 0; };
  const RowKind noise = [](size_t, size_t, std::mt19937& r) { return uint8_t(r()); };
  const RowKind sparse = [](size_t, size_t, std::mt19937& r) { return uint8_t(r() % 16 ? 0xff : r()); };
  const RowKind text = [](size_t x, size_t y, std::mt19937&) {
    return uint8_t(y % 12 < 9 && x % 9 < 6 ? 0xff ^ ((x * 7 + y * 3) % 11 < 3 ? 0x3c : 0) : 0xff);
  };
  const RowKind stripes = [](size_t, size_t y, std::mt19937&) { return uint8_t(y % 2 ? 0xaa : 0x55); };
  const RowKind repeatedNoise = [](size_t x, size_t y, std::mt19937&) { return uint8_t((x * 131 + y / 5 * 17) % 251); };
  const RowKind skewed = [](size_t, size_t, std::mt19937& r) { return skewedByte(r); };
  struct Case {
    const char* name;
    size_t rowBytes, rows;
    RowKind kind;
    bool pageLike = false;
    size_t takeEvery = 0;
  } cases[] = {
      {"white page", 72, 720, white, true},
      {"white page, output taken every row", 72, 720, white, true, 1},
      {"black page", 72, 720, black, true},
      {"noise page", 72, 720, noise, true, 100},
      {"sparse noise", 72, 720, sparse, true},
      {"text-like", 72, 720, text},
      {"stripes", 72, 720, stripes, true},
      {"rows repeated five times", 72, 720, repeatedNoise},
      {"one-byte rows", 1, 3000, sparse},
      {"one-byte white rows", 1, 1000, white},
      {"two-byte rows", 2, 1000, stripes},
      {"rows of 15 bytes", 15, 300, sparse},
      {"rows of 16 bytes", 16, 300, text},
      {"rows of 17 bytes", 17, 300, repeatedNoise},
      {"rows of 31 bytes", 31, 300, sparse},
      {"rows of 33 bytes", 33, 300, white},
      {"one row", 72, 1, text},
      {"long runs in wide rows", 750, 40, white, true},
      {"wide noise: many blocks", 750, 400, noise, true},
      {"many short matches: many blocks", 750, 400, sparse, false, 7},
      {"rows too far apart to match (32768 bytes)", 32768, 4, stripes, true},
      {"rows just near enough (32767 bytes)", 32767, 4, stripes, true},
      {"skewed literals", 100, 1000, skewed, true},
  };
  for (const Case& c : cases) {
    const Bytes rows = makeRows(c.rowBytes, c.rows, c.kind);
    const Bytes stream = deflateRows(rows, c.rowBytes, c.takeEvery);
    EXPECT_EQ(inflatesToRows(stream, rows, c.rowBytes), "") << c.name;
    // Never much bigger than the rows; where they are like a page's
    // (white, noise, runs, rows repeated), about as small as zlib's level 6.
    Bytes filtered;
    for (size_t at = 0; at < rows.size(); at += c.rowBytes) {
      filtered.push_back(0);
      filtered.insert(filtered.end(), rows.begin() + long(at), rows.begin() + long(at + c.rowBytes));
    }
    EXPECT_LE(stream.size(), filtered.size() + filtered.size() / 100 + 64) << c.name;
    if (!c.pageLike) continue;
    uLongf level6 = compressBound(uLong(filtered.size()));
    Bytes zlibStream(level6);
    ASSERT_EQ(compress2(zlibStream.data(), &level6, filtered.data(), uLong(filtered.size()), 6), Z_OK);
    EXPECT_LE(stream.size(), level6 + level6 / 10 + 160) << c.name << ": zlib's level 6 makes " << level6;
  }
}

// Huffman's code lengths, by joining the two lightest trees until one is
// left: the optimum that a length limit can only make worse.
uint64_t huffmanCost(const std::vector<uint32_t>& freq) {
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> trees;
  for (uint32_t f : freq)
    if (f) trees.push(f);
  uint64_t cost = 0;
  while (trees.size() > 1) {
    const uint64_t a = trees.top();
    trees.pop();
    const uint64_t b = trees.top();
    trees.pop();
    cost += a + b;
    trees.push(a + b);
  }
  return cost;
}

TEST(RowDeflate, PrefixCodesAreCompleteLimitedAndOptimal) {
  std::vector<uint32_t> fibonacci(30);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  std::mt19937 random(3);
  std::vector<uint32_t> noisy(286);
  for (uint32_t& f : noisy) f = random() % 1000;
  struct Case {
    const char* name;
    std::vector<uint32_t> freq;
    unsigned maxBits;
    bool limited;  // the optimum has longer codes than maxBits
  } cases[] = {
      {"none seen", std::vector<uint32_t>(19, 0), 7, false},
      {"one seen", {0, 0, 5, 0}, 7, false},
      {"one seen, the first", {9, 0, 0}, 15, false},
      {"two seen", {0, 3, 0, 1000}, 15, false},
      {"uniform", std::vector<uint32_t>(286, 4), 15, false},
      {"random counts", noisy, 15, false},
      {"Fibonacci, 15 bits", fibonacci, 15, true},
      {"Fibonacci, 7 bits", {fibonacci.begin(), fibonacci.begin() + 19}, 7, true},
      {"Fibonacci, 12 bits", {fibonacci.begin(), fibonacci.begin() + 25}, 12, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> lengths(c.freq.size(), 99);
    prefixCodeLengths(c.freq.data(), c.freq.size(), c.maxBits, lengths.data());
    uint64_t kraft = 0, cost = 0;  // kraft in units of 2^-maxBits
    size_t coded = 0;
    for (size_t s = 0; s < c.freq.size(); ++s) {
      EXPECT_LE(lengths[s], c.maxBits) << c.name << ", symbol " << s;
      if (c.freq[s]) {
        EXPECT_GT(lengths[s], 0) << c.name << ": symbol " << s << " is seen but has no code";
      }
      if (lengths[s]) {
        kraft += uint64_t(1) << (c.maxBits - lengths[s]);
        ++coded;
      }
      cost += uint64_t(c.freq[s]) * lengths[s];
    }
    EXPECT_GE(coded, 2u) << c.name;
    EXPECT_EQ(kraft, uint64_t(1) << c.maxBits) << c.name << ": the code is not complete";
    const size_t seen = size_t(std::count_if(c.freq.begin(), c.freq.end(), [](uint32_t f) { return f > 0; }));
    if (c.limited) {
      EXPECT_GT(cost, huffmanCost(c.freq)) << c.name;
    } else if (seen >= 2) {
      EXPECT_EQ(cost, huffmanCost(c.freq)) << c.name;
    }
  }
}

}  // namespace
