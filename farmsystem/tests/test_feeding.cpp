// The supplement object, the maintenance- and production-feeding rules, the hay-cutting and
// shearing rules: defaults through a known configuration, version upgrades and their texts.
#include <gtest/gtest.h>

#include "farmsystem/ghaycut.h"
#include "farmsystem/gmaintfeed.h"
#include "farmsystem/gprodfeed.h"
#include "farmsystem/gshearing.h"
#include "farmsystem/gsupplement.h"
#include "farmsystem/params/sfbconfig.h"
#include "storedxml.h"
#include "testconfig.h"

#include <cmath>
#include <map>
#include <regex>

namespace vdn {
namespace {

// Substring test used by the HTML and text checks below.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A configuration holding exactly the attributes a test gives it.
class Feeding : public fstest::TConfigFixture {
 protected:
  // Sets the configuration's default bounds to 0 and 1000 and both paths to /tmp. Attributes that
  // a test needs are then added with cfg->set.
  void prepare(fstest::TTestConfig& c) override {
    c.defaultMin = 0.0f;
    c.defaultMax = 1000.0f;
    c.projectPath = c.commonDir = "/tmp";
  }
};

using fstest::restored;
using fstest::without;

// ---- supplement object ----

void setIngredient(TGSupplement& s, int i, const char* name, double amount, double dm, double dmd,
                   bool rough = false) {
  // Crude protein, degradability and ME are the same for every ingredient. Only the amount, dry
  // matter, digestibility and roughage flag vary between calls.
  s.setIngName(i, name);
  s.setIngAmount(i, amount);
  s.setIngDMContent(i, dm);
  s.setIngDMD(i, dmd);
  s.setIngRoughage(i, rough);
  s.setIngCPConc(i, 0.1);
  s.setIngProtDg(i, 0.7);
  s.setIngMEContent(i, 10.0);
}

TEST_F(Feeding, SupplementIngredientsAndOverallMix) {
  TGSupplement s;
  EXPECT_EQ(s.Count(), 0);
  s.setName("Winter mix");
  EXPECT_EQ(s.description(), "Supplement: Winter mix\r\n");
  EXPECT_EQ(s.asHTML(true),
            "<table class=\"supplement\">\r\n<caption><b>Supplement: Winter "
            "mix</b></caption>\r\n<tbody>\r\n"
            "</tbody>\r\n</table>");

  // With one ingredient there is no Overall mix column. The description cell spans 1 column and
  // the blank cell spans 2.
  s.setCount(1);
  setIngredient(s, 1, "Oats", 1.0, 0.9, 0.7);
  s.setDescr("For the ewes");
  std::string html = s.asHTML(true);
  EXPECT_FALSE(has(html, "Overall mix"));
  EXPECT_TRUE(has(html, "<td colspan=\"1\">For the ewes</td>"));
  EXPECT_TRUE(has(html, "<td colspan=\"2\">&nbsp;</td>"));
  // Growing the count gives the new ingredients an amount of 0.
  s.setCount(3);
  EXPECT_DOUBLE_EQ(s.IngAmount(2), 0.0);
  EXPECT_DOUBLE_EQ(s.IngAmount(3), 0.0);
  // A negative count is ignored, and the count stays at 3.
  s.setCount(-1);
  EXPECT_EQ(s.Count(), 3);
  setIngredient(s, 1, "A", 0.5, 0.9, 0.8);
  setIngredient(s, 2, "B", 0.25, 0.9, 0.8);
  setIngredient(s, 3, "C", 0.25, 0.3, 0.4);
  TSupplement mix;
  // Dry matter weighted by amount: 0.5×0.9 + 0.25×0.9 + 0.25×0.3 = 0.45 + 0.225 + 0.075 = 0.75.
  s.overallMix(mix);
  EXPECT_NEAR(mix.DM_Propn, 0.75, 1e-6);
  // dry matter 0.675 of A and B against 0.075 of C
  EXPECT_NEAR(mix.DM_Digestibility, (0.675 * 0.8 + 0.075 * 0.4) / 0.75, 1e-6);
  html = s.asHTML(true);
  EXPECT_TRUE(has(html, "<th class=\"col\" style=\"border-width: 1px;\">Overall mix</th>"));
  // Three ingredient columns plus the overall mix make the description span 4.
  EXPECT_TRUE(has(html, "<td colspan=\"4\">For the ewes</td>"));
  EXPECT_TRUE(
      has(html,
          "<tr>\r<th class=\"row\">Dry matter content (%)</th>\r<td style=\"text-align: center;\"> "
          "90</td>\r"
          "<td style=\"text-align: center;\"> 90</td>\r<td style=\"text-align: center;\"> 30</td>\r"
          "<td style=\"text-align: center;\"> 75</td>\r</tr>"));
  EXPECT_TRUE(has(html, "<td style=\"text-align: center;\">100</td>\r</tr>"));
  EXPECT_TRUE(has(html, "<td style=\"text-align: center;\">10.0</td>"));
  // Amounts are shown as whole percentages padded to three characters, so 0.5 reads "  50%".
  EXPECT_EQ(
      s.description(),
      "Supplement: Winter mix\r\nDescription:For the ewes\r\n\r\nA:  50%\r\nB:  25%\r\nC:  25%");

  // Two ingredients 0.6 and 0.4 mix as 0.6 of the first.
  TGSupplement two;
  two.setCount(2);
  setIngredient(two, 1, "A", 0.6, 0.9, 0.8, true);
  setIngredient(two, 2, "B", 0.4, 0.3, 0.4);
  TSupplement a, b, want, got;
  two.copyTo(&a, 1);
  two.copyTo(&b, 2);
  // The reference mix takes 0.6 of a. Its dry matter is 0.6×0.9 + 0.4×0.3 = 0.54 + 0.12 = 0.66.
  // Only the first ingredient is roughage, yet the mix is expected to count as roughage.
  want.Mix(a, b, 0.6f);
  two.overallMix(got);
  EXPECT_NEAR(got.DM_Propn, 0.66, 1e-6);
  EXPECT_TRUE(got.isSameAs(want) || std::fabs(got.DM_Digestibility - want.DM_Digestibility) < 1e-6);
  EXPECT_TRUE(got.bRoughage);

  // An ingredient without amount leaves the running mix as it is.
  two.setIngAmount(2, 0.0);
  two.overallMix(got);
  EXPECT_NEAR(got.DM_Propn, 0.9, 1e-6);

  // Index 0 returns nullptr, while an index past the count of 3 throws. The two out-of-range sides
  // are handled differently.
  EXPECT_EQ(s.Ingredient(0), nullptr);
  EXPECT_THROW(s.Ingredient(4), std::out_of_range);
}

TEST_F(Feeding, SupplementCopiesValuesButNotCostOrAmount) {
  TGSupplement s;
  s.setCount(2);
  setIngredient(s, 1, "Lupins", 0.7, 0.9, 0.85);
  s.setIngCost(1, 300.0);
  s.setIngPConc(1, 0.003);
  s.setIngSConc(1, 0.0025);
  s.setIngEEConc(1, 0.05);
  s.setIngADIP2CP(1, 0.04);
  s.setIngAshAlk(1, 0.2);
  s.setIngMaxPassage(1, 0.08);
  s.setIngAmount(2, 0.3);
  s.setIngCost(2, 50.0);
  TSupplement t;
  // The translation set on t before the copy is still there after copyTo, so copyTo writes the
  // ingredient values without clearing the target's translations.
  t.addTranslation("es", "Altramuces");
  // copyTo returns its target. Given a null target, it returns null and writes nothing.
  ASSERT_EQ(s.copyTo(&t, 1), &t);
  EXPECT_EQ(s.copyTo(nullptr, 1), nullptr);
  EXPECT_EQ(t.sName, "Lupins");
  EXPECT_FLOAT_EQ(t.Phosphorus, 0.003f);
  EXPECT_FLOAT_EQ(t.MaxPassage, 0.08f);
  EXPECT_EQ(t.Translations().size(), 1u);
  // Ingredient 2 takes the name and quality values from t, but keeps its own amount (0.3) and cost
  // (50). The null copyFrom that follows leaves it unchanged.
  s.copyFrom(&t, 2);
  s.copyFrom(nullptr, 2);
  EXPECT_EQ(s.IngName(2), "Lupins");
  EXPECT_NEAR(s.IngDMD(2), 0.85, 1e-6);
  EXPECT_NEAR(s.IngSConc(2), 0.0025, 1e-7);
  EXPECT_NEAR(s.IngADIP2CP(2), 0.04, 1e-7);
  EXPECT_NEAR(s.IngAshAlk(2), 0.2, 1e-7);
  EXPECT_NEAR(s.IngEEConc(2), 0.05, 1e-7);
  EXPECT_DOUBLE_EQ(s.IngAmount(2), 0.3);
  EXPECT_DOUBLE_EQ(s.IngCost(2), 50.0);
  s.setRationChoice(rcIncStored);
  EXPECT_EQ(s.RationChoice(), rcIncStored);
}

// ---- maintenance feeding ----

TEST_F(Feeding, MaintenanceDefaultsAndSeasons) {
  TGMaintFeeding m;
  // Two rules come from the defaults. Queries past the existing rules or schedules return 0,
  // nullptr or a bare header rather than throwing.
  m.setToDefault();
  EXPECT_EQ(m.RuleCount(), 2);
  EXPECT_EQ(m.ScheduleCount(1), 1);
  EXPECT_EQ(m.ScheduleStart(2, 1), packDate(1, 1, 0));
  EXPECT_TRUE(m.RuleReturnGreen(1));
  EXPECT_EQ(m.ScheduleCount(4), 0);
  EXPECT_EQ(m.ScheduleStart(1, 2), 0);
  EXPECT_EQ(m.GetRule(3), nullptr);
  EXPECT_EQ(m.ruleText(4), "Feed in  paddock, applying the rule:");
  EXPECT_EQ(m.ruleText(1),
            "Feed in  paddock, applying the rule:<br />If animal condition falls to 1.0 during  1 "
            "Jan to 31 Dec "
            "feed to maintain  condition of the thinnest animals");

  // A second schedule from 1 Jul makes the first one end on 30 Jun, the day before. The second
  // runs to 31 Dec.
  m.setScheduleCount(1, 2);
  m.setScheduleStart(1, 2, packDate(1, 7, 0));
  m.setScheduleLowestCS(1, 2, 0.7);
  m.setScheduleLowestWt(1, 2, 0.8);
  m.setScheduleFlockCS(1, 2, 0.8);
  m.setScheduleFlockWt(1, 2, 0.75);
  // Moving rule 1 to the feedlot and setting its DM limits adds the "Or feed whenever" clause to
  // the text, using the 800 and 1500 given here.
  m.setRuleFeedlot(1, 1);
  m.setRuleFeedingDM(1, 800);
  m.setRuleReturnDM(1, 1500);
  m.setRuleFeedingGreen(1, true);
  m.setRuleReturnGreen(1, false);
  EXPECT_EQ(m.ruleText(1),
            "Feed in  feedlot, applying the rules:"
            "<br />If animal condition falls to 1.0 during  1 Jan to 30 Jun feed to maintain  "
            "condition of the thinnest animals"
            "<br />If animal condition falls to 1.7 during  1 Jul to 31 Dec feed to maintain  "
            "weight of the thinnest animals"
            "<br />Or feed whenever green DM drops below   800 kg/ha and return when total DM "
            "reaches  1500 kg/ha");
  m.setScheduleFlockWt(1, 1, 1.0);
  EXPECT_TRUE(
      has(m.ruleText(1),
          "falls to 3.0 during  1 Jan to 30 Jun feed to maintain  weight of average animals"));
}

TEST_F(Feeding, MaintenanceGroupsShown) {
  TGMaintFeeding m;
  m.setToDefault();
  // Ten rules, so that the HTML has a rule for every group that the enterprise sets can show.
  m.setRuleCount(10);
  struct Case {
    EnterpriseSet set;
    bool female, male, youngF, youngM, weaner;
  } cases[] = {
      {{entEwe}, true, false, true, true, true},
      {{entSteer}, false, true, false, true, true},
      {{entLamb}, false, false, true, true, true},
      {{entUngrazed, entHayCut}, false, false, false, false, false},
      {{entWether, entBeefCow}, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    const std::string html = m.asHTML(false, c.set);
    EXPECT_EQ(has(html, "Mature Females"), c.female);
    EXPECT_EQ(has(html, "Mature Males"), c.male);
    EXPECT_EQ(has(html, "Immature Females"), c.youngF);
    EXPECT_EQ(has(html, "Immature Males"), c.youngM);
    EXPECT_EQ(has(html, "<tr><th class=\"row\" colspan=\"2\">Weaner flock/herd</th></tr>"),
              c.weaner);
    EXPECT_EQ(has(html, "Main flock/herd"), c.female || c.male || c.youngF || c.youngM);
  }
  // A class-bound parent decides, whatever set is asked for.
  TGProdFeed parent;
  parent.setEntClass(entSteer);
  m.setParent(&parent);
  const std::string html = m.asHTML(false, EnterpriseSet{entEwe});
  EXPECT_FALSE(has(html, "Mature Females"));
  EXPECT_TRUE(has(html, "Mature Males"));
  EXPECT_FALSE(has(html, "Immature Females"));
  EXPECT_TRUE(has(html, "Immature Males"));
  EXPECT_TRUE(has(html, "Weaners"));
  m.setParent(nullptr);

  // A supplement child appears in the HTML only when the first argument is true.
  m.createChildObj(ikSupplement, false, "Feed", false);
  EXPECT_TRUE(has(m.asHTML(true, EnterpriseSet{entEwe}),
                  "<th class=\"row\">Supplement</th>\r<td><table class=\"supplement\">"));
  EXPECT_FALSE(has(m.asHTML(false, EnterpriseSet{entEwe}), "class=\"supplement\""));
  try {
    m.createNewObj(7);
    FAIL();
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Cannot create item: Paddock in createNewItem()");
  }
  EXPECT_TRUE(m.canContain(ikSupplement));
  EXPECT_FALSE(m.canContain(ikProdFeedingRule));
  // An Empty rule gives the not-initialised line in HTML and an empty description.
  m.Empty = true;
  EXPECT_EQ(m.asHTML(false, EnterpriseSet::all()),
            "<b>Maintenance Feeding rule</b> not initialised.");
  EXPECT_EQ(m.description(), "");
}

TEST_F(Feeding, MaintenanceUpgradeFromFiveRules) {
  TGMaintFeeding old;
  // Five rules whose feeding DM and lowest condition score differ, so the test can trace where
  // each one lands after the upgrade.
  old.setRuleCount(5);
  for (int i = 1; i <= 5; ++i) {
    old.setScheduleCount(i, 1);
    old.setScheduleLowestCS(i, 1, 0.5 + 0.1 * i);
    old.setRuleFeedingDM(i, 100.0 * i);
  }
  old.SetValidClasses(0);
  const std::string cls = "<init name=\"class\" kind=\"string\"><val>Ewe</val></init>";
  TGMaintFeeding m;
  // Stored as version 0.05, with an Ewe class and without valid_classes. The five rules load into
  // slots 6 to 10 of ten, and the rule becomes valid for every grazed class but not hay cutting.
  m.loadFromXML(without(restored(old, "0.05", cls), "valid_classes"));
  ASSERT_EQ(m.RuleCount(), 10);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_DOUBLE_EQ(m.RuleFeedingDM(5 + k), 100.0 * k) << k;
    EXPECT_DOUBLE_EQ(m.ScheduleLowestCS(5 + k, 1), 0.5 + 0.1 * k) << k;
  }
  for (TEnterprise e : {entEwe, entWether, entEweWether, entSteer, entBeefCow, entLamb})
    EXPECT_TRUE(m.validForClass(e)) << e;
  EXPECT_FALSE(m.validForClass(entHayCut));

  TGMaintFeeding current;
  // Stored as 0.1, the rules stay five. The valid classes stored as 0 are kept, so Ewe is not
  // valid.
  current.loadFromXML(restored(old, "0.1"));
  EXPECT_EQ(current.RuleCount(), 5);
  EXPECT_FALSE(current.validForClass(entEwe));
}

// ---- production feeding ----

TEST_F(Feeding, ProductionRuleTexts) {
  TGProdFeed p;
  p.setEntClass(entWether);
  EXPECT_EQ(p.Kind(), pfFixed);
  EXPECT_EQ(p.StartDateStr(), "1 Jan");
  EXPECT_EQ(p.FinishDateStr(), "31 Dec");
  EXPECT_TRUE(p.ReturnGreen());
  p.createChildObj(ikSupplement, false, "Feed", false);
  EXPECT_TRUE(has(p.description(), "\r\n\r\nNo feeding."));
  EXPECT_EQ(p.ruleText(), "none");
  EXPECT_FALSE(has(p.asHTML(true, EnterpriseSet::all()), "Supplement"));

  // A stored kind of 0 reads as pfFixed, and pfAdLib is written back as 3. The stored numbers
  // differ from the order of the enum.
  TSownfieldObject::setIntValue(p.field("kind"), 0);
  EXPECT_EQ(p.Kind(), pfFixed);
  p.setKind(pfAdLib);
  EXPECT_EQ(TSownfieldObject::getIntValue(p.field("kind")), 3);

  p.setKind(pfFixed);
  p.setPlace(flFeedLot);
  p.setAmountOrWeight(0.5);
  // The amount is shown with two decimals, padded to five characters (" 0.50").
  EXPECT_EQ(p.ruleText(),
            "Fixed amount of  0.50 kg/d to All Stock in Feedlot from 1 Jan to 31 Dec");
  EXPECT_TRUE(
      has(p.description(),
          "Fixed amount: 0.5 kg/head\r\nTo: All Stock\r\nIn: Feedlot\r\nFrom: 1 Jan to 31 Dec"));
  EXPECT_TRUE(has(p.asHTML(true, EnterpriseSet::all()), "<th class=\"row\">Supplement</th>"));

  p.setKind(pfControlled);
  p.setAmountOrWeight(450);
  p.setFinishDate(packDate(30, 6, 0));
  EXPECT_EQ(p.ruleText(), "Target, from 1 Jan to read 450.0 kg on 30 Jun");
  EXPECT_TRUE(has(p.description(), "Target live weight: 450 kg\r\nOn: 30 Jun"));

  // The HTML rule text escapes < and >, while the plain description keeps them as they are.
  p.setKind(pfAdLib);
  p.setPlace(flShed);
  p.setFeedingDM(600);
  p.setReturnDM(1200);
  EXPECT_EQ(p.ruleText(),
            "<i>Ad libitum</i>, in Shed (always) from 1 Jan to 30 Jun<br />Start feeding when "
            "available total DM &lt;  600 kg/ha"
            "<br />End feeding when available green DM &gt; 1200 kg/ha");
  EXPECT_TRUE(has(p.description(),
                  "Start feeding when available total DM <  600 kg/ha\r\nEnd feeding when "
                  "available green DM > 1200 kg/ha"));
  p.setDescr("x");
  EXPECT_FALSE(has(p.asHTML(false, EnterpriseSet::all()), "Description"));
  p.setDescr("Finishing");
  EXPECT_TRUE(has(p.asHTML(false, EnterpriseSet::all()),
                  "<th class=\"row\">Description </th>\r<td>Finishing</td>"));
  // A stored kind beyond the three feeding kinds feeds nothing.
  for (int stored : {4, 9}) {
    TSownfieldObject::setIntValue(p.field("kind"), stored);
    EXPECT_TRUE(has(p.description(), "\r\n\r\nNo feeding.")) << stored;
    EXPECT_FALSE(has(p.description(), "Start feeding")) << stored;
    EXPECT_EQ(p.ruleText(), "none") << stored;
    EXPECT_FALSE(has(p.asHTML(true, EnterpriseSet::all()), "Supplement")) << stored;
  }
  // This code cannot be created under a production rule, so it raises FarmSystemError.
  EXPECT_THROW(p.createNewObj(16), FarmSystemError);
}

// ---- hay cutting ----

TEST_F(Feeding, HayCuttingDefaultsAndPolicies) {
  // Day-month dates count 29 February: day 320 is 15 November.
  const float values[] = {320, 320, 1, 0, 0, 30, 50, 0, 0.1f, 0.85f, 0.7f, 500};
  // The array fills attributes 2000 to 2011 in order. The expectations below show which defaults
  // they feed: for example, 50 gives the cutting height and 500 the abort level.
  for (int k = 0; k < 12; ++k) cfg->set(entHayCut, 2000 + k, values[k]);
  TGHayCutting h;
  h.setToDefault();
  EXPECT_EQ(h.StartDay(), packDate(15, 11, 0));
  EXPECT_EQ(TSownfieldObject::getStrValue(h.field("start")), "15 Nov");
  EXPECT_EQ(h.Trigger(), "time");
  EXPECT_TRUE(h.CutAtStart());
  EXPECT_FALSE(h.CutAtFinish());
  EXPECT_DOUBLE_EQ(h.CuttingHeight(), 50.0);
  EXPECT_NEAR(h.Efficiency(), 0.7, 1e-6);
  EXPECT_NEAR(h.DMContent(), 0.85, 1e-6);
  EXPECT_DOUBLE_EQ(h.AbortLevel(), 500.0);
  // Start and finish are both day 320, so the policy is to cut once per year.
  EXPECT_EQ(h.cuttingPolicy(), 1);
  std::string html = h.asHTML(false);
  EXPECT_TRUE(has(html,
                  "<tr>\r<th class=\"row\">Cutting Policy</th>\r<td class=\"value\" "
                  "style=\"text-align: left;\">"
                  "Cut once per year</td>\r<td class=\"units\">&nbsp</td>\r</tr>"));
  EXPECT_TRUE(
      has(html, ">Cut on</th>\r<td class=\"value\" style=\"text-align: left;\">15 Nov</td>"));
  EXPECT_FALSE(has(html, "Cut every"));
  EXPECT_TRUE(has(html,
                  "<tr>\r<th class=\"row\">Cutting height</th>\r<td class=\"value\">50.0</td>\r<td "
                  "class=\"units\">mm</td>\r</tr>"));
  EXPECT_TRUE(has(html, ">Proportion gathered</th>\r<td class=\"value\">70.0</td>"));
  EXPECT_TRUE(has(html, ">Loss of DMD during activities</th>\r<td class=\"value\">10.00</td>"));
  EXPECT_TRUE(has(html, "<tr><th colspan=\"3\">Conservation</th></tr>"));
  EXPECT_FALSE(has(html, "<tr><th colspan=\"3\">Storage</th></tr>"));

  // A finish later than the start, with a trigger level of 30, turns the policy into cutting every
  // 30 days until 15 Jan.
  h.setFinishDay(packDate(15, 1, 0));
  h.setTriggerLevel(30);
  html = h.asHTML(false);
  EXPECT_TRUE(has(html, "Cut regularly"));
  EXPECT_TRUE(
      has(html, ">Cut every</th>\r<td class=\"value\" style=\"text-align: left;\">30 days</td>"));
  EXPECT_TRUE(
      has(html, ">Cut until</th>\r<td class=\"value\" style=\"text-align: left;\">15 Jan</td>"));

  const struct {
    double level;
    const char* text;
  } rounding[] = {
      {500.4, "500 degree days"}, {500.5, "500 degree days"}, {501.5, "502 degree days"}};
  h.setTrigger("dd");
  for (const auto& r : rounding) {
    h.setTriggerLevel(r.level);
    EXPECT_TRUE(has(h.asHTML(false), std::string("left;\">") + r.text + "<")) << r.level;
  }

  h.setTrigger("ddm");
  h.setTriggerLevel(2500);
  h.setDoConserve(true);
  h.setSellSurplusDay(packDate(1, 6, 0));
  html = h.asHTML(false);
  EXPECT_TRUE(has(
      html,
      ">Cut between</th>\r<td class=\"value\" style=\"text-align: left;\">15 Nov and 15 Jan</td>"));
  EXPECT_TRUE(has(html, ">DDM yield exceeds 2500kg/ha</td>"));
  EXPECT_TRUE(has(
      html,
      ">Always cut on first day</th>\r<td class=\"value\" style=\"text-align: left;\">Yes</td>"));
  EXPECT_TRUE(has(html, "<tr><th colspan=\"3\">Storage</th></tr>"));
  EXPECT_TRUE(has(html,
                  ">Residual amount to keep</th>\r<td class=\"value\">0.00</td>\r<td "
                  "class=\"units\">kg/ha</td>"));
  EXPECT_TRUE(has(
      html,
      ">Sell excess fodder on</th>\r<td class=\"value\" style=\"text-align: left;\">1 Jun</td>"));
  // Only the reserve set last is shown, with its own unit: tonnes first, then kg per head.
  h.setReserveTonnes(12.5);
  EXPECT_TRUE(has(h.asHTML(false), ">12.50</td>\r<td class=\"units\">t</td>"));
  h.setReserveKgHead(3);
  EXPECT_TRUE(has(h.asHTML(false), ">3.00</td>\r<td class=\"units\">kg/head</td>"));

  h.setTrigger("none");
  html = h.asHTML(false);
  EXPECT_TRUE(has(html, "No cut"));
  EXPECT_FALSE(has(html, "Conservation"));
  EXPECT_FALSE(has(html, "Cutting height"));

  // Trigger names are case-sensitive, so "Time" is refused. The failed call leaves the previous
  // trigger, "none", in place.
  try {
    h.setTrigger("Time");
    FAIL();
  } catch (const FarmSystemError& e) {
    EXPECT_STREQ(e.what(), "Bad trigger type: Time");
  }
  EXPECT_EQ(h.Trigger(), "none");
}

TEST_F(Feeding, HayCuttingOddTriggerAndMissingAttribute) {
  const float values[] = {1, 31, 0, 1, 9, 3000, 40, 1, 0.1f, 0.5f, 0.8f, 0};
  for (int k = 0; k < 12; ++k) cfg->set(entHayCut, 2000 + k, values[k]);
  TGHayCutting h;
  h.setToDefault();
  // These values give an empty trigger name and policy 3. The yield text then has nothing in front
  // of "exceeds".
  EXPECT_EQ(h.Trigger(), "");
  EXPECT_EQ(h.cuttingPolicy(), 3);
  EXPECT_TRUE(has(h.asHTML(false), "left;\"> exceeds 3000kg/ha</td>"));
  EXPECT_TRUE(h.MakeSilage());

  TGHayCutting partial;
  // Attribute 2005 is removed, so setToDefault throws a text that names it. Values read before it,
  // such as the finish day (31 Jan), are kept, while the cutting height from 2006 is never read
  // and stays 0.
  cfg->attrs.erase({entHayCut, 2005});
  try {
    partial.setToDefault();
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_TRUE(has(e.what(), "(Attribute 2005 missing or invalid.)")) << e.what();
  }
  EXPECT_EQ(partial.FinishDay(), packDate(31, 1, 0));  // what was set before the failure stays
  EXPECT_DOUBLE_EQ(partial.CuttingHeight(), 0.0);
  partial.Empty = true;
  EXPECT_EQ(partial.asHTML(false), "<b>Hay Cutting rule</b> not initialised.");
}

// ---- shearing ----

TEST_F(Feeding, ShearingDefaultsByClass) {
  // Attribute 2100 sets the main shearing day and 2101 the weaner day, as days of the year
  // counting 29 Feb. So 32 gives 1 Feb, 31.6 also gives 1 Feb, 60 gives 29 Feb, and 92 gives 1
  // Apr. A 0 leaves the day empty.
  cfg->set(entEwe, 2100, 32);
  cfg->set(entEwe, 2101, 0);
  cfg->set(entEweWether, 2100, 31.6f);
  cfg->set(entEweWether, 2101, 60);
  cfg->set(entLamb, 2100, 1);
  cfg->set(entLamb, 2101, 92);

  // No attributes are set for steers, so both days stay 0 and the main flock cell is empty.
  TGShearing steer;
  steer.setEntClass(entSteer);
  EXPECT_EQ(steer.ShearingDate(), 0);
  EXPECT_EQ(steer.WeanerShearing(), 0);
  EXPECT_TRUE(has(steer.asHTML(false, EnterpriseSet::all()),
                  "<tr>\r<th class=\"row\">Main flock</th>\r<td></td>\r</tr>"));

  TGShearing ewe;
  ewe.setName("Shearing");
  ewe.setEntClass(entEwe);
  EXPECT_EQ(ewe.ShearingDate(), packDate(1, 2, 0));
  // For ewes, the wether day follows the main day (1 Feb).
  EXPECT_EQ(ewe.WetherShearing(), packDate(1, 2, 0));
  EXPECT_EQ(ewe.WeanerShearing(), 0);
  EXPECT_EQ(ewe.description(), "Shearing: Shearing\r\n\r\nShearing day: " +
                                   dateToText(packDate(1, 2, 0)) + "\r\nWeaner Shearing day: ");
  std::string html = ewe.asHTML(false, EnterpriseSet::all());
  EXPECT_TRUE(has(html, "<caption><b>Shearing rule: Shearing</b></caption>"));
  EXPECT_FALSE(has(html, "Weaners"));
  // With the first argument true, the caption is left out.
  EXPECT_FALSE(has(ewe.asHTML(true, EnterpriseSet::all()), "caption"));

  TGShearing both;
  both.setEntClass(entEweWether);
  EXPECT_EQ(both.ShearingDate(), packDate(1, 2, 0));
  EXPECT_EQ(both.WeanerShearing(), packDate(29, 2, 0));
  html = both.asHTML(false, EnterpriseSet::all());
  EXPECT_TRUE(
      has(html, "<th class=\"row\">Weaners</th>\r<td>" + dateToText(packDate(29, 2, 0)) + "</td>"));
  EXPECT_TRUE(has(html, "<th class=\"row\">Wethers</th>"));
  EXPECT_TRUE(has(both.description(), "Wether Shearing day: "));

  TGShearing lambs;
  lambs.setEntClass(entLamb);
  EXPECT_EQ(lambs.WeanerShearing(), packDate(1, 4, 0));
  EXPECT_TRUE(has(lambs.asHTML(false, EnterpriseSet::all()),
                  "<th class=\"row\">Lambs</th>\r<td>" + dateToText(packDate(1, 4, 0))));
  // For lambs, the shearing day in the description is the weaner day from attribute 2101.
  EXPECT_EQ(lambs.description(),
            "Shearing: \r\n\r\nShearing day: " + dateToText(packDate(1, 4, 0)));
}

TEST_F(Feeding, ShearingUpgrades) {
  TGShearing src;
  src.SetEntClassStr("Ewe & Wether");
  src.setShearingDate(packDate(10, 9, 0));
  src.setWetherShearing(packDate(1, 3, 0));
  src.setWeanerShearing(0);
  // Stored before 0.1: the wether day follows the main day; the empty weaner day too.
  TGShearing old;
  old.loadFromXML(without(restored(src, "0.05"), "wether_shearing_day"));
  EXPECT_EQ(old.WetherShearing(), packDate(10, 9, 0));
  EXPECT_EQ(old.WeanerShearing(), packDate(10, 9, 0));
  // Any version: an empty weaner day follows the main day; the wether day stays.
  TGShearing cur;
  cur.loadFromXML(restored(src, "0.1"));
  EXPECT_EQ(cur.WetherShearing(), packDate(1, 3, 0));
  EXPECT_EQ(cur.WeanerShearing(), packDate(10, 9, 0));
  // A weaner day that is not stored at all stays empty.
  std::string xml =
      without(without(restored(src, "0.05"), "wether_shearing_day"), "weaner_shearing_day");
  // Confirms that the helper really removed the field, so the 0 expected below comes from a
  // missing field rather than from a stored empty one.
  ASSERT_EQ(xml.find("weaner_shearing_day"), std::string::npos) << xml;
  TGShearing missing;
  missing.loadFromXML(xml);
  EXPECT_EQ(missing.WeanerShearing(), 0);
  EXPECT_EQ(missing.WetherShearing(), packDate(10, 9, 0));
}

}  // namespace
}  // namespace vdn
