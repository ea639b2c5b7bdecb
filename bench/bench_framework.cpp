// One driver request round trip through a component library's exports and the wrapper
// (event in, value request out, value and completion back in, completion out), against a
// plain virtual call measured in the same run; the test engine's own share of the round trip is
// measured apart and taken out, so that like is compared with like.
#include "bench/benchclock.h"
#include "framework/tests/recorder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Callee {
  virtual ~Callee() = default;
  virtual double get(double x) = 0;
};
struct Impl : Callee {
  double get(double x) override { return x + 1.0; }
};

// CPU nanoseconds a virtual call, over at least 100 ms of calls.
double nsPerVirtualCall(Callee& c) {
  double acc = 0;
  constexpr int kCalls = 10'000'000;
  return 1e9 * vdn::bench::cpuPerUnit([&] {
    for (int i = 0; i < kCalls; ++i) {
      acc = c.get(acc);
      benchmark::DoNotOptimize(acc);
    }
    return kCalls;
  });
}

const char* const ELEMENT =
    "<component name=\"bench.comp\" active=\"T\"><initdata><![CDATA[<initsection>"
    "</initsection>]]></initdata></component>";
const char* const STEP_TYPE =
    "<type><field name=\"day\" kind=\"integer4\"/><field name=\"sec\" kind=\"integer4\"/></type>";

vdn::bench::Samples roundTrips;   // CPU ns a round trip, all told
vdn::bench::Samples engineOwn;    // CPU ns the test engine spends on a round trip's messages
vdn::bench::Samples virtualCalls; // CPU ns a virtual call

// The test engine's own work for one round trip: the same messages built, sent and handed to
// a reply hook doing the same bookkeeping, with no component behind them.
double nsEngineOwn(const std::vector<vdn::test::Msg>& trip, int trips) {
  using namespace vdn::test;
  RecordingEngine engine;
  engine.keep = false;
  auto* table = static_cast<VdnWrapperTable*>(engine.wrapperID());
  double temp = 20.0;
  uint64_t completions = 0;
  engine.onSend = [&](const Msg& m) {
    if (m.kind == 5) ++completions;
    if (m.kind != 10) return;
    uint8_t bytes[8];
    std::memcpy(bytes, &temp, 8);
    benchmark::DoNotOptimize(bytes);
  };
  const double t0 = vdn::bench::cpuNow();
  for (int i = 0; i < trips; ++i)
    for (const Msg& m : trip) {
      const void* val = m.value.empty() ? nullptr : m.value.data();
      const auto size = static_cast<uint32_t>(m.value.size());
      if (m.built) {
        void* msg = nullptr;
        table->buildMessage(table, m.kind, m.dest, m.p1, m.p2, m.p3, m.t1.c_str(), m.t2.c_str(),
                            val, size, m.toAck, &msg);
        table->sendMessage(table, msg);
      } else {
        table->messageToWrapper(table, m.kind, m.dest, m.p1, m.p2, m.p3, m.t1.c_str(),
                                m.t2.c_str(), val, size, m.toAck);
      }
    }
  const double ns = 1e9 * vdn::bench::cpuSince(t0) / trips;
  benchmark::DoNotOptimize(completions);
  return ns;
}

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
  std::vector<Msg> trip;  // the messages of one round trip, kept while recording
  bool recording = false;
  engine.onSend = [&](const Msg& m) {
    if (recording) trip.push_back(m);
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
  recording = true;
  lib.onEvent(inst, 1, 7, &eventID, &++msgID, 1, STEP_TYPE, params, &paramsSize);
  recording = false;
  completions = 0;
  const double t0 = vdn::bench::cpuNow();
  for (auto _ : state) {
    ++msgID;
    lib.onEvent(inst, 1, 7, &eventID, &msgID, 1, STEP_TYPE, params, &paramsSize);
  }
  const double roundTrip = 1e9 * vdn::bench::cpuSince(t0) / static_cast<double>(state.iterations());
  if (completions != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("a round trip did not complete");
  lib.deleteInstance(&inst);

  Impl impl;
  Callee& callee = impl;
  const double baseline = nsPerVirtualCall(callee);
  const double engineNs = nsEngineOwn(trip, 1'000'000);
  roundTrips.add(roundTrip);
  engineOwn.add(engineNs);
  virtualCalls.add(baseline);
  state.counters["baseline_virtual_ns"] = baseline;
  state.counters["round_trip_ns"] = roundTrip;
  state.counters["test_engine_ns"] = engineNs;
  state.counters["messages_per_trip"] = static_cast<double>(trip.size());
  state.counters["vs_virtual_call"] = (roundTrip - engineNs) / baseline;
}
BENCHMARK(BM_DriverRequestRoundTrip)->Iterations(1'000'000)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Like for like: the test engine's own share of each round trip is taken out.
  if (!roundTrips.empty() && !engineOwn.empty() && !virtualCalls.empty()) {
    std::printf("round trip %.1f ns, of which the test engine %.1f ns, virtual call %.2f ns (CPU, least "
                "of %zu)\n",
                roundTrips.min(), engineOwn.min(), virtualCalls.min(), roundTrips.size());
    std::printf("round trip less the test engine / virtual call, CPU time: min %.1f (median %.1f), "
                "goal: at most 20\n",
                (roundTrips.min() - engineOwn.min()) / virtualCalls.min(),
                (roundTrips.median() - engineOwn.median()) / virtualCalls.median());
  }
  return 0;
}
