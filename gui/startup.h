// What the Verdane program does once at start-up, apart from its windows: the registry
// housekeeping (the earlier product's key moved, the machine-wide settings copied to a user who
// has none) and the example document copied into the working folder.
#pragma once

#include <functional>
#include <string>

namespace vdn {

class TRegistry;
class TNVSession;

inline constexpr const char* kProductKey = "SOFTWARE\\Halvo\\Verdane\\";
inline constexpr const char* kEarlierProductKey = "SOFTWARE\\Halvo\\Cropwell2\\";

// Copies every text and 32-bit integer value and every subkey of the machine store's product
// key into the user's; any other value is skipped and `warn` gets "Unhandled key type
// 'rdBinary' in copyKey()" (or 'rdExpandString', 'rdUnknown').
void copyKey(TRegistry& machine, TRegistry& user,
             const std::function<void(const std::string&)>& warn);

// The housekeeping of a start: the earlier product's key becomes the product key when only it
// exists; then, when the user has no "ModLibs", the machine store is copied. `machine` may be
// null (no machine store).
void registryHousekeeping(TRegistry& user, TRegistry* machine,
                          const std::function<void(const std::string&)>& warn);

// Copies programDir/Example.vds into the working folder and adds it to the history, unless the
// working folder has one already or the program folder none. True when copied.
bool copyExampleFile(const std::string& programDir, TNVSession& session);

// The palette tab to show: the last one used, or the last tab when there are fewer.
int startTabIndex(int lastUsedTab, int tabCount);

}  // namespace vdn
