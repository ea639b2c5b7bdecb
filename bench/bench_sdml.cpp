// Writing the SDML of a 500-component simulation (50 systems of 9 members, each with init values
// and a sequenced event, and a sequencer that lists them all) and reading it back without
// descriptions, against copying the same text. Each prints its ratio to the baseline.
#include <benchmark/benchmark.h>

#include "bench/ratioreporter.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "core/dxlsim.h"

namespace {

// Wraps a property's XML text in a TCompProperty; the returned unique_ptr hands ownership on to
// addProperty.
std::unique_ptr<vdn::TCompProperty> property(const char* xml) {
  return std::make_unique<vdn::TCompProperty>(std::string(xml));
}

// Adds one crop component to sim with three init properties (a double, a string and a 4-element
// double array) and one subscribed event; parent is nullptr for a system and the system's pointer
// for its members.
vdn::TDXLComponent* add(vdn::TDXLSimulation& sim, const std::string& name,
                        vdn::TDXLComponent* parent) {
  auto c = std::make_unique<vdn::TDXLComponent>(parent, "");
  c->setName(name);
  c->setExecutable("/opt/verdane/lib/crop.so");
  c->setVersion("1.0");
  c->setCompClass("crop");
  c->addProperty(
      property("<property name=\"rate\" access=\"both\" init=\"T\"><type "
               "kind=\"double\"><defval>2.5</defval></type></property>"));
  c->addProperty(
      property("<property name=\"site\" access=\"both\" init=\"T\"><type "
               "kind=\"string\"><defval>north &amp; east</defval></type></property>"));
  c->addProperty(
      property("<property name=\"layers\" access=\"both\" init=\"T\"><type kind=\"double\" "
               "array=\"T\" count=\"4\"><defval>1</defval></type></property>"));
  auto ev =
      std::make_unique<vdn::TCompEvent>(std::string("<event name=\"tick\" kind=\"subscribed\"/>"));
  // Marks the event for the sequencer's list at order 2, which gives every component a sequenced
  // event.
  ev->bIncSequence = true;
  ev->order = 2;
  c->addEvent(std::move(ev));
  // The raw pointer is taken before the move, since c is empty once addComp owns the component; it
  // stays valid while sim holds the component.
  vdn::TDXLComponent* raw = c.get();
  sim.addComp(std::move(c));
  return raw;
}

// Simulations of `systems` systems of 9 members plus a sequencer, kept once built.
vdn::TDXLSimulation& bigSimulation(int systems = 50) {
  // One simulation per system count, built on first use and kept for the program, so the 50- and
  // 500-system benchmarks each build theirs once; each benchmark calls this before its timed loop,
  // so building is never timed.
  static std::map<int, std::unique_ptr<vdn::TDXLSimulation>> sims;
  auto& slot = sims[systems];
  if (!slot) {
    slot = std::make_unique<vdn::TDXLSimulation>();
    vdn::TDXLSimulation& sim = *slot;
    // The sequencer is added first; its sequence property is an array of records with an event
    // name and an integer4 order.
    auto seq = std::make_unique<vdn::TDXLComponent>();
    seq->setName("sequencer");
    seq->setExecutable("sequencer.dll");
    seq->setCompClass("sequencer");
    seq->addProperty(property(
        "<property name=\"sequence\" access=\"write\" init=\"T\"><type array=\"T\"><element>"
        "<field name=\"event\" kind=\"string\"/><field name=\"order\" kind=\"integer4\"/>"
        "</element></type></property>"));
    sim.addComp(std::move(seq));
    for (int s = 0; s < systems; ++s) {
      // With 50 systems: 50 x (1 system + 9 members) + the sequencer = 501 components; member
      // names crop0 to crop8 repeat in every system.
      vdn::TDXLComponent* sys = add(sim, "paddock" + std::to_string(s), nullptr);
      sys->setSystem(true);
      for (int m = 0; m < 9; ++m) add(sim, "crop" + std::to_string(m), sys);
    }
  }
  return *slot;
}

const std::string& bigText() {
  // Written once from the 50-system simulation; it is both the input read back and the byte count
  // the throughput figures use.
  static const std::string text = bigSimulation().writeToSDML(false, false, true);
  return text;
}

void BM_WriteSDML500(benchmark::State& state) {
  vdn::TDXLSimulation& sim = bigSimulation();
  for (auto _ : state) benchmark::DoNotOptimize(sim.writeToSDML(false, false, true));
  // bigText() is already built here because main prints its size before any benchmark runs.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bigText().size()));
}
BENCHMARK(BM_WriteSDML500);

// Ten times the components: the time per component should stay about the same.
void BM_WriteSDML5000(benchmark::State& state) {
  // 500 systems give 5001 components; main prints this time against the 50-system write.
  vdn::TDXLSimulation& sim = bigSimulation(500);
  for (auto _ : state) benchmark::DoNotOptimize(sim.writeToSDML(false, false, true));
}
BENCHMARK(BM_WriteSDML5000)->Unit(benchmark::kMillisecond);

void BM_ReadSDML500(benchmark::State& state) {
  const std::string& text = bigText();
  for (auto _ : state) {
    // A new simulation each iteration, so every read starts from an empty one and its teardown is
    // timed too.
    vdn::TDXLSimulation sim;
    sim.createSimulation(text, false);
    benchmark::DoNotOptimize(sim.compCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadSDML500);

void BM_CopyTextBaseline(benchmark::State& state) {
  const std::string& text = bigText();
  for (auto _ : state) {
    std::string copy = text;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_CopyTextBaseline);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Calling bigText() here does the one-off write before the runs start.
  std::printf("500-component document: %zu bytes\n", bigText().size());
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  vdn::bench::printRatio(reporter, "BM_WriteSDML500", "BM_CopyTextBaseline");
  vdn::bench::printRatio(reporter, "BM_ReadSDML500", "BM_CopyTextBaseline");
  vdn::bench::printRatio(reporter, "BM_WriteSDML5000", "BM_WriteSDML500");
  return 0;
}
