/*
 * Makes images in memory, reads their pixels and turns them upright. Pixel storage comes from
 * movable global blocks that stay locked while a vector holds them, each with a small record in
 * front of its elements, so a finished bitmap can be handed over by handle without a copy. Size
 * checks work in 64 bits and come before an image is shaped, whose dimensions are 32-bit. Row
 * layout follows from the pixel layout alone, and the colour lookup and the orientation step both
 * rely on it.
 */
#include "image/image.h"

#include <cstring>
#include <new>

#include "pntg/os_memory.h"

namespace pntg::tool {

namespace {

// What lies before a block's elements.
struct BlockHeader {
  // Kept inside the block because deallocation is given only the element pointer.
  uint32_t handle;
  uint32_t taken;  // non-zero once the block has another owner
};
static_assert(sizeof(BlockHeader) <= PixelMemory::kBlockOffset);

BlockHeader* headerOf(void* elements) {
  return reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(elements) - PixelMemory::kBlockOffset);
}

}  // namespace

// The size goes to the system as 32 bits, so a request that would wrap once the offset is added is
// refused first. If locking fails, the handle is freed before the throw.
void* PixelMemory::allocate(size_t bytes) {
  if (bytes > UINT32_MAX - kBlockOffset) throw std::bad_alloc();
  const uint32_t handle = osGlobalAlloc(OS_GMEM_MOVEABLE, uint32_t(bytes + kBlockOffset));
  auto* block = handle ? static_cast<uint8_t*>(osGlobalLock(handle)) : nullptr;
  if (!block) {
    if (handle) osGlobalFree(handle);
    throw std::bad_alloc();
  }
  auto* header = reinterpret_cast<BlockHeader*>(block);
  header->handle = handle;
  header->taken = 0;
  return block + kBlockOffset;
}

void PixelMemory::deallocate(void* elements) noexcept {
  if (!elements) return;
  const BlockHeader* header = headerOf(elements);
  // A taken block belongs to whoever received its handle, so only the lock is dropped here.
  if (header->taken) {
    osGlobalUnlock(header->handle);
  } else {
    osGlobalFree(header->handle);
  }
}

// Hands the block behind the vector to the caller, who must then free the handle. Returns 0 if the
// vector never allocated.
uint32_t takePixelBlock(PixelBytes* pixels) {
  if (pixels->capacity() == 0) return 0;
  BlockHeader* header = headerOf(pixels->data());
  // Must be set before the vector is reset, or its deallocation would free the block.
  header->taken = 1;
  // Copied out now, since the block may move once it is unlocked.
  const uint32_t handle = header->handle;
  *pixels = PixelBytes();  // gives up the vector's lock; the block stays
  return handle;
}

namespace {

uint32_t bytesPerPixel(PixelLayout layout) {
  switch (layout) {
    // Zero marks a layout packed eight pixels to a byte, which callers handle apart.
    case PixelLayout::Bilevel: return 0;
    case PixelLayout::Gray8:
    case PixelLayout::Indexed8: return 1;
    case PixelLayout::Rgb24: return 3;
    case PixelLayout::Rgb48: return 6;
  }
  return 0;
}

}  // namespace

// Returns an empty string when the size is acceptable. The working bytes share the limit with the
// pixels and are compared first, so the subtraction cannot wrap.
std::string imageSizeProblem(uint64_t width, uint64_t height, PixelLayout layout, uint64_t workingBytes) {
  if (width == 0 || height == 0) return "the image has no pixels";
  const uint64_t bits = layout == PixelLayout::Bilevel ? 1 : 8 * uint64_t{bytesPerPixel(layout)};
  // Each factor stays below 2^31, so the product fits 64 bits.
  if (width > INT32_MAX || height > INT32_MAX || workingBytes > kMaxPixelBytes ||
      (width * bits + 7) / 8 * height > kMaxPixelBytes - workingBytes)
    return imageTooLarge(width, height);
  return "";
}

std::string imageTooLarge(uint64_t width, uint64_t height) {
  return "the image is too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
}

