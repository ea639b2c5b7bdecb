/*
 * Writes and reads files through folder descriptors, so that names resolve inside an opened folder
 * and symbolic links are refused. openFolder and openSubfolder reach a folder one part at a time.
 * replaceFileAt writes a temporary file next to the target, syncs it and renames it over the
 * target. openForRewriteAt empties an existing file in place once it is proven to be the plain,
 * single-named file that was checked. Before any existing target is replaced or emptied, a
 * caller's TExistingFileCheck judges it through an open descriptor. Failures come back either as
 * std::runtime_error or as a reason text in why.
 */
#include "core/folderfile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace vdn {

namespace {

std::string errorText(int err) { return std::strerror(err); }

// Why an entry that is there is no plain file, from lstat-like data; "" when it is one.
std::string kindReason(const struct stat& st) {
  // The link test comes first because the stat data may come from a call that does not follow
  // links.
  if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (S_ISFIFO(st.st_mode)) return "it is a FIFO, not a plain file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a plain file";
  if (!S_ISREG(st.st_mode)) return "it is not a plain file";
  return {};
}

// Writes until the whole text is done, since write may take only part of it; EINTR retries, and
// any other error leaves errno in err.
bool writeAll(int fd, const std::string& text, int& err) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A short name of its own, so that a target name of up to the longest a folder allows still
// has room for its temporary.
std::string temporaryName() {
  // Time, process id and a counter that changes on every call feed the seed. The result is
  // ".vdn-", eight of the 36 characters and ".tmp". A clash is left to the caller's O_EXCL retry.
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  unsigned long long seed = static_cast<unsigned long long>(now) ^
                            (static_cast<unsigned long long>(::getpid()) << 32) ^
                            (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".vdn-";
  for (int i = 0; i < 8; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    name += digits[(seed >> 33) % 36];
  }
  return name + ".tmp";
}

// The existing entry `leaf` of `dir` opened read-only, after checking it is a plain file and
// what `check` says of it. Sets `missing` when there is none.
std::string existingReason(int dir, const std::string& leaf, const TExistingFileCheck& check,
                           bool& missing, dev_t* dev = nullptr, ino_t* ino = nullptr) {
  // The name is judged twice: first without following links, then again on the descriptor opened
  // with O_NOFOLLOW. check therefore sees the file that was opened, even if the name changed in
  // between. ENOENT at either stage means missing with an empty reason.
  missing = false;
  struct stat st {};
  if (::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      missing = true;
      return {};
    }
    return errorText(errno);
  }
  std::string why = kindReason(st);
  if (!why.empty()) return why;
  TFileDescriptor fd(::openat(dir, leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) {
      missing = true;
      return {};
    }
    return errno == ELOOP ? "it is a symbolic link" : errorText(errno);
  }
  if (::fstat(fd.get(), &st) != 0) return errorText(errno);
  why = kindReason(st);
  if (!why.empty()) return why;
  // Device and inode let openForRewriteAt tell whether the file it reopens is the one checked
  // here.
  if (dev) *dev = st.st_dev;
  if (ino) *ino = st.st_ino;
  return check ? check(fd.get(), leaf) : std::string();
}

}  // namespace

void TFileDescriptor::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

TFileDescriptor openFolder(const std::string& path, std::string& why) {
  TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) why = "cannot open the folder " + path + ": " + errorText(errno);
  return fd;
}

