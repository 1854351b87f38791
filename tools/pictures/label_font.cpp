// Labels in a real font through FreeType and fontconfig, loaded at run time.
#include "pictures/label_font.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <memory>
#include <vector>

#include "cli/utf8.h"
#include "pictures/bitmap_font.h"
#include "pictures/canvas.h"

namespace pntg::tool {
namespace {

// DejaVu Sans Mono at 10 pixels: capitals 7 pixels high, as the bitmap
// font's, and 6 pixels a character; the baseline 9 pixels below the top
// of the line leaves 3 for descenders.
constexpr FT_UInt kPixelSize = 10;
constexpr int32_t kBaseline = 9;
constexpr char kFamilies[] = "DejaVu Sans Mono,monospace";
// Fonts tried for a character, best first: enough for any script a
// system has fonts for, few enough to open quickly.
constexpr size_t kMaxFaces = 16;

// Whether a character is a combining mark, drawn over the character before
// it (names written decomposed, as the Macintosh's HFS+ stores them: "e"
// and U+0301 for "é"): the blocks of combining diacritical marks.
bool combining(uint32_t code) {
  return (code >= 0x0300 && code <= 0x036F) || (code >= 0x1AB0 && code <= 0x1AFF) ||
         (code >= 0x1DC0 && code <= 0x1DFF) || (code >= 0x20D0 && code <= 0x20FF) || (code >= 0xFE20 && code <= 0xFE2F);
}

// A function of a library opened with dlopen, typed by its declaration.
template <class Function>
bool bind(void* library, const char* name, Function** out) {
  *out = reinterpret_cast<Function*>(dlsym(library, name));
  return *out != nullptr;
}

// A rendered glyph: its coverage (0 paper to 255 ink), where it sits
// against the pen and how far it moves the pen.
struct Glyph {
  int32_t advance = 0, left = 0, top = 0, width = 0, rows = 0;
  std::vector<uint8_t> coverage;
};

class RealFont {
 public:
  // The font, or null where the libraries or every font are missing.
  static std::unique_ptr<RealFont> load();
  const Glyph& glyph(uint32_t code);

 private:
  bool bindLibraries();
  FT_Face face(size_t i);

  void* freetypeLibrary_ = nullptr;
  void* fontconfigLibrary_ = nullptr;
  decltype(FT_Init_FreeType)* initFreeType_ = nullptr;
  decltype(FT_Done_FreeType)* doneFreeType_ = nullptr;
  decltype(FT_New_Face)* newFace_ = nullptr;
  decltype(FT_Set_Pixel_Sizes)* setPixelSizes_ = nullptr;
  decltype(FT_Get_Char_Index)* charIndex_ = nullptr;
  decltype(FT_Load_Glyph)* loadGlyph_ = nullptr;
  decltype(FT_Render_Glyph)* renderGlyph_ = nullptr;
  decltype(FcInitLoadConfigAndFonts)* loadConfig_ = nullptr;
  decltype(FcNameParse)* nameParse_ = nullptr;
  decltype(FcConfigSubstitute)* substitute_ = nullptr;
  decltype(FcDefaultSubstitute)* defaultSubstitute_ = nullptr;
  decltype(FcFontSort)* fontSort_ = nullptr;
  decltype(FcPatternGetString)* patternString_ = nullptr;
  decltype(FcPatternGetInteger)* patternInteger_ = nullptr;
  decltype(FcFontSetDestroy)* destroyFontSet_ = nullptr;
  decltype(FcPatternDestroy)* destroyPattern_ = nullptr;
  decltype(FcConfigDestroy)* destroyConfig_ = nullptr;
  decltype(FcFini)* finish_ = nullptr;

