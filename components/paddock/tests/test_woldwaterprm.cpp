// Soil water parameters: derived values, defaults, horizons, pedotransfer, and the value and
// stream forms with their refusals.
#include "components/paddock/woldwaterprm.h"

#include "core/sdmlvalue.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

namespace vdn {
namespace {

// Tests for TSoilWaterParams. Each test builds a soil from a list of Layer rows with soil(),
// usually runs deriveParams(), and then checks one area: derived fields and defaults, horizon
// grouping, pedotransfer results, the structured value form, and the byte-stream form, either
// binary or two-byte-per-character text. Layer arrays are indexed from 1 to LastLayer, so row k of
// the list lands in entry k. Every refusal case keeps a copy made before the failing call and
// compares it afterwards, so a thrown SoilError must leave the parameters exactly as they were.
// Binary expectations are built by hand with Bytes: little-endian Singles in 16-entry arrays.
struct Layer {
  float mm, bd, sat, dul, wp, ks;
};

// soil() fills entries 1..layers.size() and leaves entry 0, and every entry past the last layer,
// at the defaults of TSoilWaterParams. It does not call deriveParams, so derived fields stay unset
// until a test derives them. Every layer gets the same particle sizes, clay 0.2 in PSD[i][0] and
// sand 0.4 in PSD[i][2]. The horizon and pedotransfer tests rely on that.
TSoilWaterParams soil(const std::vector<Layer>& layers, float evapAlpha = 3.5f) {
  TSoilWaterParams p;
  p.LastLayer = static_cast<int>(layers.size());
  for (int i = 1; i <= p.LastLayer; ++i) {
    const Layer& l = layers[static_cast<std::size_t>(i - 1)];
    p.Layer_MM[i] = l.mm;
    p.BulkDensity[i] = l.bd;
    p.SW_SAT[i] = l.sat;
    p.SW_DUL[i] = l.dul;
    p.SW_WP[i] = l.wp;
    p.SatCond[i] = l.ks;
    p.PSD[i] = {0.2f, 0.4f, 0.4f, 0.0f};
  }
  p.EvapAlpha = evapAlpha;
  return p;
}

// A 100 mm layer that passes every check deriveParams makes: SAT 0.45 > DUL 0.3 > WP 0.1 >= 0,
// with positive thickness and bulk density.
const Layer kLoam{100, 1.3f, 0.45f, 0.3f, 0.1f, 100};

TEST(SoilWater, DerivedValues) {
  TSoilWaterParams p = soil({kLoam, {200, 1.3f, 0.45f, 0.3f, 0.1f, 100}});
  p.deriveParams();
  // Bottom_MM is the running sum of thicknesses from depth 0: 0, 100, then 100 + 200 = 300.
  EXPECT_FLOAT_EQ(p.Bottom_MM[0], 0);
  EXPECT_FLOAT_EQ(p.Bottom_MM[1], 100);
  EXPECT_FLOAT_EQ(p.Bottom_MM[2], 300);
  EXPECT_NEAR(p.ConcFactor[1], 100.0 / 130.0, 1e-6);
  // Stores are thickness times volumetric content: 200 x 0.3 = 60, 100 x 0.1 = 10, 200 x 0.45 =
  // 90.
  EXPECT_NEAR(p.SoilM_DUL[2], 60, 1e-4);
  EXPECT_NEAR(p.SoilM_WP[1], 10, 1e-5);
  EXPECT_NEAR(p.SoilM_SAT[2], 90, 1e-4);
  // 0.01^(100/300) and 0.01, normalised.
  EXPECT_NEAR(p.RetainWeight[1], 0.955643, 1e-6);
  EXPECT_NEAR(p.RetainWeight[2], 0.044357, 1e-6);
  EXPECT_NEAR(p.Beta[1], 15.092046, 1e-4);  // ln 0.0022 / ln(30/45)
  EXPECT_NEAR(p.EvapU, 6.726822, 1e-5);
  // Albedo, SnowMeltRate and InterceptCapacity were never set by soil(), so these are the values
  // deriveParams leaves as defaults.
  EXPECT_FLOAT_EQ(p.Albedo, 0.17f);
  EXPECT_FLOAT_EQ(p.SnowMeltRate, 4.57f);
  EXPECT_FLOAT_EQ(p.InterceptCapacity, 0.55f);

  // Thicknesses from the bottoms when the first thickness is 0.
  TSoilWaterParams q = soil({kLoam, kLoam});
  // With the first thickness 0, deriveParams rebuilds every thickness from Bottom_MM, measured
  // from depth 0 and not from the stored 50: 150 - 0 = 150, then 400 - 150 = 250.
  q.Layer_MM[1] = q.Layer_MM[2] = 0;
  q.Bottom_MM[0] = 50;  // the surface is depth 0 whatever is stored there
  q.Bottom_MM[1] = 150;
  q.Bottom_MM[2] = 400;
  q.deriveParams();
  EXPECT_FLOAT_EQ(q.Layer_MM[1], 150);
  EXPECT_FLOAT_EQ(q.Layer_MM[2], 250);
  EXPECT_EQ(q.Bottom_MM[0], 0.0f);
}

struct BDCase {
  float bd, sat, dul;
  float expBD, expSAT;
};

TEST(SoilWater, BulkDensityAndSaturationFromEachOther) {
  const BDCase cases[] = {
      {1.325f, 0, 0.3f, 1.325f, 0.465f},   // (1 - 0.5) x 0.93
      {1.325f, 0, 0.47f, 1.325f, 0.485f},  // 0.465 is not above DUL: (0.5 + 0.47) / 2
      {0, 0.45f, 0.3f, 1.367742f, 0.45f},  // (1 - 0.45 / 0.93) x 2.65
      {0, 0.93f, 0.3f, 0.8f, 0.93f},       // the minimum, not 0
      {1.2f, 0.5f, 0.3f, 1.2f, 0.5f},      // both given: kept
  };
  // Each case is one 100 mm layer. A bulk density or SAT of 0 counts as missing and is filled from
  // the other; when both are given, both are kept unchanged.
  for (const auto& c : cases) {
    TSoilWaterParams p = soil({{100, c.bd, c.sat, c.dul, 0.1f, 100}});
    p.deriveParams();
    EXPECT_NEAR(p.BulkDensity[1], c.expBD, 1e-6) << c.bd << " " << c.sat;
    EXPECT_NEAR(p.SW_SAT[1], c.expSAT, 1e-6) << c.bd << " " << c.sat;
  }
  // The free functions give the same numbers as deriving. A SAT of 0.93 would give (1 - 1) x 2.65
  // = 0, which bulkDensityFromSat raises to its 0.8 floor.
  EXPECT_NEAR(satFromBulkDensity(1.325f), 0.465, 1e-7);
  EXPECT_NEAR(bulkDensityFromSat(0.45f), 1.367742, 1e-6);
  EXPECT_FLOAT_EQ(bulkDensityFromSat(0.93f), 0.8f);
}

TEST(SoilWater, SoilEvaporationDepth) {
  struct Case {
    float dul, wp, sat;
    int depth, lastLayer;
  };
  // Four 100 mm layers holding 10 mm or 40 mm of available water each.
  const Case cases[] = {{0.2f, 0.1f, 0.4f, 300, 3}, {0.45f, 0.05f, 0.5f, 80, 1}};
  for (const auto& c : cases) {
    const Layer l{100, 1.3f, c.sat, c.dul, c.wp, 100};
    TSoilWaterParams p = soil({l, l, l, l});
    p.deriveParams();
    EXPECT_EQ(p.fDefaultSoilEDepth(), c.depth) << c.dul;
    EXPECT_EQ(p.LastSoilELayer, c.lastLayer) << c.dul;
  }
}

TEST(SoilWater, DefaultAlpha) {
  const std::pair<float, float> cases[] = {
      {320, 4.5f}, {32, 3.6f}, {5, 3.0f}, {640, 3.4f}, {3200, 3.3f}};
  // fDefaultAlpha is called without deriveParams, so it reads only the primary values, here the
  // saturated conductivity. The result does not rise steadily with Ks: 5 gives 3.0, 320 gives 4.5,
  // and 3200 drops back to 3.3.
  for (const auto& [ks, alpha] : cases) {
    TSoilWaterParams p = soil({{100, 1.3f, 0.45f, 0.3f, 0.1f, ks}});
    EXPECT_FLOAT_EQ(p.fDefaultAlpha(), alpha) << ks;
  }
}

TEST(SoilWater, EvaporationLimit) {
  const std::pair<float, float> cases[] = {
      {3.5f, 6.726822f}, {3.0f, 0.0f}, {2.0f, 0.0f}, {4.0f, 9.0f}};
  // EvapU is 0 for alpha 3.0 and below and grows above it: 3.5 gives the 6.726822 seen in
  // DerivedValues, 4.0 gives 9.0.
  for (const auto& [alpha, u] : cases) {
    TSoilWaterParams p = soil({kLoam}, alpha);
    p.deriveParams();
    EXPECT_NEAR(p.EvapU, u, 1e-5) << alpha;
  }
}

TEST(SoilWater, CampbellAndAirDry) {
  TSoilWaterParams p = soil({kLoam});
  p.deriveParams();
  // For this loam, 3 equals DUL / WP = 0.3 / 0.1. The soil has only one layer, so asking for layer
  // 2 yields 0 rather than a value computed from unset entries.
  EXPECT_NEAR(p.fCampbellParam(1), std::log(150.0) / std::log(3.0), 1e-5);
  EXPECT_EQ(p.fCampbellParam(2), 0.0f);
  EXPECT_NEAR(p.fAirDry(1), 0.0224, 1e-7);  // 0.184 x 0.1 + 0.004
  EXPECT_NEAR(p.fPorosity(1), 1 - 1.3 / 2.65, 1e-7);
}

TEST(SoilWater, Horizons) {
  const Layer a{100, 1.3f, 0.45f, 0.3f, 0.1f, 100};
  TSoilWaterParams p = soil({a, a, a, {100, 1.4f, 0.45f, 0.3f, 0.1f, 100}});
  // Layers 1 and 2 match in every field and share horizon 1. Layer 3 differs only in clay and
  // starts horizon 2; layer 4 differs only in bulk density and starts horizon 3.
  p.PSD[3][0] = 0.3f;  // the third differs only in clay
  const int expected[] = {1, 1, 2, 3};
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(p.iHorizon(i), expected[i - 1]) << i;
  EXPECT_EQ(p.iHorizonCount(), 3);
  // iHorizonLayer(h) gives the first layer of horizon h. A horizon number past the count, 9 here,
  // still gives layer 4.
  EXPECT_EQ(p.iHorizonLayer(1), 1);
  EXPECT_EQ(p.iHorizonLayer(2), 3);
  EXPECT_EQ(p.iHorizonLayer(3), 4);
  EXPECT_EQ(p.iHorizonLayer(9), 4);
  TSoilWaterParams one = soil({a});
  // A single layer forms one horizon.
  EXPECT_EQ(one.iHorizonCount(), 1);
}

struct PTFCase {
  TPTMethod method;
  int iSTR;
  float sat, dul, wp;
};

TEST(SoilWater, PedoTransfer) {
  const PTFCase cases[] = {
      {TPTMethod::ptfDefault, 0, 0.412f, 0.278693f, 0.146085f},
      {TPTMethod::ptfDefault, 1, 0.429f, 0.305071f, 0.159912f},
      {TPTMethod::ptfSaxton, 0, 0.468833f, 0.262525f, 0.125207f},
  };
  for (const auto& c : cases) {
    // SAT, DUL and WP start at 0, so every value checked below comes from PedoTransfer.
    TSoilWaterParams p = soil({{100, 1.325f, 0, 0, 0, 100}});  // porosity 0.5; clay 0.2, sand 0.4
    // The iSTR argument changes the default method's result: 0 and 1 give different limits for the
    // same layer.
    p.PedoTransfer(c.method, c.iSTR);
    EXPECT_NEAR(p.SW_SAT[1], c.sat, 2e-6) << c.iSTR;
    EXPECT_NEAR(p.SW_DUL[1], c.dul, 2e-6) << c.iSTR;
    EXPECT_NEAR(p.SW_WP[1], c.wp, 2e-6) << c.iSTR;
    // PedoTransfer also re-derives, so the DUL store follows the new limit: 100 mm x dul.
    EXPECT_NEAR(p.SoilM_DUL[1], 100 * c.dul, 2e-4) << c.iSTR;  // derived again
  }
  TSoilWaterParams p = soil({{100, 1.325f, 0, 0, 0, 100}, {100, 1.325f, 0, 0, 0, 100}});
  // Layer 1 is valid and only layer 2 lacks clay. Comparing with before shows that no layer is
  // written when any layer is refused.
  p.PSD[2][0] = 0;
  const TSoilWaterParams before = p;
  try {
    p.PedoTransfer(TPTMethod::ptfSaxton, 0);
    ADD_FAILURE();
  } catch (const SoilError& e) {
    EXPECT_STREQ(e.what(), "Clay fraction must be positive in layer 2");
  }
  EXPECT_EQ(p, before);
}

// Sentinel for RefusalCase::lastLayer. It means LastLayer keeps the count soil() set from the
// rows.
constexpr int kOwnCount = -100;

struct RefusalCase {
  const char* what;
  std::vector<Layer> layers;
  float evapAlpha;
  // Any other value overrides LastLayer after soil() has run, so a count can disagree with the
  // rows given.
  int lastLayer;  // kOwnCount: the layers' count
  const char* message;
};

TEST(SoilWater, DeriveRefusesDegenerateSoils) {
  const RefusalCase cases[] = {
      {"51 layers", {kLoam}, 3.5f, 51, "Soil layer count must lie in 0..50: 51"},
      {"negative count", {kLoam}, 3.5f, -2, "Soil layer count must lie in 0..50: -2"},
      {"zero thickness",
       {kLoam, {0, 1.3f, 0.45f, 0.3f, 0.1f, 100}},
       3.5f,
       kOwnCount,
       "Layer thickness must be positive in layer 2"},
      {"negative bulk density",
       {{100, -1.3f, 0.45f, 0.3f, 0.1f, 100}},
       3.5f,
       kOwnCount,
       "Bulk density must be positive in layer 1"},
      {"SAT not above DUL",
       {kLoam, {100, 1.3f, 0.3f, 0.3f, 0.1f, 100}},
       3.5f,
       kOwnCount,
       "Water limits must satisfy SAT > DUL > WP >= 0 in layer 2"},
      {"DUL not above WP",
       {{100, 1.3f, 0.45f, 0.1f, 0.1f, 100}},
       3.5f,
       kOwnCount,
       "Water limits must satisfy SAT > DUL > WP >= 0 in layer 1"},
      {"negative WP",
       {{100, 1.3f, 0.45f, 0.3f, -0.01f, 100}},
       3.5f,
       kOwnCount,
       "Water limits must satisfy SAT > DUL > WP >= 0 in layer 1"},
      {"NaN DUL",
       {{100, 1.3f, 0.45f, std::nanf(""), 0.1f, 100}},
       3.5f,
       kOwnCount,
       "Water limits must satisfy SAT > DUL > WP >= 0 in layer 1"},
      {"infinite alpha",
       {kLoam},
       INFINITY,
       kOwnCount,
       "Soil evaporation parameters are not finite"},
  };
  for (const auto& c : cases) {
    TSoilWaterParams p = soil(c.layers, c.evapAlpha);
    // A count outside 0..50 is refused before any layer is read. Both -2 and 51 reach deriveParams
    // only through this override.
    if (c.lastLayer != kOwnCount) p.LastLayer = c.lastLayer;
    const TSoilWaterParams before = p;
    // Layer 2's zero thickness is refused because layer 1 is 100 mm, so no rebuild from Bottom_MM
    // takes place. A NaN DUL fails the SAT > DUL > WP comparison in the same way a wrong order
    // does.
    try {
      p.deriveParams();
      ADD_FAILURE() << c.what;
    } catch (const SoilError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    // Fields that deriving writes keep their values (a NaN field makes the whole compare fail).
    EXPECT_EQ(p.Bottom_MM, before.Bottom_MM) << c.what;
    EXPECT_EQ(p.ConcFactor, before.ConcFactor) << c.what;
    EXPECT_EQ(p.SnowMeltRate, before.SnowMeltRate) << c.what;
    // A NaN field makes operator== false even for an unchanged copy, so the whole-object
    // comparison is skipped only for the NaN DUL case.
    if (!std::isnan(c.layers[0].dul)) {
      EXPECT_EQ(p, before) << c.what;
    }
  }
  // WP of 0 is allowed here (the uptake models that need more check for it).
  TSoilWaterParams dry = soil({{100, 1.3f, 0.45f, 0.3f, 0, 100}});
  EXPECT_NO_THROW(dry.deriveParams());
}

TEST(SoilWater, DerivedCopyKeepsTheSourceSoilELayer) {
  TSoilWaterParams src = soil({kLoam, kLoam, kLoam});
  src.deriveParams();
  // LastSoilELayer and CN_BareSoil are copied from the source, not recomputed: 2 survives even
  // though deriving would give its own layer. SnowMeltRate returns to 4.57, and Bottom_MM is
  // rebuilt as 3 x 100 = 300.
  src.LastSoilELayer = 2;
  src.CN_BareSoil = 75;
  src.SnowMeltRate = 1;  // not copied: derived again
  const TSoilWaterParams c = TSoilWaterParams::derivedFrom(src);
  EXPECT_EQ(c.LastSoilELayer, 2);
  EXPECT_EQ(c.CN_BareSoil, 75);
  EXPECT_FLOAT_EQ(c.SnowMeltRate, 4.57f);
  EXPECT_FLOAT_EQ(c.Bottom_MM[3], 300);
}

// ---- value form ----------------------------------------------------------------------------

TEST(SoilWaterValue, MemberHelpers) {
  TSDMLValue v;
  EXPECT_EQ(getDoubleMember(v, "x", 2.5), 2.5);
  // setDoubleMember(value, name, units, default, new value) adds a missing field only when the new
  // value differs from the default.
  setDoubleMember(v, "x", "mm", 1.0, 1.0);  // equal to the default: not added
  EXPECT_FALSE(v.hasField("x"));
  setDoubleMember(v, "x", "mm", 1.0, 3.0);
  ASSERT_TRUE(v.hasField("x"));
  EXPECT_EQ(v.getFieldByName("x")->units(), "mm");
  EXPECT_EQ(getDoubleMember(v, "x", 0), 3.0);
  // Once the field exists, it is always overwritten, and its units are replaced too.
  setDoubleMember(v, "x", "m", 1.0, 1.0);  // exists: set even at the default
  EXPECT_EQ(getDoubleMember(v, "x", 0), 1.0);
  EXPECT_EQ(v.getFieldByName("x")->units(), "m");
  TTypedValue* a = findOrAddMember(v, "a", "<type kind=\"integer4\" array=\"T\"/>");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->isArray());
  // findOrAddMember returns the existing member and ignores the type text passed the second time.
  // The value keeps two members, "x" and "a".
  EXPECT_EQ(findOrAddMember(v, "a", "<type kind=\"double\"/>"), a);
  EXPECT_EQ(v.memberCount(), 2);
}

TEST(SoilWaterValue, WriteThenReadGivesThePrimaryValues) {
  const Layer a{100, 1.3f, 0.45f, 0.3f, 0.1f, 100};
  TSoilWaterParams p = soil({a, a, {200, 1.5f, 0.4f, 0.35f, 0.2f, 20}}, 4.0f);
  p.Albedo = 0.2f;
  p.deriveParams();
  TSDMLValue v;
  p.writeToValue(v);
  // There are three layers but only two "params" elements: layers 1 and 2 are identical and share
  // horizon 1, and layer 3 forms horizon 2. Members are indexed from 1 here, so getMember(3) is
  // layer 3's horizon.
  ASSERT_EQ(v.getFieldByName("layers")->Count(), 3);
  ASSERT_EQ(v.getFieldByName("params")->Count(), 2);
  EXPECT_EQ(v.getFieldByName("horizons")->getMember(3)->asInteger(), 2);
  EXPECT_EQ(v.getFieldByName("params")->getMember(2)->getFieldByName("bd")->asDouble(), 1.5);
  EXPECT_EQ(v.getFieldByName("params")->getMember(1)->getFieldByName("sand")->units(), "g/g");
  EXPECT_EQ(v.getFieldByName("evap_alpha")->units(), "mm/d^0.5");
  // The albedo of 0.2 differs from the 0.17 default, so it is written.
  EXPECT_EQ(getDoubleMember(v, "soil_albedo", 0), 0.2);

  TSoilWaterParams q;
  q.readFromValue(v);
  EXPECT_EQ(q.LastLayer, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(q.Layer_MM[i], p.Layer_MM[i]) << i;
    EXPECT_EQ(q.BulkDensity[i], p.BulkDensity[i]) << i;
    EXPECT_EQ(q.SW_SAT[i], p.SW_SAT[i]) << i;
    EXPECT_EQ(q.SW_DUL[i], p.SW_DUL[i]) << i;
    EXPECT_EQ(q.SW_WP[i], p.SW_WP[i]) << i;
    EXPECT_EQ(q.SatCond[i], p.SatCond[i]) << i;
    EXPECT_FLOAT_EQ(q.PSD[i][0], 0.2f) << i;
    EXPECT_FLOAT_EQ(q.PSD[i][2], 0.4f) << i;
    // Silt is not stored. readFromValue rebuilds it as 1 - 0.2 - 0.4.
    EXPECT_FLOAT_EQ(q.PSD[i][1], 0.4f) << i;  // silt: 1 - clay - sand
  }
  EXPECT_EQ(q.EvapAlpha, 4.0f);
  EXPECT_EQ(q.Albedo, 0.2f);
  EXPECT_EQ(q.CN_BareSoil, -1);
  // readFromValue derives after reading: 100 + 100 + 200 = 400.
  EXPECT_FLOAT_EQ(q.Bottom_MM[3], 400);

  // An albedo of 0.17 is not written to a fresh value.
  TSoilWaterParams r = soil({a});
  r.deriveParams();
  TSDMLValue w;
  r.writeToValue(w);
  EXPECT_FALSE(w.hasField("soil_albedo"));
}

TEST(SoilWaterValue, DefaultsOfMissingMembers) {
  TSDMLValue v(
      "<init name=\"soil\"><field name=\"layers\" kind=\"double\" "
      "array=\"T\"><val>100</val><val>200</val></field>"
      "<field name=\"params\" array=\"T\"><element><field name=\"bd\" "
      "kind=\"double\"><val>1.325</val></field>"
      "</element></field></init>",
      "");
  // Only the thicknesses and one bulk density are present. Every other member takes its default:
  // SAT from bulk density, as in the bulk-density test (0.465); DUL 0.43 x SAT; WP 0.22 x SAT; Ks
  // 500; clay 0.2 and sand 0.7, with silt the remaining 0.1.
  TSoilWaterParams p;
  p.readFromValue(v);
  ASSERT_EQ(p.LastLayer, 2);
  for (int i = 1; i <= 2; ++i) {
    EXPECT_FLOAT_EQ(p.BulkDensity[i], 1.325f);  // element min(i, 1)
    EXPECT_NEAR(p.SW_SAT[i], 0.465, 1e-6);
    EXPECT_NEAR(p.SW_DUL[i], 0.43 * 0.465, 1e-6);
    EXPECT_NEAR(p.SW_WP[i], 0.22 * 0.465, 1e-6);
    EXPECT_FLOAT_EQ(p.SatCond[i], 500);
    EXPECT_FLOAT_EQ(p.PSD[i][0], 0.2f);
    EXPECT_FLOAT_EQ(p.PSD[i][2], 0.7f);
    EXPECT_NEAR(p.PSD[i][1], 0.1f, 1e-6);
  }
  EXPECT_FLOAT_EQ(p.EvapAlpha, 3.5f);
  EXPECT_FLOAT_EQ(p.Albedo, 0.17f);
}

TEST(SoilWaterValue, RefusalsChangeNothing) {
  const std::string layers2 =
      "<field name=\"layers\" kind=\"double\" array=\"T\"><val>100</val><val>100</val></field>";
  const std::string params1 =
      "<field name=\"params\" array=\"T\"><element><field name=\"bd\" "
      "kind=\"double\"><val>1.3</val></field>"
      "</element></field>";
  std::string many = "<field name=\"layers\" kind=\"double\" array=\"T\">";
  for (int i = 0; i < 51; ++i) many += "<val>10</val>";
  many += "</field>";
  struct Case {
    const char* what;
    std::string body;
    const char* message;
  };
  // Each case holds one fault, and everything else in it is valid or defaulted. In "bad limits",
  // DUL 0.9 exceeds the SAT defaulted from bulk density, so layer 1 is refused.
  const Case cases[] = {
      {"horizon 0",
       layers2 +
           "<field name=\"horizons\" kind=\"integer4\" "
           "array=\"T\"><val>1</val><val>0</val></field>" +
           params1,
       "\"horizons\" entry below 1 in layer 2"},
      {"horizons shorter than layers",
       layers2 + "<field name=\"horizons\" kind=\"integer4\" array=\"T\"><val>1</val></field>" +
           params1,
       "\"horizons\" of the soil water value has 1 entries for 2 layers"},
      {"no params elements", layers2 + "<field name=\"params\" array=\"T\"></field>",
       "\"params\" of the soil water value has no elements"},
      {"51 layers", many + params1,
       "\"layers\" of the soil water value must be an array of at most 50 layers"},
      {"bad limits",
       layers2 + "<field name=\"params\" array=\"T\"><element><field name=\"dul\" "
                 "kind=\"double\"><val>0.9</val></field>"
                 "</element></field>",
       "Water limits must satisfy SAT > DUL > WP >= 0 in layer 1"},
  };
  TSoilWaterParams good = soil({kLoam});
  good.deriveParams();
  for (const auto& c : cases) {
    const std::string xml = "<init name=\"soil\">" + c.body + "</init>";
    // p starts as a derived copy of good and must still equal it after the throw, so readFromXML
    // checks the whole value before it replaces anything.
    TSoilWaterParams p = good;
    try {
      p.readFromXML(xml);
      ADD_FAILURE() << c.what;
    } catch (const SoilError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
    EXPECT_EQ(p, good) << c.what;
  }
}

// ---- stream form ---------------------------------------------------------------------------

// Writes the binary layout by hand: little-endian Singles, 16 entries an array for 3 layers.
class Bytes {
 public:
  // Bytes appends raw bytes to s. u16 writes the low byte first.
  void u8(int b) { s.push_back(static_cast<char>(b)); }
  void u16(int v) {
    u8(v & 0xFF);
    u8((v >> 8) & 0xFF);
  }
  // Writes the float's bit pattern, least significant byte first, matching the little-endian
  // Singles the stream uses.
  void f(float x) {
    const auto b = std::bit_cast<std::uint32_t>(x);
    for (int i = 0; i < 4; ++i) u8(static_cast<int>((b >> (8 * i)) & 0xFF));
  }
  // Pads to 16 Singles, so the first value goes to entry 0 and entries past those given are
  // written as 0.
  void arr(std::vector<float> v) {
    v.resize(16, 0.0f);
    for (float x : v) f(x);
  }
  std::string s;
};

TSoilWaterParams threeLayers() {
  // The first two layers differ only in Ks, 100 and 50, and the third differs in every field.
  // EvapAlpha is 4.0, not the 3.5 default.
  TSoilWaterParams p = soil({{100, 1.3f, 0.45f, 0.3f, 0.1f, 100},
                             {100, 1.3f, 0.45f, 0.3f, 0.1f, 50},
                             {200, 1.5f, 0.4f, 0.35f, 0.2f, 20}},
                            4.0f);
  p.deriveParams();
  return p;
}

TEST(SoilWaterStream, BinaryLayoutAndRoundTrip) {
  const TSoilWaterParams p = threeLayers();
  std::ostringstream out;
  p.writeToStream(out, false);
  const std::string bytes = out.str();
  // The record is 33 header bytes followed by 860 payload bytes. Byte 0 is the length 26 of the
  // text that follows, bytes 27 and 28 are zero, byte 29 holds LastSoilELayer, and bytes 31 and 32
  // hold LastLayer.
  ASSERT_EQ(bytes.size(), 893u);
  EXPECT_EQ(bytes[0], 26);
  EXPECT_EQ(bytes.substr(1, 26), "WOLDMERE Water Params v1.0");
  EXPECT_EQ(bytes.substr(27, 2), std::string(2, '\0'));
  EXPECT_EQ(bytes[29], p.LastSoilELayer);
  EXPECT_EQ(bytes[31], 3);
  // Bottom_MM entry 2 is the second Single of the first array.
  float bottom2 = 0;
  // Arrays start at byte 33, each 16 Singles (64 bytes), with entry i at offset 4 x i.
  // Bottom_MM[2] is therefore at 33 + 8 and holds 100 + 100 = 200.
  std::memcpy(&bottom2, bytes.data() + 33 + 2 * 4, 4);
  EXPECT_EQ(bottom2, 200.0f);
  // SW_WP entry 3 in the fourth array; EvapAlpha after 4 zero bytes.
  float wp3 = 0, alpha = 0;
  std::memcpy(&wp3, bytes.data() + 33 + 3 * 64 + 3 * 4, 4);
  std::memcpy(&alpha, bytes.data() + 33 + 4 * 64 + 4, 4);
  EXPECT_EQ(wp3, 0.2f);
  EXPECT_EQ(alpha, 4.0f);
  EXPECT_EQ(bytes.substr(33 + 4 * 64, 4), std::string(4, '\0'));

  TSoilWaterParams q;
  std::istringstream in(bytes);
  q.readFromStream(in, false);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(q.Layer_MM[i], p.Layer_MM[i]);
    EXPECT_EQ(q.SatCond[i], p.SatCond[i]);
    EXPECT_EQ(q.SW_DUL[i], p.SW_DUL[i]);
  }
  std::ostringstream again;
  q.writeToStream(again, false);
  // Writing the read-back soil gives identical bytes, so nothing in the record is lost or
  // reordered by a round trip.
  EXPECT_EQ(again.str(), bytes);
}

TEST(SoilWaterStream, HeaderlessFormBuiltByHand) {
  Bytes b;
  // The header-less record lacks the first 31 bytes of the headed one: 893 - 31 = 862. The byte
  // after this one holds LastLayer.
  b.u8(0);                         // skipped
  b.u8(3);                         // LastLayer
  b.arr({0, 100, 200, 400});       // Bottom_MM
  b.arr({0, 0.45f, 0.45f, 0.4f});  // SW_SAT
  b.arr({0, 0.3f, 0.3f, 0.35f});   // SW_DUL
  b.arr({0, 0.1f, 0.1f, 0.2f});    // SW_WP
  b.f(0);
  b.f(4.0f);                // EvapAlpha
  b.arr({0, 100, 50, 20});  // SatCond
  b.f(0.2f);                // Albedo
  // Both 9s are ignored. The result below shows the derived 4.57 instead.
  b.f(9);                   // snow melt rate and base: derived again
  b.f(9);
  b.arr({0, 100, 100, 200});                        // Layer_MM
  b.arr({0, 1.3f, 1.3f, 1.5f});                     // BulkDensity
  // Four arrays, a Single, an array, a Single and an array fill the rest of the layout. Their 7s
  // must all be replaced by derived values.
  for (int a = 0; a < 4; ++a) b.arr({7, 7, 7, 7});  // stored derived values: skipped
  b.f(0);
  b.arr({7});
  b.f(7);
  b.arr({7});
  ASSERT_EQ(b.s.size(), 862u);
  TSoilWaterParams q;
  std::istringstream in(b.s);
  q.readFromStream(in, false);
  const TSoilWaterParams p = threeLayers();
  EXPECT_EQ(q.LastLayer, 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(q.Layer_MM[i], p.Layer_MM[i]) << i;
    EXPECT_EQ(q.BulkDensity[i], p.BulkDensity[i]) << i;
    EXPECT_EQ(q.SW_SAT[i], p.SW_SAT[i]) << i;
    EXPECT_EQ(q.SW_WP[i], p.SW_WP[i]) << i;
    EXPECT_EQ(q.SatCond[i], p.SatCond[i]) << i;
    EXPECT_EQ(q.ConcFactor[i], p.ConcFactor[i]) << i;  // derived, not the stored 7
  }
  EXPECT_FLOAT_EQ(q.SnowMeltRate, 4.57f);
  EXPECT_FLOAT_EQ(q.Albedo, 0.2f);
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof());  // the whole record was read
}

TEST(SoilWaterStream, XMLRoundTrip) {
  const TSoilWaterParams p = threeLayers();
  std::ostringstream out;
  p.writeToStream(out, true);
  const std::string bytes = out.str();
  const std::string xml = p.writeToXML();
  // The text form is a 4-byte character count followed by two bytes per character, low byte first.
  // For ASCII the size is therefore 4 + 2 x length.
  ASSERT_EQ(bytes.size(), 4 + 2 * xml.size());  // the text is ASCII
  std::uint32_t n = 0;
  std::memcpy(&n, bytes.data(), 4);
  EXPECT_EQ(n, xml.size());
  EXPECT_EQ(bytes[4], '<');
  EXPECT_EQ(bytes[5], '\0');
  EXPECT_EQ(xml.rfind("<init", 0), 0u) << xml;
  TSoilWaterParams q;
  std::istringstream in(bytes);
  q.readFromStream(in, true);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(q.Layer_MM[i], p.Layer_MM[i]);
    EXPECT_EQ(q.SW_WP[i], p.SW_WP[i]);
    EXPECT_EQ(q.SatCond[i], p.SatCond[i]);
    EXPECT_EQ(q.BulkDensity[i], p.BulkDensity[i]);
  }
  EXPECT_EQ(q.EvapAlpha, p.EvapAlpha);
}

