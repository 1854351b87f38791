// pntg sheet: where the tiles of a contact sheet go and what they show, and
// the HTML gallery, opened in headless Chromium.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>

#include "support/macpaint_builder.h"
#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using pntg::test::commandExists;
using pntg::test::Picture;
using pntg::test::ToolRun;

// Pages whose thumbnails are known: all black, all white, the top half black.
std::vector<uint8_t> page(int blackRows) {
  std::vector<uint8_t> image(pntg::test::kMacPaintImageBytes, 0);
  std::fill(image.begin(), image.begin() + blackRows * 72, 0xFF);
  return pntg::test::macpaintFile(image);
}

// The sheet of -s 64 -c 2: thumbnails of 64 x 80 in one-pixel frames,
// 16-pixel margins and gaps, a 12-pixel label line 4 pixels below each frame.
constexpr int kW = 64, kH = 80, kLabel = 12;
int tileX(int i) { return 16 + 1 + i % 2 * (kW + 2 + 16); }
int tileY(int i) { return 16 + 1 + i / 2 * (kH + 2 + 4 + kLabel + 16); }

int countIn(const Picture& p, int x0, int y0, int w, int h, bool (*match)(uint8_t)) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) n += match(p.at(x, y).r);
  }
  return n;
}
bool isBlack(uint8_t v) { return v == 0; }
bool isWhite(uint8_t v) { return v == 255; }
bool isDark(uint8_t v) { return v < 128; }

TEST(Sheet, TilesAndLabelsWhereTheyShouldBe) {
  pntg::test::ScratchDir dir;
  fs::create_directories(dir.file("art/sub"));
  pntg::test::writeFile(dir.file("art/a-black.mac"), page(720));
  pntg::test::writeFile(dir.file("art/b-white.mac"), page(0));
  pntg::test::writeFile(dir.file("art/sub/c-half.mac"), page(360));
  pntg::test::writeFile(dir.file("art/notes.txt"), std::vector<uint8_t>(700, 'x'));  // not MacPaint: left out

  ToolRun run = pntg::test::runPntg(dir, "sheet art -o sheet.pgm -c 2 -s 64");
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Picture sheet = pntg::test::readPnm(pntg::test::readFile(dir.file("sheet.pgm")));
  ASSERT_EQ(sheet.width, 16 * 2 + 2 * (kW + 2) + 16);
  ASSERT_EQ(sheet.height, 16 * 2 + 2 * (kH + 2 + 4 + kLabel) + 16);
  const struct {
    const char* name;
    int blackRows;  // of the thumbnail
  } tiles[] = {{"a-black.mac", kH}, {"b-white.mac", 0}, {"c-half.mac", kH / 2}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(tiles[i].name);
    const int x = tileX(i), y = tileY(i), black = tiles[i].blackRows;
    EXPECT_EQ(countIn(sheet, x, y, kW, black, isBlack), kW * black);
    EXPECT_EQ(countIn(sheet, x, y + black, kW, kH - black, isWhite), kW * (kH - black));
    EXPECT_EQ(countIn(sheet, x - 1, y - 1, kW + 2, 1, isBlack), kW + 2) << "frame";
    EXPECT_EQ(countIn(sheet, x - 1, y + kH, kW + 2, 1, isBlack), kW + 2) << "frame";
    EXPECT_GT(countIn(sheet, x, y + kH + 5, kW, kLabel, isDark), 40) << "label";
  }
  // The fourth place of the grid is empty paper.
  EXPECT_EQ(countIn(sheet, tileX(3) - 1, tileY(3) - 1, kW + 2, kH + 6 + kLabel, isWhite), (kW + 2) * (kH + 6 + kLabel));
}

// The label's pixels of tile i of a sheet of -s 64 -c 2.
std::vector<uint8_t> labelOf(const Picture& sheet, int i) {
  std::vector<uint8_t> label;
  for (int y = tileY(i) + kH + 5; y < tileY(i) + kH + 5 + kLabel; ++y)
    for (int x = tileX(i); x < tileX(i) + kW; ++x) label.push_back(sheet.at(x, y).r);
  return label;
}

