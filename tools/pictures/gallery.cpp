// The gallery's index page.
#include "pictures/gallery.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "io/output_file.h"

namespace pntg::tool {
namespace {

namespace fs = std::filesystem;

std::string htmlEscaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string sizeText(uint64_t bytes) {
  char text[32];
  if (bytes < 10240) {
    std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
  } else {
    std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>((bytes + 512) / 1024));
  }
  return text;
}

constexpr char kStyle[] =
    "body{font:14px/1.4 sans-serif;margin:24px;background:#f4f4f0;color:#222}"
    "h1{font-size:18px;font-weight:600}"
    "ul{list-style:none;padding:0;display:flex;flex-wrap:wrap;gap:20px}"
    "li{background:#fff;border:1px solid #ccc;padding:10px}"
    "img{display:block;border:1px solid #888;image-rendering:auto}"
    ".name{font-weight:600;overflow-wrap:anywhere;margin-top:6px}"
    ".meta{color:#555;font-size:12px}.note{color:#a40;font-size:12px}";

}  // namespace

std::vector<std::string> galleryStems(const std::vector<std::string>& paths) {
  std::vector<std::string> stems;
  std::set<std::string> taken;
  for (const std::string& path : paths) {
    std::string stem;
    for (char c : fs::path(path).stem().string()) {
      bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      stem += plain ? c : '_';
    }
    if (stem.empty()) stem = "page";
    std::string unique = stem;
    for (int n = 2; !taken.insert(unique).second; ++n) unique = stem + "-" + std::to_string(n);
    stems.push_back(unique);
  }
  return stems;
}

Outcome writeGalleryIndex(const std::string& folder, const std::vector<GalleryEntry>& entries, int thumbWidth,
                          int thumbHeight) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>MacPaint gallery</title>\n"
      "<style>" +
      std::string(kStyle) + "li{width:" + std::to_string(thumbWidth + 2) + "px}</style>\n</head>\n<body>\n<h1>" +
      std::to_string(entries.size()) + " MacPaint " + (entries.size() == 1 ? "picture" : "pictures") + "</h1>\n<ul>\n";
  for (const GalleryEntry& e : entries) {
    html += "<li><a href=\"" + htmlEscaped(e.page) + "\"><img src=\"" + htmlEscaped(e.thumbnail) + "\" width=\"" +
            std::to_string(thumbWidth) + "\" height=\"" + std::to_string(thumbHeight) + "\" alt=\"" +
            htmlEscaped(e.name) + "\"></a>\n<div class=\"name\">" + htmlEscaped(e.name) +
            "</div>\n<div class=\"meta\">" + htmlEscaped(e.form) + "<br>576 x 720, " + sizeText(e.fileBytes) +
            "</div>\n";
    if (!e.note.empty()) html += "<div class=\"note\">" + htmlEscaped(e.note) + "</div>\n";
    html += "</li>\n";
  }
  html += "</ul>\n</body>\n</html>\n";
  OutputFile out;
  std::string error;
  if (!out.open((fs::path(folder) / "index.html").string(), &error) ||
      std::fwrite(html.data(), 1, html.size(), out.stream()) != html.size() || !out.commit(&error)) {
    return Outcome::failed(error.empty() ? "cannot write index.html" : error);
  }
  return Outcome();
}

}  // namespace pntg::tool
