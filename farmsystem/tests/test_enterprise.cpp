/*
 * Checks the enterprise tables and text conversions, the enterprise set, and how the toy objects
 * hold their classes. ToyCost keeps a list of valid classes that can grow and shrink, while
 * ToyRule has exactly one class, which stands in for the list and counts resets of its defaults.
 * ToyFarm carries a class that assignEntClassToTree pushes down to every descendant, replacing
 * single classes and adding to class lists. Children are made through createChildObj, so the toy
 * factory environment must be installed before any test runs.
 */
#include <gtest/gtest.h>

#include "farmsystem/sfo_type.h"
#include "toy_objects.h"

namespace vdn {
namespace {

using test::ToyCost;
using test::ToyFarm;
using test::ToyRule;

// Registered during static initialisation, so Google Test sets it up before the first test; the
// variable exists only to make the call, and Google Test owns the environment.
[[maybe_unused]] ::testing::Environment* const toyEnv =
    ::testing::AddGlobalTestEnvironment(new test::ToyFactoryEnvironment);

// Matching is exact, so case, the singular form and a trailing space all fail and fall back to
// Ungrazed. Every enterprise's text must also convert back to the same enterprise.
TEST(EnterpriseTable, FromTextIsExact) {
  struct Case {
    const char* text;
    TEnterprise e;
  };
  const Case cases[] = {{"Lambs", entLamb},        {"lambs", entUngrazed},
                        {"Lamb", entUngrazed},     {"Ewe & Wether", entEweWether},
                        {"Beef Cow", entBeefCow},  {"Hay Cutting", entHayCut},
                        {"Ungrazed", entUngrazed}, {"", entUngrazed},
                        {"Ewe ", entUngrazed}};
  for (const auto& c : cases) EXPECT_EQ(enterpriseFromText(c.text), c.e) << c.text;
  for (int e = 0; e < ENTERPRISE_COUNT; ++e) {
    auto ent = static_cast<TEnterprise>(e);
    EXPECT_EQ(enterpriseFromText(enterpriseToText(ent)), ent);
  }
}

TEST(EnterpriseTable, Tables) {
  EXPECT_EQ(EnterpriseAnimal[entSteer], 1);
  EXPECT_EQ(EnterpriseAnimal[entLamb], 0);
  EXPECT_EQ(EnterpriseConceptions[entEwe], 3);
  EXPECT_EQ(EnterpriseConceptions[entBeefCow], 1);
  EXPECT_EQ(EnterpriseClassCount[entBeefCow], 7);
  EXPECT_EQ(EnterpriseClassCount[entEweWether], 6);
  // A sex index past an animal's row, or an animal past the table, gives an empty name.
  EXPECT_EQ(stockSexName(0, 3), "Cryptorchids");
  EXPECT_EQ(stockSexName(1, 4), "Steers");
  EXPECT_EQ(stockSexName(1, 2), "");
  EXPECT_EQ(stockSexName(2, 1), "");
  EXPECT_STREQ(FeedLocNames[flFeedLotAlways], "Feedlot (always)");

  struct Case {
    TFeedClass c;
    TEnterprise e;
    const char* label;
  };
  const Case cases[] = {
      {fcAll, entSteer, "All Steers"},
      {fcAll, entLamb, "All Lambs"},
      {fcMainList, entWether, ""},
      {fcMainList, entEweWether, "Ewes & Wethers"},
      {fcWeanersMale, entBeefCow, "Steers"},
      {fcWeanersFemaleYoungest, entBeefCow, "Youngest Heifers"},
      {fcCreepFeeding, entEweWether, "Creep feeding"},
      {fcMainListYoungestMale, entEweWether, "Youngest Wethers"},
      {fcMainListYoungestMale, entEwe, ""},
      {fcAll, entUngrazed, ""},
      {fcAll, entHayCut, ""},
  };
  // A feed class that does not apply to the enterprise, such as youngest males for Ewe or any
  // class for Ungrazed and HayCut, gives an empty label.
  for (const auto& c : cases) EXPECT_EQ(feedClassName(c.c, c.e), c.label) << c.c << "/" << c.e;
  // The flat index of the table: feed class c, enterprise e at c * 6 + e - 1.
  EXPECT_STREQ(FeedClassNames[fcWeanersFemale * 6 + entBeefCow - 1], "Heifers");
}

TEST(EnterpriseSetTest, Members) {
  EnterpriseSet s{entEwe, entSteer};
  EXPECT_TRUE(s.contains(entEwe));
  EXPECT_FALSE(s.contains(entWether));
  s.exclude(entEwe);
  s.include(entHayCut);
  EXPECT_EQ(s, (EnterpriseSet{entSteer, entHayCut}));
  for (int e = 0; e < ENTERPRISE_COUNT; ++e)
    EXPECT_TRUE(EnterpriseSet::all().contains(static_cast<TEnterprise>(e)));
  EXPECT_TRUE(EnterpriseSet().empty());
}

TEST(MultiClass, AddRemoveAndValidity) {
  // A new ToyCost has no classes; adding one already present returns false and changes nothing,
  // and the list text joins the classes with ", ".
  ToyCost c;
  EXPECT_EQ(c.GetValidClasses(), 0);
  EXPECT_TRUE(c.addClass(entSteer));
  EXPECT_FALSE(c.addClass(entSteer));
  EXPECT_EQ(c.GetValidClasses(), 1);
  EXPECT_EQ(c.GetEntClassStr(), "Steer");
  EXPECT_TRUE(c.addClass(entEwe));
  EXPECT_EQ(c.GetEntClassStr(), "Steer, Ewe");
  // Slots are 1-based and only two exist, so index 0 and index 3 read empty and the write to slot
  // 3 is dropped.
  EXPECT_EQ(c.getValidClassStr(0), "");
  EXPECT_EQ(c.getValidClassStr(3), "");
  c.setValidClassStr(3, "Wether");  // outside: nothing
  c.setValidClassStr(2, "ewe");     // lower case still counts
  EXPECT_TRUE(c.validForClass(entEwe));
  EXPECT_FALSE(c.validForClass(entWether));
  // Removing a class that is not present returns false.
  EXPECT_TRUE(c.removeClass(entEwe));
  EXPECT_FALSE(c.removeClass(entEwe));
  EXPECT_EQ(c.GetEntClassStr(), "Steer");

  // SetEntClassStr adds a text whose enterprise is not yet valid; a text naming no enterprise
  // reads as Ungrazed.
  c.SetEntClassStr("Steer");
  EXPECT_EQ(c.GetValidClasses(), 1);
  c.SetEntClassStr("Lambs");
  EXPECT_EQ(c.GetEntClassStr(), "Steer, Lambs");
}

TEST(MultiClass, AnimalTests) {
  struct Case {
    std::initializer_list<TEnterprise> classes;
    bool cattle, female, sheep;
  };
  const Case cases[] = {
      {{}, false, false, false},
      {{entSteer}, true, false, false},
      {{entBeefCow}, true, true, false},
      {{entEwe}, false, true, true},
      {{entWether}, false, false, true},
      {{entLamb}, false, false, true},
      {{entEweWether}, false, true, true},
      {{entHayCut, entUngrazed}, false, false, false},
      {{entWether, entSteer}, true, false, true},
  };
  // Each flag holds if any class has it, so Wether with Steer is both cattle and sheep, and an
  // empty list or non-animal classes give all false.
  for (const auto& c : cases) {
    ToyCost m;
    for (TEnterprise e : c.classes) m.addClass(e);
    EXPECT_EQ(m.IsCattle(), c.cattle) << m.GetEntClassStr();
    EXPECT_EQ(m.IsFemale(), c.female) << m.GetEntClassStr();
    EXPECT_EQ(m.IsSheep(), c.sheep) << m.GetEntClassStr();
  }
}

TEST(MultiClass, BriefDescriptionListsClasses) {
  ToyCost c;
  c.setDescr("feed costs");
  c.addClass(entEwe);
  c.addClass(entWether);
  // For this object the description ignores the enterprise it is given, even Steer, which is not
  // among its classes.
  EXPECT_EQ(c.descriptionBrief(), "Costs: feed costs - for Ewe, Wether");
  EXPECT_EQ(c.descriptionByEnt(entSteer), c.descriptionBrief());
}

TEST(ObjectClass, OneClassStandsForTheList) {
  ToyRule r;
  r.setEntClass(entBeefCow);
  // A list in the record would not count.
  EXPECT_EQ(r.GetValidClasses(), 1);
  EXPECT_EQ(r.GetEntClassStr(), "Beef Cow");
  // Any slot index reads the single class, even 7.
  EXPECT_EQ(r.getValidClassStr(7), "Beef Cow");
  EXPECT_TRUE(r.validForClass(entBeefCow));
  EXPECT_FALSE(r.validForClass(entSteer));
  EXPECT_TRUE(r.IsCattle());
  EXPECT_TRUE(r.IsFemale());
  EXPECT_FALSE(r.IsSheep());
  EXPECT_TRUE(r.IsGrazed());
  // Nothing to resize: the writes do nothing.
  EXPECT_FALSE(r.addClass(entSteer));
  EXPECT_FALSE(r.SetValidClasses(3));
  EXPECT_EQ(r.GetEntClassStr(), "Beef Cow");
  r.setDescr("cows");
  EXPECT_EQ(r.descriptionBrief(), "Replacement rule: cows - for Beef Cow");

  struct Case {
    TEnterprise e;
    bool grazed;
  };
  const Case cases[] = {
      {entUngrazed, false}, {entWether, true}, {entLamb, true}, {entHayCut, false}};
  for (const auto& c : cases) {
    r.setEntClass(c.e);
    EXPECT_EQ(r.IsGrazed(), c.grazed) << c.e;
  }
}

// setEntClass also counts a reset when it changes the class, so Ewe→Ewe records 1, from Ungrazed
// to Ewe. assignEntClass adds one only when asked and the class actually changes, giving 2 for
// Ewe→Steer with the flag, 1 without it, and 0 when the class stays Ungrazed.
TEST(ObjectClass, DefaultsResetOnlyOnChange) {
  struct Case {
    TEnterprise first, second;
    bool reset;
    int resets;
  };
  const Case cases[] = {
      {entEwe, entEwe, true, 1},  // the first assignment changes Ungrazed to Ewe
      {entEwe, entSteer, true, 2},
      {entEwe, entSteer, false, 1},
      {entUngrazed, entUngrazed, true, 0},
  };
  for (const auto& c : cases) {
    ToyRule r;
    r.setEntClass(c.first);
    r.assignEntClass(c.second, c.reset);
    EXPECT_EQ(r.resets, c.resets) << c.first << "->" << c.second;
    EXPECT_EQ(r.EntClass(), c.second);
  }
}

TEST(ObjectClass, ClassPropagatesThroughTree) {
  ToyFarm farm;
  farm.setEntClass(entWether);
  auto* rule = static_cast<ToyRule*>(farm.createChildObj(ikReplacementRule, false, "r", false));
  EXPECT_EQ(rule->EntClass(), entWether);  // a new child takes the farm's class
  auto* cost = static_cast<ToyCost*>(farm.createChildObj(ikCosts, false, "c", false));
  cost->addClass(entEwe);
  // The farm takes ownership of the moved child and returns a plain pointer to it; the nested rule
  // shows that assignment reaches grandchildren.
  auto* inner = static_cast<ToyFarm*>(farm.addChildObj(std::make_unique<ToyFarm>()));
  auto* innerRule = static_cast<ToyRule*>(inner->addChildObj(std::make_unique<ToyRule>()));
  int before = rule->resets;

  // Single-class descendants, the nested rule included, take Steer and the rule's defaults reset
  // once, while the multi-class cost adds Steer and keeps Ewe.
  farm.assignEntClassToTree(entSteer, true);
  EXPECT_EQ(farm.EntClass(), entSteer);
  EXPECT_EQ(rule->EntClass(), entSteer);
  EXPECT_EQ(rule->resets, before + 1);
  EXPECT_EQ(innerRule->EntClass(), entSteer);
  EXPECT_EQ(cost->GetEntClassStr(), "Ewe, Steer");  // added, the old class kept
  // Assigning the same class again adds no duplicate to the cost and no further reset to the rule.
  farm.assignEntClassToTree(entSteer, true);
  EXPECT_EQ(cost->GetEntClassStr(), "Ewe, Steer");
  EXPECT_EQ(rule->resets, before + 1);
}

}  // namespace
}  // namespace vdn