TEST(Sheet, LabelsDrawUtf8NamesInARealFontOrTheBuiltInOne) {
  pntg::test::ScratchDir dir;
  fs::create_directories(dir.file("art"));
  // Sorted: "?.mac", "e.mac", "\xC3\xA9.mac" (é).
  for (const char* name : {"?.mac", "e.mac", "\xC3\xA9.mac"})
    pntg::test::writeFile(dir.file(std::string("art/") + name), page(0));
  // An empty configuration: fontconfig finds no font, and the built-in font
  // draws é as one '?'.
  pntg::test::writeFile(dir.file("empty.conf"), {'<', 'f', 'o', 'n', 't', 'c', 'o', 'n', 'f', 'i', 'g', '/', '>'});
  ToolRun run =
      pntg::test::runCommand(dir, "FONTCONFIG_FILE=\"$PWD/empty.conf\" " + pntg::test::shellQuote(PNTG_TOOL_PATH) +
                                      " sheet art -o builtin.pgm -c 2 -s 64");
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Picture builtin = pntg::test::readPnm(pntg::test::readFile(dir.file("builtin.pgm")));
  EXPECT_EQ(labelOf(builtin, 2), labelOf(builtin, 0)) << "é drawn as '?'";
  EXPECT_NE(labelOf(builtin, 1), labelOf(builtin, 0));
  run = pntg::test::runPntg(dir, "sheet art -o real.pgm -c 2 -s 64");
  ASSERT_EQ(run.exit, 0) << run.err;
  Picture real = pntg::test::readPnm(pntg::test::readFile(dir.file("real.pgm")));
  if (labelOf(real, 1) == labelOf(builtin, 1)) GTEST_SKIP() << "fontconfig finds no font here";
  EXPECT_NE(labelOf(real, 2), labelOf(real, 0)) << "é drawn as itself";
  EXPECT_NE(labelOf(real, 2), labelOf(real, 1));
}

TEST(Sheet, NamedFilesThatFailAndNothingFound) {
  pntg::test::ScratchDir dir;
  pntg::test::writeFile(dir.file("a.mac"), page(100));
  pntg::test::writeFile(dir.file("notes.txt"), std::vector<uint8_t>(700, 'x'));
  std::vector<uint8_t> cut = page(720);
  cut.resize(1000);
  pntg::test::writeFile(dir.file("cut.mac"), cut);
  const struct {
    const char* arguments;
    int exit;
    const char* message;
    bool written;
  } cases[] = {
      {"sheet a.mac notes.txt -o s1.png", 1, "pntg: notes.txt: not a MacPaint file", true},
      {"sheet a.mac cut.mac -o s2.png", 3, "pntg: cut.mac: salvaged ", true},
      {"sheet notes.txt -o s3.png", 1, "no MacPaint file to show", false},
      {"sheet a.mac", 2, "give -o SHEET.png or --html DIR", false},
      {"sheet a.mac -o s4.png --html g", 2, "cannot be given together", false},
      {"sheet a.mac -o s5.png --size 8", 2, "--size takes a number from 16 to 576", false},
  };
  int n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ToolRun run = pntg::test::runPntg(dir, c.arguments);
    EXPECT_EQ(run.exit, c.exit) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    std::string output = std::to_string(n++);
    output.insert(0, 1, 's');
    output.append(".png");
    EXPECT_EQ(fs::exists(dir.file(output)), c.written);
  }
}

std::string textOf(const std::string& path) { return pntg::test::readFileText(path); }
// A sheet taller than a PNG holds (1,000,000 rows) is refused from the
// number of files alone, before any is decoded, and nothing is written.
TEST(Sheet, TooLargeForItsFormatRefusedFirst) {
  pntg::test::ScratchDir dir;
  fs::create_directory(dir.file("many"));
  pntg::test::writeFile(dir.file("many/0.mac"), pntg::test::macpaintFile(pntg::test::lineArtImage()));
  for (int i = 1; i < 1400; ++i) {
    fs::create_hard_link(dir.file("many/0.mac"), dir.file("many/" + std::to_string(i) + ".mac"));
  }
  ToolRun run = pntg::test::runPntg(dir, "sheet --columns 1 --size 576 many -o sheet.png");
  EXPECT_EQ(run.exit, 1);
  EXPECT_NE(run.err.find("a sheet of 1400 files would be 610 x 1055616 pixels, more than a PNG holds"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir.file("sheet.png")));
}

