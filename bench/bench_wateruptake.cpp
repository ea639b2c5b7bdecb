// A simulated year of the root-scale (model 2) and KL/LL (model 3) water uptake at 20 layers
// and 6 plants, one computation a day, against the same count of 6 x 6 LU solves done
// directly, measured in the same run.
#include "components/paddock/extmath.h"
#include "components/paddock/woldwuptake.h"

#include <benchmark/benchmark.h>

#include "bench/ratioreporter.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace {

constexpr int kLayers = 20;
constexpr int kPlants = 6;
constexpr int kDays = 365;

// Layers are indexed from 1; the top five are 50 mm deep and the rest 100 mm; SatCond falls as 100
// / i, e.g. 25 at layer 4; deriveParams runs after every raw field is set.
vdn::TSoilWaterParams soil() {
  vdn::TSoilWaterParams p;
  p.LastLayer = kLayers;
  for (int i = 1; i <= kLayers; ++i) {
    p.Layer_MM[i] = i <= 5 ? 50.0f : 100.0f;
    p.BulkDensity[i] = 1.3f + 0.01f * i;
    p.SW_SAT[i] = 0.45f;
    p.SW_DUL[i] = 0.3f;
    p.SW_WP[i] = 0.1f + 0.002f * i;
    p.SatCond[i] = 100.0f / i;
  }
  p.EvapAlpha = 3.5f;
  p.deriveParams();
  return p;
}

// The day's water content: a seasonal swing between near WP and DUL, wetter at depth.
vdn::LayerArray theta(int day) {
  vdn::LayerArray t;
  // season runs from 0 to 1: 0.5 on day 0, near 1 around day 91; layer 1 on day 0 gets 0.132 +
  // 0.15 x 0.5 x 0.98 = 0.2055.
  const double season = 0.5 + 0.5 * std::sin(2 * std::numbers::pi * day / kDays);
  for (int i = 1; i <= kLayers; ++i)
    t[i] = static_cast<float>(0.13 + 0.002 * i + 0.15 * season * (1 - 0.02 * i));
  return t;
}

void feedPlants(vdn::TWaterAllocator2& m, int day, bool model3) {
  // Starts the day before any plant's data is set.
  m.initTimeStep();
  for (int p = 0; p < kPlants; ++p) {
    vdn::LayerArray rld, radius, supply, kl, ll;
    for (int i = 1; i <= kLayers; ++i) {
      // Root length density decays with depth and grows with plant index, so each plant differs.
      rld[i] = static_cast<float>(0.002 * (1 + p) * std::exp(-0.15 * i));
      radius[i] = 0.1f + 0.02f * p;
      supply[i] = static_cast<float>(0.5 * std::exp(-0.1 * i) * (1 + 0.1 * p));
      kl[i] = static_cast<float>(0.08 * std::exp(-0.05 * i) * (1 + 0.2 * p));
      ll[i] = 0.12f;
    }
    const float params[] = {static_cast<float>(0.05 / (0.2 * std::numbers::pi)) * (1 + 0.1f * p),
                            -5.0f - p, 1.0f, -15000.0f};
    // The third argument varies by plant and by day through the sine term.
    m.setPlantInfo(p, params, 2.0 + 0.5 * p + std::sin(day * 0.1), rld, radius);
    m.setPlantSupply(p, supply);
    // Only BM_Model3Year passes true, and its m is a TWaterAllocator3, which this static_cast
    // requires.
    if (model3) static_cast<vdn::TWaterAllocator3&>(m).setRootParams(p, kl, ll);
  }
}

// Written by BM_Model2Year and read by the LU baseline and main.
long gYearSolves = 0;

void BM_Model2Year(benchmark::State& state) {
  const vdn::TSoilWaterParams s = soil();
  for (auto _ : state) {
    vdn::TWaterAllocator2 m(s);
    for (int day = 0; day < kDays; ++day) {
      feedPlants(m, day, false);
      m.computeWaterUptake(5.0, theta(day));
    }
    // Overwritten each iteration; every year does the same work.
    gYearSolves = m.luSolveCount();
    vdn::LayerArray u;
    // Plant 0's uptake is read and kept so the year's work cannot be optimized away.
    m.returnWaterUptake(0, u);
    benchmark::DoNotOptimize(u);
  }
  state.counters["lu_solves"] = static_cast<double>(gYearSolves);
}

void BM_Model3Year(benchmark::State& state) {
  const vdn::TSoilWaterParams s = soil();
  for (auto _ : state) {
    vdn::TWaterAllocator3 m(s);
    for (int day = 0; day < kDays; ++day) {
      feedPlants(m, day, true);
      m.computeWaterUptake(5.0, theta(day));
    }
    vdn::LayerArray u;
    m.returnWaterUptake(0, u);
    benchmark::DoNotOptimize(u);
  }
}

// The baseline: as many 6 x 6 solves as model 2 did in its year, on a fixed well-conditioned
// system.
void BM_DirectLUSolves(benchmark::State& state) {
  // Diagonal 10 and off-diagonal terms 1 / (1 + r + c) of at most 0.5: row 0's off-diagonal sum is
  // about 1.45, so each row is diagonally dominant.
  vdn::TMatrix A(kPlants, vdn::TVector(kPlants));
  vdn::TVector b(kPlants), x;
  for (int r = 0; r < kPlants; ++r) {
    b[static_cast<std::size_t>(r)] = r + 1;
    for (int c = 0; c < kPlants; ++c)
      A[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
          r == c ? 10.0 : 1.0 / (1 + r + c);
  }
  // Falls back to one solve per iteration when model 2 has not run before this benchmark.
  const long solves = gYearSolves > 0 ? gYearSolves : 1;
  for (auto _ : state) {
    for (long n = 0; n < solves; ++n) {
      vdn::LUSolve(A, x, b);
      benchmark::DoNotOptimize(x.data());
    }
  }
  state.counters["lu_solves"] = static_cast<double>(solves);
}

BENCHMARK(BM_Model2Year)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model3Year)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectLUSolves)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  // Prints the count the baseline matched.
  std::printf("LU solves in a year of model 2: %ld\n", gYearSolves);
  vdn::bench::printRatio(reporter, "BM_Model2Year", "BM_DirectLUSolves");
  vdn::bench::printRatio(reporter, "BM_Model3Year", "BM_DirectLUSolves");
  benchmark::Shutdown();
  return 0;
}
