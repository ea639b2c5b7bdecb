// Files written within one folder through the folder's own descriptor: the folder is opened
// once and every later step (a subfolder, a temporary file, the file itself, the rename) is
// taken from it without following a link, so a name swapped for a link between a check and a
// write never sends the write anywhere else. Opens never block on a FIFO or a device: what is
// not a plain file is refused.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace vdn {

// A file descriptor, closed with its owner.
class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : fd_(fd) {}
  ~TFileDescriptor() { reset(); }
  TFileDescriptor(TFileDescriptor&& o) noexcept : fd_(o.release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Says why an existing file may not be replaced ("" when it may), given the file opened
// read-only and its name.
using TExistingFileCheck = std::function<std::string(int fd, const std::string& leaf)>;

// Opens the folder `path` (a link in the path itself is followed: it names the folder the
// caller resolved). An invalid descriptor, with `why` set, when it cannot be opened.
TFileDescriptor openFolder(const std::string& path, std::string& why);

// Opens the folder `relative` (plain names separated by "/", no ".." and no link) below `dir`,
// one step at a time; with makeMissing, folders that are not there are made on the way.
TFileDescriptor openSubfolder(int dir, const std::string& relative, std::string& why,
                              bool makeMissing = false);

// Writes a new file's bytes to the open descriptor: false, with `why` set, gives up.
using TFileWriter = std::function<bool(int fd, std::string& why)>;

// Writes a new temporary file in `dir` (with `write`, called once) and renames it to `leaf`
// there, so a reader sees the old file or the whole new one. An existing `leaf` must be a plain
// file that `check` accepts. Throws std::runtime_error saying why, leaving no temporary file
// behind.
void replaceFileAt(int dir, const std::string& leaf, const TFileWriter& write,
                   const TExistingFileCheck& check);
// The same with the whole text at hand.
void replaceFileAt(int dir, const std::string& leaf, const std::string& text,
                   const TExistingFileCheck& check);

// Opens `leaf` in `dir` for writing from its start: a new file, or an existing plain file of
// one name only that `check` accepts, emptied. An invalid descriptor, with `why` set, otherwise.
TFileDescriptor openForRewriteAt(int dir, const std::string& leaf, const TExistingFileCheck& check,
                                 std::string& why);

// The first line of an open file (without its line end), at most `limit` bytes of it.
std::string firstLineOf(int fd, std::size_t limit = 512);

// Reads an input file whole: a plain file of at most `limit` bytes (a link to one is
// followed). False, with `why` set, for a FIFO, a device, a folder or a larger file; an open
// never waits for a writer.
bool readPlainFile(const std::string& path, std::size_t limit, std::string& text, std::string& why);

// Opens a plain file read-only without waiting on a FIFO; `why` says what it is otherwise.
TFileDescriptor openPlainFileForReading(const std::string& path, std::string& why);

}  // namespace vdn
