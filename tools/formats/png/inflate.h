// A raw deflate stream (RFC 1951) inflated as it arrives: the compressed
// bytes come in pieces of any size, the output is asked for in pieces of
// any size, and each call goes as far as the two allow. The decoder holds
// the 32 KB window that back references reach into, beside an output area
// for the pieces asked for; between calls it keeps only where it is in the
// stream (the block, its codes, the bits not used yet, a literal or match
// not yet written, the rest of a stored block).
//
// Where a call stops, what it takes from the input and which streams it
// refuses are zlib's (inflate() with a 32 KB window and no dictionary), so
// that a reader written around zlib keeps its behaviour: a call goes on
// decoding after its output is full until it must write a byte (a new
// block's header is read, an end of block or the end of the stream seen),
// and it stops when the input runs out, keeping the bits it had. A stream is
// refused as soon as the bits read show it invalid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pntg::tool {

class Inflate {
 public:
  enum class Result {
    kPaused,   // the output is full or the input used up: call again with more
    kEnd,      // the stream's last block has ended
    kDamaged,  // not a valid deflate stream: error() says why
  };

  Inflate();
  ~Inflate();
  Inflate(const Inflate&) = delete;
  Inflate& operator=(const Inflate&) = delete;

  // Inflates from the input [*next, end) into out[0, count): *written bytes
  // are written and *next moves past the input used. After kEnd, *next is
  // the first byte after the stream (the bits left in its last byte are
  // dropped); kEnd and kDamaged come again from every later call.
  Result inflate(const uint8_t** next, const uint8_t* end, uint8_t* out, size_t count, size_t* written);

  // Why the stream was refused, after kDamaged.
  const char* error() const { return error_; }

 private:
  // Bytes of output kept at a time beside the window.
  static constexpr size_t kAreaBytes = 32u << 10;

  struct State;
  // Decodes into the area until `limit` (at most its end) is reached as
  // zlib's inflate() would, stopping there or where the input runs out.
  Result run(const uint8_t** next, const uint8_t* end, uint8_t* limit);
  // The decoding of whole symbols while the input and the output have room
  // to spare: gives where the output has reached.
  uint8_t* fastPath(const uint8_t** next, const uint8_t* end, uint8_t* out, uint8_t* limit);
  // Makes room for `bytes` of output after the window, sliding the last
  // 32 KB written to the area's front when needed.
  void makeRoom(size_t bytes);

  std::unique_ptr<State> state_;
  const char* error_ = nullptr;
};

}  // namespace pntg::tool
