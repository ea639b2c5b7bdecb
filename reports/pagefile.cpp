#include "reports/pagefile.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/codepage.h"
#include "core/osinterface.h"

namespace vdn {

namespace {

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string createError(const std::string& path) { return "Cannot create file \"" + path + "\""; }

// Across file systems rename cannot work: the file is written in place, and removed again
// when that fails, so no half-written file stays.
bool writeInPlace(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok = writeAll(fd, bytes);
  if (::close(fd) == 0 && ok) return true;
  ::unlink(path.c_str());
  return false;
}

}  // namespace

void writeFileThroughTemp(const std::string& path, std::string_view bytes) {
  std::string tmp;
  try {
    tmp = privateTempFolder() + "file-XXXXXX";
  } catch (const std::exception&) {
    throw EReportError(createError(path));
  }
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw EReportError(createError(path));
  const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok) {
    ::unlink(tmp.c_str());
    throw EReportError(createError(path));
  }
  // Pages, pictures and report files are read by others: the usual file mode rather than
  // mkstemp's 0600.
  ::chmod(tmp.c_str(), 0644);
  if (::rename(tmp.c_str(), path.c_str()) == 0) return;
  const int err = errno;
  ::unlink(tmp.c_str());
  if (err == EXDEV && writeInPlace(path, bytes)) return;
  throw EReportError(createError(path));
}

void writePageFile(const std::string& path, std::string_view utf8Text) {
  writeFileThroughTemp(path, utf8ToCp1252Xml(utf8Text));
}

}  // namespace vdn
