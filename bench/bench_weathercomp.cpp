// A century of daily weather (1900 to 1999) from a Climora file through the engine prot.so with
// the time server, the sequencer, the weather component and an output component writing rain and
// maximum temperature each day, against the plain floor: a plain program reading the same
// weather file's daily records in blocks and writing the same rows, byte for byte, with the
// outputs writer's settings. The floor's rows are checked against the run's: a floor that wrote
// other rows would do other work.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchutil.h"
#include "climorawriter.h"
#include "instrcount.h"
#include "plainfloor.h"
#include "ratioreporter.h"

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

// The weather file as a plain program reads it: its header gives the first and last days, the
// columns present and whether a day has an events word; the yearly, monthly and daily summaries
// come first, then the daily records, read here in blocks of 100 days and one more (the run
// writes the next day's rain, the day's own on the last day). False if the file is not as
// expected or the rows could not be written.
bool plainFloor(const std::string& db, vdn::bench::FloorSettings settings) {
  using vdn::bench::PlainDay;
  FILE* f = std::fopen(metFile().c_str(), "rb");
  if (!f) return false;
  auto rd16 = [](const unsigned char* p) {
    std::int16_t v;
    std::memcpy(&v, p, 2);
    return v;
  };
  auto rd32 = [](const unsigned char* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  unsigned char h[90];
  if (std::fread(h, 1, 90, f) != 90 || std::memcmp(h + 1, "Halvo1.1", 8) != 0) {
    std::fclose(f);
    return false;
  }
  const std::int32_t firstDay = rd32(h + 63), lastDay = rd32(h + 67);
  const unsigned cols = static_cast<unsigned>(h[87] | h[88] << 8);
  const bool events = h[89] != 0;
  const PlainDay first{firstDay >> 16, (firstDay >> 8) & 255, firstDay & 255};
  const PlainDay last{lastDay >> 16, (lastDay >> 8) & 255, lastDay & 255};
  static const int summaryWords[9] = {2, 2, 4, 3, 2, 2, 2, 2, 2};
  int ncol = 0, summaryBytes = 0, colpos[9];
  for (int k = 0; k < 9; ++k) {
    colpos[k] = cols & (1u << k) ? ncol++ : -1;
    if (colpos[k] >= 0) summaryBytes += 2 * summaryWords[k];
  }
  if (colpos[0] < 0 || colpos[2] < 0) {
    std::fclose(f);
    return false;
  }
  const long recordBytes = 2 * ncol + (events ? 2 : 0);
  const long summary = summaryBytes + (events ? 18 : 0) + 2;
  const long months = (12L * last.year + last.month) - (12L * first.year + first.month) + 1;
  const long dailyOffset =
      90 + summary * (1 + 12 + 366) + summary * (last.year - first.year + 1) + summary * months;
  long total = 1;
  for (PlainDay d = first; !(d == last); d.next()) ++total;

  vdn::bench::PlainOutputs out(db, {{"weather.rain", "mm"}, {"weather.maxt", "oC"}}, settings);
  constexpr long kBlock = 100;
  std::vector<unsigned char> buf(static_cast<size_t>(recordBytes * (kBlock + 1)));
  long bufStart = -1, bufLen = 0;
  bool ok = true;
  PlainDay d = first;
  for (long day = 0; ok && day < total; ++day, d.next()) {
    const long next = day + 1 < total ? day + 1 : day;
    if (bufStart < 0 || next >= bufStart + bufLen) {
      bufStart = day;
      bufLen = total - day < kBlock + 1 ? total - day : kBlock + 1;
      ok = std::fseek(f, dailyOffset + day * recordBytes, SEEK_SET) == 0 &&
           std::fread(buf.data(), static_cast<size_t>(recordBytes), static_cast<size_t>(bufLen),
                      f) == static_cast<size_t>(bufLen);
      if (!ok) break;
    }
    const unsigned char* today = buf.data() + (day - bufStart) * recordBytes;
    const unsigned char* tomorrow = buf.data() + (next - bufStart) * recordBytes;
    const std::int16_t rain = rd16(tomorrow + 2 * colpos[2]), maxt = rd16(today + 2 * colpos[0]);
    const float values[2] = {rain == 29999 ? 0.0f : static_cast<float>(rain) * 0.1f,
                             maxt == 29999 ? 0.0f : static_cast<float>(maxt) * 0.1f};
    out.row(d, values);
  }
  std::fclose(f);
  return out.close(first, last) && ok;
}

double runThroughEngine(const std::string& db) {
  return vdn::bench::runThroughEngine(simulation(db), scratchDir() + "/errors.log");
}

void BM_PlainFloor(benchmark::State& state) {
  metFile();
  for (auto _ : state)
    if (!plainFloor(scratchFile("floor.db"), vdn::bench::FloorSettings::Writer)) {
      state.SkipWithError("the plain floor failed");
      break;
    }
}

void BM_WeatherRunThroughEngine(benchmark::State& state) {
  metFile();
  for (auto _ : state)
    if (runThroughEngine(scratchFile("run.db")) < 0) {
      state.SkipWithError("the run did not finish");
      break;
    }
}

BENCHMARK(BM_PlainFloor)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_WeatherRunThroughEngine)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(1);

constexpr const char* kFloorName = "BM_PlainFloor/process_time";
constexpr const char* kRunName = "BM_WeatherRunThroughEngine/iterations:1/process_time";

// The counting run: one floor and one run, each counted.
int countParts() {
  metFile();
  bool ok = true;
  vdn::bench::countedPart("floor", [&] {
    ok = plainFloor(scratchFile("floor.db"), vdn::bench::FloorSettings::Writer) && ok;
  });
  vdn::bench::countedPart("run", [&] { ok = runThroughEngine(scratchFile("run.db")) >= 0 && ok; });
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The writer also commits rows once they are a second old: under valgrind, 50 times slower,
  // that would be far more often than at full speed. Every 1000 rows, as the floor commits.
  ::setenv("VDN_OUTPUT_COMMIT_SECONDS", "1000000000", 0);
  const bool counting = vdn::bench::takeFlag(&argc, argv, vdn::bench::kCountingFlag);
  const bool noCounts = vdn::bench::takeFlag(&argc, argv, vdn::bench::kNoCountingFlag);
  int status = 0;
  if (counting) {
    status = countParts();
  } else {
    vdn::bench::initializeRepeated(&argc, argv);
    vdn::bench::RatioReporter reporter;
    vdn::bench::runInterleaved(reporter);
    benchmark::Shutdown();
    // The last round's rows, the same or the floor does other work than the run.
    const std::string run = scratchDir() + "/run.db", floor = scratchDir() + "/floor.db";
    if (std::filesystem::exists(run) && std::filesystem::exists(floor)) {
      if (const std::string why = vdn::bench::differingRows(run, floor); !why.empty()) {
        std::fprintf(stderr, "the floor no longer writes the run's rows: %s\n", why.c_str());
        status = 1;
      }
    }
    const char* what = "weather + output century through prot.so / plain floor (writer's settings)";
    if (!noCounts && status == 0) {
      const vdn::bench::InstructionCounts n = vdn::bench::countInstructions();
      if (!n.error.empty()) std::fprintf(stderr, "instructions not counted: %s\n", n.error.c_str());
      vdn::bench::printInstructionRatio(what, n["run"], n["floor"], "at most 1.5");
    }
    vdn::bench::printCpuRatio(what, reporter, kRunName, kFloorName);
  }
  std::error_code ec;
  std::filesystem::remove_all(scratchDir(), ec);
  return status;
}
