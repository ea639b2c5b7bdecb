// The supplement tests read the registry: each process gets a store of its own, empty at first,
// so the user's settings never reach the tests.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/osinterface.h"
#include "farmsystem/params/woldparam.h"
#include "core/os/registry/registry.h"

namespace vdn::testing {

// The scratch folder of this test process, made on first use, with the registry pointed at it.
inline const std::string& suppScratch() {
  static const std::string dir = [] {
    std::string d = makePrivateTempSubfolder("supp_tests_");
    ::setenv("VERDANE_REGISTRY_FILE", (d + "registry.xml").c_str(), 1);
    return d;
  }();
  return dir;
}

inline std::string writeScratchFile(const std::string& name, const std::string& bytes) {
  const std::string path = suppScratch() + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return path;
}

// Names a table file as the registry's override ("" removes it).
inline void setRegistryTable(const std::string& path) {
  suppScratch();
  TRegistry reg;
  reg.openKey(PARAM_REG_KEY, true);
  reg.writeString("supplib", path);
}

// Sets LANG for one scope and puts back what was there.
class LangScope {
 public:
  explicit LangScope(const char* lang) {
    const char* old = std::getenv("LANG");
    FHad = old != nullptr;
    if (old) FOld = old;
    ::setenv("LANG", lang, 1);
  }
  ~LangScope() {
    if (FHad)
      ::setenv("LANG", FOld.c_str(), 1);
    else
      ::unsetenv("LANG");
  }
  LangScope(const LangScope&) = delete;
  LangScope& operator=(const LangScope&) = delete;

 private:
  std::string FOld;
  bool FHad = false;
};

}  // namespace vdn::testing
