#include "weatherzip.h"
#include "core/stdstrng.h"

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

namespace vdn {

namespace fs = std::filesystem;

namespace {

// libzip is used from one thread at a time in the whole process, as the archive code is not
// known to be safe across threads; components of several simulations may share a process.
std::timed_mutex& zipMutex() {
  static std::timed_mutex m;
  return m;
}

class ZipLock {
 public:
  ZipLock() {
    if (!zipMutex().try_lock_for(std::chrono::seconds(10)))
      throw EZipError("Unable to use zip DLL: mutex unavailable");
  }
  ~ZipLock() { zipMutex().unlock(); }
  ZipLock(const ZipLock&) = delete;
  ZipLock& operator=(const ZipLock&) = delete;
};

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/' || dir.back() == '\\') return dir + name;
  return dir + "/" + name;
}

// Copies one member to target through a temporary file beside it, so a failed extraction
// never leaves a half-written file under the target's name.
int writeMember(zip_t* z, zip_uint64_t index, const std::string& target, std::uint64_t memberCap,
                std::uint64_t& totalLeft, bool& overMember) {
  ZipFilePtr f(zip_fopen_index(z, index, 0));
  if (!f) {
    const int ze = zip_error_code_zip(zip_get_error(z));
    return (ze == ZIP_ER_WRONGPASSWD || ze == ZIP_ER_NOPASSWD) ? ZIP_BAD_PASSWORD : ZIP_ERROR;
  }
  const fs::path targetPath(target);
  std::error_code ec;
  if (targetPath.has_parent_path()) fs::create_directories(targetPath.parent_path(), ec);
  std::string tmpl =
      (targetPath.has_parent_path() ? targetPath.parent_path().string() + "/" : std::string()) +
      ".unzipXXXXXX";
  FdCloser fd{::mkstemp(tmpl.data())};
  if (fd.fd < 0) return ZIP_ERROR;
  char buf[65536];
  int result = ZIP_OK;
  std::uint64_t written = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
    if (got < 0) {
      const int ze = zip_error_code_zip(zip_file_get_error(f.get()));
      result = (ze == ZIP_ER_WRONGPASSWD || ze == ZIP_ER_CRC) ? ZIP_BAD_PASSWORD : ZIP_ERROR;
      break;
    }
    if (got == 0) break;
    written += static_cast<std::uint64_t>(got);
    if (written > memberCap || static_cast<std::uint64_t>(got) > totalLeft) {
      overMember = written > memberCap;
      result = ZIP_OVER_CAP;
      break;
    }
    totalLeft -= static_cast<std::uint64_t>(got);
    const char* p = buf;
    auto left = static_cast<size_t>(got);
    while (left > 0) {
      const ssize_t w = ::write(fd.fd, p, left);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        result = ZIP_ERROR;
        break;
      }
      p += w;
      left -= static_cast<size_t>(w);
    }
    if (result != ZIP_OK) break;
  }
  if (result == ZIP_OK && ::fsync(fd.fd) != 0) result = ZIP_ERROR;
  ::fchmod(fd.fd, 0644);
  ::close(fd.fd);
  fd.fd = -1;
  if (result == ZIP_OK && std::rename(tmpl.c_str(), target.c_str()) != 0) result = ZIP_ERROR;
  if (result != ZIP_OK) ::unlink(tmpl.c_str());
  return result;
}

}  // namespace

TExtractionCaps extractionCapsFromEnvironment() {
  TExtractionCaps caps;
  const auto read = [](const char* name, std::uint64_t& value) {
    const char* text = std::getenv(name);
    if (!text || !*text) return;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno == 0 && end && *end == '\0' && v > 0 && text[0] != '-') value = v;
  };
  read("VDN_ARCHIVE_MEMBER_BYTES", caps.memberBytes);
  read("VDN_ARCHIVE_TOTAL_BYTES", caps.totalBytes);
  read("VDN_ARCHIVE_MEMBERS", caps.members);
  return caps;
}

bool isSafeMemberName(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('\0') != std::string::npos) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

