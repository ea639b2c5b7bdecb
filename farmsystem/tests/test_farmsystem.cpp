// The farm system: containment and upgrades, validation of the whole tree, cost functions, key
// dates, buy and sell ages, the occupancy of the stock classes, and its texts.
#include <gtest/gtest.h>

#include "farmsys_test_support.h"
#include "farmsystem/gcost.h"
#include "farmsystem/ggrazing.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/gmaintfeed.h"
#include "farmsystem/gpaddock.h"
#include "farmsystem/gpasture.h"
#include "farmsystem/gprices.h"
#include "farmsystem/gprodfeed.h"
#include "farmsystem/greplace.h"
#include "farmsystem/greprod.h"
#include "farmsystem/gsoil.h"
#include "farmsystem/gstock.h"
#include "farmsystem/gsupplement.h"
#include "farmsystem/gweather.h"

#include <vector>

namespace vdn {
namespace {

using fstest::contains;
using fstest::dm;
using fstest::Farm;

// Adds nothing to fstest::ConfiguredTest, so every test in this suite runs with that fixture's
// setup and shares one suite name.
class FarmSystem : public fstest::ConfiguredTest {};

// Lists the item types of the direct children in their stored order, so the upgrade cases can
// check both which children exist and where they were put.
std::vector<int> childTypes(const TSownfieldObject& obj) {
  std::vector<int> out;
  for (int i = 0; i < obj.childCount(); ++i) out.push_back(obj.getChildComponent(i)->ItemType());
  return out;
}

// The index is 1-based. list.at throws std::out_of_range when fewer paddocks were found, so a test
// that asks for too many fails loudly. The dynamic_cast yields null if the object found is not a
// TGPaddock.
TGPaddock* paddock(Farm& farm, int i) {
  std::vector<TSownfieldObject*> list;
  farm.property->findAllChildObjectsOfType(ikPaddock, list);
  return dynamic_cast<TGPaddock*>(list.at(static_cast<std::size_t>(i - 1)));
}

// -- fields, containment, upgrades ---------------------------------------------------------------

TEST_F(FarmSystem, NewFarmSystemAndFinancialYear) {
  // A farm system made by the constructor alone, without init, to show its raw defaults.
  TGFarmSystem fs;
  EXPECT_EQ(fs.ItemCode(), 13);
  EXPECT_EQ(fs.ObjectType(), "farm system");
  EXPECT_EQ(fs.GetEntClassStr(), "Ungrazed");
  EXPECT_FALSE(fs.Running());
  // 1 Jul and 30 Jun stand for a year that is not set.
  EXPECT_EQ(fs.FinancialYearStart(), 1793);
  EXPECT_EQ(fs.FinancialYearEnd(), 1566);
  // The values read back below are what dm produces for these two day-month dates, so the setters
  // store the packed value unchanged.
  fs.setFinancialYearStart(dm(1, 1));
  fs.setFinancialYearEnd(dm(31, 12));
  EXPECT_EQ(fs.FinancialYearStart(), 257);
  EXPECT_EQ(fs.FinancialYearEnd(), 3103);

  TDateInfo info;
  // Preset to a non-zero value so the test can show that GetDateInfo overwrites the mating date
  // with 0 rather than leaving what the caller put there.
  info.dtMating = 99;
  fs.GetDateInfo(info);
  EXPECT_EQ(info.dtMating, 0);
  EXPECT_EQ(info.dtFinancialYrStart, 257);
  EXPECT_EQ(info.dtFinancialYrEnd, 3103);
}

TEST_F(FarmSystem, InitTakesLastYearFromTheClock) {
  // 5 Mar 2026 10:00 local time.
  setLibraryClock(
      [] { return static_cast<std::int64_t>(daysFromCivil(2026, 3, 5)) * 86400 + 36000; });
  // Tested is set first only so that the test can show that init clears it.
  TGFarmSystem fs;
  fs.setTested(true);
  fs.init(entEwe);
  // The clock is restored as soon as init has used it, so later tests see the normal clock. Finish
  // becomes 31 Dec of the year before the clock's year (2025 for a clock in 2026), and Start is
  // fixed at 1 Jan 1990.
  setLibraryClock({});
  EXPECT_EQ(fs.EntClass(), entEwe);
  EXPECT_EQ(fs.Name(), "New Ewe Farm System");
  EXPECT_FALSE(fs.Tested());
  EXPECT_EQ(fs.Start(), packDate(1, 1, 1990));
  EXPECT_EQ(fs.Finish(), packDate(31, 12, 2025));
}

TEST_F(FarmSystem, Containment) {
  TGFarmSystem fs;
  std::vector<int> held;
  // Asks about every item type in turn and keeps those the farm system accepts. Exactly these five
  // codes are expected.
  for (int t = 0; t < ITEM_TYPE_COUNT; ++t)
    if (fs.canContain(t)) held.push_back(t);
  EXPECT_EQ(held, (std::vector<int>{1, 2, 4, 9, 21}));
  // Stock (2) is not required while the class is Ungrazed. Once the class is Steer it is required,
  // and all five containable types are then flagged.
  EXPECT_FALSE(fs.shouldContain().test(2));
  EXPECT_TRUE(fs.shouldContain().test(21));
  fs.SetEntClassStr("Steer");
  EXPECT_TRUE(fs.shouldContain().test(2));
  EXPECT_EQ(fs.shouldContain().count(), 5u);
  struct Made {
    int code;
    const char* type;
  } made[] = {
      {1, "management policy"}, {2, "stock"}, {4, "costs"}, {9, "property"}, {21, "returns"}};
  // Each containable code must build an object whose ObjectType matches the table.
  for (const Made& m : made) EXPECT_EQ(fs.createNewObj(m.code)->ObjectType(), m.type);
  // Code 7 cannot be held. createNewObj must throw FarmSystemError naming the item and the method.
  // ADD_FAILURE records a missing throw without stopping the rest of the test.
  try {
    fs.createNewObj(7);
    ADD_FAILURE();
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot create item: Paddock in TGFarmSystem.createNewObj()");
  }
  // Class-bound children take the farm system's class.
  auto* stock = dynamic_cast<TGStock*>(fs.createChildObj(ikLivestock, false, "Cattle", false));
  EXPECT_EQ(stock->EntClass(), entSteer);
}

TEST_F(FarmSystem, UpgradesOfVersionZero) {
  TGLibrary lib;
  // Every top-level child of this library is a farm system. Each one is looked up by name below.
  lib.loadFromFile(fstest::dataFile("farm_upgrade.sffl"));
  // Returns nullptr when no child has the name. The ASSERT in the loop then stops the test, rather
  // than letting it dereference null.
  auto farmNamed = [&](const std::string& name) -> TGFarmSystem* {
    for (int i = 0; i < lib.childCount(); ++i)
      if (lib.getChildComponent(i)->Name() == name)
        return dynamic_cast<TGFarmSystem*>(lib.getChildComponent(i));
    return nullptr;
  };
  struct Case {
    const char* farm;
    std::vector<int> after;
  } cases[] = {
      {"Ungrazed old", {9, 1, 4, 21, 4}},     // before the last costs object
      {"Ungrazed old no costs", {9, 21, 1}},  // before the last child
      {"Ungrazed current", {9, 1, 4}},        // 0.01 is left alone
      {"Ungrazed old with prices", {21, 9, 1, 4}},
  };
  // checkStructure carries out the upgrades. Afterwards the order of the children shows where the
  // new object was inserted, or that none was.
  for (const Case& c : cases) {
    TGFarmSystem* fs = farmNamed(c.farm);
    ASSERT_TRUE(fs) << c.farm;
    std::string msg;
    fs->checkStructure(false, msg);
    EXPECT_EQ(childTypes(*fs), c.after) << c.farm;
  }
  // The object the upgrade inserted is found by type, and is checked to hold default values rather
  // than being left empty.
  auto* prices =
      dynamic_cast<TGPrices*>(farmNamed("Ungrazed old")->findFirstObjectOfType(ikPrices, false));
  ASSERT_TRUE(prices);
  EXPECT_EQ(prices->Name(), "Prices");
  EXPECT_FALSE(prices->Empty);
  // Defaults: one hay price.
  EXPECT_EQ(prices->HayPricesCount(), 1);

  // A hay-cutting farm system becomes ungrazed through its tree, keeping its values.
  TGFarmSystem* hay = farmNamed("Hay old");
  ASSERT_TRUE(hay);
  std::string msg;
  // One call converts the hay-cutting system into an ungrazed one. Its policy and its replacement
  // rule follow, and the replacement day of group 1 keeps its stored 3 Mar.
  hay->checkStructure(false, msg);
  EXPECT_EQ(hay->EntClass(), entUngrazed);
  auto* policy = dynamic_cast<TGManage*>(hay->findFirstObjectOfType(ikManagementPolicy, false));
  EXPECT_EQ(policy->EntClass(), entUngrazed);
  auto* rule =
      dynamic_cast<TGReplacement*>(policy->findFirstObjectOfType(ikReplacementRule, false));
  EXPECT_EQ(rule->EntClass(), entUngrazed);
  EXPECT_EQ(rule->replaceDay(1), dm(3, 3));
  auto* costs = dynamic_cast<TGCost*>(hay->findFirstObjectOfType(ikCosts, false));
  // The costs object must accept both the new class and the old one, so that its stored values
  // still apply.
  EXPECT_TRUE(costs->validForClass(entUngrazed));
  EXPECT_TRUE(costs->validForClass(entHayCut));
  // The prices step does not apply in the same pass.
  EXPECT_EQ(childTypes(*hay), (std::vector<int>{9, 1, 4}));
}

// -- validation ----------------------------------------------------------------------------------

void deepPasture(TSownfieldObject& paddock, std::vector<std::pair<std::string, double>> popns) {
  // Each call adds a further pasture to the paddock. Calling it twice on North gives North two
  // pastures.
  auto* p = dynamic_cast<TGPasture*>(paddock.createChildObj(ikPasture, false, "Pasture", false));
  // Populations are 1-based. The species name is written through the raw field, and the rooting
  // depth through its setter.
  p->setPopnCount(static_cast<int>(popns.size()));
  for (std::size_t i = 0; i < popns.size(); ++i) {
    const int n = static_cast<int>(i + 1);
    TSownfieldObject::setStrValue(p->getPopnField(n, "species"), popns[i].first);
    p->setPopnMaxRootDepth(n, popns[i].second);
  }
}

void soil(TSownfieldObject& paddock, double top, double bottom) {
  auto* s = dynamic_cast<TGSoil*>(paddock.createChildObj(ikSoil, false, "Soil", false));
  // Two layers. The test expects the bottom of the second layer (300) to act as the soil depth.
  // Phalaris at 600 and Ryegrass at 450 exceed it, while Clover at 250 does not.
  s->setLayerCount(2);
  s->setLayerDepth(1, top);
  s->setLayerDepth(2, bottom);
}

TEST_F(FarmSystem, RootsDeeperThanTheSoil) {
  Farm farm(entUngrazed, 2);
  TGPaddock* north = paddock(farm, 1);
  north->setName("North");
  soil(*north, 100, 300);
  deepPasture(*north, {{"Phalaris", 600}, {"Clover", 250}});
  deepPasture(*north, {{"Ryegrass", 450}});
  // Without a soil a paddock has no depth to exceed.
  deepPasture(*paddock(farm, 2), {{"Lucerne", 2000}});
  std::string msg;
  // The count is the number of problems. Their messages are joined with "\r\r".
  EXPECT_EQ(farm.fs->testValidity(msg, true), 2);
  EXPECT_EQ(msg,
            "The rooting depth of pasture species \"Phalaris\"\rexceeds the soil depth in paddock "
            "\"North\".\r\rThe rooting depth of pasture species \"Ryegrass\"\rexceeds the soil "
            "depth in paddock \"North\".");

  // An unconfigured part anywhere hides every other problem.
  farm.policy->createChildObj(ikHayCuttingRule, false, "Hay", true);
  EXPECT_EQ(farm.fs->testValidity(msg, true), 1);
  EXPECT_EQ(msg, "Some items in this Farm System have not been configured.");
}

TEST_F(FarmSystem, GrazingPaddocksMustBeOnTheProperty) {
  Farm farm(entEwe, 2);
  auto* g = farm.rule<TGGrazing>(17);
  // One animal type with one age class. Its first phase has two stages, so it can hold one found
  // paddock and one missing one.
  g->setAnimalTypeCount(1);
  g->setAgeClassCount(1, 1);
  g->setPhaseCount(1, 1, 2);
  g->setStageCount(1, 1, 1, 2);
  // The paddock's own ID in lower case must still match. This shows that the look-up ignores
  // letter case.
  std::string id = paddock(farm, 1)->ID();
  for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  g->setStagePaddockID(1, 1, 1, 1, id);  // found, in another case
  g->setStagePaddockID(1, 1, 1, 2, "{GONE-1}");
  g->setStageCount(1, 1, 2, 1);
  g->setStagePaddockID(1, 1, 2, 1, "{GONE-2}");
  // A phase count beyond the phases stored reads no more stages.
  TSownfieldObject::setIntValue(g->GetRotationField(1, 1, "num_phases"), 1000000);
  std::string msg;
  EXPECT_EQ(farm.fs->testValidity(msg, true), 2);
  EXPECT_EQ(msg, "Not all the paddocks used by the grazing object are actually present.");
}

TEST_F(FarmSystem, SupplementsMustHaveACost) {
  Farm farm(entEwe, 1);
  auto* costs = dynamic_cast<TGCost*>(farm.fs->createChildObj(ikCosts, false, "Costs", false));
  // One price history entry that lists only Hay. Any other ingredient name has no price.
  costs->setSuppHistCount(1);
  costs->setSuppIngredCount(1);
  costs->setSuppIngredName(1, 1, "Hay");
  // Builds a supplement under the given rule with names only. Amounts are left unset.
  auto feed = [](TSownfieldObject* rule, std::vector<std::string> names) {
    auto* s =
        dynamic_cast<TGSupplement*>(rule->createChildObj(ikSupplement, false, "Ration", false));
    s->setCount(static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) s->setIngName(static_cast<int>(i + 1), names[i]);
  };
  // Hay is priced and Lupins is not, so one problem is expected.
  feed(farm.rule<TGMaintFeeding>(16), {"Hay", "Lupins"});
  std::string msg;
  EXPECT_EQ(farm.fs->testValidity(msg, true), 1);
  EXPECT_EQ(msg, "The cost of the maintenance feeding supplement (Lupins) cannot be determined.");

  // A fixed rule feeding 0 draws no complaint about its unpriced Oats. The controlled rule, also
  // at 0, is still checked and reports Barley. The count of 2 is Lupins plus Barley.
  auto* fixedNothing = farm.rule<TGProdFeed>(19);
  fixedNothing->setKind(pfFixed);
  fixedNothing->setAmountOrWeight(0);
  feed(fixedNothing, {"Oats"});
  auto* controlled = farm.rule<TGProdFeed>(19);
  controlled->setKind(pfControlled);
  controlled->setAmountOrWeight(0);
  feed(controlled, {"Hay", "Barley"});
  EXPECT_EQ(farm.fs->testValidity(msg, true), 2);
  EXPECT_EQ(msg, "The cost of a production feeding supplement (Barley) cannot be determined.");

  // Without a costs object there is no price list to look in.
  farm.fs->deleteChild(costs);
  farm.fs->testValidity(msg, true);
  EXPECT_FALSE(contains(msg, "cannot be determined"));
}

// A part whose own check raises.
class FailingPart : public TSownfieldObject {
 public:
  // Takes the prices item code, so the farm system holds it as one of its children.
  FailingPart() { FItemCode = ikPrices; }
  bool edit() override { return false; }
  // Always throws. This lets the test show that the farm system's check catches the error and
  // reports its text as a problem.
  int testValidity(std::string&, bool) override {
    throw FarmSystemError("Breed name \"Nonesuch\" not recognised");
  }
};

TEST_F(FarmSystem, AChecksFailureIsAProblemNotAnException) {
  TGFarmSystem fs;
  fs.addChildObj(std::make_unique<FailingPart>());
  std::string msg;
  // Preset to -1 so that a throw, which would leave n unassigned, cannot pass as a valid count.
  int n = -1;
  EXPECT_NO_THROW(n = fs.testValidity(msg, true));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(msg, "Breed name \"Nonesuch\" not recognised");
  // Nothing to check at all.
  TGFarmSystem bare;
  // msg held text from the previous check. Expecting "" here shows that testValidity clears the
  // message before it reports.
  EXPECT_EQ(bare.testValidity(msg, true), 0);
  EXPECT_EQ(msg, "");
}

// -- costs ---------------------------------------------------------------------------------------

TEST_F(FarmSystem, CostFunctions) {
  Farm farm(entEwe, 2);
  // Paddock 1 is 10 ha at fertility 0.5 and paddock 2 is 30 ha at fertility 1.0. Together they
  // give 40 ha to weight the mean by.
  paddock(farm, 1)->setArea(10);
  paddock(farm, 1)->setFertility(0.5);
  paddock(farm, 2)->setArea(30);
  paddock(farm, 2)->setFertility(1.0);
  auto* costs = dynamic_cast<TGCost*>(farm.fs->createChildObj(ikCosts, false, "Costs", false));
  // A cost line from (fertility 0, cost 10) to (fertility 1, cost 30). Interpolating it gives 20
  // at fertility 0.5 and 30 at fertility 1.0.
  costs->setPastureCount(2);
  costs->setPastureFertility(1, 0.0);
  costs->setPastureCost(1, 10);
  costs->setPastureFertility(2, 1.0);
  costs->setPastureCost(2, 30);
  // Like the feed helper above, but it also sets each ingredient's amount, because the mixture
  // cost needs amounts.
  auto ration = [](TSownfieldObject* rule, std::vector<std::pair<std::string, double>> ings) {
    auto* s =
        dynamic_cast<TGSupplement*>(rule->createChildObj(ikSupplement, false, "Ration", false));
    s->setCount(static_cast<int>(ings.size()));
    for (std::size_t i = 0; i < ings.size(); ++i) {
      s->setIngName(static_cast<int>(i + 1), ings[i].first);
      s->setIngAmount(static_cast<int>(i + 1), ings[i].second);
    }
  };
  // Mixes are numbered in the order of the rules: the maintenance rule first, then each production
  // rule. The empty production rule still takes a slot (3), and reads back as nullptr.
  ration(farm.rule<TGMaintFeeding>(16), {{"Hay", 0.6}, {"Lupins", 0.4}});
  ration(farm.rule<TGProdFeed>(19), {{"Oats", 1.0}});
  farm.rule<TGProdFeed>(19);  // no ration: its strategy stays empty
  ration(farm.rule<TGProdFeed>(19), {{"Barley", 1.0}});

  farm.fs->computeCostFunctions();
  // (10 ha at 20 + 30 ha at 30) / 40 ha
  EXPECT_DOUBLE_EQ(costs->MeanPastureCost(), 27.5);
  const TSuppFedArray* maint = costs->suppMixUsed(1);
  ASSERT_TRUE(maint);
  ASSERT_EQ(maint->size(), 2u);
  EXPECT_EQ((*maint)[0].name, "Hay");
  EXPECT_EQ((*maint)[1].name, "Lupins");
  EXPECT_DOUBLE_EQ((*maint)[1].amount, 0.4);
  ASSERT_TRUE(costs->suppMixUsed(2));
  EXPECT_EQ(costs->suppMixUsed(2)->at(0).name, "Oats");
  EXPECT_EQ(costs->suppMixUsed(3), nullptr);
  ASSERT_TRUE(costs->suppMixUsed(4));
  EXPECT_EQ(costs->suppMixUsed(4)->at(0).name, "Barley");
  // The mixture costs follow from the amounts: 0.6 of hay at 100, 0.4 of lupins at 300.
  costs->setSuppHistCount(1);
  costs->setSuppHistTime(1, packDate(1, 1, 2000));
  costs->setSuppIngredCount(2);
  costs->setSuppIngredName(1, 1, "Hay");
  costs->setSuppIngredCost(1, 1, 100);
  costs->setSuppIngredName(1, 2, "Lupins");
  costs->setSuppIngredCost(1, 2, 300);
  EXPECT_DOUBLE_EQ(costs->getSuppMixtureCost(1, packDate(1, 6, 2000), false), 180.0);

  // No paddock area: no mean cost. No property or policy: nothing to add, nothing raised.
  paddock(farm, 1)->setArea(0);
  paddock(farm, 2)->setArea(0);
  farm.fs->computeCostFunctions();
  EXPECT_DOUBLE_EQ(costs->MeanPastureCost(), 0.0);
  farm.fs->deleteChildren(ikProperty);
  farm.fs->deleteChildren(ikManagementPolicy);
  EXPECT_NO_THROW(farm.fs->computeCostFunctions());
  TGFarmSystem bare;
  EXPECT_NO_THROW(bare.computeCostFunctions());
}

// -- ages and occupancy --------------------------------------------------------------------------

TEST_F(FarmSystem, BuySellAges) {
  Farm farm(entEweWether, 1);
  auto* rep = farm.rule<TGReplacement>(14);
  // Two replacement groups. Group 1 sells at 5 to 6 years and is bought at 18. Group 2 sets only
  // the first sale year, 4.
  rep->setReplaceGroups(2);
  rep->setSellFirstYears(1, 5);
  rep->setSellLastYears(1, 6);
  rep->setReplaceAge(1, 18);
  rep->setSellFirstYears(2, 4);
  auto* repro = farm.rule<TGReproduction>(15);
  repro->setSaleFirstYears(1, 0);
  repro->setSaleLastYears(1, 1);
  repro->setSaleFirstYears(2, 1);
  repro->setSaleLastYears(2, 2);
  TBuySellAges ages;
  // yrSale[0] takes replacement group 1, yrSale[1] and [2] take the two young-stock sales, and
  // yrSale[3] takes group 2. ageBuy comes from group 1. Group 2's last year was never set, so it
  // reads 0.
  farm.fs->GetBuySellAges(ages);
  EXPECT_EQ(ages.ageBuy, 18);
  EXPECT_EQ(ages.yrSale[0].first, 5);
  EXPECT_EQ(ages.yrSale[0].last, 6);
  EXPECT_EQ(ages.yrSale[1].first, 0);
  EXPECT_EQ(ages.yrSale[1].last, 1);
  EXPECT_EQ(ages.yrSale[2].first, 1);
  EXPECT_EQ(ages.yrSale[2].last, 2);
  EXPECT_EQ(ages.yrSale[3].first, 4);
  EXPECT_EQ(ages.yrSale[3].last, 0);

  // One young-stock sale only: the second reads as zeros.
  repro->field("young_sales")->setElementCount(1);
  farm.fs->GetBuySellAges(ages);
  EXPECT_EQ(ages.yrSale[1].last, 1);
  EXPECT_EQ(ages.yrSale[2].first, 0);
  EXPECT_EQ(ages.yrSale[2].last, 0);

  // Without a policy nothing is known.
  farm.fs->deleteChild(farm.policy);
  farm.fs->GetBuySellAges(ages);
  EXPECT_EQ(ages.ageBuy, 0);
  EXPECT_EQ(ages.yrSale[0].last, 0);
}

// Expected occupancy of one stock class: its first range, and whether the class is sold within the
// year.
struct Range {
  TPackedDate start, end;
  bool sold;
};

// A start of 0 marks a class that is absent, so its end and sale flag are not checked. Every class
// that is present must have a negative iSameAs.
void expectRanges(const TClassInfoArray& info, const std::vector<Range>& want, const char* what) {
  ASSERT_EQ(info.size(), want.size()) << what;
  for (std::size_t c = 0; c < want.size(); ++c) {
    EXPECT_EQ(info[c].RangeStart[0], want[c].start) << what << " class " << c;
    if (want[c].start == 0) continue;
    EXPECT_EQ(info[c].RangeEnd[0], want[c].end) << what << " class " << c;
    EXPECT_EQ(info[c].bSoldInYear, want[c].sold) << what << " class " << c;
    EXPECT_LT(info[c].iSameAs, 0);
  }
}

TEST_F(FarmSystem, SteerOccupancy) {
  struct Case {
    const char* what;
    int ageBuy;
    std::vector<Range> want;
  } cases[] = {
      // Bought at 8 months on 1 Apr, so born 1 Aug; sold in March in their second year.
      {"bought at 8 months",
       8,
       {{dm(1, 4), dm(31, 7), false}, {dm(1, 8), dm(31, 3), true}, {0, 0, false}, {0, 0, false}}},
      // Bought as calves: the yearlings are on the farm until they are sold.
      {"bought as calves",
       0,
       {{dm(1, 4), dm(31, 3), false}, {dm(1, 4), dm(31, 3), true}, {0, 0, false}, {0, 0, false}}},
      // Bought at 14 months: no weaners; the yearlings come on the replacement day.
      {"bought at 14 months",
       14,
       {{0, 0, false}, {dm(1, 4), dm(31, 3), true}, {0, 0, false}, {0, 0, false}}},
  };
  for (const Case& c : cases) {
    // A fresh farm for each case. Replacement is by purchase on 1 Apr, with sales from 1 to 31 Mar
    // in the year after purchase.
    Farm farm(entSteer, 1);
    auto* rep = farm.rule<TGReplacement>(14);
    rep->setReplaceDay(1, dm(1, 4));
    rep->setPurchase(1, true);
    rep->setReplaceAge(1, c.ageBuy);
    rep->setSellFirstDay(1, dm(1, 3));
    rep->setSellLastDay(1, dm(31, 3));
    rep->setSellLastYears(1, 1);
    TClassInfoArray info;
    TDateInfo dates;
    farm.fs->GetOccupancyInfo(info, dates);
    expectRanges(info, c.want, c.what);
    // The replacement day of group 1 also comes back through the date info, filled by the same
    // call.
    EXPECT_EQ(dates.dtReplacement[0], dm(1, 4));
  }
}

TEST_F(FarmSystem, BreedingOccupancy) {
  // The first class of each case is the breeding flock, on the farm all year and sold within it.
  const Range year{dm(1, 1), dm(31, 12), true}, none{0, 0, false};
  struct Case {
    const char* what;
    TEnterprise e;
    int femaleLastYears;
    TPackedDate replaceDay;
    std::vector<Range> want;
  } cases[] = {
      // Ewes: males sold as weaners by 15 Dec; females kept a year and sold by 20 Jan.
      {"ewe",
       entEwe,
       1,
       dm(1, 3),
       {year,
        {dm(1, 10), dm(28, 6), false},
        {dm(29, 6), dm(20, 1), true},
        {dm(1, 10), dm(15, 12), true},
        {none}}},
      // Females sold as weaners; replacements come 246 days after birth, later than weaning.
      {"ewe, weaner females",
       entEwe,
       0,
       dm(1, 3),
       {year, {dm(1, 10), dm(20, 1), true}, none, {dm(1, 10), dm(15, 12), true}, none}},
      // ... but replacements 33 days after birth, before weaning, keep the class.
      {"ewe, early replacements",
       entEwe,
       0,
       dm(1, 8),
       {year,
        {dm(1, 10), dm(20, 1), true},
        {dm(29, 6), dm(28, 6), false},
        {dm(1, 10), dm(15, 12), true},
        none}},
      {"ewe and wether",
       entEweWether,
       1,
       dm(1, 3),
       {year,
        year,
        {dm(1, 10), dm(28, 6), false},
        {dm(29, 6), dm(20, 1), true},
        {dm(1, 10), dm(15, 12), true},
        none}},
  };
  for (const Case& c : cases) {
    // A fresh farm for each case, so settings from one case cannot reach the next.
    Farm farm(c.e, 1);
    farm.rule<TGReplacement>(14)->setReplaceDay(1, c.replaceDay);
    auto* repro = farm.rule<TGReproduction>(15);
    repro->setMateDay(dm(1, 2));  // born 29 Jun
    repro->setWeanDay(dm(1, 10));
    repro->setSaleLastYears(1, 0);
    repro->setSaleLastDay(1, dm(15, 12));
    repro->setSaleLastYears(2, c.femaleLastYears);
    repro->setSaleLastDay(2, dm(20, 1));
    TClassInfoArray info;
    farm.fs->GetOccupancyInfo(info);
    expectRanges(info, c.want, c.what);
  }
}

TEST_F(FarmSystem, OtherEnterprisesOccupancy) {
  {
    Farm farm(entWether, 1);
    TClassInfoArray info;
    farm.fs->GetOccupancyInfo(info);
    expectRanges(info, {{dm(1, 1), dm(31, 12), true}}, "wether");
  }
  {
    Farm farm(entLamb, 1);
    auto* rep = farm.rule<TGReplacement>(14);
    // Two replacement groups give one class with two ranges, held in RangeStart[0..1] and
    // RangeEnd[0..1]. The third slot stays 0.
    rep->setReplaceGroups(2);
    rep->setReplaceDay(1, dm(1, 9));
    rep->setSellLastDay(1, dm(1, 3));
    rep->setReplaceDay(2, dm(1, 10));
    rep->setSellLastDay(2, dm(1, 4));
    TClassInfoArray info;
    farm.fs->GetOccupancyInfo(info);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].RangeStart[0], dm(1, 9));
    EXPECT_EQ(info[0].RangeEnd[0], dm(1, 3));
    EXPECT_EQ(info[0].RangeStart[1], dm(1, 10));
    EXPECT_EQ(info[0].RangeEnd[1], dm(1, 4));
    EXPECT_EQ(info[0].RangeStart[2], 0);
    EXPECT_TRUE(info[0].bSoldInYear);
  }
  for (TEnterprise e : {entUngrazed, entHayCut}) {
    Farm farm(e, 1);
    // The array starts with three entries, so an empty result shows that the call clears it for
    // enterprises without stock.
    TClassInfoArray info(3);
    farm.fs->GetOccupancyInfo(info);
    EXPECT_TRUE(info.empty());
  }
  Farm cows(entBeefCow, 1);
  TClassInfoArray info;
  cows.fs->GetOccupancyInfo(info);
  EXPECT_EQ(info.size(), 7u);
}