  FT_Library freetype_ = nullptr;
  struct FaceFile {
    std::string path;
    int index = 0;
    FT_Face face = nullptr;
    bool tried = false;
  };
  std::vector<FaceFile> faces_;
  std::map<uint32_t, Glyph> glyphs_;
};

bool RealFont::bindLibraries() {
  freetypeLibrary_ = dlopen("libfreetype.so.6", RTLD_NOW | RTLD_LOCAL);
  fontconfigLibrary_ = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!freetypeLibrary_ || !fontconfigLibrary_) return false;
  void* ft = freetypeLibrary_;
  void* fc = fontconfigLibrary_;
  return bind(ft, "FT_Init_FreeType", &initFreeType_) && bind(ft, "FT_Done_FreeType", &doneFreeType_) &&
         bind(ft, "FT_New_Face", &newFace_) && bind(ft, "FT_Set_Pixel_Sizes", &setPixelSizes_) &&
         bind(ft, "FT_Get_Char_Index", &charIndex_) && bind(ft, "FT_Load_Glyph", &loadGlyph_) &&
         bind(ft, "FT_Render_Glyph", &renderGlyph_) && bind(fc, "FcInitLoadConfigAndFonts", &loadConfig_) &&
         bind(fc, "FcNameParse", &nameParse_) && bind(fc, "FcConfigSubstitute", &substitute_) &&
         bind(fc, "FcDefaultSubstitute", &defaultSubstitute_) && bind(fc, "FcFontSort", &fontSort_) &&
         bind(fc, "FcPatternGetString", &patternString_) && bind(fc, "FcPatternGetInteger", &patternInteger_) &&
         bind(fc, "FcFontSetDestroy", &destroyFontSet_) && bind(fc, "FcPatternDestroy", &destroyPattern_) &&
         bind(fc, "FcConfigDestroy", &destroyConfig_) && bind(fc, "FcFini", &finish_);
}

std::unique_ptr<RealFont> RealFont::load() {
  auto font = std::make_unique<RealFont>();
  if (!font->bindLibraries()) return nullptr;
  // The files of the fonts fontconfig offers for the families, best first.
  FcConfig* config = font->loadConfig_();
  FcPattern* pattern = config ? font->nameParse_(reinterpret_cast<const FcChar8*>(kFamilies)) : nullptr;
  if (!pattern) {
    if (config) font->destroyConfig_(config);
    font->finish_();
    return nullptr;
  }
  font->substitute_(config, pattern, FcMatchPattern);
  font->defaultSubstitute_(pattern);
  FcResult result;
  FcFontSet* set = font->fontSort_(config, pattern, FcTrue, nullptr, &result);
  for (int i = 0; set && i < set->nfont && font->faces_.size() < kMaxFaces; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (font->patternString_(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    font->patternInteger_(set->fonts[i], FC_INDEX, 0, &index);
    font->faces_.push_back({reinterpret_cast<const char*>(file), index});
  }
  // With the files' names copied, fontconfig, which nothing else in the
  // tool uses, gives back all it holds.
  if (set) font->destroyFontSet_(set);
  font->destroyPattern_(pattern);
  font->destroyConfig_(config);
  font->finish_();
  // Without a first face that opens, the bitmap font is better than a
  // fallback font of some other script.
  if (font->faces_.empty() || font->initFreeType_(&font->freetype_) != 0) return nullptr;
  if (!font->face(0)) {
    font->doneFreeType_(font->freetype_);  // and the faces it holds
    return nullptr;
  }
  return font;
}

FT_Face RealFont::face(size_t i) {
  FaceFile& f = faces_[i];
  if (!f.tried) {
    f.tried = true;
    if (newFace_(freetype_, f.path.c_str(), f.index, &f.face) != 0 || setPixelSizes_(f.face, 0, kPixelSize) != 0)
      f.face = nullptr;
  }
  return f.face;
}

const Glyph& RealFont::glyph(uint32_t code) {
  auto found = glyphs_.find(code);
  if (found != glyphs_.end()) return found->second;
  Glyph& g = glyphs_[code];
  // The first face that has the character, else the first face's glyph
  // for a missing one (a box).
  FT_Face chosen = face(0);
  FT_UInt index = 0;
  for (size_t i = 0; i < faces_.size() && index == 0; ++i) {
    FT_Face candidate = face(i);
    if (!candidate) continue;
    index = charIndex_(candidate, code);
    if (index != 0) chosen = candidate;
  }
  if (loadGlyph_(chosen, index, FT_LOAD_TARGET_LIGHT) != 0 || renderGlyph_(chosen->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return g;
  const FT_GlyphSlot slot = chosen->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  g.advance = int32_t((slot->advance.x + 32) >> 6);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = int32_t(bitmap.width);
  g.rows = int32_t(bitmap.rows);
  g.coverage.resize(size_t(g.width) * size_t(g.rows));
  for (int32_t row = 0; row < g.rows; ++row)
    for (int32_t x = 0; x < g.width; ++x) g.coverage[size_t(row * g.width + x)] = bitmap.buffer[row * bitmap.pitch + x];
  return g;
}

// Loaded once and kept for the life of the tool, never destroyed: its faces
// and libraries serve every label until the tool exits.
RealFont* realFont() {
  static RealFont* const font = RealFont::load().release();
  return font;
}

// How far a character moves the pen, in either font; a combining mark
// does not move it.
int32_t advanceOf(uint32_t code) {
  if (!realFont()) return kCellWidth;
  return combining(code) ? 0 : realFont()->glyph(code).advance;
}

int32_t widthOf(const std::vector<uint32_t>& codes) {
  int32_t width = 0;
  for (uint32_t code : codes) width += advanceOf(code);
  return width;
}

std::string utf8Of(const std::vector<uint32_t>& codes) {
  std::string text;
  for (uint32_t code : codes) appendUtf8(&text, code);
  return text;
}

}  // namespace

std::string fitLabel(const std::string& text, int32_t width) {
  std::vector<uint32_t> codes = codePoints(text);
  if (widthOf(codes) <= width) return text;
  const int32_t ellipsis = 3 * advanceOf('.');
  while (!codes.empty() && widthOf(codes) + ellipsis > width) codes.pop_back();
  return codes.empty() ? "" : utf8Of(codes) + "...";
}

void drawLabel(Image* canvas, int32_t x, int32_t y, const std::string& text, uint8_t gray) {
  const std::vector<uint32_t> codes = codePoints(text);
  RealFont* font = realFont();
  if (!font) {
    // The bitmap font has printable ASCII: one '?' for any other character.
    std::string ascii;
    for (uint32_t code : codes) ascii += code >= ' ' && code <= '~' ? char(code) : '?';
    drawText(canvas, x, y, ascii, gray);
    return;
  }
  // Each glyph's coverage blends the ink into what is below it; a
  // combining mark is drawn in the cell of the character before it, where a
  // monospace font places it.
  const int32_t baseline = y + kBaseline;
  int32_t previous = x;  // where the last character that is no mark was drawn
  for (uint32_t code : codes) {
    const Glyph& g = font->glyph(code);
    const bool mark = combining(code);
    const int32_t at = mark ? previous : x;
    for (int32_t row = 0; row < g.rows; ++row) {
      const int32_t cy = baseline - g.top + row;
      if (cy < 0 || cy >= canvas->height) continue;
      for (int32_t column = 0; column < g.width; ++column) {
        const int32_t cx = at + g.left + column;
        const uint32_t c = g.coverage[size_t(row * g.width + column)];
        if (cx < 0 || cx >= canvas->width || c == 0) continue;
        uint8_t& pixel = canvas->pixels[size_t(cy) * canvas->stride + size_t(cx)];
        pixel = uint8_t((pixel * (255 - c) + gray * c + 127) / 255);
      }
    }
    if (!mark) {
      previous = x;
      x += g.advance;
    }
  }
}

}  // namespace pntg::tool
