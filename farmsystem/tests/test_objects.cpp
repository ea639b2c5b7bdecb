// Paddock, soil and pasture objects: defaults through a known configuration, checks, texts,
// version upgrades and round trips through library files.
#include <gtest/gtest.h>

#include "farmsystem/glibrary.h"
#include "farmsystem/gpaddock.h"
#include "farmsystem/gpasture.h"
#include "farmsystem/gsoil.h"
#include "farmsystem/gstockrate.h"
#include "farmsystem/params/sfbconfig.h"
#include "testconfig.h"
#include "toy_objects.h"

#include <map>
#include <utility>

namespace vdn {
namespace {

using test::ScratchDir;
const std::string DATA = VDN_TEST_DATA;

// A configuration with known attributes and two texture classes.
class ConfigTest : public fstest::TConfigFixture {
 protected:
  void prepare(fstest::TTestConfig& c) override {
    c.textures = {{"loam", 0.2f, 0.4f, 1.3f, 1.5f, 20.0f, 3.5f},
                  {"clay", 0.5f, 0.2f, 1.3f, 1.5f, 2.0f, 4.5f}};
    c.projectPath = c.commonDir = "/tmp";
    c.attrs[{0, 700}] = {10.0f, 1.0f, 100.0f};
    c.attrs[{0, 701}] = {2.0f, 0.0f, 4.0f};
    c.attrs[{0, 702}] = {0.8f, 0.5f, 1.0f};
    c.attrs[{0, 1101}] = {0.3f, 0.0f, 1.0f};
    c.attrs[{0, 1210}] = {100.0f, 0.0f, 1000.0f};
    c.attrs[{0, 1211}] = {1.3f, 1.0f, 2.0f};
    c.attrs[{0, 1212}] = {0.0f, 0.0f, 1.0f};
    c.attrs[{0, 1213}] = {0.0f, 0.0f, 1.0f};
    c.attrs[{0, 1220}] = {800.0f, 0.0f, 3000.0f};
    c.attrs[{0, 1221}] = {1.5f, 1.0f, 2.0f};
    c.attrs[{0, 1222}] = {1.0f, 0.0f, 1.0f};
    c.attrs[{0, 1223}] = {0.3f, 0.0f, 1.0f};
    c.attrs[{0, 1214}] = {0.17f, 0.0f, 1.0f};
  }
};

bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// ---- paddock -------------------------------------------------------------------------------

using PaddockTest = ConfigTest;

// Each case is checked on a fresh paddock: a value up to 0.5e-6 beyond a limit passes, while 2e-6
// beyond fails. A result of 1 flags the area and 2 the fertility. In the last case both values are
// out of range but only 1 comes back, so area is tested first.
TEST_F(PaddockTest, AreaAndFertilityLimitsWithTolerance) {
  struct Case {
    double area, fertility;
    int result;
  } cases[] = {
      {1.0 - 0.5e-6, 0.8, 0},
      {1.0 - 2e-6, 0.8, 1},
      {100.0 + 0.5e-6, 0.8, 0},
      {100.0 + 2e-6, 0.8, 1},
      {50.0, 1.0, 0},
      {50.0, 1.0000001, 2},
      {50.0, 0.5 - 2e-6, 2},
      {50.0, 0.5 - 0.5e-6, 0},
      {0.5, 1.5, 1},  // the area failure hides the fertility one
  };
  for (const Case& c : cases) {
    TGPaddock p;
    p.setArea(c.area);
    p.setFertility(c.fertility);
    std::string msg;
    // The area and fertility are streamed into the failure message, so a failing case can be
    // identified inside the loop.
    EXPECT_EQ(p.testValidity(msg, false), c.result) << c.area << " " << c.fertility;
    if (c.result == 1) {
      EXPECT_EQ(msg, "Area out of valid range (1.0-100.0 ha)");
    } else if (c.result == 2) {
      // Only the two limits, printed to two decimals, are checked; the rest of the fertility
      // message is free to change.
      EXPECT_TRUE(contains(msg, "0.50") && contains(msg, "1.00")) << msg;
    }
  }
}

// Steepness codes 0 to 4 map both ways to fixed words. A word only matches with exact letter case;
// anything else sets the code to -1.
TEST_F(PaddockTest, SteepnessWordsAndDefaults) {
  TGPaddock p;
  const std::pair<int, const char*> words[] = {
      {0, "Level"}, {1, "Gentle"}, {2, "Undulating"}, {3, "Moderate"}, {4, "Steep"}};
  for (auto [code, word] : words) {
    p.setSteepCode(code);
    EXPECT_EQ(p.SteepStr(), word);
    EXPECT_EQ(p.SteepCode(), code);
  }
  p.setSteepStr("undulating");  // case counts
  EXPECT_EQ(p.SteepCode(), -1);
  p.setSteepStr("Cliff");
  EXPECT_EQ(p.SteepCode(), -1);

  // Before setToDefault the wind scale is already 1.0, and the description prints it as a
  // percentage, so 1.0 shows as "100%".
  TGPaddock d;
  EXPECT_DOUBLE_EQ(d.WindScale(), 1.0);
  d.setToDefault();
  EXPECT_DOUBLE_EQ(d.Area(), 10.0);
  EXPECT_EQ(d.SteepStr(), "Undulating");
  EXPECT_NEAR(d.Fertility(), 0.8, 1e-6);
  d.setName("North");
  std::string text = d.description();
  // Lines are joined with CR LF, with an empty line after the heading, and the final line has no
  // line ending.
  EXPECT_EQ(text,
            "Paddock: North\r\n\r\nArea: 10.0 ha\r\nFertility: 0.80\r\nSteepness: Undulating\r\n"
            "Reduce wind to: 100%");
}

// Dropping entry 702 makes setToDefault raise an error that names the missing key. The area has
// already taken its default of 10.0, but the fertility keeps its earlier 0.6. So defaults are
// applied one by one, the area before the fertility, and stop at the first missing entry.
TEST_F(PaddockTest, MissingAttributeStopsDefaultsKeepingEarlierValues) {
  cfg->attrs.erase({0, 702});
  TGPaddock p;
  p.setFertility(0.6);
  try {
    p.setToDefault();
    ADD_FAILURE() << "no raise";
  } catch (const TConfigError& e) {
    EXPECT_TRUE(contains(e.what(), "702")) << e.what();
  }
  EXPECT_DOUBLE_EQ(p.Area(), 10.0);
  EXPECT_NEAR(p.Fertility(), 0.6, 1e-9);
}

// A plain TEST without the configuration fixture: none of these calls read defaults.
TEST(PaddockObject, ChildrenAndHTML) {
  TGPaddock p;
  EXPECT_TRUE(p.canContain(ikPasture));
  EXPECT_TRUE(p.canContain(ikSoil));
  EXPECT_FALSE(p.canContain(ikPaddock));
  // Code 11 makes a pasture and 12 a soil, which matches the types in the stored XML further down.
  // Code 6 names a weather item, which a paddock refuses.
  EXPECT_NE(dynamic_cast<TGPasture*>(p.createNewObj(11).get()), nullptr);
  EXPECT_NE(dynamic_cast<TGSoil*>(p.createNewObj(12).get()), nullptr);
  try {
    p.createNewObj(6);
    FAIL() << "no raise";
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot create item: Weather in createNewItem()");
  }
  p.setName("Paddock");
  p.setDescr("dry");
  p.setArea(3.25);
  // 3.25 is printed as " 3.2", padded to four characters with one decimal, after the description
  // and " - ".
  EXPECT_EQ(p.descriptionBrief(), "dry -  3.2 ha");
  std::string html = p.asHTML(false);
  EXPECT_TRUE(contains(html, "<caption><b>Paddock</b></caption>")) << html;
  EXPECT_TRUE(contains(html, "<th class=\"row\">Reduce wind to</th><td>100%</td>"));
  // Once Empty is set, the whole table is replaced by a single "not initialised" line.
  p.Empty = true;
  EXPECT_EQ(p.asHTML(false), "<b>Paddock</b> not initialised.");
}

// ---- soil ----------------------------------------------------------------------------------

using SoilTest = ConfigTest;

// The defaults come from the fixture's configuration. The depths 100 and 800 and albedo 0.17 match
// the 1210, 1220 and 1214 entries, and the clay and sand values come from the loam and clay
// texture rows.
TEST_F(SoilTest, DefaultsStartAtWiltingPointWhenWaterIsZero) {
  TGSoil s;
  s.setToDefault();
  ASSERT_EQ(s.LayerCount(), 2);
  EXPECT_DOUBLE_EQ(s.layerDepth(1), 100.0);
  EXPECT_DOUBLE_EQ(s.layerDepth(2), 800.0);
  EXPECT_EQ(s.getLayerHorizon(2)->asInteger(), 2);
  EXPECT_GT(s.horizonLL15(1), 0.0);
  EXPECT_DOUBLE_EQ(s.initialSW(1), s.horizonLL15(1));  // attribute 1213 is 0
  EXPECT_NEAR(s.initialSW(2), 0.3, 1e-6);              // attribute 1223 is given
  EXPECT_NEAR(s.horizonClay(1), 0.2, 1e-6);
  EXPECT_NEAR(s.horizonSand(2), 0.2, 1e-6);
  EXPECT_NEAR(s.SoilAlbedo(), 0.17, 1e-6);
  // An index outside 1..LayerCount reads back 0.0 instead of raising, both for layer 3 and for
  // index 0.
  EXPECT_DOUBLE_EQ(s.initialSW(3), 0.0);
  EXPECT_DOUBLE_EQ(s.horizonBD(0), 0.0);
}

// The conductivities are set as 48 and 12 but shown as 2.00 and 0.50 mm/hr, each divided by 24.
// The curve number text depends only on the value passed to setCNBareSoil.
TEST_F(SoilTest, ConductivityAndCurveNumberTexts) {
  struct Case {
    double cn;
    const char* text;
  } cases[] = {
      {0, "SCS CN:  Using default"}, {-1, "SCS CN:  Using default"}, {75, "SCS CN:  75.00"}};
  for (const Case& c : cases) {
    TGSoil s;
    s.setToDefault();
    s.setHorizonSHC(1, 48.0);
    s.setHorizonSHC(2, 12.0);
    s.setCNBareSoil(c.cn);
    std::string d = s.description();
    EXPECT_TRUE(contains(d, "\r\n    SHC:    2.00   0.50   mm/hr")) << d;
    EXPECT_TRUE(contains(d, c.text)) << d;
    std::string h = s.asHTML(false);
    EXPECT_TRUE(contains(
        h, "Saturated conductivity (mm/hr)</th><td style=\"text-align: center;\"> 2.00</td>"))
        << h;
  }
}

// installConfigProvider returns the previous provider, which is put back at the end. ADD_FAILURE
// does not end the test early, so the restore line always runs.
TEST(SoilObject, DefaultsWithoutProviderRaise) {
  auto saved = installConfigProvider(nullptr);
  TGSoil s;
  try {
    s.setToDefault();
    ADD_FAILURE() << "no raise";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "no configuration provider installed");
  }
  installConfigProvider(std::move(saved));
}

// ---- pasture -------------------------------------------------------------------------------

TEST(PastureObject, PopulationCountGrowsShapedAndShrinksFromTheEnd) {
  // A new pasture has no populations and an empty brief text.
  TGPasture p;
  EXPECT_EQ(p.iPopnCount(), 0);
  EXPECT_EQ(p.descriptionBrief(), "");
  // Population 1 is named before the count grows to 3. Every population, the new ones included,
  // gets the shaped defaults checked in the loop below.
  p.setPopnCount(1);
  TSownfieldObject::setStrValue(p.getPopnField(1, "species"), "Ryegrass");
  p.setPopnCount(3);
  ASSERT_EQ(p.iPopnCount(), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(TSownfieldObject::getStrValue(
                  p.getPopnField(i, "green")->getMember(1)->getFieldByName("status")),
              "established");
    EXPECT_EQ(p.getPopnField(i, "extinct_coeff")->memberCount(), 3);
    EXPECT_DOUBLE_EQ(p.poolMass(i, 1), 0.0);
    EXPECT_DOUBLE_EQ(p.poolMass(i, 4), 0.0);
  }
  // Part 3, member 2 carries 13 digestibility classes running from 0.85 down to 0.25, which would
  // be steps of 0.05 if evenly spaced: (0.85 - 0.25) / 12.
  const TTypedValue* dmd = p.getHerbage(2, 3)->getMember(2)->getFieldByName("dmd");
  ASSERT_EQ(dmd->memberCount(), 13);
  EXPECT_NEAR(dmd->getMember(1)->asDouble(), 0.85, 1e-9);
  EXPECT_NEAR(dmd->getMember(13)->asDouble(), 0.25, 1e-9);
  // Shrinking to 2 removes population 3 from the end, leaving populations 1 and 2 in place.
  p.setPopnCount(2);
  EXPECT_EQ(p.iPopnCount(), 2);
  // Pool 5 of a remaining population still reads as 0.0 here instead of raising.
  EXPECT_DOUBLE_EQ(p.poolMass(1, 5), 0.0);
}

// The cases run in order on the same pasture, so each one starts from the count the last one left.
// Indexes 0, 3 and -1 fail and leave 2 populations, deleting 2 and then 1 empties the pasture, and
// a second delete of 1 fails.
TEST(PastureObject, DeletePopulationBounds) {
  TGPasture p;
  p.setPopnCount(2);
  struct Case {
    int index;
    bool ok;
    int left;
  } cases[] = {{0, false, 2}, {3, false, 2}, {-1, false, 2},
               {2, true, 1},  {1, true, 0},  {1, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(p.deletePopn(c.index), c.ok) << c.index;
    EXPECT_EQ(p.iPopnCount(), c.left);
  }
}

// Part 3, class 13, population 2 and seed part 3 each lie outside what one population holds, and
// each raises FarmSystemError.
TEST(PastureObject, MassesOfMissingPartsRaiseAndTextsShowInvalid) {
  TGPasture p;
  p.setPopnCount(1);
  EXPECT_THROW(p.herbageMass(1, 3, 1, 1), FarmSystemError);
  EXPECT_THROW(p.herbageMass(1, 1, 1, 13), FarmSystemError);
  EXPECT_THROW(p.herbageMass(2, 1, 1, 1), FarmSystemError);
  EXPECT_THROW(p.seedMass(1, 3, 1), FarmSystemError);
  // A malformed population: its litter cohort lost.
  p.getPopnField(1, "dry")->setElementCount(1);
  EXPECT_TRUE(contains(p.description(), "  Litter DM: (invalid data) kg/ha")) << p.description();
  EXPECT_TRUE(contains(p.asHTML(false), "(invalid data)"));
}

TEST(PastureObject, PhenologyCells) {
  struct Case {
    double phenology;
    const char* cell;
  } cases[] = {
      {2.5, ">Reproductive (5000)<"}, {0.25, ">Vernalizing (0.25)<"}, {4.3, ">Senescent<"}};
  // Each case uses a new pasture with one population, and only its phenology changes the cell that
  // is written.
  for (const Case& c : cases) {
    TGPasture p;
    p.setName("Pasture");
    p.setPopnCount(1);
    TSownfieldObject::setRealValue(p.getPopnField(1, "phenology"), c.phenology);
    std::string h = p.asHTML(false);
    EXPECT_TRUE(contains(h, c.cell)) << h;
    EXPECT_TRUE(contains(h, "<caption><b>Pasture</b></caption>"));
  }
}

// An unmatched species name is still printed with its live DM, but every seed line is left out.
TEST(PastureObject, NoSeedLineForUnmatchedSpecies) {
  TGPasture p;
  p.setPopnCount(1);
  TSownfieldObject::setStrValue(p.getPopnField(1, "species"), "No such species");
  EXPECT_FALSE(contains(p.description(), "Seed DM"));
  EXPECT_FALSE(contains(p.asHTML(false), "Seed DM"));
  EXPECT_TRUE(contains(p.description(), "1: No such species\r\n  Live DM:  0 kg/ha"));
}

// ---- loading, upgrades and round trips ---------------------------------------------------------

// A stored population whose fields come in another order, with some left out and one the
// object does not know: each value lands on the field of its own name, the rest keep defaults.
TEST(LoadedObjects, StoredRecordFieldsMeetFieldsByName) {
  // A version 3.02 record is loaded, so no upgrade step applies. The unknown field is dropped and
  // the fields are matched by name, whatever order they come in.
  TGPasture p;
  p.loadFromXML(
      "<node text=\"P\" type=\"11\" ver=\"3.02\">"
      "<init name=\"populations\" array=\"T\"><element>"
      "<field name=\"flower_time\" kind=\"double\"><val>12</val></field>"
      "<field name=\"no_such_field\" kind=\"double\"><val>99</val></field>"
      "<field name=\"phenology\" kind=\"double\"><val>2.5</val></field>"
      "<field name=\"species\" kind=\"string\"><val>Phalaris</val></field>"
      "<field name=\"max_rtdep\" kind=\"double\"><val>600</val></field>"
      "</element></init></node>");
  EXPECT_FALSE(p.Empty);
  ASSERT_EQ(p.iPopnCount(), 1);
  EXPECT_EQ(p.popnSpecies(1), "Phalaris");
  EXPECT_DOUBLE_EQ(p.popnMaxRootDepth(1), 600.0);
  EXPECT_DOUBLE_EQ(p.popnPhenology(1), 2.5);
  EXPECT_DOUBLE_EQ(p.popnFlowerTime(1), 12.0);
  // A field the file does not hold keeps its declared value.
  EXPECT_DOUBLE_EQ(p.popnGermIndex(1), 0.0);
}

// The provider is restored right after loading, before any ASSERT could end the test. So the load
// runs without a configuration while the later tests still have one.
TEST(LoadedObjects, UpgradesAndOneBadObjectLosesNothingElse) {
  auto saved = installConfigProvider(nullptr);
  TGLibrary lib;
  lib.loadFromFile(DATA + "/mixed_objects.sffl");
  installConfigProvider(std::move(saved));
  ASSERT_EQ(lib.childCount(), 3);

  // The first child is an old pasture upgraded on load. Its masses, seed, frost count and lagged
  // temperature are checked against values the upgrade must produce.
  auto* old = dynamic_cast<TGPasture*>(lib.getChildComponent(0));
  ASSERT_NE(old, nullptr);
  EXPECT_FALSE(old->Empty);
  ASSERT_EQ(old->iPopnCount(), 1);
  EXPECT_EQ(old->popnSpecies(1), "Phalaris");
  EXPECT_DOUBLE_EQ(old->popnMaxRootDepth(1), 600.0);
  EXPECT_DOUBLE_EQ(old->popnFlowerTime(1), 12.0);
  // tops_dm [[a,b,c],[d,e,f]]: green a and d, dead b and e, litter c and f.
  struct Cell {
    int part, pool, cls;
    double mass;
  } cells[] = {{1, 1, 1, 1},  {1, 1, 2, 2}, {2, 1, 1, 10}, {1, 2, 2, 4},
               {2, 2, 1, 30}, {1, 3, 1, 5}, {2, 3, 2, 60}};
  // Each cell gives a part, a pool and a class of population 1 together with the mass expected
  // there.
  for (const Cell& c : cells) EXPECT_DOUBLE_EQ(old->herbageMass(1, c.part, c.pool, c.cls), c.mass);
  EXPECT_DOUBLE_EQ(old->rootMass(1), 700.0);
  EXPECT_DOUBLE_EQ(old->seedMass(1, 1, 2), 12.0);
  EXPECT_DOUBLE_EQ(old->seedMass(1, 2, 1), 21.0);
  EXPECT_EQ(TSownfieldObject::getIntValue(
                old->getPopnField(1, "green")->getMember(2)->getFieldByName("frosts")),
            3);
  EXPECT_NEAR(TSownfieldObject::getRealValue(old->getPopnField(1, "lagged_day_t")), -999.9, 1e-9);

  auto* home = dynamic_cast<TGPaddock*>(lib.getChildComponent(1));
  ASSERT_NE(home, nullptr);
  EXPECT_FALSE(home->Empty);
  EXPECT_DOUBLE_EQ(home->Area(), 12.5);
  ASSERT_EQ(home->childCount(), 2);
  // Home keeps both of its children, but they stay Empty. The two load warnings below give the
  // reasons, and the third child still loads with area 4.0.
  EXPECT_TRUE(home->getChildComponent(0)->Empty);  // pasture of 3.0
  EXPECT_TRUE(home->getChildComponent(1)->Empty);  // soil of 0.12 without a configuration
  EXPECT_DOUBLE_EQ(dynamic_cast<TGPaddock*>(lib.getChildComponent(2))->Area(), 4.0);

  // Warnings come in load order. Each has a path from the library name through the paddock to the
  // object, and the message of the failure.
  const auto& w = lib.loadWarnings();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].objectPath, "Mixed/Home/Too old");
  EXPECT_EQ(w[0].message, "Incompatible version of pasture");
  EXPECT_EQ(w[1].objectPath, "Mixed/Home/Old soil");
  EXPECT_EQ(w[1].message, "no configuration provider installed");
}