TEST(Gallery, PagesThumbnailsAndAnIndexOfRelativeLinks) {
  pntg::test::ScratchDir dir;
  fs::create_directories(dir.file("art/sub"));
  pntg::test::writeFile(dir.file("art/<odd> & name.mac"), page(10));
  // A MacBinary name in Mac OS Roman, dates and fill patterns.
  std::vector<uint8_t> named = pntg::test::macpaintFile(pntg::test::lineArtImage(), pntg::test::MacPaintForm::MacBinary,
                                                        pntg::test::packRow, 0x55);
  const std::string macName = "Caf\x8E";
  named[1] = uint8_t(macName.size());
  std::copy(macName.begin(), macName.end(), named.begin() + 2);
  for (int k = 0; k < 4; ++k) named[size_t(91 + k)] = uint8_t(2580842752u >> (24 - 8 * k));  // 1985-10-12 20:45:52
  pntg::test::writeFile(dir.file("art/sub/plain.mac"), named);
  std::vector<uint8_t> cut = page(720);
  cut.resize(1000);  // the data ends in row 180
  pntg::test::writeFile(dir.file("art/sub/cut.mac"), cut);
  ToolRun run = pntg::test::runPntg(dir, "sheet art --html gallery");
  ASSERT_EQ(run.exit, 3) << run.err;
  for (const char* file :
       {"gallery/index.html", "gallery/.pntg-gallery", "gallery/pictures/_odd____name.png",
        "gallery/pictures/_odd____name.html", "gallery/thumbs/_odd____name.png", "gallery/thumbs/_odd____name@2x.png",
        "gallery/pictures/plain.png", "gallery/pictures/plain-patterns.png", "gallery/thumbs/plain@2x.png"}) {
    EXPECT_TRUE(fs::exists(dir.file(file))) << file;
  }
  EXPECT_FALSE(fs::exists(dir.file("gallery/pictures/_odd____name-patterns.png"))) << "a file without patterns";
  const std::string html = textOf(dir.file("gallery/index.html"));
  for (const char* text : {"&lt;odd&gt; &amp; name.mac", "MacBinary I, MacPaint version 2",
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">", "<h2>art</h2>",
                           "<h2>art/sub</h2>", "href=\"pictures/plain.html\"",
                           "src=\"thumbs/plain.png\" srcset=\"thumbs/plain.png 1x, thumbs/plain@2x.png 2x\"", "Café",
                           "recovered from a damaged file: 180 of 720 rows, the rest left white"}) {
    EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << html;
  }
  for (const char* text : {"<odd>", "576 x 720", "packets"}) EXPECT_EQ(html.find(text), std::string::npos) << text;
  const std::string picture = textOf(dir.file("gallery/pictures/plain.html"));
  for (const char* text :
       {"<dt>Mac name</dt><dd>Café</dd>", "<dd>PNTG, MPNT</dd>", "<dd>1985-10-12 20:45:52</dd>", "<dd>unset</dd>",
        "src=\"plain.png\" width=\"576\" height=\"720\"", "src=\"plain.png\" width=\"1152\" height=\"1440\"",
        "image-rendering:pixelated", "src=\"plain-patterns.png\"", "href=\"../index.html\""}) {
    EXPECT_NE(picture.find(text), std::string::npos) << text << "\n" << picture;
  }
  // The 2x thumbnail has twice the pixels of the 1x one.
  run = pntg::test::runCommand(dir, "pngtopnm gallery/thumbs/plain@2x.png | head -c 20");
  if (pntg::test::commandExists("pngtopnm")) {
    EXPECT_EQ(run.out.substr(0, 11), "P5\n288 360\n") << run.out;
  }
}

