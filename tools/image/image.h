// An image as the tool's readers make it and its writers take it: rows of
// pixels in one of a few layouts. Readers keep an image's own kind:
// black-and-white stays bilevel, grey stays grey, palettes stay indexed,
// colour keeps 8 or 16 bits a channel. Transparency is composed on white by
// every reader, so what is transparent prints as paper.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace pntg::tool {

enum class PixelLayout {
  Bilevel,   // 1 bit a pixel, most significant bit leftmost, 1 = black
  Gray8,     // 1 byte a pixel, 0 black to 255 white
  Indexed8,  // 1 byte a pixel, an index into the palette
  Rgb24,     // red, green, blue bytes
  Rgb48,     // red, green, blue as 16-bit values in the machine's byte order
};

struct PaletteColor {
  uint8_t red, green, blue;
};

// Memory from the C++ heap.
struct HeapMemory {
  static void* allocate(size_t bytes) { return ::operator new(bytes); }
  static void deallocate(void* block) noexcept { ::operator delete(block); }
};

// The memory of an image's pixels: each block a block of the OS layer's
// global memory, locked while a vector holds it, the elements starting
// kBlockOffset bytes into it. A bitmap can so take an image's pixels as its
// storage instead of a copy of them (takePixelBlock). Blocks come
// zero-filled from the system (a large one as pages not yet touched).
struct PixelMemory {
  static constexpr uint32_t kBlockOffset = 16;  // the block's handle and state before the elements
  // Throws std::bad_alloc when the memory cannot be had.
  static void* allocate(size_t bytes);
  static void deallocate(void* elements) noexcept;
};

// An allocator of elements in blocks of `Memory`, left uninitialised when a
// vector grows by resize (assign and insert still write what they are
// given): readers write every pixel, so a photograph's 72 MB are not zeroed
// first, and their pages are first touched by the thread that writes the
// rows.
template <typename T, typename Memory = HeapMemory>
struct UninitializedAllocator {
  using value_type = T;
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U, Memory>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(Memory::allocate(n * sizeof(T)));
  }
  void deallocate(T* p, size_t) noexcept { Memory::deallocate(p); }
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const UninitializedAllocator&, const UninitializedAllocator&) { return true; }
};

// An image's pixel bytes; see PixelMemory and UninitializedAllocator.
using PixelBytes = std::vector<uint8_t, UninitializedAllocator<uint8_t, PixelMemory>>;

// The global-memory block that holds `pixels`, taken from them: the block
// is no longer freed with them, but by whoever holds the handle (which has
// a lock of its own to take); `pixels` are left empty. 0 for pixels that
// hold no block.
uint32_t takePixelBlock(PixelBytes* pixels);

// A width and a height in pixels.
struct ImageSize {
  int32_t width = 0;
  int32_t height = 0;
};

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  PixelLayout layout = PixelLayout::Bilevel;
  uint32_t stride = 0;                // bytes from one row to the next
  PixelBytes pixels;                  // height x stride bytes
  std::vector<PaletteColor> palette;  // Indexed8: the colour of each index
};

// The largest image read: its pixels must fit the 32-bit address space of
// this program with room for a copy.
constexpr uint64_t kMaxPixelBytes = 512u << 20;

// Why an image of this size cannot be held: "the image has no pixels",
// "the image is too large (W x H)"; "" when it can. Every reader counts the
// same way, whatever the file's own depth: the bytes of the image in the
// layout it is read into, and `workingBytes`, what the reader (or its
// library) holds besides the image at once, together against
// kMaxPixelBytes. Readers ask before they allocate anything of the image's
// size.
std::string imageSizeProblem(uint64_t width, uint64_t height, PixelLayout layout, uint64_t workingBytes = 0);

// The reason imageSizeProblem gives for an image past the limit.
std::string imageTooLarge(uint64_t width, uint64_t height);

// As imageSizeProblem, the reason in *error: true when the image is refused.
bool refuseImageSize(uint64_t width, uint64_t height, PixelLayout layout, std::string* error,
                     uint64_t workingBytes = 0);

// An image's size, layout and row stride, without pixels yet.
Image imageShape(int32_t width, int32_t height, PixelLayout layout);

// An image of the given size and layout, all zero bytes (white for bilevel,
// black otherwise); the size must have passed imageSizeProblem.
Image blankImage(int32_t width, int32_t height, PixelLayout layout);

// A bilevel image of the given size, all white.
Image makeBilevelImage(int32_t width, int32_t height);

// The colour of pixel x of an image row (16-bit channels: their high bytes).
PaletteColor colorAt(const Image& image, const uint8_t* row, int32_t x);

// A sample composed on white: alpha 0 is white, alpha `top` the sample, for
// samples and alpha from 0 to `top`.
inline uint32_t onWhite(uint32_t sample, uint32_t alpha, uint32_t top) {
  return (sample * alpha + top * (top - alpha) + top / 2) / top;
}

// Turns the image a quarter, half or three quarters, or mirrors it, as
// EXIF and TIFF orientation 1 to 8 say the stored rows are to be shown:
//   1 as stored  2 mirrored  3 turned half  4 upside down
//   5 transposed  6 turned right  7 transversed  8 turned left
// Other values leave it as it is.
void orientImage(Image* image, int orientation);

}  // namespace pntg::tool
