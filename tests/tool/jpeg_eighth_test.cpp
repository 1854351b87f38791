// The JPEG decoder at an eighth (jpeg_eighth.h) against libjpeg itself at
// scale_denom 8, pixel for pixel, on files made by cjpeg at every sampling,
// quality, table choice and restart interval it makes, at sizes that fill
// no whole MCU; and the files it leaves to libjpeg, which the reader then
// decodes, or refuses with the same message, as it always did.
#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "formats/image_read.h"
#include "formats/jpeg_eighth.h"
#include "support/pnm_image.h"
#include "support/samples.h"
#include "support/tool_run.h"

namespace {

using pntg::test::commandExists;
using pntg::test::readFile;
using pntg::test::Rgb;
using pntg::test::runCommand;
using pntg::test::ScratchDir;

struct Decoded {
  bool ok = false;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // grey or RGB rows
};

struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void jumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1); }
void keepQuiet(j_common_ptr, int) {}

// libjpeg's header of `file`, set for 1/8, handed to `decode`; false when
// libjpeg fails.
template <typename Decode>
bool withEighthHeader(const std::vector<uint8_t>& file, Decode decode) {
  jpeg_decompress_struct info;
  Errors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jumpOut;
  errors.manager.emit_message = keepQuiet;  // the cases of damage make libjpeg warn
  jpeg_create_decompress(&info);
  bool ok = false;
  if (!setjmp(errors.jump)) {
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    ok = decode(info);
  }
  jpeg_destroy_decompress(&info);
  return ok;
}

Decoded libjpegEighth(const std::vector<uint8_t>& file) {
  Decoded d;
  d.ok = withEighthHeader(file, [&d](jpeg_decompress_struct& info) {
    jpeg_start_decompress(&info);
    d.width = int(info.output_width);
    d.height = int(info.output_height);
    d.pixels.resize(size_t(info.output_width) * info.output_height * size_t(info.output_components));
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &d.pixels[size_t(info.output_scanline) * info.output_width * size_t(info.output_components)];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
  });
  return d;
}

Decoded decodedImage(const pntg::tool::Image& image) {
  Decoded d;
  d.ok = true;
  d.width = image.width;
  d.height = image.height;
  const size_t rowBytes = size_t(image.width) * (image.layout == pntg::tool::PixelLayout::Gray8 ? 1 : 3);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.pixels.data() + size_t(y) * image.stride;
    d.pixels.insert(d.pixels.end(), row, row + rowBytes);
  }
  return d;
}

// ok false when the decoder leaves the file to libjpeg.
Decoded fastEighth(const std::vector<uint8_t>& file) {
  Decoded d;
  d.ok = withEighthHeader(file, [&d](jpeg_decompress_struct& info) {
    pntg::tool::Image image;
    int32_t announced = 0;
    if (!pntg::tool::decodeJpegEighth(info, {info.src->next_input_byte, info.src->bytes_in_buffer}, &image, nullptr,
                                      &announced))
      return false;
    d = decodedImage(image);
    return true;
  });
  return d;
}

// The tool's reader, asked for an image no smaller than an eighth when
// `reduced`; the pixels as Decoded, or ok false with the message.
Decoded readByTool(const std::string& path, bool reduced, std::string* error) {
  pntg::tool::Image image;
  pntg::tool::Reduction reduction;
  reduction.target = [](int32_t width, int32_t height) {
    return pntg::tool::ImageSize{(width + 7) / 8, (height + 7) / 8};
  };
  if (!pntg::tool::readImage(path, &image, error, nullptr, reduced ? &reduction : nullptr)) return {};
  return decodedImage(image);
}

