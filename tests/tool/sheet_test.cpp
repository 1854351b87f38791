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
  // Zero bits are white and 0xFF is eight black pixels. A row takes 72 bytes, so page(360)
  // blackens the first 25920 bytes; blackRows must stay within 0 to 720 or the fill runs past the
  // image.
  std::vector<uint8_t> image(pntg::test::kMacPaintImageBytes, 0);
  std::fill(image.begin(), image.begin() + blackRows * 72, 0xFF);
  return pntg::test::macpaintFile(image);
}

// The sheet of -s 64 -c 2: thumbnails of 64 x 80 in one-pixel frames,
// 16-pixel margins and gaps, an 8-pixel label 4 pixels below each frame.
constexpr int kW = 64, kH = 80;
// The left edge of the thumbnail itself, inside its frame. Columns are 64 + 2 + 16 = 82 pixels
// apart, so tiles 0 and 1 start at 17 and 99.
int tileX(int i) { return 16 + 1 + i % 2 * (kW + 2 + 16); }
// The division comes first and gives the grid row. Rows are 80 + 2 + 4 + 8 + 16 = 110 pixels
// apart, so tiles 0 and 1 start at 17 and tiles 2 and 3 at 127.
int tileY(int i) { return 16 + 1 + i / 2 * (kH + 2 + 4 + 8 + 16); }

// Counts the matching pixels of a rectangle, which must lie inside the picture. Only the red value
// is read, which is enough for a gray sheet. A rectangle of no height counts 0, which the
// all-white and all-black tiles rely on.
int countIn(const Picture& p, int x0, int y0, int w, int h, bool (*match)(uint8_t)) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) n += match(p.at(x, y).r);
  }
  return n;
}
// Together with isWhite this accepts only the two extremes, so a gray pixel from scaling fails
// both counts.
bool isBlack(uint8_t v) { return v == 0; }
bool isWhite(uint8_t v) { return v == 255; }

TEST(Sheet, TilesAndLabelsWhereTheyShouldBe) {
  pntg::test::ScratchDir dir;
  fs::create_directories(dir.file("art/sub"));
  pntg::test::writeFile(dir.file("art/a-black.mac"), page(720));
  pntg::test::writeFile(dir.file("art/b-white.mac"), page(0));
  pntg::test::writeFile(dir.file("art/sub/c-half.mac"), page(360));
  pntg::test::writeFile(dir.file("art/notes.txt"), std::vector<uint8_t>(700, 'x'));  // not MacPaint: left out

  ToolRun run = pntg::test::runPntg(dir, "sheet art -o sheet.pgm -c 2 -s 64");
  // A file that is not MacPaint does not fail the run when it is found in a folder; named on the
  // command line, it does, as the next test shows.
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Picture sheet = pntg::test::readPnm(pntg::test::readFile(dir.file("sheet.pgm")));
  // 32 + 132 + 16 = 180 pixels across. The height below is 32 + 188 + 16 = 236, two grid rows for
  // three tiles. Both are fatal checks, since the counts that follow index pixels by these sizes.
  ASSERT_EQ(sheet.width, 16 * 2 + 2 * (kW + 2) + 16);
  ASSERT_EQ(sheet.height, 16 * 2 + 2 * (kH + 2 + 4 + 8) + 16);
  const struct {
    const char* name;
    int blackRows;  // of the thumbnail
  } tiles[] = {{"a-black.mac", kH}, {"b-white.mac", 0}, {"c-half.mac", kH / 2}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(tiles[i].name);
    const int x = tileX(i), y = tileY(i), black = tiles[i].blackRows;
    // Scaling 720 rows to 80 takes 9 to 1, so the edge at row 360 falls exactly on thumbnail row
    // 40 and no mixed row blurs the split.
    EXPECT_EQ(countIn(sheet, x, y, kW, black, isBlack), kW * black);
    EXPECT_EQ(countIn(sheet, x, y + black, kW, kH - black, isWhite), kW * (kH - black));
    EXPECT_EQ(countIn(sheet, x - 1, y - 1, kW + 2, 1, isBlack), kW + 2) << "frame";
    EXPECT_EQ(countIn(sheet, x - 1, y + kH, kW + 2, 1, isBlack), kW + 2) << "frame";
    // The label starts 5 rows below the thumbnail: one for the frame and four for the gap. A
    // minimum amount of ink is asked for, not the exact shapes of the letters.
    EXPECT_GT(countIn(sheet, x, y + kH + 5, kW, 8, isBlack), 40) << "label";
  }
  // The fourth place of the grid is empty paper.
  EXPECT_EQ(countIn(sheet, tileX(3) - 1, tileY(3) - 1, kW + 2, kH + 14, isWhite), (kW + 2) * (kH + 14));
}

