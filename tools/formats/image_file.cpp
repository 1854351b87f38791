// Output image files.
#include "formats/image_file.h"

#include "io/output_file.h"

namespace pntg::tool {
namespace {

// The rows of an image held whole.
class PixelRows : public ImageRows {
 public:
  explicit PixelRows(const Image& image) : image_(image) {}
  // Rows lie `stride` bytes apart, which may be more than their pixels need. y is widened before
  // the multiplication so that large images do not overflow 32 bits. Nothing can fail here, so the
  // error string goes unused.
  const uint8_t* row(int32_t y, std::string*) override { return image_.pixels.data() + size_t(y) * image_.stride; }
  const uint8_t* block() override { return image_.pixels.data(); }

 private:
  const Image& image_;
};

}  // namespace

bool writeImage(std::FILE* out, const Image& image, const FileFormat& format, std::string* error,
                const WriteOptions& options) {
  PixelRows pixels(image);
  // The format must have a writer, as the pointer is called untested. Rows given in the options
  // take precedence over the image's own pixels.
  return format.write(out, image, options.rows ? *options.rows : pixels, options, error);
}

Outcome writeImageFile(const Image& image, const std::string& target, const FileFormat& format,
                       const WriteOptions& write, bool targetIsNew) {
  std::string error;
  OutputFile out;
  if (!(targetIsNew ? out.openNew(target, &error) : out.open(target, &error))) return Outcome::failed(error);
  if (write.modified) out.setModified(*write.modified);
  // commit() runs only after a complete write, so a failed one returns its error without
  // committing the output.
  if (!writeImage(out.stream(), image, format, &error, write) || !out.commit(&error)) {
    return Outcome::failed(error);
  }
  return Outcome();
}

}  // namespace pntg::tool