// A photograph: smooth colour, edges and a grain of a few levels, so that
// blocks have coefficients of every size.
Rgb photo(int x, int y) {
  const int grain = int((unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 27) - 16;
  const bool edge = (x / 11 + y / 7) % 3 == 0;
  auto level = [grain](int v) { return uint8_t(std::clamp(v + grain, 0, 255)); };
  return {level(edge ? 230 : 40 + x), level(20 + 2 * y), level(edge ? 10 : 200 - x - y)};
}

class JpegEighth : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!commandExists("cjpeg")) GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    for (const auto& [name, width, height] : kSizes) {
      pntg::test::writePnm(dir.file(std::string(name) + ".ppm"), width, height, true, photo);
      pntg::test::writePnm(dir.file(std::string(name) + ".pgm"), width, height, false, photo);
    }
  }
  // cjpeg's file of the picture of `size` with `options`.
  std::vector<uint8_t> cjpeg(const std::string& options, const std::string& size, bool grey = false) {
    const std::string command = "cjpeg " + options + " " + size + (grey ? ".pgm" : ".ppm") + " >made.jpg";
    EXPECT_EQ(runCommand(dir, command).exit, 0) << command;
    return readFile(dir.file("made.jpg"));
  }
  struct Size {
    const char* name;
    int width, height;
  };
  // Odd sizes that end inside a block and an MCU, a size of whole MCUs, and
  // a picture smaller than one block.
  static constexpr Size kSizes[] = {{"odd", 203, 157}, {"whole", 64, 48}, {"tiny", 7, 5}};
  ScratchDir dir;
};

TEST_F(JpegEighth, DecodesAsLibjpegDoesAtAnEighth) {
  const struct {
    const char* options;
    bool grey;
  } cases[] = {
      {"-quality 90", false},  // 4:2:0: chroma through the 2 x 2 transform
      {"-quality 50", false},
      {"-quality 100", false},             // quantisation 1: the largest coefficients
      {"-quality 5 -baseline", false},     // coarse tables of 8 bits
      {"-sample 1x1 -quality 95", false},  // 4:4:4
      {"-sample 2x1", false},              // 4:2:2: chroma repeated across
      {"-sample 1x2", false},              // 4:4:0: chroma repeated down
      {"-sample 4x1", false},              // 4:1:1
      {"-sample 4x2", false},              // chroma 2 x 2, then repeated across
      {"-optimize", false},                // tables made for the picture
      {"-optimize -quality 100 -sample 1x1", false},
      {"-restart 1", false},   // an interval of an MCU row
      {"-restart 3B", false},  // an interval of 3 MCUs
      {"-restart 1B -sample 1x1 -optimize", false},
      {"-rgb", false},  // RGB components, no colour transform
      {"-grayscale -quality 75", true},
      {"-grayscale -quality 100 -optimize", true},
      {"-grayscale -restart 2B", true},
  };
  for (const auto& c : cases) {
    for (const Size& size : kSizes) {
      const std::vector<uint8_t> file = cjpeg(c.options, size.name, c.grey);
      const Decoded fast = fastEighth(file), reference = libjpegEighth(file);
      const std::string what = std::string(c.options) + " " + size.name;
      ASSERT_TRUE(reference.ok) << what;
      ASSERT_TRUE(fast.ok) << what << ": left to libjpeg";
      EXPECT_EQ(fast.width, reference.width) << what;
      EXPECT_EQ(fast.height, reference.height) << what;
      EXPECT_TRUE(fast.pixels == reference.pixels) << what;
    }
  }
}