TEST(Sheet, NamedFilesThatFailAndNothingFound) {
  pntg::test::ScratchDir dir;
  pntg::test::writeFile(dir.file("a.mac"), page(100));
  pntg::test::writeFile(dir.file("notes.txt"), std::vector<uint8_t>(700, 'x'));
  std::vector<uint8_t> cut = page(720);
  // The cut leaves enough of the file for some rows to be salvaged, so it is shown with status 3
  // instead of being refused like notes.txt.
  cut.resize(1000);
  pntg::test::writeFile(dir.file("cut.mac"), cut);
  const struct {
    const char* arguments;
    int exit;
    const char* message;
    // A sheet is still written when one of its files fails, as long as another can be shown; the
    // first case exits with 1 and leaves its PNG.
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

// A sheet taller than a PNG holds (1,000,000 rows) is refused from the
// number of files alone, before any is decoded, and nothing is written.
TEST(Sheet, TooLargeForItsFormatRefusedFirst) {
  pntg::test::ScratchDir dir;
  fs::create_directory(dir.file("many"));
  pntg::test::writeFile(dir.file("many/0.mac"), pntg::test::macpaintFile(pntg::test::lineArtImage()));
  for (int i = 1; i < 1400; ++i) {
    // Links give 1400 directory entries for the cost of one file. The loop starts at 1 because
    // 0.mac is the file they link to.
    fs::create_hard_link(dir.file("many/0.mac"), dir.file("many/" + std::to_string(i) + ".mac"));
  }
  ToolRun run = pntg::test::runPntg(dir, "sheet --columns 1 --size 576 many -o sheet.png");
  EXPECT_EQ(run.exit, 1);
  // The width is 576 + 2 + 32 = 610. Each tile takes 720 + 2 + 4 + 8 + 16 = 750 rows, and 1400 of
  // them plus one more margin of 16 make 1050016. By the same sum 1333 files would still fit under
  // 1,000,000 rows.
  EXPECT_NE(run.err.find("a sheet of 1400 files would be 610 x 1050016 pixels, more than a PNG holds"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir.file("sheet.png")));
}

TEST(Gallery, PagesThumbnailsAndAnIndexOfRelativeLinks) {
  pntg::test::ScratchDir dir;
  fs::create_directories(dir.file("art"));
  // The name has characters that are special in HTML and awkward in links. In the output files
  // each of them, spaces included, becomes an underscore: one before "odd" and four after it.
  pntg::test::writeFile(dir.file("art/<odd> & name.mac"), page(10));
  pntg::test::writeFile(dir.file("art/plain.mac"),
                        pntg::test::macpaintFile(pntg::test::lineArtImage(), pntg::test::MacPaintForm::Version2));
  ToolRun run = pntg::test::runPntg(dir, "sheet art --html gallery");
  ASSERT_EQ(run.exit, 0) << run.err;
  for (const char* file : {"gallery/index.html", "gallery/pages/_odd____name.png", "gallery/thumbs/plain.png",
                           "gallery/pages/plain.png", "gallery/thumbs/_odd____name.png"}) {
    EXPECT_TRUE(fs::exists(dir.file(file))) << file;
  }
  std::vector<uint8_t> bytes = pntg::test::readFile(dir.file("gallery/index.html"));
  std::string html(bytes.begin(), bytes.end());
  // The index shows the original name, escaped, while the links use the cleaned one. The two
  // descriptions tell the wrapped file from page() apart from the bare Version2 one.
  for (const char* text : {"&lt;odd&gt; &amp; name.mac", "MacBinary I, MacPaint version 2", "bare, MacPaint version 2",
                           "href=\"pages/plain.png\"", "src=\"thumbs/plain.png\""}) {
    EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << html;
  }
  EXPECT_EQ(html.find("<odd>"), std::string::npos) << "a name not escaped";
}

// The dark regions of exactly w x h pixels in a screenshot.
int darkBlocks(const Picture& shot, int w, int h) {
  // A flood fill from each dark pixel not yet visited finds one connected region and its bounding
  // box. Pixels with red above 60 count as light.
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
        // Only the four direct neighbours join a region, so blocks that touch at a corner stay
        // separate.
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
          int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= shot.width || ny >= shot.height) continue;
          size_t i = size_t(ny) * shot.width + nx;
          if (seen[i] || shot.pixels[i].r > 60) continue;
          // Marked when queued, not when taken out, so that no pixel enters the queue twice.
          seen[i] = 1;
          queue.push_back({nx, ny});
        }
      }
      // The bounding box is compared, not the area. Text and other dark marks of another size add
      // nothing.
      blocks += right - left + 1 == w && bottom - top + 1 == h;
    }
  }
  return blocks;
}