// A soil stored at version 0.12 first takes configuration defaults, giving an albedo of 0.17 and a
// ParamCount of 2, and then its stored layers. A 0.13 soil gets only its stored values. In both,
// layer 2 is 900 from the file.
TEST_F(SoilTest, OldSoilTakesDefaultsBeforeItsStoredValues) {
  const char* xml =
      "<node text=\"S\" type=\"12\" ver=\"%s\">"
      "<init name=\"layers\" kind=\"double\" array=\"T\"><val>150</val><val>900</val></init>"
      "</node>";
  struct Case {
    const char* ver;
    bool defaults;
  } cases[] = {{"0.12", true}, {"0.13", false}};
  for (const Case& c : cases) {
    // 512 bytes leaves room for the template with either version string.
    char buf[512];
    std::snprintf(buf, sizeof buf, xml, c.ver);
    TGSoil s;
    s.loadFromXML(buf);
    EXPECT_DOUBLE_EQ(s.layerDepth(2), 900.0);
    EXPECT_EQ(s.SoilAlbedo() > 0.1, c.defaults) << c.ver;
    EXPECT_EQ(s.ParamCount() == 2, c.defaults) << c.ver;
  }
}

// A paddock with a soil and a pasture is saved and loaded back. The test then checks that the item
// code, the attribute record and the version of each object survive.
TEST_F(ConfigTest, RoundTripThroughLibraryFile) {
  ScratchDir dir;
  TGLibrary lib;
  auto* pad = dynamic_cast<TGPaddock*>(lib.createChildObj(ikPaddock, false, "Home", false));
  ASSERT_NE(pad, nullptr);
  pad->setToDefault();
  pad->setWindScale(0.7);
  auto* soil = dynamic_cast<TGSoil*>(pad->createChildObj(ikSoil, false, "Loam", false));
  soil->setToDefault();
  soil->setCNBareSoil(75);
  auto* past = dynamic_cast<TGPasture*>(pad->createChildObj(ikPasture, false, "Sward", false));
  past->setToDefault();
  past->setPopnCount(2);
  TSownfieldObject::setStrValue(past->getPopnField(2, "species"), "Phalaris");
  past->setPopnMaxRootDepth(2, 450);
  lib.saveToFile(dir.file("lib.sffl"));

  TGLibrary back;
  back.loadFromFile(dir.file("lib.sffl"));
  EXPECT_TRUE(back.loadWarnings().empty());
  ASSERT_EQ(back.childCount(), 1);
  // Row 0 holds the live objects and row 1 their reloaded copies in the same order, so the
  // children must come back in creation order: soil first, then pasture.
  const TSownfieldObject* objs[2][3] = {
      {pad, soil, past},
      {back.getChildComponent(0), back.getChildComponent(0)->getChildComponent(0),
       back.getChildComponent(0)->getChildComponent(1)}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(objs[1][i], nullptr);
    EXPECT_EQ(objs[1][i]->ItemCode(), objs[0][i]->ItemCode());
    EXPECT_TRUE(objs[1][i]->attributeRecord()->equals(objs[0][i]->attributeRecord()))
        << objs[0][i]->Name();
    // The version parsed from the file must equal the version the live object reports.
    EXPECT_DOUBLE_EQ(objs[1][i]->ParsedVersion(), objs[0][i]->Version());
  }
}

