/*
 * Extracts chosen members of a zip archive into a folder, and adds files to an archive, through
 * libzip functions reached via zipApi and called only while a ZipLock holds one process-wide timed
 * mutex. Extract opens the archive and checks its member count against Caps. It then opens the
 * extraction folder as a descriptor, and for each wanted member checks its name with
 * memberNameFault, opens its folder with openTarget and settles overwriting, asking OnReplace when
 * told to. writeMember then streams the member through a temporary file under the size caps, and
 * readFailure turns libzip codes into results. Separately, a mutex-guarded archive password
 * setting, environment-read caps and an end-record check of a file's tail are kept here.
 */
#include "weatherzip.h"
#include "core/folderfile.h"
#include "core/passwords.h"
#include "core/stdstrng.h"

#include "zipapi.h"

#include <fcntl.h>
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
  // A function-local static, built on first use, so every caller gets the same mutex whatever
  // order statics are initialised in.
  static std::timed_mutex m;
  return m;
}

class ZipLock {
 public:
  ZipLock() {
    // A caller waits at most 10 seconds for another thread's zip work, then gets EZipError instead
    // of blocking.
    if (!zipMutex().try_lock_for(std::chrono::seconds(10)))
      throw EZipError("Unable to use zip DLL: mutex unavailable");
    std::string why;
    if (!zipApi(why)) {
      // A throwing constructor never runs the destructor, so the mutex is released by hand before
      // throwing.
      zipMutex().unlock();
      throw EZipError("Unable to use zip DLL: " + why);
    }
  }
  // Every handle opened under the lock must be closed before this runs, so callers declare ZipPtr
  // and ZipFilePtr after their ZipLock, and reverse destruction order frees them first.
  ~ZipLock() { zipMutex().unlock(); }
  ZipLock(const ZipLock&) = delete;
  ZipLock& operator=(const ZipLock&) = delete;
};

// libzip's functions, called only under a ZipLock, which has loaded them.
const ZipApi& lib() {
  std::string why;
  // The result is dereferenced unchecked, so this is valid only after a ZipLock constructor has
  // succeeded.
  return *zipApi(why);
}

struct ZipCloser {
  // zip_discard frees the handle without writing changes; Add releases the pointer after a
  // successful zip_close so this never runs on a closed handle.
  void operator()(zip_t* z) const { lib().zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* f) const { lib().zip_fclose(f); }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Examples: ("", "a") gives "a", ("d/", "a") gives "d/a", ("d", "a") gives "d/a".
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/' || dir.back() == '\\') return dir + name;
  return dir + "/" + name;
}

std::string zipErrorText(int code) {
  zip_error_t e;
  // A zip_error_t is built from the bare code only to get libzip's message, then finished so its
  // storage is freed.
  lib().zip_error_init_with_code(&e, code);
  std::string text = lib().zip_error_strerror(&e);
  lib().zip_error_fini(&e);
  return text;
}

