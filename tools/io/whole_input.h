// An input file read whole into memory at once, for a conversion from its
// bytes: one open, one look at what it is, one read and one close, where
// its readers would each open it and read it in pieces. A file held open
// since the walk looked at it (OpenFile) is read without opening it again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace pntg::tool {

// A regular file held open, with what the system said of it when it was
// opened; closed with its holder.
class OpenFile {
 public:
  OpenFile(int fd, uint64_t size, dev_t device, ino_t inode) : fd_(fd), size_(size), device_(device), inode_(inode) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  int fd_;
  uint64_t size_;
  dev_t device_;
  ino_t inode_;
};

struct WholeInput {
  // Why the input cannot be converted into its target: "the output ...
  // would overwrite the input", as inputProblem (cli/report.h) says it.
  std::string problem;
  // The file's bytes, valid until the next read by the same thread; empty
  // when the file was not read here (and problem is then empty): anything
  // but a regular file of 1 to `limit` bytes, or a file that could not be
  // opened or read. Its readers then read it by its path, which reports
  // what is wrong with it in their own words.
  std::span<const uint8_t> bytes;
};

// Reads the regular file at `path` whole, when it holds at most `limit`
// bytes, into a buffer of the calling thread that is used again for the
// thread's next file (so that its pages are touched once). `target`, when
// not empty, is the output it is converted into, compared with the file by
// identity as inputProblem compares them; an empty target is none to
// compare with (one known to be missing).
WholeInput readWholeInput(const std::string& path, const std::string& target, size_t limit);
// As readWholeInput, of a file held open: of the size it had then.
WholeInput readWholeInput(const OpenFile& file, const std::string& target, size_t limit);

}  // namespace pntg::tool
