// Light and water sharing among the populations of a paddock, against values worked by hand.
#include "components/paddock/paddclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Kept as a float so that the expected values are worked out in the same precision as the float
// results they are compared with.
const float LN2 = static_cast<float>(std::numbers::ln2);

// One canopy report in the argument order of passCanopy: plant ID, subpopulation name, height,
// then green and total cover.
struct CanopyIn {
  int plant;
  const char* sub;
  float height, green, total;
};
// Expected light for one subpopulation. It is addressed by its population and subpopulation
// positions, which are indexes in arrival order and not plant IDs.
struct LightOut {
  int popn, sub;
  float fraction, intensity;  // of the day's radiation; mean fraction per unit of the day
};

// Each case passes its canopies, computes the light and then checks the transmission and, for each
// subpopulation, the fraction, intensity and absorbed amount. In the one-seedling case, green
// cover 0.5 gives S = -ln(1 - 0.5) = ln 2, A = 0.5 and a transmission of 0.5, so I = A / S = 0.5 /
// ln 2. In "established over seedling", plant 1 reports twice, so it becomes one population with
// the seedling at sub 0 and the green at sub 1.
TEST(PaddockLight, SharesByHorizonAndExtinction) {
  struct Case {
    const char* what;
    std::vector<CanopyIn> in;
    float transmission;
    std::vector<LightOut> out;
  } const cases[] = {
      {"one seedling", {{1, "seedling", 0.1f, 0.5f, 0.5f}}, 0.5f, {{0, 0, 0.5f, 0.5f / LN2}}},
      // Each takes half of the 0.75 absorbed: S = 2 ln 2, A = 0.75, I = 0.75 / ln 4.
      {"two established",
       {{1, "green", 0.3f, 0.5f, 0.5f}, {2, "green", 0.3f, 0.5f, 0.5f}},
       0.25f,
       {{0, 0, 0.375f, 0.75f / (2 * LN2)}, {1, 0, 0.375f, 0.75f / (2 * LN2)}}},
      // Above: A = 0.5 of 1, I = 0.5 / ln 2; below: A = 0.5 of the 0.5 left, I = 0.25 / ln 2.
      {"established over seedling",
       {{1, "seedling", 0.05f, 0.5f, 0.5f}, {1, "green", 0.4f, 0.5f, 0.5f}},
       0.25f,
       {{0, 0, 0.25f, 0.3606738f}, {0, 1, 0.5f, 0.7213475f}}},
      {"one population, two species in one horizon",
       {{7, "clover", 0.2f, 0.5f, 0.5f}, {7, "grass", 0.2f, 0.75f, 0.75f}},
       0.125f,
       // S = ln 2 + ln 4 = 3 ln 2, A = 0.875, shares 1/3 and 2/3; I = 0.875 / ln 8.
       {{0, 0, 0.875f / 3, 0.875f / (3 * LN2)}, {0, 1, 0.875f * 2 / 3, 0.875f / (3 * LN2)}}},
      {"no green", {{1, "green", 0.3f, 0.0f, 0.2f}}, 1.0f, {{0, 0, 0.0f, 0.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCropwellPaddock p;
    // Populations and subpopulations are created as reports arrive, so the order of the case's
    // entries fixes the indexes checked below.
    for (const CanopyIn& in : c.in) p.passCanopy(in.plant, in.sub, in.height, in.green, in.total);
    // Radiation 1 MJ over a day length of 1e6/3600 h gives the intensity itself in W/m^2.
    p.passLight(1.0f, 1.0e6f / 3600.0f);
    // computeLight follows passLight so that the radiation and day length are in place when the
    // shares are worked out.
    p.computeLight();
    EXPECT_NEAR(p.fLightTransmission(), c.transmission, 1e-6);
    for (const LightOut& o : c.out) {
      EXPECT_NEAR(p.fLightFraction(o.popn, o.sub), o.fraction, 1e-6) << o.popn << "/" << o.sub;
      // The intensity is checked only where some light is taken, since the "no green" case has
      // nothing to divide among.
      if (o.fraction > 0) {
        EXPECT_NEAR(p.fLightIntensity(o.popn, o.sub, 1), o.intensity, 1e-5);
      }
      // With 1 MJ of radiation, the absorbed amount in the day's units equals the fraction itself.
      EXPECT_NEAR(p.fLightAbsorbed(o.popn, o.sub, 1), o.fraction, 1e-6);
    }
  }
}

// Absorbed light is the fraction times the radiation: 0.5 of 20 gives 10 MJ. The intensity also
// needs the day length in seconds, so a zero or negative day length gives an intensity of 0 while
// the absorbed amount stands.
TEST(PaddockLight, AbsorbedAndIntensityInTheDaysUnits) {
  struct Case {
    float radn, daylength, absorbed, intensity;
  } const cases[] = {
      {20.0f, 10.0f, 10.0f, 400.7486f},  // 20e6 x 0.5 / ln 2 / 36000 s
      {20.0f, 0.0f, 10.0f, 0.0f},
      {20.0f, -1.0f, 10.0f, 0.0f},
      {0.0f, 12.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    TCropwellPaddock p;
    p.passCanopy(3, "seedling", 0.1f, 0.5f, 0.5f);
    p.passLight(c.radn, c.daylength);
    p.computeLight();
    EXPECT_NEAR(p.fLightAbsorbed(0, 0, 1), c.absorbed, 1e-5) << c.radn << " " << c.daylength;
    EXPECT_NEAR(p.fLightIntensity(0, 0, 1), c.intensity, 1e-3) << c.radn << " " << c.daylength;
  }
}

TEST(PaddockLight, FullGreenCoverStaysFinite) {
  // Green cover of exactly 1 would leave nothing transmitted, and the log in the extinction term
  // would have no finite value.
  TCropwellPaddock p;
  p.passCanopy(1, "green", 0.5f, 1.0f, 1.0f);
  p.passLight(20.0f, 12.0f);
  p.computeLight();
  // -ln(1e-6) = 13.8: nearly all the light, never infinity or NaN.
  EXPECT_TRUE(std::isfinite(p.fLightFraction(0, 0)));
  EXPECT_NEAR(p.fLightFraction(0, 0), 1.0f, 1e-5);
  EXPECT_TRUE(std::isfinite(p.fLightIntensity(0, 0, 1)));
  EXPECT_GT(p.fLightIntensity(0, 0, 1), 0.0f);
  EXPECT_NEAR(p.fLightTransmission(), 0.0f, 1e-5);
}

// Cover is combined as 1 minus the product of the uncovered parts: 1 - 0.5 x 0.5 = 0.75 and 1 -
// 0.8 x 0.9 = 0.28. Height is weighted by total cover: (0.6 x 0.75 + 0.2 x 0.25) / 1.0 = 0.5. A
// population with no total cover adds no weight, so it cannot move the height.
TEST(PaddockLight, CoversAndCoverWeightedHeight) {
  struct Case {
    const char* what;
    std::vector<CanopyIn> in;
    float green, total, height;
  } const cases[] = {
      {"two at half cover",
       {{1, "a", 0.6f, 0.5f, 0.5f}, {2, "b", 0.2f, 0.5f, 0.5f}},
       0.75f,
       0.75f,
       0.4f},
      {"weights", {{1, "a", 0.6f, 0.2f, 0.75f}, {2, "b", 0.2f, 0.1f, 0.25f}}, 0.28f, 0.8125f, 0.5f},
      {"no total cover leaves the height",
       {{1, "a", 0.25f, 0.5f, 0.5f}, {2, "b", 3.0f, 0.0f, 0.0f}},
       0.5f,
       0.5f,
       0.25f},
      {"nothing", {}, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCropwellPaddock p;
    for (const CanopyIn& in : c.in) p.passCanopy(in.plant, in.sub, in.height, in.green, in.total);
    EXPECT_NEAR(p.fCoverGreen_All(), c.green, 1e-6);
    EXPECT_NEAR(p.fCoverTotal_All(), c.total, 1e-6);
    // Scaling by 1000 compares the heights to 1e-3, that is to a thousandth of a metre.
    EXPECT_NEAR(p.fHeight_All() * 1000.0f, c.height * 1000.0f, 1e-3);
  }
}

// Two half-cover canopies transmit 0.5 x 0.5 = 0.25 before the reset. Afterwards only plant 4
// reports, yet plant 9 keeps position 0 with no subpopulations, so asking for its first one is out
// of range.
TEST(PaddockLight, ResetKeepsPopulationsInFirstArrivalOrder) {
  TCropwellPaddock p;
  p.passCanopy(9, "green", 0.3f, 0.5f, 0.5f);
  p.passCanopy(4, "green", 0.3f, 0.5f, 0.5f);
  p.passLight(10.0f, 12.0f);
  p.computeLight();
  p.resetLight();
  EXPECT_EQ(p.fCoverGreen_All(), 0.0f);
  EXPECT_EQ(p.fHeight_All(), 0.0f);
  // Transmission is kept until the next computation.
  EXPECT_NEAR(p.fLightTransmission(), 0.25f, 1e-6);
  p.passCanopy(4, "seedling", 0.1f, 0.5f, 0.5f);
  p.computeLight();
  ASSERT_EQ(p.iLightPopnCount(), 2);
  EXPECT_EQ(p.iLightPopnID(0), 9);
  EXPECT_EQ(p.iLightPopnID(1), 4);
  EXPECT_EQ(p.iLightSubPopnCount(0), 0);
  ASSERT_EQ(p.iLightSubPopnCount(1), 1);
  EXPECT_EQ(p.sLightSubPopnName(1, 0), "seedling");
  EXPECT_NEAR(p.fLightFraction(1, 0), 0.5f, 1e-6);
  EXPECT_THROW(p.fLightFraction(0, 0), std::out_of_range);
}

// A steepness of 1 is flat, and anything below 1, here 0.5, also maps to a slope of 0. The slopes
// are rounded to one decimal before comparing. A new paddock starts flat, with an area of 1 and
// allocation model 1.
TEST(PaddockSlope, ConversionsAndClasses) {
  struct Case {
    float steepness, slope;
  } const cases[] = {{1.0f, 0.0f},   {1.25f, 4.2f}, {1.5f, 8.3f},
                     {1.75f, 12.3f}, {2.0f, 16.3f}, {0.5f, 0.0f}};
  for (const Case& c : cases)
    EXPECT_NEAR(std::round(slopeFromSteepness(c.steepness) * 10.0f) / 10.0f, c.slope, 1e-5)
        << c.steepness;
  EXPECT_NEAR(steepnessFromSlope(0.0f), 1.0f, 1e-6);
  EXPECT_NEAR(steepnessFromSlope(45.0f), 1.0f + 3.4279526f, 1e-5);
  EXPECT_NEAR(steepnessFromSlope(16.26f), 2.0f, 1e-3);
  TCropwellPaddock p;
  EXPECT_EQ(p.Steepness(), 1.0f);
  p.setSlope(16.26f);
  EXPECT_NEAR(p.Steepness(), 2.0f, 1e-3);
  EXPECT_EQ(p.fArea(), 1.0f);
  EXPECT_EQ(p.iAllocModel(), 1);
}

// Two 100 mm layers, DUL 0.3, WP 0.1.
TSoilWaterParams twoLayerSoil() {
  TSoilWaterParams s;
  s.LastLayer = 2;
  for (int i = 1; i <= 2; ++i) {
    s.Layer_MM[i] = 100.0f;
    s.BulkDensity[i] = 1.3f;
    s.SW_SAT[i] = 0.45f;
    s.SW_DUL[i] = 0.3f;
    s.SW_WP[i] = 0.1f;
    s.SatCond[i] = 100.0f;
  }
  s.deriveParams();
  return s;
}

// Fills from index 1 to match the soil layers. Entries past the list keep the array's defaults.
LayerArray layers(std::initializer_list<float> v) {
  LayerArray a;
  int i = 1;
  for (float x : v) a[i++] = x;
  return a;
}

// The "idle" subpopulation has a demand of 0 and plant 12 has a demand of -1. Neither is handed to
// the allocation model. Plant 12 is still counted as a water population, but it takes nothing.
TEST(PaddockWater, OnlyPositiveDemandReachesTheModel) {
  TCropwellPaddock p;
  p.setSoilInfo(twoLayerSoil());
  ASSERT_EQ(p.iSoilLayerCount(), 2);
  const LayerArray thick = layers({100, 100}), supply = layers({5, 5}), rld = layers({1, 1}),
                   radius = layers({0.2f, 0.2f});
  // Model 1 with no threshold takes the demand spread by root length: 1 and 1 of 2.
  const float params[] = {0.0f, 0.0f};
  p.passWaterParams(11, params);
  p.passRootZone(11, "idle", 0.0f, 2, thick, supply, rld, radius);
  p.passRootZone(11, "busy", 2.0f, 2, thick, supply, rld, radius);
  p.passRootZone(12, "dormant", -1.0f, 2, thick, supply, rld, radius);
  p.computeWater(layers({0.3f, 0.3f}), 5.0f);
  ASSERT_EQ(p.iWaterPopnCount(), 2);
  EXPECT_EQ(p.iWaterSubPopnCount(0), 2);
  EXPECT_EQ(p.sWaterSubPopnName(0, 1), "busy");
  for (int l = 1; l <= 2; ++l) {
    EXPECT_NEAR(p.fWaterUptake(0, 1, l), 1.0f, 1e-6);
    // Its roots hold the whole layer: the idle roots never reached the model.
    EXPECT_NEAR(p.fSoilFraction(0, 1, l), 1.0f, 1e-6);
    EXPECT_EQ(p.fWaterUptake(0, 0, l), 0.0f);
    EXPECT_EQ(p.fSoilFraction(0, 0, l), 0.0f);
    EXPECT_EQ(p.fWaterUptake(1, 0, l), 0.0f);
    // The layer water reported back is the 100 mm thickness given to passRootZone.
    EXPECT_EQ(p.fWaterLayer(0, 1, l), 100.0f);
  }
}

// Plant 1 has a demand of 3 over root lengths 3 and 1, giving 2.25 and 0.75. Plant 2 has a demand
// of 1 over 1 and 1, giving 0.5 each. Soil fractions are each plant's share of the layer's root
// length: 3 of 4 and 1 of 4 in layer 1, 1 of 2 in layer 2.
TEST(PaddockWater, TwoPlantsShareBySoilFraction) {
  TCropwellPaddock p;
  p.setSoilInfo(twoLayerSoil());
  const float params[] = {0.0f, 0.0f};
  p.passWaterParams(1, params);
  p.passWaterParams(2, params);
  const LayerArray thick = layers({100, 100}), zero;
  p.passRootZone(1, "a", 3.0f, 2, thick, zero, layers({3, 1}), zero);
  p.passRootZone(2, "b", 1.0f, 2, thick, zero, layers({1, 1}), zero);
  p.computeWater(layers({0.3f, 0.3f}), 5.0f);
  // a: demand 3 split 3:1 by root length; b: 1 split 1:1. Fractions of root length per layer.
  EXPECT_NEAR(p.fWaterUptake(0, 0, 1), 2.25f, 1e-5);
  EXPECT_NEAR(p.fWaterUptake(0, 0, 2), 0.75f, 1e-5);
  EXPECT_NEAR(p.fWaterUptake(1, 0, 1), 0.5f, 1e-5);
  EXPECT_NEAR(p.fSoilFraction(0, 0, 1), 0.75f, 1e-6);
  EXPECT_NEAR(p.fSoilFraction(1, 0, 1), 0.25f, 1e-6);
  EXPECT_NEAR(p.fSoilFraction(0, 0, 2), 0.5f, 1e-6);
}

TEST(PaddockWater, Failures) {
  const LayerArray zero;
  struct Case {
    const char* what;
    int count;
    LayerArray thickness;
    bool setSoil;
    // The layer count and thicknesses are checked against the two 100 mm soil layers, with a small
    // tolerance on the thickness.
    const char* message;  // nullptr: accepted
  } const cases[] = {
      {"layer count", 3, layers({100, 100, 100}), true, "Water layer mismatch"},
      {"thickness", 2, layers({100, 90}), true, "Water layer mismatch"},
      {"within the tolerance", 2, layers({100.00001f, 100}), true, nullptr},
      {"no soil", 0, LayerArray(), false, "Soil information not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCropwellPaddock p;
    if (c.setSoil) p.setSoilInfo(twoLayerSoil());
    std::string got;
    try {
      p.passRootZone(1, "a", 1.0f, c.count, c.thickness, zero, zero, zero);
      // A refusal may come from passRootZone or from computeWater; both sit in the try.
      p.computeWater(layers({0.2f, 0.2f}), 5.0f);
    } catch (const std::exception& e) {
      got = e.what();
    }
    // An empty message means nothing was thrown, which is what the accepted case expects.
    EXPECT_EQ(got, c.message ? c.message : "");
  }
}

// Setting the soil builds an allocator, and changing the model throws it away. Until the soil is
// set again, computeWater fails with the same message as a paddock that never had soil.
TEST(PaddockWater, ChangingTheModelDiscardsTheAllocator) {
  TCropwellPaddock p;
  p.setSoilInfo(twoLayerSoil());
  EXPECT_TRUE(p.hasAllocator());
  p.setAllocModel(2);
  EXPECT_FALSE(p.hasAllocator());
  try {
    p.computeWater(layers({0.2f, 0.2f}), 5.0f);
    ADD_FAILURE() << "no allocator";
  } catch (const SoilError& e) {
    EXPECT_STREQ(e.what(), "Soil information not set");
  }
  p.setSoilInfo(twoLayerSoil());
  EXPECT_NO_THROW(p.computeWater(layers({0.2f, 0.2f}), 5.0f));
}

TEST(PaddockWater, ParametersBeyondOneHundredAreRefusedNamingThePopulation) {
  TCropwellPaddock p;
  std::vector<float> v(101, 1.0f);
  try {
    // The refused call must leave no population behind, as the count of 0 below shows.
    p.passWaterParams(42, v);
    ADD_FAILURE() << "accepted 101 values";
  } catch (const SoilError& e) {
    EXPECT_NE(std::string(e.what()).find("Population 42"), std::string::npos) << e.what();
  }
  EXPECT_EQ(p.iWaterPopnCount(), 0);
  v.resize(100);
  // Exactly 100 values are accepted and register the population.
  p.passWaterParams(42, v);
  EXPECT_EQ(p.iWaterPopnCount(), 1);
}

// The model is set before the soil, because changing the model afterwards would discard the
// allocator that setSoilInfo builds.
TEST(PaddockWater, ModelThreeUsesTheRootsKLAndLL) {
  // With LL at the water content no water is available; with LL at WP some is taken.
  struct Case {
    float ll;
    bool takes;
  } const cases[] = {{0.3f, false}, {0.1f, true}};
  for (const Case& c : cases) {
    TCropwellPaddock p;
    p.setAllocModel(3);
    p.setSoilInfo(twoLayerSoil());
    p.passRootKL(5, layers({0.1f, 0.1f}));
    p.passRootLL(5, layers({c.ll, c.ll}));
    const LayerArray thick = layers({100, 100});
    p.passRootZone(5, "a", 2.0f, 2, thick, layers({5, 5}), layers({1, 1}), layers({0.2f, 0.2f}));
    p.computeWater(layers({0.3f, 0.3f}), 5.0f);
    const float total = p.fWaterUptake(0, 0, 1) + p.fWaterUptake(0, 0, 2);
    if (c.takes)
      EXPECT_GT(total, 0.0f) << c.ll;
    else
      EXPECT_NEAR(total, 0.0f, 1e-6) << c.ll;
  }
}

}  // namespace
}  // namespace vdn
