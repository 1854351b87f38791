// pntg show as a user runs it: braille and half blocks byte for byte, sixel
// streams decoded back into their pixels, fitting that keeps thin lines,
// several files with one that fails, and usage.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::runPntg;
using pntg::test::ScratchDir;
using Bytes = std::vector<uint8_t>;

// A black-and-white picture, 1 = black.
struct Bits {
  int width = 0, height = 0;
  std::vector<uint8_t> black;
  uint8_t at(int x, int y) const { return black[size_t(y * width + x)]; }
  bool operator==(const Bits&) const = default;
};

Bits draw(const std::vector<std::string>& rows) {
  Bits b{int(rows[0].size()), int(rows.size()), {}};
  for (const std::string& row : rows)
    for (char c : row) b.black.push_back(c == '#');
  return b;
}

void writePbm(const std::string& path, const Bits& b) {
  std::string header = "P4\n" + std::to_string(b.width) + " " + std::to_string(b.height) + "\n";
  Bytes bytes(header.begin(), header.end());
  for (int y = 0; y < b.height; ++y)
    for (int x0 = 0; x0 < b.width; x0 += 8) {
      uint8_t byte = 0;
      for (int k = 0; k < 8 && x0 + k < b.width; ++k) byte |= uint8_t(b.at(x0 + k, y) << (7 - k));
      bytes.push_back(byte);
    }
  pntg::test::writeFile(path, bytes);
}

// A picture with an odd width and a height that fills neither a braille
// cell nor a block row.
const std::vector<std::string> kFixture = {
    "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#####",
};

TEST(Show, BrailleAndBlocksOfASmallPicture) {
  ScratchDir dir;
  writePbm(dir.file("x.pbm"), draw(kFixture));
  const struct {
    const char* options;
    std::string want;
  } cases[] = {
      // U+2891 U+2894 U+2801 / U+2813 U+2812 U+2803
      {"", "⢑⢔⠁\n⠓⠒⠃\n"},
      // The white pixels inked; the cells' parts outside the picture stay blank.
      {"--invert", "⡮⡫⡆\n⠈⠉⠀\n"},
      {"--blocks", "▀▄ ▄▀\n ▄▀▄ \n█▄▄▄█\n"},
      {"--blocks --invert", "▄▀█▀▄\n█▀▄▀█\n ▀▀▀ \n"},
  };
  for (const auto& c : cases) {
    pntg::test::ToolRun run = runPntg(dir, std::string("show ") + c.options + " x.pbm");
    EXPECT_EQ(run.exit, 0) << c.options << run.err;
    EXPECT_EQ(run.out, c.want) << c.options;
  }
}

// The pixels of a braille drawing, a raised dot as black.
Bits fromBraille(const std::string& text) {
  std::vector<std::vector<uint8_t>> cells(1);
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      cells.emplace_back();
      ++i;
      continue;
    }
    uint32_t code = (uint32_t(uint8_t(text[i])) & 0x0F) << 12 | (uint32_t(uint8_t(text[i + 1])) & 0x3F) << 6 |
                    (uint32_t(uint8_t(text[i + 2])) & 0x3F);
    cells.back().push_back(uint8_t(code - 0x2800));
    i += 3;
  }
  cells.pop_back();  // after the last newline
  static const int kBit[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
  Bits b{int(cells[0].size()) * 2, int(cells.size()) * 4, {}};
  b.black.resize(size_t(b.width * b.height));
  for (int cy = 0; cy < int(cells.size()); ++cy)
    for (int cx = 0; cx < int(cells[size_t(cy)].size()); ++cx)
      for (int dx = 0; dx < 2; ++dx)
        for (int dy = 0; dy < 4; ++dy)
          b.black[size_t((cy * 4 + dy) * b.width + cx * 2 + dx)] = (cells[size_t(cy)][size_t(cx)] & kBit[dx][dy]) != 0;
  return b;
}

