// The one rule for outputs that exist: a file whose content is an image of
// another kind than the one being written is not replaced unless the
// command is told to (--force). Inputs are recognised by their content and
// often have no extension (a glob of IMG_0001 IMG_0002, MacPaint files off
// old disks), so the name of an output alone cannot protect it:
// `pntg encode IMG_0001 IMG_0002` must not turn the second photograph into
// a MacPaint file. Writing an output of the same kind again (running the
// same command twice) is allowed, and so is replacing a file that holds no
// image the tool knows.
#pragma once

#include <string>

#include "formats/file_formats.h"
#include "macpaint/module.h"

namespace pntg::tool {

// The kind of image an existing regular file holds, told by its content:
// any image the tool reads, or a MacPaint file as the module's probe takes
// it (the module is loaded only for a file of no other kind); null when it
// holds none of them or is not a regular file.
const FileFormat* existingKind(const std::string& path);

// Why `target` must not be replaced by a file of kind `written` ("png",
// "macpaint", ...): it holds an image of another kind. Both kinds are named,
// and --force offered. "" when it may be written, and when it is `input`
// by another name, which the conversion refuses in its own words (an
// input held in memory has the input "").
std::string replacedKindProblem(const std::string& target, const std::string& written, const std::string& input);

// Why a command's one output `target` must not be written: standard output
// that is a terminal, or (unless `force`) an existing file holding another
// kind (replacedKindProblem). Asked before any work; "" when it may.
std::string outputProblem(const std::string& target, const std::string& written, const std::string& input, bool force);

}  // namespace pntg::tool
