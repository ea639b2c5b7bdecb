// The engine's entry points: a table of engine processes by handle.
#include "core/protabi.h"

#include "standins/engine/engine.h"

#include <map>
#include <memory>
#include <mutex>

// Exports each entry point as an unmangled C symbol that stays visible from the shared library.
#define PROT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vdn::TSimEngine;

// gMutex guards both gProcesses and gLastHandle.
std::mutex gMutex;
// Each engine is held by shared_ptr, so a call that got it from find keeps it alive even if
// _protDestroy removes it meanwhile.
std::map<intptr_t, std::shared_ptr<TSimEngine>> gProcesses;
// Handles count up from 1 and are never reused, so 0 never names a process and can report a failed
// create.
intptr_t gLastHandle = 0;

// The lock covers only the lookup; the engine call made with the returned pointer runs unlocked.
std::shared_ptr<TSimEngine> find(intptr_t h) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gProcesses.find(h);
  return it == gProcesses.end() ? nullptr : it->second;
}

}  // namespace

PROT_EXPORT intptr_t _protCreateProcess() {
  try {
    // The engine is built before the lock is taken. Any exception, such as a failed allocation,
    // makes the call return 0.
    auto e = std::make_shared<TSimEngine>();
    std::lock_guard<std::mutex> lock(gMutex);
    const intptr_t h = ++gLastHandle;
    gProcesses.emplace(h, std::move(e));
    return h;
  } catch (...) {
    return 0;
  }
}

PROT_EXPORT void _protTraceConfig(intptr_t instance, const char* fileName, bool isOn, bool useNames,
                                  bool fullMsgs, bool connections, bool showTimes,
                                  double startTrace, double endTrace) {
  // An unknown handle is ignored, and a null fileName becomes an empty string.
  if (auto e = find(instance)) {
    vdn::TTraceSettings s;
    s.fileName = fileName ? fileName : "";
    s.isOn = isOn;
    s.useNames = useNames;
    s.fullMsgs = fullMsgs;
    s.connections = connections;
    s.showTimes = showTimes;
    s.startJD = startTrace;
    s.endJD = endTrace;
    e->configureTrace(std::move(s));
  }
}

PROT_EXPORT void _protLogConfig(intptr_t instance, const char* fileName, bool isOn) {
  if (auto e = find(instance)) e->configureLog(fileName ? fileName : "", isOn);
}

PROT_EXPORT int32_t _protBeginRun(intptr_t instance, const char* script) {
  auto e = find(instance);
  // An unknown handle, a null script, a false result from begin or an exception all return 0.
  if (!e || !script) return 0;
  try {
    return e->begin(script) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

PROT_EXPORT int32_t _protGetToday(intptr_t instance, double* today) {
  auto e = find(instance);
  double jd = 0;
  // An unknown handle has no run: report it ended so that the caller stops polling.
  const int32_t status = e ? e->status(jd) : PROT_FATAL;
  // today may be null. For an unknown handle it is set to 0.
  if (today) *today = jd;
  return status;
}

PROT_EXPORT void _protEndRun(intptr_t instance) {
  if (auto e = find(instance)) e->requestEnd();
}

PROT_EXPORT void _protDestroy(intptr_t instance) {
  std::shared_ptr<TSimEngine> e;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gProcesses.find(instance);
    if (it == gProcesses.end()) return;
    // The entry is taken out under the lock, but shutdown runs after the lock is released, so
    // other handles' calls are not held up. The engine is freed when the last shared_ptr to it
    // goes.
    e = std::move(it->second);
    gProcesses.erase(it);
  }
  e->shutdown();
}

// Not part of the engine's contract: the number of messages routed, known once the run has
// ended (0 before). Used by the benchmarks.
PROT_EXPORT uint64_t _protMessageCount(intptr_t instance) {
  auto e = find(instance);
  // An unknown handle also gives 0.
  return e ? e->messagesRouted() : 0;
}
