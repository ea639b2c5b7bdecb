/*
 * Loads shared libraries and maps library names written for Windows onto files in a given folder.
 * DynLib owns one dlopen handle: the constructor loads or throws, a move hands the handle over and
 * empties the source, and unload or the destructor closes it. Symbol lookups all go through
 * findSymbol. resolveLibraryPath reduces a name with libraryFileName, picks the folder, and lets
 * findFileNoCase settle differences of case.
 */
#include "core/dynlib.h"
#include "core/stdstrng.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <memory>
#include <utility>

namespace vdn {

namespace {

bool pathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// "C:weather.dll" counts as Windows through its drive letter; "weather.dll" does not.
bool isWindowsPath(std::string_view name) {
  if (name.find('\\') != std::string_view::npos) return true;
  const bool driveLetter =
      name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return driveLetter;
}

// An empty folder leaves the name bare, so dlopen searches the loader's path for it.
std::string joinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

DynLib::DynLib(const std::string& path) : path_(path) {
  ::dlerror();
  handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // The dlerror call before dlopen cleared any older message, so the detail read here belongs to
  // this load.
  if (handle_ == nullptr) {
    const char* detail = ::dlerror();
    std::string message = "Unable to load DLL " + path;
    if (detail != nullptr) message += std::string(": ") + detail;
    throw DynLibError(message);
  }
}

DynLib::~DynLib() { unload(); }

DynLib::DynLib(DynLib&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)) {}

DynLib& DynLib::operator=(DynLib&& other) noexcept {
  if (this != &other) {
    // The library held so far is closed first; other is left without a handle, so its destructor
    // closes nothing.
    unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

void DynLib::unload() {
  if (handle_ != nullptr) {
    ::dlclose(handle_);
    handle_ = nullptr;
  }
}

void* DynLib::findSymbol(const std::string& name, bool tryUnderscore) const {
  if (handle_ == nullptr) return nullptr;
  if (tryUnderscore) {
    if (void* p = ::dlsym(handle_, ("_" + name).c_str())) return p;
  }
  return ::dlsym(handle_, name.c_str());
}

void* DynLib::symbol(const std::string& name, bool tryUnderscore) const {
  void* p = findSymbol(name, tryUnderscore);
  if (p == nullptr) throw DynLibError("Unable to link to function " + name);
  return p;
}

// "C:\x\Weather.DLL" gives "Weather.so", "weather" gives "weather.so", and "libm.so.6" stays as it
// is because its extension is ".6".
std::string libraryFileName(std::string_view name) {
  const std::size_t sep = name.find_last_of("\\/");
  if (sep != std::string_view::npos) name.remove_prefix(sep + 1);
  std::string file(name);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos) return file + ".so";
  if (sameTextIgnoringCase(std::string_view(file).substr(dot), ".dll"))
    return file.substr(0, dot) + ".so";
  return file;
}

std::string findFileNoCase(const std::string& folder, const std::string& fileName) {
  if (folder.empty()) return fileName;
  const std::string exact = joinPath(folder, fileName);
  if (pathExists(exact)) return exact;
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (dir) {
    while (const dirent* entry = ::readdir(dir.get())) {
      // With no exact match, the first entry in readdir order that differs only in case is taken.
      if (sameTextIgnoringCase(entry->d_name, fileName)) return joinPath(folder, entry->d_name);
    }
  }
  return exact;
}

std::string resolveLibraryPath(std::string_view name, const std::string& folder) {
  const std::string file = libraryFileName(name);
  if (isWindowsPath(name)) return findFileNoCase(folder, file);
  const std::size_t sep = name.rfind('/');
  if (sep == std::string_view::npos) return findFileNoCase(folder, file);
  // With folder "/opt/v", "lib/w.dll" gives "/opt/v/lib/w.so", while "/w.dll" keeps the root
  // folder and gives "/w.so".
  std::string own = sep == 0 ? std::string(1, '/') : std::string(name.substr(0, sep));
  if (name.front() != '/') own = joinPath(folder, own);
  return findFileNoCase(own, file);
}

}  // namespace vdn