// The grazing rule asks its farm system, through the occupancy interface, which classes are on
// the farm.
TEST_F(FarmSystem, GrazingRuleReadsOccupancyThroughItsFarmSystem) {
  Farm farm(entSteer, 1);
  auto* rep = farm.rule<TGReplacement>(14);
  rep->setReplaceDay(1, dm(1, 4));
  rep->setPurchase(1, true);
  rep->setReplaceAge(1, 8);
  rep->setSellLastYears(1, 1);
  auto* g = farm.rule<TGGrazing>(17);
  std::string msg;
  // Before the rule is linked to its farm system, it cannot see the classes and does not complain
  // about them.
  g->testValidity(msg, false);
  EXPECT_FALSE(contains(msg, "Grazing strategy"));
  // Once linked, the rule sees the steer classes from the occupancy. Because it has no strategy
  // for them, it reports one problem.
  g->OwningFarmSystem = farm.fs.get();
  EXPECT_EQ(g->testValidity(msg, false), 1);
  EXPECT_EQ(msg, "Grazing strategy has not been initialised for all animal classes.");
}

TEST_F(FarmSystem, YoungCastrated) {
  struct Case {
    const char* what;
    TEnterprise e;
    int rule;  // 0 none, 14 replacement, 15 reproduction
    bool castrate;
    const char* sex;
    const char* ruleClass;
    bool expected;
  } cases[] = {
      {"ewes, reproduction entire", entEwe, 15, false, "", nullptr, false},
      {"ewes, reproduction castrated", entEwe, 15, true, "", nullptr, true},
      {"cows without reproduction", entBeefCow, 0, false, "", nullptr, true},
      {"steers bought as steers", entSteer, 14, false, "steers", nullptr, true},
      {"steers bought as bulls", entSteer, 14, false, "Bulls", nullptr, false},
      {"lambs bought as wethers", entLamb, 14, false, "Wethers", nullptr, true},
      {"lambs bought as rams", entLamb, 14, false, "Rams", nullptr, false},
      {"steers, a wether replacement rule", entSteer, 14, false, "Bulls", "Wether", true},
      {"wethers", entWether, 14, false, "Rams", nullptr, true},
  };
  for (const Case& c : cases) {
    Farm farm(c.e, 1);
    // Only the rule named in the case is changed. Every other field keeps the farm's defaults.
    if (c.rule == 15) farm.rule<TGReproduction>(15)->setCastrate(c.castrate);
    if (c.rule == 14) {
      auto* rep = farm.rule<TGReplacement>(14);
      rep->setReplaceSex(1, c.sex);
      // A replacement rule whose own class is Wether gives castrated young even when the sex is
      // Bulls.
      if (c.ruleClass) rep->SetEntClassStr(c.ruleClass);
    }
    EXPECT_EQ(farm.fs->GetYoungCastrated(), c.expected) << c.what;
  }
  TGFarmSystem bare;
  // A steer farm system with no children at all still reports castrated young.
  bare.SetEntClassStr("Steer");
  EXPECT_TRUE(bare.GetYoungCastrated());
}

