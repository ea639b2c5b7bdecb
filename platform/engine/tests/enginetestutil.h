// Drives prot.so through its entry points the way the engine binding does, for the engine's
// tests and the end-to-end runs.
#pragma once

#include "core/dynlib.h"
#include "platform/engine/prot.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <link.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vdn::enginetest {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

// A temporary folder removed with its files.
class TempDir {
public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "vdnengXXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path = t;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Whether a library whose file name ends in `name` is loaded in this process.
inline bool libraryLoaded(const std::string& name) {
  struct Ctx {
    const std::string* name;
    bool found;
  } ctx{&name, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* c = static_cast<Ctx*>(data);
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        if (path.size() >= c->name->size() &&
            path.compare(path.size() - c->name->size(), c->name->size(), *c->name) == 0)
          c->found = true;
        return 0;
      },
      &ctx);
  return ctx.found;
}

struct RunResult {
  int status = -1;
  std::vector<double> dates;  // every distinct date seen while status was 0
  double lastDate = 0;
};

class Prot {
public:
  Prot() : lib(std::string(VDN_BIN_DIR) + "/prot.so") {
    create = lib.function<TProtCreateProcessFn>("_protCreateProcess");
    trace = lib.function<TProtTraceConfigFn>("_protTraceConfig");
    log = lib.function<TProtLogConfigFn>("_protLogConfig");
    beginRun = lib.function<TProtBeginRunFn>("_protBeginRun");
    getToday = lib.function<TProtGetTodayFn>("_protGetToday");
    endRun = lib.function<TProtEndRunFn>("_protEndRun");
    destroy = lib.function<TProtDestroyFn>("_protDestroy");
  }

  // One whole run: create, configure, begin, poll until the status leaves 0, destroy.
  // With stopAfterPolls > 0, _protEndRun is called after that many polls while running.
  RunResult run(const std::string& sdml, const std::string& errorLog, const std::string& traceFile = "",
                bool fullMsgs = false, int stopAfterPolls = 0, double traceStart = 0, double traceEnd = 0) {
    RunResult r;
    const intptr_t h = create();
    if (h <= 0) throw std::runtime_error("no engine process");
    trace(h, traceFile.c_str(), !traceFile.empty(), true, fullMsgs, true, false, traceStart, traceEnd);
    log(h, errorLog.c_str(), !errorLog.empty());
    beginRun(h, sdml.c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int polls = 0;
    for (;;) {
      double d = 0;
      const int s = getToday(h, &d);
      if (s != PROT_RUNNING) {
        r.status = s;
        r.lastDate = d;
        break;
      }
      if (d > 0 && (r.dates.empty() || r.dates.back() != d)) r.dates.push_back(d);
      if (stopAfterPolls > 0 && ++polls == stopAfterPolls) endRun(h);
      if (std::chrono::steady_clock::now() > deadline) {
        endRun(h);
        r.status = -2;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    destroy(h);
    return r;
  }

  DynLib lib;
  TProtCreateProcessFn create;
  TProtTraceConfigFn trace;
  TProtLogConfigFn log;
  TProtBeginRunFn beginRun;
  TProtGetTodayFn getToday;
  TProtEndRunFn endRun;
  TProtDestroyFn destroy;
};

}  // namespace vdn::enginetest