int TInfoZip::Extract(bool /*unloadLib*/) {
  ZipLock lock;
  int err = 0;
  const std::string archive = joinPath(ArcDir, ZipFileName);
  ZipPtr z(zip_open(archive.c_str(), ZIP_RDONLY, &err));
  if (!z) return ZIP_NOT_ARCHIVE;
  if (!Password.empty()) zip_set_default_password(z.get(), Password.c_str());
  LastMessage.clear();
  const zip_int64_t entries = zip_get_num_entries(z.get(), 0);
  if (entries < 0 || static_cast<std::uint64_t>(entries) > Caps.members) {
    LastMessage = archive + " has " + std::to_string(entries) + " members, more than the " +
                  std::to_string(Caps.members) + " an archive may have (VDN_ARCHIVE_MEMBERS)";
    return ZIP_OVER_CAP;
  }
  std::uint64_t totalLeft = Caps.totalBytes;
  int result = ZIP_OK;
  auto note = [&result](int r) {
    if (result == ZIP_OK) result = r;
  };
  for (const auto& wanted : FilesToProcess) {
    const zip_int64_t index = zip_name_locate(z.get(), wanted.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
      note(ZIP_NOT_FOUND);
      continue;
    }
    const char* stored = zip_get_name(z.get(), static_cast<zip_uint64_t>(index), 0);
    if (!stored || !isSafeMemberName(stored) || !isSafeMemberName(wanted)) {
      note(ZIP_BAD_NAME);
      continue;
    }
    std::string target = joinPath(ExtractDirectory, stored);
    if (std::string(stored).back() == '/') continue;  // a folder entry
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
      TZOverwrite action = Overwrite;
      if (action == TZOverwrite::zowask) {
        action = TZOverwrite::zownone;
        if (OnReplace) {
          std::string name = target;
          OnReplace(*this, name, action);
          if (!name.empty() && name != target)
            target = (name[0] == '/') ? name : joinPath(ExtractDirectory, name);
        }
      }
      if (action != TZOverwrite::zowyes && action != TZOverwrite::zowall) continue;
      // Never write through a link placed where the member goes.
      if (S_ISLNK(st.st_mode)) ::unlink(target.c_str());
    }
    bool overMember = false;
    const int written = writeMember(z.get(), static_cast<zip_uint64_t>(index), target,
                                    Caps.memberBytes, totalLeft, overMember);
    if (written == ZIP_OVER_CAP) {
      LastMessage = overMember
                        ? "The member " + std::string(stored) + " of " + archive +
                              " inflates past " + std::to_string(Caps.memberBytes) +
                              " bytes, the most one member may have (VDN_ARCHIVE_MEMBER_BYTES)"
                        : "Extracting " + std::string(stored) + " from " + archive + " goes past " +
                              std::to_string(Caps.totalBytes) +
                              " bytes, the most one extraction may write (VDN_ARCHIVE_TOTAL_BYTES)";
      return ZIP_OVER_CAP;  // stopped: nothing more of this archive is written
    }
    note(written);
  }
  return result;
}

int TInfoZip::Add(bool /*unloadLib*/) {
  if (FilesToProcess.empty()) return ZIP_OK;
  ZipLock lock;
  int err = 0;
  zip_t* raw = zip_open(ZipFileName.c_str(), ZIP_CREATE, &err);
  if (!raw) return ZIP_NOT_ARCHIVE;
  ZipPtr z(raw);
  for (const auto& file : FilesToProcess) {
    zip_source_t* src = zip_source_file(z.get(), file.c_str(), 0, -1);
    if (!src) return ZIP_ERROR;
    const std::string stored = fs::path(file).filename().string();
    const zip_int64_t index =
        zip_file_add(z.get(), stored.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
      zip_source_free(src);
      return ZIP_ERROR;
    }
    const auto idx = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(z.get(), idx, ZIP_CM_DEFLATE, 6);
    if (!Password.empty() &&
        zip_file_set_encryption(z.get(), idx, ZIP_EM_AES_256, Password.c_str()) != 0 &&
        zip_file_set_encryption(z.get(), idx, ZIP_EM_TRAD_PKWARE, Password.c_str()) != 0)
      return ZIP_ERROR;
  }
  if (zip_close(z.get()) != 0) return ZIP_ERROR;
  z.release();
  return ZIP_OK;
}

bool isZipArchive(const std::string& fileName) {
  std::error_code ec;
  if (!fs::exists(fileName, ec)) return false;
  std::ifstream in(fileName, std::ios::binary);
  const auto byExtension = [&] {
    return asciiLowerCase(fs::path(fileName).extension().string()) == ".zip";
  };
  if (!in) return byExtension();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return byExtension();
  if (size < 22) return false;
  // The end record may be followed by a comment of up to 65535 bytes.
  const std::streamoff tail = std::min<std::streamoff>(size, 22 + 65535);
  std::string buf(static_cast<size_t>(tail), '\0');
  in.seekg(size - tail);
  if (!in.read(buf.data(), tail)) return byExtension();
  for (std::streamoff p = tail - 22; p >= 0; --p) {
    const auto* b = reinterpret_cast<const unsigned char*>(buf.data() + p);
    if (b[0] == 'P' && b[1] == 'K' && b[2] == 5 && b[3] == 6) {
      const std::streamoff commentLen = b[20] | (b[21] << 8);
      if (p + 22 + commentLen == tail) return true;
    }
  }
  return false;
}

int listArchive(const std::string& archive, std::vector<std::string>& list,
                const std::string& password, TInfoZip* zip) {
  list.clear();
  if (zip) zip->Password = password;
  ZipLock lock;
  int err = 0;
  ZipPtr z(zip_open(archive.c_str(), ZIP_RDONLY, &err));
  if (!z) return 0;
  const zip_int64_t n = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
    if (name) list.emplace_back(name);
  }
  return static_cast<int>(list.size());
}

}  // namespace vdn
