// The facts of a MacPaint file that its decoded picture keeps.
#include "macpaint/mac_file_facts.h"

#include <algorithm>
#include <vector>

#include "macpaint/macpaint_details.h"
#include "macpaint/salvage.h"
#include "pntg/macpaint.h"

namespace pntg::tool {
namespace {

// MacPaint drew at the screen's 72 dots per inch, the ImageWriter's too.
constexpr int kMacPaintDotsPerInch = 72;

}  // namespace

void keepMacFileFacts(const std::string& path, WriteOptions* write) {
  std::vector<uint8_t> header;
  std::string error;
  // Only the header's bytes are asked for, since the facts all come from there. On failure the
  // other overload is never reached, so the resolution has to be set here too.
  if (!readMacPaintBytes(path, &header, &error, MACBINARY_HEADER_BYTES)) {
    write->dotsPerInch = kMacPaintDotsPerInch;
    return;
  }
  keepMacFileFacts(header, write);
}

void keepMacFileFacts(std::span<const uint8_t> bytes, WriteOptions* write) {
  write->dotsPerInch = kMacPaintDotsPerInch;
  // first() must not be asked for more bytes than the span has, so a shorter or empty input is
  // passed on at its own length.
  const std::span<const uint8_t> header = bytes.first(std::min<size_t>(bytes.size(), MACBINARY_HEADER_BYTES));
  std::optional<MacBinaryDetails> m = macBinaryHeader(header.data(), uint32_t(header.size()));
  if (!m) return;
  if (!m->name.empty()) write->text.emplace_back(kTitleKeyword, m->name);
  write->text.emplace_back(kTypeKeyword, m->type);
  write->text.emplace_back(kCreatorKeyword, m->creator);
  if (m->created) write->text.emplace_back(kCreatedKeyword, macDateText(m->created));
  // A zero date adds nothing. A date that macDateToUnix answers with -1 is still kept as text, but
  // leaves write->modified as it was.
  if (m->modified) {
    write->text.emplace_back(kModifiedKeyword, macDateText(m->modified));
    const int64_t modified = macDateToUnix(m->modified);
    if (modified != -1) write->modified = modified;
  }
}

}  // namespace pntg::tool