TEST(Show, ThinLinesStayVisibleWhenFittedToTheWidth) {
  // 40 lines one pixel thick, 36 rows apart, and a column one pixel wide,
  // on a 1152 x 1440 page: fitted to 40 columns (80 x 100 dots) every
  // line still shows once.
  ScratchDir dir;
  Bits page{1152, 1440, std::vector<uint8_t>(size_t(1152 * 1440))};
  for (int y = 0; y < 1440; ++y)
    for (int x = 0; x < 1152; ++x) page.black[size_t(y * 1152 + x)] = y % 36 == 17 || x == 297;
  writePbm(dir.file("lines.pbm"), page);
  const struct {
    const char* options;
    int rows, columns;  // lines shown across and down
  } cases[] = {{"", 40, 1}, {"--resize favor-black", 40, 1}, {"--resize nearest", 0, 0}};
  for (const auto& c : cases) {
    pntg::test::ToolRun run = runPntg(dir, std::string("show --width 40 ") + c.options + " lines.pbm");
    ASSERT_EQ(run.exit, 0) << run.err;
    Bits dots = fromBraille(run.out);
    ASSERT_EQ(dots.width, 80);
    ASSERT_EQ(dots.height, 100);
    int rows = 0, columns = 0;
    for (int y = 0; y < 100; ++y) {
      int n = 0;
      for (int x = 0; x < 80; ++x) n += dots.at(x, y);
      rows += n == 80;
    }
    for (int x = 0; x < 80; ++x) {
      int n = 0;
      for (int y = 0; y < 100; ++y) n += dots.at(x, y);
      columns += n == 100;
    }
    EXPECT_EQ(rows, c.rows) << c.options;
    EXPECT_EQ(columns, c.columns) << c.options;
  }
}

TEST(Show, GrayIsDitheredToBlackAndWhite) {
  ScratchDir dir;
  std::string header = "P5\n64 64\n255\n";
  Bytes gray(header.begin(), header.end());
  gray.resize(gray.size() + 64 * 64, 128);
  pntg::test::writeFile(dir.file("grey.pgm"), gray);
  pntg::test::ToolRun run = runPntg(dir, "show --width 16 grey.pgm");
  ASSERT_EQ(run.exit, 0) << run.err;
  Bits dots = fromBraille(run.out);
  ASSERT_EQ(dots.width, 32);
  double share = double(std::count(dots.black.begin(), dots.black.end(), 1)) / double(32 * 32);
  EXPECT_GT(share, 0.4);
  EXPECT_LT(share, 0.6);
}

// A sixel stream decoded as a terminal would: the picture's pixels, each
// painted white (register 100;100;100) or black (0;0;0). Fails on anything
// it does not expect and on pixels left unpainted or painted another colour.
testing::AssertionResult decodeSixel(const std::string& s, Bits* out) {
  size_t i = 0;
  auto number = [&] {
    int v = 0;
    while (i < s.size() && std::isdigit(uint8_t(s[i]))) v = v * 10 + (s[i++] - '0');
    return v;
  };
  if (s.compare(0, 3, "\x1bPq") != 0) return testing::AssertionFailure() << "no sixel start";
  i = 3;
  if (s[i++] != '"') return testing::AssertionFailure() << "no raster attributes";
  int values[4];
  for (int k = 0; k < 4; ++k) {
    values[k] = number();
    if (k < 3 && s[i++] != ';') return testing::AssertionFailure() << "bad raster attributes";
  }
  if (values[0] != 1 || values[1] != 1) return testing::AssertionFailure() << "pixels not square";
  const int width = values[2], height = values[3];
  std::vector<int> painted(size_t(width * height), -1);  // the black value, -1 unpainted
  std::vector<int> registers(256, -1);                   // 0 white, 1 black
  int colour = -1, x = 0, top = 0;
  auto paint = [&](char c, int count) -> testing::AssertionResult {
    int bits = c - 63;
    if (bits < 0 || bits > 63) return testing::AssertionFailure() << "bad sixel " << int(c);
    if (colour < 0 || registers[size_t(colour)] < 0) return testing::AssertionFailure() << "no colour";
    for (int n = 0; n < count; ++n, ++x)
      for (int k = 0; k < 6; ++k)
        if (bits >> k & 1) {
          if (x >= width || top + k >= height) return testing::AssertionFailure() << "paints outside";
          painted[size_t((top + k) * width + x)] = registers[size_t(colour)];
        }
    return testing::AssertionSuccess();
  };
  while (i < s.size()) {
    char c = s[i++];
    if (c == '\x1b') {
      if (s.substr(i) != "\\\n") return testing::AssertionFailure() << "stream does not end with ST and newline";
      break;
    }
    if (c == '#') {
      int n = number();
      if (i < s.size() && s[i] == ';') {
        int def[4];
        for (int& d : def) {
          ++i;
          d = number();
        }
        if (def[0] != 2) return testing::AssertionFailure() << "not an RGB colour";
        if (def[1] == 100 && def[2] == 100 && def[3] == 100) registers[size_t(n)] = 0;
        else if (def[1] == 0 && def[2] == 0 && def[3] == 0) registers[size_t(n)] = 1;
        else return testing::AssertionFailure() << "a colour neither white nor black";
      } else {
        colour = n;
      }
    } else if (c == '!') {
      int n = number();
      if (auto r = paint(s[i++], n); !r) return r;
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      top += 6;
    } else if (auto r = paint(c, 1); !r) {
      return r;
    }
  }
  if (std::count(painted.begin(), painted.end(), -1) > 0) return testing::AssertionFailure() << "unpainted pixels";
  *out = Bits{width, height, std::vector<uint8_t>(painted.begin(), painted.end())};
  return testing::AssertionSuccess();
}