// ---- stocking rate rule ----------------------------------------------------------------------

using StockRateTest = ConfigTest;

// With a parent whose class is ewe, setToDefault reads the added entEwe entry. It gives a peak of
// 10.0, and the wether rate comes out as 11.0.
TEST_F(StockRateTest, DefaultsFollowTheClassBoundParent) {
  cfg->attrs[{entEwe, 1800}] = {10.0f, 0.0f, 50.0f};
  test::ToyFarm farm;
  farm.SetEntClassStr(enterpriseToText(entEwe));
  TGStockRate under;
  under.setParent(&farm);
  under.setToDefault();
  EXPECT_DOUBLE_EQ(under.PeakStocking(), 10.0);
  EXPECT_NEAR(under.PeakWetherStocking(), 11.0, 1e-9);

  // Under a library there is no enterprise class. setToDefault sets the peak to 0.0 and leaves the
  // wether rate at 4.0.
  TGLibrary lib;
  TGStockRate loose;
  loose.setParent(&lib);
  loose.setPeakWetherStocking(4.0);
  loose.setPeakStocking(3.0);
  loose.setToDefault();
  EXPECT_DOUBLE_EQ(loose.PeakStocking(), 0.0);
  EXPECT_DOUBLE_EQ(loose.PeakWetherStocking(), 4.0);  // left alone
  std::string msg;
  // A peak of zero fails with result 1. A rate of 0.01 passes, and testValidity then clears the
  // message.
  EXPECT_EQ(loose.testValidity(msg, true), 1);
  EXPECT_EQ(msg, "Stocking rate must be greater than zero");
  loose.setPeakStocking(0.01);
  EXPECT_EQ(loose.testValidity(msg, true), 0);
  EXPECT_EQ(msg, "");
}

