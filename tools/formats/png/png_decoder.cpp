// The tool's own decoder for the common PNGs (png_decoder.h).
//
// A PNG is a signature, then chunks: a 4-byte length, a 4-byte type, the
// data and a CRC over type and data. IHDR comes first; a palette (PLTE) and
// a transparent colour (tRNS) may come before the image data, which is one
// zlib stream cut into one or more IDAT chunks. Inflated, it is the rows,
// each a filter type byte and the filtered bytes. Chunks are taken as
// libpng takes them: a bad CRC fails a critical chunk (IHDR, PLTE, IDAT) and
// sets aside an ancillary one; an unknown critical chunk is refused; damage
// in the stream after the last row is let go, and nothing after the chunk
// in which the stream ends is read.
#include "formats/png/png_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "formats/image_readers.h"
#include "formats/png/adler32.h"
#include "formats/png/crc32.h"
#include "formats/png/inflate.h"
#include "formats/png/png_rows.h"
#include "formats/png/png_unfilter.h"

namespace pntg::tool {
namespace {

// libpng's default limit on width and height; larger images are left to
// libpng, which refuses them.
constexpr uint32_t kMaxSide = 1000000;

constexpr uint32_t chunkType(const char (&name)[5]) {
  return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
         uint32_t(uint8_t(name[3]));
}
constexpr uint32_t kIHDR = chunkType("IHDR"), kPLTE = chunkType("PLTE"), kIDAT = chunkType("IDAT"),
                   kIEND = chunkType("IEND"), kTRNS = chunkType("tRNS");

std::string chunkName(uint32_t type) {
  return {char(type >> 24), char(type >> 16 & 0xFF), char(type >> 8 & 0xFF), char(type & 0xFF)};
}

// A chunk type whose first letter is lower case is ancillary: a decoder
// that does not know it may pass over it.
bool isAncillary(uint32_t type) { return type & 0x20000000; }

// The signature and IHDR: the first 33 bytes of the file.
constexpr size_t kStartBytes = 33;

// What IHDR says of an image decoded here.
struct Header {
  uint32_t width = 0, height = 0;
  uint32_t channels = 0;  // samples a pixel
  PngSamples samples;
  // Bytes a pixel and a row, as stored (without the filter type byte).
  uint32_t pixelBytes() const { return channels * uint32_t(samples.bitDepth) / 8; }
  size_t rowBytes() const { return size_t(width) * pixelBytes(); }
};

// The header, when the file starts with a sound IHDR of a kind decoded
// here. Anything else, a damaged IHDR included, is left to libpng, which
// says what is wrong with it.
std::optional<Header> commonHeader(InputBytes& in) {
  size_t n = 0;
  const uint8_t* p = in.look(kStartBytes, &n);
  if (n < kStartBytes || bigEndian32(p + 8) != 13 || bigEndian32(p + 12) != kIHDR ||
      crc32Update(0, p + 12, 17) != bigEndian32(p + 29))
    return std::nullopt;
  Header h;
  h.width = bigEndian32(p + 16);
  h.height = bigEndian32(p + 20);
  h.samples.bitDepth = p[24];
  h.samples.colorType = p[25];
  switch (h.samples.colorType) {
    case PNG_COLOR_TYPE_GRAY: h.channels = 1; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: h.channels = 2; break;
    case PNG_COLOR_TYPE_RGB: h.channels = 3; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: h.channels = 4; break;
    default: return std::nullopt;
  }
  const bool plain = p[26] == 0 && p[27] == 0 && p[28] == 0;  // deflate, adaptive filters, not interlaced
  if (!plain || (h.samples.bitDepth != 8 && h.samples.bitDepth != 16) || h.width == 0 || h.height == 0 ||
      h.width > kMaxSide || h.height > kMaxSide)
    return std::nullopt;
  return h;
}

// The chunks of a PNG, read in order: a chunk's header, its data in
// pieces, then its CRC, which is computed as the type and data pass.
class Chunks {
 public:
  explicit Chunks(InputBytes& in) : in_(in) {}