TEST_F(FarmSystem, DateInYear2000) {
  // 31 days of January plus 28 more days to reach 29 Feb make 59. The date exists, which shows
  // that the day-month is placed in a leap year (2000).
  EXPECT_DOUBLE_EQ(TGFarmSystem::dateInYear2000(dm(29, 2)) - TGFarmSystem::dateInYear2000(dm(1, 1)),
                   59.0);
  EXPECT_DOUBLE_EQ(TGFarmSystem::dateInYear2000(dm(1, 1)), packedToDateTime(packDate(1, 1, 2000)));
}

// -- texts ---------------------------------------------------------------------------------------

TEST_F(FarmSystem, Texts) {
  Farm farm(entEwe, 1);
  TGFarmSystem& fs = *farm.fs;
  // The name and description hold characters that HTML escapes, so the plain description and the
  // HTML table can be told apart.
  fs.setName("Hill <top>");
  fs.setDescr("Demo & test");
  fs.setStart(packDate(1, 1, 1990));
  fs.setFinish(packDate(31, 12, 2000));
  // Dates are written with the day right-aligned in two places.
  EXPECT_EQ(fs.description(),
            "Farm System: Hill <top>\r\nClass: Ewe\r\nDescription: Demo & test\r\n\r\n"
            "Tested:  1 Jan 1990 to 31 Dec 2000\r\nProperty: Home");
  EXPECT_EQ(fs.descriptionBrief(), "Ewe");
  // A weather object under the property adds a Location line, and adds its name to the brief text.
  farm.property->createChildObj(ikWeather, false, "Hamilton", false);
  EXPECT_TRUE(fs.description().ends_with("\r\nProperty: Home\r\nLocation: Hamilton"));
  EXPECT_EQ(fs.descriptionBrief(), "Ewe, Hamilton");
  // A description of "x" leaves out the Description line altogether.
  fs.setDescr("x");
  EXPECT_FALSE(contains(fs.description(), "Description"));

  fs.setDescr("Demo & test");
  const std::string top =
      "<table class=\"farmsystem\">\r\n<caption><b>Farm System</b></caption>\r\n<tbody>\r\n"
      "<tr>\r<th class=\"row\">Name</th>\r<td>Hill &lt;top&gt;</td>\r</tr>\r\n"
      "<tr>\r<th class=\"row\">Description</th>\r<td>Demo &amp; test</td>\r</tr>\r\n"
      "<tr>\r<th class=\"row\">Enterprise type</th>\r<td>Ewe</td>\r</tr>\r\n"
      "<tr>\r<th class=\"row\">Tested</th>\r<td>Over  1 Jan 1990 to 31 Dec 2000</td>\r</tr>\r\n"
      "<tr>\r<th class=\"row\">Passed</th>\r<td>No</td>\r</tr>\r\n";
  // With the farm system not tested, Passed reads No. With the first argument false, no child
  // tables follow the main table.
  const std::string bare = fs.asHTML(false, EnterpriseSet{entEwe});
  EXPECT_TRUE(bare.starts_with(top)) << bare;
  EXPECT_TRUE(contains(bare, "<tr>\r<th class=\"row\">Pasture parameters</th>\r<td><em>"));
  EXPECT_TRUE(contains(bare, "<tr>\r<th class=\"row\">Animal parameters</th>\r<td><em>"));
  EXPECT_TRUE(bare.ends_with("</tbody>\r\n</table>"));
  EXPECT_FALSE(contains(bare, "<p/>"));

  // With the parts: property, livestock, policy, costs and prices, each after "<p/>".
  fs.setTested(true);
  // The children are created as prices, costs and stock, yet the expected output orders them
  // property, stock, policy, costs, prices. So the order of the text does not follow the order of
  // creation.
  auto* prices = dynamic_cast<TGMultiClass*>(fs.createChildObj(ikPrices, false, "Prices", false));
  auto* costs = dynamic_cast<TGMultiClass*>(fs.createChildObj(ikCosts, false, "Costs", false));
  auto* stock = dynamic_cast<TGMultiClass*>(fs.createChildObj(ikLivestock, false, "Flock", false));
  const EnterpriseSet ewe{entEwe};
  const std::string full = fs.asHTML(true, ewe);
  EXPECT_TRUE(contains(full, "<th class=\"row\">Passed</th>\r<td>Yes</td>"));
  EXPECT_TRUE(full.ends_with(
      "</table>\r\n<p/>\r\n" + farm.property->asHTML(true) + "\r\n<p/>\r\n" +
      stock->asHTML(true, ewe) + "\r\n<p/>\r\n" + farm.policy->asHTML(true, ewe) + "\r\n<p/>\r\n" +
      costs->asHTML(true, ewe) + "\r\n<p/>\r\n" + prices->asHTML(true, ewe)));
}

}  // namespace
}  // namespace vdn
