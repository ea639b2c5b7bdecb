// Pasture species: tags to fields, derived values, name matching.
#include "farmsystem/params/woldpastprm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "farmsystem/params/woldprmread.h"

using namespace vdn;

namespace {

// A distinct value for the i-th scalar of its type.
std::string valueFor(const TParameterDefinition& d, int i) {
  // Integers wrap at 250, Booleans alternate by parity, reals step by 0.25 from 0.5 through
  // formatParamReal, and any other type gets numbered text. Each index therefore gets a value its
  // neighbours lack, in the text form sParam is expected to give back.
  switch (d.paramType()) {
    case btyInt4:
      return std::to_string(i % 250);
    case btyBool:
      return i % 2 ? "true" : "false";
    case btySingle:
      return formatParamReal(0.5f + 0.25f * static_cast<float>(i));
    default:
      return "text " + std::to_string(i);
  }
}

TEST(PastureParams, EveryDeclaredTagKeepsItsOwnValue) {
  TPastureParamSet s;
  std::set<std::string> tags;
  // A set drops duplicates, so if any two definitions shared a full name its size would fall below
  // iParamCount.
  for (int i = 0; i < s.iParamCount(); ++i) tags.insert(s.getParam(i)->sFullName());
  EXPECT_EQ(static_cast<int>(tags.size()), s.iParamCount());
  // 2 texts, 6 Booleans, 2 integers, and the reals of the definitions worked by hand.
  EXPECT_EQ(s.iParamCount(), 2 + 6 + 2 + 25 + 10 + 6 + 6 + 2 + 2 + 1 + 2 + 1 + 4 + 4 + 5 + 1 + 10 +
                                 9 + 4 + 2 + 3 + 2 + 3 + 12 + 8 + 4 + 2 + 8 + 1 + 60 + 5 + 4 + 3 +
                                 6 + 12 + 12 + 2 + 1 + 1 + 1);

  // No two tags share a field, and none is dropped.
  for (int i = 0; i < s.iParamCount(); ++i)
    s.setParam(s.getParam(i)->sFullName(), valueFor(*s.getParam(i), i));
  // Reading back only after every write has been made means that a tag writing into another tag's
  // field shows up as a mismatch on one of the two.
  for (int i = 0; i < s.iParamCount(); ++i) {
    const TParameterDefinition& d = *s.getParam(i);
    EXPECT_EQ(s.sParam(d.sFullName()), valueFor(d, i)) << d.sFullName();
  }
}

TEST(PastureParams, TagsLandInTheirFields) {
  TPastureParamSet s;
  const struct {
    const char* tag;
    float value;
    const float* field;
  } cases[] = {
      {"k-v-12", 1.5f, &s.DevelopK[12]},
      {"k-i-10", 2.5f, &s.LightK[10]},
      {"k-wu-6", 3.5f, &s.WaterUseK[6]},
      {"k-mo-1", 4.5f, &s.MorphK[1]},
      {"k-f1-stem", 5.5f, &s.FallK[1][ptStem]},
      {"k-br1-leaf", 6.5f, &s.BreakdownK[1][ptLeaf]},
      {"k-q-stem-6", 7.5f, &s.MatureK[6][ptStem]},
      {"k-q-leaf-1", 0.8f, &s.MatureK[1][ptLeaf]},
      {"k-s-4", 8.5f, &s.SeedK[4]},
      {"k-s-5-hard", 9.5f, &s.SeedDeathK[1]},
      {"k-conc-p-root-3", 10.5f, &s.NutrConcK[3][nutrP][ptRoot]},
      {"k-conc-s-seed-5", 11.5f, &s.NutrCO2K[nutrS][ptSeed]},
      {"k-conc-n-leaf-1", 12.5f, &s.NutrConcK[1][nutrN][ptLeaf]},
      {"k-eff-pox", 13.5f, &s.NutrEffK[2]},
      {"k-reloc-s", 14.5f, &s.NutrRelocateK[3]},
      {"k-dg-12", 15.5f, &s.DgProtein[12]},
      {"k-dmdseed-ripe", 16.5f, &s.Seed_Dig[1]},
      {"k-cpseed", 17.5f, &s.Seed_Prot},
      {"k-hr", 18.5f, &s.HeightRatio},
      {"k-sf", 19.5f, &s.SelectFactor},
  };
  // Each tag gets a value that no other case uses and is checked through its field pointer, so a
  // suffix landing in a neighbouring slot is caught. For example, k-s-5-hard must reach
  // SeedDeathK[1], and k-conc-s-seed-5 must reach NutrCO2K rather than NutrConcK.
  for (const auto& c : cases) {
    s.setParam(c.tag, c.value);
    EXPECT_EQ(*c.field, c.value) << c.tag;
  }
  // k-f2-3 has no part suffix and is expected to set both the leaf and the stem entry of FallK[3],
  // while k-f1-stem, written above, keeps its 5.5.
  s.setParam("k-f2-3", 0.2f);
  EXPECT_FLOAT_EQ(s.FallK[3][ptLeaf], 0.2f);
  EXPECT_FLOAT_EQ(s.FallK[3][ptStem], 0.2f);
  EXPECT_FLOAT_EQ(s.fParam("k-f1-stem"), 5.5f);
  s.setParam("k-br2-4", 0.7f);
  EXPECT_FLOAT_EQ(s.BreakdownK[4][ptStem], 0.7f);
  // Integer and Boolean tags go through their own setParam overloads: k-seed-ripe fills
  // Seed_Class[1] and legume sets bLegume.
  s.setParam("k-seed-ripe", 7);
  EXPECT_EQ(s.Seed_Class[1], 7);
  s.setParam("legume", true);
  EXPECT_TRUE(s.bLegume);
  s.setParam("editor", std::string("someone"));
  EXPECT_EQ(s.sEditor, "someone");
}

TEST(PastureParams, DerivedFlagsAndDefaults) {
  const struct {
    const char* xml;
    TReproTrigger trigger;
    int waterUptake;
    bool seeds, vern, summer, winter, setback;
  } cases[] = {
      {"<p/>", trigDegDay, 1, false, false, false, false, false},
      {"<p><par name='k-v-4'>-1</par></p>", trigShortDayLength, 1, false, false, false, false,
       false},
      {"<p><par name='k-v-4'>12</par><par name='k-wu-3'>1</par></p>", trigLongDayLength, 2, false,
       false, false, false, false},
      {"<p><par name='annual'>true</par><par name='k-v-1'>1</par></p>", trigDegDay, 1, true, true,
       false, false, false},
      {"<p><par name='k-s-1'>0.1</par><par name='k-v-11'>1</par><par name='k-v-17'>1</par>"
       "<par name='k-v-22'>1</par></p>",
       trigDegDay, 1, true, false, true, true, true},
  };
  // A fresh set per case keeps derived flags from carrying over between documents. The empty
  // document gives the baseline: degree-day trigger, water-uptake version 1 and no flags. A k-v-4
  // of -1 expects the short-day trigger, 12 the long-day one, and a given k-wu-3 gives version 2.
  for (const auto& c : cases) {
    TPastureParamSet s;
    ParamXMLFactory().readFromXML(c.xml, s, false);
    EXPECT_EQ(s.ReproTrigger, c.trigger) << c.xml;
    EXPECT_EQ(s.iWaterUptakeVersion, c.waterUptake) << c.xml;
    EXPECT_EQ(s.bHasSeeds, c.seeds) << c.xml;
    EXPECT_EQ(s.bVernReqd, c.vern) << c.xml;
    EXPECT_EQ(s.bSummerDormant, c.summer) << c.xml;
    EXPECT_EQ(s.bWinterDormant, c.winter) << c.xml;
    EXPECT_EQ(s.bHasSetback, c.setback) << c.xml;
  }

  TPastureParamSet s;
  // These fields are assigned directly, not through setParam, so they are not marked defined.
  // deriveParams is expected to overwrite them with defaults: LightK[9] and [10] become 0.5,
  // MorphK[1] becomes 1 and bShortDay becomes false.
  s.LightK[9] = 3.0f;
  s.MorphK[1] = 4.0f;
  s.bShortDay = true;
  s.deriveParams();
  EXPECT_FLOAT_EQ(s.LightK[9], 0.5f);  // not given: the default, and still undefined
  EXPECT_FLOAT_EQ(s.LightK[10], 0.5f);
  EXPECT_FLOAT_EQ(s.MorphK[1], 1.0f);
  EXPECT_FALSE(s.bShortDay);
  EXPECT_FALSE(s.bIsDefined("k-i-9"));
  // Set through setParam, the same tags count as defined, so the second derive keeps 0.3, 2 and
  // true.
  s.setParam("k-i-9", 0.3f);
  s.setParam("k-mo-1", 2.0f);
  s.setParam("shortday", true);
  s.deriveParams();
  EXPECT_FLOAT_EQ(s.LightK[9], 0.3f);
  EXPECT_FLOAT_EQ(s.MorphK[1], 2.0f);
  EXPECT_TRUE(s.bShortDay);

  // After deriving, k-q-stem-4 reads 0 although 5 was given, yet it still counts as defined.
  s.setParam("k-q-stem-4", 5.0f);
  s.deriveParams();
  EXPECT_FLOAT_EQ(s.fParam("k-q-stem-4"), 0.0f);
  EXPECT_TRUE(s.bIsDefined("k-q-stem-4"));
}

// Leaf: Dmax 0.75, Dmin 0.5, t0 = T = 10 days, k 0.1, no death delay and a death rate of 0.2.
// The ages at the lower limits of classes 3..6 are 10 - ln((H - 0.5) / 0.25) / 0.1:
// 12.231436, 15.108256, 19.162907, 26.094379; classes from 7 on are never reached.
TEST(PastureParams, DigestibilityClassTransferWorkedByHand) {
  TPastureParamSet s;
  ParamXMLFactory().readFromXML(
      "<p><par name='k-q-leaf-'>0.75,0.5,0.5,10.0,0.1,4.0</par>"
      "<par name='k-q-stem-'>0.8,0.4,0.4,,0.0,4.0</par><par name='k-d-'>0.0,0.2,,,,,,,</par></p>",
      s, false);
  // Solving the comment's formula, the class limits H are 0.70, 0.65, 0.60 and 0.55 for classes
  // 3..6, each 0.05 apart. Each DMD rate is 0.05 over the days spent in the class: 0.05 /
  // 12.231436 for class 3, which spans ages 0 to 12.231436, and 0.05 / (15.108256 - 12.231436) =
  // 0.05 / 2.876821 for class 4.
  const float age3 = 12.231436f;
  const float dmd[13] = {
      0, 1.0f, 1.0f, 0.05f / age3, 0.05f / 2.876821f, 0.05f / 4.054651f, 0.05f / 6.931472f, 0, 0, 0,
      0, 0,    0};
  // Only class 3 takes new leaf tissue, at 10 / 12.231436.
  const float newTissue[13] = {0, 0, 0, 10.0f / age3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The death rate 0.2 is the second k-d- item and is expected from class 3 upward; classes 1 and
  // 2 expect zero.
  const float death[13] = {0, 0, 0, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
  for (std::size_t q = 1; q <= 12; ++q) {
    EXPECT_NEAR(s.DMDRates[1][ptLeaf][q], dmd[q], 1e-5f) << q;
    EXPECT_NEAR(s.NewTissuePropns[1][ptLeaf][q], newTissue[q], 1e-5f) << q;
    EXPECT_NEAR(s.BaseDeathRates[1][ptLeaf][q], death[q], 1e-6f) << q;
  }
  // Stem: k = 0 means no decline: class 1 lies above Dmax, the rest are never reached.
  for (std::size_t sIdx = 1; sIdx <= 2; ++sIdx)
    for (std::size_t q = 1; q <= 12; ++q) {
      // The age formula divides by k, so with k = 0 these checks require every stored stem value
      // to stay finite rather than infinite or NaN.
      EXPECT_TRUE(std::isfinite(s.DMDRates[sIdx][ptStem][q]));
      EXPECT_TRUE(std::isfinite(s.NewTissuePropns[sIdx][ptStem][q]));
      EXPECT_FLOAT_EQ(s.DMDRates[sIdx][ptStem][q], q == 1 ? 1.0f : 0.0f) << q;
    }
}

TEST(PastureParams, MatchAndEquivalences) {
  TPastureParamSet root;
  root.setName("standard");
  TParameterSet* g = root.addChild();
  g->setName("Grasses");
  g->addChild()->setName("Perennial Ryegrass");
  g->addChild()->setName("Phalaris");

  // Match ignores case and searches the tree below the set it is called on, returning null when
  // nothing matches.
  EXPECT_EQ(root.Match("perennial ryegrass")->sName(), "Perennial Ryegrass");
  EXPECT_EQ(root.Match("Lolium perenne"), nullptr);
  root.makeNameEquivalent("Lolium perenne", "Perennial Ryegrass");
  EXPECT_EQ(root.Match("LOLIUM PERENNE")->sName(), "Perennial Ryegrass");
  root.makeNameEquivalent("lolium PERENNE", "Phalaris");  // replaced, not added
  EXPECT_EQ(root.FEquivFrom.size(), 1u);
  EXPECT_EQ(root.Match("Lolium perenne")->sName(), "Phalaris");
  // Pointing an equivalence at an unknown species throws with the species named, and the table
  // keeps its single entry.
  try {
    root.makeNameEquivalent("x", "Kikuyu");
    ADD_FAILURE();
  } catch (const TParamError& e) {
    EXPECT_STREQ(e.what(), "Species \"Kikuyu\" is not available");
  }
  EXPECT_EQ(root.FEquivFrom.size(), 1u);
  // Equivalences may chain, and a cycle of them matches nothing instead of running forever.
  root.makeNameEquivalent("rye", "lolium perenne");
  // The lookup follows rye to lolium perenne and on to Phalaris.
  EXPECT_EQ(root.Match("rye")->sName(), "Phalaris");
  // This entry replaces the target of lolium perenne, leaving rye and lolium perenne pointing at
  // each other.
  root.makeNameEquivalent("lolium perenne", "rye");
  EXPECT_EQ(root.Match("rye"), nullptr);
  // Removal also ignores case, so RYE drops the rye entry and only lolium perenne remains.
  root.removeNameEquivalent("RYE");
  EXPECT_EQ(root.FEquivFrom.size(), 1u);
  // Called on the group node, Match still finds the group's own child.
  EXPECT_EQ(static_cast<TPastureParamSet*>(g)->Match("Phalaris")->sName(), "Phalaris");
  // getParamSet counts the root as 0 and the group as 1, so index 2 is the group's first child.
  EXPECT_EQ(root.getParamSet(2)->sName(), "Perennial Ryegrass");
}

}  // namespace