// Files it does not follow go to libjpeg, which the reader then runs from
// the scan on, as before: the same pixels, or the same refusal.
TEST_F(JpegEighth, LeavesWhatItDoesNotFollowToLibjpeg) {
  const std::vector<uint8_t> plain = cjpeg("-quality 85 -restart 2B", "odd");
  // The position of the first restart marker, after the scan's header.
  size_t restart = 2;
  while (restart + 1 < plain.size() && !(plain[restart] == 0xFF && plain[restart + 1] == 0xDA)) ++restart;
  while (restart + 1 < plain.size() && !(plain[restart] == 0xFF && plain[restart + 1] == 0xD0)) ++restart;
  ASSERT_LT(restart + 1, plain.size());
  auto changed = [&plain](size_t at, std::vector<uint8_t> bytes, size_t replacing) {
    std::vector<uint8_t> file = plain;
    file.erase(file.begin() + long(at), file.begin() + long(at + replacing));
    file.insert(file.begin() + long(at), bytes.begin(), bytes.end());
    return file;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> file;
    bool followed;  // by the decoder at an eighth
    bool decodes;   // by libjpeg, with no warning of damage
  } cases[] = {
      // Passed over as libjpeg does: what follows the end marker, and bytes
      // between a segment and its restart marker.
      {"bytes after the end", changed(plain.size(), {0x12, 0xFF, 0xD8, 0x00}, 0), true, true},
      {"bytes before a restart marker", changed(restart, {0x55, 0xAA}, 0), true, true},
      {"progressive", cjpeg("-progressive", "odd"), false, true},
      {"arithmetic coding", cjpeg("-arithmetic", "odd"), false, true},
      {"a comment between the scan and the end", changed(plain.size() - 2, {0xFF, 0xFE, 0, 4, 'h', 'i'}, 0), false,
       true},
      {"cut in the scan", std::vector<uint8_t>(plain.begin(), plain.begin() + long(plain.size() * 2 / 3)), false,
       false},
      {"a restart marker out of turn", changed(restart + 1, {0xD3}, 1), false, false},
      {"an early end marker", changed(restart, {0xFF, 0xD9}, 2), false, false},
  };
  for (const auto& c : cases) {
    const Decoded fast = fastEighth(c.file);
    EXPECT_EQ(fast.ok, c.followed) << c.what;
    if (fast.ok) {
      EXPECT_TRUE(fast.pixels == libjpegEighth(c.file).pixels) << c.what;
    }
    pntg::test::writeFile(dir.file("case.jpg"), c.file);
    std::string reducedError, wholeError;
    const Decoded reduced = readByTool(dir.file("case.jpg"), true, &reducedError);
    const Decoded whole = readByTool(dir.file("case.jpg"), false, &wholeError);
    EXPECT_EQ(reduced.ok, c.decodes) << c.what << ": " << reducedError;
    if (c.decodes) {
      EXPECT_TRUE(reduced.pixels == libjpegEighth(c.file).pixels) << c.what;
    } else {
      EXPECT_FALSE(whole.ok) << c.what;
      EXPECT_EQ(reducedError, wholeError) << c.what;
      EXPECT_EQ(reducedError.rfind("damaged JPEG: ", 0), 0u) << c.what << ": " << reducedError;
    }
  }
}

// Rows the decoder handed on before it left the file to libjpeg stand:
// the reader goes on from there with libjpeg's rows, and the listener
// hears of the image once and of its rows in order.
TEST_F(JpegEighth, RowsHandedOnStandWhenTheFileIsLeftToLibjpeg) {
  std::vector<uint8_t> file = cjpeg("-quality 85", "odd");
  // A comment between the scan and the end marker, which only libjpeg reads.
  file.insert(file.end() - 2, {0xFF, 0xFE, 0, 4, 'h', 'i'});
  pntg::test::writeFile(dir.file("late.jpg"), file);
  int begun = 0;
  std::vector<int32_t> announced;
  pntg::tool::RowListener listener;
  listener.begin = [&begun](const pntg::tool::Image&) { ++begun; };
  listener.rowsRead = [&announced](int32_t rows) { announced.push_back(rows); };
  int32_t handedOn = 0;
  EXPECT_FALSE(withEighthHeader(file, [&](jpeg_decompress_struct& info) {
    pntg::tool::Image image;
    return pntg::tool::decodeJpegEighth(info, {info.src->next_input_byte, info.src->bytes_in_buffer}, &image, &listener,
                                        &handedOn);
  }));
  EXPECT_GT(handedOn, 0);
  begun = 0;
  announced.clear();
  pntg::tool::Image image;
  pntg::tool::Reduction reduction;
  reduction.target = [](int32_t width, int32_t height) {
    return pntg::tool::ImageSize{(width + 7) / 8, (height + 7) / 8};
  };
  std::string error;
  ASSERT_TRUE(pntg::tool::readImage(dir.file("late.jpg"), &image, &error, &listener, &reduction)) << error;
  EXPECT_TRUE(decodedImage(image).pixels == libjpegEighth(file).pixels);
  EXPECT_EQ(begun, 1);
  ASSERT_FALSE(announced.empty());
  EXPECT_TRUE(std::is_sorted(announced.begin(), announced.end()) &&
              std::adjacent_find(announced.begin(), announced.end()) == announced.end());
  EXPECT_EQ(announced.back(), image.height);
}

}  // namespace
