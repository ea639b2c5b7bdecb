// An engine that plays a script named by the simulation: a simulation named
// "fake_0_0_1" answers the polls of each run with 0, 0, then 1 (and 1 from then on). A script
// holding "REFUSE_RUN" is refused. Each poll reports the start of 1 January 2000 plus one day
// per earlier poll. Each started run writes one line to standard output,
// and a run ending in 3 writes the fatal error into its error log.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
struct Run {
  std::string log;
  std::vector<int> script;
  std::size_t polls = 0;
  bool stopped = false;
};
std::map<intptr_t, Run> gRuns;
intptr_t gNext = 0;

std::string simulationName(const char* sdml) {
  const char* at = std::strstr(sdml, "<simulation");
  if (!at) return {};
  at = std::strstr(at, "name=\"");
  if (!at) return {};
  at += 6;
  const char* end = std::strchr(at, '"');
  return end ? std::string(at, end) : std::string();
}
}  // namespace

EXPORT intptr_t _protCreateProcess() {
  gRuns[++gNext] = Run{};
  return gNext;
}
EXPORT void _protTraceConfig(intptr_t, const char*, bool, bool, bool, bool, bool, double, double) {}
EXPORT void _protLogConfig(intptr_t instance, const char* fileName, bool isOn) {
  auto it = gRuns.find(instance);
  if (it != gRuns.end()) it->second.log = isOn && fileName ? fileName : "";
}
EXPORT int32_t _protBeginRun(intptr_t instance, const char* sdml) {
  auto it = gRuns.find(instance);
  if (it == gRuns.end() || !sdml || std::strstr(sdml, "REFUSE_RUN")) return 0;
  const std::string name = simulationName(sdml);
  if (name.rfind("fake_", 0) != 0) return 0;
  for (std::size_t i = 5; i < name.size(); ++i)
    if (name[i] >= '0' && name[i] <= '9') it->second.script.push_back(name[i] - '0');
  if (it->second.script.empty()) return 0;
  std::printf("fake engine: %s started\n", name.c_str());
  std::fflush(stdout);
  return 1;
}
EXPORT int32_t _protGetToday(intptr_t instance, double* today) {
  auto it = gRuns.find(instance);
  if (it == gRuns.end()) return 255;
  Run& r = it->second;
  if (today) *today = 2451544.5 + static_cast<double>(r.polls);
  if (r.stopped) return 2;
  const int status = r.script[std::min(r.polls, r.script.size() - 1)];
  ++r.polls;
  if (status == 3 && !r.log.empty()) {
    if (FILE* f = std::fopen(r.log.c_str(), "w")) {
      std::fputs("Fatal error in component clock\nThe scripted run failed\n", f);
      std::fclose(f);
    }
  }
  return status;
}
EXPORT void _protEndRun(intptr_t instance) {
  auto it = gRuns.find(instance);
  if (it != gRuns.end()) it->second.stopped = true;
}
EXPORT void _protDestroy(intptr_t instance) { gRuns.erase(instance); }