TEST(SoilWaterStream, RefusalsChangeNothing) {
  const TSoilWaterParams good = threeLayers();
  std::ostringstream bin, xml;
  good.writeToStream(bin, false);
  good.writeToStream(xml, true);
  const std::string b = bin.str(), x = xml.str();
  std::string over50 = b;
  // Byte 31 is the low byte of LastLayer, so 51 exceeds the 50-layer limit.
  over50[31] = 51;
  std::string negative = b;
  // Both count bytes set to 0xFF read as -1, so the count is a signed 16-bit value.
  negative[31] = '\xFF';
  negative[32] = '\xFF';
  // Header-less form: byte 0 is ignored and byte 1 (60) is LastLayer. The 2000 zero bytes keep
  // this case from failing as too short.
  std::string headerless60 =
      std::string(1, '\0') + std::string(1, '\x3C') + std::string(2000, '\0');
  std::string countBeyond = x;
  // Raising the count by one claims one more character than the text holds.
  countBeyond[0] = static_cast<char>(countBeyond[0] + 1);
  std::string zeroThickness = b;
  // Layer_MM entry 2 to 0: the first array after SatCond and the three Singles.
  const std::size_t layerMM = 33 + 4 * 64 + 4 + 4 + 64 + 12;
  std::memset(zeroThickness.data() + layerMM + 2 * 4, 0, 4);
  struct Case {
    const char* what;
    std::string bytes;
    bool xml;
    const char* message;
  };
  const Case cases[] = {
      {"short binary", b.substr(0, b.size() - 1), false,
       "Soil water parameter stream is too short"},
      {"only a header", b.substr(0, 20), false, "Soil water parameter stream is too short"},
      {"empty", "", false, "Soil water parameter stream is too short"},
      {"LastLayer 51", over50, false, "Soil layer count must lie in 0..50: 51"},
      {"LastLayer -1", negative, false, "Soil layer count must lie in 0..50: -1"},
      {"header-less LastLayer 60", headerless60, false, "Soil layer count must lie in 0..50: 60"},
      {"zero thickness", zeroThickness, false, "Layer thickness must be positive in layer 2"},
      {"count beyond the bytes", countBeyond, true,
       "Soil water parameter stream holds fewer characters than its count of "},
      {"odd byte count", x.substr(0, x.size() - 1), true,
       "Soil water parameter stream holds fewer characters than its count of "},
      {"short count", x.substr(0, 3), true, "Soil water parameter stream is too short"},
  };
  for (const auto& c : cases) {
    TSoilWaterParams p = good;
    std::istringstream in(c.bytes);
    try {
      p.readFromStream(in, c.xml);
      ADD_FAILURE() << c.what;
    } catch (const SoilError& e) {
      // Messages are compared by prefix, because the count-mismatch message goes on past its fixed
      // text.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
    }
    EXPECT_EQ(p, good) << c.what;
  }
  // A text that is not a soil value.
  Bytes t;
  // The count and characters are consistent, but the text stops mid-element, so only the value
  // parsing can refuse it.
  const std::string junk = "<init name=\"x\"><field";
  t.u16(static_cast<int>(junk.size()));
  t.u16(0);
  for (char ch : junk) t.u16(ch);
  TSoilWaterParams p = good;
  std::istringstream in(t.s);
  EXPECT_THROW(p.readFromStream(in, true), SoilError);
  EXPECT_EQ(p, good);
}

}  // namespace
}  // namespace vdn