  // Reads the next chunk's header.
  bool next(std::string* error) {
    uint8_t header[8];
    if (!readRaw(header, sizeof header, error)) return false;
    const uint32_t length = bigEndian32(header);
    type_ = bigEndian32(header + 4);
    if (length > 0x7FFFFFFF) return fail(error, "PNG unsigned integer out of range");
    for (int i = 4; i < 8; ++i)
      if (!((header[i] >= 'A' && header[i] <= 'Z') || (header[i] >= 'a' && header[i] <= 'z')))
        return fail(error, "invalid chunk type");
    left_ = length;
    crc_ = crc32Update(0, header + 4, 4);
    return true;
  }
  uint32_t type() const { return type_; }
  uint32_t left() const { return left_; }  // data bytes not read yet

  // Reads `count` bytes of the chunk's data, at most left().
  bool read(uint8_t* out, size_t count, std::string* error) {
    if (!readRaw(out, count, error)) return false;
    crc_ = crc32Update(crc_, out, count);
    left_ -= uint32_t(count);
    return true;
  }

  // Reads the rest of the chunk and its CRC. A mismatch is damage when
  // `check`, else the chunk is set aside (true, *sound false).
  bool finish(bool check, std::string* error, bool* sound = nullptr) {
    uint8_t rest[4096];
    while (left_ > 0)
      if (!read(rest, std::min<size_t>(left_, sizeof rest), error)) return false;
    uint8_t stored[4];
    if (!readRaw(stored, sizeof stored, error)) return false;
    const bool match = bigEndian32(stored) == crc_;
    if (sound) *sound = match;
    return match || !check || fail(error, chunkName(type_) + ": CRC error");
  }

 private:
  static bool fail(std::string* error, std::string message) {
    *error = std::move(message);
    return false;
  }
  bool readRaw(uint8_t* out, size_t count, std::string* error) {
    return in_.read(out, count) == count || fail(error, in_.failed() ? "read failed" : "truncated PNG data");
  }

  InputBytes& in_;
  uint32_t type_ = 0, left_ = 0;
  uint32_t crc_ = 0;
};

// Reads the chunks before the image data, up to the header of the first
// IDAT, keeping the transparent colour of tRNS.
bool readToImageData(Chunks& chunks, PngSamples* samples, std::string* error) {
  bool palette = false, transparency = false;
  for (;;) {
    if (!chunks.next(error)) return false;
    const uint32_t type = chunks.type();
    if (type == kIDAT) return true;
    if (type == kPLTE) {
      // A colour image may suggest a palette, which is not needed here; a
      // grey one may not have one.
      if (!(samples->colorType & PNG_COLOR_MASK_COLOR) || palette) {
        *error = palette ? "PLTE: duplicate" : "PLTE: invalid";
        return false;
      }
      palette = true;
      if (!chunks.finish(true, error)) return false;
    } else if (type == kTRNS) {
      // Grey and colour images name one transparent colour (2 or 6 bytes);
      // one of another length, a second one or one beside an alpha channel
      // is set aside, as is one whose CRC is wrong.
      const size_t length = samples->colorType == PNG_COLOR_TYPE_GRAY  ? 2
                            : samples->colorType == PNG_COLOR_TYPE_RGB ? 6
                                                                       : 0;
      uint8_t color[6];
      const bool taken = length && chunks.left() == length && !transparency;
      if (taken && !chunks.read(color, length, error)) return false;
      bool sound = false;
      if (!chunks.finish(false, error, &sound)) return false;
      if (taken && sound) {
        transparency = samples->hasTransparentColor = true;
        if (length == 2) {
          samples->transparent.gray = uint16_t(bigEndian16(color));
        } else {
          samples->transparent.red = uint16_t(bigEndian16(color));
          samples->transparent.green = uint16_t(bigEndian16(color + 2));
          samples->transparent.blue = uint16_t(bigEndian16(color + 4));
        }
      }
    } else if (isAncillary(type)) {
      if (!chunks.finish(false, error)) return false;
    } else {
      *error = chunkName(type) + (type == kIHDR || type == kIEND ? ": out of place" : ": unknown critical chunk");
      return false;
    }
  }
}

// The zlib stream of the IDAT chunks, inflated on request. The stream's
// two-byte header and its Adler-32 sum at the end are read here; the
// deflate data between is inflated raw (inflate.h), and the sum of what it
// gives is computed by whoever takes the rows (on the unfiltering thread),
// so that the inflating thread does nothing but inflate.
//
// The sum is checked where zlib would check it for libpng: when the stream
// and its sum come in with the last row, in the same piece of input. Found
// only while inflating what follows the rows (the sum arriving in a later
// IDAT chunk), a mismatch is let go, as libpng lets go of all damage there.
//
// The window is the largest whatever the header names, as libpng's
// maximum-window option has it (the tool sets that for libpng too): a
// stream whose distances reach past a smaller window it names is read as its
// encoder meant, and whether it is read does not depend on how much is
// inflated at a time.
class Inflater {
 public:
  explicit Inflater(Chunks& chunks) : chunks_(chunks), input_(new uint8_t[kInputBytes]) {}

