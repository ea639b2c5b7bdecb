// A century of daily steps (1900 to 1999) through the engine prot.so with the time server, the
// sequencer and the output component writing 10 columns a day, against a bare SQLite program
// inserting the same rows in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "benchutil.h"
#include "core/dynlib.h"
#include "accessdb.h"
#include "outdbformat.h"
#include "core/protabi.h"

namespace {

constexpr int kDays = 36524;  // 1 January 1900 to 31 December 1999
constexpr int kColumns = 10;

using vdn::bench::scratchDir;
using vdn::bench::scratchFile;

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

vdn::bench::Samples bare;
vdn::bench::Samples bareAsWriter;
vdn::bench::Samples run;
vdn::bench::Samples clockAlone;

void BM_BareSqlite(benchmark::State& state) {
  for (auto _ : state) {
    bare.add(vdn::bench::cpuPerUnit([] {
      const std::string f = scratchFile("bare.db");
      vdn::bench::bareOutputsInsert(f, kDays, kColumns, 2.0, [](int r, int v) { return r + v; });
      return 1;
    }));
  }
}

// The same with the page size and cache the project's writer gives its databases: what part of
// the ratio those settings make.
void BM_BareSqliteWithWritersSettings(benchmark::State& state) {
  for (auto _ : state) {
    bareAsWriter.add(vdn::bench::cpuPerUnit([] {
      const std::string f = scratchFile("bare-as-writer.db");
      vdn::bench::bareOutputsInsert(
          f, kDays, kColumns, 2.0, [](int r, int v) { return r + v; },
          {vdn::accessNewDatabasePages(), vdn::accessWriterCache()});
      return 1;
    }));
  }
}

double runThroughEngine(const std::string& db) {
  return vdn::bench::runThroughEngine(simulation(db), scratchDir() + "/errors.log");
}

void BM_OutputRunThroughEngine(benchmark::State& state) {
  for (auto _ : state) {
    const double t = runThroughEngine(scratchFile("run.db"));
    if (t < 0) {
      state.SkipWithError("the run did not finish");
      break;
    }
    run.add(t);
  }
}

void BM_ClockAloneThroughEngine(benchmark::State& state) {
  for (auto _ : state) {
    const double t = runThroughEngine("");
    if (t < 0) {
      state.SkipWithError("the run did not finish");
      break;
    }
    clockAlone.add(t);
  }
}

BENCHMARK(BM_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareSqliteWithWritersSettings)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OutputRunThroughEngine)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ClockAloneThroughEngine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vdn::bench::printSampleRatio("output run through prot.so / bare SQLite", run, bare,
                               "at most 1.5");
  if (!bareAsWriter.empty() && !run.empty())
    std::printf("the same against a bare insert with the writer's page size and cache, least: %.2f\n",
                run.min() / bareAsWriter.min());
  if (!bare.empty() && !run.empty() && !clockAlone.empty())
    std::printf("the output component's share (run - clock alone) / bare SQLite, least: %.2f\n",
                (run.min() - clockAlone.min()) / bare.min());
  std::error_code ec;
  std::filesystem::remove_all(scratchDir(), ec);
  return 0;
}