bool encrypted(zip_t* z, zip_uint64_t index) {
  zip_stat_t st;
  lib().zip_stat_init(&st);
  // A failing stat counts as not encrypted, as does a stat that reports no encryption method.
  return lib().zip_stat_index(z, index, 0, &st) == 0 && (st.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
         st.encryption_method != ZIP_EM_NONE;
}

// The result and reason of a member that cannot be read, from libzip's error code.
int readFailure(int ze, bool locked, bool havePassword, const std::string& member,
                std::string& why) {
  // A missing password, or a wrong-password code when none was set, is reported as "no password
  // given" rather than as a wrong one.
  if (locked && (ze == ZIP_ER_NOPASSWD || (ze == ZIP_ER_WRONGPASSWD && !havePassword))) {
    why = "the member " + member + " is encrypted and no password was given";
    return ZIP_BAD_PASSWORD;
  }
  if (locked && ze == ZIP_ER_WRONGPASSWD) {
    why = "the member " + member + " is encrypted and the password given does not open it";
    return ZIP_BAD_PASSWORD;
  }
  // With the old encryption a wrong password is seen only once the data are read.
  if (locked && (ze == ZIP_ER_CRC || ze == ZIP_ER_COMPRESSED_DATA || ze == ZIP_ER_ZLIB)) {
    // These codes count as a password failure only for an encrypted member; for a plain one CRC is
    // damage and the others fall through to the generic message.
    why = "the member " + member +
          " does not unpack to its checksum: the password given is wrong or the member is damaged";
    return ZIP_BAD_PASSWORD;
  }
  if (ze == ZIP_ER_CRC) {
    why = "the member " + member + " is damaged: its data do not match their checksum (CRC)";
    return ZIP_ERROR;
  }
  // Any other code, encrypted or not, is a general read failure with libzip's own text.
  why = "the member " + member + " cannot be read: " + zipErrorText(ze);
  return ZIP_ERROR;
}

// Copies one open member to `leaf` of the folder `dir` through a temporary file beside it, so a
// failed extraction never leaves a half-written file under the member's name.
int writeMember(zip_file_t* f, bool locked, bool havePassword, const std::string& member, int dir,
                const std::string& leaf, std::uint64_t memberCap, std::uint64_t& totalLeft,
                bool& overMember, std::string& why) {
  int result = ZIP_OK;
  // Passed to replaceFileAt as the writer of the temporary file: it reads 64 KiB chunks until
  // zip_fread returns 0, and returns false with either a failure text or a result code set.
  const TFileWriter copy = [&](int fd, std::string& failure) {
    char buf[65536];
    std::uint64_t written = 0;
    for (;;) {
      const zip_int64_t got = lib().zip_fread(f, buf, sizeof buf);
      if (got < 0) {
        result = readFailure(lib().zip_error_code_zip(lib().zip_file_get_error(f)), locked,
                             havePassword, member, failure);
        return false;
      }
      if (got == 0) return true;
      written += static_cast<std::uint64_t>(got);
      // Both caps are checked before a chunk is written. With memberCap 100, chunks of 64 then 64
      // make written 128, so overMember is true; with totalLeft 50 a first chunk of 64 stops it
      // with overMember false.
      if (written > memberCap || static_cast<std::uint64_t>(got) > totalLeft) {
        overMember = written > memberCap;
        result = ZIP_OVER_CAP;
        return false;
      }
      // totalLeft is shared by all members of one Extract and shrinks only by chunks that pass the
      // caps.
      totalLeft -= static_cast<std::uint64_t>(got);
      const char* p = buf;
      auto left = static_cast<size_t>(got);
      while (left > 0) {
        // Partial writes loop on the rest; EINTR retries; a zero-byte write is reported as ENOSPC.
        const ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          failure = std::strerror(w < 0 ? errno : ENOSPC);
          return false;
        }
        p += w;
        left -= static_cast<size_t>(w);
      }
    }
  };
  try {
    // A failing copy or write surfaces here as an exception; if the copy already set a result
    // code, that code stays and the exception text becomes the reason, otherwise it is a write
    // failure.
    replaceFileAt(dir, leaf, copy, {});
  } catch (const std::exception& e) {
    if (result == ZIP_OK) {
      result = ZIP_ERROR;
      why = "the member " + member + " cannot be written: " + e.what();
    } else {
      why = e.what();
    }
  }
  return result;
}

// A member's target below the extraction folder: its folder (made where missing, never through
// a link) and its leaf name.
struct Target {
  // Descriptor of the member's open folder; leaf is resolved relative to it, not by a full path.
  TFileDescriptor folder;
  std::string leaf;
};

bool openTarget(int top, const std::string& relative, Target& t, std::string& why) {
  // Splits at the last '/': "a/b/c.txt" gives folder "a/b" and leaf "c.txt"; "c.txt" gives an
  // empty folder path, the top folder itself, and leaf "c.txt".
  const std::size_t slash = relative.find_last_of('/');
  t.leaf = slash == std::string::npos ? relative : relative.substr(slash + 1);
  t.folder = openSubfolder(top, slash == std::string::npos ? std::string() : relative.substr(0, slash),
                           why, true);
  return static_cast<bool>(t.folder);
}

