// Shared libraries loaded at run time: an owning handle over dlopen/dlsym, and the one place
// that maps the system's library names ("weather.dll", "C:\x\weather.dll") to files here.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vdn {

// A library that cannot be loaded ("Unable to load DLL " + path + ": " + loader detail) or a
// function that is not there ("Unable to link to function " + name).
class DynLibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DynLib {
 public:
  DynLib() = default;
  // Loads with RTLD_NOW | RTLD_LOCAL, so libraries never bind to each other's copy of core.
  // A path without "/" is searched on the loader's path. Throws DynLibError.
  explicit DynLib(const std::string& path);
  ~DynLib();
  DynLib(DynLib&& other) noexcept;
  DynLib& operator=(DynLib&& other) noexcept;
  DynLib(const DynLib&) = delete;
  DynLib& operator=(const DynLib&) = delete;

  bool isLoaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  void* handle() const { return handle_; }
  // Unloads now (also done by the destructor).
  void unload();

  // The symbol's address or nullptr; with tryUnderscore "_" + name is tried first.
  void* findSymbol(const std::string& name, bool tryUnderscore = false) const;
  // As findSymbol, but a missing symbol throws DynLibError("Unable to link to function " + name).
  void* symbol(const std::string& name, bool tryUnderscore = false) const;
  template <class Fn>
  Fn function(const std::string& name, bool tryUnderscore = false) const {
    return reinterpret_cast<Fn>(symbol(name, tryUnderscore));
  }

 private:
  void* handle_ = nullptr;
  std::string path_;
};

// File name of a library as the system names it: any folder in front ("\" or "/") is
// dropped, ".dll" (any case) becomes ".so", a name without extension gets ".so", any other
// extension stays. "C:\Program Files\Verdane\weather.dll" -> "weather.so".
std::string libraryFileName(std::string_view name);

// folder + "/" + fileName when that exists; else the entry of folder whose name equals
// fileName ignoring ASCII case; else folder + "/" + fileName (for the error text).
// An empty folder gives fileName unchanged.
std::string findFileNoCase(const std::string& folder, const std::string& fileName);

// Path to load for a library named in a document or by the system. A Windows path ("\" or a
// drive letter) or a bare name resolves to libraryFileName(name) in folder; a name with a
// Linux folder keeps it (a relative one below folder). An empty folder with a bare name
// leaves the search to the loader.
std::string resolveLibraryPath(std::string_view name, const std::string& folder);

}  // namespace vdn
