// Ruminant breeds: tags, derived values, blends, groups, conception rates, growth curve.
#include "farmsystem/params/animprm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "farmsystem/params/animgrp.h"
#include "farmsystem/params/woldprmread.h"

using namespace vdn;

namespace {

// root > "A", "B", "C" (sheep) and "Cow" (cattle): every breed gives what the model needs.
class BreedTree : public ::testing::Test {
 protected:
  // The root holds the coefficients that every breed inherits, and each child set adds its own
  // weight and fleece values. B is also listed for the "cn" locale, which the breed-count test
  // relies on.
  void SetUp() override {
    ParamXMLFactory().readFromXML(
        "<parameters name='root' version='2.0'>"
        "<par name='animal'>sheep</par><par name='c-n-'>0.0157,0.27,0.4,</par>"
        "<par name='c-p15-'>0.09,0.07,0.06</par><par name='c-srs-'>1.2,1.4</par>"
        "<par name='c-f2-'>0.6,1.1,1.6</par><par name='c-f3-'>6.0,6.0,6.0</par><par "
        "name='c-p-1'>150.4</par>"
        "<set name='A' locales='au'><par name='srw'>40</par><par name='c-mu'>20</par><par "
        "name='c-pfw'>0.1</par></set>"
        "<set name='B' locales='au;cn'><par name='srw'>80</par><par name='c-pfw'>0.2</par></set>"
        "<set name='C' locales='au'><par name='srw'>60</par><par name='c-mu'>30</par><par "
        "name='c-pfw'>0.1</par></set>"
        "<set name='Cow' locales='au'><par name='animal'>cattle</par><par name='srw'>500</par>"
        "<par name='c-i-11'>0.02</par><par name='c-p15-'>0.07,0,0</par></set>"
        "</parameters>",
        tree, false);
    // Breed counts and lookups see only the sets of the current locale, so the fixture picks "au".
    tree.setCurrLocale("au");
  }
  TAnimalParamSet& leaf(const char* name) { return *tree.Match(name); }
  TAnimalParamSet tree;
};

// Gives each parameter a value that depends on its index, so a tag writing into another tag's
// field shows up as a mismatch. Ints are kept below 300 so they fit the 16-bit fields. "animal"
// takes "cattle", one of the only two texts it reads back unchanged.
std::string valueFor(const TParameterDefinition& d, int i) {
  if (d.sFullName() == "animal") return "cattle";
  switch (d.paramType()) {
    case btyInt4:
      return std::to_string(i % 300);
    case btyBool:
      return i % 2 ? "true" : "false";
    case btySingle:
      return formatParamReal(0.5f + 0.25f * static_cast<float>(i));
    default:
      return "text " + std::to_string(i);
  }
}

TEST(AnimalParams, EveryDeclaredTagKeepsItsOwnValue) {
  TAnimalParamSet s;
  std::set<std::string> tags;
  // No two declared entries may share a full tag name, or lookups by name would reach only one of
  // them.
  for (int i = 0; i < s.iParamCount(); ++i) tags.insert(s.getParam(i)->sFullName());
  EXPECT_EQ(static_cast<int>(tags.size()), s.iParamCount());
  for (int i = 0; i < s.iParamCount(); ++i)
    s.setParam(s.getParam(i)->sFullName(), valueFor(*s.getParam(i), i));
  for (int i = 0; i < s.iParamCount(); ++i) {
    const TParameterDefinition& d = *s.getParam(i);
    EXPECT_EQ(s.sParam(d.sFullName()), valueFor(d, i)) << d.sFullName();
  }
}

// Each tag is written once and then checked through a pointer to the field it must reach. This
// also covers the "c-d-" tags, which land in several unrelated fields.
TEST(AnimalParams, TagsLandInTheirFields) {
  TAnimalParamSet s;
  const struct {
    const char* tag;
    float value;
    const float* field;
  } cases[] = {
      {"srw", 45.0f, &s.FBreedSRW},
      {"c-pfw", 0.1f, &s.FleeceRatio},
      {"c-mu", 19.0f, &s.MaxFleeceDiam},
      {"c-srs-male", 1.4f, &s.SRWScalars[Male]},
      {"c-srs-castr", 1.2f, &s.SRWScalars[Castrated]},
      {"c-idy-2", 60.0f, &s.FDairyIntakeTime},
      {"c-imx-3", 2.0f, &s.IntakeLactC[3]},
      {"c-i-20", 3.0f, &s.IntakeC[20]},
      {"c-p14-2", 4.0f, &s.PregScale[2]},
      {"c-p15-3", 0.05f, &s.BirthWtScale[3]},
      {"c-l0-1", 5.0f, &s.PeakLactC[1]},
      {"c-w-3", 0.7f, &s.WoolC[3]},
      {"c-f2-2", 1.1f, &s.ConceiveSigs[2].centre},
      {"c-f3-3", 6.5f, &s.ConceiveSigs[3].slope},
      {"c-d-1", 0.04f, &s.MortRate[1]},
      {"c-d-2", 0.1f, &s.MortIntensity},
      {"c-d-3", 0.2f, &s.MortCondConst},
      {"c-d-4", 0.3f, &s.ToxaemiaSigs.centre},
      {"c-d-5", 0.4f, &s.ToxaemiaSigs.slope},
      {"c-d-6", 0.5f, &s.DystokiaSigs.centre},
      {"c-d-7", 0.6f, &s.DystokiaSigs.slope},
      {"c-d-8", 0.7f, &s.ExposureConsts[1]},
      {"c-d-11", 0.8f, &s.ExposureConsts[4]},
      {"c-d-12", 0.9f, &s.MortWtDiff},
      {"c-d-13", 1.1f, &s.MortRate[2]},
      {"c-d-14", 1.2f, &s.MortAge[1]},
      {"c-d-15", 1.3f, &s.MortAge[2]},
      {"c-swn", 0.05f, &s.SelfWeanPropn},
  };
  for (const auto& c : cases) {
    s.setParam(c.tag, c.value);
    EXPECT_EQ(*c.field, c.value) << c.tag;
  }
  s.setParam("c-pbt-male", 300);
  // Puberty[1] holds the male age, as the field's comment says.
  EXPECT_EQ(s.Puberty[1], 300);
  s.setParam("c-f4", 17);
  EXPECT_EQ(s.OvulationPeriod, 17);
  const struct {
    const char* text;
    AnimalType animal;
    const char* readBack;
  } animals[] = {{" Sheep ", Sheep, "sheep"},
                 {"cattle", Cattle, "cattle"},
                 {"goat", Cattle, "cattle"},
                 {"SHEEP", Sheep, "sheep"}};
  // The animal text is trimmed and read in any case; any text other than sheep, including "goat",
  // makes cattle, and the value reads back in lower case.
  for (const auto& a : animals) {
    s.setParam("animal", std::string(a.text));
    EXPECT_EQ(s.Animal, a.animal) << a.text;
    EXPECT_EQ(s.sParam("animal"), a.readBack);
  }
}

TEST(AnimalParams, DerivedValues) {
  const struct {
    const char* scales;
    int maxYoung;
  } litters[] = {{"0.09,0,0", 1}, {"0.09,0.07,0.06", 3}, {"0.09,0,0.06", 1}, {"0.09,0.07,0", 2}};
  for (const auto& l : litters) {
    TAnimalParamSet s;
    ParamXMLFactory().readFromXML(std::string("<p><par name='c-p15-'>") + l.scales + "</par></p>",
                                  s, false);
    EXPECT_EQ(s.MaxYoung, l.maxYoung) << l.scales;
  }
  TAnimalParamSet s;
  ParamXMLFactory().readFromXML(
      "<p><par name='animal'>cattle</par><par name='srw'>500</par><par name='c-pfw'>0.01</par>"
      "<par name='c-i-11'>0.02</par><par name='c-p-1'>284.6</par></p>",
      s, false);
  // Potential fleece is 0.01 * 500 = 5, and potential milk is 0.02 * 500 = 10.
  EXPECT_FLOAT_EQ(s.PotentialGFW(), 5.0f);
  EXPECT_FLOAT_EQ(s.PotMilkYield(), 10.0f);
  EXPECT_FLOAT_EQ(s.GrazeC[20], 11.5f);  // 0 read: the standard value
  // Gestation rounds c-p-1 to whole days: 284.6 gives 285.
  EXPECT_EQ(s.Gestation(), 285);
  EXPECT_FALSE(s.bUseDairyCurve());
}

TEST(AnimalParams, PropertyWriters) {
  TAnimalParamSet cow;
  ParamXMLFactory().readFromXML(
      "<p><par name='animal'>cattle</par><par name='srw'>500</par><par name='c-idy-'>1.2,50,2</par>"
      "<par name='c-i-10'>0.5</par><par name='c-i-11'>0.02</par><par name='c-pfw'>0.01</par></p>",
      cow, false);
  // For cattle, setting a milk yield turns on the dairy curve and fills IntakeC[8] and [9] from
  // the c-idy- values 50 and 2.
  cow.setPotMilkYield(15.0f);
  EXPECT_TRUE(cow.bUseDairyCurve());
  EXPECT_FLOAT_EQ(cow.PotMilkYield(), 15.0f);
  EXPECT_FLOAT_EQ(cow.IntakeC[8], 50.0f);
  EXPECT_FLOAT_EQ(cow.IntakeC[9], 2.0f);
  EXPECT_FLOAT_EQ(cow.IntakeLactC[0], 1.5f);  // 1.2 * (1 - 0.5 + 0.5 * 15 / (0.02 * 500))
  // After the weight changes, fleece is 0.01 * 600 = 6, and milk goes back to 0.02 * 600 = 12
  // instead of the 15 set before.
  cow.setBreedSRW(600.0f);
  EXPECT_FLOAT_EQ(cow.PotentialGFW(), 6.0f);
  EXPECT_FLOAT_EQ(cow.PotMilkYield(), 12.0f);  // the dairy curve follows the weight
  cow.setPotentialGFW(3.0f);
  // Setting fleece rewrites the ratio for the current weight: 3 / 600 = 0.005.
  EXPECT_FLOAT_EQ(cow.FleeceRatio, 0.005f);

  TAnimalParamSet sheep;
  sheep.setParam("srw", 50.0f);
  // Without c-i-11, this sheep's standard milk is 0. The yield stays at 0 and no dairy curve is
  // used.
  sheep.setPotMilkYield(2.0f);
  EXPECT_FALSE(sheep.bUseDairyCurve());
  EXPECT_FLOAT_EQ(sheep.PotMilkYield(), 0.0f);
}

TEST_F(BreedTree, CopiesKeepParentageAndTheTreeHasNone) {
  EXPECT_EQ(leaf("A").FParentage.size(), 0u);
  // A breed object made from a tree set records that set as its one pure breed at share 1. Its
  // fleece is 0.1 * 40 = 4.
  TAnimalParamSet a(nullptr, leaf("A"));
  ASSERT_EQ(a.iParentageCount(), 1);
  EXPECT_EQ(a.sParentageBreed(0), "A");
  EXPECT_FLOAT_EQ(a.fParentagePropn(0), 1.0f);
  EXPECT_FLOAT_EQ(a.BreedSRW(), 40.0f);
  EXPECT_FLOAT_EQ(a.PotentialGFW(), 4.0f);
  EXPECT_TRUE(a.bFunctionallySame(leaf("A")));
  EXPECT_FALSE(a.bFunctionallySame(leaf("C")));
  // Without entries a set is its own pure breed.
  EXPECT_EQ(leaf("B").iParentageCount(), 1);
  EXPECT_EQ(leaf("B").sParentageBreed(0), "B");
  EXPECT_FLOAT_EQ(leaf("B").fParentagePropn(0), 1.0f);
}

TEST_F(BreedTree, TwoBreedBlends) {
  const TAnimalParamSet a(nullptr, leaf("A")), b(nullptr, leaf("B"));
  const struct {
    float pa, pb;
    float srw;
    const char* name;
  } cases[] = {
      {3.0f, 1.0f, 50.0f, "A 75%, B 25%"},  // weights 0.75 and 0.25
      {0.98f, 0.02f, 40.8f, "A 98.0%, B 2.0%"},
      // a second share of 0: the first breed's values; B stays in the parentage at 0
      {1.0f, 0.0f, 40.0f, "A 100%"},
  };
  for (const auto& c : cases) {
    // Shares are normalised before blending: 3 and 1 give 0.75 and 0.25, so SRW = 0.75 * 40 + 0.25
    // * 80 = 50, and 0.98 * 40 + 0.02 * 80 = 40.8. The name is built from the parentage only when
    // the given name is empty.
    TAnimalParamSet x("", {{&a, c.pa}, {&b, c.pb}});
    EXPECT_NEAR(x.BreedSRW(), c.srw, 1e-4f) << c.name;
    // A breed with share 0 is left out of the built name.
    EXPECT_EQ(x.sName(), c.name);
    EXPECT_EQ(x.Animal, Sheep);
    // the flags are the first breed's: B has no c-mu, A has
    EXPECT_TRUE(x.bIsDefined("c-mu"));
  }
  TAnimalParamSet named("My cross", {{&a, 1.0f}, {&b, 1.0f}});
  EXPECT_EQ(named.sName(), "My cross");

  const struct {
    int generation;
    float srw, damShare;
  } gens[] = {{1, 60.0f, 0.5f}, {2, 70.0f, 0.25f}};
  for (const auto& g : gens) {
    // Generation 1 gives the dam 0.5, so SRW = 0.5 * 40 + 0.5 * 80 = 60. Generation 2 gives the
    // dam 0.25, so SRW = 10 + 60 = 70.
    TAnimalParamSet x("", a, b, g.generation);
    EXPECT_NEAR(x.BreedSRW(), g.srw, 1e-4f);
    ASSERT_EQ(x.iParentageCount(), 2);
    EXPECT_FLOAT_EQ(x.fParentagePropn(0), g.damShare);
    EXPECT_FLOAT_EQ(x.fParentagePropn(1), 1.0f - g.damShare);
  }
  // Parentage of a blend of blends: (A 0.5, B 0.5) with A at 0.5 gives A 0.75, B 0.25.
  TAnimalParamSet half("", a, b, 1);
  TAnimalParamSet back("", {{&half, 1.0f}, {&a, 1.0f}});
  EXPECT_EQ(back.sName(), "A 75%, B 25%");
}

TEST_F(BreedTree, ManyBreedBlendsWeighDefinedValues) {
  const TAnimalParamSet a(nullptr, leaf("A")), b(nullptr, leaf("B")), c(nullptr, leaf("C"));
  // Weights 1, 1 and 2 normalise to 0.25, 0.25 and 0.5, so SRW = (40 + 80 + 120) / 4 = 60. The
  // name lists the breeds in blend order.
  TAnimalParamSet x("", {{&a, 1.0f}, {&b, 1.0f}, {&c, 2.0f}});
  EXPECT_NEAR(x.BreedSRW(), (40.0f + 80.0f + 2 * 60.0f) / 4, 1e-4f);
  // c-mu is defined in A and C only: (20 + 2 * 30) / 3
  EXPECT_NEAR(x.fParam("c-mu"), 80.0f / 3, 1e-4f);
  EXPECT_EQ(x.sName(), "A 25%, B 25%, C 50%");
  // A one-breed blend takes that breed's name without a percentage.
  TAnimalParamSet one("", {{&c, 1.0f}});
  EXPECT_EQ(one.sName(), "C");
  EXPECT_FLOAT_EQ(one.BreedSRW(), 60.0f);
}

TEST_F(BreedTree, BreedCountsMatchAndGroups) {
  EXPECT_EQ(tree.iBreedCount(Sheep), 3);
  EXPECT_EQ(tree.iBreedCount(Cattle), 1);
  EXPECT_EQ(tree.sBreedName(Sheep, 2), "C");
  // An index past the last breed of that animal gives an empty name.
  EXPECT_EQ(tree.sBreedName(Sheep, 3), "");
  tree.setCurrLocale("cn");
  // Only B is listed for "cn", and Cow is not, so one sheep breed remains.
  EXPECT_EQ(tree.iBreedCount(Sheep), 1);
  tree.setCurrLocale("au");

  // Make C the same as A in every value: they share an entry.
  leaf("C").setParam("srw", 40.0f);
  leaf("C").setParam("c-mu", 20.0f);
  std::vector<std::string> groups;
  tree.getBreedGroups(Sheep, groups);
  EXPECT_EQ(groups, (std::vector<std::string>{"A, C", "B"}));
  // A group entry matches its first member, and a blend-style name is not a breed of the tree.
  EXPECT_EQ(tree.Match(groups[0])->sName(), "A");
  EXPECT_EQ(tree.Match("A 80.0%, B 20.0%"), nullptr);
}

TEST(AnimalParams, ConceptionRates) {
  SigConsts sig{0.5f, 4.0f};
  float fCR1 = 0.0f;
  // logistic (1 - 0.5) * 4 = 2: 0.880797; 1 - (1 - 0.880797)^2.5 = 0.995094
  EXPECT_NEAR(computeConception(sig, 1, fCR1), 0.995094f, 1e-5f);
  EXPECT_NEAR(fCR1, 0.880797f, 1e-5f);
  sig.centre = 5.0f;
  // With centre 5 the logistic input is (1 - 5) * 4 = -16, and the rate is expected to be exactly
  // 0.
  EXPECT_EQ(computeConception(sig, 1, fCR1), 0.0f);
  fCR1 = 1e-8f;
  EXPECT_EQ(computeConception(SigConsts{0.5f, 4.0f}, 2, fCR1), 0.0f);  // nothing to scale by
}

TEST_F(BreedTree, ConceptionsRoundTrip) {
  const struct {
    const char* breed;
    TConceptionArray rates;
  } cases[] = {
      {"A", {0, 0.35f, 0.45f, 0.05f}},
      {"A", {0, 0.6f, 0.2f, 0.0f}},
      {"Cow", {0, 0.8f, 0, 0}},
  };
  for (const auto& c : cases) {
    TAnimalParamSet b(nullptr, leaf(c.breed));
    // setConceptions fits each logistic pair so that Conceptions() gives the requested rates back
    // within 1e-4.
    b.setConceptions(c.rates);
    const TConceptionArray back = b.Conceptions();
    for (std::size_t n = 1; n <= 3; ++n)
      EXPECT_NEAR(back[n], c.rates[n], 1e-4f) << c.breed << " " << n;
  }
  TAnimalParamSet cow(nullptr, leaf("Cow"));
  // Cow's birth-weight scales "0.07,0,0" allow one young only, so the rates for twins and triplets
  // stay 0.
  const TConceptionArray single = cow.Conceptions();
  EXPECT_GT(single[1], 0.0f);
  EXPECT_EQ(single[2], 0.0f);
  EXPECT_EQ(single[3], 0.0f);

  TAnimalParamSet a(nullptr, leaf("A"));
  a.setConceptions({0, 0, 0, 0});
  // Asking for zero rates moves every centre to 10, far enough above condition 1 that each rate
  // reads back as exactly 0.
  for (std::size_t n = 1; n <= 3; ++n) EXPECT_FLOAT_EQ(a.ConceiveSigs[n].centre, 10.0f);
  const TConceptionArray zero = a.Conceptions();
  for (std::size_t n = 1; n <= 3; ++n) EXPECT_EQ(zero[n], 0.0f);

  // A flat curve cannot be fitted: the solver gives up and leaves the pair as it was.
  TAnimalParamSet flat(nullptr, leaf("A"));
  flat.ConceiveSigs[1] = {0.6f, 0.0f};
  flat.setConceptions({0, 0.9f, 0, 0});
  EXPECT_FLOAT_EQ(flat.ConceiveSigs[1].centre, 0.6f);
  EXPECT_FLOAT_EQ(flat.ConceiveSigs[1].slope, 0.0f);
}

TEST_F(BreedTree, GrowthCurve) {
  const TAnimalParamSet& a = leaf("A");
  // 50 - 46 * exp(-0.0157 * 100 / 50^0.27) = 23.353438
  EXPECT_NEAR(stdGrowthWeight(100, a, 50.0f, 4.0f), 23.353438f, 1e-3f);
  // At age 0 the curve gives the birth weight itself.
  EXPECT_FLOAT_EQ(stdGrowthWeight(0, a, 50.0f, 4.0f), 4.0f);
  // Males are scaled by c-srs-male, from a single's birth weight 40 * 0.09.
  EXPECT_FLOAT_EQ(stdRefWeightAtAge(365, Male, a), stdGrowthWeight(365, a, 56.0f, 3.6f));
  EXPECT_FLOAT_EQ(stdRefWeightAtAge(365, Empty, a), stdGrowthWeight(365, a, 40.0f, 3.6f));
  // Castrates are scaled by c-srs-castr: 40 * 1.2 = 48. Twins' birth weight uses the second scale:
  // 40 * 0.07 = 2.8.
  EXPECT_FLOAT_EQ(a.fSexStdRefWt(Castrated), 48.0f);
  EXPECT_FLOAT_EQ(a.StdBirthWt(2), 2.8f);
  float adjusted = 0, weight = 0;
  conditionWeights(Empty, 365, a, 0.8f, adjusted, weight);
  const float ref = stdRefWeightAtAge(365, Empty, a);
  EXPECT_FLOAT_EQ(weight, 0.8f * ref);
  EXPECT_NEAR(adjusted, weight * 0.4f / (1.0f - 0.8f * 0.6f), 1e-4f);
  // At condition 1.1 the adjusted weight equals the weight itself, unlike at condition 0.8 above.
  conditionWeights(Empty, 365, a, 1.1f, adjusted, weight);
  EXPECT_FLOAT_EQ(adjusted, weight);
}

TEST(AnimalParams, BreedByNameFromTheGlobalTree) {
  // Builds from the program's global tree, which must already hold a "Medium Merino" breed with
  // SRW 50.
  const TAnimalParamSet m("Medium Merino");
  EXPECT_FLOAT_EQ(m.BreedSRW(), 50.0f);
  EXPECT_EQ(m.sParentageBreed(0), "Medium Merino");
  try {
    const TAnimalParamSet none("No Such Breed");
    ADD_FAILURE();
  } catch (const TParamError& e) {
    EXPECT_STREQ(e.what(), "Breed name \"No Such Breed\" not recognised");
  }
  // With an empty blend, the name alone picks the breed from the global tree.
  const TAnimalParamSet byBlend("Large Merino", TAnimalParamBlend{});
  EXPECT_FLOAT_EQ(byBlend.BreedSRW(), 60.0f);
}

}  // namespace