  // Reads and checks the stream's header, as zlib does.
  bool readHeader(std::string* error) {
    uint8_t h[2];
    if (!takeBytes(h, sizeof h, error)) return false;
    const char* problem = (h[0] << 8 | h[1]) % 31       ? "incorrect header check"
                          : (h[0] & 0x0F) != Z_DEFLATED ? "unknown compression method"
                          : h[0] >> 4 > 7               ? "invalid window size"
                          : h[1] & 0x20                 ? "missing LZ dictionary"
                                                        : nullptr;
    if (problem) {
      *error = problem;
      return false;
    }
    return true;
  }

  // Inflates exactly `count` bytes into `out`.
  bool fill(uint8_t* out, size_t count, std::string* error) {
    for (size_t done = 0; done < count;) {
      if (ended_) {
        *error = "Not enough image data";
        return false;
      }
      if (next_ == end_ && !moreInput(error)) return false;
      size_t written = 0;
      const Inflate::Result r = inflate_.inflate(&next_, end_, out + done, count - done, &written);
      done += written;
      if (r == Inflate::Result::kEnd) {
        ended_ = true;
        sumWithRows_ = end_ - next_ >= 4;
      } else if (r == Inflate::Result::kDamaged) {
        *error = inflate_.error();
        return false;
      }
    }
    return true;
  }

  // After the last row: inflates the rest of the stream, which holds no
  // pixels (damage in it is let go), reads its sum, and checks the CRC of
  // the chunk it ends in. False with damage, also when the stream's sum
  // came with the rows and is not `rowsSum`.
  bool finish(uint32_t rowsSum, std::string* error) {
    uint8_t unused[4096];
    while (!ended_) {
      if (next_ == end_ && !moreInput(error)) return false;
      size_t written = 0;
      const Inflate::Result r = inflate_.inflate(&next_, end_, unused, sizeof unused, &written);
      if (r == Inflate::Result::kEnd) ended_ = true;
      if (r != Inflate::Result::kPaused) break;
    }
    uint8_t sum[4];
    if (ended_ && !takeBytes(sum, sizeof sum, error)) return false;
    if (sumWithRows_ && bigEndian32(sum) != rowsSum) {
      *error = "incorrect data check";
      return false;
    }
    return chunks_.finish(true, error);
  }

 private:
  static constexpr size_t kInputBytes = 64u << 10;

  // The next piece of the stream, from the IDAT chunk being read or the ones
  // after it; the stream running out of IDAT chunks is damage.
  bool moreInput(std::string* error) {
    while (chunks_.left() == 0) {
      if (!chunks_.finish(true, error) || !chunks_.next(error)) return false;
      if (chunks_.type() != kIDAT) {
        *error = "Not enough image data";
        return false;
      }
    }
    const size_t n = std::min<size_t>(chunks_.left(), kInputBytes);
    if (!chunks_.read(input_.get(), n, error)) return false;
    next_ = input_.get();
    end_ = next_ + n;
    return true;
  }

  // The stream's next bytes, not inflated: its header and its sum.
  bool takeBytes(uint8_t* out, size_t count, std::string* error) {
    for (size_t i = 0; i < count; ++i) {
      if (next_ == end_ && !moreInput(error)) return false;
      out[i] = *next_++;
    }
    return true;
  }

  Chunks& chunks_;
  std::unique_ptr<uint8_t[]> input_;
  const uint8_t* next_ = nullptr;  // the piece of input in hand
  const uint8_t* end_ = nullptr;
  Inflate inflate_;
  bool ended_ = false, sumWithRows_ = false;
};

// Undoes the filters of the rows, in order, into the image, and announces
// them. Rows whose stored layout is the image's (opaque 8-bit grey and
// colour) are unfiltered in place; others pass through two rows of their
// own, the current one and the one above, and are composed into the image.
class RowUnfilterer {
 public:
  RowUnfilterer(const Header& header, Image* image, const RowListener* listener)
      : samples_(header.samples),
        image_(image),
        listener_(listener),
        rowBytes_(header.rowBytes()),
        pixelBytes_(header.pixelBytes()),
        inPlace_(storedAsComposed(header.samples)),
        zeros_(rowBytes_ + kUnfilterSlack, 0),
        rows_(inPlace_ ? 0 : 2 * (rowBytes_ + kUnfilterSlack)) {}