TEST(Show, SixelsDecodeToThePicturesPixels) {
  ScratchDir dir;
  // Random pixels with long runs, 13 x 14: two bands and a partial one.
  Bits random{13, 14, {}};
  uint32_t state = 12345;
  for (int i = 0; i < 13 * 14; ++i) {
    state = state * 1103515245 + 12345;
    random.black.push_back((state >> 16) % 3 == 0);
  }
  writePbm(dir.file("random.pbm"), random);
  Bits inverted = random;
  for (uint8_t& b : inverted.black) b ^= 1;
  // A MacPaint page made by encode, shown at its own size.
  Bits page{576, 720, std::vector<uint8_t>(size_t(576 * 720))};
  for (int y = 0; y < 720; ++y)
    for (int x = 0; x < 576; ++x) page.black[size_t(y * 576 + x)] = (x * x + y * 3) % 7 == 0 || (x > 100 && x < 300);
  writePbm(dir.file("page.pbm"), page);
  ASSERT_EQ(runPntg(dir, "encode page.pbm page.mac").exit, 0);
  const struct {
    const char* arguments;
    const Bits& want;
  } cases[] = {
      {"--sixel random.pbm", random},
      {"--sixel --invert random.pbm", inverted},
      {"--sixel page.mac", page},
  };
  for (const auto& c : cases) {
    pntg::test::ToolRun run = runPntg(dir, std::string("show ") + c.arguments);
    ASSERT_EQ(run.exit, 0) << c.arguments << run.err;
    Bits have;
    ASSERT_TRUE(decodeSixel(run.out, &have)) << c.arguments;
    EXPECT_TRUE(have == c.want) << c.arguments;
  }
  // Standard input, MacPaint or another image.
  for (const char* file : {"page.mac", "random.pbm"}) {
    pntg::test::ToolRun run = runPntg(dir, std::string("show --sixel - < ") + file);
    Bits have;
    ASSERT_EQ(run.exit, 0) << file << run.err;
    ASSERT_TRUE(decodeSixel(run.out, &have)) << file;
    EXPECT_TRUE(have == (file[0] == 'p' ? page : random)) << file;
  }
  // --width scales sixels to exactly that many pixels across.
  pntg::test::ToolRun run = runPntg(dir, "show --sixel --width 288 page.mac");
  Bits half;
  ASSERT_TRUE(decodeSixel(run.out, &half));
  EXPECT_EQ(half.width, 288);
  EXPECT_EQ(half.height, 360);
}

TEST(Show, SeveralFilesAreNamedAndOneThatFailsStopsNoOther) {
  ScratchDir dir;
  writePbm(dir.file("a.pbm"), draw({"##", "##", "##", "##"}));
  writePbm(dir.file("b.pbm"), draw({"#.", ".#", "..", ".."}));
  pntg::test::writeFile(dir.file("notes.txt"), Bytes{'h', 'i', '\n'});
  // A PBM cut short fails as a PBM, not as a MacPaint file.
  pntg::test::writeFile(dir.file("cut.pbm"), Bytes{'P', '4', '\n', '8', ' ', '8', '\n', 0xFF});
  pntg::test::ToolRun run = runPntg(dir, "show a.pbm missing.pbm notes.txt cut.pbm b.pbm");
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.out, "a.pbm:\n⣿\nb.pbm:\n⠑\n");
  EXPECT_NE(run.err.find("pntg: missing.pbm: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("pntg: notes.txt: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("pntg: cut.pbm: truncated PBM"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 3) << run.err;
  // One file: no name above it.
  EXPECT_EQ(runPntg(dir, "show b.pbm").out, "⠑\n");
}

TEST(Show, Usage) {
  ScratchDir dir;
  const struct {
    const char* arguments;
    int exit;
  } cases[] = {
      {"show", 2},
      {"show --width 0 a.pbm", 2},
      {"show --width x a.pbm", 2},
      {"show --blocks --sixel a.pbm", 2},
      {"show --bogus a.pbm", 2},
      {"show --help", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(runPntg(dir, c.arguments).exit, c.exit) << c.arguments;
  pntg::test::ToolRun help = runPntg(dir, "show --help");
  EXPECT_NE(help.out.find("usage: pntg show"), std::string::npos);
  for (size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << help.out.substr(start, end - start);
}

}  // namespace
