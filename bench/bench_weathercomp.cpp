// A century of daily weather (1900 to 1999) from a Climora file through the engine prot.so with
// the time server, the sequencer, the weather component and an output component writing rain and
// maximum temperature each day, against the I/O floor: the same weather file read raw plus the
// same rows inserted by a bare SQLite program in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "benchutil.h"
#include "climorawriter.h"
#include "core/dynlib.h"
#include "outdbformat.h"
#include "core/protabi.h"

namespace {

constexpr int kDays = 36524;  // 1 January 1900 to 31 December 1999
constexpr int kColumns = 2;

using vdn::bench::scratchDir;
using vdn::bench::scratchFile;

const std::string& metFile() {
  static const std::string file = [] {
    const std::string f = scratchDir() + "/century.met";
    vdn::TClimoraWriter w(f, "Century", vdn::packDate(1, 1, 1900), vdn::packDate(31, 12, 1999), -35,
                          149, 500);
    int i = 0;
    for (vdn::TPackedDate d = vdn::packDate(1, 1, 1900); d <= vdn::packDate(31, 12, 1999);
         vdn::stepDay(d), ++i) {
      w.setToday(d);
      const float s = static_cast<float>(std::cos(2 * M_PI * i / 365.25));
      w.setData(vdn::wdtMaxT, 20 + 8 * s);
      w.setData(vdn::wdtMinT, 8 + 5 * s);
      w.setData(vdn::wdtRain, i % 5 == 0 ? 6.5f : 0.0f);
      w.setData(vdn::wdtRadn, 18 + 8 * s);
    }
    w.close();
    return f;
  }();
  return file;
}

std::string outputElement(const std::string& varname) {
  return "<element><field name=\"varname\" kind=\"string\"><val>" + varname +
         "</val></field><field name=\"alias\" kind=\"string\"><val></val></field>"
         "<field name=\"aggreg\" kind=\"string\"><val></val></field>"
         "<field name=\"decplaces\" kind=\"integer4\"><val>1</val></field></element>";
}

std::string sequenceElement(const char* event, int order) {
  return "<element><field name=\"event\" kind=\"string\"><val>" + std::string(event) +
         "</val></field><field name=\"order\" kind=\"integer4\"><val>" + std::to_string(order) +
         "</val></field></element>";
}

std::string simulation(const std::string& db) {
  return "<simulation name=\"bench\"><sdmlversion>1.0</sdmlversion>"
         "<component name=\"clock\" active=\"T\" class=\"time server\"><executable "
         "name=\"Horolan.dll\" "
         "version=\"1.1\"/><initdata><![CDATA[<initsection>"
         "<init name=\"start\" kind=\"string\"><val>1900/01/01</val></init>"
         "<init name=\"finish\" kind=\"string\"><val>1999/12/31</val></init>"
         "</initsection>]]></initdata></component>"
         "<component name=\"sequencer\" active=\"T\" class=\"sequencer\"><executable "
         "name=\"sequencer.dll\" "
         "version=\"1\"/><initdata><![CDATA[<initsection><init name=\"sequence\" array=\"T\">" +
         sequenceElement("clock.update_time", 1) + sequenceElement("weather.update_weather", 2) +
         sequenceElement("out.update_outputs", 3) +
         "</init></initsection>]]></initdata></component>"
         "<component name=\"weather\" active=\"T\" class=\"Weather\"><executable "
         "name=\"weather.dll\" "
         "version=\"1.3\"/><initdata><![CDATA[<initsection>"
         "<init name=\"source\" kind=\"string\"><val>cwf</val></init>"
         "<init name=\"filename\" kind=\"string\"><val>" +
         metFile() +
         "</val></init>"
         "</initsection>]]></initdata></component>"
         "<component name=\"out\" active=\"T\" class=\"Output\"><executable name=\"output.dll\" "
         "version=\"1.1\"/><initdata><![CDATA[<initsection>"
         "<init name=\"dbname\" kind=\"string\"><val>" +
         db +
         "</val></init>"
         "<init name=\"title\" kind=\"string\"><val>bench</val></init>"
         "<init name=\"outputs\" array=\"T\">" +
         outputElement("weather.rain") + outputElement("weather.maxt") +
         "</init></initsection>]]></initdata></component></simulation>";
}

vdn::bench::Samples ioFloor;
vdn::bench::Samples run;

void BM_IoFloor(benchmark::State& state) {
  const std::string met = metFile();
  for (auto _ : state) {
    ioFloor.add(vdn::bench::cpuPerUnit([&] {
      const std::string f = scratchFile("bare.db");
      std::vector<char> raw(static_cast<size_t>(std::filesystem::file_size(met)));
      {
        std::ifstream in(met, std::ios::binary);
        in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
        benchmark::DoNotOptimize(raw.data());
      }
      vdn::bench::bareOutputsInsert(f, kDays, kColumns, 2.0, [&](int r, int) {
        return raw[static_cast<size_t>(r) % raw.size()];
      });
      return 1;
    }));
  }
}

double runThroughEngine(const std::string& db) {
  return vdn::bench::runThroughEngine(simulation(db), scratchDir() + "/errors.log");
}

void BM_WeatherRunThroughEngine(benchmark::State& state) {
  metFile();
  for (auto _ : state) {
    const double t = runThroughEngine(scratchFile("run.db"));
    if (t < 0) {
      state.SkipWithError("the run did not finish");
      break;
    }
    run.add(t);
  }
}

BENCHMARK(BM_IoFloor)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WeatherRunThroughEngine)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vdn::bench::printSampleRatio(
      "weather + output century through prot.so / I/O floor (raw met read + bare SQLite)", run,
      ioFloor, "at most 2");
  std::error_code ec;
  std::filesystem::remove_all(scratchDir(), ec);
  return 0;
}
