// pntgEncode: RGBA pixels as the MacPaint file `pntg encode` makes of them,
// through the tool's encode library; pntgEncodeFile: a PNM or PAM file
// (formats no browser reads), read by the tool's own readers.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.h"
#include "cli/report.h"
#include "commands/shared_options.h"
#include "formats/image_readers.h"
#include "image/image.h"
#include "imaging/dither_method.h"
#include "io/input_bytes.h"
#include "macpaint/macpaint_encode.h"
#include "macpaint/page_encode.h"
#include "page_host.h"
#include "pntg/status.h"
#include "pntg/storage.h"

namespace pntg::web {
namespace {

// The module's entry points, linked in, as the tool's Module finds them.
const pntg::tool::Module kModule = {fltInfo, fltLoad, fltSave};

// The choices of an encode, taken as the encode command takes them: each
// name=value goes to the command's own option of that name, so that values
// are read and refused in the same words. fit is the layout (fit, stretch
// or center), which the command gives as three switches.
struct EncodeChoices {
  pntg::tool::PageChoices page;
  pntg::tool::Container container = pntg::tool::Container::MacBinary;
  std::string name = "untitled.mac";  // the file's name in its header
  uint32_t macTime = 0;               // seconds since 1904
};

std::string applyLayout(const std::string& value, pntg::tool::PageLayout* layout) {
  static const std::pair<const char*, pntg::tool::PageLayout> kLayouts[] = {
      {"fit", pntg::tool::PageLayout::Fit},
      {"stretch", pntg::tool::PageLayout::Stretch},
      {"center", pntg::tool::PageLayout::Center}};
  for (const auto& [name, chosen] : kLayouts) {
    if (value == name) {
      *layout = chosen;
      return "";
    }
  }
  return "unknown layout '" + value + "' (fit|stretch|center)";
}

// Reads "name=value" lines into *choices; why one is refused, or "".
std::string readChoices(const std::string& lines, EncodeChoices* choices) {
  std::vector<pntg::tool::Option> options = {
      pntg::tool::methodOption("dither", pntg::tool::ditherMethods(), &choices->page.ditherMethod, "", "dither method"),
      pntg::tool::methodOption("resize", pntg::tool::resizeMethods(), &choices->page.resize, "", "resize method"),
      pntg::tool::containerOption(&choices->container),
  };
  pntg::tool::addToneOptions(&options, &choices->page.tone);
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(at, end - at);
    at = end + 1;
    const size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
    std::string refused;
    if (name == "fit") {
      refused = applyLayout(value, &choices->page.layout);
    } else if (name == "name") {
      choices->name = value;
    } else if (name == "time") {
      double seconds = 0;
      refused = pntg::tool::parseNumberOption("time", value, 0, UINT32_MAX, &seconds);
      choices->macTime = static_cast<uint32_t>(seconds);
    } else {
      auto option = std::find_if(options.begin(), options.end(),
                                 [&](const pntg::tool::Option& o) { return o.name && name == o.name; });
      refused = option == options.end() ? "unknown option '" + name + "'" : option->apply(value);
    }
    if (!refused.empty()) return refused;
  }
  return "";
}

// The pixels as the tool reads an RGBA image: 8-bit colour, composed on
// white.
pntg::tool::Image imageOfRgba(const uint8_t* rgba, int32_t width, int32_t height) {
  pntg::tool::Image image = pntg::tool::blankImage(width, height, pntg::tool::PixelLayout::Rgb24);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = rgba + size_t(y) * size_t(width) * 4;
    uint8_t* out = image.pixels.data() + size_t(y) * image.stride;
    for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(pntg::tool::onWhite(in[c], in[3], 255));
    }
  }
  return image;
}

// Encodes the image into the result bytes: 1, or 0 with why not as the
// result text.
int32_t encode(pntg::tool::Image image, const EncodeChoices& choices) {
  std::string error;
  pntg::tool::PageBitmap page;
  const pntg::tool::ImageSize source{image.width, image.height};
  int32_t r = pntg::tool::pageBitmap(std::move(image), choices.page, source, &page, &error);
  if (r == SUCCESS) {
    r = pntg::tool::encodeMacPaint(kModule, &page.bitmap, page.asIs, page.style, choices.name, choices.container,
                                   choices.name, choices.macTime, &result.bytes, &error);
    bmpFree(&page.bitmap);
  }
  if (r != SUCCESS) {
    result.text = pntg::tool::withStatusName(error, r);
    return 0;
  }
  return 1;
}

// Reads a PNM or PAM file with the tool's reader of its format into *image;
// why not, or "".
std::string readImageFile(const uint8_t* bytes, uint32_t size, pntg::tool::Image* image) {
  std::FILE* file = fmemopen(const_cast<uint8_t*>(bytes), size, "rb");
  if (!file) return "out of memory";
  std::string error;
  {
    pntg::tool::InputBytes in(file);
    const pntg::tool::Bytes start = pntg::tool::headerBytes(in);
    const pntg::tool::ImageReader* reader = nullptr;
    for (const pntg::tool::ImageReader* r : {&pntg::tool::kPnmReader, &pntg::tool::kPamReader}) {
      if (r->recognises(start)) reader = r;
    }
    if (!reader) error = "not a PNM or PAM image";
    else if (!reader->read(in, image, &error, nullptr) && error.empty()) error = "cannot read the image";
  }
  std::fclose(file);
  return error;
}

}  // namespace
}  // namespace pntg::web

using namespace pntg::web;

// Encodes width x height RGBA pixels, rows top first, as a MacPaint file in
// the result bytes, with the choices of `choices` ("name=value" lines):
// 1, or 0 with why not as the result text.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t pntgEncode(const uint8_t* rgba, int32_t width, int32_t height,
                                                   const char* choices) {
  result = {};
  EncodeChoices chosen;
  result.text = readChoices(choices ? choices : "", &chosen);
  if (!result.text.empty()) return 0;
  if (pntg::tool::refuseImageSize(uint64_t(width), uint64_t(height), pntg::tool::PixelLayout::Rgb24, &result.text))
    return 0;
  return encode(imageOfRgba(rgba, width, height), chosen);
}

// Encodes a PNM or PAM file as pntgEncode encodes pixels: 1 with the file in
// the result bytes and the image's size as the result text ("WIDTH HEIGHT"),
// or 0 with why not as the result text.
extern "C" EMSCRIPTEN_KEEPALIVE int32_t pntgEncodeFile(const uint8_t* bytes, uint32_t size, const char* choices) {
  result = {};
  EncodeChoices chosen;
  result.text = readChoices(choices ? choices : "", &chosen);
  if (!result.text.empty()) return 0;
  pntg::tool::Image image;
  result.text = readImageFile(bytes, size, &image);
  if (!result.text.empty()) return 0;
  const std::string shape = std::to_string(image.width) + " " + std::to_string(image.height);
  if (!encode(std::move(image), chosen)) return 0;
  result.text = shape;
  return 1;
}