TEST(Gallery, EveryThumbnailShowsInChromium) {
  if (!commandExists("chromium-headless-shell") || !commandExists("pngtopnm"))
    GTEST_SKIP() << "chromium-headless-shell or netpbm missing";
  pntg::test::ScratchDir dir;
  fs::create_directories(dir.file("art"));
  for (const char* name : {"one.mac", "two.mac", "three.mac", "four.mac"})
    pntg::test::writeFile(dir.file(std::string("art/") + name), page(720));
  // A page is 576 x 720, so a width of 100 gives 100 * 720 / 576 = 125 rows, the block size looked
  // for below.
  ToolRun run = pntg::test::runPntg(dir, "sheet art --html gallery -s 100");
  ASSERT_EQ(run.exit, 0) << run.err;
  // A fresh profile, no network, nothing from the GPU; the sandbox cannot
  // start as root, so only there is it left out.
  std::string command =
      "chromium-headless-shell --headless --disable-gpu --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--hide-scrollbars --force-device-scale-factor=1 --window-size=1000,700 "
      "--user-data-dir=" +
      pntg::test::shellQuote(dir.file("profile")) + (geteuid() == 0 ? " --no-sandbox" : "") +
      " --screenshot=" + pntg::test::shellQuote(dir.file("shot.png")) + " " +
      pntg::test::shellQuote("file://" + fs::absolute(dir.file("gallery/index.html")).string());
  // The time limit keeps a hung browser from blocking the test; without a screenshot the test is
  // skipped, not failed.
  run = pntg::test::runCommand(dir, "timeout 60 " + command);
  if (!fs::exists(dir.file("shot.png"))) GTEST_SKIP() << "Chromium could not start here: " << run.err.substr(0, 400);
  run = pntg::test::runCommand(dir, "pngtopnm shot.png > shot.ppm");
  ASSERT_EQ(run.exit, 0) << run.err;
  Picture shot = pntg::test::readPnm(pntg::test::readFile(dir.file("shot.ppm")));
  // The window is 1000 wide at a scale factor of 1, so a screenshot pixel is a page pixel and the
  // thumbnails can be measured directly.
  ASSERT_EQ(shot.width, 1000);
  EXPECT_EQ(darkBlocks(shot, 100, 125), 4) << "thumbnails shown as black pages of 100 x 125 pixels";
}

}  // namespace
