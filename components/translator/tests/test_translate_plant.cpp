// Plant translation: nitrogen and water uptake, light, canopy, stage tables, digestibility
// classes, removal by stock, defoliation and harvest residues.
#include "components/translator/translate_plant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vdn {
namespace {

constexpr TPlantNutrient NO3 = TPlantNutrient::pnNO3, NH4 = TPlantNutrient::pnNH4;

// One 100 mm layer, bulk density 1, DUL 0.3, wilting point and crop LL 0.1, soil water 0.2.
TPlantTranslator oneLayer() {
  // Root length density 1 and KL 0.05 let the water supply be computed; soil water is 0.2 × 100 =
  // 20 mm, and relative water is (0.2 − 0.1) / (0.3 − 0.1) = 0.5.
  TPlantTranslator p;
  p.iNoLayers = 1;
  p.fThickness[1] = 100;
  p.fBulkDensity[1] = 1;
  p.fDUL[1] = 0.3f;
  p.fLL15[1] = 0.1f;
  p.fRoot_LL[1] = 0.1f;
  p.fTheta[1] = 0.2f;
  p.fRLD[1] = 1;
  p.fRoot_KL[1] = 0.05f;
  return p;
}

TEST(PlantTranslator, MassFlowAndDiffusionUptake) {
  // residue 0.1, available 49.9, mass flow 50 x 2 / 20 = 5, relative water 0.5, diffusion 24.95.
  struct Case {
    float demand, expected;
  } cases[] = {{3, 3}, {20, 20}, {40, 29.95f}, {0, 0}};
  // A demand up to the supply is met in full; demand 40 stops at mass flow plus diffusion, 5 +
  // 24.95 = 29.95. No ammonium is taken in any case, although 30 kg/ha is present.
  for (const auto& c : cases) {
    TPlantTranslator p = oneLayer();
    // Row 0 of fNitrogenKgHa holds nitrate and row 1 holds ammonium, as the assertions show.
    p.fNitrogenKgHa[0][1] = 50;
    p.fNitrogenKgHa[1][1] = 30;
    p.fWaterUptake[1] = 2;
    p.fNitrogenDemand = c.demand;
    p.computeNitrogenUptake();
    EXPECT_NEAR(p.fNutrUptake(NO3)[1], c.expected, 1e-4) << c.demand;
    EXPECT_EQ(p.fNutrUptake(NH4)[1], 0.0f) << c.demand;
  }
}

// With rate parameters set, ammonium uptake follows them: demand 20 is capped at 7.89921 while
// demand 4 is met in full, and a zero bulk density yields 0 rather than NaN.
TEST(PlantTranslator, RateParameterUptake) {
  struct Case {
    float demand, bulkDensity, expected;
  } cases[] = {{20, 1, 7.89921f}, {4, 1, 4}, {20, 0, 0}};
  for (const auto& c : cases) {
    TPlantTranslator p = oneLayer();
    p.fBulkDensity[1] = c.bulkDensity;
    // The rate is 0 for nitrate and 1 for ammonium, so only ammonium is taken.
    p.fNutrientK = {0, 1};
    p.FPhenoStage = 2;
    p.fNitrogenKgHa[0][1] = 10;
    p.fNitrogenKgHa[1][1] = 8;
    p.fNitrogenDemand = c.demand;
    p.computeNitrogenUptake();
    EXPECT_NEAR(p.fNutrUptake(NH4)[1], c.expected, 1e-4) << c.demand;
    EXPECT_FALSE(std::isnan(p.fNutrUptake(NH4)[1]));
    EXPECT_EQ(p.fNutrUptake(NO3)[1], 0.0f);
  }
}

// Builds a value with one population entry, which holds one element whose layers carry a thickness
// and the named field; the water uptake and soil fraction stores both read this shape.
std::unique_ptr<TDDMLValue> populations(const char* type, const char* field, int population,
                                        const std::vector<float>& thick,
                                        const std::vector<float>& vals) {
  auto v = makeValue(type);
  v->setElementCount(1);
  TTypedValue& e = *v->getMember(1);
  requireField(e, "population").setValue(population);
  TTypedValue& el = requireField(e, "element");
  el.setElementCount(1);
  TTypedValue& l = requireField(*el.getMember(1), "layer");
  l.setElementCount(static_cast<int>(thick.size()));
  for (int i = 1; i <= l.memberCount(); ++i) {
    requireField(*l.getMember(i), "thickness").setValue(thick[i - 1]);
    requireField(*l.getMember(i), field).setValue(vals[i - 1]);
  }
  return v;
}

TEST(PlantTranslator, LightWaterAndSoilShares) {
  TPlantTranslator p = oneLayer();
  p.iOwnerID = 7;
  p.fGreenCover = 0.4f;
  p.fRadiation = 20;
  auto light = makeValue(ddml::lightProfile);
  TTypedValue& icp = requireField(*light, "interception");
  icp.setElementCount(1);
  requireField(*icp.getMember(1), "population").setValue(3);
  // The only entry is for population 3, not the owner 7, so the light fraction falls back to the
  // green cover.
  p.storeLightProfile(*light);
  EXPECT_FLOAT_EQ(p.fLightFract(), 0.4f);  // no entry of its own: green cover
  requireField(*icp.getMember(1), "population").setValue(7);
  TTypedValue& el = requireField(*icp.getMember(1), "element");
  el.setElementCount(2);
  for (int e = 1; e <= 2; ++e) {
    TTypedValue& l = requireField(*el.getMember(e), "layer");
    l.setElementCount(2);
    requireField(*l.getMember(1), "amount").setValue(e * 1.0f);
    requireField(*l.getMember(2), "amount").setValue(e * 2.0f);
  }
  p.storeLightProfile(*light);
  // The amounts over both elements and both layers sum to 1 + 2 + 2 + 4 = 9, taken as a share of
  // radiation 20.
  EXPECT_FLOAT_EQ(p.fLightFract(), 9.0f / 20.0f);

  // Water uptake: own entry only, mapped onto the plant's layers keeping the amounts.
  p.iNoLayers = 2;
  p.fThickness[1] = 100;
  p.fThickness[2] = 100;
  // Layers that match the plant's layers keep their amounts.
  p.storeWaterUptake(*populations(ddml::waterUptake, "amount", 7, {100, 100}, {1.5f, 0.5f}));
  EXPECT_FLOAT_EQ(p.fWaterUptake[1], 1.5f);
  EXPECT_FLOAT_EQ(p.fWaterUptake[2], 0.5f);
  // One 200 mm layer spans both 100 mm plant layers and splits by depth, so 3 becomes 1.5 and 1.5.
  p.storeWaterUptake(*populations(ddml::waterUptake, "amount", 7, {200}, {3}));
  EXPECT_FLOAT_EQ(p.fWaterUptake[1], 1.5f);
  EXPECT_FLOAT_EQ(p.fWaterUptake[2], 1.5f);
  // The only entry is for population 8; the owner has no uptake, so the layers reset to zero.
  p.storeWaterUptake(*populations(ddml::waterUptake, "amount", 8, {100}, {3}));
  EXPECT_EQ(p.fWaterUptake[1], 0.0f);

  // Soil fractions are taken per layer in the same way, and with no entry for the owner the share
  // is 0.
  p.storeSoilFract(*populations(ddml::soilFract, "fract", 7, {100, 100}, {0.5f, 0.25f}));
  EXPECT_FLOAT_EQ(p.FSoilFract[1], 0.5f);
  EXPECT_FLOAT_EQ(p.FSoilFract[2], 0.25f);
  p.storeSoilFract(*populations(ddml::soilFract, "fract", 9, {100}, {1}));
  EXPECT_EQ(p.FSoilFract[1], 0.0f);  // no entry: no share
}

TEST(PlantTranslator, WaterInformationAndCanopy) {
  TPlantTranslator p = oneLayer();
  p.sPlantName = "wheat1";
  p.sPlantKind = "wheat";
  p.fRoot_LL[1] = 0;
  p.fLL15[1] = 0.12f;
  p.fWaterDemand = 4;
  // A zero root lower limit is replaced by the wilting point 0.12 before the supply is worked out.
  auto w = p.computeWaterInfo();
  EXPECT_FLOAT_EQ(p.fRoot_LL[1], 0.12f);
  ASSERT_EQ(w->memberCount(), 1);
  const TTypedValue& e = *w->getMember(1);
  EXPECT_EQ(requireField(e, "plant_type").asString(), "wheat");
  EXPECT_FLOAT_EQ(requireField(e, "demand").asSingle(), 4);
  const TTypedValue& l = *requireField(e, "layer").getMember(1);
  // Max supply is (water − lower limit) × thickness × KL: (0.2 − 0.12) × 100 × 0.05 = 0.4 mm.
  EXPECT_NEAR(requireField(l, "max_supply").asSingle(), (0.2 - 0.12) * 100 * 0.05, 1e-5);
  EXPECT_FLOAT_EQ(requireField(l, "radius").asSingle(), 0.1f);
  p.fRLD[1] = 0;
  // With no roots there is no supply.
  EXPECT_EQ(p.fMaxWaterSupply(1), 0.0f);
  p.fRLD[1] = 1;
  p.fTheta[1] = 0.05f;
  // Water below the lower limit (0.05 < 0.12) gives 0, not a negative supply.
  EXPECT_EQ(p.fMaxWaterSupply(1), 0.0f);

  p.fHeight_MM = 500;
  p.fLeafAreaIndex = 2;
  p.fPodAreaIndex = 0.5f;
  p.fGreenCover = 0.6f;
  p.fTotalCover = 0.7f;
  auto c = p.makeCanopy();
  const TTypedValue& cl = *requireField(*c->getMember(1), "layer").getMember(1);
  // A height of 500 mm is reported as 0.5, and the area index is leaf plus pod, 2 + 0.5 = 2.5.
  EXPECT_FLOAT_EQ(requireField(cl, "thickness").asSingle(), 0.5f);
  EXPECT_FLOAT_EQ(requireField(cl, "area_index").asSingle(), 2.5f);
  EXPECT_FLOAT_EQ(requireField(cl, "cover_total").asSingle(), 0.7f);
}

// Points sit at indices 1 to n (x 1..4, y 0.8..0.5), and index 0 is not read. Stage 2.5 lies
// halfway from 0.7 to 0.6; stage 0.5 extends the first segment back, 0.8 + 0.1 × 0.5 = 0.85; stage
// 5 holds the last value; n = 0 gives 0; n = 1 gives the single value.
TEST(PlantTranslator, StageTables) {
  std::array<float, 11> x{0, 1, 2, 3, 4}, y{0, 0.8f, 0.7f, 0.6f, 0.5f};
  struct Case {
    int n;
    float stage, expected;
  } cases[] = {{4, 2.5f, 0.65f}, {4, 0.5f, 0.85f}, {4, 5, 0.5f},
               {4, 3, 0.6f},     {0, 2, 0},        {1, 3, 0.8f}};
  for (const auto& c : cases)
    EXPECT_NEAR(interpolateStage(x, y, c.n, c.stage), c.expected, 1e-6) << c.n << " " << c.stage;
}

TEST(PlantTranslator, DigestibilityClasses) {
  // With max 0.8, min 0.4 and mean 0.6, weights of 1, 4, 6, 4 and 1 sixteenths fill classes 1 to 5
  // with the peak in class 3, and class 6 stays empty.
  const auto f = dmdDistribution(0.8f, 0.4f, 0.6f);
  const double want[7] = {0, 1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0, 0};
  for (int k = 1; k <= 6; ++k) EXPECT_NEAR(f[k], want[k], 1e-6) << k;
  // Equal max and min put all of the mass in class 3.
  const auto one = dmdDistribution(0.6f, 0.6f, 0.63f);
  EXPECT_DOUBLE_EQ(one[3], 1.0);
  struct Bad {
    float max, min;
  } bad[] = {{0.8f, 0.3f}, {0.5f, 0.2f}, {0.4f, 0.6f}};
  // Each of these pairs, with mean 0.5, is refused with one fixed message.
  for (const auto& b : bad) {
    try {
      dmdDistribution(b.max, b.min, 0.5f);
      ADD_FAILURE() << b.max << " " << b.min;
    } catch (const TranslatorError& e) {
      EXPECT_STREQ(e.what(), "Error in DMD distribution calculation");
    }
  }
}

// A parameter set with one stage point, so that every table is constant.
std::unique_ptr<TMarloForageParams> forage(float defolPower) {
  // Pod seed digestibility 0.75, the leaf ratio 0.1 and leaf ash alkalinity 0.5 are the values
  // that the residue and stock tests read back.
  auto p = std::make_unique<TMarloForageParams>();
  for (const char* pool : {"green", "sen", "dead"})
    for (const char* part : {"leaf", "stem"}) {
      p->setParam(std::string("dmd_max-") + pool + "-" + part, 0.6f);
      p->setParam(std::string("dmd_min-") + pool + "-" + part, 0.6f);
      p->setParam(std::string("dmd-") + pool + "-" + part + "-1", 0.62f);
    }
  p->setParam("stages-1", 1.0f);
  p->setParam("seed_dmd-pod", 0.75f);
  p->setParam("s2n-leaf", 0.1f);
  p->setParam("ashalk-leaf", 0.5f);
  p->setParam("defol_power", defolPower);
  return p;
}

// At stage 3.6 with horizons 0.8 and 0.2, removing 0.5 moves the horizons to 1.0 and 0.4; a power
// of 2 gives a later stage than a power of 1.
TEST(PlantTranslator, StageAfterDefoliation) {
  struct Case {
    float power, expected;
  } cases[] = {{1, 3.1f}, {2, 3.183333f}};
  for (const auto& c : cases) {
    TPlantTranslator p;
    p.setParams(forage(c.power));
    p.FPhenoStage = 3.6f;
    p.FUpperHorizon = 0.8f;
    p.FLowerHorizon = 0.2f;
    EXPECT_NEAR(p.stageAfterDefoliation(0.5f), c.expected, 1e-5);
    EXPECT_FLOAT_EQ(p.FUpperHorizon, 1.0f);
    EXPECT_FLOAT_EQ(p.FLowerHorizon, 0.4f);
  }
  TPlantTranslator p;
  p.setParams(forage(1));
  p.FPhenoStage = 3.6f;
  p.FUpperHorizon = 0.8f;
  p.FLowerHorizon = 0.2f;
  // Removing nothing returns −1, meaning no new stage.
  EXPECT_EQ(p.stageAfterDefoliation(0), -1.0f);
}

TEST(PlantTranslator, HerbageRemoval) {
  TPlantTranslator p;
  p.setParams(forage(1));
  p.FPhenoStage = 3.6f;
  p.FUpperHorizon = 0.8f;
  p.FLowerHorizon = 0.2f;
  // Masses are in g/m² and are stored per pool and part; here pool 1 is green and pool 2 is
  // senesced.
  p.storeForageMass(1, PART_LEAF, 60);  // g/m^2
  p.storeForageMass(1, PART_STEM, 40);
  p.storeForageMass(2, PART_LEAF, 100);
  // The summary is built here from the stored masses, before any removal is computed.
  p.makeHerbageSummary();
  // Builds a removal request with one amount, in kg/ha, per digestibility class.
  auto removeAll = [](std::vector<double> herbage) {
    auto v = makeValue(ddml::removeHerbage);
    TTypedValue& h = requireField(*v, "herbage");
    h.setElementCount(static_cast<int>(herbage.size()));
    for (int i = 1; i <= h.memberCount(); ++i) h.getMember(i)->setValue(herbage[i - 1]);
    return v;
  };
  // Zero in every class means nothing is removed, the stage is −1 and there is no value to send.
  auto nothing = p.computePlantRemoval(*removeAll({0, 0, 0}));
  EXPECT_FALSE(nothing.bRemoved);
  EXPECT_EQ(nothing.fNewStage, -1.0f);
  EXPECT_EQ(nothing.value, nullptr);

  // Class 3 (0.6) holds green leaf 600, green stem 400 and senesced leaf 1000 kg/ha (shares 0.3,
  // 0.2, 0.5); removing 800 kg/ha (80 g/m^2) takes 24, 16 and 40 g/m^2.
  auto r = p.computePlantRemoval(*removeAll({0, 0, 800}));
  ASSERT_TRUE(r.bRemoved);
  const TTypedValue& dm = requireField(*r.value, "dm");
  // The dm list holds one entry per pool, with the senesced pool second.
  ASSERT_EQ(dm.memberCount(), 3);
  EXPECT_EQ(requireField(*dm.getMember(2), "pool").asString(), "senesced");
  const TTypedValue& green = *dm.getMember(1);
  EXPECT_EQ(requireField(green, "part").getMember(1)->asString(), "leaf");
  EXPECT_NEAR(requireField(green, "dlt").getMember(1)->asDouble(), 24, 1e-4);
  EXPECT_NEAR(requireField(*dm.getMember(2), "dlt").getMember(1)->asDouble(), 40, 1e-4);
  EXPECT_NEAR(requireField(green, "dlt").getMember(2)->asDouble(), 16, 1e-4);
  // r = 0.4: q = 2/3, horizons 1 and 1/3, ramp 0.4 / (2/3) = 0.6, stage 3 + 0.6 x 0.4.
  EXPECT_NEAR(r.fNewStage, 3.24f, 1e-5);

  // Seven classes, one more than the six classes of the distribution, are refused.
  auto seven = removeAll({1, 1, 1, 1, 1, 1, 1});
  EXPECT_THROW(p.computePlantRemoval(*seven), TranslatorError);
}

TEST(PlantTranslator, HarvestResidues) {
  // Each part gets N at a tenth of its dry matter, and half of each part goes to residue; P is
  // left at 0.
  auto chopped = [](std::vector<const char*> parts, std::vector<float> dm) {
    auto v = makeValue(ddml::cropChopped);
    const int n = static_cast<int>(parts.size());
    for (const char* f : {"dm_type", "dlt_crop_dm", "dlt_dm_n", "dlt_dm_p", "fraction_to_residue"})
      requireField(*v, f).setElementCount(n);
    for (int i = 1; i <= n; ++i) {
      requireField(*v, "dm_type").getMember(i)->setValue(parts[i - 1]);
      requireField(*v, "dlt_crop_dm").getMember(i)->setValue(dm[i - 1]);
      requireField(*v, "dlt_dm_n").getMember(i)->setValue(dm[i - 1] / 10);
      requireField(*v, "fraction_to_residue").getMember(i)->setValue(0.5f);
    }
    return v;
  };
  struct Case {
    float cut;
    std::vector<std::pair<std::string, bool>> entries;  // part, standing
  } cases[] = {
      {1000, {{"leaf", true}, {"pod", true}, {"leaf", true}}},  // above the plant: all standing
      {200, {{"leaf", true}, {"leaf", false}, {"pod", true}, {"leaf", true}, {"leaf", false}}},
  };
  for (const auto& c : cases) {
    TPlantTranslator p;
    p.setParams(forage(1));
    p.sPlantKind = "wheat";
    p.fHeight_MM = 800;
    p.FPhenoStage = 3.5f;
    p.FUpperHorizon = 0.8f;
    p.FLowerHorizon = 0.2f;
    p.storeForageMass(1, PART_LEAF, 30);
    p.storeForageMass(1, PART_POD, 10);
    p.storeForageMass(2, PART_LEAF, 10);
    // " Leaf " is trimmed and matched in any case, while root and grain produce no entries. The
    // leaf residue of 400 × 0.5 = 200 is shared 30:10 between green and senesced leaf.
    p.computeResidueAdded(*chopped({" Leaf ", "pod", "root", "grain"}, {400, 100, 50, 50}), c.cut);
    ASSERT_EQ(p.AddedResidueCount(), static_cast<int>(c.entries.size())) << c.cut;
    for (int i = 0; i < p.AddedResidueCount(); ++i) {
      auto e = p.getAddedResidue(i);
      EXPECT_EQ(requireField(*e, "part").asString(), c.entries[static_cast<std::size_t>(i)].first)
          << i;
      EXPECT_EQ(requireField(*e, "standing").asBoolean(),
                c.entries[static_cast<std::size_t>(i)].second)
          << i;
      EXPECT_EQ(requireField(*e, "name").asString(), "wheat");
      if (c.entries[static_cast<std::size_t>(i)].first == "pod")
        EXPECT_FLOAT_EQ(requireField(*e, "dmd").asSingle(), 0.75f);
      else
        EXPECT_FLOAT_EQ(requireField(*e, "dmd").asSingle(), 0.62f);
    }
    // Green leaf: 200 kg/ha of residue x 3/4 of the leaf; sulphur and ash from the ratios.
    auto first = p.getAddedResidue(0);
    // A cut at or above the 800 mm height leaves all residue standing; a 200 mm cut lays 0.75 of
    // the leaf down, which matches (800 − 200) / 800. The pod stays standing in both cases.
    const double lying = c.cut >= 800 ? 0 : 0.75;
    // Green leaf weight is 200 × 30/40 = 150 kg/ha, and its N is 150 / 10 = 15; this gives sulphur
    // 15 × 0.1 and ash alkalinity 150 × 0.5, each scaled by the standing share.
    EXPECT_NEAR(requireField(*first, "weight").asDouble(), 150 * (1 - lying), 1e-3);
    EXPECT_NEAR(requireField(*first, "s").asDouble(), 15 * (1 - lying) * 0.1, 1e-4);
    EXPECT_NEAR(requireField(*first, "ash_alk").asDouble(), 150 * (1 - lying) * 0.5, 1e-3);
  }
}

TEST(PlantTranslator, HerbageOfferedToStock) {
  TPlantTranslator p;
  auto f = forage(1);
  f->setParam("cp2n-leaf", 6.25f);
  f->setParam("select_factor", 0.3f);
  p.setParams(std::move(f));
  p.FPhenoStage = 3.6f;
  p.fHeight_MM = 300;
  p.storeForageMass(1, PART_LEAF, 60);
  // 60 g/m² of leaf and 3 g/m² of N become 600 and 30 kg/ha.
  p.storeForageNitrogen(1, PART_LEAF, 3);
  p.storeForageMass(1, PART_POD, 10);
  auto v = p.makePlant2Stock();
  const TTypedValue& h = *requireField(*v, "herbage").getMember(3);  // all in class 3 (0.6)
  struct Field {
    const char* name;
    double expected;
  } fields[] = {
      {"dm", 600},      {"dmd", 0.62},     {"cp_conc", 30 * 6.25 / 600}, {"s_conc", 3.0 / 600},
      {"ash_alk", 0.5}, {"prot_dg", 0.72}, {"height_ratio", 30 / 1.8}};
  // cp_conc is N × 6.25 / dm, and s_conc is N × 0.1 / dm, i.e. 30 × 0.1 = 3 over 600.
  for (const auto& fl : fields)
    EXPECT_NEAR(requireField(h, fl.name).asDouble(), fl.expected, 1e-5) << fl.name;
  // Class 2 holds no herbage here.
  EXPECT_EQ(requireField(*requireField(*v, "herbage").getMember(2), "dm").asDouble(), 0.0);
  // All herbage is green, so the green proportion is 1.
  EXPECT_NEAR(requireField(*v, "propn_green").asDouble(), 1.0, 1e-9);
  EXPECT_NEAR(requireField(*v, "select_factor").asDouble(), 0.3, 1e-6);
  const TTypedValue& ripe = *requireField(*v, "seed").getMember(2);  // stage 3.6 is past ripeness 0
  // The 10 g/m² of pod becomes 100 kg/ha of ripe seed with the pod seed digestibility 0.75, and
  // the unripe seed is empty.
  EXPECT_NEAR(requireField(ripe, "dm").asDouble(), 100, 1e-4);
  EXPECT_NEAR(requireField(ripe, "dmd").asDouble(), 0.75, 1e-6);
  EXPECT_NEAR(requireField(ripe, "prot_dg").asDouble(), 0.85, 1e-6);
  EXPECT_EQ(requireField(*requireField(*v, "seed").getMember(1), "dm").asDouble(), 0.0);
}

TEST(PlantTranslator, HorizonsFollowTheTables) {
  TPlantTranslator p;
  auto f = forage(1);
  f->setParam("defol-stages-1", 0.0f);
  f->setParam("defol-stages-2", 4.0f);
  f->setParam("defol-upper-1", 0.6f);
  f->setParam("defol-upper-2", 1.0f);
  f->setParam("defol-lower-1", 0.2f);
  f->setParam("defol-lower-2", 0.4f);
  p.setParams(std::move(f));
  // Stage 0 resets the horizons to the tables' first point, 0.6 and 0.2.
  p.storePhenoStage(0);
  EXPECT_FLOAT_EQ(p.FUpperHorizon, 0.6f);
  EXPECT_FLOAT_EQ(p.FLowerHorizon, 0.2f);
  p.storePhenoStage(2);
  EXPECT_FLOAT_EQ(p.FUpperHorizon, 0.6f);  // only stage 0 resets
  // 0.8 and 0.3 are the table values at stage 2, halfway between the points at stages 0 and 4.
  p.shiftPhenologyHorizons();
  EXPECT_FLOAT_EQ(p.FUpperHorizon, 0.8f);
  EXPECT_FLOAT_EQ(p.FLowerHorizon, 0.3f);
  // A fresh translator starts at the table values rather than twice them.
  TPlantTranslator q;
  auto g = forage(1);
  g->setParam("defol-stages-1", 0.0f);
  g->setParam("defol-upper-1", 0.6f);
  g->setParam("defol-lower-1", 0.2f);
  q.setParams(std::move(g));
  q.FPhenoStage = 2;
  // With a single table point, the shift gives exactly 0.6 and 0.2.
  q.shiftPhenologyHorizons();
  EXPECT_FLOAT_EQ(q.FUpperHorizon, 0.6f);
  EXPECT_FLOAT_EQ(q.FLowerHorizon, 0.2f);
}

}  // namespace
}  // namespace vdn