TEST(Gallery, BuiltWholeAndSwappedInWritingOnlyItsOwnFiles) {
  pntg::test::ScratchDir dir;
  fs::create_directories(dir.file("art"));
  for (const char* name : {"a.mac", "b.mac"}) pntg::test::writeFile(dir.file(std::string("art/") + name), page(100));
  ASSERT_EQ(pntg::test::runPntg(dir, "sheet art --html gallery").exit, 0);
  // Links planted in the gallery, to a file of the user's, where the next
  // run writes its pages: they are removed, never followed.
  pntg::test::writeFile(dir.file("victim.txt"), {'m', 'i', 'n', 'e'});
  fs::create_directories(dir.file("gallery/pages"));
  for (const char* link :
       {"gallery/pages/a.png", "gallery/pictures/b.png", "gallery/thumbs/b.png", "gallery/extra.html"}) {
    fs::remove(dir.file(link));
    fs::create_symlink(fs::absolute(dir.file("victim.txt")), dir.file(link));
  }
  // The second run has only a.mac: b's pages go.
  fs::remove(dir.file("art/b.mac"));
  ToolRun run = pntg::test::runPntg(dir, "sheet art --html gallery");
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(textOf(dir.file("victim.txt")), "mine");
  EXPECT_TRUE(fs::exists(dir.file("gallery/pictures/a.html")));
  for (const char* gone : {"gallery/pictures/b.html", "gallery/pictures/b.png", "gallery/thumbs/b.png", "gallery/pages",
                           "gallery/extra.html"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file(gone)))) << gone;
  EXPECT_EQ(textOf(dir.file("gallery/index.html")).find("b.mac"), std::string::npos);
  // A folder of the user's is refused and left as it was; so are a link and
  // the folder the tool runs in.
  fs::create_directories(dir.file("mine"));
  pntg::test::writeFile(dir.file("mine/notes.txt"), {'x'});
  fs::create_directory_symlink("gallery", dir.file("link"));
  for (const char* folder : {"mine", "link", "."}) {
    run = pntg::test::runPntg(dir, std::string("sheet art --html ") + folder);
    EXPECT_EQ(run.exit, 1) << folder;
    EXPECT_NE(run.err.find(std::string("pntg: ") + folder + ": "), std::string::npos) << run.err;
  }
  EXPECT_EQ(textOf(dir.file("mine/notes.txt")), "x");
  EXPECT_FALSE(fs::exists(dir.file("mine/index.html")));
  // Nothing of the tool's is left beside the gallery.
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".gallery.pntg-"), std::string::npos) << entry.path();
}

TEST(Gallery, AnInterruptedRunLeavesThePreviousGallery) {
  pntg::test::ScratchDir dir;
  fs::create_directories(dir.file("art"));
  pntg::test::writeFile(dir.file("art/first.mac"), page(100));
  ASSERT_EQ(pntg::test::runPntg(dir, "sheet art --html gallery").exit, 0);
  const std::string before = textOf(dir.file("gallery/index.html"));
  // Enough files that the run is still at work when Ctrl-C (SIGINT)
  // stops it.
  for (int i = 0; i < 1000; ++i) pntg::test::writeFile(dir.file("art/p" + std::to_string(i) + ".mac"), page(i % 720));
  std::string command = "timeout --preserve-status -s INT 0.3 " + pntg::test::shellQuote(PNTG_TOOL_PATH);
  command += " sheet art --html gallery -j 1; echo $?";
  ToolRun run = pntg::test::runCommand(dir, command);
  if (run.out == "0\n") GTEST_SKIP() << "the run was done before the interrupt";
  EXPECT_EQ(run.out, "130\n") << "stopped by SIGINT" << run.err;
  EXPECT_EQ(textOf(dir.file("gallery/index.html")), before);
  EXPECT_TRUE(fs::exists(dir.file("gallery/pictures/first.html")));
  EXPECT_FALSE(fs::exists(dir.file("gallery/pictures/p0.html")));
  // The next run finishes and clears what the stopped one left.
  fs::remove_all(dir.file("art"));
  fs::create_directories(dir.file("art"));
  pntg::test::writeFile(dir.file("art/second.mac"), page(100));
  ASSERT_EQ(pntg::test::runPntg(dir, "sheet art --html gallery").exit, 0);
  EXPECT_TRUE(fs::exists(dir.file("gallery/pictures/second.html")));
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".gallery.pntg-"), std::string::npos) << entry.path();
}

