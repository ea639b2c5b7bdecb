// Drives prot.so through its entry points the way the engine binding does, for the engine's
// tests and the end-to-end runs.
#pragma once

#include "core/dynlib.h"
#include "core/protabi.h"

#include <link.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vdn::enginetest {

// A file that cannot be opened reads as an empty string rather than an error, so a log that was
// never written gives no notes.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits on newlines only, so any carriage return stays in the line. A last line without a newline
// is still kept, and a trailing newline adds no empty line.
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
  // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer. On failure the
  // constructor throws, so a TempDir that exists always has a created folder.
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "vdnengXXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path = t;
  }
  // The error_code overload keeps the destructor from throwing when removal fails.
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // Only joins the names; no file is created.
  std::string file(const std::string& name) const { return path + "/" + name; }
  std::string path;
};

// Whether a library whose file name ends in `name` is loaded in this process.
inline bool libraryLoaded(const std::string& name) {
  // dl_iterate_phdr takes a plain function pointer, so the captureless lambda gets the name and
  // the result through this struct and the void* argument.
  struct Ctx {
    const std::string* name;
    bool found;
  } ctx{&name, false};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* c = static_cast<Ctx*>(data);
        // The main program's entry can have an empty or null name; null is read as empty. A plain
        // suffix match means "prot.so" also matches "/lib/myprot.so".
        const std::string path = info->dlpi_name ? info->dlpi_name : "";
        if (path.size() >= c->name->size() &&
            path.compare(path.size() - c->name->size(), c->name->size(), *c->name) == 0)
          c->found = true;
        // Returning 0 keeps the walk going over every loaded object.
        return 0;
      },
      &ctx);
  return ctx.found;
}

// The notes of one component, in order, without its name in front.
inline std::vector<std::string> notesOf(const std::string& logFile, const std::string& comp) {
  std::vector<std::string> out;
  // The prefix matches the "name: text" form that rawcomp's note writes. For comp "a", the line
  // "a: init 1" gives "init 1", while "ab: x" is skipped because it does not start with "a: ".
  const std::string prefix = comp + ": ";
  for (const auto& l : lines(readFile(logFile)))
    if (l.rfind(prefix, 0) == 0) out.push_back(l.substr(prefix.size()));
  return out;
}

// True only when a whole note equals text exactly.
inline bool has(const std::vector<std::string>& notes, const std::string& text) {
  return std::find(notes.begin(), notes.end(), text) != notes.end();
}

// Keeps the notes that start with head, in order.
inline std::vector<std::string> matching(const std::vector<std::string>& notes,
                                         const std::string& head) {
  std::vector<std::string> out;
  for (const auto& n : notes)
    if (n.rfind(head, 0) == 0) out.push_back(n);
  return out;
}

// A component element of the raw test library; `script` lines go in its init data.
inline std::string rawComponent(const std::string& name, const std::string& logFile,
                                const std::string& script, const std::string& children = "",
                                const std::string& active = "T") {
  // A non-empty children string makes the element a system, with the children nested inside it.
  // The init data always starts with the log line, so every raw component notes to logFile.
  const std::string tag = children.empty() ? "component" : "system";
  return "<" + tag + " name=\"" + name + "\" active=\"" + active + "\" class=\"raw\">" +
         "<executable name=\"" VDN_RAWCOMP "\" version=\"1\"/>" + "<initdata><![CDATA[\nlog " +
         logFile + "\n" + script + "\n]]></initdata>" + children + "</" + tag + ">";
}

inline std::string simulationDocument(const std::string& components) {
  return "<simulation name=\"test\"><sdmlversion>1.0</sdmlversion>" + components + "</simulation>";
}

// The time server "clock" with the given init values (an empty one is left out).
inline std::string clockComponent(const std::string& start, const std::string& finish,
                                  const std::string& step = "1", const std::string& unit = "day") {
  // An empty value gives no init element at all.
  auto init = [](const char* name, const char* kind, const std::string& v) {
    return v.empty() ? std::string()
                     : "<init name=\"" + std::string(name) + "\" kind=\"" + kind + "\"><val>" + v +
                           "</val></init>";
  };
  return "<component name=\"clock\" active=\"T\" class=\"time server\"><executable "
         "name=\"Horolan.dll\" "
         "version=\"1.1\"/><initdata><![CDATA[<initsection>" +
         init("start", "string", start) + init("finish", "string", finish) +
         init("timestep", "integer4", step) + init("timeunit", "string", unit) +
         "</initsection>]]></initdata></component>";
}

// The sequencer with (event, order) entries.
inline std::string sequencerComponent(const std::vector<std::pair<std::string, int>>& entries) {
  std::string s =
      "<component name=\"sequencer\" active=\"T\" class=\"sequencer\"><executable "
      "name=\"sequencer.dll\" version=\"1\"/><initdata><![CDATA[<initsection>";
  // With no entries the init section stays empty, with no sequence element.
  if (!entries.empty()) {
    s += "<init name=\"sequence\" array=\"T\">";
    for (const auto& [event, order] : entries)
      s += "<element><field name=\"event\" kind=\"string\"><val>" + event +
           "</val></field><field name=\"order\" kind=\"integer4\"><val>" + std::to_string(order) +
           "</val></field></element>";
    s += "</init>";
  }
  return s + "</initsection>]]></initdata></component>";
}

struct RunResult {
  // -1 until the run ends. run sets -2 when the 60-second deadline passes.
  int status = -1;
  std::vector<double> dates;  // every distinct date seen while status was 0
  double lastDate = 0;
  uint64_t messages = 0;  // the messages the engine routed, once the run has ended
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
    messageCount = lib.function<TProtMessageCountFn>("_protMessageCount");
  }

  // One whole run: create, configure, begin, poll until the status leaves 0, destroy.
  // With stopAfterPolls > 0, _protEndRun is called after that many polls while running.
  RunResult run(const std::string& sdml, const std::string& errorLog,
                const std::string& traceFile = "", bool fullMsgs = false, int stopAfterPolls = 0,
                double traceStart = 0, double traceEnd = 0) {
    RunResult r;
    // A handle of zero or less counts as a failed create.
    const intptr_t h = create();
    if (h <= 0) throw std::runtime_error("no engine process");
    trace(h, traceFile.c_str(), !traceFile.empty(), true, fullMsgs, true, false, traceStart,
          traceEnd);
    log(h, errorLog.c_str(), !errorLog.empty());
    beginRun(h, sdml.c_str());
    // When the deadline passes, the run is ended and given status -2, and the handle is still
    // destroyed below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int polls = 0;
    for (;;) {
      double d = 0;
      const int s = getToday(h, &d);
      // The first non-running status ends the loop, and the date read with it becomes lastDate.
      if (s != PROT_RUNNING) {
        r.status = s;
        r.lastDate = d;
        break;
      }
      // Only nonzero dates are kept, and only a change from the previous entry is added: polls
      // that read 1,1,2,2,1 record 1,2,1.
      if (d > 0 && (r.dates.empty() || r.dates.back() != d)) r.dates.push_back(d);
      // Because of the short-circuit, polls is counted only when stopAfterPolls is positive, and
      // _protEndRun is called once, at exactly that count; polling then goes on until the engine
      // reports a status other than running.
      if (stopAfterPolls > 0 && ++polls == stopAfterPolls) endRun(h);
      if (std::chrono::steady_clock::now() > deadline) {
        endRun(h);
        r.status = -2;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The count is read before _protDestroy, while the handle is still in use.
    r.messages = messageCount(h);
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
  TProtMessageCountFn messageCount;
};

}  // namespace vdn::enginetest
