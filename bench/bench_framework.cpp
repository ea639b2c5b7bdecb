// One driver request round trip through a component library's exports and the wrapper
// (event in, value request out, value and completion back in, completion out), against a
// plain virtual call measured in the same run.
#include "framework/tests/recorder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

struct Callee {
  virtual ~Callee() = default;
  virtual double get(double x) = 0;
};
struct Impl : Callee {
  double get(double x) override { return x + 1.0; }
};

double nsPerVirtualCall(Callee& c, int n) {
  double acc = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) {
    acc = c.get(acc);
    benchmark::DoNotOptimize(acc);
  }
  const auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(t1 - t0).count() / n;
}

const char* const ELEMENT =
    "<component name=\"bench.comp\" active=\"T\"><initdata><![CDATA[<initsection>"
    "</initsection>]]></initdata></component>";
const char* const STEP_TYPE =
    "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>";

void BM_DriverRequestRoundTrip(benchmark::State& state) {
  using namespace vdn::test;
  ComponentLibrary lib(std::string(VDN_FRAMEWORK_TEST_LIBS) + "/testcomp.so");
  RecordingEngine engine;
  engine.keep = false;
  void* inst = nullptr;
  char t[33], a[33], v[33];
  if (lib.createInstance(engine.wrapperID(), &inst, t, a, v) != 1) {
    state.SkipWithError("component not created");
    return;
  }
  lib.onInitialise(inst, 1, 5, 1, 1, "bench.comp", ELEMENT);
  lib.onInitialise(inst, 1, 5, 2, 2, "bench.comp", ELEMENT);
  double temp = 20.0;
  uint64_t completions = 0;
  engine.onSend = [&](const Msg& m) {
    if (m.kind == 5) ++completions;
    if (m.kind != 10) return;
    const uint32_t driver = static_cast<uint32_t>(m.p1), provider = 7, size = 8;
    uint8_t bytes[8];
    std::memcpy(bytes, &temp, 8);
    lib.onReturnValue(inst, &driver, &provider, "<type kind=\"double\" unit=\"oC\"/>", bytes,
                      &size);
    lib.onComplete(inst, &m.id);
  };
  const uint8_t params[8] = {};
  const uint32_t eventID = 1, paramsSize = 8;
  uint32_t msgID = 1000;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ++msgID;
    lib.onEvent(inst, 1, 7, &eventID, &msgID, 1, STEP_TYPE, params, &paramsSize);
  }
  const auto t1 = std::chrono::steady_clock::now();
  if (completions != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("a round trip did not complete");
  lib.deleteInstance(&inst);

  Impl impl;
  Callee& callee = impl;
  const double baseline = nsPerVirtualCall(callee, 10'000'000);
  const double roundTrip = std::chrono::duration<double, std::nano>(t1 - t0).count() /
                           static_cast<double>(state.iterations());
  state.counters["baseline_virtual_ns"] = baseline;
  state.counters["round_trip_ns"] = roundTrip;
  state.counters["vs_virtual_call"] = roundTrip / baseline;
}
BENCHMARK(BM_DriverRequestRoundTrip);

}  // namespace

BENCHMARK_MAIN();