// Overwrites the message even on success, leaving it empty.
bool refuseImageSize(uint64_t width, uint64_t height, PixelLayout layout, std::string* error, uint64_t workingBytes) {
  *error = imageSizeProblem(width, height, layout, workingBytes);
  return !error->empty();
}

// Leaves the pixels unallocated, for callers that size the buffer themselves. Rows are not padded
// beyond whole bytes: 9 bilevel pixels take 2 bytes, 5 Rgb24 pixels take 15.
Image imageShape(int32_t width, int32_t height, PixelLayout layout) {
  Image image;
  image.width = width;
  image.height = height;
  image.layout = layout;
  image.stride = layout == PixelLayout::Bilevel ? (static_cast<uint32_t>(width) + 7) / 8
                                                : static_cast<uint32_t>(width) * bytesPerPixel(layout);
  return image;
}

// Zeroed pixels mean white in a bilevel image, black in grey or RGB, and palette entry 0 in an
// indexed one.
Image blankImage(int32_t width, int32_t height, PixelLayout layout) {
  Image image = imageShape(width, height, layout);
  image.pixels.assign(size_t(image.stride) * size_t(height), 0);
  return image;
}

Image makeBilevelImage(int32_t width, int32_t height) { return blankImage(width, height, PixelLayout::Bilevel); }

PaletteColor colorAt(const Image& image, const uint8_t* row, int32_t x) {
  switch (image.layout) {
    case PixelLayout::Bilevel: {
      // The leftmost pixel is the high bit and a set bit is black: x = 10 reads byte 1 shifted
      // right by 5.
      const uint8_t v = (row[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      return {v, v, v};
    }
    case PixelLayout::Gray8: return {row[x], row[x], row[x]};
    case PixelLayout::Indexed8: return image.palette[row[x]];
    case PixelLayout::Rgb24: return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case PixelLayout::Rgb48: {
      uint16_t v[3];
      std::memcpy(v, row + 6 * size_t(x), 6);
      // Only the high byte of each 16-bit sample is kept, so 0x12FF becomes 0x12.
      return {uint8_t(v[0] >> 8), uint8_t(v[1] >> 8), uint8_t(v[2] >> 8)};
    }
  }
  return {0, 0, 0};
}

// The values are those of the TIFF and EXIF orientation tag; 1 and anything out of range leave the
// image untouched. With 6, a 4 x 3 image becomes 3 x 4: stored pixel (0, 0) goes to (2, 0) and (3,
// 2) to (0, 3).
void orientImage(Image* image, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const bool swap = orientation >= 5;  // 5 to 8 exchange rows and columns
  const int32_t w = image->width, h = image->height;
  Image out = blankImage(swap ? h : w, swap ? w : h, image->layout);
  out.palette = image->palette;
  const uint32_t bpp = bytesPerPixel(image->layout);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = image->pixels.data() + size_t(y) * image->stride;
    for (int32_t x = 0; x < w; ++x) {
      // Where stored pixel (x, y) is shown.
      int32_t tx = x, ty = y;
      switch (orientation) {
        case 2: tx = w - 1 - x; break;
        case 3:
          tx = w - 1 - x;
          ty = h - 1 - y;
          break;
        case 4: ty = h - 1 - y; break;
        case 5:
          tx = y;
          ty = x;
          break;
        case 6:
          tx = h - 1 - y;
          ty = x;
          break;
        case 7:
          tx = h - 1 - y;
          ty = w - 1 - x;
          break;
        case 8:
          tx = y;
          ty = w - 1 - x;
          break;
      }
      uint8_t* target = out.pixels.data() + size_t(ty) * out.stride;
      if (bpp == 0) {
        // Only black bits need writing, as the new image starts out white.
        if ((row[x / 8] >> (7 - x % 8)) & 1) target[tx / 8] |= uint8_t(0x80 >> (tx % 8));
      } else {
        std::memcpy(target + size_t(tx) * bpp, row + size_t(x) * bpp, bpp);
      }
    }
  }
  *image = std::move(out);
}

}  // namespace pntg::tool