  // The Adler-32 sum of the stored rows taken so far.
  uint32_t sum() const { return sum_; }

  // Takes the next `count` rows, each its filter type and its bytes.
  bool take(const uint8_t* filtered, int32_t count, std::string* error) {
    sum_ = adler32Update(sum_, filtered, size_t(count) * (rowBytes_ + 1));
    for (int32_t i = 0; i < count; ++i, ++y_) {
      const uint8_t* in = filtered + size_t(i) * (rowBytes_ + 1);
      uint8_t* imageRow = image_->pixels.data() + size_t(y_) * image_->stride;
      uint8_t* out = inPlace_ ? imageRow : ownRow(y_);
      const uint8_t* prior = y_ == 0 ? zeros_.data() : inPlace_ ? imageRow - image_->stride : ownRow(y_ - 1);
      if (!unfilterRow(in[0], in + 1, prior, out, rowBytes_, pixelBytes_)) {
        *error = "bad adaptive filter value";
        return false;
      }
      if (!inPlace_) composeRow(samples_, out, imageRow, image_->width);
    }
    if (listener_ && (y_ - announced_ >= kRowsPerAnnouncement || y_ == image_->height)) {
      announced_ = y_;
      listener_->rowsRead(y_);
    }
    return true;
  }

 private:
  uint8_t* ownRow(int32_t y) { return rows_.data() + size_t(y & 1) * (rowBytes_ + kUnfilterSlack); }

  const PngSamples samples_;
  Image* const image_;
  const RowListener* const listener_;
  const size_t rowBytes_;
  const uint32_t pixelBytes_;
  const bool inPlace_;
  const std::vector<uint8_t> zeros_;  // the row above the first
  std::vector<uint8_t> rows_;
  int32_t y_ = 0, announced_ = 0;
  uint32_t sum_ = kAdler32Start;  // of the rows taken
};

// Filtered rows on their way from the inflating thread to the unfiltering
// one: a ring of slots, each of whole rows, filled and emptied in turn.
class RowRing {
 public:
  RowRing(size_t filteredRowBytes, uint32_t rows, size_t slotBytes, int32_t slots)
      : rowBytes_(filteredRowBytes),
        rowsPerSlot_(int32_t(std::clamp<size_t>(slotBytes / filteredRowBytes, 1, rows))),
        slots_(slots),
        memory_(size_t(slots) * size_t(rowsPerSlot_) * rowBytes_ + kUnfilterSlack) {}

  int32_t rowsPerSlot() const { return rowsPerSlot_; }
  uint8_t* slot(int64_t n) { return memory_.data() + size_t(n % slots_) * size_t(rowsPerSlot_) * rowBytes_; }

  // The inflating side: waits until slot n may be filled (false when the
  // other side has stopped), then hands it over.
  bool waitToFill(int64_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopped_ || n - emptied_ < slots_; });
    return !stopped_;
  }
  void filled(int32_t rows) {
    update([&] { rowsIn_[filled_++ % kMaxSlots] = rows; });
  }
  // No more slots come: the rows are all in, or inflating failed.
  void close() {
    update([&] { closed_ = true; });
  }

  // The unfiltering side: the rows of slot n once it is filled, 0 when the
  // ring was closed first; then hands it back, or stops the ring.
  int32_t waitToEmpty(int64_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || filled_ > n; });
    return filled_ > n ? rowsIn_[n % kMaxSlots] : 0;
  }
  void emptied() {
    update([&] { ++emptied_; });
  }
  void stop() {
    update([&] { stopped_ = true; });
  }

  static constexpr int32_t kMaxSlots = 16;

 private:
  // Changes the ring's state under its lock, and wakes the other side.
  template <typename Change>
  void update(Change change) {
    std::lock_guard lock(mutex_);
    change();
    changed_.notify_all();
  }

  const size_t rowBytes_;
  const int32_t rowsPerSlot_, slots_;
  std::vector<uint8_t> memory_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t filled_ = 0, emptied_ = 0;
  int32_t rowsIn_[kMaxSlots] = {};
  bool closed_ = false, stopped_ = false;
};

