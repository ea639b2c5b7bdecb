// Layer arrays, the dry matter pool, the ramp and the three layer mappings.
#include "components/soil/woldtype.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>
#include <vector>

namespace vdn {
namespace {

// Builds a LayerArray whose layer i+1 is v[i]; layers past v's size stay 0.
LayerArray layers(const std::vector<float>& v) {
  LayerArray a;
  for (std::size_t i = 0; i < v.size(); ++i) a[static_cast<int>(i) + 1] = v[i];
  return a;
}

TEST(SoilArrays, DistinctTypesWithCheckedIndexes) {
  static_assert(!std::is_convertible_v<LayerArray, SoilArray>);
  static_assert(!std::is_convertible_v<SoilArray, LayerArray>);
  LayerArray l;
  SoilArray s;
  // Index 0 exists only in SoilArray; LayerArray starts at layer 1.
  EXPECT_THROW(l[0], std::out_of_range);
  EXPECT_THROW(l[51], std::out_of_range);
  EXPECT_NO_THROW(l[50]);
  EXPECT_NO_THROW(s[0]);
  EXPECT_THROW(s[51], std::out_of_range);
  EXPECT_EQ(LayerArray::size, 50);
  EXPECT_EQ(SoilArray::size, 51);
  EXPECT_EQ(l[1], 0.0f);
}

TEST(DMPool, ArithmeticAndNegationEmptiesThePool) {
  DM_Pool p{100.0f, {3.0f, 0.4f, 0.2f}, 5.0f};
  DM_Pool q = p;
  // Adding the pool multiplied by -1 back onto itself gives exactly zero in every field.
  AddDMPool(MultDMPool(q, -1.0f), q);
  EXPECT_EQ(q, DM_Pool{});
  DM_Pool twice = MultDMPool(p, 2.0f);
  EXPECT_FLOAT_EQ(twice.Nu[1], 0.8f);
  // p is added into twice, so twice ends as three times p: DM 300 and AshAlk 15.
  AddDMPool(p, twice);
  EXPECT_FLOAT_EQ(twice.DM, 300.0f);
  EXPECT_FLOAT_EQ(twice.AshAlk, 15.0f);
  ZeroDMPool(twice);
  EXPECT_EQ(twice, DM_Pool{});
}

TEST(Herbage, ClassTableAndSummaryStartsZero) {
  const float expected[] = {0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f};
  for (int c = 1; c <= DIGESTIBILITY_CLASSES; ++c)
    EXPECT_FLOAT_EQ(classDigestibility(c), expected[c - 1]) << c;
  EXPECT_THROW(classDigestibility(0), std::out_of_range);
  EXPECT_THROW(classDigestibility(7), std::out_of_range);
  THerbageSummary h;
  EXPECT_EQ(h.herbage[5].dryMatter, 0.0f);
  EXPECT_EQ(h.seedClasses[1], 0);
  // Checks that the element holds exactly its eight float fields and nothing else.
  static_assert(sizeof(THerbageElement) == 8 * sizeof(float));
}

struct RampCase {
  float x, a, b, expected;
};

TEST(RampValue, BothOrders) {
  // Traced: (3, 4, 2) gives (3 − 2)/(4 − 2) = 0.5; (0.25, 0, 1) swaps to 1 − RampValue(0.25, 1, 0)
  // = 0.75; (2, 0, 1) gives 1 − 1 = 0.
  const RampCase cases[] = {
      {0.5f, 1, 0, 0.5f}, {0.5f, 0, 1, 0.5f}, {2, 1, 0, 1},         {-1, 1, 0, 0},
      {0, 1, 0, 0},       {1, 1, 0, 1},       {0.25f, 1, 0, 0.25f}, {0.25f, 0, 1, 0.75f},
      {2, 0, 1, 0},       {-1, 0, 1, 1},      {3, 4, 2, 0.5f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(RampValue(c.x, c.a, c.b), c.expected) << c.x << " " << c.a << " " << c.b;
}

struct MapCase {
  const char* what;
  std::vector<float> srcThick, srcValues, tgtThick;
  std::vector<float> averaged, atBottom, summed;
};

TEST(LayerMapping, CaseTable) {
  // Finer then coarser traced: target layer 2 is the first 50 mm of source layer 2, so averaged 2
  // and summed 50/100×2 = 1; target layer 3 holds 50 mm of layer 2 and all of layer 3, averaged
  // (100 + 300)/150 = 2.667 and summed 1 + 3 = 4.
  const MapCase cases[] = {
      {"coarser target",
       {100, 100, 100},
       {0.2f, 0.3f, 0.4f},
       {200, 100},
       {0.25f, 0.4f},
       {0.3f, 0.4f},
       {0.5f, 0.4f}},
      {"amounts onto one layer", {100, 100}, {1, 1}, {200}, {1}, {1}, {2}},
      {"identical profiles",
       {50, 150, 300},
       {7, 8, 9},
       {50, 150, 300},
       {7, 8, 9},
       {7, 8, 9},
       {7, 8, 9}},
      // 150 of the 200 mm target lie above the end of the source; the rest adds nothing.
      {"deeper target",
       {100, 50},
       {0.2f, 0.4f},
       {100, 200},
       {0.2f, 0.1f},
       {0.2f, 0.0f},
       {0.2f, 0.4f}},
      // The first layer is shared, the rest split: 100/100 onto 50/150.
      {"finer then coarser",
       {100, 100, 100},
       {1, 2, 3},
       {100, 50, 150},
       {1, 2, 2.6666667f},
       {1, 2, 3},
       {1, 1, 4}},
      // The source ends at 1.999995, which counts as the target's bottom at 2.
      {"boundaries within tolerance",
       {0.6f, 1.399995f},
       {1, 2},
       {1, 1},
       {1.4f, 1.99999f},
       {2, 2},
       {1.5714306f, 1.4285694f}},
      {"empty source", {}, {}, {100, 100}, {0, 0}, {0, 0}, {0, 0}},
      {"empty target", {100}, {1}, {}, {}, {}, {}},
  };
  // Deeper target traced: layer 1 is shared; target layer 2 meets only the 50 mm of source layer
  // 2, so averaged gives 50×0.4/200 = 0.1, summed keeps the whole 0.4, and at bottom finds no
  // source layer reaching 300 and leaves 0.
  for (const auto& c : cases) {
    const LayerArray st = layers(c.srcThick), sv = layers(c.srcValues), tt = layers(c.tgtThick);
    const int ns = static_cast<int>(c.srcThick.size()), nt = static_cast<int>(c.tgtThick.size());
    // Outputs start at 9 in all 50 layers, so the loop below can check that every layer past the
    // target count is reset to 0.
    LayerArray avg = layers(std::vector<float>(50, 9.0f)), bot = avg, sum = avg;
    mapLayersAveraged(st, ns, sv, tt, nt, avg);
    mapLayersAtBottom(st, ns, sv, tt, nt, bot);
    mapLayersSummed(st, ns, sv, tt, nt, sum);
    for (int k = 1; k <= 50; ++k) {
      const float ea = k <= nt ? c.averaged[static_cast<std::size_t>(k - 1)] : 0.0f;
      const float eb = k <= nt ? c.atBottom[static_cast<std::size_t>(k - 1)] : 0.0f;
      const float es = k <= nt ? c.summed[static_cast<std::size_t>(k - 1)] : 0.0f;
      EXPECT_NEAR(avg[k], ea, 1e-5) << c.what << " averaged layer " << k;
      EXPECT_NEAR(bot[k], eb, 1e-5) << c.what << " at bottom layer " << k;
      EXPECT_NEAR(sum[k], es, 1e-5) << c.what << " summed layer " << k;
    }
  }
}

TEST(LayerMapping, SummedKeepsTheTotalThatAveragedLoses) {
  // 30 mm of water in 100 + 200 mm mapped onto 150 + 150 mm.
  const LayerArray st = layers({100, 200}), sv = layers({10, 20}), tt = layers({150, 150});
  LayerArray sum, avg;
  // Summed: target layer 1 gets all 10 of source layer 1 plus 50/200 of the 20 in layer 2, giving
  // 15; layer 2 gets the other 15.
  mapLayersSummed(st, 2, sv, tt, 2, sum);
  mapLayersAveraged(st, 2, sv, tt, 2, avg);
  EXPECT_NEAR(sum[1] + sum[2], 30.0, 1e-4);
  EXPECT_NEAR(sum[1], 15.0, 1e-4);  // all of the first layer and a quarter of the second
  // Averaged gives (100×10 + 50×20)/150 ≈ 13.3 and 20, about 33.3 in total, because it treats the
  // values as means over depth.
  EXPECT_GT(std::fabs(avg[1] + avg[2] - 30.0f), 1.0f);
}

struct BadProfile {
  const char* what;
  std::vector<float> srcThick;
  int srcCount;
  std::vector<float> tgtThick;
  int tgtCount;
  const char* message;
};

TEST(LayerMapping, RefusesBadProfilesAndLeavesTheTarget) {
  // The 51-layer case supplies only 50 thicknesses; the count is refused before any layer is read.
  const BadProfile cases[] = {
      {"51 source layers",
       std::vector<float>(50, 10.0f),
       51,
       {100},
       1,
       "Layer count of the source profile must lie in 0..50: 51"},
      {"negative target count",
       {100},
       1,
       {100},
       -1,
       "Layer count of the target profile must lie in 0..50: -1"},
      {"zero thickness",
       {100, 0},
       2,
       {100},
       1,
       "Layer thickness must be positive in layer 2 of the source profile"},
      {"negative target thickness",
       {100},
       1,
       {-5},
       1,
       "Layer thickness must be positive in layer 1 of the target profile"},
  };
  using MapFn =
      void (*)(const LayerArray&, int, const LayerArray&, const LayerArray&, int, LayerArray&);
  // Every case runs through all three mappings, which share the same checks and messages.
  const MapFn fns[] = {mapLayersAveraged, mapLayersAtBottom, mapLayersSummed};
  for (const auto& c : cases)
    for (MapFn fn : fns) {
      LayerArray out = layers({1, 2, 3});
      try {
        fn(layers(c.srcThick), c.srcCount, layers({1}), layers(c.tgtThick), c.tgtCount, out);
        ADD_FAILURE() << c.what;
      } catch (const SoilError& e) {
        EXPECT_STREQ(e.what(), c.message) << c.what;
      }
      // The target is untouched on refusal, because each mapping checks both profiles before
      // building its result.
      EXPECT_EQ(out, layers({1, 2, 3})) << c.what;
    }
}

}  // namespace
}  // namespace vdn
