// Whole simulation documents through the engine's entry points: random trees of the real
// component libraries (time server, sequencer, output, weather, and libraries that are missing
// or no components), with random names, flags and init values. No input may crash the engine or
// leave a run that cannot be ended; runs that simply go on are ended by a step budget here.
#include "core/dynlib.h"
#include "core/osinterface.h"
#include "core/protabi.h"

#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Polls of a run before the harness ends it, and how long an ended run may take to stop.
constexpr int kStepBudget = 400;
// The 400 polls are at least 250 microseconds apart, so a run gets at least a tenth of a second
// before the harness ends it.
constexpr auto kStopLimit = std::chrono::seconds(20);

// The fuzzer keeps counters inside every instrumented library: the libraries a run opens and
// closes must stay mapped, so each is held open here once for the whole session.
bool holdLibraries() {
  // RTLD_NODELETE keeps each library mapped even after the engine's own dlclose; a missing library
  // aborts with dlerror's text, so the session stops rather than fuzzing without it.
  for (const char* name :
       {"prot.so", "tlwrapper.so", "Horolan.so", "sequencer.so", "output.so", "weather.so"})
    if (!::dlopen((std::string(VDN_BIN_DIR) + "/" + name).c_str(),
                  RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {
      std::fprintf(stderr, "%s\n", ::dlerror());
      std::abort();
    }
  // Returns a value only so that it can initialise Engine::held.
  return true;
}

// Members initialise in declaration order: held runs holdLibraries before prot.so is opened and
// its entry points are looked up.
struct Engine {
  bool held = holdLibraries();
  vdn::DynLib lib{std::string(VDN_BIN_DIR) + "/prot.so"};
  TProtCreateProcessFn create = lib.function<TProtCreateProcessFn>("_protCreateProcess");
  TProtTraceConfigFn trace = lib.function<TProtTraceConfigFn>("_protTraceConfig");
  TProtLogConfigFn log = lib.function<TProtLogConfigFn>("_protLogConfig");
  TProtBeginRunFn begin = lib.function<TProtBeginRunFn>("_protBeginRun");
  TProtGetTodayFn today = lib.function<TProtGetTodayFn>("_protGetToday");
  TProtEndRunFn endRun = lib.function<TProtEndRunFn>("_protEndRun");
  TProtDestroyFn destroy = lib.function<TProtDestroyFn>("_protDestroy");
};

// A folder of this harness's own, with one small SILO file and a folder posing as a file.
struct Place {
  std::string dir;
  std::string silo, folder;
  Place() {
    std::string t = vdn::TOSInterface::getTempFilesDir() + "/enginedocXXXXXX";
    // mkdtemp fills in the XXXXXX to make a new private folder; without it the harness cannot run.
    if (!::mkdtemp(t.data())) std::abort();
    dir = t;
    silo = dir + "/w.txt";
    // A directory named like a file, so a component given it as a database or weather file meets a
    // path it cannot open as a file.
    folder = dir + "/folder.txt";
    ::mkdir(folder.c_str(), 0700);
    // A small SILO text: header lines and three days, the last row ending without a line break.
    std::ofstream(silo, std::ios::binary)
        << "\"17701231\" 365 31/12/1770  -99.9 0  -99.9 0    0.0 0    0.0 0   0.0 0   0.0 0  0.0   "
           "0.0\r\n"
           "\" * Data Drill for Lat, Long: -27.50 151.25   Sample drill\"\r\n"
           "Date       Day Date2      T.Max Smx T.Min Smn Rain   Srn  Evap Sev Radn   Ssl VP    "
           "Svp RHmaxT RHminT\r\n"
           "(yyyymmdd)  () (dd/mm/yyyy)  (oC)  ()  (oC)  ()   (mm)  ()  (mm)  () (MJ/m2) () (hPa) "
           "()   (%)   (%)\r\n"
           "20000101   1 01/01/2000  31.0 0  18.5 0    0.0 0    8.2 0  27.1 0  19.0 0  45.0  "
           "80.0\r\n"
           "20000102   2 02/01/2000  32.5 0  19.0 0   12.4 0    7.9 0  25.3 0  21.0 0  50.0  "
           "85.0\r\n"
           "20000103   3 03/01/2000  29.0 0  17.5 0    3.0 0    6.1 0  22.0 0  20.0 0  55.0  9";
  }
};

class DocumentMaker {
 public:
  DocumentMaker(FuzzedDataProvider& in, const Place& place) : in_(in), place_(place) {}

  std::string document() {
    // Three choices in four give the real root name.
    std::string root = pick({"simulation", "simulation", "simulation", "simulatoin"});
    return "<?xml version=\"1.0\"?>\n<" + root + " name=\"fuzz\"><sdmlversion>1.0</sdmlversion>" +
           children(0) + "</" + root + ">\n";
  }

 private:
  std::string pick(std::initializer_list<const char*> choices) {
    // Once the input runs out, FuzzedDataProvider gives the range's minimum, so the first choice
    // becomes the default.
    const auto i = in_.ConsumeIntegralInRange<std::size_t>(0, choices.size() - 1);
    return *(choices.begin() + i);
  }
  // Mostly a chosen text, sometimes a few bytes of the input itself.
  std::string value(std::initializer_list<const char*> choices) {
    // One call in eight takes up to 24 bytes of the input instead.
    if (in_.ConsumeIntegralInRange(0, 7) == 0) return escape(in_.ConsumeRandomLengthString(24));
    return pick(choices);
  }
  static std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
      switch (c) {
        case '<':
          out += "&lt;";
          break;
        case '&':
          out += "&amp;";
          break;
        // A ']' written as a character reference can never form "]]>", which would end the CDATA
        // section holding the init data early.
        case ']':
          out += "&#93;";
          break;
        // NUL is dropped because the document reaches the engine as a C string and would be cut
        // there.
        case '\0':
          break;
        default:
          out += c;
      }
    }
    return out;
  }
  static std::string init(const std::string& name, const std::string& kind, const std::string& v) {
    return "<init name=\"" + name + "\" kind=\"" + kind + "\"><val>" + v + "</val></init>";
  }

  std::string children(int depth) {
    std::string out;
    // There are no children below depth 2, and the top level asks for at least one component.
    // count_ caps a document at 10 components, and the loop stops when the input is used up.
    const int n = depth > 2 ? 0 : in_.ConsumeIntegralInRange(depth == 0 ? 1 : 0, 5);
    for (int i = 0; i < n && count_ < 10 && in_.remaining_bytes() > 0; ++i) out += component(depth);
    return out;
  }

  std::string component(int depth) {
    ++count_;
    // 0 to 3 pick the Horolan, sequencer, output and weather libraries; 4 a library with no
    // component, 5 a missing one, 6 an executable name of "none" or empty.
    const int kind = in_.ConsumeIntegralInRange(0, 6);
    const std::string name =
        value({"clock", "sequencer", "out", "weather", "sys", "Clock", "out", ""});
    const std::string active = pick({"T", "T", "T", "F", "t", "yes"});
    std::string exe, data;
    switch (kind) {
      case 0:
        exe = "Horolan.dll";
        // Each init mixes valid values with empty, out-of-range and impossible ones, such as
        // 2001/02/29, month 13, a step of 0 or "x".
        data =
            init("start", "string",
                 value({"2000/01/01", "1995 10 9", "2000/01/01 12:30", "1582/10/03", "9999/12/30",
                        "", "2001/02/29"})) +
            init(
                "finish", "string",
                value({"2000/01/03", "2000/01/01", "1999/12/31", "9999/12/31", "", "2000/13/01"})) +
            init("timestep", "integer4", value({"1", "1", "2", "0", "-1", "10000", "x"})) +
            init("timeunit", "string",
                 value({"day", "day", "month", "year", "hour", "fortnight", ""}));
        break;
      case 1: {
        exe = "sequencer.dll";
        data = "<init name=\"sequence\" array=\"T\">";
        // Zero to four sequence entries, their order fields 0, 1, 2, ... in turn.
        const int events = in_.ConsumeIntegralInRange(0, 4);
        for (int e = 0; e < events; ++e)
          data += "<element><field name=\"event\" kind=\"string\"><val>" +
                  value({"clock.update_time", "clock.update_time", "out.update_outputs",
                         "weather.update_weather", "clock.tick", "nosuch.go", "update_time", ""}) +
                  "</val></field><field name=\"order\" kind=\"integer4\"><val>" +
                  std::to_string(e) + "</val></field></element>";
        data += "</init>";
        break;
      }
      case 2:
        exe = "output.dll";
        data = init("dbname", "string",
                    value({"a.db", "a.db", "b.db", "folder.txt", "", "/nonexistent/dir/x.db"})) +
               init("runid", "integer4", value({"1", "2", "0", "70000"})) +
               init("kind", "string", value({"MS Access", "MS Access", "HDF", ""})) +
               init("intervalunit", "string", value({"day", "month", "fortnight"})) +
               "<init name=\"outputs\" array=\"T\"><element><field name=\"varname\" "
               "kind=\"string\"><val>" +
               value({"clock.day", "clock.year", "nosuch.x", ":bad", "weather.maxt"}) +
               "</val></field><field name=\"alias\" kind=\"string\"><val></val></field><field "
               "name=\"aggreg\" "
               "kind=\"string\"><val>" +
               value({"", "sum", "ave", "weird"}) +
               "</val></field><field name=\"decplaces\" "
               "kind=\"integer4\"><val>1</val></field></element></init>";
        // Databases go in the harness's folder only.
        data = replaceAll(data, "<val>a.db", "<val>" + place_.dir + "/a.db");
        data = replaceAll(data, "<val>b.db", "<val>" + place_.dir + "/b.db");
        data = replaceAll(data, "<val>folder.txt", "<val>" + place_.folder);
        break;
      case 3:
        exe = "weather.dll";
        data = init("source", "string", value({"silo", "silo", "climora", ""})) +
               init("filename", "string", pick({"w", "w", "folder", "missing"}));
        // Matching through the closing "<" replaces only a value that is exactly "w"; "folder" and
        // "missing" likewise become the directory and an absent file in the harness folder.
        data = replaceAll(data, "<val>w<", "<val>" + place_.silo + "<");
        data = replaceAll(data, "<val>folder<", "<val>" + place_.folder + "<");
        data = replaceAll(data, "<val>missing<", "<val>" + place_.dir + "/missing.txt<");
        break;
      case 4:
        exe = "tlwrapper.dll";
        break;  // a library that holds no component
      case 5:
        exe = "nosuch.dll";
        break;
      default:
        exe = pick({"none", ""});
        break;
    }
    const std::string kids = children(depth + 1);
    // A component with children is written as a system.
    const std::string tag = kids.empty() ? "component" : "system";
    // The init data sits in a CDATA section, which is why escape keeps input bytes from forming
    // "]]>".
    return "<" + tag + " name=\"" + name + "\" active=\"" + active + "\"><executable name=\"" +
           exe + "\" version=\"1\"/><initdata><![CDATA[<initsection>" + data +
           "</initsection>]]></initdata>" + kids + "</" + tag + ">";
  }

  static std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
      s.replace(p, from.size(), to);
    return s;
  }

  FuzzedDataProvider& in_;
  const Place& place_;
  int count_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Made once per process: the libraries stay loaded and the folder is reused by every input.
  static Engine engine;
  static Place place;
  FuzzedDataProvider in(data, size);
  const std::string doc = DocumentMaker(in, place).document();

  const intptr_t h = engine.create();
  // A handle of 0 or less is taken as a broken setup, and the session stops.
  if (h <= 0) std::abort();
  const std::string log = place.dir + "/errors.log";
  // Tracing is configured with an empty name and every flag false, and the log goes to errors.log
  // in the harness folder.
  engine.trace(h, "", false, false, false, false, false, 0, 0);
  engine.log(h, log.c_str(), true);
  engine.begin(h, doc.c_str());
  double today = 0;
  int polls = 0;
  // Polls until the run no longer reports PROT_RUNNING; the 400th poll asks the run to end, once.
  while (engine.today(h, &today) == PROT_RUNNING) {
    if (++polls == kStepBudget) engine.endRun(h);
    if (polls >= kStepBudget) {
      // Ended by the harness: the run must now stop by itself, promptly.
      const auto deadline = std::chrono::steady_clock::now() + kStopLimit;
      while (engine.today(h, &today) == PROT_RUNNING) {
        // If the run is still going after kStopLimit, the document is printed so it can be
        // replayed and the session aborts.
        if (std::chrono::steady_clock::now() > deadline) {
          std::fprintf(stderr, "The run did not stop after _protEndRun:\n%s\n", doc.c_str());
          std::abort();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
  // destroy follows in every case, including runs that ended by themselves.
  engine.destroy(h);
  // Each document starts from no databases.
  for (const char* f : {"/a.db", "/b.db"}) ::unlink((place.dir + f).c_str());
  return 0;
}
