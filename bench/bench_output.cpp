// A century of daily steps (1900 to 1999) through the engine prot.so with the time server, the
// sequencer and the output component writing 10 columns a day, against the plain floor: a plain
// SQLite program writing the same rows, byte for byte, with SQLite's defaults and with the
// outputs writer's settings. The floor's rows are checked against the run's.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "benchutil.h"
#include "instrcount.h"
#include "plainfloor.h"
#include "ratioreporter.h"

namespace {

// 36,524 is 100 years of 365 days plus 24 leap days, since 1900 was not a leap year.
constexpr int kDays = 36524;  // 1 January 1900 to 31 December 1999
constexpr int kColumns = 10;

using vdn::bench::scratchDir;
using vdn::bench::scratchFile;

// This is one entry of the outputs array: a variable name, an empty alias and aggregation, and 0
// decimal places.
std::string outputElement(const std::string& varname) {
  return "<element><field name=\"varname\" kind=\"string\"><val>" + varname +
         "</val></field><field name=\"alias\" kind=\"string\"><val></val></field>"
         "<field name=\"aggreg\" kind=\"string\"><val></val></field>"
         "<field name=\"decplaces\" kind=\"integer4\"><val>0</val></field></element>";
}

// With an empty db the document holds the clock and the sequencer alone.
std::string simulation(const std::string& db) {
  std::string outputs;
  // Four calendar properties and the six fields of the step record: ten columns.
  for (const char* v : {"clock.year", "clock.month", "clock.day_no", "clock.day",
                        "clock.time:startDay", "clock.time:startSec", "clock.time:startSecPart",
                        "clock.time:endDay", "clock.time:endSec", "clock.time:endSecPart"})
    outputs += outputElement(v);
  // The out.update_outputs step, with order 2, and the out component are added only together, so
  // the sequencer never names a component the document does not hold.
  return "<simulation name=\"bench\"><sdmlversion>1.0</sdmlversion>"
         "<component name=\"clock\" active=\"T\" class=\"time server\"><executable "
         "name=\"Horolan.dll\" "
         "version=\"1.1\"/><initdata><![CDATA[<initsection>"
         "<init name=\"start\" kind=\"string\"><val>1900/01/01</val></init>"
         "<init name=\"finish\" kind=\"string\"><val>1999/12/31</val></init>"
         "</initsection>]]></initdata></component>"
         "<component name=\"sequencer\" active=\"T\" class=\"sequencer\"><executable "
         "name=\"sequencer.dll\" "
         "version=\"1\"/><initdata><![CDATA[<initsection><init name=\"sequence\" array=\"T\">"
         "<element><field name=\"event\" kind=\"string\"><val>clock.update_time</val></field>"
         "<field name=\"order\" kind=\"integer4\"><val>1</val></field></element>" +
         std::string(
             db.empty()
                 ? ""
                 : "<element><field name=\"event\" "
                   "kind=\"string\"><val>out.update_outputs</val></field>"
                   "<field name=\"order\" kind=\"integer4\"><val>2</val></field></element>") +
         "</init></initsection>]]></initdata></component>" +
         (db.empty() ? std::string("</simulation>")
                     : "<component name=\"out\" active=\"T\" class=\"Output\"><executable "
                       "name=\"output.dll\" "
                       "version=\"1.1\"/><initdata><![CDATA[<initsection>"
                       "<init name=\"dbname\" kind=\"string\"><val>" +
                           db +
                           "</val></init>"
                           "<init name=\"title\" kind=\"string\"><val>bench</val></init>"
                           "<init name=\"outputs\" array=\"T\">" +
                           outputs +
                           "</init>"
                           "</initsection>]]></initdata></component></simulation>");
}

// The run's ten columns of day d, the day number `dayNo` of 1 January 1900 counted on: the
// calendar's year, month, day of the month and day of the year, and the step's start and end
// (day number, seconds, fraction of a second): the day's start and the next day's.
void clockValues(const vdn::bench::PlainDay& d, int dayOfYear, long dayNo, float* v) {
  v[0] = static_cast<float>(d.year);
  v[1] = static_cast<float>(d.month);
  v[2] = static_cast<float>(d.day);
  v[3] = static_cast<float>(dayOfYear);
  v[4] = static_cast<float>(dayNo);
  // The step starts and ends at second 0 with no fraction; only the end's day number moves on, to
  // the next day.
  v[5] = 0;
  v[6] = 0;
  v[7] = static_cast<float>(dayNo + 1);
  v[8] = 0;
  v[9] = 0;
}

constexpr long kFirstDayNo = 2415021;  // 1 January 1900, days from 1 January 4713 BC

// Every day's ten values are written through PlainOutputs with the given settings, and the result
// of close is returned as success.
bool plainFloor(const std::string& db, vdn::bench::FloorSettings settings) {
  using vdn::bench::PlainDay;
  vdn::bench::PlainOutputs out(db,
                               {{"clock.year", ""},
                                {"clock.month", ""},
                                {"clock.day_no", ""},
                                {"clock.day", ""},
                                {"clock.time:startDay", "d"},
                                {"clock.time:startSec", "s"},
                                {"clock.time:startSecPart", "s"},
                                {"clock.time:endDay", "d"},
                                {"clock.time:endSec", "s"},
                                {"clock.time:endSecPart", "s"}},
                               settings);
  const PlainDay first{1900, 1, 1}, last{1999, 12, 31};
  float values[kColumns];
  // dayOfYear goes back to 1 on each 1 January, so 31 December 1900 is day 365 and 31 December
  // 1904 is day 366.
  int dayOfYear = 1;
  // dayNo rises by one each day, so 31 December 1999 gets 2415021 + 36523 = 2451544.
  long dayNo = kFirstDayNo;
  for (PlainDay d = first;; d.next(), ++dayNo) {
    if (d.month == 1 && d.day == 1) dayOfYear = 1;
    clockValues(d, dayOfYear++, dayNo, values);
    out.row(d, values);
    if (d == last) break;
  }
  return out.close(first, last);
}

double runThroughEngine(const std::string& db) {
  return vdn::bench::runThroughEngine(simulation(db), scratchDir() + "/errors.log");
}

// The floor benchmarks run as many iterations as the library picks, while each engine run is
// limited to a single iteration.
void BM_PlainFloorDefaults(benchmark::State& state) {
  for (auto _ : state)
    if (!plainFloor(scratchFile("floor-defaults.db"), vdn::bench::FloorSettings::Defaults)) {
      state.SkipWithError("the plain floor failed");
      break;
    }
}

void BM_PlainFloorWritersSettings(benchmark::State& state) {
  for (auto _ : state)
    if (!plainFloor(scratchFile("floor.db"), vdn::bench::FloorSettings::Writer)) {
      state.SkipWithError("the plain floor failed");
      break;
    }
}

void BM_OutputRunThroughEngine(benchmark::State& state) {
  for (auto _ : state)
    if (runThroughEngine(scratchFile("run.db")) < 0) {
      state.SkipWithError("the run did not finish");
      break;
    }
}

void BM_ClockAloneThroughEngine(benchmark::State& state) {
  for (auto _ : state)
    if (runThroughEngine("") < 0) {
      state.SkipWithError("the run did not finish");
      break;
    }
}

// MeasureProcessCPUTime times CPU for the whole process, so work done on other threads is counted
// too.
BENCHMARK(BM_PlainFloorDefaults)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PlainFloorWritersSettings)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_OutputRunThroughEngine)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);
BENCHMARK(BM_ClockAloneThroughEngine)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);

