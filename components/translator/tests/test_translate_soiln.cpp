// Soil nitrogen translation: uptake changes, organic matter inputs, excreta and their breakdown.
#include "components/translator/translate_soiln.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vdn {
namespace {

// Builds an uptake profile with one member per layer, each holding a thickness and an amount; the
// two vectors must be the same length.
std::unique_ptr<TDDMLValue> uptake(const std::vector<float>& thick,
                                   const std::vector<float>& amounts) {
  auto v = makeValue(ddml::uptakeProfile);
  v->setElementCount(static_cast<int>(thick.size()));
  for (int i = 1; i <= v->memberCount(); ++i) {
    requireField(*v->getMember(i), "thickness").setValue(thick[i - 1]);
    requireField(*v->getMember(i), "amount").setValue(amounts[i - 1]);
  }
  return v;
}

// Fills a 1-based layer array, leaving index 0 and any layer past the vector as LayerArray starts
// them.
LayerArray layers(const std::vector<float>& t) {
  LayerArray a;
  for (std::size_t i = 0; i < t.size(); ++i) a[static_cast<int>(i) + 1] = t[i];
  return a;
}

// Reads members 1..n as floats, so an empty value gives an empty vector.
std::vector<float> elements(const TTypedValue& v) {
  std::vector<float> r;
  for (int i = 1; i <= v.memberCount(); ++i) r.push_back(v.getMember(i)->asSingle());
  return r;
}

// Uptake amounts come back as negative changes, mapped by depth onto the child layers.
TEST(SoilNTranslator, UptakesBecomeNegativeChangesOnTheChildLayers) {
  struct Case {
    std::vector<float> srcThick, amounts, childThick, expected;
  } cases[] = {
      {{100, 100, 100}, {2, 0, 1.5f}, {100, 100, 100}, {-2, 0, -1.5f}},
      {{100, 100}, {2, 4}, {200}, {-6}},   // coarser child layers keep the total
      {{200}, {6}, {100, 100}, {-3, -3}},  // finer child layers split by depth
  };
  // One translator serves every case, so no case may depend on state left by the case before.
  TSoilNTranslator t;
  for (const auto& c : cases) {
    auto change = t.translateUptakes(*uptake(c.srcThick, c.amounts), layers(c.childThick),
                                     static_cast<int>(c.childThick.size()));
    const auto got = elements(*change);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_FLOAT_EQ(got[i], c.expected[i]) << i;
      // Fails only for a zero that carries the sign bit, as negating a zero uptake would produce.
      EXPECT_FALSE(std::signbit(got[i]) && got[i] == 0.0f) << "negative zero in layer " << i;
    }
  }
}

// 51 source layers are over the 50-layer limit and throw, whatever the child layers are.
TEST(SoilNTranslator, UptakeProfileDeeperThan50LayersIsRefused) {
  TSoilNTranslator t;
  std::vector<float> th(51, 10.0f), am(51, 1.0f);
  EXPECT_THROW(t.translateUptakes(*uptake(th, am), layers({10}), 1), TranslatorError);
}

std::unique_ptr<TDDMLValue> addFom() {
  // Two layers: the first holds two inputs, the second one.
  auto v = makeValue(ddml::addFom);
  TTypedValue& types = requireField(*v, "fom_types");
  types.setElementCount(2);
  types.getMember(1)->setValue("roots");
  types.getMember(2)->setValue("straw");
  TTypedValue& l = requireField(*v, "layers");
  l.setElementCount(2);
  l.getMember(1)->setValue(100.0);
  l.getMember(2)->setValue(200.0);
  TTypedValue& fom = requireField(*v, "fom");
  fom.setElementCount(2);
  fom.getMember(1)->setElementCount(2);
  fom.getMember(2)->setElementCount(1);
  const float vals[3][5] = {
      {10, 1, 0.1f, 0.01f, 5}, {20, 2, 0.2f, 0.02f, 6}, {30, 3, 0.3f, 0.03f, 7}};
  const TTypedValue* entries[3] = {fom.getMember(1)->getMember(1), fom.getMember(1)->getMember(2),
                                   fom.getMember(2)->getMember(1)};
  const char* names[5] = {"weight", "n", "p", "s", "ash_alk"};
  for (int e = 0; e < 3; ++e)
    for (int f = 0; f < 5; ++f)
      requireField(*const_cast<TTypedValue*>(entries[e]), names[f]).setValue(vals[e][f]);
  return v;
}

