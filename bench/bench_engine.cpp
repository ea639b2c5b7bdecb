// A century of daily steps through prot.so: the time server, the sequencer and two components
// that each day read each other's "level" through a driver and send each other a "report"
// event. Against the same day's work done by direct calls in one process (the clock's
// arithmetic, the tick record, one value read and one report each way). The direct calls have
// no set-up, so the run's own (loading the libraries, creating, initialising and closing the
// instances) is measured apart with a run of one day and taken out: like is compared with like.
// The whole run's ratio, set-up included, is printed beside it. Each round runs the century,
// the one-day run and the direct calls in turn; the goal is on instructions, counted by
// valgrind, with the CPU times of the rounds beside them.
#include "bench/benchclock.h"
#include "bench/instrcount.h"
#include "core/dynlib.h"
#include "core/protabi.h"
#include "framework/timevalue.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr const char* START = "2000/01/01";
constexpr const char* FINISH = "2099/12/31";
constexpr double DAYS = 36525;

std::string init(const char* name, const char* kind, const std::string& v) {
  return std::string("<init name=\"") + name + "\" kind=\"" + kind + "\"><val>" + v +
         "</val></init>";
}

std::string benchComponent(const char* name, const char* peer) {
  return std::string("<component name=\"") + name +
         "\" active=\"T\" class=\"bench\"><executable name=\"" + VDN_BENCHCOMP +
         "\" version=\"1\"/><initdata><![CDATA[<initsection>" + init("peer", "string", peer) +
         "</initsection>]]></initdata></component>";
}

std::string sequenceElement(const char* event, int order) {
  return std::string("<element><field name=\"event\" kind=\"string\"><val>") + event +
         "</val></field><field name=\"order\" kind=\"integer4\"><val>" + std::to_string(order) +
         "</val></field></element>";
}

std::string document(const char* finish) {
  return std::string("<simulation name=\"bench\"><sdmlversion>1.0</sdmlversion>") +
         "<component name=\"clock\" active=\"T\" class=\"time server\"><executable "
         "name=\"Horolan.dll\" "
         "version=\"1.1\"/><initdata><![CDATA[<initsection>" +
         init("start", "string", START) + init("finish", "string", finish) +
         init("timestep", "integer4", "1") + init("timeunit", "string", "day") +
         "</initsection>]]></initdata></component>"
         "<component name=\"sequencer\" active=\"T\" class=\"sequencer\"><executable "
         "name=\"sequencer.dll\" "
         "version=\"1\"/><initdata><![CDATA[<initsection><init name=\"sequence\" array=\"T\">" +
         sequenceElement("clock.update_time", 1) + sequenceElement("a.process", 2) +
         sequenceElement("b.process", 3) + "</init></initsection>]]></initdata></component>" +
         benchComponent("a", "b") + benchComponent("b", "a") + "</simulation>";
}

struct Prot {
  vdn::DynLib lib{std::string(VDN_BIN_DIR) + "/prot.so"};
  TProtCreateProcessFn create = lib.function<TProtCreateProcessFn>("_protCreateProcess");
  TProtTraceConfigFn trace = lib.function<TProtTraceConfigFn>("_protTraceConfig");
  TProtLogConfigFn log = lib.function<TProtLogConfigFn>("_protLogConfig");
  TProtBeginRunFn begin = lib.function<TProtBeginRunFn>("_protBeginRun");
  TProtGetTodayFn today = lib.function<TProtGetTodayFn>("_protGetToday");
  TProtDestroyFn destroy = lib.function<TProtDestroyFn>("_protDestroy");
  TProtMessageCountFn messages = lib.function<TProtMessageCountFn>("_protMessageCount");
};

// The same day's work without the engine: components as plain objects calling each other.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual double level() const { return FLevel; }
  virtual void report(double v) {
    FLevel = v;
    ++FReceived;
  }
  void process(Peer& other) {
    FLevel = other.level() + 1;
    other.report(FLevel);
  }
  int received() const { return FReceived; }

 private:
  double FLevel = 0;
  int FReceived = 0;
};

int directRun() {
  vdn::TTimeStep step;
  vdn::TTimeValue start, finish;
  start.setFromAnsiDate(START);
  finish.setFromAnsiDate(FINISH);
  vdn::TTimeValue complete = finish;
  complete.advTime(1, vdn::tuDay);
  step.setStart(start);
  step.setFinish(start);
  Peer a, b;
  // Through pointers the compiler cannot see through, as the engine's calls are.
  Peer* volatile pa = &a;
  Peer* volatile pb = &b;
  uint8_t tick[32];
  int days = 0;
  for (;;) {
    step.setStart(step.Finish());
    step.setFinish(step.Start());
    step.Finish().advTime(1, vdn::tuDay);
    if (vdn::TTimeValue::GreaterThanOrEqual(step.Start(), complete)) break;
    const int32_t fields[2] = {step.Start().getDay(), step.Finish().getDay()};
    std::memcpy(tick, &fields[0], 4);
    std::memcpy(tick + 16, &fields[1], 4);
    benchmark::DoNotOptimize(tick);
    pa->process(*pb);
    pb->process(*pa);
    ++days;
  }
  benchmark::DoNotOptimize(a.received() + b.received());
  return days;
}