// The file a replace handler names instead: a path of the handler's own choosing, or a name
// below the extraction folder held to the same rules as a member's.
bool openOtherTarget(int top, const std::string& name, Target& t, std::string& why) {
  // name is never empty here, as Extract only calls this for a non-empty name. An absolute name is
  // opened by its parent path, without the member-name checks.
  if (name[0] == '/') {
    const fs::path p(name);
    t.leaf = p.filename().string();
    t.folder = openFolder(p.parent_path().string(), why);
    return static_cast<bool>(t.folder);
  }
  // A relative name must pass the same checks as a stored member name before its folder is opened.
  why = memberNameFault(name);
  return why.empty() && openTarget(top, name, t, why);
}

}  // namespace

TExtractionCaps extractionCapsFromEnvironment() {
  TExtractionCaps caps;
  // Replaces the default only when the whole text parses as a positive decimal; a leading '-' is
  // refused because strtoull would negate it. "0", "12k" and "-5" all leave the default.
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

std::string memberNameFault(const std::string& name) {
  if (name.empty()) return "it has no name";
  // Embedded NULs are refused because the name is later passed to C calls, which would cut it
  // short there.
  if (name.find('\0') != std::string::npos) return "its name holds a NUL character";
  if (name[0] == '/' || name[0] == '\\') return "it is an absolute path";
  // A second character ':' is taken as a drive letter, as in "C:x".
  if (name.size() >= 2 && name[1] == ':') return "it names a drive";
  size_t start = 0;
  // Walks every segment split on '/' or '\\', the empty one after a trailing slash included; only
  // a segment exactly ".." is refused, so "a..b" and "..." pass but "a/../b" does not.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return "it climbs out with \"..\"";
    start = end + 1;
  }
  return {};
}

bool isSafeMemberName(const std::string& name) { return memberNameFault(name).empty(); }

namespace {

std::mutex passwordMutex;
std::string& passwordSetting() {
  // Initialised from defaultArchivePassword on first use; passwordMutex guards every read and
  // write, and archivePassword returns a copy.
  static std::string password = defaultArchivePassword();
  return password;
}

}  // namespace

std::string archivePassword() {
  std::lock_guard<std::mutex> lock(passwordMutex);
  return passwordSetting();
}

void setArchivePassword(const std::string& password) {
  std::lock_guard<std::mutex> lock(passwordMutex);
  passwordSetting() = password;
}

std::string archiveFailureText(int code, const std::string& reason) {
  // Code 82 with an empty reason gives "zip error 82" followed by where the password is set; the
  // password itself is never included.
  std::string text = reason.empty() ? "zip error " + std::to_string(code) : reason;
  if (code == ZIP_BAD_PASSWORD)
    text += std::string(" (the weather-archive password, set by ") + ARCHIVE_PASSWORD_VARIABLE + ")";
  return text;
}