TFileDescriptor openSubfolder(int dir, const std::string& relative, std::string& why,
                              bool makeMissing) {
  // A duplicate is walked downward so that the caller's own descriptor stays open and unchanged;
  // an empty relative path returns this duplicate.
  TFileDescriptor at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (!at) {
    why = errorText(errno);
    return at;
  }
  std::size_t from = 0;
  // The "<=" bound lets the part after the last slash be handled. For "a//b/" the parts are "a",
  // "", "b" and "", and the empty ones are skipped.
  while (from <= relative.size()) {
    std::size_t end = relative.find('/', from);
    if (end == std::string::npos) end = relative.size();
    const std::string part = relative.substr(from, end - from);
    from = end + 1;
    if (part.empty() || part == ".") continue;
    // ".." is refused so that the walk never leaves dir.
    if (part == "..") {
      why = "\"..\" is not allowed in the name";
      return {};
    }
    TFileDescriptor next(
        ::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Made where it is missing, then opened as any other: what took the name since is judged so.
    if (!next && errno == ENOENT && makeMissing &&
        (::mkdirat(at.get(), part.c_str(), 0755) == 0 || errno == EEXIST))
      next.reset(::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // O_NOFOLLOW together with O_DIRECTORY yields ELOOP or ENOTDIR when the part is a link or not
    // a folder.
    if (!next) {
      why = errno == ELOOP || errno == ENOTDIR ? "the folder " + part + " is a link or no folder"
                                               : "the folder " + part + ": " + errorText(errno);
      return {};
    }
    at = std::move(next);
  }
  return at;
}

void replaceFileAt(int dir, const std::string& leaf, const TFileWriter& write,
                   const TExistingFileCheck& check) {
  bool missing = false;
  // An existing target that fails the checks stops everything before any temporary file is made;
  // missing records whether the final rename must not replace.
  std::string why = existingReason(dir, leaf, check, missing);
  if (!why.empty()) throw std::runtime_error(why);

  std::string tmp;
  TFileDescriptor fd;
  // Up to 100 names are tried; EEXIST only means another name is needed, and any other error is
  // thrown at once.
  for (int n = 0; n < 100 && !fd; ++n) {
    tmp = temporaryName();
    fd.reset(::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0644));
    if (!fd && errno != EEXIST) throw std::runtime_error(errorText(errno));
  }
  if (!fd) throw std::runtime_error("no free name for a temporary file");
  // Closes and deletes the temporary file before throwing, so a failed attempt leaves the target
  // as it was.
  const auto drop = [&](const std::string& reason) {
    fd.reset();
    ::unlinkat(dir, tmp.c_str(), 0);
    throw std::runtime_error(reason);
  };
  if (!write(fd.get(), why)) drop(why.empty() ? "it could not be written" : why);
  ::fchmod(fd.get(), 0644);
  // Syncing before the rename means the name never points at data that has not reached the disk.
  if (::fsync(fd.get()) != 0) drop(errorText(errno));
  if (::close(fd.release()) != 0) drop(errorText(errno));

  for (int attempt = 0; attempt < 5; ++attempt) {
    // A name that was free must still be: what took it since is checked again.
    int rc = missing ? ::renameat2(dir, tmp.c_str(), dir, leaf.c_str(), RENAME_NOREPLACE) : -1;
    if (missing && rc != 0 && errno == EEXIST) {
      why = existingReason(dir, leaf, check, missing);
      if (!why.empty()) drop(why);
      continue;
    }
    // Plain renameat replaces the target when it existed at the check, or when renameat2 gives
    // EINVAL because the file system does not take RENAME_NOREPLACE.
    if (!missing || (rc != 0 && errno == EINVAL))
      rc = ::renameat(dir, tmp.c_str(), dir, leaf.c_str());
    if (rc != 0) drop(errorText(errno));
    ::fsync(dir);
    return;
  }
  drop("its name keeps being taken by other files");
}

void replaceFileAt(int dir, const std::string& leaf, const std::string& text,
                   const TExistingFileCheck& check) {
  replaceFileAt(
      dir, leaf,
      [&text](int fd, std::string& why) {
        int err = 0;
        if (writeAll(fd, text, err)) return true;
        why = errorText(err);
        return false;
      },
      check);
}

TFileDescriptor openForRewriteAt(int dir, const std::string& leaf, const TExistingFileCheck& check,
                                 std::string& why) {
  // Creates the file exclusively first; an existing file is checked, reopened and compared, and
  // the whole step repeats up to five times when the name vanishes or changes hands in between.
  for (int attempt = 0; attempt < 5; ++attempt) {
    TFileDescriptor fd(::openat(dir, leaf.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                0644));
    if (fd) return fd;
    if (errno != EEXIST) {
      why = errorText(errno);
      return {};
    }
    bool missing = false;
    dev_t dev = 0;
    ino_t ino = 0;
    why = existingReason(dir, leaf, check, missing, &dev, &ino);
    if (missing) continue;
    if (!why.empty()) return {};
    fd.reset(::openat(dir, leaf.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
      if (errno == ENOENT) continue;
      why = errno == ELOOP ? "it is a symbolic link" : errorText(errno);
      return {};
    }
    // What is emptied must be the very file that was checked, with no other name.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
      why = errorText(errno);
      return {};
    }
    if (st.st_dev != dev || st.st_ino != ino) continue;
    if (!S_ISREG(st.st_mode)) {
      why = kindReason(st);
      return {};
    }
    // Truncating a file that has more than one name would empty it under its other names as well.
    if (st.st_nlink > 1) {
      why = "it has other names (hard links)";
      return {};
    }
    if (::ftruncate(fd.get(), 0) != 0) {
      why = errorText(errno);
      return {};
    }
    return fd;
  }
  why = "its name keeps being taken by other files";
  return {};
}

std::string firstLineOf(int fd, std::size_t limit) {
  std::string line(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    // pread from explicit offsets leaves the file position unchanged, and reading stops once a
    // newline has arrived.
    const ssize_t n = ::pread(fd, line.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (line.find('\n') < got) break;
  }
  line.resize(got);
  const std::size_t end = line.find('\n');
  if (end != std::string::npos) line.resize(end);
  // For "ab\r\ncd" the result is "ab"; a line longer than limit comes back cut at limit bytes.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

TFileDescriptor openPlainFileForReading(const std::string& path, std::string& why) {
  // O_NONBLOCK keeps the open from waiting if the path is a FIFO, which the kind check then
  // refuses.
  TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    why = errorText(errno);
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    why = errorText(errno);
    return {};
  }
  why = kindReason(st);
  if (!why.empty()) return {};
  // Plain files never block; later reads need no special care.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool readPlainFile(const std::string& path, std::size_t limit, std::string& text,
                   std::string& why) {
  text.clear();
  TFileDescriptor fd = openPlainFileForReading(path, why);
  if (!fd) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = errorText(errno);
      return false;
    }
    if (n == 0) return true;
    // Text over limit clears what was read, so text is either the whole file or empty; a file of
    // exactly limit bytes is accepted.
    if (text.size() + static_cast<std::size_t>(n) > limit) {
      why = "it is larger than " + std::to_string(limit) + " bytes";
      text.clear();
      return false;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace vdn