// These are the names the library reports under these options, with the /iterations:1 and
// /process_time suffixes coming from Iterations(1) and MeasureProcessCPUTime. They are used to
// look up results.
constexpr const char* kDefaults = "BM_PlainFloorDefaults/process_time";
constexpr const char* kWriters = "BM_PlainFloorWritersSettings/process_time";
constexpr const char* kRun = "BM_OutputRunThroughEngine/iterations:1/process_time";
constexpr const char* kClock = "BM_ClockAloneThroughEngine/iterations:1/process_time";

// Each of the four parts runs once under a label that matches the instruction-count keys used in
// main. The call comes before "&& ok", so a failed part never stops the later ones from running.
int countParts() {
  using vdn::bench::FloorSettings;
  bool ok = true;
  vdn::bench::countedPart("floor-defaults", [&] {
    ok = plainFloor(scratchFile("floor-defaults.db"), FloorSettings::Defaults) && ok;
  });
  vdn::bench::countedPart(
      "floor", [&] { ok = plainFloor(scratchFile("floor.db"), FloorSettings::Writer) && ok; });
  vdn::bench::countedPart("run", [&] { ok = runThroughEngine(scratchFile("run.db")) >= 0 && ok; });
  vdn::bench::countedPart("clock", [&] { ok = runThroughEngine("") >= 0 && ok; });
  return ok ? 0 : 1;
}

