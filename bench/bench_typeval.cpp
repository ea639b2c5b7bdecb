// Data-block speed: encoding and decoding a 10,000-double array and the "timestep" record,
// each against a plain memcpy of the same bytes measured in the same run.
#include "core/ddmlvalue.h"

#include <benchmark/benchmark.h>

#include "bench/ratioreporter.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kDoubles = 10000;

// Six fields: four integer4 and two double.
const char* const kTimestep =
    "<type name=\"timestep\"><field name=\"startDay\" kind=\"integer4\" unit=\"d\"/>"
    "<field name=\"startSec\" kind=\"integer4\" unit=\"s\"/><field name=\"startSecPart\" "
    "kind=\"double\" unit=\"s\"/>"
    "<field name=\"endDay\" kind=\"integer4\" unit=\"d\"/><field name=\"endSec\" kind=\"integer4\" "
    "unit=\"s\"/>"
    "<field name=\"endSecPart\" kind=\"double\" unit=\"s\"/></type>";

std::unique_ptr<vdn::TDDMLValue> makeArray() {
  // Members are numbered from 1 to kDoubles; member i holds i * 0.5, e.g. member 3 holds 1.5.
  auto v = std::make_unique<vdn::TDDMLValue>("xs", vdn::btyDouble, kDoubles);
  for (int i = 1; i <= kDoubles; ++i) v->getMember(i)->setValue(i * 0.5);
  return v;
}

std::unique_ptr<vdn::TDDMLValue> makeTimestep() {
  // Members 1, 4 and 6 are startDay, endDay and endSecPart by field order; the rest keep their
  // initial values.
  auto v = std::make_unique<vdn::TDDMLValue>(kTimestep, "");
  v->getMember(1)->setValue(2459000);
  v->getMember(4)->setValue(2459001);
  v->getMember(6)->setValue(0.25);
  return v;
}

// The encoded bytes are taken once; only the raw copy is timed, and ClobberMemory keeps the stores
// from being dropped.
void memcpyOf(benchmark::State& state, const vdn::TTypedValue& v) {
  std::vector<std::uint8_t> src = v.getData(), dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}

void encodeOf(benchmark::State& state, const vdn::TTypedValue& v) {
  // Sized once by sizeBytes, so encoding in the loop allocates nothing.
  std::vector<std::uint8_t> dst(v.sizeBytes());
  for (auto _ : state) {
    v.getData(dst.data());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dst.size()));
}

// Decodes the value's own bytes back into it each iteration, so the value keeps its contents.
void decodeOf(benchmark::State& state, vdn::TTypedValue& v) {
  std::vector<std::uint8_t> src = v.getData();
  for (auto _ : state) {
    v.setData(src.data(), src.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(src.size()));
}

// The temporary from makeArray lives until the full expression ends, so the whole run uses it.
void BM_ArrayMemcpy(benchmark::State& s) { memcpyOf(s, *makeArray()); }
void BM_ArrayEncode(benchmark::State& s) { encodeOf(s, *makeArray()); }
void BM_ArrayDecode(benchmark::State& s) {
  // Decoding writes to the value, so it is kept in a named non-const pointer.
  auto v = makeArray();
  decodeOf(s, *v);
}
void BM_TimestepMemcpy(benchmark::State& s) { memcpyOf(s, *makeTimestep()); }
void BM_TimestepEncode(benchmark::State& s) { encodeOf(s, *makeTimestep()); }
void BM_TimestepDecode(benchmark::State& s) {
  auto v = makeTimestep();
  decodeOf(s, *v);
}

BENCHMARK(BM_ArrayMemcpy);
BENCHMARK(BM_ArrayEncode);
BENCHMARK(BM_ArrayDecode);
BENCHMARK(BM_TimestepMemcpy);
BENCHMARK(BM_TimestepEncode);
BENCHMARK(BM_TimestepDecode);

// Keeps each run's time so that the ratios to the memcpy baselines can be printed at the end.

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  // b / r is speed relative to memcpy: memcpy at 1 µs and encode at 4 µs prints 0.25; a missing or
  // zero time prints nothing.
  auto ratio = [&](const char* base, const char* run) {
    const double b = reporter.least(base), r = reporter.least(run);
    if (b <= 0 || r <= 0) return;
    std::printf("%-20s %.2f of memcpy speed (least of each)\n", run, b / r);
  };
  ratio("BM_ArrayMemcpy", "BM_ArrayEncode");
  ratio("BM_ArrayMemcpy", "BM_ArrayDecode");
  ratio("BM_TimestepMemcpy", "BM_TimestepEncode");
  ratio("BM_TimestepMemcpy", "BM_TimestepDecode");
  benchmark::Shutdown();
  return 0;
}
