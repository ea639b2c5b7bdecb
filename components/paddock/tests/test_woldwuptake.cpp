// The three water uptake models: hand-worked cases, the soil checks and the refusals.
#include "components/paddock/woldwuptake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vdn {
namespace {

// Tests for the three water uptake allocators. Each is built from a derived soil made by loam(),
// takes per-plant data through setters indexed from 0 and added in order, and fills per-layer
// uptake and soil fractions in computeWaterUptake(PET, theta); returnWaterUptake and
// returnSoilPropn read them back. Model 1 splits demand by root length with a threshold on
// relative water. Model 2 balances each plant's rate against soil conductivity and solves linear
// systems for it. Model 3 spreads each demand over given per-layer supplies. Construction refuses
// soils a model cannot use, and the failing computations tested raise SoilError and keep the
// previous results.
constexpr double PI = std::numbers::pi;

// Layers of 100 mm, WP 0.1, DUL 0.3, SAT 0.45, Ks 100, derived.
TSoilWaterParams loam(int layers, float wp = 0.1f, float dul = 0.3f, float sat = 0.45f,
                      float ks = 100) {
  // Derives before returning, so the allocators receive Bottom_MM, the stores and Beta already
  // computed.
  TSoilWaterParams p;
  p.LastLayer = layers;
  for (int i = 1; i <= layers; ++i) {
    p.Layer_MM[i] = 100;
    p.BulkDensity[i] = 1.3f;
    p.SW_SAT[i] = sat;
    p.SW_DUL[i] = dul;
    p.SW_WP[i] = wp;
    p.SatCond[i] = ks;
  }
  p.EvapAlpha = 3.5f;
  p.deriveParams();
  return p;
}

// Entry 0 is left at its default, and v[k] goes to layer k + 1.
LayerArray layers(const std::vector<float>& v) {
  LayerArray a;
  for (std::size_t i = 0; i < v.size(); ++i) a[static_cast<int>(i) + 1] = v[i];
  return a;
}

LayerArray uptakeOf(const TWaterAllocator& m, int p) {
  LayerArray u;
  m.returnWaterUptake(p, u);
  return u;
}

LayerArray fractOf(const TWaterAllocator& m, int p) {
  LayerArray f;
  m.returnSoilPropn(p, f);
  return f;
}

// ---- plant records -----------------------------------------------------------------------

TEST(WaterAllocator, PlantsAreAddedInIndexOrder) {
  TWaterAllocator1 m(loam(2));
  EXPECT_EQ(m.plantCount(), 0);
  // A plant can only be added at index plantCount(). Index 1 on an empty allocator and -1 are both
  // refused.
  try {
    m.setPlantDemand(1, 4);
    ADD_FAILURE();
  } catch (const SoilError& e) {
    EXPECT_STREQ(e.what(), "TWaterAllocator: invalid plant index = 1");
  }
  EXPECT_THROW(m.setPlantRLD(-1, LayerArray{}), SoilError);
  m.setPlantDemand(0, 4);
  // Setting RLD on index 1 adds the second plant, just as a demand does.
  m.setPlantRLD(1, layers({1, 1}));
  EXPECT_EQ(m.plantCount(), 2);
  LayerArray u;
  EXPECT_THROW(m.returnWaterUptake(2, u), SoilError);
  // initTimeStep keeps the plant records, so plantCount stays 2.
  m.initTimeStep();
  EXPECT_EQ(m.plantCount(), 2);
  EXPECT_EQ(m.plantParamCount(), 2);
  // Each model takes a different number of plant parameters: 2, 4 and 0.
  EXPECT_EQ(TWaterAllocator2(loam(1)).plantParamCount(), 4);
  EXPECT_EQ(TWaterAllocator3(loam(1)).plantParamCount(), 0);
}

// ---- model 1 -----------------------------------------------------------------------------

struct BrokenStickCase {
  const char* what;
  float threshold, compensation;
  std::vector<float> theta;
  float demand;
  std::vector<float> uptake;
};

TEST(WaterAllocator1, BrokenStickCaseTable) {
  // Two equal layers with equal roots: each holds half the root weight. Relative water
  // contents 0.25 and 0.8 at theta 0.15 and 0.26.
  const BrokenStickCase cases[] = {
      {"no compensation", 0.5f, 0, {0.15f, 0.26f}, 4, {1, 2}},
      {"full compensation", 0.5f, 1, {0.15f, 0.26f}, 4, {1, 3}},
      {"half compensation", 0.5f, 0.5f, {0.15f, 0.26f}, 4, {1, 2.5f}},
      {"threshold 0: no limit", 0, 1, {0.15f, 0.26f}, 4, {2, 2}},
      {"below WP gives nothing", 0.5f, 1, {0.05f, 0.26f}, 4, {0, 4}},
      // The unmet 1e-4 x 0.5 mm is not redistributed.
      {"tiny remainder kept", 0.5f, 0.00005f, {0.15f, 0.26f}, 4, {1, 2}},
      {"both layers dry", 0.5f, 1, {0.1f, 0.1f}, 4, {0, 0}},
  };
  for (const auto& c : cases) {
    TWaterAllocator1 m(loam(2));
    const float params[] = {c.threshold, c.compensation};
    m.setPlantInfo(0, params, c.demand, layers({1, 1}), layers({0.1f, 0.1f}));
    m.computeWaterUptake(5, layers(c.theta));
    const LayerArray u = uptakeOf(m, 0);
    EXPECT_NEAR(u[1], c.uptake[0], 1e-5) << c.what;
    EXPECT_NEAR(u[2], c.uptake[1], 1e-5) << c.what;
    EXPECT_EQ(u[3], 0.0f) << c.what;
    // With a single plant, it holds the whole of every rooted layer.
    EXPECT_FLOAT_EQ(fractOf(m, 0)[1], 1.0f) << c.what;
  }
}

TEST(WaterAllocator1, SoilFractionsByRootLength) {
  TWaterAllocator1 m(loam(2));
  const float params[] = {0.5f, 0};
  // Layer 1 root lengths are 1 and 3, so the fractions are 1/4 and 3/4. In layer 2 plant 0 has no
  // roots, leaving all of it to plant 1.
  m.setPlantInfo(0, params, 4, layers({1, 0}), layers({0.1f, 0.1f}));
  m.setPlantInfo(1, params, 0, layers({3, 2}), layers({0.1f, 0.1f}));  // no demand, still roots
  m.computeWaterUptake(0, layers({0.3f, 0.3f}));
  EXPECT_FLOAT_EQ(fractOf(m, 0)[1], 0.25f);
  EXPECT_FLOAT_EQ(fractOf(m, 1)[1], 0.75f);
  EXPECT_FLOAT_EQ(fractOf(m, 0)[2], 0.0f);
  EXPECT_FLOAT_EQ(fractOf(m, 1)[2], 1.0f);
  // All roots of plant 0 in layer 1: its whole demand there; plant 1 without demand takes none.
  EXPECT_NEAR(uptakeOf(m, 0)[1], 4, 1e-6);
  EXPECT_EQ(uptakeOf(m, 1)[2], 0.0f);
}

TEST(WaterAllocator1, RefusesLayersWithoutAvailableWater) {
  // The constructor checks DUL > WP per layer from the primary values. Layer 1 passes and layer 2,
  // with DUL = WP, is refused.
  TSoilWaterParams raw;  // not derived: the checks do not rely on deriving
  raw.LastLayer = 2;
  raw.Layer_MM[1] = raw.Layer_MM[2] = 100;
  raw.SW_DUL[1] = 0.3f;
  raw.SW_WP[1] = 0.1f;
  raw.SW_DUL[2] = raw.SW_WP[2] = 0.2f;
  try {
    TWaterAllocator1 m(raw);
    ADD_FAILURE();
  } catch (const SoilError& e) {
    EXPECT_STREQ(e.what(), "DUL must be strictly greater than WP in layer 2");
  }
}

// ---- model 2 -----------------------------------------------------------------------------

TEST(WaterAllocator2, SoilFunctions) {
  TWaterAllocator2 m(loam(1));
  // For this loam, fPsi gives -10 kPa at DUL 0.3 and -1500 kPa at WP 0.1. fConductivity returns Ks
  // at the entry potential.
  EXPECT_NEAR(m.fPsi(1, 0.3), -10, 1e-4);
  EXPECT_NEAR(m.fPsi(1, 0.1), -1500, 1e-2);
  EXPECT_NEAR(m.fConductivity(1, m.psiEntry(1)), 100, 1e-3);
  EXPECT_NEAR(m.fConductivity(1, -10), 0.22, 1e-5);  // Ks x 0.0022
}

struct DemandCase {
  double supply, demand, uptake;
};

TEST(WaterAllocator2, DemandLimit) {
  // Uptake bends below both supply and demand as they near each other: equal supply and demand of
  // 10 give 7.894863. Demand is reached only once supply is large enough, at 5π here. A supply or
  // demand of zero or less gives 0.
  const DemandCase cases[] = {
      {10, 10, 7.894863}, {5, 10, 4.488980}, {5 * PI, 10, 10}, {20, 10, 10},
      {0, 10, 0},         {3, 0, 0},         {3, -1, 0},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(TWaterAllocator2::demandLimitedUptake(c.supply, c.demand), c.uptake, 1e-6)
        << c.supply;
}

// The hand-worked plant: Q_max = 0.05, maximal above -5 kPa, curvature 1, zero uptake at
// -15000 / PET. At DUL with RLD 0.001 and radius 0.1 its root surface settles near -10.97 kPa,
// where it takes 0.0227377 a unit root length: 2.27377e-6 from the 100 mm layer.
const float kPlant[] = {static_cast<float>(0.05 / (0.2 * PI)), -5, 1, -15000};

void addPlant(TWaterAllocator2& m, int idx, const float* params, double demand, float rld,
              float radius, int n) {
  // The same RLD and radius are used in each of the first n layers. The four parameters are passed
  // as a span of exactly 4.
  std::vector<float> r(static_cast<std::size_t>(n), rld), rad(static_cast<std::size_t>(n), radius);
  m.setPlantInfo(idx, std::span<const float>(params, 4), demand, layers(r), layers(rad));
}

TEST(WaterAllocator2, OnePlantOneLayer) {
  TWaterAllocator2 m(loam(1));
  addPlant(m, 0, kPlant, 10, 0.001f, 0.1f, 1);
  m.computeWaterUptake(5, layers({0.3f}));
  LayerArray supply;
  m.returnWaterSupply(0, supply);
  // The numbers follow the hand-worked plant described above kPlant.
  EXPECT_NEAR(supply[1], 2.27377e-6, 1e-11);
  EXPECT_NEAR(fractOf(m, 0)[1], 1.0, 1e-6);
  // Far below demand the uptake is the supply.
  EXPECT_NEAR(uptakeOf(m, 0)[1], 2.27377e-6, 1e-11);
  // At least one linear solve ran for the root-surface potential.
  EXPECT_GT(m.luSolveCount(), 0);
}

TEST(WaterAllocator2, ParticipationAndSkippedLayers) {
  struct Case {
    const char* what;
    float zeroUptakePotential;
    double PET;
    float theta;
    bool supplies;
  };
  const Case cases[] = {
      // -5000 / 5 = -1000 kPa is wetter than the soil at WP (-1500): no uptake.
      {"too dry for the plant", -5000, 5, 0.1f, false},
      {"PET 0: every rooted plant takes part", -5000, 0, 0.1f, true},
      {"wet enough", -15000, 5, 0.1f, true},
      {"a layer with theta 0 is skipped", -15000, 5, 0.0f, false},
  };
  for (const auto& c : cases) {
    TWaterAllocator2 m(loam(1));
    const float params[] = {kPlant[0], kPlant[1], kPlant[2], c.zeroUptakePotential};
    addPlant(m, 0, params, 10, 0.001f, 0.1f, 1);
    m.computeWaterUptake(c.PET, layers({c.theta}));
    LayerArray supply;
    m.returnWaterSupply(0, supply);
    EXPECT_EQ(supply[1] > 0, c.supplies) << c.what << " " << supply[1];
    EXPECT_EQ(fractOf(m, 0)[1] > 0, c.supplies) << c.what;
  }
}

// Plant 1 has no rate per unit root surface and plant 2 has roots without radius. Both get zero
// supply, uptake and fraction, and plant 0's supply matches the one-plant case exactly.
TEST(WaterAllocator2, PlantWithoutRateGetsNothingAndLeavesTheOthers) {
  TWaterAllocator2 m(loam(1));
  addPlant(m, 0, kPlant, 10, 0.001f, 0.1f, 1);
  const float none[] = {0, -5, 1, -15000};  // no uptake per unit root surface
  addPlant(m, 1, none, 10, 0.001f, 0.1f, 1);
  addPlant(m, 2, kPlant, 10, 0.001f, 0.0f, 1);  // roots without radius
  ASSERT_NO_THROW(m.computeWaterUptake(5, layers({0.3f})));
  LayerArray supply;
  m.returnWaterSupply(0, supply);
  EXPECT_NEAR(supply[1], 2.27377e-6, 1e-11);  // as if alone
  for (int p = 1; p <= 2; ++p) {
    m.returnWaterSupply(p, supply);
    EXPECT_EQ(supply[1], 0.0f) << p;
    EXPECT_EQ(uptakeOf(m, p)[1], 0.0f) << p;
    EXPECT_EQ(fractOf(m, p)[1], 0.0f) << p;
  }
}

TEST(WaterAllocator2, TwoDifferentPlantsInOneLayer) {
  // Solved separately for the root-surface potentials where each plant's rate meets the
  // soil's supply to it: about -28.4 kPa for the first plant and -246.6 kPa for the second.
  TWaterAllocator2 m(loam(1));
  addPlant(m, 0, kPlant, 10, 0.001f, 0.1f, 1);
  const float second[] = {static_cast<float>(0.08 / (0.2 * PI)), -8, 0.5f, -20000};
  addPlant(m, 1, second, 10, 0.002f, 0.15f, 1);
  m.computeWaterUptake(5, layers({0.25f}));
  // The fractions follow the supplies: 8.74459643e-7 / (8.74459643e-7 + 4.06446885e-6) =
  // 0.0847325.
  const double supply[] = {8.74459643e-7, 4.06446885e-6}, fract[] = {0.0847325, 0.9152675};
  for (int p = 0; p < 2; ++p) {
    LayerArray s;
    m.returnWaterSupply(p, s);
    EXPECT_NEAR(s[1], supply[p], supply[p] * 1e-4) << p;
    EXPECT_NEAR(fractOf(m, p)[1], fract[p], 1e-4) << p;
  }
}

TEST(WaterAllocator2, TwoIdenticalPlantsShareEqually) {
  // Two identical plants must get equal uptake, half of each layer, and together exactly what one
  // plant with double the RLD takes alone.
  TWaterAllocator2 m(loam(2));
  addPlant(m, 0, kPlant, 10, 0.001f, 0.1f, 2);
  addPlant(m, 1, kPlant, 10, 0.001f, 0.1f, 2);
  m.computeWaterUptake(5, layers({0.3f, 0.25f}));
  for (int i = 1; i <= 2; ++i) {
    EXPECT_NEAR(uptakeOf(m, 0)[i], uptakeOf(m, 1)[i], 1e-12) << i;
    EXPECT_NEAR(fractOf(m, 0)[i], 0.5, 1e-6) << i;
    EXPECT_GT(uptakeOf(m, 0)[i], 0) << i;
  }
  // The wetter layer gives more; the two take what one plant of twice the root length takes.
  EXPECT_GT(uptakeOf(m, 0)[1], uptakeOf(m, 0)[2]);
  TWaterAllocator2 one(loam(2));
  addPlant(one, 0, kPlant, 10, 0.002f, 0.1f, 2);
  one.computeWaterUptake(5, layers({0.3f, 0.25f}));
  for (int i = 1; i <= 2; ++i) {
    EXPECT_NEAR(uptakeOf(m, 0)[i] + uptakeOf(m, 1)[i], uptakeOf(one, 0)[i], 1e-11) << i;
    EXPECT_NEAR(fractOf(one, 0)[i], 1.0, 1e-6) << i;
  }
}

TEST(WaterAllocator2, UptakeLimitedToTheWaterAboveAirDry) {
  TWaterAllocator2 m(loam(1));
  // Dense, strong roots in saturated soil: the supply exceeds what the layer holds above air
  // dry, 100 mm x (0.45 - 0.0224).
  const float strong[] = {1000, -5, 1, -1e7f};
  // Demand 1000 does not bind, so only the air-dry cap can hold uptake below supply.
  addPlant(m, 0, strong, 1000, 10, 0.1f, 1);
  m.computeWaterUptake(5, layers({0.45f}));
  LayerArray supply;
  m.returnWaterSupply(0, supply);
  // With air-dry content 0.0224, the most the layer can give is 100 x (0.45 - 0.0224) = 42.76 mm.
  const double available = 100 * (0.45 - 0.0224);
  ASSERT_GT(supply[1], available);
  EXPECT_NEAR(uptakeOf(m, 0)[1], available, 1e-3);
}

TEST(WaterAllocator2, NumericalFailureChangesNothing) {
  TWaterAllocator2 m(loam(1));
  addPlant(m, 0, kPlant, 10, 0.001f, 0.1f, 1);
  m.computeWaterUptake(5, layers({0.3f}));
  const LayerArray before = uptakeOf(m, 0);
  // A NaN curvature makes the solve fail. setPlantParams replaces only the parameters, so the
  // demand and roots from the first step stay.
  const float broken[] = {kPlant[0], -5, std::nanf(""), -15000};
  m.setPlantParams(0, broken);
  try {
    m.computeWaterUptake(5, layers({0.3f}));
    ADD_FAILURE();
  } catch (const SoilError& e) {
    EXPECT_STREQ(e.what(), "Numerical failure in water uptake model");
  }
  // The uptake from the first step survives the failed one.
  EXPECT_EQ(uptakeOf(m, 0), before);
}

struct SoilCheckCase {
  const char* what;
  float wp, dul, sat, ks;
  const char* model2;
  const char* model3;  // nullptr: accepted
};

TEST(WaterAllocator2And3, SoilChecks) {
  // Model 2 needs WP > 0, Ks > 0 and a conductivity exponent above 1. Model 3 shares the WP and
  // exponent checks but accepts Ks 0. When DUL and WP are 0.0001 apart, model 2 reports them as
  // too close, while model 3 reports the exponent.
  const SoilCheckCase cases[] = {
      {"WP 0", 0, 0.3f, 0.45f, 100, "WP must be positive in layer 1",
       "WP must be positive in layer 1"},
      {"no conductivity", 0.1f, 0.3f, 0.45f, 0,
       "Saturated conductivity must be positive in layer 1", nullptr},
      // b = 15030: the conductivity at 1 kPa underflows.
      {"DUL and WP too close", 0.2999f, 0.3f, 0.45f, 100,
       "DUL and WP are too close together in layer 1",
       "Conductivity exponent must exceed 1 in layer 1"},
      // n = Beta / b = 0.45.
      {"exponent below 1", 0.2f, 0.3f, 0.9f, 100, "Conductivity exponent must exceed 1 in layer 1",
       "Conductivity exponent must exceed 1 in layer 1"},
  };
  for (const auto& c : cases) {
    const TSoilWaterParams s = loam(2, c.wp, c.dul, c.sat, c.ks);
    try {
      TWaterAllocator2 m(s);
      ADD_FAILURE() << c.what;
    } catch (const SoilError& e) {
      EXPECT_STREQ(e.what(), c.model2) << c.what;
    }
    if (!c.model3) {
      EXPECT_NO_THROW(TWaterAllocator3 m(s)) << c.what;
      continue;
    }
    try {
      TWaterAllocator3 m(s);
      ADD_FAILURE() << c.what;
    } catch (const SoilError& e) {
      EXPECT_STREQ(e.what(), c.model3) << c.what;
    }
  }
  // An underived soil with DUL equal to WP is refused by model 3 as well.
  TSoilWaterParams raw;
  raw.LastLayer = 1;
  raw.Layer_MM[1] = 100;
  raw.SW_DUL[1] = raw.SW_WP[1] = 0.2f;
  EXPECT_THROW(TWaterAllocator3 m(raw), SoilError);
}

// ---- model 3 -----------------------------------------------------------------------------

TEST(WaterAllocator3, OverlapShare) {
  struct Case {
    double a, b, share;
  };
  // overlapShare gives 0.5 for equal arguments, 0 when the first is 0 (even when both are), and 1
  // when only the second is 0.
  const Case cases[] = {{1, 1, 0.5}, {3.7, 3.7, 0.5},   {0, 2, 0},        {0, 0, 0},
                        {2, 0, 1},   {2, 1, 0.8564065}, {1, 2, 0.1435935}};
  for (const auto& c : cases)
    EXPECT_NEAR(overlapShare(c.a, c.b), c.share, 1e-7) << c.a << " " << c.b;
  const std::pair<double, double> pairs[] = {{3, 1}, {0.1, 5}, {1.5, 1.2}, {100, 0.01}};
  // The two orders of any pair share out exactly 1.
  for (const auto& [a, b] : pairs)
    EXPECT_NEAR(overlapShare(a, b) + overlapShare(b, a), 1, 1e-12) << a << " " << b;
}

void addRoots(TWaterAllocator3& m, int idx, double demand, const std::vector<float>& supply,
              const std::vector<float>& kl, float ll) {
  m.setPlantDemand(idx, demand);
  m.setPlantSupply(idx, layers(supply));
  // The same LL is used in every layer with a supply.
  m.setRootParams(idx, layers(kl), layers(std::vector<float>(supply.size(), ll)));
}

TEST(WaterAllocator3, OnePlant) {
  struct Case {
    double demand;
    std::vector<float> uptake;
  };
  // Supplies 1, 2 and 0 mm: demand 2 is spread by supply, demand 5 gets all of it.
  const Case cases[] = {{2, {2.0f / 3, 4.0f / 3, 0}}, {5, {1, 2, 0}}, {3, {1, 2, 0}}};
  for (const auto& c : cases) {
    TWaterAllocator3 m(loam(3));
    addRoots(m, 0, c.demand, {1, 2, 0}, {0.1f, 0.1f, 0.1f}, 0.15f);
    m.computeWaterUptake(5, layers({0.3f, 0.3f, 0.3f}));
    const LayerArray u = uptakeOf(m, 0), f = fractOf(m, 0);
    for (int i = 1; i <= 3; ++i)
      EXPECT_NEAR(u[i], c.uptake[static_cast<std::size_t>(i - 1)], 1e-6) << c.demand << " " << i;
    EXPECT_FLOAT_EQ(f[1], 1);
    EXPECT_FLOAT_EQ(f[2], 1);
    // Layer 3 gives no supply, so the plant holds none of it.
    EXPECT_EQ(f[3], 0.0f);
    EXPECT_TRUE(m.converged());
    EXPECT_GE(m.passCount(), 1);
  }
}

TEST(WaterAllocator3, NegativeDemandTakesNothing) {
  TWaterAllocator3 m(loam(2));
  // Negative demand takes nothing and leaves plant 1's uptake positive.
  addRoots(m, 0, -1, {1, 2}, {0.1f, 0.1f}, 0.15f);
  addRoots(m, 1, 1, {1, 2}, {0.1f, 0.1f}, 0.15f);
  m.computeWaterUptake(5, layers({0.3f, 0.3f}));
  EXPECT_EQ(uptakeOf(m, 0)[1], 0.0f);
  EXPECT_EQ(uptakeOf(m, 0)[2], 0.0f);
  EXPECT_GT(uptakeOf(m, 1)[1], 0.0f);
}

TEST(WaterAllocator3, UptakeIsNotLimitedToTheWaterPresent) {
  TWaterAllocator3 m(loam(1));
  // Demand 50 against a 60 mm supply, while theta 0.12 puts 12 mm in the layer. Unlike model 2,
  // model 3 applies no cap from the water present.
  addRoots(m, 0, 50, {60}, {0.1f}, 0.11f);
  m.computeWaterUptake(5, layers({0.12f}));  // 12 mm in the layer
  EXPECT_NEAR(uptakeOf(m, 0)[1], 50, 1e-4);
}

TEST(WaterAllocator3, IdenticalPlantsShareEqually) {
  TWaterAllocator3 m(loam(3));
  addRoots(m, 0, 1, {1, 2, 0}, {0.1f, 0.1f, 0.1f}, 0.15f);
  addRoots(m, 1, 1, {1, 2, 0}, {0.1f, 0.1f, 0.1f}, 0.15f);
  m.computeWaterUptake(5, layers({0.3f, 0.3f, 0.3f}));
  for (int p = 0; p < 2; ++p) {
    EXPECT_NEAR(fractOf(m, p)[1], 0.5, 1e-6) << p;
    EXPECT_NEAR(fractOf(m, p)[2], 0.5, 1e-6) << p;
    // Each holds half of each layer: 1.5 mm within reach, demand 1 spread by it.
    EXPECT_NEAR(uptakeOf(m, p)[1], 1.0 / 3, 1e-6) << p;
    EXPECT_NEAR(uptakeOf(m, p)[2], 2.0 / 3, 1e-6) << p;
  }
}

TEST(WaterAllocator3, SwappingPlantsSwapsResults) {
  const TSoilWaterParams s = loam(3);
  // The same plants in swapped index order must give swapped results, so index order has no effect
  // on the answer.
  TWaterAllocator3 ab(s), ba(s);
  addRoots(ab, 0, 2, {1, 2, 0.5f}, {0.1f, 0.05f, 0.08f}, 0.15f);
  addRoots(ab, 1, 1, {0.5f, 1, 1}, {0.02f, 0.1f, 0.08f}, 0.12f);
  addRoots(ba, 0, 1, {0.5f, 1, 1}, {0.02f, 0.1f, 0.08f}, 0.12f);
  addRoots(ba, 1, 2, {1, 2, 0.5f}, {0.1f, 0.05f, 0.08f}, 0.15f);
  const LayerArray theta = layers({0.3f, 0.25f, 0.2f});
  ab.computeWaterUptake(5, theta);
  ba.computeWaterUptake(5, theta);
  double total = 0;
  for (int p = 0; p < 2; ++p)
    for (int i = 1; i <= 3; ++i) {
      EXPECT_NEAR(uptakeOf(ab, p)[i], uptakeOf(ba, 1 - p)[i], 1e-6) << p << " " << i;
      EXPECT_NEAR(fractOf(ab, p)[i], fractOf(ba, 1 - p)[i], 1e-6) << p << " " << i;
      total += uptakeOf(ab, p)[i];
    }
  // In each layer the plants' fractions sum to 1.
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(fractOf(ab, 0)[i] + fractOf(ab, 1)[i], 1, 1e-6) << i;
  // Worked through the iteration separately (eight passes): the first plant, with the larger
  // demand and KL in layer 1, holds most of that layer.
  const float uptake[2][3] = {{0.8878449f, 0.9943965f, 0.1177586f},
                              {0.0117853f, 0.3760503f, 0.6121644f}};
  const float fract[2][3] = {{0.9714181f, 0.5439997f, 0.2576865f},
                             {0.0285819f, 0.4560003f, 0.7423135f}};
  for (int p = 0; p < 2; ++p)
    for (int i = 1; i <= 3; ++i) {
      EXPECT_NEAR(uptakeOf(ab, p)[i], uptake[p][i - 1], 1e-4) << p << " " << i;
      EXPECT_NEAR(fractOf(ab, p)[i], fract[p][i - 1], 1e-4) << p << " " << i;
    }
  EXPECT_TRUE(ab.converged());
  EXPECT_GT(total, 0);
  // Total uptake cannot exceed the demands 2 + 1.
  EXPECT_LE(total, 3 + 1e-6);  // at most the two demands
}

TEST(WaterAllocator3, RefusesLLNotPositiveWhereThereIsSupply) {
  TWaterAllocator3 m(loam(3));
  addRoots(m, 0, 2, {1, 2, 0}, {0.1f, 0.1f, 0.1f}, 0.15f);
  m.computeWaterUptake(5, layers({0.3f, 0.3f, 0.3f}));
  // LL 0 in layer 2, where the supply is 2, is refused. The same LL in layer 3, with no supply, is
  // not.
  const LayerArray before = uptakeOf(m, 0);
  LayerArray ll = layers({0.15f, 0, 0});  // layer 3 has no supply: its LL does not matter
  m.setRootParams(0, layers({0.1f, 0.1f, 0.1f}), ll);
  try {
    m.computeWaterUptake(5, layers({0.3f, 0.3f, 0.3f}));
    ADD_FAILURE();
  } catch (const SoilError& e) {
    EXPECT_STREQ(e.what(), "LL must be positive in layer 2");
  }
  // The failed step keeps the uptake of the step before it.
  EXPECT_EQ(uptakeOf(m, 0), before);
  ll[2] = 0.15f;
  m.setRootParams(0, layers({0.1f, 0.1f, 0.1f}), ll);
  EXPECT_NO_THROW(m.computeWaterUptake(5, layers({0.3f, 0.3f, 0.3f})));
}

TEST(WaterAllocator3, DryLayerGivesNothing) {
  TWaterAllocator3 m(loam(2));
  addRoots(m, 0, 5, {1, 2}, {0.1f, 0.1f}, 0.15f);
  // Layer 2 at theta 0 gives nothing despite its 2 mm supply. Layer 1's 1 mm supply is taken in
  // full, below demand 5.
  m.computeWaterUptake(5, layers({0.3f, 0.0f}));
  const LayerArray u = uptakeOf(m, 0);
  EXPECT_NEAR(u[1], 1, 1e-6);
  EXPECT_EQ(u[2], 0.0f);
  // The fraction stays finite with a dry layer present.
  EXPECT_TRUE(std::isfinite(fractOf(m, 0)[1]));
}

}  // namespace
}  // namespace vdn
