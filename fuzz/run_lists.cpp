// Fuzz target of the run-length row store with run lists from outside: the
// input is a bitmap shape and a sequence of operations (run lists stored with
// bmpPutRunRows, packed bytes written with bmpPutRowPart, favour-black
// resizes of what is stored), applied to a compressed bitmap and to a mapped
// one of the same shape. Both must accept or refuse every list alike, a
// refused list must leave every row as it was, both bitmaps must always hold
// the same pixels, and so must their resized copies. A last operation may
// damage a stored run (its length no longer adding up to the width) and
// resize the damaged bitmap, which must stay within its buffers.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pntg/resize.h"
#include "pntg/row_access.h"
#include "pntg/run_store.h"
#include "pntg/storage.h"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), left_(size) {}
  bool empty() const { return left_ == 0; }
  uint8_t byte() {
    if (left_ == 0) return 0;
    --left_;
    return *p_++;
  }
  uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }

 private:
  const uint8_t* p_;
  size_t left_;
};

struct Bitmap {
  Bitmap(int32_t width, int32_t height, uint32_t mode) {
    bmpInit(&desc, width, height, 1);
    ok = bmpAlloc(&desc, mode) == SUCCESS;
  }
  ~Bitmap() { bmpFree(&desc); }
  // Every row's pixel bytes (the padding left out).
  std::vector<uint8_t> pixels() {
    int32_t pixelBytes = (desc.width + 7) / 8;
    std::vector<uint8_t> all(static_cast<size_t>(desc.height) * desc.bytesPerLine);
    if (bmpGetRow(&desc, all.data(), 0, static_cast<int32_t>(all.size())) != static_cast<int32_t>(all.size())) {
      std::abort();
    }
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < desc.height; ++y) {
      auto row = all.begin() + static_cast<std::ptrdiff_t>(y) * desc.bytesPerLine;
      out.insert(out.end(), row, row + pixelBytes);
    }
    return out;
  }
  BitmapDesc desc;
  bool ok = false;
};

// Lists as the input gives them: a count (possibly 0 or negative) and that
// many runs; with the flag set, the runs are cut and topped up so that they
// add up to the width and the list is valid.
std::vector<uint8_t> readLists(Input& in, int32_t count, int32_t width) {
  std::vector<uint8_t> lists;
  for (int32_t k = 0; k < count; ++k) {
    bool fixUp = in.byte() & 1;
    auto n = static_cast<int16_t>(in.u16());
    std::vector<uint16_t> runs;
    for (int32_t i = 0; i < n && i < 2 * width + 8; ++i) runs.push_back(in.u16());
    if (fixUp) {
      int64_t left = width;
      for (uint16_t& run : runs) {
        if (run > left) run = static_cast<uint16_t>(left);
        left -= run;
      }
      for (; left > 0; left -= runs.back()) runs.push_back(static_cast<uint16_t>(left > 65535 ? 65535 : left));
      if (runs.empty()) runs.push_back(0);  // width 0 cannot occur; keeps the list non-empty
    }
    int32_t stored = n <= 0 && !fixUp ? n : static_cast<int32_t>(runs.size());
    size_t at = lists.size();
    lists.resize(at + 4 + 2 * runs.size());
    std::memcpy(lists.data() + at, &stored, 4);
    if (!runs.empty()) std::memcpy(lists.data() + at + 4, runs.data(), 2 * runs.size());
  }
  return lists;
}

// Packed bytes from the input laid over the rows from `byte` of a row on,
// with the bits beyond the width clear (they are not pixels).
std::vector<uint8_t> readBytes(Input& in, int32_t count, int32_t byte, const BitmapDesc& desc) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  for (uint8_t& b : bytes) {
    b = in.byte();
    int32_t pixelsLeft = desc.width - 8 * byte;
    if (pixelsLeft <= 0) b = 0;
    if (pixelsLeft > 0 && pixelsLeft < 8) b &= static_cast<uint8_t>(0xFF00 >> pixelsLeft);
    if (++byte == desc.bytesPerLine) byte = 0;
  }
  return bytes;
}

// A favour-black resize of `source` to width x height, into compressed or
// mapped storage as the source has it.
Bitmap resized(BitmapDesc* source, int32_t width, int32_t height, int32_t* status) {
  Bitmap target(width, height, source->flags & BMP_COMPRESSED ? ALLOC_COMPRESSED : ALLOC_SINGLE);
  if (!target.ok) std::abort();
  *status = resizeFavorBlack(source, &target.desc);
  return target;
}

// Replaces one run of a stored row of the compressed bitmap by a length from
// the input; false when the row has no runs stored.
bool damageRun(Input& in, BitmapDesc* desc, int32_t row) {
  auto* store = static_cast<RunStore*>(desc->pStorage);
  const RowEntry& entry = store->rows[row];
  if (entry.offset == 0) return false;
  auto* runs = static_cast<uint16_t*>(poolData(store->pool, entry.offset));
  runs[in.u16() % entry.count] = in.u16();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  int32_t width = 1 + static_cast<int32_t>((in.u16() | (in.byte() & 1) << 16) % 70000);
  int32_t height = 1 + in.byte() % 4;
  Bitmap compressed(width, height, ALLOC_COMPRESSED);
  Bitmap mapped(width, height, ALLOC_SINGLE);
  if (!compressed.ok || !mapped.ok) std::abort();
  for (int32_t step = 0; step < 64 && !in.empty(); ++step) {
    int32_t row = in.byte() % height;
    uint8_t operation = in.byte();
    if (operation & 2) {
      // Both resize alike: the counting sees pixels, not how runs are stored.
      int32_t targetWidth = 1 + static_cast<int32_t>((in.u16() | (in.byte() & 1) << 16) % (2 * width));
      int32_t targetHeight = 1 + in.byte() % 8;
      int32_t a, b;
      Bitmap fromCompressed = resized(&compressed.desc, targetWidth, targetHeight, &a);
      Bitmap fromMapped = resized(&mapped.desc, targetWidth, targetHeight, &b);
      if (a != SUCCESS || b != SUCCESS || fromCompressed.pixels() != fromMapped.pixels()) std::abort();
      continue;
    }
    if (operation & 4) {
      if (!damageRun(in, &compressed.desc, row)) continue;
      int32_t status;
      resized(&compressed.desc, 1 + in.u16() % (2 * width), 1 + in.byte() % 8, &status);
      return 0;  // the bitmaps no longer hold the same pixels
    }
    if (operation & 1) {
      int32_t count = 1 + in.byte() % 3;
      std::vector<uint8_t> lists = readLists(in, count, width);
      std::vector<uint8_t> before = compressed.pixels();
      int32_t a = bmpPutRunRows(&compressed.desc, nullptr, lists.data(), row, count);
      int32_t b = bmpPutRunRows(&mapped.desc, nullptr, lists.data(), row, count);
      if (a != b || (a != SUCCESS && a != ERR_INV_PARAM)) std::abort();
      if (a == ERR_INV_PARAM && compressed.pixels() != before) std::abort();
    } else {
      int32_t column = in.u16() % width;
      int32_t room = (height - row) * compressed.desc.bytesPerLine - column / 8;
      int32_t count = 1 + in.u16() % room;
      std::vector<uint8_t> bytes = readBytes(in, count, column / 8, compressed.desc);
      if (bmpPutRowPart(&compressed.desc, bytes.data(), row, column, count) != count) std::abort();
      if (bmpPutRowPart(&mapped.desc, bytes.data(), row, column, count) != count) std::abort();
    }
    if (compressed.pixels() != mapped.pixels()) std::abort();
  }
  return 0;
}