// (run - clock alone) / floor, the minima and the medians; nothing when one did not run.
void printOutputShare(const char* what, const vdn::bench::RatioReporter& rep) {
  // If any result is missing, or the floor's minimum is not positive, nothing is printed, which
  // also avoids dividing by zero.
  const auto r = rep.perIteration.find(kRun), c = rep.perIteration.find(kClock),
             f = rep.perIteration.find(kWriters);
  if (r == rep.perIteration.end() || c == rep.perIteration.end() || f == rep.perIteration.end() ||
      f->second.min() <= 0)
    return;
  // As an example, with a run minimum of 900 ms, a clock-only run of 300 ms and a floor of 400 ms
  // this prints (900 - 300) / 400 = 1.50.
  std::printf("%s, CPU time, %zu interleaved rounds: min %.2f (median %.2f)\n", what,
              r->second.size(), (r->second.min() - c->second.min()) / f->second.min(),
              (r->second.median() - c->second.median()) / f->second.median());
}

}  // namespace

int main(int argc, char** argv) {
  // The writer also commits rows once they are a second old: under valgrind, 50 times slower,
  // that would be far more often than at full speed. Every 1000 rows, as the floor commits.
  ::setenv("VDN_OUTPUT_COMMIT_SECONDS", "1000000000", 0);
  const bool counting = vdn::bench::takeFlag(&argc, argv, vdn::bench::kCountingFlag);
  const bool noCounts = vdn::bench::takeFlag(&argc, argv, vdn::bench::kNoCountingFlag);
  int status = 0;
  // With the counting flag each part runs once through countParts and nothing is timed.
  if (counting) {
    status = countParts();
  } else {
    vdn::bench::initializeRepeated(&argc, argv);
    vdn::bench::RatioReporter reporter;
    vdn::bench::runInterleaved(reporter);
    benchmark::Shutdown();
    // The databases only exist after the timed runs, and a pair with either file missing is
    // skipped rather than compared.
    const std::string run = scratchDir() + "/run.db";
    for (const char* floor : {"/floor.db", "/floor-defaults.db"}) {
      if (!std::filesystem::exists(run) || !std::filesystem::exists(scratchDir() + floor)) continue;
      // An empty string means the rows match, and any difference makes the program exit with
      // status 1.
      if (const std::string why = vdn::bench::differingRows(run, scratchDir() + floor);
          !why.empty()) {
        std::fprintf(stderr, "the floor no longer writes the run's rows: %s\n", why.c_str());
        status = 1;
      }
    }
    const char* withDefaults = "output run through prot.so / plain floor (SQLite's defaults)";
    const char* withWriters = "output run through prot.so / plain floor (writer's settings)";
    const char* share =
        "the output component's share (run - clock alone) / plain floor "
        "(writer's settings)";
    // Instructions are counted only when counting is not turned off and the floor's rows matched
    // the run's.
    if (!noCounts && status == 0) {
      const vdn::bench::InstructionCounts n = vdn::bench::countInstructions();
      if (!n.error.empty()) std::fprintf(stderr, "instructions not counted: %s\n", n.error.c_str());
      vdn::bench::printInstructionRatio(withDefaults, n["run"], n["floor-defaults"],
                                        "none (for information)");
      // Only the writer's-settings ratio carries a limit, 1.5; the other two are printed for
      // information.
      vdn::bench::printInstructionRatio(withWriters, n["run"], n["floor"], "at most 1.5");
      vdn::bench::printInstructionRatio(share, n["run"] - n["clock"], n["floor"],
                                        "none (for information)");
    }
    // The CPU ratios are printed whether or not instructions were counted.
    vdn::bench::printCpuRatio(withDefaults, reporter, kRun, kDefaults);
    vdn::bench::printCpuRatio(withWriters, reporter, kRun, kWriters);
    printOutputShare(share, reporter);
  }
  // The scratch folder is removed in both modes, and the error_code form keeps a failed removal
  // from throwing.
  std::error_code ec;
  std::filesystem::remove_all(scratchDir(), ec);
  return status;
}
