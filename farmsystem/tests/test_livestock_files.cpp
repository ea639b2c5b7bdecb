// Every farm-system class through a library file and back, and a library whose bad objects are
// marked not initialised while the rest of the tree loads.
#include <gtest/gtest.h>

#include "farmsystem/ggrazing.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/gpaddock.h"
#include "farmsystem/gpasture.h"
#include "farmsystem/gpasturemanage.h"
#include "farmsystem/gproperty.h"
#include "farmsystem/greplace.h"
#include "farmsystem/greprod.h"
#include "farmsystem/gsoil.h"
#include "farmsystem/gstock.h"
#include "farmsystem/gstockrate.h"
#include "farmsystem/gweather.h"
#include "test_livestock_support.h"

#include <functional>

namespace vdn {
namespace {

using livetest::contains;
// Folder of the checked-in data files, fixed at build time by the VDN_TEST_DATA macro; the
// bad-objects test reads livestock_bad.sffl from it.
const std::string DATA = VDN_TEST_DATA;

// One library child to make: the item code handed to createChildObj, the child's name, and a
// setter that runs on the new object before the library is saved.
struct Case {
  int code;
  const char* name;
  // Each fill casts by reference to the class its code should make, so a code that makes a
  // different class throws std::bad_cast instead of failing an assertion.
  std::function<void(TSownfieldObject&)> fill;
};

// Sets the enterprise class only on objects that are TGMultiClass; for any other object the call
// does nothing.
void classOf(TSownfieldObject& o, TEnterprise e) {
  if (auto* m = dynamic_cast<TGMultiClass*>(&o)) m->SetEntClassStr(enterpriseToText(e));
}

TEST(LivestockFiles, EveryClassRoundTrips) {
  const Case cases[] = {
      {2, "Flock",
       [](TSownfieldObject& o) {
         auto& s = dynamic_cast<TGStock&>(o);
         classOf(s, entEwe);
         s.setBreed("Medium Merino");
         s.setSRW(50);
         s.setUseDefaultStock(false);
         s.setInitValue("live_wt", 2, 1, 48.5);
         s.setInitValue("micron", 1, 4, 18.5);
       }},
      {6, "Station",
       [](TSownfieldObject& o) {
         auto& w = dynamic_cast<TGWeather&>(o);
         w.setLocation("Dry Creek");
         w.setLocSetFile("C:\\Sownfield\\locality.set");
         w.setLatitude(-35.5);
         w.setStart(packDate(1, 1, 1990));
         w.setCO2Vector({380, 1.5f, 0, 0, 0, 0});
       }},
      {7, "Home", [](TSownfieldObject& o) { dynamic_cast<TGPaddock&>(o).setArea(12.5); }},
      {9, "Farm",
       [](TSownfieldObject& o) {
         auto& p = dynamic_cast<TGProperty&>(o);
         p.setFodderStored(20);
         p.setMakeSilage(true);
       }},
      {11, "Sward",
       [](TSownfieldObject& o) {
         auto& p = dynamic_cast<TGPasture&>(o);
         p.setPopnCount(1);
         TSownfieldObject::setStrValue(p.getPopnField(1, "species"), "Phalaris");
       }},
      {12, "Loam", [](TSownfieldObject& o) { dynamic_cast<TGSoil&>(o).setCNBareSoil(75); }},
      {14, "Sales",
       [](TSownfieldObject& o) {
         auto& r = dynamic_cast<TGReplacement&>(o);
         classOf(r, entEweWether);
         r.setReplaceGroups(2);
         r.setSellFirstDay(2, packDate(1, 3, 0));
         r.setReplaceSex(2, "Wethers");
         r.setWeightGain(1, 0.2);
       }},
      {15, "Join",
       [](TSownfieldObject& o) {
         auto& r = dynamic_cast<TGReproduction&>(o);
         classOf(r, entEwe);
         r.setMateDay(packDate(1, 4, 0));
         r.setConceptionCount(3);
         r.setConception(2, 0.4);
         r.setSaleWeight(2, 35);
       }},
      {17, "Rotation",
       [](TSownfieldObject& o) {
         auto& g = dynamic_cast<TGGrazing&>(o);
         classOf(g, entWether);
         // setToDefault runs before the counts and days are set, so the defaults cannot overwrite
         // the values written after it.
         g.setToDefault();
         g.setPhaseCount(1, 4, 2);
         g.setPhaseStartDay(1, 4, 2, packDate(1, 9, 0));
         g.setStageCount(1, 4, 1, 2);
         g.setStagePaddockID(1, 4, 1, 2, "{P2}");
         g.setAllowedCount(1, 4, 2, 1);
         g.setHayPaddockCount(2);
         g.StoreHayPaddock(1, "{P2}", 2, true);
       }},
      {18, "Peak",
       [](TSownfieldObject& o) {
         auto& r = dynamic_cast<TGStockRate&>(o);
         r.addClass(entSteer);
         r.setPeakStocking(2.5);
       }},
      {29, "Renew",
       [](TSownfieldObject& o) {
         auto& r = dynamic_cast<TGPastureManage&>(o);
         r.setReSowCount(1);
         r.setIrrig_Paddocks(2);
         r.setIrrigPaddockID(2, "{P2}");
         r.setIrrig_StartDOY(packDate(1, 10, 0));
       }},
  };
  livetest::Scratch dir;
  TGLibrary lib;
  std::vector<TSownfieldObject*> made;
  for (const Case& c : cases) {
    // A null result means the library refused that code; the ASSERT stops the test before fill
    // dereferences the pointer.
    TSownfieldObject* o = lib.createChildObj(c.code, false, c.name, false);
    ASSERT_NE(o, nullptr) << c.code;
    c.fill(*o);
    made.push_back(o);
  }
  // The library is written to and read back from a file in the scratch folder, which Scratch
  // deletes with its contents when the test ends.
  lib.saveToFile(dir.file("all.sffl"));
  TGLibrary back;
  back.loadFromFile(dir.file("all.sffl"));
  // A clean round trip leaves no load warnings at all.
  EXPECT_TRUE(back.loadWarnings().empty());
  // Children come back in creation order, so index i of the loaded library is compared with
  // made[i].
  ASSERT_EQ(back.childCount(), static_cast<int>(made.size()));
  for (std::size_t i = 0; i < made.size(); ++i) {
    const TSownfieldObject* b = back.getChildComponent(static_cast<int>(i));
    EXPECT_EQ(b->ItemCode(), made[i]->ItemCode());
    EXPECT_FALSE(b->Empty) << made[i]->Name();
    // The whole attribute record is compared, so every value set in the cases must survive the
    // save; the version parsed from the file must also equal the one the class writes.
    EXPECT_TRUE(b->attributeRecord()->equals(made[i]->attributeRecord())) << made[i]->Name();
    EXPECT_DOUBLE_EQ(b->ParsedVersion(), made[i]->Version()) << made[i]->Name();
  }
  // The versions the classes write.
  EXPECT_DOUBLE_EQ(made[6]->Version(), 3.21);
  // Indices follow the cases array: 6 is Sales, 7 is Join and 8 is Rotation, so the reproduction
  // rule writes a lower version than its two neighbours.
  EXPECT_DOUBLE_EQ(made[7]->Version(), 3.2);
  EXPECT_DOUBLE_EQ(made[8]->Version(), 3.21);
}

TEST(LivestockFiles, BadObjectsLoseNothingElse) {
  // Removing the provider during the load makes objects that need configuration fail with a
  // warning; restoring it before the first ASSERT keeps a failed assertion from leaving the
  // provider uninstalled.
  auto saved = installConfigProvider(nullptr);
  TGLibrary lib;
  lib.loadFromFile(DATA + "/livestock_bad.sffl");
  installConfigProvider(std::move(saved));
  ASSERT_EQ(lib.childCount(), 4);

  auto* farm = dynamic_cast<TGProperty*>(lib.getChildComponent(0));
  ASSERT_NE(farm, nullptr);
  // A parent stays initialised even when some of its children fail to load.
  EXPECT_FALSE(farm->Empty);
  EXPECT_DOUBLE_EQ(farm->FodderStored(), 12.5);
  ASSERT_EQ(farm->childCount(), 2);
  auto* pad = dynamic_cast<TGPaddock*>(farm->getChildComponent(1));
  ASSERT_NE(pad, nullptr);
  EXPECT_FALSE(pad->Empty);
  EXPECT_DOUBLE_EQ(pad->Area(), 20.0);
  ASSERT_EQ(pad->childCount(), 3);
  // All three children of the paddock are marked Empty: the warnings below name two swards of an
  // incompatible version and a soil that found no configuration provider.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(pad->getChildComponent(i)->Empty) << i;

  auto* flock = dynamic_cast<TGStock*>(lib.getChildComponent(1));
  ASSERT_NE(flock, nullptr);
  // The flock is marked Empty yet still holds the values read before and after the failing one.
  EXPECT_TRUE(flock->Empty);
  EXPECT_EQ(flock->Breed(), "Medium Merino");  // the values before and after the bad one are read
  EXPECT_DOUBLE_EQ(flock->SRW(), 50.0);

  // Index 3 is the sales rule; index 2, the grazing rule, is checked further down.
  auto* sales = dynamic_cast<TGReplacement*>(lib.getChildComponent(3));
  ASSERT_NE(sales, nullptr);
  EXPECT_FALSE(sales->Empty);
  EXPECT_DOUBLE_EQ(sales->sellWeight(1), 410.0);

  const auto& w = lib.loadWarnings();
  // Warnings come in tree order, with the nested farm objects before the later flock, and each
  // path starts at the library's name.
  ASSERT_EQ(w.size(), 4u);
  EXPECT_EQ(w[0].objectPath, "Bad/Farm/Good/Old sward");
  EXPECT_EQ(w[0].message, "Incompatible version of pasture");
  EXPECT_EQ(w[1].objectPath, "Bad/Farm/Good/Older sward");
  EXPECT_EQ(w[1].message, "Incompatible version of pasture");
  EXPECT_EQ(w[2].objectPath, "Bad/Farm/Good/Old soil");
  EXPECT_EQ(w[2].message, "no configuration provider installed");
  EXPECT_EQ(w[3].objectPath, "Bad/Flock");
  EXPECT_TRUE(contains(w[3].message, "Incompatible assignment")) << w[3].message;

  // A stage naming no paddock of the property.
  auto* rot = dynamic_cast<TGGrazing*>(lib.getChildComponent(2));
  ASSERT_NE(rot, nullptr);
  EXPECT_FALSE(rot->Empty);
  // The grazing rule resolves its paddock IDs only against the property passed here; stage 2 names
  // an ID the farm lacks, so getPaddock returns null for it.
  rot->InitWithPaddocks(*farm);
  EXPECT_NE(rot->getPaddock(1, 1, 1, 1), nullptr);
  EXPECT_EQ(rot->getPaddock(1, 1, 1, 2), nullptr);
  EXPECT_EQ(rot->paddockNameFromID("{good}"), "Good");

  // The weather of another machine: its set is not here.
  auto* station = dynamic_cast<TGWeather*>(farm->getChildComponent(0));
  ASSERT_NE(station, nullptr);
  // A station whose location set file is absent reports itself as not available and testValidity
  // returns 1, while the stored path is kept unchanged.
  EXPECT_EQ(station->descriptionBrief(), "Station: Not available");
  std::string msg;
  EXPECT_EQ(station->testValidity(msg, false), 1);
  EXPECT_EQ(station->LocSetFile(), "C:\\Sownfield\\missing.set");
}

}  // namespace
}  // namespace vdn
