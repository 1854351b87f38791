// The inflating of a PNG's image data alone, as the tool's reader does it
// and as zlib and libdeflate do it, in one run: pntg-inflate-bench FILE.png
// [RUNS]. The IDAT chunks' data is joined in memory first; then, for each
// run, each decoder inflates the deflate stream after the two-byte zlib
// header. The tool's decoder and zlib take it in 64 KB pieces and give it
// in pieces of about a quarter megabyte, as the reader asks for its rows;
// libdeflate, which has no streaming interface, takes it whole into one
// buffer (when the build found it). Each run's output is checked against
// zlib's; the median time of each is printed, with its multiple of the
// tool's.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "formats/png/inflate.h"
#ifdef PNTG_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kInputPiece = 64u << 10, kOutputPiece = 256u << 10;

uint32_t bigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The joined data of the file's IDAT chunks, or nothing when it is no PNG.
bool imageData(const char* path, Bytes* stream) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  Bytes file;
  uint8_t buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file.insert(file.end(), buffer, buffer + n);
  std::fclose(f);
  if (file.size() < 8 || std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8) != 0) return false;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = bigEndian32(&file[at]);
    if (at + 12 + length > file.size()) return false;
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
      stream->insert(stream->end(), file.begin() + long(at + 8), file.begin() + long(at + 8 + length));
    at += 12 + length;
  }
  return stream->size() > 2;
}

// zlib's raw inflate over the stream, in pieces: the reference output.
bool inflateWithZlib(const Bytes& stream, Bytes* out) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  size_t at = 2, made = 0;
  int r = Z_OK;
  while (r == Z_OK) {
    if (z.avail_in == 0) {
      if (at == stream.size()) break;
      z.next_in = const_cast<uint8_t*>(stream.data() + at);
      z.avail_in = uInt(std::min(kInputPiece, stream.size() - at));
      at += z.avail_in;
    }
    if (out->size() < made + kOutputPiece) out->resize(made + kOutputPiece);
    z.next_out = out->data() + made;
    z.avail_out = uInt(kOutputPiece);
    r = inflate(&z, Z_NO_FLUSH);
    made += kOutputPiece - z.avail_out;
  }
  inflateEnd(&z);
  out->resize(made);
  return r == Z_STREAM_END;
}

bool inflateWithTool(const Bytes& stream, Bytes* out) {
  using pntg::tool::Inflate;
  Inflate inflater;
  const uint8_t* next = stream.data() + 2;
  const uint8_t* end = next;
  size_t made = 0;
  Inflate::Result r = Inflate::Result::kPaused;
  while (r == Inflate::Result::kPaused) {
    if (next == end) {
      if (end == stream.data() + stream.size()) break;
      end = std::min(stream.data() + stream.size(), end + kInputPiece);
    }
    const size_t piece = std::min(kOutputPiece, out->size() - made);
    size_t written = 0;
    r = inflater.inflate(&next, end, out->data() + made, piece, &written);
    made += written;
  }
  out->resize(made);
  return r == Inflate::Result::kEnd;
}

#ifdef PNTG_HAVE_LIBDEFLATE
bool inflateWithLibdeflate(const Bytes& stream, Bytes* out) {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t made = 0;
  const bool done = libdeflate_deflate_decompress(d, stream.data() + 2, stream.size() - 2, out->data(), out->size(),
                                                  &made) == LIBDEFLATE_SUCCESS;
  libdeflate_free_decompressor(d);
  out->resize(made);
  return done;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pntg-inflate-bench FILE.png [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  Bytes stream, reference;
  if (!imageData(argv[1], &stream) || !inflateWithZlib(stream, &reference)) {
    std::fprintf(stderr, "pntg-inflate-bench: %s: no sound PNG image data\n", argv[1]);
    return 1;
  }
  struct Decoder {
    const char* name;
    std::function<bool(const Bytes&, Bytes*)> inflate;
    std::vector<double> seconds;
  };
  std::vector<Decoder> decoders = {{"pntg Inflate, streamed", inflateWithTool, {}},
                                   {"zlib inflate, streamed", inflateWithZlib, {}}};
#ifdef PNTG_HAVE_LIBDEFLATE
  decoders.push_back({"libdeflate, whole", inflateWithLibdeflate, {}});
#endif
  // The decoders take turns, run by run, so that a change of load falls on
  // all of them.
  Bytes out(reference.size());
  for (int run = 0; run < runs; ++run)
    for (Decoder& d : decoders) {
      out.assign(reference.size(), 0);
      const auto start = std::chrono::steady_clock::now();
      const bool done = d.inflate(stream, &out);
      d.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (!done || out != reference) {
        std::fprintf(stderr, "pntg-inflate-bench: %s gave other bytes than zlib\n", d.name);
        return 1;
      }
    }
  std::printf("inflating %zu bytes of image data to %zu (median of %d runs)\n", stream.size(), reference.size(), runs);
  double tool = 0;
  for (Decoder& d : decoders) {
    std::sort(d.seconds.begin(), d.seconds.end());
    const double median = d.seconds[d.seconds.size() / 2];
    if (tool == 0) tool = median;
    std::printf("  %-26s %8.4f s  %5.2f x pntg\n", d.name, median, median / tool);
  }
  return 0;
}