TEST(SoilNTranslator, OrganicMatterInputsPerLayer) {
  auto fom = addFom();
  // The count is the number of fom types, 2.
  EXPECT_EQ(TSoilNTranslator::iIncorpCount(*fom), 2);
  struct Case {
    int input;
    const char* type;
    std::vector<float> wt, n, p, ash;
  } cases[] = {
      {1, "roots", {10, 30}, {1, 3}, {0.1f, 0.3f}, {5, 7}},
      {2, "straw", {20, 0}, {2, 0}, {0.2f, 0}, {6, 0}},
  };
  // Roots collect 10 and 30 from the first and third rows; straw has an entry in layer 1 only, so
  // its layer 2 reads 0.
  for (const auto& c : cases) {
    auto g5 = TSoilNTranslator::translateOMInput(*fom, c.input);
    EXPECT_EQ(requireField(*g5, "dlt_fom_type").asString(), c.type);
    EXPECT_EQ(elements(requireField(*g5, "dlt_fom_wt")), c.wt);
    EXPECT_EQ(elements(requireField(*g5, "dlt_fom_n")), c.n);
    EXPECT_EQ(elements(requireField(*g5, "dlt_fom_p")), c.p);

    // The other layout carries the same numbers per layer, plus a carbon field left at 0.
    auto g7 = TSoilNTranslator::translateOMInput7(*fom, c.input);
    EXPECT_EQ(requireField(*g7, "Type").asString(), c.type);
    const TTypedValue& layer = requireField(*g7, "Layer");
    ASSERT_EQ(layer.memberCount(), 2);
    for (int j = 1; j <= 2; ++j) {
      const TTypedValue& f = requireField(*layer.getMember(j), "FOM");
      EXPECT_FLOAT_EQ(requireField(f, "amount").asSingle(), c.wt[j - 1]);
      EXPECT_FLOAT_EQ(requireField(f, "N").asSingle(), c.n[j - 1]);
      EXPECT_FLOAT_EQ(requireField(f, "P").asSingle(), c.p[j - 1]);
      EXPECT_FLOAT_EQ(requireField(f, "AshAlk").asSingle(), c.ash[j - 1]);
      EXPECT_EQ(requireField(f, "C").asSingle(), 0.0f);
    }
  }
  // An input number with no type is bad input, named as such.
  EXPECT_THROW(TSoilNTranslator::translateOMInput(*fom, 3), TranslatorError);
}

// Faeces organic matter has weight 100, N 2, P 0.5, S 0.2 and ash alkalinity 10; inorganic N is 1,
// and urea is as given.
std::unique_ptr<TDDMLValue> excreta(float urea) {
  auto v = makeValue(ddml::addExcreta);
  TTypedValue& om = requireField(*v, "faeces_om");
  const char* f[5] = {"weight", "n", "p", "s", "ash_alk"};
  const float vals[5] = {100, 2, 0.5f, 0.2f, 10};
  for (int i = 0; i < 5; ++i) requireField(om, f[i]).setValue(vals[i]);
  requireField(requireField(*v, "faeces_inorg"), "n").setValue(1.0);
  requireField(requireField(*v, "urine"), "urea").setValue(static_cast<double>(urea));
  return v;
}

