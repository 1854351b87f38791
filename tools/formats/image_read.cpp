// Reading an input image: the reader is chosen by the input's first bytes,
// from the table of formats.
#include "formats/image_read.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/report.h"
#include "formats/file_formats.h"
#include "formats/image_readers.h"
#include "io/input_bytes.h"
#include "io/standard_input.h"

namespace pntg::tool {
namespace {

// Turns the first bytes of an input into a choice of decoder and runs it. A path, an open stream
// or a block of memory is wrapped in an InputBytes, and readInput looks at its start, asks the
// table of formats for a reader and hands it the same InputBytes. The header is looked at, not
// consumed, so the reader still starts at the first byte. The size queries take the same route but
// stop at the reader's pixelBytes. The helpers for readers refuse headers that claim more than the
// data can hold and load whole inputs under a size limit.
const ImageReader* readerFor(Bytes start) {
  const FileFormat* format = recognisedFormat(start);
  return format ? format->reader : nullptr;
}

// A file opened for reading, closed with its holder. InputBytes buffers it,
// so the stream does not: no buffer of its own, and no look at the file to
// size one.
struct InputFile {
  std::FILE* file;
  explicit InputFile(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {
    // Has to come before the first read: a stream's buffering may be changed only while nothing
    // else has been done with it.
    if (file) std::setvbuf(file, nullptr, _IONBF, 0);
  }
  ~InputFile() {
    if (file) std::fclose(file);
  }
};

}  // namespace

// Both callbacks must be set, since calling an empty std::function throws.
void announceWhole(const Image& image, const RowListener& listener) {
  listener.begin(image);
  listener.rowsRead(image.height);
}

// True means refused. With mostPerByte 1033, a claim of 1034 units needs 1 + 1 = 2 bytes, so one
// byte of data is refused and two pass. mostPerByte must not be 0, as it is a divisor.
bool refuseShortData(const char* format, uint64_t claimed, uint64_t dataBytes, uint64_t mostPerByte,
                     std::string* error) {
  // claimed / mostPerByte rounded up, so that no product can wrap.
  if (claimed / mostPerByte + (claimed % mostPerByte != 0) <= dataBytes) return false;
  *error = std::string("damaged ") + format + ": the file is too short for its image";
  return true;
}

// The result is a view of what look returned, not a copy, and is shorter than kHeaderBytes when
// the input is.
Bytes headerBytes(InputBytes& in) {
  size_t n = 0;
  const uint8_t* start = in.look(kHeaderBytes, &n);
  return Bytes(start, n);
}

bool readWholeInput(InputBytes& in, std::vector<uint8_t>* bytes, std::string* error) {
  if (std::optional<uint64_t> left = in.bytesLeft()) {
    if (*left > kMaxInputBytes) {
      *error = "the file is too large (" + std::to_string(*left) + " bytes)";
      return false;
    }
    if (!in.readAppending(size_t(*left), bytes)) {
      *error = in.failed() ? "read failed" : "the file ended before its length";
      return false;
    }
    return true;
  }
  // A pipe or device: in steps, until it ends or passes the limit.
  constexpr size_t kStep = 1u << 20;
  // The size is checked after each step, so an endless pipe is stopped within one step past the
  // limit.
  while (in.readAppending(kStep, bytes)) {
    if (bytes->size() > kMaxInputBytes) {
      *error = "the input is too large (more than " + std::to_string(kMaxInputBytes) + " bytes)";
      return false;
    }
  }
  // The loop ends alike at the end of the input and on an error; only failed() tells them apart.
  if (in.failed()) {
    *error = "read failed";
    return false;
  }
  return true;
}

const FileFormat* imageFormatOf(const std::string& path) {
  InputFile file(path);
  if (!file.file) return nullptr;
  InputBytes in(file.file, kHeaderBytes);
  return recognisedFormat(headerBytes(in));
}

namespace {

uint64_t pixelBytesOf(InputBytes& in) {
  const ImageReader* reader = readerFor(headerBytes(in));
  return reader && reader->pixelBytes ? reader->pixelBytes(in) : 0;
}

bool readInput(InputBytes& in, Image* image, std::string* error, const RowListener* listener, Reduction* reduction) {
  size_t n = 0;
  // Looking at one byte forces a first read. Failure is tested before emptiness, because a failed
  // read can also leave n at 0.
  in.look(1, &n);
  if (in.failed()) {
    *error = "read failed";
    return false;
  }
  if (n == 0) {
    *error = "empty file";
    return false;
  }
  const ImageReader* reader = readerFor(headerBytes(in));
  if (!reader) {
    *error = withStatusName("not an image of a format the tool reads: " + readableFormats(), ERR_FILE_FORMAT);
    return false;
  }
  const bool read = reduction && reduction->target && reader->readReduced
                        ? reader->readReduced(in, image, error, listener, reduction)
                        : reader->read(in, image, error, listener);
  // A decoder may take a failed read for a damaged file, so the read error replaces its message.
  if (!read && in.failed()) *error = "read failed";
  return read;
}

}  // namespace

uint64_t imageBytes(const std::string& path) {
  InputFile file(path);
  if (!file.file) return 0;
  // A header is all that is wanted: read no more than one at a time.
  InputBytes in(file.file, kHeaderBytes);
  return pixelBytesOf(in);
}

uint64_t imageBytes(std::span<const uint8_t> bytes) {
  InputBytes in(bytes);
  return pixelBytesOf(in);
}

ImageSize sizeInFile(const Image& image, const Reduction& reduction) {
  // A width above 0 marks a reduced decode: a 4000 x 3000 file decoded to 1000 x 750 still gives
  // 4000 x 3000.
  if (reduction.inFile.width > 0) return reduction.inFile;
  return {image.width, image.height};
}

bool readImageStream(std::FILE* file, Image* image, std::string* error, const RowListener* listener,
                     Reduction* reduction) {
  InputBytes in(file);
  return readInput(in, image, error, listener, reduction);
}

bool readImageBytes(std::span<const uint8_t> bytes, Image* image, std::string* error, const RowListener* listener,
                    Reduction* reduction) {
  InputBytes in(bytes);
  return readInput(in, image, error, listener, reduction);
}

bool readImage(const std::string& path, Image* image, std::string* error, const RowListener* listener,
               Reduction* reduction) {
  if (path == "-") {
    std::FILE* in = openStandardInputStream(error);
    if (!in) return false;
    const bool read = readImageStream(in, image, error, listener, reduction);
    std::fclose(in);
    return read;
  }
  InputFile file(path);
  // After a failed fopen the constructor calls nothing more, so errno still holds the reason.
  if (!file.file) {
    *error = withStatusName(std::string("cannot open: ") + std::strerror(errno), ERR_FILE_OPEN);
    return false;
  }
  return readImageStream(file.file, image, error, listener, reduction);
}

bool readInputImage(const std::string& input, const std::string& target, Image* image, std::string* error,
                    const RowListener* listener, Reduction* reduction) {
  *error = inputProblem(input, target);
  if (!error->empty()) return false;
  return readImage(input, image, error, listener, reduction);
}

}  // namespace pntg::tool