vdn::bench::Samples engineRuns;  // CPU seconds of a whole century's run, set-up included
vdn::bench::Samples stepRuns;    // the same less a one-day run's: the century's steps only
vdn::bench::Samples directRuns;

// One run of the document through the engine: its CPU seconds (every thread), its status and
// the messages it routed.
struct EngineRun {
  double seconds = 0;
  int status = 0;
  uint64_t messages = 0;
};

EngineRun runEngine(Prot& prot, const std::string& sdml) {
  EngineRun r;
  const double t0 = vdn::bench::cpuNow();
  const intptr_t h = prot.create();
  prot.trace(h, "", false, false, false, false, false, 0, 0);
  prot.log(h, "", false);
  prot.begin(h, sdml.c_str());
  double d = 0;
  while ((r.status = prot.today(h, &d)) == PROT_RUNNING)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  r.messages = prot.messages(h);
  prot.destroy(h);
  r.seconds = vdn::bench::cpuSince(t0);
  return r;
}

void BM_CenturyThroughEngine(benchmark::State& state) {
  Prot prot;
  const std::string sdml = document(FINISH);
  const std::string oneDay = document(START);
  double engineSeconds = 0, directSeconds = 0, stepSeconds = 0;
  uint64_t messages = 0;
  int runs = 0;
  for (auto _ : state) {
    const EngineRun century = runEngine(prot, sdml);
    const EngineRun setUp = runEngine(prot, oneDay);
    if (century.status != PROT_FINISHED || setUp.status != PROT_FINISHED) {
      state.SkipWithError("the run did not finish");
      return;
    }
    const double e = century.seconds;
    // The one-day run's set-up and closing, and its one day, are taken out: what is left is
    // DAYS - 1 days of steps, scaled to the century.
    const double steps = (e - setUp.seconds) * DAYS / (DAYS - 1);
    // The direct century lasts well under a millisecond: repeated until it has used 100 ms.
    bool rightDays = true;
    const double direct = vdn::bench::cpuPerUnit([&] {
      rightDays = rightDays && directRun() == static_cast<int>(DAYS);
      return 1;
    });
    if (!rightDays) {
      state.SkipWithError("the direct run has the wrong number of days");
      return;
    }
    state.SetIterationTime(e);
    engineSeconds += e;
    stepSeconds += steps;
    directSeconds += direct;
    engineRuns.add(e);
    stepRuns.add(steps);
    directRuns.add(direct);
    messages += century.messages;
    ++runs;
  }
  state.counters["sim_days_per_s"] = DAYS * runs / engineSeconds;
  state.counters["messages_per_s"] = static_cast<double>(messages) / engineSeconds;
  state.counters["messages_per_day"] = static_cast<double>(messages) / (DAYS * runs);
  state.counters["direct_days_per_s"] = DAYS * runs / directSeconds;
  state.counters["engine_vs_direct"] = engineSeconds / directSeconds;
  state.counters["steps_vs_direct"] = stepSeconds / directSeconds;
}

BENCHMARK(BM_CenturyThroughEngine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The counting run: a one-day run first, so that the libraries are loaded and bound before
// either counted run, then the century, the one-day run and the direct century, each counted.
int countParts() {
  Prot prot;
  const std::string sdml = document(FINISH);
  const std::string oneDay = document(START);
  bool ok = runEngine(prot, oneDay).status == PROT_FINISHED;
  directRun();
  vdn::bench::countedPart("century",
                          [&] { ok = runEngine(prot, sdml).status == PROT_FINISHED && ok; });
  vdn::bench::countedPart("oneday",
                          [&] { ok = runEngine(prot, oneDay).status == PROT_FINISHED && ok; });
  vdn::bench::countedPart("direct", [&] { ok = directRun() == static_cast<int>(DAYS) && ok; });
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (vdn::bench::takeFlag(&argc, argv, vdn::bench::kCountingFlag)) return countParts();
  const bool noCounts = vdn::bench::takeFlag(&argc, argv, vdn::bench::kNoCountingFlag);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const char* steps =
      "century's steps through prot.so (a one-day run's set-up taken out) / direct calls";
  const char* whole = "whole century through prot.so, set-up included / direct calls";
  if (!noCounts) {
    const vdn::bench::InstructionCounts n = vdn::bench::countInstructions();
    if (!n.error.empty()) std::fprintf(stderr, "instructions not counted: %s\n", n.error.c_str());
    const double stepInstructions = (n["century"] - n["oneday"]) * DAYS / (DAYS - 1);
    vdn::bench::printInstructionRatio(steps, stepInstructions, n["direct"], "at most 80");
    vdn::bench::printInstructionRatio(whole, n["century"], n["direct"], "none (for information)");
    if (n["direct"] > 0)
      std::printf("  %.0f instructions a simulated day through prot.so, %.0f by direct calls\n",
                  stepInstructions / DAYS, n["direct"] / DAYS);
  }
  vdn::bench::printSampleRatio(steps, stepRuns, directRuns);
  vdn::bench::printSampleRatio(whole, engineRuns, directRuns);
  return 0;
}
