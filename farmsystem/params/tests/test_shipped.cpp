// The default trees and the configuration file that ship with the program.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "farmsystem/params/animprm.h"
#include "farmsystem/params/sfbconfig.h"
#include "farmsystem/params/tests/paramtestutil.h"
#include "farmsystem/params/woldpastprm.h"
#include "farmsystem/params/woldprmread.h"

using namespace vdn;

namespace {

// The global trees read the registry: give this test program a store of its own.
class IsolatedRegistry : public ::testing::Environment {
 public:
  // The registry scope lives from before the first test to after the last, so the global trees
  // never touch the store outside this program.
  void SetUp() override { FScope = std::make_unique<vdn::testing::TRegistryScope>(); }
  void TearDown() override { FScope.reset(); }

 private:
  std::unique_ptr<vdn::testing::TRegistryScope> FScope;
};
// gtest takes ownership of the environment; this variable only makes the registration run during
// static initialisation.
[[maybe_unused]] ::testing::Environment* const isolated =
    ::testing::AddGlobalTestEnvironment(new IsolatedRegistry);

// Reads the embedded resource with the given id into a new tree of type T; the tree is owned by
// the caller.
template <class T>
std::unique_ptr<T> readShipped(const char* id) {
  auto t = std::make_unique<T>();
  ParamXMLFactory().readFromResource(id, *t, false);  // raises unless it reads completely
  return t;
}

// Sets the tree's current locale, then counts leaves with true, which restricts the count to that
// locale; "#all#" gives the full 26.
int leaves(TParameterSet& t, const char* locale) {
  t.setCurrLocale(locale);
  return t.iLeafCount(true);
}

TEST(ShippedPasture, TreeNamesLocalesAndTellingValues) {
  auto t = readShipped<TPastureParamSet>("PASTURE_PARAM_GLB");
  EXPECT_EQ(t->sName(), "standard");
  EXPECT_EQ(t->sVersion(), "3.2.4");
  EXPECT_EQ(t->sParam("edited"), "18 Aug 2011");
  EXPECT_EQ(t->sParam("editor"), "placeholder data");
  // The node count includes the root, hence the minus one.
  EXPECT_EQ(t->iNodeCount() - 1, 39);
  EXPECT_EQ(t->iLeafCount(false), 26);
  const struct {
    const char* locale;
    int leaves;
  } locales[] = {{"au", 17}, {"cn", 5}, {"xx", 2}, {"us", 0}, {"#all#", 26}};
  for (const auto& l : locales) EXPECT_EQ(leaves(*t, l.locale), l.leaves) << l.locale;
  // Tall Fescue and Microlaena are offered nowhere.
  EXPECT_EQ(t->Match("Tall Fescue")->iLocaleCount(), 0);
  EXPECT_EQ(t->Match("microlaena")->iLocaleCount(), 0);
  EXPECT_TRUE(t->Match("White Clover (beta)")->bLeafNode());

  const struct {
    const char* set;
    const char* tag;
    const char* value;
  } values[] = {
      {"standard", "k-i-3", "13.5"},
      {"standard", "k-i-4", "15.0"},
      {"standard", "k-i-5", "0.6"},
      {"standard", "k-f2-2", "40.0"},
      {"standard", "k-f2-4", "30.0"},
      {"standard", "k-eff-so4", "1.0"},
      {"standard", "k-reloc-n", "0.33"},
      {"Grasses", "grass", "true"},
      {"Grasses", "legume", "false"},
      {"Grasses", "k-cp-3", "0.195"},
      {"Grasses", "k-cp-12", "0.02"},
      {"Grasses", "k-dg-1", "0.925"},
      {"Grasses", "k-dg-12", "0.375"},
      {"Pooid grasses", "k-q-leaf-4", "300.0"},
      {"Pooid grasses", "k-q-stem-3", "0.35"},
      {"Perennial Ryegrass", "k-q-leaf-5", "0.006"},
      {"Phalaris", "k-cp-1", "0.27"},
  };
  for (const auto& v : values)
    EXPECT_EQ(t->Match(v.set)->sParam(v.tag), v.value) << v.set << " " << v.tag;
  EXPECT_FALSE(t->bIsDefined("k-i-1"));
  // FallK is indexed by a number, then by a plant part.
  EXPECT_FLOAT_EQ(t->Match("Cocksfoot")->FallK[3][ptStem], 10.0f);
  EXPECT_FLOAT_EQ(t->Match("Cocksfoot")->FallK[4][ptLeaf], 30.0f);
}

TEST(ShippedPasture, EverySpeciesHasWhatTheModelNeeds) {
  auto t = readShipped<TPastureParamSet>("PASTURE_PARAM_GLB");
  // Counting with false walks every leaf, whatever the current locale.
  for (int i = 0; i < t->iLeafCount(false); ++i) {
    auto* s = static_cast<TPastureParamSet*>(t->getLeaf(i, false));
    for (int k = 1; k <= 5; ++k)
      EXPECT_TRUE(s->bIsDefined("k-i-" + std::to_string(k))) << s->sName() << " " << k;
    EXPECT_NE(s->LightK[3], -10.0f) << s->sName();
    // The loop runs over each plant part from ptLeaf to ptStem.
    for (std::size_t p = ptLeaf; p <= ptStem; ++p) {
      EXPECT_GT(s->MatureK[5][p], 0.0f) << s->sName();
      EXPECT_GT(s->MatureK[1][p], s->MatureK[2][p]) << s->sName();
      EXPECT_GT(s->MatureK[1][p], s->MatureK[3][p]) << s->sName();
      for (std::size_t q = 1; q <= 12; ++q)
        EXPECT_TRUE(std::isfinite(s->DMDRates[1][p][q])) << s->sName();
    }
  }
}

TEST(ShippedRuminants, TreeNamesLocalesAndTellingValues) {
  auto t = readShipped<TAnimalParamSet>("RUMINANT_PARAM_GLB");
  EXPECT_EQ(t->sName(), "standard");
  EXPECT_EQ(t->sVersion(), "2.0");
  EXPECT_EQ(t->sParam("edited"), "09 Feb 2004");
  EXPECT_EQ(t->sParam("editor"), "placeholder data");
  EXPECT_FALSE(t->bParam("dairy"));
  // 75 nodes below the root, 55 of them leaves.
  EXPECT_EQ(t->iNodeCount() - 1, 75);
  EXPECT_EQ(t->iLeafCount(false), 55);
  const struct {
    const char* locale;
    int sheep, cattle;
  } locales[] = {{"au", 14, 19}, {"cn", 9, 20}, {"us", 12, 19}, {"ca", 12, 19}, {"xx", 0, 0}};
  for (const auto& l : locales) {
    t->setCurrLocale(l.locale);
    EXPECT_EQ(t->iBreedCount(Sheep), l.sheep) << l.locale;
    EXPECT_EQ(t->iBreedCount(Cattle), l.cattle) << l.locale;
  }
  // Goats sit beside sheep; the later cattle crosses are children of "beef breeds".
  EXPECT_EQ(t->Match("goats")->Parent()->sName(), "small ruminants");
  EXPECT_EQ(t->Match("Ujimqin Cattle")->Parent()->sName(), "beef breeds");
  EXPECT_EQ(t->Match("British x Brahman")->Parent()->sName(), "beef breeds");
  EXPECT_EQ(t->Match("Ujimqin x Charolais (2nd cross)")->Parent()->sName(), "beef breeds");
  EXPECT_EQ(t->Match("charolais-friesian crosses")->getLocaleText(), "au");

  const struct {
    const char* breed;
    float srw;
    const char* spanish;
  } merinos[] = {{"Small Merino", 40.0f, "Merino peque\xC3\xB1o"},
                 {"Medium Merino", 50.0f, nullptr},
                 {"Large Merino", 60.0f, nullptr}};
  for (const auto& m : merinos) {
    TAnimalParamSet* b = t->Match(m.breed);
    ASSERT_NE(b, nullptr) << m.breed;
    EXPECT_FLOAT_EQ(b->BreedSRW(), m.srw);
    // The locale text lists locales separated by ';'.
    EXPECT_EQ(b->getLocaleText(), "au;cn");
    ASSERT_EQ(b->iTranslationCount(), 1);
    EXPECT_EQ(b->getTranslation(0).sLang, "es");
    // Only the small Merino's translation text is checked.
    if (m.spanish) {
      EXPECT_EQ(b->getTranslation(0).sText, m.spanish);
    }
  }
  EXPECT_EQ(t->Match("Polwarth")->Gestation(), 150);
  EXPECT_EQ(t->Match("Hereford")->Gestation(), 285);
  // Goats are stored with Animal set to Sheep.
  EXPECT_EQ(t->Match("Ujimqin Goats")->Animal, Sheep);
  EXPECT_EQ(t->Match("Ujimqin Goats")->sParam("c-w-6"), "0.0");
  EXPECT_EQ(t->Match("Jersey")->Animal, Cattle);
}

TEST(ShippedRuminants, EveryBreedHasWhatTheModelNeedsAndIsItsOwn) {
  auto t = readShipped<TAnimalParamSet>("RUMINANT_PARAM_GLB");
  const char* needed[] = {"srw",    "c-pfw",       "c-mu",       "c-w-3",   "c-n-1",   "c-n-2",
                          "c-n-3",  "c-srs-castr", "c-srs-male", "c-p15-1", "c-p15-2", "c-p15-3",
                          "c-f2-1", "c-f2-2",      "c-f2-3",     "c-f3-1",  "c-f3-2",  "c-f3-3"};
  for (int i = 0; i < t->iLeafCount(false); ++i) {
    auto* b = static_cast<TAnimalParamSet*>(t->getLeaf(i, false));
    for (const char* tag : needed) EXPECT_TRUE(b->bIsDefined(tag)) << b->sName() << " " << tag;
    if (b->Animal == Cattle) {
      // Cattle leaves must define one more tag than sheep leaves.
      EXPECT_TRUE(b->bIsDefined("c-i-11")) << b->sName();
    }
    EXPECT_GT(b->BreedSRW(), 0.0f) << b->sName();
  }
  // In each locale, each breed counted has exactly one breed group.
  for (const char* locale : {"au", "cn", "us"}) {
    t->setCurrLocale(locale);
    for (const AnimalType a : {Sheep, Cattle}) {
      std::vector<std::string> groups;
      t->getBreedGroups(a, groups);
      EXPECT_EQ(static_cast<int>(groups.size()), t->iBreedCount(a)) << locale;
    }
  }
}

// Serialising, reading back and serialising again must give the same text, for both trees.
TEST(ShippedTrees, WriteAndReadBackTheSame) {
  auto p = readShipped<TPastureParamSet>("PASTURE_PARAM_GLB");
  const std::string xml = ParamXMLFactory().sParamXML(*p);
  TPastureParamSet back;
  ParamXMLFactory().readFromXML(xml, back, false);
  EXPECT_EQ(ParamXMLFactory().sParamXML(back), xml);
  auto r = readShipped<TAnimalParamSet>("RUMINANT_PARAM_GLB");
  const std::string rx = ParamXMLFactory().sParamXML(*r);
  TAnimalParamSet rback;
  ParamXMLFactory().readFromXML(rx, rback, false);
  EXPECT_EQ(ParamXMLFactory().sParamXML(rback), rx);
}

// The global tree is built on first use, and each call returns the same object. Its current locale
// is "au", and Match finds "Perennial Ryegrass" from an all-lower-case name.
TEST(ShippedTrees, GlobalTreesLoadOnFirstUse) {
  TPastureParamSet& p = globalPastureParams();
  EXPECT_EQ(&p, &globalPastureParams());
  // 40 nodes here match the 39 below the root of the shipped pasture tree.
  EXPECT_EQ(p.iNodeCount(), 40);
  EXPECT_EQ(p.sCurrLocale(), "au");
  EXPECT_EQ(p.Match("perennial ryegrass")->sName(), "Perennial Ryegrass");
  EXPECT_EQ(globalAnimalParams().iNodeCount(), 76);
}

TEST(ShippedConfig, ListsEveryAttributeTheObjectsRead) {
  TFileConfigProvider cfg(VDN_FARM_CONFIG, "");
  const struct {
    int first, last;
  } ranges[] = {{200, 207},   {401, 462},   {700, 702},   {1101, 1101}, {1210, 1223},
                {1400, 1415}, {1500, 1541}, {1800, 1800}, {2000, 2011}, {2100, 2101}};
  // Every id in every range must exist for each class 0 to 7, with its value inside its own
  // minimum and maximum.
  for (const auto& r : ranges)
    for (int id = r.first; id <= r.last; ++id)
      for (int cls = 0; cls <= 7; ++cls) {
        TAttributeInfo info;
        float value = -1;
        ASSERT_TRUE(cfg.attribute(cls, id, info, value)) << id;
        EXPECT_LE(info.fMin, value) << id;
        EXPECT_GE(info.fMax, value) << id;
      }
  EXPECT_EQ(cfg.settingText("enable_co2"), "false");
  EXPECT_EQ(cfg.settingText("locale"), "au");
  ASSERT_GT(cfg.textureCount(), 0);
  std::string name;
  float clay = 0, sand = 0, bd = 0, ksat = 0, alpha = 0;
  for (int i = 0; i < cfg.textureCount(); ++i)
    for (const int layer : {1, 2}) {
      cfg.textureEntry(i, layer, name, clay, sand, bd, ksat, alpha);
      EXPECT_GT(clay, 0.0f);
      EXPECT_LE(clay + sand, 1.0f);
      EXPECT_GT(bd, 0.0f);
    }
}

}  // namespace