// About a quarter megabyte of rows at a time, eight slots in the ring.
constexpr size_t kSlotBytes = 256u << 10;
constexpr int32_t kSlots = 8;
static_assert(kSlots <= RowRing::kMaxSlots);

// Inflates and unfilters the rows on the calling thread, a slot at a time.
bool decodeRowsHere(Inflater& inflater, RowUnfilterer& unfilterer, const Header& header, std::string* error) {
  RowRing ring(header.rowBytes() + 1, header.height, kSlotBytes, 1);
  for (uint32_t y = 0; y < header.height;) {
    const int32_t rows = int32_t(std::min<uint32_t>(uint32_t(ring.rowsPerSlot()), header.height - y));
    if (!inflater.fill(ring.slot(0), size_t(rows) * (header.rowBytes() + 1), error) ||
        !unfilterer.take(ring.slot(0), rows, error))
      return false;
    y += uint32_t(rows);
  }
  return true;
}

// The same with the unfiltering on a thread of its own. An unfiltering
// failure comes first: its rows come before any that were still inflating.
bool decodeRowsOnTwoThreads(Inflater& inflater, RowUnfilterer& unfilterer, const Header& header, std::string* error) {
  RowRing ring(header.rowBytes() + 1, header.height, kSlotBytes, kSlots);
  std::string unfilterError;
  std::thread unfiltering;
  try {
    unfiltering = std::thread([&] {
      for (int64_t n = 0;; ++n) {
        const int32_t rows = ring.waitToEmpty(n);
        if (rows == 0) return;
        if (!unfilterer.take(ring.slot(n), rows, &unfilterError)) {
          ring.stop();
          return;
        }
        ring.emptied();
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had (no room for its stack, say): all on this one.
    return decodeRowsHere(inflater, unfilterer, header, error);
  }
  // The thread ends before this frame does, however this frame ends.
  struct Joined {
    RowRing& ring;
    std::thread& thread;
    void now() {
      ring.close();
      if (thread.joinable()) thread.join();
    }
    ~Joined() { now(); }
  } joined{ring, unfiltering};
  bool inflated = true;
  int64_t n = 0;
  for (uint32_t y = 0; y < header.height && inflated; ++n) {
    const int32_t rows = int32_t(std::min<uint32_t>(uint32_t(ring.rowsPerSlot()), header.height - y));
    inflated = ring.waitToFill(n) && inflater.fill(ring.slot(n), size_t(rows) * (header.rowBytes() + 1), error);
    if (inflated) ring.filled(rows);
    y += uint32_t(rows);
  }
  joined.now();
  if (!unfilterError.empty()) *error = unfilterError;
  return inflated && unfilterError.empty();
}

}  // namespace

std::optional<bool> decodeCommonPng(InputBytes& in, Image* image, std::string* error, const RowListener* listener,
                                    uint64_t threadedFrom) {
  std::optional<Header> header = commonHeader(in);
  if (!header) return std::nullopt;
  uint8_t start[kStartBytes];
  in.read(start, sizeof start);  // looked at already: there

  std::string damage;
  Chunks chunks(in);
  const auto damaged = [&] {
    *error = "damaged PNG: " + damage;
    return false;
  };
  if (!readToImageData(chunks, &header->samples, &damage)) return damaged();
  if (refuseImageSize(header->width, header->height, composedLayout(header->samples), error)) return false;
  const uint64_t rawBytes = uint64_t{header->height} * (header->rowBytes() + 1);
  if (!in.hasAtLeast(size_t(rawBytes / kMaxDeflateRatio))) {
    damage = "the file is too short for its image";
    return damaged();
  }
  Inflater inflater(chunks);
  if (!inflater.readHeader(&damage)) return damaged();

  *image = imageShape(int32_t(header->width), int32_t(header->height), composedLayout(header->samples));
  image->pixels.resize(size_t(image->stride) * header->height);  // every byte is written, by the unfiltering thread
  if (listener) listener->begin(*image);
  RowUnfilterer unfilterer(*header, image, listener);
  const bool rows = rawBytes >= threadedFrom ? decodeRowsOnTwoThreads(inflater, unfilterer, *header, &damage)
                                             : decodeRowsHere(inflater, unfilterer, *header, &damage);
  if (!rows || !inflater.finish(unfilterer.sum(), &damage)) return damaged();
  return true;
}

}  // namespace pntg::tool
