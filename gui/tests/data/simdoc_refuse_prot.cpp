// An engine that creates processes but refuses every run, writing its reason into the error
// log it was configured with. It counts what was left alive, so a test can see that the caller
// destroyed the process it refused.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
std::map<intptr_t, std::string> gLogs;
intptr_t gNext = 0;
}  // namespace

EXPORT intptr_t _protCreateProcess() {
  gLogs[++gNext] = "";
  return gNext;
}
EXPORT void _protTraceConfig(intptr_t, const char*, bool, bool, bool, bool, bool, double, double) {}
EXPORT void _protLogConfig(intptr_t instance, const char* fileName, bool isOn) {
  if (gLogs.count(instance) && isOn && fileName) gLogs[instance] = fileName;
}
EXPORT int32_t _protBeginRun(intptr_t instance, const char*) {
  auto it = gLogs.find(instance);
  if (it != gLogs.end() && !it->second.empty()) {
    if (FILE* f = std::fopen(it->second.c_str(), "w")) {
      std::fputs("Checking the script\nNo licence for this engine on this machine\n", f);
      std::fclose(f);
    }
  }
  return 0;
}
EXPORT int32_t _protGetToday(intptr_t, double* today) {
  if (today) *today = 0;
  return 0;  // "running" for ever: a caller that polls a refused run never ends
}
EXPORT void _protEndRun(intptr_t) {}
EXPORT void _protDestroy(intptr_t instance) { gLogs.erase(instance); }
EXPORT int32_t simdocRefuseLiveProcesses() { return static_cast<int32_t>(gLogs.size()); }
