// INI files: any bytes read as sections and keys without a crash, and a file the reader took
// is written back so that a second reading finds every entry unchanged.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/os/registry/inifile.h"

namespace {

using Entries = std::map<std::pair<std::string, std::string>, std::string>;

// Gathers every section and key the reader lists into one map keyed by (section, key), so two
// readings can be compared entry by entry; a key listed twice in a section keeps a single value,
// the one readString gives.
Entries readAll(const vdn::TIniFile& ini) {
  Entries all;
  for (const auto& s : ini.readSections())
    for (const auto& k : ini.readSection(s)) all[{s, k}] = ini.readString(s, k, "");
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The folder is made once per process and reused, and each input truncates and overwrites the
  // same file, so nothing from a previous input remains.
  static const std::string folder = vdn::makePrivateTempSubfolder("inifile");
  const std::string file = folder + "fuzz.ini";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    vdn::TIniFile ini(file);
    const Entries before = readAll(ini);
    // The numeric and Boolean readers run over every entry's text with defaults; only their not
    // crashing matters, so the results are dropped.
    for (const auto& [name, value] : before) {
      (void)ini.readInteger(name.first, name.second, 7);
      (void)ini.readBool(name.first, name.second, false);
    }
    ini.writeString("fuzz", "written", "1");
    // A second reader on the same path sees only what the first one has put into the file by now.
    vdn::TIniFile again(file);
    Entries after = readAll(again);
    // If the file already held this entry, a different value is tolerated here.
    if (again.readString("fuzz", "written", "") != "1" && !before.count({"fuzz", "written"}))
      __builtin_trap();
    for (const auto& [name, value] : before) {
      // The written entry is skipped, ignoring case; every other entry must read back unchanged,
      // and the unusual default makes a lost key differ from any ordinary value.
      if (vdn::sameTextIgnoringCase(name.first, "fuzz") &&
          vdn::sameTextIgnoringCase(name.second, "written"))
        continue;
      if (again.readString(name.first, name.second, "\x01missing") != value) __builtin_trap();
    }
  } catch (const vdn::TIniFileError&) {
  }
  return 0;
}
