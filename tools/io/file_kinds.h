// The kinds of file the tool reads or writes, by the extensions they go by,
// and the one rule for output names: an output whose extension names one
// kind of file must not be written as another (`pntg encode a.png b.png`
// must not turn b.png into a MacPaint file).
//
// The tool recognises inputs by their content, never by these extensions;
// extensions only choose an output format and catch mistaken output names.
#pragma once

#include <string>

namespace pntg::tool {

struct FileKind {
  const char* name;        // "png", "jpeg", "macpaint"
  const char* label;       // "PNG", "JPEG", "MacPaint"
  const char* title;       // "PNG image", "MacPaint file"
  const char* extensions;  // space-separated, without dots: "jpg jpeg"
  bool read;               // an input of encode and dither
};

// `name` with its ASCII capitals made small, to compare names case aside
// (extensions, format names, the names of a folder that ignores case).
std::string lowerCase(std::string name);

// The kind a path's extension (case-insensitive) names, or null.
const FileKind* kindByExtension(const std::string& path);
// The kind of a name ("png", "macpaint"), or null.
const FileKind* kindByName(const std::string& name);

// "PNG, PBM, ...": the formats of the image files the tool reads.
std::string readableFormats();
// "png, pbm, ...": their extensions, for help texts.
std::string readableExtensions();

// Why `target` must not be written as a file of kind `written` ("macpaint",
// "png", "pbm", ...): its extension names another kind. "" when it may.
std::string outputNameProblem(const std::string& target, const std::string& written);

}  // namespace pntg::tool
