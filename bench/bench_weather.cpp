// Reading every day of a 100-year, 10-element Climora file through the reader, against
// reading the same file's bytes raw; and a 30-day running median over 36,500 values against
// a plain 30-day sum over the same windows. Each pair prints its ratio to the baseline.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>
#include "bench/ratioreporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "climora.h"
#include "metdata.h"
#include "weatherreader.h"

namespace {

const vdn::TPackedDate kFirst = vdn::packDate(1, 1, 1901);
const vdn::TPackedDate kLast = vdn::packDate(31, 12, 2000);

const vdn::TWeatherData kElements[] = {vdn::wdtMaxT, vdn::wdtMinT, vdn::wdtRain, vdn::wdtSnow,
                                       vdn::wdtRadn, vdn::wdtWind, vdn::wdtEpan, vdn::wdtRelH,
                                       vdn::wdtSunH, vdn::wdtTrMT};

// Nine columns and the events word: a century of every element a file can hold.
struct CenturyFile {
  std::string dir;
  std::string path;
  CenturyFile() {
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/bench_weatherXXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    dir = tmpl;
    path = dir + "/century.met";
    vdn::MetLocality m;
    if (!m.InitEmpty(path, "Century", "BENCH", kFirst, kLast, -35, 149, 600, true)) std::abort();
    // The fixed seed makes every run write the same file.
    std::mt19937 rng(3);
    // 366 records fit a leap year; each year passes only its own n days, for example 366 for 1904
    // and 365 for 1901.
    std::vector<vdn::TMetRecord> year(366);
    for (int y = 1901; y <= 2000; ++y) {
      const vdn::TPackedDate a = vdn::packDate(1, 1, y), b = vdn::packDate(31, 12, y);
      const int n = vdn::dateDiff(a, b) + 1;
      for (int i = 0; i < n; ++i) {
        // Each stored value is between 0 and 399.
        for (auto& v : year[i].Data) v = static_cast<int16_t>(rng() % 400);
        // About one day in eight gets events word 2; every other day gets 1.
        year[i].Events = static_cast<uint16_t>(rng() % 8 == 0 ? 2 : 1);
      }
      if (!m._PutDaily("BENCH", a, b, std::span(year).first(n))) std::abort();
    }
    m.Done(false);
  }
  // Removes the whole temporary directory, together with the file in it.
  ~CenturyFile() { std::filesystem::remove_all(dir); }
};

// The function-local static writes the file once, on the first call. That call comes before a
// benchmark's timed loop, and the file is removed at program exit.
const CenturyFile& century() {
  static const CenturyFile f;
  return f;
}

void BM_ClimoraReadEveryDay(benchmark::State& state) {
  const std::string& path = century().path;
  for (auto _ : state) {
    // The reader is opened inside the loop, so opening the file counts in every iteration.
    vdn::TClimoraReader r(path);
    float sum = 0, v = 0;
    for (vdn::TPackedDate d = kFirst; d <= kLast; vdn::stepDay(d))
      for (auto e : kElements)
        if (r.getData(d, e, v)) sum += v;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ClimoraReadEveryDay)->Unit(benchmark::kMillisecond);

// The least a reader must do: open the file and bring every byte in.
void BM_RawFileReadBaseline(benchmark::State& state) {
  const std::string& path = century().path;
  std::vector<unsigned char> buf(1 << 16);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    unsigned sum = 0;
    // Reads 64 KiB at a time until read returns 0 at the end of the file, or a negative value.
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
      for (ssize_t i = 0; i < n; ++i) sum += buf[i];
    ::close(fd);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_RawFileReadBaseline)->Unit(benchmark::kMillisecond);

std::unique_ptr<vdn::TMetData> centuryOfValues() {
  auto m = std::make_unique<vdn::TMetData>(
      vdn::packDate(1, 1, 1901), vdn::shiftDate(vdn::packDate(1, 1, 1901), 36499, 0, 0), false);
  std::mt19937 rng(5);
  for (int i = 0; i < m->ArraySize(); ++i)
    m->SetValue(i, i % 97 == 0 ? vdn::MetMissing : static_cast<float>(rng() % 1000) / 10.0f);
  return m;
}

void BM_RunningMedian30(benchmark::State& state) {
  const auto m = centuryOfValues();
  for (auto _ : state) benchmark::DoNotOptimize(m->RunningMedian(30, 0.2f));
  state.counters["values"] = m->ArraySize();
}
BENCHMARK(BM_RunningMedian30)->Unit(benchmark::kMillisecond);

void BM_PlainWindowSumBaseline(benchmark::State& state) {
  const auto m = centuryOfValues();
  const int n = m->ArraySize();
  // n values give n - 29 full 30-value windows, for example 36,471 for 36,500 values.
  std::vector<float> out(static_cast<size_t>(n - 29));
  for (auto _ : state) {
    for (int i = 0; i + 30 <= n; ++i) {
      float s = 0;
      // MetMissing values are added like any other value, with no special case.
      for (int k = 0; k < 30; ++k) s += m->GetValue(i + k);
      out[static_cast<size_t>(i)] = s;
    }
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PlainWindowSumBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  // Ratios are printed only after every benchmark has run, each as subject over baseline.
  vdn::bench::printRatio(reporter, "BM_ClimoraReadEveryDay", "BM_RawFileReadBaseline");
  vdn::bench::printRatio(reporter, "BM_RunningMedian30", "BM_PlainWindowSumBaseline");
  return 0;
}
