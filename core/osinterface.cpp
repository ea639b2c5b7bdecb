/*
 * Implements the Linux side of TOSInterface plus a few free helpers, built on POSIX and the
 * dynamic loader. It locates the program, loaded modules, and the temporary, configuration and
 * data folders, and reports free disk space, CPU count and architecture, and file identity and
 * lookups. The folder getters read an environment variable first and fall back to the home folder
 * or a fixed path. getTempFilesDir and the temporary folder helpers return paths ending in a slash
 * so that names can be appended directly. The private temporary folder is made once per process
 * and removed at exit only by the process that made it.
 */
#include "core/osinterface.h"

#include "core/stdstrng.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

namespace vdn {

namespace {

namespace fs = std::filesystem;

// stat follows symbolic links, so a link to a folder counts; an empty path is false.
bool isFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A lone "/" is kept, so "///" becomes "/".
std::string withoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "a.txt" gives ".", "/a" gives "/", and "/x/y/a" gives "/x/y".
std::string folderOf(const std::string& path) {
  const std::size_t sep = path.rfind('/');
  if (sep == std::string::npos) return std::string(".");
  if (sep == 0) return std::string("/");
  return path.substr(0, sep);
}

std::string homeDir() {
  // HOME wins when it is set and not empty; then the password database entry; "/" is the last
  // resort.
  if (const char* home = ::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* result = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr)
    return result->pw_dir;
  return std::string("/");
}

std::string programPath() {
  std::vector<char> buf(4096);
  for (;;) {
    // readlink neither terminates the name nor reports truncation, so a result that fills the
    // buffer may be cut short and is read again with twice the room, up to 1 MiB.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) throw std::runtime_error("Application path not found!");
    if (static_cast<std::size_t>(n) < buf.size())
      return std::string(buf.data(), static_cast<std::size_t>(n));
    if (buf.size() >= (1u << 20)) throw std::runtime_error("Application path not found!");
    buf.resize(buf.size() * 2);
  }
}

std::string normalisedAbsolute(const std::string& name) {
  std::error_code ec;
  // The path is made absolute and tidied by text only, without resolving links; if that fails, the
  // name as given is tidied instead.
  fs::path p = fs::absolute(fs::path(name), ec);
  if (ec) p = fs::path(name);
  return p.lexically_normal().string();
}

}  // namespace

std::string TOSInterface::getEnvVariable(const std::string& name) {
  // An unset variable and an empty one both give an empty string.
  const char* v = ::getenv(name.c_str());
  return v != nullptr ? std::string(v) : std::string();
}

bool TOSInterface::fileExists(const std::string& fileName) {
  struct stat st {};
  // Anything that exists and is not a folder counts, including links to files and device nodes.
  return !fileName.empty() && ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::int64_t TOSInterface::checkDiskSpace(const std::string& path) {
  struct statvfs vfs {};
  if (path.empty()) return -1;
  // A file that does not exist yet is answered for its folder; any other failure gives -1.
  if (::statvfs(path.c_str(), &vfs) != 0) {
    // A file about to be written: ask its folder.
    if (errno != ENOENT || ::statvfs(folderOf(path).c_str(), &vfs) != 0) return -1;
  }
  // Bytes free to unprivileged users: for example, 1000 available blocks of 4096 bytes give
  // 4096000.
  return static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
}

std::string TOSInterface::osVersion() {
  utsname u{};
  if (::uname(&u) != 0) return std::string();
  // Returns the kernel release string, or an empty string if uname fails.
  return u.release;
}

std::string TOSInterface::getTempFile() {
  const std::string dir = getTempFilesDir();
  // The file gets the prefix 01 and six random characters; if no temporary folder was found, dir
  // is empty and the name is relative to the current folder.
  std::string name = dir + "01XXXXXX";
  std::vector<char> buf(name.begin(), name.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0)
    throw std::runtime_error("Unable to create a temporary file in " + dir + ": " +
                             std::strerror(errno));
  ::close(fd);
  return std::string(buf.data());
}

std::string TOSInterface::getTempFilesDir() {
  std::string dir = getEnvVariable("TMPDIR");
  // TMPDIR is used only when it names an existing folder, then resolved through links; if that
  // fails the result is an empty string.
  if (!isFolder(dir)) dir = "/tmp";
  std::error_code ec;
  const fs::path canonical = fs::canonical(fs::path(dir), ec);
  if (ec) return std::string();
  return AppendPathDelim(canonical.string());
}

std::string TOSInterface::getPersonalFilesDir() {
  const std::string xdg = getEnvVariable("XDG_DOCUMENTS_DIR");
  // XDG_DOCUMENTS_DIR is taken as it stands, even when relative.
  if (!xdg.empty()) return withoutTrailingSlash(xdg);
  const std::string home = withoutTrailingSlash(homeDir());
  const std::string documents = home == "/" ? "/Documents" : home + "/Documents";
  return isFolder(documents) ? documents : home;
}

std::string TOSInterface::getUserConfigDir() {
  const std::string xdg = getEnvVariable("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME is used, which the registry tests rely on when they set a
  // relative one.
  if (!xdg.empty() && xdg[0] == '/') return withoutTrailingSlash(xdg);
  const std::string home = withoutTrailingSlash(homeDir());
  return home == "/" ? "/.config" : home + "/.config";
}

std::string TOSInterface::getProgramFilesDir() { return "/usr/bin"; }

std::string TOSInterface::getCommonDataDir() {
  const std::string dirs = getEnvVariable("XDG_DATA_DIRS");
  // Only the first entry of the colon-separated list is used: "/opt/share/:/usr/share" gives
  // "/opt/share".
  const std::string first = dirs.substr(0, dirs.find(':'));
  if (!first.empty()) return withoutTrailingSlash(first);
  return "/usr/local/share";
}

std::string TOSInterface::getCommonFilesDir() { return "/usr/local/lib"; }

std::string TOSInterface::getAppFullName(TModuleHandle hModule) {
  if (hModule == nullptr) return programPath();
  Dl_info info{};
  link_map* module = nullptr;
  // The handle is passed as an address, and the loaded object containing that address is looked up
  // together with its link map.
  if (::dladdr1(hModule, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 ||
      module == nullptr)
    throw std::runtime_error("Application path not found!");
  // The loader knows the program only by its command name; its real file is in /proc.
  link_map* program = nullptr;
  // dlopen with a null name gives the main program, whose link map is compared with the module's.
  if (void* self = ::dlopen(nullptr, RTLD_NOW)) {
    if (::dlinfo(self, RTLD_DI_LINKMAP, &program) != 0) program = nullptr;
    ::dlclose(self);
  }
  if (module == program) return programPath();
  const char* file =
      module->l_name != nullptr && *module->l_name != '\0' ? module->l_name : info.dli_fname;
  if (file == nullptr || *file == '\0') throw std::runtime_error("Application path not found!");
  std::error_code ec;
  const fs::path p = fs::canonical(fs::path(file), ec);
  if (ec) throw std::runtime_error("Application path not found!");
  return p.string();
}

std::string TOSInterface::getAppDir(TModuleHandle hModule) {
  return folderOf(getAppFullName(hModule));
}

std::string TOSInterface::findPathTo(TModuleHandle hModule, const std::string& fileName) {
  // The module's folder is searched first, then the program's folder.
  return findPathAmong(getAppDir(hModule), getAppDir(nullptr), fileName);
}

std::string TOSInterface::findPathAmong(const std::string& moduleDir, const std::string& programDir,
                                        const std::string& fileName) {
  if (fileExists(AppendPathDelim(moduleDir) + fileName)) return moduleDir;
  if (fileExists(AppendPathDelim(programDir) + fileName)) return programDir;
  // The fallback folder is returned even when the file is not there.
  return getCommonFilesDir() + "/Verdane/DXL";
}

std::string TOSInterface::AppendPathDelim(const std::string& path) {
  // An empty path stays empty, so no bare "/" is produced.
  if (path.empty() || path.back() == '/') return path;
  return path + "/";
}

int TOSInterface::NumberOfProcessors() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // Reports at least 1 even if sysconf fails.
  return n > 0 ? static_cast<int>(n) : 1;
}

int TOSInterface::ProcessorArchitecture() {
  utsname u{};
  if (::uname(&u) != 0) return 0xFFFF;
  // The machine name reported by uname is mapped to a fixed code, with unknown names and a failed
  // uname both giving 0xFFFF; the test for a name starting with "arm" comes after the aarch64 and
  // arm64 checks, so "armv7l" alone reaches it.
  const std::string_view m = u.machine;
  if (m == "x86_64" || m == "amd64") return 9;
  if (m == "aarch64" || m == "arm64") return 12;
  if (m.starts_with("arm")) return 5;
  if (m == "i386" || m == "i486" || m == "i586" || m == "i686" || m == "x86") return 0;
  return 0xFFFF;
}

bool isSameFile(const std::string& fileName, const std::string& name) {
  struct stat a {};
  struct stat b {};
  const bool firstThere = ::stat(fileName.c_str(), &a) == 0;
  const bool secondThere = ::stat(name.c_str(), &b) == 0;
  // When both paths exist, the device and inode numbers decide, so links to one file compare
  // equal; otherwise the tidied absolute paths are compared as text.
  if (firstThere && secondThere) return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  return normalisedAbsolute(fileName) == normalisedAbsolute(name);
}

namespace {

struct PrivateFolder {
  std::string path;
  // pid of the process that made the folder, checked at exit.
  pid_t owner = 0;
};

PrivateFolder& privateFolder() {
  static PrivateFolder f;
  return f;
}

// A forked child that exits must not take the parent's folder with it.
void removePrivateFolder() {
  PrivateFolder& f = privateFolder();
  // A forked child inherits both the record and the exit handler, so the pid check stops it from
  // removing its parent's folder.
  if (f.path.empty() || f.owner != ::getpid()) return;
  std::error_code ec;
  fs::remove_all(f.path, ec);
}

std::string makeTempDir(const std::string& pattern) {
  // The pattern must end in six X's; the created folder is returned with a trailing slash.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data()))
    throw std::runtime_error("Cannot create the folder " + pattern + ": " + std::strerror(errno));
  return std::string(buf.data()) + "/";
}

}  // namespace

std::string privateTempFolder() {
  static std::once_flag once;
  // If creation throws, call_once counts the call as not done, so the next call tries again.
  std::call_once(once, [] {
    PrivateFolder& f = privateFolder();
    f.path = makeTempDir(TOSInterface::getTempFilesDir() + "verdane-XXXXXX");
    f.owner = ::getpid();
    std::atexit(removePrivateFolder);
  });
  return privateFolder().path;
}

std::string userResultsFolder() {
  const std::string temp = TOSInterface::getTempFilesDir();
  if (temp.empty()) throw std::runtime_error("There is no temporary folder for results");
  // One folder per user id in the temporary folder, shared by every run of that user.
  const std::string path = temp + "verdane-results-" + std::to_string(::getuid());
  const auto refuse = [&](const std::string& why) {
    return std::runtime_error("Cannot use the results folder " + path + ": " + why);
  };
  // An existing folder is accepted here and then checked through the descriptor below.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) throw refuse(std::strerror(errno));
  // Checked through the opened folder, so what is checked is what is used.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    throw refuse(errno == ELOOP || errno == ENOTDIR ? "it is not a folder of its own"
                                                    : std::strerror(errno));
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  // The permissions are tightened and read again, so that the checks below see the folder's new
  // mode.
  if (statted && st.st_uid == ::getuid() && (st.st_mode & 077) != 0) {
    // Ours but open to others (made so by hand or by a wide umask): closed again.
    ::fchmod(fd, 0700);
    ::fstat(fd, &st);
  }
  ::close(fd);
  if (!statted) throw refuse(std::strerror(errno));
  // Ownership is checked before the mode, so a folder owned by another user is refused whatever
  // its bits are.
  if (st.st_uid != ::getuid()) throw refuse("it belongs to another user");
  if ((st.st_mode & 077) != 0) throw refuse("others can enter it");
  return path + "/";
}

std::string outputsDatabasePath(const std::string& name) {
  if (name.empty()) return name;
  // A bare name goes into the user's results folder; any slash or backslash marks a path, whose
  // backslashes become slashes, so "runs\a.db" gives "runs/a.db".
  if (name.find_first_of("/\\") == std::string::npos) return userResultsFolder() + name;
  std::string p = name;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::string makePrivateTempSubfolder(const std::string& prefix) {
  return makeTempDir(privateTempFolder() + prefix + "XXXXXX");
}

bool pathEntryExists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link still counts as an entry.
  return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string findFileIgnoringCase(const std::string& folder, const std::string& name) {
  namespace fs = std::filesystem;
  if (name.empty()) return {};
  std::error_code ec;
  const fs::path dir = folder.empty() ? fs::path(".") : fs::path(folder);
  const fs::path exact = dir / name;
  // An exact match wins before the folder is scanned.
  if (fs::is_regular_file(exact, ec)) return exact.string();
  const std::string wanted = asciiLowerCase(name);
  std::vector<std::string> found;
  // Errors while listing end the scan quietly, so an unreadable or missing folder gives an empty
  // result.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string leaf = it->path().filename().string();
    std::error_code fileEc;
    if (asciiLowerCase(leaf) == wanted && it->is_regular_file(fileEc))
      found.push_back(it->path().string());
  }
  if (found.empty()) return {};
  // When several names differ only in case, the smallest in byte order is picked, so the result
  // does not depend on the order of the listing.
  return *std::min_element(found.begin(), found.end());
}

}  // namespace vdn
