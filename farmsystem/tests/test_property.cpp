// Weather, property and pasture-rule objects: locality facts read through the weather data
// library from a set the test builds, checks in their order, totals and texts.
#include <gtest/gtest.h>

#include "components/weather/localityset.h"
#include "core/stddate.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/gpaddock.h"
#include "farmsystem/gpasturemanage.h"
#include "farmsystem/gproperty.h"
#include "farmsystem/gweather.h"
#include "test_livestock_support.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vdn {
namespace {

using livetest::contains;
using livetest::Scratch;

// Reads a whole file as bytes, so the update test can show that a refused update left the set file
// unchanged.
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A set of three localities: a SILO one with constant wind whose files are a zip and then a
// text file, a SILO one whose wind comes from elsewhere, and one of a plain weather file.
class WeatherSet : public livetest::ConfigFixture {
 protected:
  // Builds a set file under "sets" and a separate custom folder for each test. Every TGWeather
  // from the weather() helper points at both.
  void SetUp() override {
    livetest::ConfigFixture::SetUp();
    setFile = dir.mkdir("sets") + "/places.set";
    custom = dir.mkdir("custom");
    TLocalitySet set(setFile, 30);
    {
      TWeatherLocality loc("", "");
      loc.setName("Dry Creek");
      loc.setFirstDay(packDate(1, 1, 1990));
      loc.setLastDay(packDate(31, 12, 2000));
      loc.setLatDegrees(-35.5f);
      loc.setLongDegrees(147.25f);
      loc.setElevationM(210.0f);
      // Elements are stored in their order: maximum temperature before rain.
      loc.AddFill(wdtMaxT, fmSILO, "dry.zip");
      loc.AddFill(wdtRain, fmSILO, "dry.txt");
      // Dry Creek ends with a constant wind of 3.5 after its CWF fill, and the test expects 3.5
      // with no filler. Windy Hill has the opposite order and expects -1 with the filler "WindS".
      // So the order of the wind fills changes what is read.
      loc.AddFill(wdtWind, fmCWF, "other.met");
      loc.AddFill(wdtWind, fmConst, "").setFillParam(0, 0, 3.5f);
      set.addLocality(loc, "DryC", 1, "Victoria");
    }
    {
      TWeatherLocality loc("", "");
      loc.setName("Windy Hill");
      loc.setFirstDay(packDate(1, 1, 1995));
      loc.setLastDay(packDate(30, 6, 2001));
      loc.setLatDegrees(-30.0f);
      loc.AddFill(wdtMaxT, fmSILO, "windy.txt");
      loc.AddFill(wdtWind, fmConst, "").setFillParam(0, 0, 2.0f);
      loc.AddFill(wdtWind, fmCWF, "other.met");
      set.addLocality(loc, "WindS", 1, "Victoria");
    }
    {
      TWeatherLocality loc("", "");
      loc.setName("Town");
      loc.setFirstDay(packDate(1, 1, 1980));
      loc.setLastDay(packDate(31, 12, 1989));
      loc.setLatDegrees(-33.0f);
      // Town has only a CWF fill, so it is not a SILO locality: it has no SILO path and a wind of
      // -1.
      loc.AddFill(wdtMaxT, fmCWF, "town.met");
      set.addLocality(loc, "Town", 1, "Victoria");
    }
  }
  // setLocation is called last, after the set file and custom folder it is looked up against.
  std::unique_ptr<TGWeather> weather(const std::string& location) {
    auto w = std::make_unique<TGWeather>();
    w->setName("Station");
    w->setLocSetFile(setFile);
    w->setAuxWeatherPath(custom);
    w->setLocation(location);
    return w;
  }
  Scratch dir;
  std::string setFile, custom;
};

TEST_F(WeatherSet, SiloFactsFromTheSet) {
  struct Case {
    const char* location;
    std::string siloFile;  // "" for a locality that takes no SILO file
    double wind;
    const char* filler;
    TPackedDate start, finish;
  } cases[] = {
      {"Dry Creek", "/dry.txt", 3.5, "", packDate(1, 1, 1990), packDate(31, 12, 2000)},
      {"Windy Hill", "/windy.txt", -1, "WindS", packDate(1, 1, 1995), packDate(30, 6, 2001)},
      {"Town", "", -1, "", packDate(1, 1, 1980), packDate(31, 12, 1989)},
  };
  for (const Case& c : cases) {
    auto wp = weather(c.location);
    TGWeather& w = *wp;
    EXPECT_EQ(w.isSILOLocality(), !c.siloFile.empty()) << c.location;
    // The SILO path joins the custom folder with the rain fill's "dry.txt", not the "dry.zip" used
    // for maximum temperature.
    EXPECT_EQ(w.SILOPath(), c.siloFile.empty() ? "" : custom + c.siloFile) << c.location;
    EXPECT_DOUBLE_EQ(w.SILOWindSpeed(), c.wind) << c.location;
    EXPECT_EQ(w.SILOWindFiller(), c.filler) << c.location;
    EXPECT_EQ(w.Start(), c.start);
    EXPECT_EQ(w.Finish(), c.finish);
    EXPECT_NE(w.Created(), 0);
    EXPECT_TRUE(w.available());
  }
  auto wp = weather("Dry Creek");
  TGWeather& w = *wp;
  // Latitude, longitude and elevation are checked after readFileInfo has been called.
  w.readFileInfo();
  EXPECT_NEAR(w.Latitude(), -35.5, 1e-6);
  EXPECT_NEAR(w.Longitude(), 147.25, 1e-6);
  EXPECT_NEAR(w.Elevation(), 210.0, 1e-6);
  // A new location is read again on the next question.
  w.setLocation("Windy Hill");
  EXPECT_DOUBLE_EQ(w.SILOWindSpeed(), -1.0);
  EXPECT_EQ(w.Start(), packDate(1, 1, 1995));
}

// The set path is given with backslashes and still resolves. LocSetFile returns the text exactly
// as it was set.
TEST_F(WeatherSet, WindowsPathsAreUsedWithSlashes) {
  std::string winSet = setFile;
  std::replace(winSet.begin(), winSet.end(), '/', '\\');
  auto wp = weather("Dry Creek");
  TGWeather& w = *wp;
  w.setLocSetFile(winSet);
  EXPECT_TRUE(w.isSILOLocality());
  EXPECT_EQ(w.LocSetFile(), winSet);  // the stored text is kept
  EXPECT_EQ(w.Finish(), packDate(31, 12, 2000));
}

TEST_F(WeatherSet, DescriptionsOfASiloLocality) {
  auto wp = weather("Dry Creek");
  TGWeather& w = *wp;
  EXPECT_EQ(w.descriptionBrief(), "Station: 1 Jan 1990 to 31 Dec 2000\r\nSILO file: " + custom +
                                      "/dry.txt\r\nWindspeed: 3.5 m/s");
  const std::string d = w.description();
  // -35.5 degrees prints as 35 degrees 30 minutes south, and 147.25 as 147 degrees 15 minutes
  // east. Elevation is padded to four characters.
  EXPECT_TRUE(contains(d,
                       "Weather Station: Station\r\n\r\nLat: 35\xC2\xB0"
                       "30'S  Lon: 147\xC2\xB0"
                       "15'E\r\n"
                       "Elev:  210m\r\n1 Jan 1990 to 31 Dec 2000\r\nLast Edited: "))
      << d;
  EXPECT_FALSE(contains(d, "CO2"));
  // The CO2 line appears only when the enable_co2 setting is "True". Until a vector is set it
  // shows 350.0 ppm marked "(default)".
  cfg->settings["enable_co2"] = "True";
  EXPECT_TRUE(contains(w.description(), "\r\nCO2 concentration: 350.0 ppm (default)"));
  w.setCO2Vector({380.0f, 1.5f, 0, 0, 0, 0});
  EXPECT_TRUE(contains(w.description(), "\r\nCO2 concentration: 380.0 ppm"));
  const std::string h = w.asHTML(false);
  EXPECT_TRUE(
      contains(h, "<table class=\"weather\">\r\n<caption><b>Weather: Station</b></caption>"))
      << h;
  EXPECT_TRUE(contains(
      h, "<th class=\"row\">Weather station</th><td>Station<i> (from " + setFile + ")</i></td>"));
  EXPECT_TRUE(contains(h, "<th class=\"row\">Wind speed</th><td>3.5 m/s</td>"));
  EXPECT_TRUE(contains(h, "<th class=\"row\">CO2 concentration</th><td>380.0 ppm</td>"));

  TGWeather none;
  none.setName("Nowhere");
  EXPECT_EQ(none.descriptionBrief(), "Nowhere: Not available");
  EXPECT_TRUE(
      contains(none.asHTML(false), "<td>Nowhere<i> (from )</i><b>Data not available.</b></td>"));
  none.Empty = true;
  EXPECT_EQ(none.asHTML(false), "<b>Weather</b> not initialised.");
}

// The coefficient count is the position of the last nonzero entry: 2, 6 and 3 in the cases below.
// An all-zero vector counts 0 and reads back with 350 in front.
TEST(WeatherObject, CO2Vector) {
  struct Case {
    TCO2Array written;
    int count;
    TCO2Array read;
  } cases[] = {
      {{380, 1.5f, 0, 0, 0, 0}, 2, {380, 1.5f, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 0}, 0, {350, 0, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 7}, 6, {0, 0, 0, 0, 0, 7}},
      {{400, 0, 2, 0, 0, 0}, 3, {400, 0, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TGWeather w;
    w.setCO2Vector(c.written);
    EXPECT_EQ(w.CO2CoeffCount(), c.count);
    EXPECT_EQ(w.CO2Vector(), c.read);
  }
  TGWeather w;
  // A count of 8 goes past the six-slot vector. Only coefficients 1 to 6 appear in it, and indexes
  // 0 and 9 read 0.0.
  w.setCO2CoeffCount(8);  // longer than the vector carries
  for (int i = 1; i <= 8; ++i) w.setCO2Coeff(i, i);
  EXPECT_EQ(w.CO2Vector(), (TCO2Array{1, 2, 3, 4, 5, 6}));
  EXPECT_DOUBLE_EQ(w.co2Coeff(0), 0.0);
  EXPECT_DOUBLE_EQ(w.co2Coeff(9), 0.0);
  w.setToDefault();
  EXPECT_EQ(w.CO2CoeffCount(), 0);
}

// Each case breaks one input and expects the code of the first failing check: 1 set, 2 database, 3
// custom folder, 4 locality. A missing path named weather.mdb does not fail the check.
TEST_F(WeatherSet, ChecksInTheirOrder) {
  const std::string db = dir.mkdir("db");
  cfg->folders["localities"] = setFile;
  cfg->folders["weather"] = db;
  cfg->folders["custom_weather"] = custom;
  struct Case {
    const char* what;
    std::string defSet, defDB, defCustom, location;
    int result;
    std::string message;
  } cases[] = {
      {"no set", dir.file("missing.set"), db, custom, "Town", 1,
       "Cannot find the files required for this locality."},
      {"no database", setFile, dir.file("weather.FDB"), custom, "Town", 2,
       "Cannot find the weather database " + dir.file("weather.FDB") +
           " required for this locality."},
      {"other missing database", setFile, dir.file("weather.mdb"), custom, "Town", 0, ""},
      {"no custom folder", setFile, db, dir.file("nofolder"), "Town", 3,
       "Cannot find the path for custom weather files required for this locality."},
      {"no locality", setFile, db, custom, "Nowhere Town", 4,
       "The locality \"Nowhere Town\" could not be found in the locality set file."},
      {"sound", setFile, db, custom, "Windy Hill", 0, ""},
  };
  for (const Case& c : cases) {
    cfg->folders["localities"] = c.defSet;
    cfg->folders["weather"] = c.defDB;
    cfg->folders["custom_weather"] = c.defCustom;
    TGWeather w;
    // This set file does not exist, so the configured default replaces it. The database and custom
    // folder are replaced by the defaults in every case as well, and the message starting as "old"
    // shows it is always overwritten.
    w.setLocSetFile(dir.file("elsewhere.set"));  // missing: the default replaces it
    w.setWeatherDB("/old/machine/weather");
    w.setLocation(c.location);
    std::string msg = "old";
    EXPECT_EQ(w.testValidity(msg, true), c.result) << c.what;
    EXPECT_EQ(msg, c.message) << c.what;
    EXPECT_EQ(w.WeatherDB(), c.defDB) << c.what;
    EXPECT_EQ(w.AuxWeatherPath(), c.defCustom) << c.what;
  }
  // A folder that differs only in letter case is left as it was.
  cfg->folders["localities"] = setFile;
  cfg->folders["weather"] = db;
  auto wp = weather("Town");
  TGWeather& w = *wp;
  std::string upper = db;
  // db turned fully to upper case, so it differs from the configured folder only in letter case.
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  w.setWeatherDB(upper);
  std::string msg;
  w.testValidity(msg, false);
  EXPECT_EQ(w.WeatherDB(), upper);
}

// The update is refused unless both the set file and the custom folder match the configured
// weather folders. Each refusal leaves the set file's bytes and the finish date as they were.
TEST_F(WeatherSet, SiloUpdateOnlyBelowTheWeatherFolders) {
  Scratch other;
  cfg->folders["localities"] = other.file("locality.set");
  cfg->folders["weather"] = other.mkdir("weather");
  cfg->folders["custom_weather"] = other.mkdir("custom");
  auto wp = weather("Dry Creek");
  TGWeather& w = *wp;
  const std::string before = slurp(setFile);
  std::string msg;
  EXPECT_FALSE(w.updateSILOWtr(msg));
  EXPECT_EQ(msg,
            "The locality set " + setFile + " is not in a weather folder and cannot be updated.");
  EXPECT_EQ(slurp(setFile), before);
  EXPECT_EQ(w.Finish(), packDate(31, 12, 2000));

  // The set in a weather folder but the custom files elsewhere: still refused.
  cfg->folders["localities"] = setFile;
  EXPECT_FALSE(w.updateSILOWtr(msg));
  EXPECT_EQ(msg,
            "The weather folder " + custom + " is not a weather folder and cannot be updated.");
  EXPECT_EQ(slurp(setFile), before);

  // Inside the folders, but the SILO files are not there: the library's error, the set kept.
  cfg->folders["custom_weather"] = custom;
  // With both folders matching, the weather library itself fails on the missing "dry.zip", and its
  // message is passed on.
  EXPECT_FALSE(w.updateSILOWtr(msg));
  EXPECT_TRUE(contains(msg, "dry.zip")) << msg;
  EXPECT_EQ(slurp(setFile), before);

  // Not a SILO locality: nothing to do.
  auto tp = weather("Town");
  TGWeather& town = *tp;
  // For a non-SILO locality the call returns false and clears the message left by the call before.
  EXPECT_FALSE(town.updateSILOWtr(msg));
  EXPECT_EQ(msg, "");
}

// ---- property ---------------------------------------------------------------------------------

TEST(PropertyObject, TotalsAndTexts) {
  // An empty property has an empty brief text and no total row. Only the paddocks count towards
  // the total: 10.5 + 20.0 = 30.5 over 2, with the weather left out.
  TGProperty p;
  p.setName("Home");
  EXPECT_EQ(p.descriptionBrief(), "");
  EXPECT_FALSE(contains(p.asHTML(false), "Total area"));
  auto* w = p.createChildObj(ikWeather, false, "Station", false);
  ASSERT_NE(w, nullptr);
  for (double a : {10.5, 20.0}) {
    auto* pad = dynamic_cast<TGPaddock*>(p.createChildObj(ikPaddock, false, "P", false));
    ASSERT_NE(pad, nullptr);
    pad->setArea(a);
  }
  int n = 0;
  EXPECT_DOUBLE_EQ(p.totalArea(n), 30.5);
  EXPECT_EQ(n, 2);
  // 20.0 is printed as "20", with no trailing zero.
  EXPECT_EQ(p.description(),
            "Property: Home\r\n\r\nPaddocks -\r\n1: 10.5 ha\r\n2: 20 ha\r\nTotal: 30.5 ha");
  EXPECT_EQ(p.descriptionBrief(), "Home - 30.5 ha");
  std::string h = p.asHTML(false);
  EXPECT_TRUE(contains(h, "<th class=\"row\">Number of paddocks</th><td>2</td>"));
  EXPECT_TRUE(contains(h, "<th class=\"row\">Total area</th><td>30.5 ha</td>"));

  // Zero tonnes gives the "No initial fodder store" row whatever the silage flag is. Otherwise the
  // flag picks between silage and hay.
  struct Fodder {
    double t;
    bool silage;
    const char* row;
  } fodder[] = {{0, true, "<th class=\"row\">No initial fodder store</th><td></td>"},
                {12.5, true, "<th class=\"row\">Silage stored</th><td>12.5 tonnes </td>"},
                {3, false, "<th class=\"row\">Hay stored</th><td>3 tonnes </td>"}};
  for (const Fodder& f : fodder) {
    p.setFodderStored(f.t);
    p.setMakeSilage(f.silage);
    EXPECT_TRUE(contains(p.asHTML(false), f.row)) << f.row;
  }
  // With its children: the weather first, then each paddock.
  h = p.asHTML(true);
  auto wAt = h.find("<table class=\"weather\">"), pAt = h.find("<table class=\"paddock\">");
  ASSERT_NE(wAt, std::string::npos);
  ASSERT_NE(pAt, std::string::npos);
  EXPECT_LT(wAt, pAt);
  // A second paddock table follows the first, one for each paddock.
  EXPECT_NE(h.find("<table class=\"paddock\">", pAt + 1), std::string::npos);
}

// Cutting the paddock count to 2 removes the later paddocks B to E and leaves the weather in its
// place, giving children A, weather, B. Raising the count to 4 appends "Paddock 3" and "Paddock
// 4", both initialised.
TEST(PropertyObject, PaddockCountAndChildren) {
  TGProperty p;
  p.createChildObj(ikPaddock, false, "A", false);
  p.createChildObj(ikWeather, false, "Station", false);
  for (const char* name : {"B", "C", "D", "E"}) p.createChildObj(ikPaddock, false, name, false);
  p.setPaddockCount(2);
  ASSERT_EQ(p.childCount(), 3);
  EXPECT_EQ(p.getChildComponent(0)->Name(), "A");
  // Item type 6 is the code that createNewObj refuses with "Weather" in the paddock test.
  EXPECT_EQ(p.getChildComponent(1)->ItemType(), 6);
  EXPECT_EQ(p.getChildComponent(2)->Name(), "B");
  p.setPaddockCount(4);
  ASSERT_EQ(p.paddockCount(), 4);
  EXPECT_EQ(p.getChildComponent(3)->Name(), "Paddock 3");
  EXPECT_EQ(p.getChildComponent(4)->Name(), "Paddock 4");
  EXPECT_FALSE(p.getChildComponent(4)->Empty);

  EXPECT_TRUE(p.canContain(ikWeather));
  EXPECT_FALSE(p.canContain(ikPasture));
  // A non-empty property reports types 6 and 7; after Empty is set it reports none.
  EXPECT_EQ(p.shouldContain(), TypeSet().set(6).set(7));
  p.Empty = true;
  EXPECT_EQ(p.shouldContain(), TypeSet());
  try {
    p.createNewObj(11);
    FAIL();
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot create item: Pasture in createNewItem()");
  }
}

// A hay-cutting rule as its class stores it, for the fodder check.
class HayRule : public TSownfieldObject {
 public:
  // The rule's attribute type is built in code from the standard fields plus two booleans, and
  // both are set from the arguments.
  HayRule(bool conserve, bool silage) {
    FItemCode = ikHayCuttingRule;
    initAttributes(std::string("<type name=\"haycutting rule\">") + STANDARD_FIELDS_DDML +
                   "<field name=\"silage\" kind=\"boolean\"/><field name=\"conserve\" "
                   "kind=\"boolean\"/></type>");
    setBoolValue(field("silage"), silage);
    setBoolValue(field("conserve"), conserve);
  }
  bool edit() override { return false; }
};

class Holder : public TSownfieldObject {
 public:
  Holder() { FItemCode = ikFarmSystem; }
  bool edit() override { return false; }
  bool canContain(int) const override { return true; }
};

// A mismatch (result 1) only comes when fodder is stored, the rule conserves, and the silage flags
// differ. Any other case passes, and an unlinked property always passes.
TEST(PropertyObject, FodderCheckWithTheFarmSystemLinked) {
  struct Case {
    double fodder;
    bool propSilage, conserve, ruleSilage;
    int result;
  } cases[] = {{5, false, true, true, 1},
               {5, true, true, true, 0},
               {0, false, true, true, 0},
               {5, false, false, true, 0}};
  for (const Case& c : cases) {
    Holder farm;
    farm.addChildObj(std::make_unique<HayRule>(c.conserve, c.ruleSilage));
    TGProperty p;
    p.setFodderStored(c.fodder);
    p.setMakeSilage(c.propSilage);
    std::string msg;
    EXPECT_EQ(p.testValidity(msg, true), 0);  // not linked: the program's case
    p.OwningFarmSystem = &farm;
    EXPECT_EQ(p.testValidity(msg, true), c.result);
    EXPECT_EQ(msg, c.result ? "Your fodder store does not match the haycutting rule!" : "");
  }
}

// ---- pasture rule -------------------------------------------------------------------------------

TEST(PastureRule, ResetAndIrrigationTexts) {
  TGPastureManage r;
  r.setName("Renew");
  // With no resowing and no irrigation set, both the description and the HTML say so.
  EXPECT_EQ(r.description(), "Pasture rule: Renew\r\nDo not reset pasture.");
  EXPECT_TRUE(contains(r.asHTML(false), "<th class=\"row\">Do not reset pasture</th><td></td>"));
  EXPECT_TRUE(contains(r.asHTML(false), "<th class=\"row\">No irrigation</th><td></td>"));
  r.setReSowCount(1);
  // The stored day is 15 + 3 * 256 = 783 and reads back as 15 March, so the day sits in the low
  // byte and the month is multiplied by 256.
  TSownfieldObject::setIntValue(r.field("resowing")->getMember(1)->getFieldByName("doy"),
                                15 + 3 * 256);
  EXPECT_EQ(r.reSowDate(1), packDate(15, 3, 0));
  // Indexes outside 1..ReSowCount return 0.
  EXPECT_EQ(r.reSowDate(0), 0);
  EXPECT_EQ(r.reSowDate(2), 0);
  EXPECT_EQ(r.description(), "Pasture rule: Renew\r\nReset on: " + dateToText(packDate(15, 3, 0)));
  EXPECT_TRUE(contains(r.asHTML(false),
                       "<th class=\"row\">Reset on</th><td>" + dateToText(packDate(15, 3, 0))));

  // A start day of 0 is stored as an empty string and read back as 0. A packed date is stored as
  // text such as "1 Oct".
  r.setIrrig_StartDOY(0);
  EXPECT_EQ(TSownfieldObject::getStrValue(r.field("irrigation")->getFieldByName("start_doy")), "");
  EXPECT_EQ(r.Irrig_StartDOY(), 0);
  r.setIrrig_StartDOY(packDate(1, 10, 0));
  r.setIrrig_EndDOY(packDate(31, 3, 0));
  EXPECT_EQ(TSownfieldObject::getStrValue(r.field("irrigation")->getFieldByName("start_doy")),
            "1 Oct");
  r.setIrrig_Paddocks(1);
  r.setIrrig_Interval(7);
  r.setIrrig_Amount(25);
  r.setIrrig_ThresholdDeficit(30);
  r.setIrrig_ASWPropn(0.8);
  r.setIrrig_PumpRate(1.5);
  // Triggers 0 to 2 each show their own basis rows, and only 0 and 1 show Amount. Trigger 5 shows
  // no basis row, but the irrigation header, dates and pump rate still appear.
  struct Case {
    int trigger;
    std::vector<std::string> rows;
  } cases[] = {
      {0,
       {"Irrigation basis</th><td>Regular", "Interval</th><td>7 days", "Amount</th><td>25.0 mm"}},
      {1,
       {"Irrigation basis</th><td>Deficit trigger", "SW Deficit</th><td>30.0 mm",
        "Amount</th><td>25.0 mm"}},
      {2,
       {"Irrigation basis</th><td>Fill to proportion", "SW Deficit</th><td>30.0 mm",
        "Fill To</th><td>0.80"}},
      {5, {}},
  };
  for (const Case& c : cases) {
    r.setIrrig_Trigger(c.trigger);
    const std::string h = r.asHTML(false);
    for (const std::string& want : c.rows)
      EXPECT_TRUE(contains(h, want)) << c.trigger << " " << want;
    EXPECT_EQ(contains(h, "Irrigation basis"), !c.rows.empty());
    EXPECT_EQ(contains(h, "Amount"), c.trigger < 2);
    EXPECT_TRUE(contains(h, ">Irrigation</th></tr>"));
    EXPECT_TRUE(contains(h, "<th class=\"row\">Start</th><td>" + dateToText(packDate(1, 10, 0))));
    EXPECT_TRUE(contains(h, "<th class=\"row\">End</th><td>" + dateToText(packDate(31, 3, 0))));
    EXPECT_TRUE(contains(h, "<th class=\"row\">Pump Rate</th><td>1.50 ML/hr</td>"));
  }
}

// Three paddocks and a weather child: InitWithPaddocks copies only the paddocks, keeping their
// names and IDs in child order.
TEST(PastureRule, PaddockCopiesAndIrrigationIds) {
  TGProperty prop;
  std::vector<std::string> ids;
  for (const char* n : {"A", "B", "C"})
    ids.push_back(prop.createChildObj(ikPaddock, false, n, false)->ID());
  prop.createChildObj(ikWeather, false, "W", false);
  TGPastureManage r;
  EXPECT_EQ(r.InitWithPaddocks(prop), 3);
  EXPECT_EQ(r.GrazePaddocks()[2]->Name(), "C");
  EXPECT_EQ(r.GrazePaddocks()[2]->ID(), ids[2]);
  r.setIrrig_Paddocks(2);
  // With 2 irrigated paddocks, reconfiguring takes the IDs of the first two graze paddocks.
  r.reConfigIrrigPaddocks();
  EXPECT_EQ(r.Irrig_Paddocks(), 2);
  EXPECT_EQ(r.irrigPaddockID(1), ids[0]);
  EXPECT_EQ(r.irrigPaddockID(2), ids[1]);
  r.setIrrigPaddockID(3, "x");  // beyond the list: nothing
  EXPECT_EQ(r.Irrig_Paddocks(), 2);
  // Passing nullptr clears the graze paddock list.
  r.setGrazePaddocks(nullptr);
  EXPECT_TRUE(r.GrazePaddocks().empty());
}

}  // namespace
}  // namespace vdn
