// The management policy: which rules it holds and should hold, the hay-cutting upgrade of old
// policies, its texts, and the key dates it condenses from its rules.
#include <gtest/gtest.h>

#include "farmsys_test_support.h"
#include "farmsystem/ggrazing.h"
#include "farmsystem/ghaycut.h"
#include "farmsystem/glibrary.h"
#include "farmsystem/gmaintfeed.h"
#include "farmsystem/gpasturemanage.h"
#include "farmsystem/gprodfeed.h"
#include "farmsystem/greplace.h"
#include "farmsystem/greprod.h"
#include "farmsystem/gshearing.h"
#include "farmsystem/gstockrate.h"

#include <vector>

namespace vdn {
namespace {

using fstest::contains;
using fstest::dm;
using fstest::Farm;

class Manage : public fstest::ConfiguredTest {};

std::vector<int> typesOf(const TypeSet& s) {
  std::vector<int> out;
  for (int t = 0; t < ITEM_TYPE_COUNT; ++t)
    if (s.test(static_cast<std::size_t>(t))) out.push_back(t);
  return out;
}

std::vector<int> childTypes(const TSownfieldObject& obj) {
  std::vector<int> out;
  for (int i = 0; i < obj.childCount(); ++i) out.push_back(obj.getChildComponent(i)->ItemType());
  return out;
}

TEST_F(Manage, ShouldContainByEnterpriseAndPaddocks) {
  struct Case {
    TEnterprise e;
    int paddocks;
    bool empty;
    std::vector<int> expected;
  } cases[] = {
      {entWether, 1, false, {14, 16, 18, 19, 27, 29}},
      {entEwe, 1, false, {14, 15, 16, 18, 19, 27, 29}},
      {entEwe, 2, false, {14, 15, 16, 17, 18, 19, 20, 27, 29}},
      {entSteer, 1, false, {14, 16, 18, 19, 29}},
      {entBeefCow, 3, false, {14, 15, 16, 17, 18, 19, 20, 29}},
      {entLamb, 2, false, {14, 16, 17, 18, 19, 20, 27, 29}},
      {entUngrazed, 1, false, {20, 29}},
      {entUngrazed, 2, false, {20, 29}},
      {entEwe, 2, true, {}},
      {entUngrazed, 1, true, {}},
  };
  for (const Case& c : cases) {
    Farm farm(c.e, c.paddocks);
    farm.policy->Empty = c.empty;
    EXPECT_EQ(typesOf(farm.policy->shouldContain()), c.expected)
        << enterpriseToText(c.e) << ", " << c.paddocks << " paddocks";
  }
  // Outside a farm system the paddock count is unknown: no hay-cutting or grazing rule.
  TGManage loose;
  loose.SetEntClassStr("Ewe");
  EXPECT_EQ(typesOf(loose.shouldContain()), (std::vector<int>{14, 15, 16, 18, 19, 27, 29}));
}

TEST_F(Manage, HoldsOnlyRules) {
  TGManage policy;
  std::vector<int> held;
  for (int t = 0; t < ITEM_TYPE_COUNT; ++t)
    if (policy.canContain(t)) held.push_back(t);
  EXPECT_EQ(held, (std::vector<int>{14, 15, 16, 17, 18, 19, 20, 27, 29}));

  struct Made {
    int code;
    const char* objectType;
  } made[] = {
      {14, "replacement rule"}, {15, "reproduction rule"},  {16, "maintenance feeding rule"},
      {17, "grazing"},          {18, "stocking rate rule"}, {19, "production feeding rule"},
      {20, "haycutting rule"},  {27, "shearing rule"},      {29, "pasture rule"}};
  for (const Made& m : made) {
    auto obj = policy.createNewObj(m.code);
    ASSERT_TRUE(obj) << m.code;
    EXPECT_EQ(obj->ItemCode(), m.code);
    EXPECT_EQ(obj->ObjectType(), m.objectType);
  }
  struct Refused {
    int code;
    const char* message;
  } refused[] = {{2, "Cannot create item: Livestock in createNewItem()"},
                 {22, "Cannot create item: Supplement in createNewItem()"},
                 {123, "Cannot create item: Management rule in createNewItem()"},
                 {55, "Cannot create item: item type 55 in createNewItem()"}};
  for (const Refused& r : refused) {
    try {
      policy.createNewObj(r.code);
      ADD_FAILURE() << r.code << " was made";
    } catch (const FarmSystemError& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
}

// Policies stored before the hay-cutting rule was compulsory, in farm systems of one and two
// paddocks (tests/data/policy_upgrade.sffl).
TEST_F(Manage, HayCuttingUpgradeOfOldPolicies) {
  TGLibrary lib;
  lib.loadFromFile(fstest::dataFile("policy_upgrade.sffl"));
  struct Case {
    const char* farm;
    std::vector<int> before, after;
    bool gains;
  } cases[] = {
      // two paddocks, 0.01: a hay rule goes in before the (last) pasture rule
      {"Two paddocks old", {14, 29, 16, 29, 27}, {14, 29, 16, 20, 29, 27}, true},
      // the same at 0.02 is left alone
      {"Two paddocks current", {14, 29, 16}, {14, 29, 16}, false},
      // no pasture rule: before the last child
      {"Two paddocks no pasture rule", {14, 16}, {14, 20, 16}, true},
      // ungrazed with one paddock also gains one; an empty list gets it appended
      {"Ungrazed empty", {}, {20}, true},
      // grazed, one paddock: an old hay rule goes
      {"One paddock old", {14, 20, 29}, {14, 29}, false},
      // an old policy that has one keeps it
      {"Two paddocks with hay", {20, 29}, {20, 29}, false},
  };
  for (const Case& c : cases) {
    TSownfieldObject* farm = nullptr;
    for (int i = 0; i < lib.childCount(); ++i)
      if (lib.getChildComponent(i)->Name() == c.farm) farm = lib.getChildComponent(i);
    ASSERT_TRUE(farm) << c.farm;
    auto* policy = dynamic_cast<TGManage*>(farm->findFirstObjectOfType(ikManagementPolicy, false));
    ASSERT_TRUE(policy) << c.farm;
    EXPECT_EQ(childTypes(*policy), c.before) << c.farm;
    std::string msg;
    policy->checkStructure(false, msg);
    EXPECT_EQ(childTypes(*policy), c.after) << c.farm;
    if (c.gains) {
      auto* hay =
          dynamic_cast<TGHayCutting*>(policy->findFirstObjectOfType(ikHayCuttingRule, false));
      ASSERT_TRUE(hay) << c.farm;
      EXPECT_EQ(hay->Name(), "Hay Cutting rule");
      EXPECT_FALSE(hay->Empty);
      EXPECT_EQ(hay->Trigger(), "none");
      EXPECT_EQ(hay->StartDay(), 0);
      EXPECT_EQ(hay->FinishDay(), 0);
    }
  }
  // Without a parent nothing is upgraded.
  TGManage loose;
  loose.SetEntClassStr("Ungrazed");
  std::string msg;
  loose.checkStructure(false, msg);
  EXPECT_EQ(loose.childCount(), 0);
}

// The upgrade is part of a check: without a configuration it still runs and raises nothing.
TEST(ManageWithoutConfiguration, UpgradeDoesNotRaise) {
  auto saved = installConfigProvider(nullptr);
  TGLibrary lib;
  lib.loadFromFile(fstest::dataFile("policy_upgrade.sffl"));
  std::string msg;
  EXPECT_NO_THROW(lib.checkStructure(false, msg));
  installConfigProvider(std::move(saved));
  const TSownfieldObject* policy =
      lib.getChildComponent(0)->findFirstObjectOfType(ikManagementPolicy, false);
  auto* hay =
      dynamic_cast<const TGHayCutting*>(policy->findFirstObjectOfType(ikHayCuttingRule, false));
  ASSERT_TRUE(hay);
  EXPECT_EQ(hay->Trigger(), "none");
}

TEST_F(Manage, Texts) {
  Farm farm(entEwe, 2);
  TGManage& p = *farm.policy;
  p.setName("Spring & autumn");
  p.setDescr("x");
  EXPECT_EQ(p.description(), "Management: Spring & autumn\r\nClass: Ewe");
  p.setDescr("Lambing in spring");
  EXPECT_EQ(p.description(),
            "Management: Spring & autumn\r\nClass: Ewe\r\nDescription: Lambing in spring");

  const std::string bare = p.asHTML(false, EnterpriseSet{entEwe});
  EXPECT_EQ(bare,
            "<table class=\"Management policy\">\r\n"
            "<caption><b>Management policy: Spring &amp; autumn</b></caption>\r\n"
            "<tbody>\r\n"
            "<tr>\r<th class=\"row\">Description</th>\r<td>Lambing in spring</td>\r</tr>\r\n"
            "</tbody>\r\n</table>");
  p.Empty = true;
  EXPECT_EQ(p.description(), "");
  EXPECT_EQ(p.asHTML(true, EnterpriseSet{entEwe}), "<b>Management policy</b> not initialised.");
}

TEST_F(Manage, HtmlListsRulesInItsOwnOrder) {
  Farm farm(entEwe, 2);
  farm.policy->setName("Management policy");
  // Made in an order unlike the table's.
  farm.rule<TGGrazing>(17);
  farm.rule<TSownfieldObject>(29);
  auto* feedB = farm.rule<TGProdFeed>(19, "Feed B");
  farm.rule<TSownfieldObject>(16);
  farm.rule<TSownfieldObject>(20);
  farm.rule<TSownfieldObject>(15);
  farm.rule<TSownfieldObject>(14);
  farm.rule<TSownfieldObject>(27);
  farm.rule<TSownfieldObject>(18);
  auto* feedC = farm.rule<TGProdFeed>(19, "Feed C");
  ASSERT_TRUE(feedB && feedC);

  const std::string html = farm.policy->asHTML(true, EnterpriseSet{entEwe});
  EXPECT_TRUE(contains(html, "<caption><b>Management policy</b></caption>"));
  const std::vector<std::string> marks = {
      "<th class=\"row\">Stocking rate</th>\r<td>",
      "<th class=\"row\">Shearing date</th>\r<td><table class=\"shearing\">",
      "<th class=\"row\">Replacement rule</th>\r<td>",
      "<td colspan=\"2\"><table class=\"reproduction\">",
      "<td colspan=\"2\">" +
          farm.policy->findFirstObjectOfType(ikHayCuttingRule, false)->asHTML(true),
      "<td colspan=\"2\">" +
          dynamic_cast<TGMultiClass*>(farm.policy->findFirstObjectOfType(ikMaintFeedingRule, false))
              ->asHTML(true, EnterpriseSet{entEwe}),
      "<td colspan=\"2\">" + feedB->asHTML(true, EnterpriseSet{entEwe}),
      "<td colspan=\"2\">" + feedC->asHTML(true, EnterpriseSet{entEwe}),
      "<td colspan=\"2\">" + farm.policy->findFirstObjectOfType(ikPastureRule, false)->asHTML(true),
  };
  std::size_t at = 0;
  for (const std::string& m : marks) {
    const std::size_t found = html.find(m, at);
    ASSERT_NE(found, std::string::npos) << m;
    at = found + 1;
  }
  // The grazing rule comes last, once its paddock copies have been taken from the property.
  auto* grazing =
      dynamic_cast<TGGrazing*>(farm.policy->findFirstObjectOfType(ikGrazingRule, false));
  EXPECT_EQ(grazing->GrazePaddocks().size(), 2u);
  const std::size_t g =
      html.find("<td colspan=\"2\">" + grazing->asHTML(true, EnterpriseSet{entEwe}));
  EXPECT_NE(g, std::string::npos);
  EXPECT_GT(g, at);
  EXPECT_TRUE(html.ends_with("</tbody>\r\n</table>"));
}

// -- key dates -----------------------------------------------------------------------------------

TEST_F(Manage, BirthDatesFromMating) {
  struct Case {
    TEnterprise e;
    TPackedDate mating, birth;
  } cases[] = {
      {entBeefCow, dm(1, 1), dm(11, 10)},    // 284 days
      {entEwe, dm(1, 2), dm(29, 6)},         // 149 days over a 29-day February
      {entEweWether, dm(1, 11), dm(29, 3)},  // over the year's end
  };
  for (const Case& c : cases) {
    cfg->set(c.e, 1405, 1);  // replacements bred on the farm
    Farm farm(c.e, 1);
    auto* repro = farm.rule<TGReproduction>(15);
    repro->setMateDay(c.mating);
    repro->setWeanDay(dm(1, 12));
    TDateInfo info;
    farm.policy->GetDateInfo(info);
    EXPECT_EQ(info.dtMating, c.mating);
    EXPECT_EQ(info.dtWeaning, dm(1, 12));
    EXPECT_EQ(info.dtBirth[1], c.birth) << dateToText(info.dtBirth[1]);
    EXPECT_EQ(info.dtBirth[2], c.birth);
    // The home-bred first group is born with the young.
    EXPECT_EQ(info.dtBirth[0], c.birth);
  }
}

TEST_F(Manage, ReplacementAndSales) {
  Farm farm(entEweWether, 1);
  auto* rep = farm.rule<TGReplacement>(14);
  rep->setReplaceGroups(2);
  rep->setReplaceDay(1, dm(15, 4));
  rep->setSellFirstDay(1, dm(1, 2));
  rep->setSellLastDay(1, dm(28, 2));
  rep->setReplaceDay(2, dm(20, 5));
  rep->setSellFirstDay(2, dm(1, 3));
  rep->setSellLastDay(2, 0);
  // Bought at 20 months: born 8 months before the replacement day.
  rep->setPurchase(1, true);
  rep->setReplaceAge(1, 20);
  auto* repro = farm.rule<TGReproduction>(15);
  repro->setSaleFirstDay(1, dm(10, 1));
  repro->setSaleLastDay(1, dm(20, 1));
  repro->setSaleFirstDay(2, dm(5, 2));
  repro->setSaleLastDay(2, dm(25, 2));

  TDateInfo info;
  farm.policy->GetDateInfo(info);
  EXPECT_EQ(info.dtReplacement[0], dm(15, 4));
  EXPECT_EQ(info.dtReplacement[1], dm(20, 5));
  EXPECT_EQ(info.dtReplacement[2], 0);
  EXPECT_EQ(info.dtSale[0][0].startDate, dm(1, 2));
  EXPECT_EQ(info.dtSale[0][0].endDate, dm(28, 2));
  // Rows 2 and 3 carry the young-stock sales in their first column, the groups elsewhere.
  EXPECT_EQ(info.dtSale[1][0].startDate, dm(10, 1));
  EXPECT_EQ(info.dtSale[1][0].endDate, dm(20, 1));
  EXPECT_EQ(info.dtSale[2][0].startDate, dm(5, 2));
  EXPECT_EQ(info.dtSale[2][0].endDate, dm(25, 2));
  EXPECT_EQ(info.dtSale[1][1].startDate, dm(1, 3));
  EXPECT_EQ(info.dtSale[2][1].startDate, dm(1, 3));
  // The wethers sell from 1 Mar; no last day means the same day.
  EXPECT_EQ(info.dtSale[3][0].startDate, dm(1, 3));
  EXPECT_EQ(info.dtSale[3][0].endDate, dm(1, 3));
  EXPECT_EQ(info.dtBirth[0], dm(15, 8));
}

TEST_F(Manage, ReplacementGroupsBeyondSixArePassedOver) {
  Farm farm(entWether, 1);
  auto* rep = farm.rule<TGReplacement>(14);
  rep->setReplaceGroups(9);
  for (int g = 1; g <= 9; ++g) {
    rep->setReplaceDay(g, dm(g, 5));
    rep->setSellFirstDay(g, dm(g, 6));
  }
  TDateInfo info;
  farm.policy->GetDateInfo(info);
  EXPECT_EQ(info.dtReplacement[5], dm(6, 5));
  EXPECT_EQ(info.dtSale[2][5].startDate, dm(6, 6));
  // The next fields are untouched by the extra groups.
  EXPECT_EQ(info.dtMating, 0);
  EXPECT_EQ(info.dtBirth[0], dm(1, 5));  // bought at 0 months: born on group 1's replacement day
}

TEST_F(Manage, MissingRulesTakeClassDefaults) {
  // Attributes (days after 31 Dec) of the class defaults the stand-in rules are made with.
  cfg->set(entEwe, 1500, 32);   // mating 1 Feb
  cfg->set(entEwe, 1503, 245);  // weaning 1 Sep
  cfg->set(entEwe, 2100, 306);  // shearing 1 Nov
  cfg->set(entEwe, 2101, 336);  // weaners 1 Dec
  cfg->set(entEwe, 1400, 60);   // sale of the ewes 29 Feb
  Farm farm(entEwe, 1);
  TDateInfo info;
  farm.policy->GetDateInfo(info);
  EXPECT_EQ(info.dtMating, dm(1, 2));
  EXPECT_EQ(info.dtWeaning, dm(1, 9));
  EXPECT_EQ(info.dtBirth[1], dm(29, 6));
  EXPECT_EQ(info.dtSale[0][0].startDate, dm(29, 2));
  EXPECT_EQ(info.dtShearing[0], dm(1, 11));
  EXPECT_EQ(info.dtShearing[1], dm(1, 12));
  EXPECT_EQ(info.dtShearing[2], dm(1, 12));
  EXPECT_EQ(info.dtShearing[3], dm(1, 11));
  // No feeding or grazing rule: 1 Jan stands for each group and rotation.
  for (const auto& group : info.dtMaintFeed) {
    EXPECT_EQ(group[0], dm(1, 1));
    EXPECT_EQ(group[1], 0);
  }
  for (const auto& animal : info.dtRotation)
    for (const auto& age : animal) {
      EXPECT_EQ(age[0], dm(1, 1));
      EXPECT_EQ(age[1], 0);
    }
  // The stand-in rules are not left behind in the policy.
  EXPECT_EQ(farm.policy->childCount(), 0);
}

TEST_F(Manage, ShearingOfLambsIsTheWeanerDay) {
  Farm farm(entLamb, 1);
  auto* s = farm.rule<TGShearing>(27);
  s->setShearingDate(dm(1, 10));
  s->setWeanerShearing(dm(5, 11));
  s->setWetherShearing(dm(9, 9));
  TDateInfo info;
  farm.policy->GetDateInfo(info);
  EXPECT_EQ(info.dtShearing[0], dm(5, 11));
  EXPECT_EQ(info.dtShearing[1], dm(5, 11));
  EXPECT_EQ(info.dtShearing[3], dm(9, 9));
  // Lambs have no dams of their own: no mating, no reproduction stand-in.
  EXPECT_EQ(info.dtMating, 0);
}

TEST_F(Manage, ProductionFeedingPositions) {
  Farm farm(entSteer, 1);
  struct Rule {
    TProdnFeedingType kind;
    double amount;
    TPackedDate start, finish;
  } rules[] = {{pfFixed, 0, dm(1, 3), dm(1, 4)},
               {pfControlled, 0, dm(2, 5), dm(2, 6)},
               {pfControlled, 300, dm(3, 7), dm(3, 8)},
               {pfFixed, 2, dm(4, 9), dm(4, 10)}};  // a fourth has no place
  for (const Rule& r : rules) {
    auto* p = farm.rule<TGProdFeed>(19);
    p->setKind(r.kind);
    p->setAmountOrWeight(r.amount);
    p->setStartDate(r.start);
    p->setFinishDate(r.finish);
  }
  TDateInfo info;
  farm.policy->GetDateInfo(info);
  EXPECT_EQ(info.dtProdFeed[0].startDate, 0);
  EXPECT_EQ(info.dtProdFeed[0].endDate, 0);
  EXPECT_EQ(info.dtProdFeed[1].startDate, dm(2, 5));
  EXPECT_EQ(info.dtProdFeed[1].endDate, dm(2, 6));
  EXPECT_EQ(info.dtProdFeed[2].startDate, dm(3, 7));
  EXPECT_EQ(info.dtProdFeed[2].endDate, dm(3, 8));
}

TEST_F(Manage, FeedingRotationsHayAndPastureDates) {
  Farm farm(entWether, 2);
  auto* maint = farm.rule<TGMaintFeeding>(16);
  // More groups and seasons than the record holds: the extra ones are passed over.
  maint->setRuleCount(7);
  for (int g = 1; g <= 7; ++g) {
    maint->setScheduleCount(g, 8);
    for (int j = 1; j <= 8; ++j) maint->setScheduleStart(g, j, dm(g, j));
  }
  auto* graze = farm.rule<TGGrazing>(17);
  graze->setAnimalTypeCount(1);
  graze->setAgeClassCount(1, 2);
  graze->setPhaseCount(1, 2, 12);
  for (int k = 1; k <= 12; ++k) graze->setPhaseStartDay(1, 2, k, dm(k, k));
  auto* hay = farm.rule<TGHayCutting>(20);
  hay->setStartDay(dm(1, 10));
  hay->setFinishDay(dm(15, 12));
  auto* pasture = farm.rule<TGPastureManage>(29);
  pasture->setIrrig_Paddocks(1);
  pasture->setIrrig_StartDOY(dm(1, 11));
  pasture->setIrrig_EndDOY(dm(31, 3));

  TDateInfo info;
  farm.policy->GetDateInfo(info);
  EXPECT_EQ(info.dtMaintFeed[0][0], dm(1, 1));
  EXPECT_EQ(info.dtMaintFeed[2][3], dm(3, 4));
  EXPECT_EQ(info.dtMaintFeed[4][5], dm(5, 6));
  EXPECT_EQ(info.dtRotation[0][1][0], dm(1, 1));
  EXPECT_EQ(info.dtRotation[0][1][9], dm(10, 10));
  // Age class 1 has no phases: 1 Jan only; age classes the rule lacks likewise.
  EXPECT_EQ(info.dtRotation[0][0][0], dm(1, 1));
  EXPECT_EQ(info.dtRotation[3][3][0], dm(1, 1));
  EXPECT_EQ(info.dtHayCutting.startDate, dm(1, 10));
  EXPECT_EQ(info.dtHayCutting.endDate, dm(15, 12));
  EXPECT_EQ(info.dtIrrig.startDate, dm(1, 11));
  EXPECT_EQ(info.dtIrrig.endDate, dm(31, 3));
  EXPECT_EQ(info.dtReSow, 0);

  pasture->setIrrig_Paddocks(0);
  farm.policy->GetDateInfo(info);
  EXPECT_EQ(info.dtIrrig.startDate, 0);
}

TEST_F(Manage, UngrazedPolicyUsesNoStockRules) {
  Farm farm(entUngrazed, 1);
  auto* hay = farm.rule<TGHayCutting>(20);
  hay->setStartDay(dm(1, 11));
  hay->setFinishDay(dm(1, 12));
  // A stray reproduction rule of a policy that is not grazed is not read.
  auto* repro =
      dynamic_cast<TGReproduction*>(farm.policy->addChildObj(std::make_unique<TGReproduction>()));
  repro->SetEntClassStr("Ewe");
  repro->setMateDay(dm(1, 2));
  TDateInfo info;
  farm.policy->GetDateInfo(info);
  EXPECT_EQ(info.dtHayCutting.startDate, dm(1, 11));
  EXPECT_EQ(info.dtMating, 0);
  EXPECT_EQ(info.dtBirth[1], 0);
  EXPECT_EQ(info.dtMaintFeed[0][0], 0);
  EXPECT_EQ(info.dtRotation[0][0][0], 0);
}

}  // namespace
}  // namespace vdn