// The data block of a record, as bytes laid out by hand.
struct Block {
  std::vector<std::uint8_t> b;
  void i32(std::int32_t v) { put(&v, 4); }
  void f32(float v) { put(&v, 4); }
  void str(const char* s) {
    i32(static_cast<std::int32_t>(std::strlen(s)));
    put(s, std::strlen(s));
  }
  void put(const void* p, std::size_t n) {
    const auto* c = static_cast<const std::uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
};

TEST(SoilNTranslator, ExcretaAndTheirBreakdown) {
  TSoilNTranslator t;
  // With the default parameters 0.30 and 0.25, the faeces keep 70% and the urea keeps 75%: urea 4
  // gives a change of 3, and each faeces quantity is scaled by 0.7 (weight 70, N 1.4, P 0.35, S
  // 0.14, ash 7, inorganic N 0.7).
  auto urea = t.AddExcreta(*excreta(4));
  EXPECT_EQ(elements(*urea), std::vector<float>{3.0f});
  EXPECT_FLOAT_EQ(t.faecesOrg().DM, 70);
  EXPECT_FLOAT_EQ(t.faecesOrg().Nu[0], 1.4f);
  EXPECT_FLOAT_EQ(t.faecesOrg().Nu[1], 0.35f);
  EXPECT_FLOAT_EQ(t.faecesOrg().Nu[2], 0.14f);
  EXPECT_FLOAT_EQ(t.faecesOrg().AshAlk, 7);
  EXPECT_FLOAT_EQ(t.faecesInorg().Nu[0], 0.7f);
  EXPECT_EQ(t.faecesInorg().DM, 0.0f);

  // A zero urea change is still handed out.
  TSoilNTranslator z;
  // Unlike fertiliser, a zero urea change is not replaced by null.
  EXPECT_EQ(elements(*z.AddExcreta(*excreta(0))), std::vector<float>{0.0f});

  // No water: nothing breaks down.
  auto none = t.FaecalBreakdown(0);
  EXPECT_EQ(none.incorporation, nullptr);
  EXPECT_EQ(none.ammonium, nullptr);
  // The stored faeces stay at 70.
  EXPECT_FLOAT_EQ(t.faecesOrg().DM, 70);

  // b is the share that breaks down with water 1 and the third parameter 0.035.
  const double b = 1.0 - std::exp(-0.035);  // 0.0343946
  // A second translator gets the same excreta, so the other record layout starts from the same 70.
  TSoilNTranslator t7;
  t7.AddExcreta(*excreta(4));
  auto r5 = t.FaecalBreakdown(1);
  auto r7 = t7.FaecalBreakdown7(1);
  ASSERT_NE(r5.incorporation, nullptr);
  ASSERT_NE(r7.incorporation, nullptr);
  // 70 × b = 2.407621 of organic matter moves to the soil, and the ammonium 0.7 × b = 0.0240762
  // comes from the inorganic N.
  EXPECT_NEAR(requireField(*r5.incorporation, "dlt_fom_wt").getMember(1)->asSingle(), 2.407621,
              1e-5);
  ASSERT_NE(r5.ammonium, nullptr);
  EXPECT_NEAR(r5.ammonium->getMember(1)->asSingle(), 0.0240762, 1e-7);
  // The amount that broke down is taken off the stored faeces.
  EXPECT_NEAR(t.faecesOrg().DM, 70 - 2.407621, 1e-4);

  // Each value is b times the stored quantity, in the order weight, N, P, S, ash.
  const float m[5] = {static_cast<float>(70 * b), static_cast<float>(1.4 * b),
                      static_cast<float>(0.35 * b), 0, static_cast<float>(7 * b)};
  // The type text comes first, as a length and its characters; then weight, N and P follow, each
  // as an element count of 1 and one float.
  Block g5;
  g5.str("faeces");
  for (int i = 0; i < 3; ++i) {
    g5.i32(1);
    g5.f32(m[i]);
  }
  // The type text comes first, then a layer count of 1, then seven floats for that layer.
  Block g7;
  g7.str("faeces");
  g7.i32(1);
  g7.f32(m[0]);  // amount
  g7.f32(0);     // C
  g7.f32(m[1]);  // N
  g7.f32(m[2]);  // P
  g7.f32(m[4]);  // AshAlk
  g7.f32(0);     // CNR
  g7.f32(0);     // LabileP
  const auto near = [](const std::vector<std::uint8_t>& got,
                       const std::vector<std::uint8_t>& want) {
    // Every byte equal, allowing the last bit of float rounding in the computed amounts.
    // The type text "faeces" (count and 6 characters) must match exactly.
    if (got.size() != want.size() || got.size() < 10 ||
        !std::equal(want.begin(), want.begin() + 10, got.begin()))
      return false;
    // A word passes if its bits match, which covers the counts and the exact zeros where the
    // relative tolerance would be 0, or if it is within 1e-6 of the wanted float.
    for (std::size_t i = 10; i + 4 <= got.size(); i += 4) {
      float a, c;
      std::memcpy(&a, &got[i], 4);
      std::memcpy(&c, &want[i], 4);
      std::int32_t ia, ic;
      std::memcpy(&ia, &got[i], 4);
      std::memcpy(&ic, &want[i], 4);
      if (ia != ic && std::fabs(a - c) > 1e-6f * std::fabs(c)) return false;
    }
    return true;
  };
  EXPECT_EQ(r5.incorporation->getData().size(), g5.b.size());
  EXPECT_TRUE(near(r5.incorporation->getData(), g5.b));
  EXPECT_EQ(r7.incorporation->getData().size(), g7.b.size());
  EXPECT_TRUE(near(r7.incorporation->getData(), g7.b));
}

// Only a positive amount yields a change; zero and negative amounts give null.
TEST(SoilNTranslator, FertiliserAboveZeroOnly) {
  struct Case {
    float amount;
    bool change;
  } cases[] = {{0, false}, {-1, false}, {12.5f, true}};
  for (const auto& c : cases) {
    auto v = TSoilNTranslator::doFertilize(c.amount);
    EXPECT_EQ(v != nullptr, c.change) << c.amount;
    if (v) {
      EXPECT_EQ(elements(*v), std::vector<float>{c.amount});
    }
  }
}

TEST(SoilNTranslator, ExcretaParameters) {
  TSoilNTranslator t;
  const float two[2] = {0.5f, 0.5f};
  // Only two values are given, so the third keeps its default of 0.035.
  t.setExcreteParams(two, 2);
  EXPECT_FLOAT_EQ(t.ExcreteK[3], 0.035f);
  // Shares of 0.5 halve both the urea, 4 to 2, and the faeces weight, 100 to 50.
  EXPECT_EQ(elements(*t.AddExcreta(*excreta(4))), std::vector<float>{2.0f});
  EXPECT_FLOAT_EQ(t.faecesOrg().DM, 50);
}

}  // namespace
}  // namespace vdn