int TInfoZip::Extract(bool /*unloadLib*/) {
  // Taken first so that z, f and every other libzip handle below is released before the mutex.
  ZipLock lock;
  LastMessage.clear();
  int err = 0;
  const std::string archive = joinPath(ArcDir, ZipFileName);
  ZipPtr z(lib().zip_open(archive.c_str(), ZIP_RDONLY, &err));
  if (!z) {
    LastMessage = archive + " cannot be read as a zip archive: " + zipErrorText(err);
    return ZIP_NOT_ARCHIVE;
  }
  // Set once as the archive's default, it applies to every member opened afterwards.
  if (!Password.empty()) lib().zip_set_default_password(z.get(), Password.c_str());
  const zip_int64_t entries = lib().zip_get_num_entries(z.get(), 0);
  // A negative count from libzip is refused here too, with the same message.
  if (entries < 0 || static_cast<std::uint64_t>(entries) > Caps.members) {
    LastMessage = archive + " has " + std::to_string(entries) + " members, more than the " +
                  std::to_string(Caps.members) + " an archive may have (VDN_ARCHIVE_MEMBERS)";
    return ZIP_OVER_CAP;
  }
  // Members go below this folder only: nothing below it is entered through a link.
  std::string why;
  // Opened once; every member's folder is opened relative to this descriptor.
  const TFileDescriptor top = openFolder(ExtractDirectory.empty() ? "." : ExtractDirectory, why);
  if (!top) {
    LastMessage = why;
    return ZIP_ERROR;
  }
  std::uint64_t totalLeft = Caps.totalBytes;
  int result = ZIP_OK;
  // The first failure is the one reported; the other members are still extracted.
  auto note = [&](int r, const std::string& reason) {
    if (result != ZIP_OK || r == ZIP_OK) return;
    result = r;
    LastMessage = reason;
  };
  for (const auto& wanted : FilesToProcess) {
    // Lookup ignores case; the name stored in the archive, not the requested one, decides where
    // the member is written.
    const zip_int64_t index = lib().zip_name_locate(z.get(), wanted.c_str(), ZIP_FL_NOCASE);
    if (index < 0) {
      note(ZIP_NOT_FOUND, "the archive holds no member " + wanted);
      continue;
    }
    const char* storedName = lib().zip_get_name(z.get(), static_cast<zip_uint64_t>(index), 0);
    const std::string stored = storedName ? storedName : "";
    std::string fault = memberNameFault(stored);
    // Both names are checked: the stored one becomes the path, the wanted one came from the
    // caller.
    if (fault.empty()) fault = memberNameFault(wanted);
    if (!fault.empty()) {
      note(ZIP_BAD_NAME, "the member \"" + stored + "\" would be written outside " +
                             (ExtractDirectory.empty() ? "the current folder" : ExtractDirectory) +
                             ": " + fault);
      continue;
    }
    // stored is non-empty here, as memberNameFault refused an empty name. Folder entries are
    // skipped; the folders a file needs are made when that file's target is opened.
    if (stored.back() == '/' || stored.back() == '\\') continue;  // a folder entry
    std::string target = joinPath(ExtractDirectory, stored);
    Target place;
    if (!openTarget(top.get(), stored, place, why)) {
      note(ZIP_ERROR, "the member " + stored + " cannot be written: " + why);
      continue;
    }
    struct stat st {};
    // Checked without following links, so a dangling link also counts as an existing file.
    if (::fstatat(place.folder.get(), place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      TZOverwrite action = Overwrite;
      // Asking defaults to skipping: with no handler, or a handler that leaves the action
      // unchanged, the member is not written.
      if (action == TZOverwrite::zowask) {
        action = TZOverwrite::zownone;
        if (OnReplace) {
          std::string name = target;
          OnReplace(*this, name, action);
          if (!name.empty() && name != target) {
            // target only feeds messages; an absolute name is used as given, a relative one is
            // shown below ExtractDirectory.
            target = name[0] == '/' ? name : joinPath(ExtractDirectory, name);
            if (!openOtherTarget(top.get(), name, place, why)) {
              note(ZIP_ERROR, "the member " + stored + " cannot be written to " + target + ": " + why);
              continue;
            }
          }
        }
      }
      // zownone and zowno skip the member silently, with no failure noted.
      if (action != TZOverwrite::zowyes && action != TZOverwrite::zowall) continue;
      // A link where the member goes is replaced, never written through.
      if (::fstatat(place.folder.get(), place.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        ::unlinkat(place.folder.get(), place.leaf.c_str(), 0);
    }
    const auto idx = static_cast<zip_uint64_t>(index);
    // Encryption is looked up before opening so readFailure can tell password failures from
    // damage.
    const bool locked = encrypted(z.get(), idx);
    ZipFilePtr f(lib().zip_fopen_index(z.get(), idx, 0));
    if (!f) {
      const int code = readFailure(lib().zip_error_code_zip(lib().zip_get_error(z.get())), locked,
                                   !Password.empty(), stored, why);
      note(code, why);
      continue;
    }
    bool overMember = false;
    const int written = writeMember(f.get(), locked, !Password.empty(), stored, place.folder.get(),
                                    place.leaf, Caps.memberBytes, totalLeft, overMember, why);
    if (written == ZIP_OVER_CAP) {
      LastMessage = overMember
                        ? "The member " + stored + " of " + archive + " inflates past " +
                              std::to_string(Caps.memberBytes) +
                              " bytes, the most one member may have (VDN_ARCHIVE_MEMBER_BYTES)"
                        : "Extracting " + stored + " from " + archive + " goes past " +
                              std::to_string(Caps.totalBytes) +
                              " bytes, the most one extraction may write (VDN_ARCHIVE_TOTAL_BYTES)";
      // This return also replaces any earlier noted failure message with the cap message.
      return ZIP_OVER_CAP;  // stopped: nothing more of this archive is written
    }
    note(written, why);
  }
  return result;
}

int TInfoZip::Add(bool /*unloadLib*/) {
  // Nothing to add returns before taking the lock or touching the archive.
  if (FilesToProcess.empty()) return ZIP_OK;
  ZipLock lock;
  int err = 0;
  // ZipFileName is used as given, not joined with ArcDir; ZIP_CREATE makes the archive when
  // missing.
  zip_t* raw = lib().zip_open(ZipFileName.c_str(), ZIP_CREATE, &err);
  if (!raw) return ZIP_NOT_ARCHIVE;
  ZipPtr z(raw);
  for (const auto& file : FilesToProcess) {
    zip_source_t* src = lib().zip_source_file(z.get(), file.c_str(), 0, -1);
    if (!src) return ZIP_ERROR;
    const std::string stored = fs::path(file).filename().string();
    const zip_int64_t index =
        lib().zip_file_add(z.get(), stored.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
      lib().zip_source_free(src);
      return ZIP_ERROR;
    }
    const auto idx = static_cast<zip_uint64_t>(index);
    lib().zip_set_file_compression(z.get(), idx, ZIP_CM_DEFLATE, 6);
    // AES-256 is tried first and traditional PKWARE encryption only if that fails; the add fails
    // only when both do.
    if (!Password.empty() &&
        lib().zip_file_set_encryption(z.get(), idx, ZIP_EM_AES_256, Password.c_str()) != 0 &&
        lib().zip_file_set_encryption(z.get(), idx, ZIP_EM_TRAD_PKWARE, Password.c_str()) != 0)
      return ZIP_ERROR;
  }
  // zip_close writes the archive; on failure z still owns the handle and discards it.
  if (lib().zip_close(z.get()) != 0) return ZIP_ERROR;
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
  // 22 bytes is the smallest end-of-central-directory record, so a shorter file cannot be an
  // archive.
  if (size < 22) return false;
  // The end record may be followed by a comment of up to 65535 bytes.
  const std::streamoff tail = std::min<std::streamoff>(size, 22 + 65535);
  std::string buf(static_cast<size_t>(tail), '\0');
  in.seekg(size - tail);
  if (!in.read(buf.data(), tail)) return byExtension();
  // Scans backwards from the last place a record fits and accepts a signature whose little-endian
  // comment length at bytes 20–21 ends exactly at the file's end: in a file with a 10-byte
  // comment, the record starts 32 bytes before the end.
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
  // The password is only stored on the given extractor; the archive here is opened without one.
  if (zip) zip->Password = password;
  ZipLock lock;
  int err = 0;
  ZipPtr z(lib().zip_open(archive.c_str(), ZIP_RDONLY, &err));
  // An unreadable archive returns 0, the same as an archive with no members.
  if (!z) return 0;
  const zip_int64_t n = lib().zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = lib().zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
    if (name) list.emplace_back(name);
  }
  return static_cast<int>(list.size());
}

}  // namespace vdn
