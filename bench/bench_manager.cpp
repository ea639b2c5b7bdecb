// The management example over a century (2000 to 2099) through prot.so, against the same
// document without its management component: the time server, the sequencer and an output
// component writing the same four clock columns each day in both, so the ratio is what the
// manager's daily script costs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "benchutil.h"
#include "standins/engine/tests/enginetestutil.h"
#include "ratioreporter.h"

namespace {

using vdn::bench::scratchDir;
using vdn::bench::scratchFile;

void replaceAll(std::string& s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

std::string cut(std::string s, const std::string& begin, const std::string& end) {
  const std::size_t a = s.find(begin);
  const std::size_t b = s.find(end, a);
  if (a == std::string::npos || b == std::string::npos) std::abort();
  return s.erase(a, b + end.size() - a);
}

std::string outputElement(const std::string& varname) {
  return "<element><field name=\"varname\" kind=\"string\"><val>" + varname +
         "</val></field><field name=\"alias\" kind=\"string\"><val></val></field>"
         "<field name=\"aggreg\" kind=\"string\"><val></val></field>"
         "<field name=\"decplaces\" kind=\"integer4\"><val>0</val></field></element>";
}

// The example for a century, writing db; without the manager when `manager` is false.
std::string document(bool manager, const std::string& db) {
  std::string s = vdn::enginetest::readFile(std::string(VDN_EXAMPLES) + "/manager.sdml");
  replaceAll(s, "<val>2000/03/31</val>", "<val>2099/12/31</val>");
  // Doubled every month for a century the level would overflow (a fatal error); it grows instead.
  replaceAll(s, "level = level * 2.0", "level = level + 2.0");
  replaceAll(s, "<val>manager_daily.db</val>", "<val>" + db + "</val>");
  const std::size_t a = s.find("<init name=\"outputs\" array=\"T\">");
  const std::size_t b = s.find("</init>", a);
  s.replace(a, b - a,
            "<init name=\"outputs\" array=\"T\">" + outputElement("clock.day_no") +
                outputElement("clock.day") + outputElement("clock.month") +
                outputElement("clock.year"));
  if (!manager) {
    s = cut(s, "<component name=\"manager\"", "</component>");
    s = cut(s,
            "<element>\n              <field name=\"event\" "
            "kind=\"string\"><val>manager.do_management</val>",
            "</element>");
  }
  return s;
}

void runCentury(benchmark::State& state, bool manager) {
  for (auto _ : state) {
    const std::string sdml = document(manager, scratchFile(manager ? "manager.db" : "plain.db"));
    const double t = vdn::bench::runThroughEngine(sdml, scratchDir() + "/errors.log");
    if (t < 0) {
      std::fprintf(stderr, "%s\n", vdn::enginetest::readFile(scratchDir() + "/errors.log").c_str());
      state.SkipWithError("the run did not finish");
      break;
    }
    state.SetIterationTime(t);
  }
}

void BM_CenturyWithoutManager(benchmark::State& state) { runCentury(state, false); }
void BM_CenturyWithManager(benchmark::State& state) { runCentury(state, true); }

BENCHMARK(BM_CenturyWithoutManager)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_CenturyWithManager)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  vdn::bench::printRatio(reporter, "BM_CenturyWithManager/iterations:1/manual_time",
                         "BM_CenturyWithoutManager/iterations:1/manual_time");
  std::error_code ec;
  std::filesystem::remove_all(scratchDir(), ec);
  return 0;
}
