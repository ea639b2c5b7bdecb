// Scratch folders and a registry of the test's own for the parameter-set tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/osinterface.h"

namespace vdn::testing {

// A folder of its own in the temp folder, removed with everything in it.
class TScratchDir {
 public:
  TScratchDir() {
    std::string t = TOSInterface::getTempFilesDir() + "vdn_params_XXXXXX";
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    FPath = t;
  }
  ~TScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;
  const std::string& path() const { return FPath; }
  std::string file(const std::string& name) const { return FPath + "/" + name; }
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }

 private:
  std::string FPath;
};

// Points the registry at a store in a scratch folder for the life of the object.
class TRegistryScope {
 public:
  TRegistryScope() : FStore(FDir.file("registry.xml")) {
    const char* old = std::getenv("VERDANE_REGISTRY_FILE");
    FHad = old != nullptr;
    if (old) FOld = old;
    ::setenv("VERDANE_REGISTRY_FILE", FStore.c_str(), 1);
  }
  ~TRegistryScope() {
    if (FHad)
      ::setenv("VERDANE_REGISTRY_FILE", FOld.c_str(), 1);
    else
      ::unsetenv("VERDANE_REGISTRY_FILE");
  }
  TRegistryScope(const TRegistryScope&) = delete;
  TRegistryScope& operator=(const TRegistryScope&) = delete;
  const std::string& store() const { return FStore; }
  const TScratchDir& dir() const { return FDir; }

 private:
  TScratchDir FDir;
  std::string FStore;
  std::string FOld;
  bool FHad = false;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace vdn::testing
