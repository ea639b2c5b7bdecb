/*
 * Performs registry and file steps taken once at program start. copyKey walks the machine store's
 * product key depth first through copyLevel inside a TRegUpdate that is committed only after the
 * whole walk. registryHousekeeping first moves the earlier product key, so the later check for
 * "ModLibs" under the product key also sees a moved key. copyExampleFile and startTabIndex are
 * independent helpers.
 */
#include "gui/startup.h"

#include "gui/nvsession.h"
#include "core/os/registry/registry.h"

#include <algorithm>
#include <filesystem>

namespace vdn {

namespace {

void copyLevel(TRegistry& from, TRegistry& to, const std::string& path,
               const std::function<void(const std::string&)>& warn) {
  // A key that cannot be opened for reading is skipped together with its whole subtree.
  if (!from.openKeyReadOnly("\\" + path)) return;
  struct Value {
    std::string name;
    TRegDataType type;
    std::string text;
    int32_t number = 0;
  };
  std::vector<Value> values;
  for (const std::string& name : from.getValueNames()) {
    Value v{name, from.getDataType(name), {}, 0};
    if (v.type == TRegDataType::rdString) v.text = from.readString(name);
    if (v.type == TRegDataType::rdInteger) v.number = from.readInteger(name);
    values.push_back(std::move(v));
  }
  // Values and subkey names are read and the source key closed before the target key is opened.
  const std::vector<std::string> subkeys = from.getKeyNames();
  from.closeKey();
  to.openKey("\\" + path, true);
  for (const Value& v : values) {
    switch (v.type) {
      case TRegDataType::rdString:
        to.writeString(v.name, v.text);
        break;
      case TRegDataType::rdInteger:
        to.writeInteger(v.name, v.number);
        break;
      case TRegDataType::rdBinary:
        warn("Unhandled key type 'rdBinary' in copyKey()");
        break;
      // Binary and any other value types are not copied; only a warning is given.
      default:
        warn("Unhandled key type 'rdUnknown' in copyKey()");
        break;
    }
  }
  to.closeKey();
  // Paths end with a backslash, so each subkey path is path + sub + "\\".
  for (const std::string& sub : subkeys) copyLevel(from, to, path + sub + "\\", warn);
}

}  // namespace

void copyKey(TRegistry& machine, TRegistry& user,
             const std::function<void(const std::string&)>& warn) {
  TRegUpdate update(user);
  copyLevel(machine, user, kProductKey, warn);
  update.commit();
}

void registryHousekeeping(TRegistry& user, TRegistry* machine,
                          const std::function<void(const std::string&)>& warn) {
  const std::string product = std::string("\\") + kProductKey;
  const std::string earlier = std::string("\\") + kEarlierProductKey;
  // Moved only when the product key is absent, so an existing one is never overwritten.
  if (user.keyExists(earlier) && !user.keyExists(product)) user.moveKey(earlier, product, true);
  if (machine && !user.keyExists(product + "ModLibs\\")) copyKey(*machine, user, warn);
}

bool copyExampleFile(const std::string& programDir, TNVSession& session) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(programDir) / "Example.vds";
  const fs::path target = fs::path(session.WorkingPath()) / "Example.vds";
  std::error_code ec;
  // An existing target or a missing source returns false without copying; filesystem errors go to
  // ec instead of throwing.
  if (fs::exists(target, ec) || !fs::exists(source, ec)) return false;
  if (!fs::copy_file(source, target, ec)) return false;
  // The copy is the user's to change, whatever the mode of the program folder's file.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                  ec);
  session.AddHistory(target.string());
  return true;
}

int startTabIndex(int lastUsedTab, int tabCount) {
  if (tabCount <= 0) return -1;
  // Example: lastUsedTab 7 with 5 tabs gives 4, a negative one gives 0, and no tabs gives -1.
  return std::clamp(lastUsedTab, 0, tabCount - 1);
}

}  // namespace vdn