// With one class the rate line has no prefix. With ewe and wether each line is prefixed. The HTML
// rounds 13.75 to 13.8, while the description keeps 13.75.
TEST(StockRateRule, TextsByClass) {
  TGStockRate r;
  r.setName("Peak");
  r.setPeakStocking(12.5);
  r.setPeakWetherStocking(13.75);
  r.addClass(entEwe);
  EXPECT_EQ(r.description(), "Stocking: Peak\r\n\r\nStocking rate: 12.5/ha");
  EXPECT_TRUE(
      contains(r.asHTML(false, EnterpriseSet{}), "<th class=\"row\">Rate</th>\r<td>12.5/ha</td>"));
  r.addClass(entEweWether);
  EXPECT_EQ(r.description(),
            "Stocking: Peak\r\n\r\nEwe Stocking rate: 12.5/ha\r\nWether Stocking rate: 13.75/ha");
  std::string h = r.asHTML(false, EnterpriseSet{});
  EXPECT_TRUE(contains(h, "<caption><b>Stocking rate rule: Peak</b></caption>"));
  EXPECT_TRUE(contains(h, "<td>13.8/ha</td>")) << h;
}

// A rule with a steer class and both rates must read back with an equal attribute record and
// version.
TEST(StockRateRule, RoundTrip) {
  ScratchDir dir;
  TGLibrary lib;
  auto* r =
      dynamic_cast<TGStockRate*>(lib.createChildObj(ikStockingRateRule, false, "Peak", false));
  ASSERT_NE(r, nullptr);
  r->addClass(entSteer);
  r->setPeakStocking(2.5);
  r->setPeakWetherStocking(2.75);
  lib.saveToFile(dir.file("r.sffl"));
  TGLibrary back;
  back.loadFromFile(dir.file("r.sffl"));
  ASSERT_EQ(back.childCount(), 1);
  EXPECT_TRUE(back.getChildComponent(0)->attributeRecord()->equals(r->attributeRecord()));
  EXPECT_DOUBLE_EQ(back.getChildComponent(0)->ParsedVersion(), r->Version());
}

}  // namespace
}  // namespace vdn
