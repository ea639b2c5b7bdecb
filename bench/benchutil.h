// Run drivers shared by the benchmarks of whole runs.
#pragma once

#include "benchclock.h"
#include "core/dynlib.h"
#include "core/protabi.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace vdn::bench {

inline double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// One run of an SDML text through prot.so's entry points, as the engine binding drives it but
// with a tight poll; the CPU seconds the process used for it, or -1 when it did not finish.
inline double runThroughEngine(const std::string& sdml, const std::string& errorLog) {
  DynLib prot(std::string(VDN_BIN_DIR) + "/prot.so");
  auto create = prot.function<TProtCreateProcessFn>("_protCreateProcess");
  auto log = prot.function<TProtLogConfigFn>("_protLogConfig");
  auto beginRun = prot.function<TProtBeginRunFn>("_protBeginRun");
  auto getToday = prot.function<TProtGetTodayFn>("_protGetToday");
  auto destroy = prot.function<TProtDestroyFn>("_protDestroy");
  const double t0 = cpuNow();
  const intptr_t h = create();
  log(h, errorLog.c_str(), true);
  beginRun(h, sdml.c_str());
  int status = PROT_RUNNING;
  double today = 0;
  while ((status = getToday(h, &today)) == PROT_RUNNING)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  destroy(h);
  const double secs = cpuSince(t0);
  return status == PROT_FINISHED ? secs : -1;
}

}  // namespace vdn::bench
