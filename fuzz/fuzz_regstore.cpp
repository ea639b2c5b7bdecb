// The settings store: any bytes as the store file are read as a key tree or refused with the
// store's own error; a tree that reads is written back so that a second reading finds it whole.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "core/osinterface.h"
#include "core/os/registry/registry.h"

namespace {

// Every key path and value below the current key, with its type and contents, as one text.
void walk(vdn::TRegistry& reg, const std::string& path, std::string& out, int depth) {
  if (depth > 64) return;
  for (const auto& v : reg.getValueNames()) {
    out += path + "|" + v + "=";
    switch (reg.getDataType(v)) {
      case vdn::TRegDataType::rdString:
        out += "s:" + reg.readString(v);
        break;
      case vdn::TRegDataType::rdInteger:
        out += "i:" + std::to_string(reg.readInteger(v));
        break;
      case vdn::TRegDataType::rdBinary: {
        const auto bytes = reg.readBinaryData(v);
        out += "b:" + std::string(bytes.begin(), bytes.end());
        break;
      }
      default:
        out += "?";
        break;
    }
    out += "\n";
  }
  for (const auto& k : reg.getKeyNames()) {
    const std::string sub = path + "\\" + k;
    if (!reg.openKey(sub, false)) continue;
    walk(reg, sub, out, depth + 1);
  }
}

std::string readTree(vdn::TRegistry& reg) {
  std::string out;
  if (reg.openKey("\\", false)) walk(reg, "", out, 0);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = vdn::makePrivateTempSubfolder("regstore");
  const std::string file = folder + "registry.xml";
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::string before;
  try {
    vdn::TRegistry reg(file);
    before = readTree(reg);
    if (!reg.openKey("\\Fuzz", true)) __builtin_trap();
    reg.writeString("Written", "1");
  } catch (const vdn::TRegistryError&) {
    return 0;
  }
  vdn::TRegistry again(file);
  std::string after = readTree(again);
  // The written value is the only change (a store that held one already is not compared).
  const std::string mark = "\\Fuzz|Written=s:1\n";
  const auto at = after.find(mark);
  if (at == std::string::npos) __builtin_trap();
  if (before.find("\\Fuzz|Written=") != std::string::npos) return 0;
  after.erase(at, mark.size());
  if (after != before) __builtin_trap();
  return 0;
}