// The dark regions of exactly w x h pixels in a screenshot.
int darkBlocks(const Picture& shot, int w, int h) {
  std::vector<char> seen(shot.pixels.size(), 0);
  int blocks = 0;
  for (int y0 = 0; y0 < shot.height; ++y0) {
    for (int x0 = 0; x0 < shot.width; ++x0) {
      size_t start = size_t(y0) * shot.width + x0;
      if (seen[start] || shot.pixels[start].r > 60) continue;
      int left = x0, right = x0, top = y0, bottom = y0;
      std::deque<std::pair<int, int>> queue{{x0, y0}};
      seen[start] = 1;
      while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= shot.width || ny >= shot.height) continue;
          size_t i = size_t(ny) * shot.width + nx;
          if (seen[i] || shot.pixels[i].r > 60) continue;
          seen[i] = 1;
          queue.push_back({nx, ny});
        }
      }
      blocks += right - left + 1 == w && bottom - top + 1 == h;
    }
  }
  return blocks;
}

// A screenshot of a page in headless Chromium at `width` x `height` CSS
// pixels, one device pixel each: a fresh profile, no network, nothing from
// the GPU; the sandbox cannot start as root, so only there is it left out.
// False when Chromium cannot start here.
bool screenshot(const pntg::test::ScratchDir& dir, const std::string& page, int width, int height, Picture* shot) {
  const std::string png = dir.file("shot.png");
  fs::remove_all(dir.file("profile"));
  fs::remove(png);
  std::string command =
      "chromium-headless-shell --headless --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--hide-scrollbars --force-device-scale-factor=1 --window-size=" +
      std::to_string(width) + "," + std::to_string(height) +
      " --user-data-dir=" + pntg::test::shellQuote(dir.file("profile")) + (geteuid() == 0 ? " --no-sandbox" : "") +
      " --screenshot=" + pntg::test::shellQuote(png) + " " +
      pntg::test::shellQuote("file://" + fs::absolute(dir.file(page)).string());
  pntg::test::runCommand(dir, "timeout 60 " + command);
  if (!fs::exists(png)) return false;
  ToolRun run = pntg::test::runCommand(dir, "pngtopnm shot.png > shot.ppm");
  if (run.exit != 0) return false;
  *shot = pntg::test::readPnm(pntg::test::readFile(dir.file("shot.ppm")));
  return true;
}

TEST(Gallery, ThumbnailsAndPagesShowInChromiumOnWideAndNarrowScreens) {
  if (!commandExists("chromium-headless-shell") || !commandExists("pngtopnm"))
    GTEST_SKIP() << "chromium-headless-shell or netpbm missing";
  pntg::test::ScratchDir dir;
  fs::create_directories(dir.file("art"));
  for (const char* name : {"one.mac", "two.mac", "three.mac", "a_rather_long_file_name.mac"})
    pntg::test::writeFile(dir.file(std::string("art/") + name), page(720));
  ToolRun run = pntg::test::runPntg(dir, "sheet art --html gallery -s 100");
  ASSERT_EQ(run.exit, 0) << run.err;
  // Every thumbnail shows as a black page of 100 x 125 pixels, on a
  // desktop and on a phone.
  for (int width : {1280, 390}) {
    SCOPED_TRACE(width);
    Picture shot;
    if (!screenshot(dir, "gallery/index.html", width, 1400, &shot)) GTEST_SKIP() << "Chromium could not start here";
    ASSERT_EQ(shot.width, width);
    EXPECT_EQ(darkBlocks(shot, 100, 125), 4);
  }
  // A picture's page: the picture pixel for pixel at 1:1 and at 2x.
  Picture shot;
  ASSERT_TRUE(screenshot(dir, "gallery/pictures/one.html", 1280, 2600, &shot));
  EXPECT_EQ(darkBlocks(shot, 576, 720), 1) << "1:1";
  EXPECT_EQ(darkBlocks(shot, 1152, 1440), 1) << "2x";
}

}  // namespace
