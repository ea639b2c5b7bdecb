// One driver request round trip through a component library's exports and the wrapper
// (event in with its type's serial, value request out in one call, value back in with its type's
// serial and its completion handed back, a publication out as of its registered type, completion
// out), each as the engine passes it to a library that has the entry, against a plain virtual
// call measured in the same run; the test engine's own
// share of the round trip is measured apart and taken out, so that like is compared with like.
// Each round measures the round trips, the virtual calls and the test engine's share in turn;
// the goal is on instructions, counted by valgrind, with the CPU times of the rounds beside
// them. A virtual call is 5 instructions but, each result feeding the next, lasts as long as some
// 30 of the round trip's: the goal of 120 calls' instructions asks what 20 calls' time asked.
#include "bench/benchclock.h"
#include "bench/instrcount.h"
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

// `calls` virtual calls.
void virtualCalls(Callee& c, int calls) {
  double acc = 0;
  for (int i = 0; i < calls; ++i) {
    acc = c.get(acc);
    benchmark::DoNotOptimize(acc);
  }
}

// CPU nanoseconds a virtual call, over at least 100 ms of calls.
double nsPerVirtualCall(Callee& c) {
  constexpr int kCalls = 10'000'000;
  return 1e9 * vdn::bench::cpuPerUnit([&] {
           virtualCalls(c, kCalls);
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
vdn::bench::Samples virtualCallNs;  // CPU ns a virtual call

// The test engine's own work for `trips` round trips: the same messages built, sent and handed
// to a reply hook doing the same bookkeeping, with no component behind them.
void engineOwnTrips(const std::vector<vdn::test::Msg>& trip, int trips) {
  using namespace vdn::test;
  RecordingEngine engine;
  engine.keep = false;
  engine.takeRequestsInOneCall(true);
  engine.takePublicationsTyped(true);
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
  for (int i = 0; i < trips; ++i)
    for (const Msg& m : trip) {
      const void* val = m.value.empty() ? nullptr : m.value.data();
      const auto size = static_cast<uint32_t>(m.value.size());
      if (m.oneCall) {
        uint32_t id = 0;
        table->requestValue(table, m.p1, &id);
      } else if (m.typed) {
        table->publishTyped(table, m.p1, val, size);
      } else if (m.built) {
        void* msg = nullptr;
        table->buildMessage(table, m.kind, m.dest, m.p1, m.p2, m.p3, m.t1.c_str(), m.t2.c_str(),
                            val, size, m.toAck, &msg);
        table->sendMessage(table, msg);
      } else {
        table->messageToWrapper(table, m.kind, m.dest, m.p1, m.p2, m.p3, m.t1.c_str(),
                                m.t2.c_str(), val, size, m.toAck);
      }
    }
  benchmark::DoNotOptimize(completions);
}

double nsEngineOwn(const std::vector<vdn::test::Msg>& trip, int trips) {
  const double t0 = vdn::bench::cpuNow();
  engineOwnTrips(trip, trips);
  return 1e9 * vdn::bench::cpuSince(t0) / trips;
}

// The test component created and initialised, its requests answered by the recording engine:
// an event in, a value request out, the value and the completion back in, the completion out.
class RoundTrips {
 public:
  RoundTrips() : FLib(std::string(VDN_FRAMEWORK_TEST_LIBS) + "/testcomp.so") {
    using namespace vdn::test;
    FEngine.keep = false;
    char t[33], a[33], v[33];
    if (FLib.createInstance(FEngine.wrapperID(), &FInst, t, a, v) != 1) {
      FInst = nullptr;
      return;
    }
    // Driver requests go in one call, and publications as of their registered type, as through
    // the engine.
    FEngine.takeRequestsInOneCall(true);
    FEngine.takePublicationsTyped(true);
    FLib.onInitialise(FInst, 1, 5, 1, 1, "bench.comp", ELEMENT);
    FLib.onInitialise(FInst, 1, 5, 2, 2, "bench.comp", ELEMENT);
    FEngine.onSend = [this](const Msg& m) {
      if (FRecording) FTrip.push_back(m);
      if (m.kind == 5) ++FCompletions;
      if (m.kind != 10) return;
      const uint32_t driver = static_cast<uint32_t>(m.p1), provider = 7, size = 8;
      uint8_t bytes[8];
      std::memcpy(bytes, &FTemp, 8);
      // As the engine gives a value given back as of its registered type: to the lean entry
      // first (the driver's first value it leaves), then with its text and serial.
      if (FLib.onTakeValue(FInst, driver, provider, kValueSerial, bytes, size) == 0)
        FLib.onReturnValueTyped(FInst, &driver, &provider, "<type kind=\"double\" unit=\"oC\"/>",
                                kValueSerial, bytes, &size);
      // A request sent in one call takes its completion back as the call's result.
      if (!m.oneCall) FLib.onComplete(FInst, &m.id);
    };
    FRecording = true;
    trip();
    FRecording = false;
    FCompletions = 0;
  }
  ~RoundTrips() {
    if (FInst) FLib.deleteInstance(&FInst);
  }
  RoundTrips(const RoundTrips&) = delete;
  RoundTrips& operator=(const RoundTrips&) = delete;

  bool ready() const { return FInst != nullptr; }
  void trip() {
    ++FMsgID;
    // With the serial of the publisher's registration, as the engine gives a time step the
    // clock publishes as of its registered type.
    FLib.onEventTyped(FInst, 1, 7, &kEventID, &FMsgID, 1, STEP_TYPE, kTypeSerial, kParams,
                      &kParamsSize);
  }
  // The messages of one round trip, as recorded on the first.
  const std::vector<vdn::test::Msg>& messages() const { return FTrip; }
  uint64_t completions() const { return FCompletions; }

 private:
  static constexpr uint32_t kEventID = 1, kParamsSize = 8;
  static constexpr uint64_t kTypeSerial = 41, kValueSerial = 43;
  static constexpr uint8_t kParams[8] = {};
  vdn::test::ComponentLibrary FLib;
  vdn::test::RecordingEngine FEngine;
  void* FInst = nullptr;
  double FTemp = 20.0;
  uint64_t FCompletions = 0;
  uint32_t FMsgID = 1000;
  bool FRecording = false;
  std::vector<vdn::test::Msg> FTrip;
};

void BM_DriverRequestRoundTrip(benchmark::State& state) {
  RoundTrips trips;
  if (!trips.ready()) {
    state.SkipWithError("component not created");
    return;
  }
  const double t0 = vdn::bench::cpuNow();
  for (auto _ : state) trips.trip();
  const double roundTrip = 1e9 * vdn::bench::cpuSince(t0) / static_cast<double>(state.iterations());
  if (trips.completions() != static_cast<uint64_t>(state.iterations()))
    state.SkipWithError("a round trip did not complete");

  Impl impl;
  Callee& callee = impl;
  const double baseline = nsPerVirtualCall(callee);
  const double engineNs = nsEngineOwn(trips.messages(), 1'000'000);
  roundTrips.add(roundTrip);
  engineOwn.add(engineNs);
  virtualCallNs.add(baseline);
  state.counters["baseline_virtual_ns"] = baseline;
  state.counters["round_trip_ns"] = roundTrip;
  state.counters["test_engine_ns"] = engineNs;
  state.counters["messages_per_trip"] = static_cast<double>(trips.messages().size());
  state.counters["vs_virtual_call"] = (roundTrip - engineNs) / baseline;
}
BENCHMARK(BM_DriverRequestRoundTrip)->Iterations(1'000'000)->Repetitions(5);

constexpr int kCountedTrips = 100'000;
constexpr int kCountedCalls = 1'000'000;

// The counting run: round trips, the test engine's share of as many and virtual calls, each
// counted after a first pass that binds and warms what it calls.
int countParts() {
  RoundTrips trips;
  if (!trips.ready()) return 1;
  Impl impl;
  Callee& callee = impl;
  for (int i = 0; i < 1000; ++i) trips.trip();
  engineOwnTrips(trips.messages(), 1000);
  virtualCalls(callee, 1000);
  vdn::bench::countedPart("trips", [&] {
    for (int i = 0; i < kCountedTrips; ++i) trips.trip();
  });
  vdn::bench::countedPart("engine", [&] { engineOwnTrips(trips.messages(), kCountedTrips); });
  vdn::bench::countedPart("calls", [&] { virtualCalls(callee, kCountedCalls); });
  return trips.completions() == static_cast<uint64_t>(kCountedTrips + 1000) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (vdn::bench::takeFlag(&argc, argv, vdn::bench::kCountingFlag)) return countParts();
  const bool noCounts = vdn::bench::takeFlag(&argc, argv, vdn::bench::kNoCountingFlag);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const char* what = "round trip less the test engine / virtual call";
  // Like for like: the test engine's own share of each round trip is taken out.
  if (!noCounts) {
    const vdn::bench::InstructionCounts n = vdn::bench::countInstructions();
    if (!n.error.empty()) std::fprintf(stderr, "instructions not counted: %s\n", n.error.c_str());
    const double trip = n["trips"] / kCountedTrips, engine = n["engine"] / kCountedTrips,
                 call = n["calls"] / kCountedCalls;
    if (call > 0)
      std::printf(
          "round trip %.0f instructions, of which the test engine %.0f, virtual call %.1f\n", trip,
          engine, call);
    vdn::bench::printInstructionRatio(what, trip - engine, call, "at most 120");
  }
  if (!roundTrips.empty() && !engineOwn.empty() && !virtualCallNs.empty()) {
    std::printf(
        "round trip %.1f ns, of which the test engine %.1f ns, virtual call %.2f ns (CPU, least "
        "of %zu)\n",
        roundTrips.min(), engineOwn.min(), virtualCallNs.min(), roundTrips.size());
    std::printf("%s, CPU time, %zu interleaved rounds: min %.1f (median %.1f)\n", what,
                roundTrips.size(), (roundTrips.min() - engineOwn.min()) / virtualCallNs.min(),
                (roundTrips.median() - engineOwn.median()) / virtualCallNs.median());
  }
  return 0;
}
