// Writing a century of daily records (36,500 rows of 10 variables) through the outputs-database
// producer, against the plain floor: a plain SQLite program writing the same rows, byte for byte,
// with the writer's settings and its rows to a statement. The floor's rows are checked against
// the producer's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "benchutil.h"
#include "instrcount.h"
#include "outproducer.h"
#include "plainfloor.h"
#include "ratioreporter.h"

namespace {

// Each of the 36,500 rows is one day in the floor (starting 2000-01-01) and one step of 1.0 in the
// producer's time.
constexpr int kRows = 36500;
constexpr int kVars = 10;

using vdn::bench::scratchFile;

// Row 3 of variable 2 gives 3 * 0.5 + 2 = 3.5. The producer computes the same sum as a double in
// outputsModule, and the floor stores it as a float.
float valueOf(int row, int var) { return static_cast<float>(row * 0.5 + var); }

// Returns whether the plain SQLite writer closed successfully. Every column is named "comp.var<n>"
// with unit "-", the same names the producer builds from "comp." + name.
bool plainFloor(const std::string& db) {
  std::vector<vdn::bench::PlainColumn> columns;
  for (int v = 0; v < kVars; ++v) columns.push_back({"comp.var" + std::to_string(v), "-"});
  // Uses the writer's settings and the same rows-per-insert constant as the producer, so both
  // sides batch rows the same way.
  vdn::bench::PlainOutputs out(db, columns, vdn::bench::FloorSettings::Writer,
                               vdn::kAccessRowsPerInsert);
  const vdn::bench::PlainDay first{2000, 1, 1};
  vdn::bench::PlainDay d = first, last = first;
  float values[kVars];
  // d.next() advances the day together with r, and last keeps the final day written, which close()
  // is given along with the first.
  for (int r = 0; r < kRows; ++r, d.next()) {
    for (int v = 0; v < kVars; ++v) values[v] = valueOf(r, v);
    out.row(d, values);
    last = d;
  }
  return out.close(first, last);
}

// The producer's run; its error, or empty.
std::string outputsModule(const std::string& db) {
  // Every column is registered through setAttributeInfo before any row is written, so each
  // returned id in ids lines up with the column at the same index in cols.
  vdn::ProducerRun run;
  run.simName = "bench";
  vdn::TDBProducer prod("MS Access", db, run, {});
  vdn::OutputColumns cols;
  std::vector<int> ids;
  for (int v = 0; v < kVars; ++v) {
    const std::string name = "var" + std::to_string(v);
    ids.push_back(
        prod.setAttributeInfo(name, "comp." + name, "ave", -1, -1, vdn::btyDouble, 2, "-"));
    cols.push_back(std::make_unique<vdn::TOutputScalar>(vdn::btyDouble, vdn::aggAve, 2, "-", name));
  }
  // For each row, every column is updated with the row's value and the whole row is then written
  // at time 36526.0 + r.
  for (int r = 0; r < kRows; ++r) {
    for (int v = 0; v < kVars; ++v) cols[v]->updateReal(r * 0.5 + v);
    prod.writeValues(ids, cols, 36526.0 + r);
  }
  // A failed close always yields a non-empty message, with "not closed" standing in when lastError
  // is empty, so callers can treat an empty string as success.
  return prod.close() ? std::string() : prod.lastError().empty() ? "not closed" : prod.lastError();
}

void BM_PlainFloor(benchmark::State& state) {
  for (auto _ : state)
    if (!plainFloor(scratchFile("floor.db"))) {
      // Stops after the first failure so that no later iteration is timed against a broken run.
      state.SkipWithError("the plain floor failed");
      break;
    }
}

void BM_OutputsModule(benchmark::State& state) {
  for (auto _ : state)
    if (const std::string why = outputsModule(scratchFile("module.db")); !why.empty()) {
      state.SkipWithError(why.c_str());
      break;
    }
}

// Both benchmarks report in milliseconds, and the CPU ratio printed later is computed from these
// two names.
BENCHMARK(BM_PlainFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputsModule)->Unit(benchmark::kMillisecond);

int countParts() {
  bool ok = true;
  // The call sits on the left of &&, so it runs even after an earlier part has failed and both
  // parts are always counted.
  vdn::bench::countedPart("floor", [&] { ok = plainFloor(scratchFile("floor.db")) && ok; });
  vdn::bench::countedPart("module",
                          [&] { ok = outputsModule(scratchFile("module.db")).empty() && ok; });
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Commits every 1000 rows, as the floor's, however slowly valgrind runs them.
  ::setenv("VDN_OUTPUT_COMMIT_SECONDS", "1000000000", 0);
  // In counting mode the program only runs each part once under the instruction counter, and it
  // never initializes or runs the benchmark library.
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
    const std::string dir = vdn::bench::scratchDir();
    // Rows are compared only when both runs left a database in the scratch directory.
    if (std::filesystem::exists(dir + "/module.db") && std::filesystem::exists(dir + "/floor.db")) {
      const std::string why = vdn::bench::differingRows(dir + "/module.db", dir + "/floor.db");
      if (!why.empty()) {
        std::fprintf(stderr, "the floor no longer writes the producer's rows: %s\n", why.c_str());
        status = 1;
      }
    }
    const char* what = "outputs module / plain floor (writer's settings)";
    // Instruction counts are skipped when disabled by the flag or when the rows already differ; a
    // counting error is printed, but the ratio is still printed from whatever counts came back.
    if (!noCounts && status == 0) {
      const vdn::bench::InstructionCounts n = vdn::bench::countInstructions();
      if (!n.error.empty()) std::fprintf(stderr, "instructions not counted: %s\n", n.error.c_str());
      vdn::bench::printInstructionRatio(what, n["module"], n["floor"], "at most 2");
    }
    // The CPU ratio is printed in every timed run, whether or not the rows matched.
    vdn::bench::printCpuRatio(what, reporter, "BM_OutputsModule", "BM_PlainFloor");
  }
  // Uses the error_code overload so that a failed clean-up cannot throw or change the exit status.
  std::error_code ec;
  std::filesystem::remove_all(vdn::bench::scratchDir(), ec);
  return status;
}
