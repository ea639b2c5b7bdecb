// The costs and prices objects: interpolation of costs, mixtures, version upgrades, checks
// against the configured limits, and their texts and HTML tables.
#include <gtest/gtest.h>

#include "farmsystem/gcost.h"
#include "farmsystem/gprices.h"
#include "farmsystem/gprodfeed.h"
#include "farmsystem/params/sfbconfig.h"
#include "farmsystem/params/woldsupp.h"
#include "storedxml.h"
#include "testconfig.h"

#include <cmath>
#include <map>
#include <regex>

namespace vdn {
namespace {

// Substring test behind every text and HTML check here, so each expectation pins down only a
// fragment of the output and not the whole string.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

using fstest::restored;
using fstest::without;

// Limits for the numbered attributes of class 0; an attribute not given is unknown.
class CostPrices : public fstest::TConfigFixture {
 protected:
  // Gives each listed attribute of class 0 the same limits; attribute 431 gets a far smaller upper
  // bound than the rest. An attribute left out has no entry at all, which testValidity treats as
  // nothing to check.
  void prepare(fstest::TTestConfig& c) override {
    for (int id : {401, 402, 403, 404, 405, 406, 408, 411, 412, 421, 422,
                   423, 425, 426, 427, 432, 433, 441, 461, 462, 451})
      c.set(0, id, 0.0f, 0.0f, 1000.0f);
    c.set(0, 431, 0.0f, 0.0f, 0.2f);
    c.projectPath = c.commonDir = "/tmp";
  }
  // The base SetUp runs first so the configuration is in place before any costs object is made;
  // the fixed year source makes PresentYear of a new object read 2024 in every test.
  void SetUp() override {
    TConfigFixture::SetUp();
    TGCost::setYearSource([] { return 2024; });
  }
  // Clears the year source after the base teardown so the fixed year does not carry into tests
  // outside this fixture.
  void TearDown() override {
    TConfigFixture::TearDown();
    TGCost::setYearSource(nullptr);
  }
};

// Lays out a dated price history: one entry per element of entries and one ingredient per name,
// both 1-based. Entry j gets its date, and ingredient i of that entry gets names[i] and prices[i],
// so each prices vector must hold at least names.size() values. The counts are set before any slot
// is written, so calling it again on the same object reshapes the history to the new entries and
// names.
void setHistory(TGCost& c,
                std::initializer_list<std::pair<TPackedDate, std::vector<double>>> entries,
                std::vector<std::string> names) {
  c.setSuppHistCount(static_cast<int>(entries.size()));
  c.setSuppIngredCount(static_cast<int>(names.size()));
  int j = 1;
  for (const auto& [date, prices] : entries) {
    c.setSuppHistTime(j, date);
    for (std::size_t i = 0; i < names.size(); ++i) {
      c.setSuppIngredName(j, static_cast<int>(i) + 1, names[i]);
      c.setSuppIngredCost(j, static_cast<int>(i) + 1, prices[i]);
    }
    ++j;
  }
}

// ---- costs ----

TEST_F(CostPrices, NewCostsObject) {
  // A new object starts valid for Ungrazed, with one pasture point at fertility 0 and one undated
  // history entry holding one unnamed ingredient.
  TGCost c;
  EXPECT_EQ(c.getValidClassStr(1), "Ungrazed");
  EXPECT_EQ(c.PastureCount(), 1);
  EXPECT_DOUBLE_EQ(c.pastureFertility(1), 0.0);
  EXPECT_EQ(c.SuppHistCount(), 1);
  EXPECT_EQ(c.SuppIngredCount(), 1);
  EXPECT_EQ(c.suppIngredName(1, 1), "");
  EXPECT_EQ(c.PresentYear(), 2024);
  c.setPresentYear(1999);
  EXPECT_EQ(c.PresentYear(), 1999);
  EXPECT_DOUBLE_EQ(c.pastureCost(5), 0.0);
  // Index 5 lies outside the single pasture point, so the write is dropped and the count stays 1.
  c.setPastureCost(5, 3.0);  // out of bounds: nothing
  EXPECT_EQ(c.PastureCount(), 1);
  // History entries are 1-based, so entry 0 reads as an empty name rather than failing.
  EXPECT_EQ(c.suppIngredName(0, 1), "");
  // An unknown ingredient gives index -1 and cost MISSING_VALUE, while SuppIngredValue on an empty
  // history gives 0.0 instead.
  EXPECT_EQ(c.suppIngredIndex(1, "oats"), -1);
  EXPECT_DOUBLE_EQ(c.suppCostByName(1, "oats"), MISSING_VALUE);
  // Dropping every history entry also leaves no ingredients to count.
  c.setSuppHistCount(0);
  EXPECT_EQ(c.SuppIngredCount(), 0);
  EXPECT_DOUBLE_EQ(c.SuppIngredValue(packDate(1, 1, 2000), "oats"), 0.0);
  c.setEwePurchase(120.0);
  c.setStockCommission(0.05);
  c.setHayVariable(12.0);
  EXPECT_DOUBLE_EQ(c.EwePurchase(), 120.0);
  EXPECT_DOUBLE_EQ(c.StockCommission(), 0.05);
  EXPECT_DOUBLE_EQ(c.HayVariable(), 12.0);
}

// With one point the cost is flat for any fertility: 12 at 0, 0.5 and 1.
TEST_F(CostPrices, PastureCostInterpolates) {
  TGCost c;
  c.setPastureFertility(1, 0.3);
  c.setPastureCost(1, 12.0);
  for (double x : {0.0, 0.5, 1.0}) EXPECT_DOUBLE_EQ(c.PastureCostFunc(x), 12.0) << x;
  // Two points (0.2, 10) and (0.8, 40): between them the cost is linear, so 0.5 gives 10 + (0.3 /
  // 0.6) * 30 = 25; outside them it holds the nearer end, 10 below and 40 above.
  c.setPastureCount(2);
  c.setPastureFertility(1, 0.2);
  c.setPastureCost(1, 10.0);
  c.setPastureFertility(2, 0.8);
  c.setPastureCost(2, 40.0);
  const struct {
    double x, want;
  } cases[] = {{0.1, 10}, {0.2, 10}, {0.5, 25}, {0.8, 40}, {0.9, 40}};
  for (const auto& k : cases) EXPECT_NEAR(c.PastureCostFunc(k.x), k.want, 1e-9) << k.x;
  // A third point (1.0, 100) turns 0.9 into 40 + 0.5 * 60 = 70, while 0.35 still uses the first
  // segment: 10 + (0.15 / 0.6) * 30 = 17.5.
  c.setPastureCount(3);
  c.setPastureFertility(3, 1.0);
  c.setPastureCost(3, 100.0);
  EXPECT_NEAR(c.PastureCostFunc(0.9), 70.0, 1e-9);
  EXPECT_NEAR(c.PastureCostFunc(0.35), 17.5, 1e-9);
  // With no points at all the cost is 0.
  c.setPastureCount(0);
  EXPECT_DOUBLE_EQ(c.PastureCostFunc(0.5), 0.0);
}

// Prices of 100 on 1 Jan 2000 and 200 on 1 Jan 2001 are interpolated by date and held flat before
// the first and after the last. 2 Jul 2000 is 183 of the 366 days of that leap year, exactly
// halfway, so it gives 150. Names match regardless of case, so "OATS" finds "Oats".
TEST_F(CostPrices, PriceHistoryByDate) {
  TGCost c;
  setHistory(c, {{packDate(1, 1, 2000), {100}}, {packDate(1, 1, 2001), {200}}}, {"Oats"});
  const struct {
    TPackedDate d;
    double want;
  } cases[] = {{packDate(1, 6, 1999), 100},
               {packDate(1, 1, 2000), 100},
               {packDate(2, 7, 2000), 150},
               {packDate(1, 1, 2001), 200},
               {packDate(5, 5, 2005), 200}};
  for (const auto& k : cases) EXPECT_NEAR(c.SuppIngredValue(k.d, "OATS"), k.want, 1e-9) << k.d;
  // An ingredient absent from the history is worth 0.0, and lookup by 1-based ingredient index
  // gives the same 150 as lookup by name.
  EXPECT_DOUBLE_EQ(c.SuppIngredValue(packDate(2, 7, 2000), "barley"), 0.0);
  EXPECT_NEAR(c.SuppIngredValue(packDate(2, 7, 2000), 1), 150.0, 1e-9);

  // A new object's undated first entry gives no interval: the later price holds.
  TGCost n;
  // The first entry keeps date 0, so no interval can be formed before 1999 and the 1 Jan 2000
  // price of 100 is returned, not NaN.
  setHistory(n, {{0, {50}}, {packDate(1, 1, 2000), {100}}}, {"Hay"});
  const double v = n.SuppIngredValue(packDate(1, 6, 1999), "Hay");
  EXPECT_FALSE(std::isnan(v));
  EXPECT_DOUBLE_EQ(v, 100.0);
  // Of two points sharing a date, the first one listed is the value at that date.
  TValueArray same = {
      {packDate(1, 1, 2000), 1.0}, {packDate(1, 1, 2000), 2.0}, {packDate(1, 1, 2001), 3.0}};
  EXPECT_DOUBLE_EQ(interpolateByDate(same, packDate(1, 1, 2000)), 1.0);
  EXPECT_DOUBLE_EQ(interpolateByDate({}, packDate(1, 1, 2000)), 0.0);

  // Rebuilds c with two ingredients; deleting "oats" drops that column from every entry, so Hay
  // moves to index 1 with its prices intact, and deleting an unknown name changes nothing.
  setHistory(c, {{packDate(1, 1, 2000), {100, 7}}, {packDate(1, 1, 2001), {200, 8}}},
             {"Oats", "Hay"});
  c.deleteSuppIngred("oats");
  c.deleteSuppIngred("none");
  ASSERT_EQ(c.SuppIngredCount(), 1);
  EXPECT_EQ(c.suppIngredName(2, 1), "Hay");
  EXPECT_DOUBLE_EQ(c.suppIngredCost(2, 1), 8.0);
}

// The source stores prices in the plain "supplements" list, not in a dated history.
TEST_F(CostPrices, Upgrades) {
  TGCost src;
  TTypedValue* list = src.field("supplements");
  list->setElementCount(2);
  list->getMember(1)->getFieldByName("name")->setValue("Oats");
  list->getMember(1)->getFieldByName("cost")->setValue(210.0);
  list->getMember(2)->getFieldByName("name")->setValue("Hay");
  list->getMember(2)->getFieldByName("cost")->setValue(95.0);
  // A single scalar pasture cost, written before the stored elements of the old file.
  const std::string oldPasture = "<init name=\"pasture\" kind=\"double\"><val>35</val></init>";
  TGCost c;
  // Marks the XML as version 0.11, adds the scalar pasture and removes both the dated history and
  // the pasture table. On load the plain list becomes one history entry dated 1 Jan 1995 holding
  // both ingredients, whose prices then hold for any date, before (1990) or after (2010). The
  // scalar 35 becomes one pasture point at fertility 0.
  c.loadFromXML(without(without(restored(src, "0.11", oldPasture), "supplement_hist"), "pastures"));
  ASSERT_EQ(c.SuppHistCount(), 1);
  EXPECT_EQ(c.suppHistTime(1), packDate(1, 1, 1995));
  ASSERT_EQ(c.SuppIngredCount(), 2);
  EXPECT_EQ(c.suppIngredName(1, 2), "Hay");
  EXPECT_DOUBLE_EQ(c.SuppIngredValue(packDate(3, 3, 2010), "oats"), 210.0);
  EXPECT_DOUBLE_EQ(c.SuppIngredValue(packDate(3, 3, 1990), "hay"), 95.0);
  ASSERT_EQ(c.PastureCount(), 1);
  EXPECT_DOUBLE_EQ(c.pastureCost(1), 35.0);
  EXPECT_DOUBLE_EQ(c.pastureFertility(1), 0.0);

  // From 0.12 on, the old list is kept but not turned into a history.
  TGCost now;
  // Loaded as 0.12 without a history, the list is not converted and the object keeps its default
  // single unnamed ingredient.
  now.loadFromXML(without(restored(src, "0.12"), "supplement_hist"));
  EXPECT_EQ(now.suppIngredName(1, 1), "");
}

// Oats costs 200 and Hay 100 from 1 Jan 2000; the mixtures are keyed by strategy number.
TEST_F(CostPrices, MixtureCosts) {
  TGCost c;
  setHistory(c, {{packDate(1, 1, 2000), {200, 100}}}, {"Oats", "Hay"});
  c.addSuppMixUsed(1, {{"Oats", 0.75}, {"Hay", 0.25}});
  c.addSuppMixUsed(2, {{"Oats", 0.5}, {"Unknown", 0.5}});
  c.addSuppMixUsed(3, {{"Unknown", 1.0}});
  c.addSuppMixUsed(12, {{"Hay", 1.0}});  // more strategies than the ten of old
  c.addSuppMixUsed(0, {{"Hay", 1.0}});
  const TPackedDate d = packDate(1, 6, 2000);
  // Mixture 1 costs 0.75 * 200 + 0.25 * 100 = 175 per tonne; with the flag set the expected value
  // is 100.
  EXPECT_DOUBLE_EQ(c.getSuppMixtureCost(1, d, false), 175.0);
  EXPECT_DOUBLE_EQ(c.getSuppMixtureCost(1, d, true), 100.0);
  // The unknown half adds 0 but still carries its 0.5 weight: 0.5 * 200 + 0.5 * 0 = 100, not the
  // 200 of oats alone.
  EXPECT_DOUBLE_EQ(c.getSuppMixtureCost(2, d, false), 100.0);  // no price: free, but weighed
  EXPECT_DOUBLE_EQ(c.getSuppMixtureCost(3, d, false), 0.0);
  EXPECT_DOUBLE_EQ(c.getSuppMixtureCost(3, d, true), 0.0);
  // Strategy 12 is stored and priced like any other; strategy 0 and the never-set strategy 7 both
  // cost 0.
  EXPECT_DOUBLE_EQ(c.getSuppMixtureCost(12, d, false), 100.0);
  EXPECT_DOUBLE_EQ(c.getSuppMixtureCost(0, d, false), 0.0);
  EXPECT_DOUBLE_EQ(c.getSuppMixtureCost(7, d, false), 0.0);
  // For mixture 1 the purchased amount is 25 of 100, equal to hay's 0.25 share; strategy 7 has no
  // mixture, so all 100 count as purchased.
  EXPECT_DOUBLE_EQ(c.amountPurchased(1, 100.0), 25.0);
  EXPECT_DOUBLE_EQ(c.amountPurchased(7, 100.0), 100.0);

  c.setMeanPastureCost(42.0);
  TGCost copy;
  // Copies through the base-class reference; the mean pasture cost and every mixture, including
  // strategy 12, must arrive in the copy.
  copy.copyFrom(static_cast<const TSownfieldObject&>(c));
  EXPECT_DOUBLE_EQ(copy.MeanPastureCost(), 42.0);
  EXPECT_DOUBLE_EQ(copy.getSuppMixtureCost(1, d, false), 175.0);
  ASSERT_NE(copy.suppMixUsed(12), nullptr);
  EXPECT_EQ(copy.suppMixUsed(12)->front().name, "Hay");
}

// Each case starts from a fresh costs object valid for Ewe, applies one change and expects the
// code and message of the first check that fails. Codes seen: 2 out of range, 3 duplicate
// ingredient, 4 missing price, 1 unsupported class.
TEST_F(CostPrices, ValidityFirstFailureWins) {
  struct Case {
    const char* what;
    std::function<void(TGCost&)> set;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"sound", [](TGCost&) {}, 0, ""},
      {"ram price and duplicate",
       [](TGCost& c) {
         // Both an out-of-range ram price and a duplicate ingredient are set, yet only the ram
         // price is reported, because it is checked first.
         c.setRamPurchase(5000);
         setHistory(c, {{packDate(1, 1, 2000), {10, 20}}}, {"Oats", "OATS"});
       },
       2, "Purchase cost for rams out of valid range"},
      {"duplicate only",
       [](TGCost& c) {
         setHistory(c, {{packDate(1, 1, 2000), {10, 20}}}, {"Oats", "OATS"});
       },
       3, "Duplicate entries for supplement ingredient Oats"},
      {"missing price",
       [](TGCost& c) {
         setHistory(c, {{packDate(1, 1, 2000), {MISSING_VALUE}}}, {"Lupins"});
       },
       4, "Invalid cost for supplement ingredient Lupins"},
      {"price out of range",
       [](TGCost& c) {
         setHistory(c, {{packDate(1, 1, 2000), {1500}}}, {"Lupins"});
       },
       2, "Cost of supplement ingredient Lupins out of valid range"},
      {"equal fertilities",
       [](TGCost& c) {
         c.setPastureCount(2);
         c.setPastureFertility(1, 0.5);
         c.setPastureFertility(2, 0.5);
       },
       2, "Fertility scalars in pasture cost must be in increasing order"},
      {"fertility above 1",
       [](TGCost& c) {
         c.setPastureCount(2);
         c.setPastureFertility(1, 0.5);
         c.setPastureFertility(2, 1.2);
       },
       2, "Fertility scalar in pasture cost must be between 0.0 and 1.0"},
      {"commission", [](TGCost& c) { c.setStockCommission(0.3); }, 2,
       "Commision on sale of livestock out of valid range"},
      {"within the tolerance", [](TGCost& c) { c.setStockCommission(0.2 + 5e-7); }, 0, ""},
      {"cattle costs not checked for sheep", [](TGCost& c) { c.setCowPurchase(-5); }, 0, ""},
      {"hay", [](TGCost& c) { c.setHayVariable(-1); }, 2,
       "Costs of hay handling and storage out of valid range"},
      {"lamb shearing", [](TGCost& c) { c.setShearingLambs(2000); }, 2,
       "Shearing cost for lambs  out of valid range"},
  };
  // The message buffer is new for every case, so an empty expected message also proves that
  // nothing was written for a sound object.
  for (const Case& k : cases) {
    TGCost c;
    c.setValidClassStr(1, "Ewe");
    k.set(c);
    std::string msg;
    EXPECT_EQ(c.testValidity(msg, false), k.code) << k.what;
    EXPECT_EQ(msg, k.message) << k.what;
  }
  // An attribute the configuration does not give is not checked.
  cfg->attrs.erase({0, 404});
  // With that attribute's entry gone, the ram price of 5000 that failed above now passes with code
  // 0.
  TGCost c;
  c.setValidClassStr(1, "Ewe");
  c.setRamPurchase(5000);
  std::string msg;
  EXPECT_EQ(c.testValidity(msg, false), 0);
  // Ungrazed costs: no supplement checks.
  TGCost u;
  // u keeps its default Ungrazed class, so its missing supplement price passes. Once it is marked
  // Empty, even a negative fixed hay cost passes.
  setHistory(u, {{packDate(1, 1, 2000), {MISSING_VALUE}}}, {"Lupins"});
  EXPECT_EQ(u.testValidity(msg, false), 0);
  u.Empty = true;
  u.setHayFixed(-100);
  EXPECT_EQ(u.testValidity(msg, false), 0);
  // A class-bound parent whose class the costs do not serve.
  TGProdFeed parent;
  parent.SetEntClassStr("Steer");
  TGCost e;
  e.setValidClassStr(1, "Ewe");
  e.setParent(&parent);
  EXPECT_EQ(e.testValidity(msg, false), 1);
  EXPECT_EQ(msg, "This cost object does not support Steer");
  // Detaches e so it keeps no pointer to the stack-local parent.
  e.setParent(nullptr);
}

// One row as asHTML writes it: cells within a row are separated by a bare "\r", while rows are
// separated by "\r\n".
std::string costRow(const std::string& label, const std::string& value, const std::string& units) {
  return "<tr>\r<th class=\"row\" colspan=\"2\">" + label + "</th>\r<td class=\"value\">" + value +
         "</td>\r<td class=\"units\">" + units + "</td>\r</tr>";
}

// An Ungrazed object shows only the hay fixed, hay variable and pasture cost rows, each at $0.00.
TEST_F(CostPrices, CostsHTML) {
  TGCost c;
  c.setName("Costs");
  EXPECT_EQ(
      c.asHTML(false, EnterpriseSet::all()),
      "<table class=\"cost\">\r\n<caption align=\"left\"><b>Costs</b></caption>\r\n<tbody>\r\n" +
          costRow("Hay Fixed cost", "$0.00", "/ha cut") + "\r\n" +
          costRow("Hay Variable cost", "$0.00", "/tonne FW stored") + "\r\n" +
          costRow("Pasture cost", "$0.00", "/ha") + "\r\n</tbody>\r\n</table>");

  TGCost ewe;
  ewe.setName("Farm");
  ewe.setValidClassStr(1, "Ewe");
  ewe.setStockCommission(0.05);
  ewe.setRamPurchase(450);
  // Asking for Wether from an object valid only for Ewe shows no shearing rows and no cattle rows.
  // The 0.05 commission is shown as 5 %.
  std::string html = ewe.asHTML(false, EnterpriseSet{entWether});
  EXPECT_FALSE(has(html, "Wether Shearing"));
  EXPECT_FALSE(has(html, "Ewe Shearing"));
  EXPECT_TRUE(has(html, costRow("Sheep sales commission", "5", "%")));
  EXPECT_TRUE(has(html, "Sheep sales cost"));
  EXPECT_FALSE(has(html, "Cattle"));
  // Asked for Ewe, the caption adds the object's name, and the ram price and lamb husbandry rows
  // appear.
  html = ewe.asHTML(false, EnterpriseSet{entEwe});
  EXPECT_TRUE(has(html, "<caption align=\"left\"><b>Costs: Farm</b></caption>"));
  EXPECT_TRUE(has(html, costRow("Rams", "$450.00", "/head")));
  EXPECT_TRUE(has(html, "Lamb Husbandry"));

  // Three fertility points give a "Pasture costs" header spanning three rows, with each scalar
  // written to two decimals (0.25, 0.50).
  ewe.setPastureCount(3);
  for (int i = 1; i <= 3; ++i) {
    ewe.setPastureFertility(i, 0.25 * i);
    ewe.setPastureCost(i, 10.0 * i);
  }
  // Two dated entries turn the supplements into a table with one column per date and one row per
  // ingredient, each price in its own value cell, plus a Present Year row showing 2024.
  setHistory(ewe, {{packDate(1, 1, 2000), {100, 50}}, {packDate(1, 1, 2001), {120, 55}}},
             {"Oats", "Hay"});
  html = ewe.asHTML(false, EnterpriseSet{entEwe});
  EXPECT_TRUE(
      has(html,
          "<tr>\r<th class=\"row\" rowspan=\"3\">Pasture costs</th>\r\n<td>Fertilty scalar = "
          "0.25</td>\r\n"
          "<td class=\"value\">$10.00</td>\r\n<td class=\"units\">/ha</td>\r\n</tr>\r\n<tr>\r\n"
          "<td>Fertilty scalar = 0.50</td>"));
  EXPECT_TRUE(
      has(html, "<th class=\"row\" rowspan=\"4\">Supplement costs</th>\r\n<tr><td></td><td>" +
                    dateToText(packDate(1, 1, 2000)) + "</td><td>" +
                    dateToText(packDate(1, 1, 2001)) + "</td></tr>"));
  EXPECT_TRUE(
      has(html,
          "<td>Hay</td>\r\n<td class=\"value\">$50.00</td>\r\n<td class=\"value\">$55.00</td>\r\n"
          "<td class=\"units\">/t</td>\r\n</tr>"));
  EXPECT_TRUE(has(html, "<tr><th class=\"row\">Present Year</th><td>2024</td></tr>"));

  // With a single history entry, the ingredient collapses to one plain row priced per tonne.
  setHistory(ewe, {{packDate(1, 1, 2000), {100}}}, {"Oats"});
  EXPECT_TRUE(has(ewe.asHTML(false, EnterpriseSet{entEwe}), costRow("Oats", "$100.00", "/t")));

  // A Steer object shows cattle rows and no sheep rows at all.
  TGCost steer;
  steer.setValidClassStr(1, "Steer");
  html = steer.asHTML(false, EnterpriseSet::all());
  EXPECT_TRUE(has(html, "Steer Replacement"));
  EXPECT_TRUE(has(html, "Cattle sales commission"));
  EXPECT_FALSE(has(html, "Sheep"));

  // An Empty object prints only the "not initialised" notice.
  steer.Empty = true;
  EXPECT_EQ(steer.asHTML(false, EnterpriseSet::all()), "<b>Costs</b> not initialised.");
}

// ---- prices ----

void setText(TGPrices& p, int k, const char* name, const std::string& v) {
  // Writes a text into the named field of stock-sale element k; setReal below does the same for a
  // number.
  p.stockElement(k)->getFieldByName(name)->setValue(v);
}
void setReal(TGPrices& p, int k, const char* name, double v) {
  p.stockElement(k)->getFieldByName(name)->setValue(v);
}
// Resizes the array to the number of values, then writes them at 1-based members in order.
void setList(TTypedValue* array, std::initializer_list<double> values) {
  array->setElementCount(static_cast<int>(values.size()));
  int i = 1;
  for (double v : values) array->getMember(i++)->setValue(v);
}
// Fills the "prices" grid of element k: one member per row, each filled through setList, so
// salePrice(k, row, col) reads rows[row-1][col-1].
void setGrid(TGPrices& p, int k, std::initializer_list<std::initializer_list<double>> rows) {
  TTypedValue* grid = p.stockElement(k)->getFieldByName("prices");
  grid->setElementCount(static_cast<int>(rows.size()));
  int w = 1;
  for (const auto& r : rows) setList(grid->getMember(w++), r);
}

// A new prices object has one stock-sale element and one hay row with no columns. Out-of-range
// element 9 reads as an empty basis, a 0 price, a null wool element and no wool prices.
TEST_F(CostPrices, PricesObject) {
  TGPrices p;
  EXPECT_EQ(p.StockSalesCount(), 1);
  EXPECT_EQ(p.HayPricesCount(), 1);
  EXPECT_EQ(p.hayPriceColCount(1), 0);
  EXPECT_EQ(p.saleBasis(1), "");
  EXPECT_EQ(p.saleBasis(9), "");
  EXPECT_DOUBLE_EQ(p.greasyPrice(9), 0.0);
  EXPECT_EQ(p.woolSales(9), nullptr);
  EXPECT_EQ(p.woolPriceCount(9), 0);
  // setToDefault gives the hay row one column, priced at 0.
  p.setToDefault();
  EXPECT_EQ(p.hayPriceColCount(1), 1);
  EXPECT_DOUBLE_EQ(p.hayPrice(1, 1), 0.0);
  // Resizes to 3 rows of 2 columns each; the write to row 4 is dropped and adds no row.
  p.setHayPricesDim(3, 2);
  EXPECT_EQ(p.HayPricesCount(), 3);
  for (int d = 1; d <= 3; ++d) EXPECT_EQ(p.hayPriceColCount(d), 2);
  EXPECT_DOUBLE_EQ(p.hayPrice(3, 2), 0.0);
  p.setHayPrice(3, 2, 9.0);
  EXPECT_DOUBLE_EQ(p.hayPrice(3, 2), 9.0);
  p.setHayPrice(4, 1, 9.0);  // no such row
  EXPECT_EQ(p.HayPricesCount(), 3);

  p.setStockSalesCount(9);
  setGrid(p, 6, {{1, 2}, {3, 4}, {5, 6}});
  // Row 3, column 2 holds 6, while row 4 and column 3 lie outside the 3×2 grid and read 0.
  EXPECT_DOUBLE_EQ(p.salePrice(6, 3, 2), 6.0);
  EXPECT_DOUBLE_EQ(p.salePrice(6, 4, 1), 0.0);
  EXPECT_DOUBLE_EQ(p.salePrice(6, 1, 3), 0.0);
  // Two untouched wool elements compare equal, and giving element 2 one price makes them differ.
  EXPECT_TRUE(p.equalWool(1, 2));
  setList(p.woolSales(2)->getFieldByName("prices"), {8.0});
  EXPECT_FALSE(p.equalWool(1, 2));
}

TEST_F(CostPrices, PricesUpgrades) {
  TGPrices src;
  src.setStockSalesCount(8);
  // Greasy price k goes on element k, so element 7 holds 7 and element 8 holds 8.
  for (int k = 1; k <= 8; ++k) setReal(src, k, "greasy_price", k);
  TGPrices old;
  // A 0.10 file with 8 elements loads with 9: the new ninth copies element 7's greasy price (7),
  // element 8 keeps its 8, and the hay row gains a column.
  old.loadFromXML(restored(src, "0.10"));
  ASSERT_EQ(old.StockSalesCount(), 9);
  EXPECT_DOUBLE_EQ(old.greasyPrice(9), 7.0);
  EXPECT_DOUBLE_EQ(old.greasyPrice(8), 8.0);
  EXPECT_EQ(old.hayPriceColCount(1), 1);  // the empty hay grid of 0.11 too

  // A 0.10 file with only 5 elements is not extended.
  TGPrices shortList;
  TGPrices few;
  few.setStockSalesCount(5);
  shortList.loadFromXML(restored(few, "0.10"));
  EXPECT_EQ(shortList.StockSalesCount(), 5);

  // Files of 0.11 and 0.12 keep their hay grids as stored, with zero columns, so the added column
  // applies only to older files.
  TGPrices twoRows;
  twoRows.setHayPricesDim(2, 0);
  TGPrices kept;
  kept.loadFromXML(restored(twoRows, "0.11"));
  EXPECT_EQ(kept.HayPricesCount(), 2);
  EXPECT_EQ(kept.hayPriceColCount(1), 0);
  TGPrices current;
  current.loadFromXML(restored(TGPrices(), "0.12"));
  EXPECT_EQ(current.hayPriceColCount(1), 0);
}

// Element 6 is written out as ewes, 7 as ewe lambs and 9 as wether lambs; the object is valid for
// Ewe only.
TEST_F(CostPrices, PricesTexts) {
  TGPrices p;
  p.setName("Sales");
  p.setStockSalesCount(9);
  p.setValidClassStr(1, "Ewe");
  setText(p, 6, "sale_basis", "Per head");
  setGrid(p, 6, {{55}});
  setReal(p, 6, "greasy_price", 6.5);
  setText(p, 7, "sale_basis", "Live weight");
  setText(p, 7, "price_level", "3 Weights");
  setList(p.stockElement(7)->getFieldByName("weight_limits"), {20, 30, 40});
  setGrid(p, 7, {{2.0}, {2.5}, {3.0}});
  setText(p, 9, "sale_basis", "Dressed weight");
  setText(p, 9, "price_level", "One Price");
  setGrid(p, 9, {{4.5}});
  setReal(p, 9, "carcase_yield", 0.45);
  setReal(p, 9, "skin_price", 3);
  setList(p.woolSales(6)->getFieldByName("prices"), {9.5});
  p.woolSales(6)->getFieldByName("clip_to_fleece")->setValue(0.85);
  p.setToDefault();
  p.setHayPrice(1, 1, 120);

  // Prices per kg are shown in cents: 9.5 becomes 950 c/kg, 2.0 becomes 200 and 4.5 becomes 450.0;
  // the ratios 0.85 and 0.45 become 85.0% and 45.0%.
  const std::string text = p.description();
  EXPECT_TRUE(has(text,
                  "Prices: Sales\r\n\r\nWool prices for ewes\r\nFleece Price: 950 c/kg\r\nAv. "
                  "Fleece Price: 85.0%\r\n"
                  "Wool Commission: 0.0%"));
  EXPECT_TRUE(has(
      text,
      "\r\n\r\nSale prices for ewes\r\nPrice: $55.00 /head\r\nUnshorn fleece: $6.50 /kg greasy"));
  // The first two weight limits read "<" and the last one ">", so three limits give "<20", "<30"
  // and ">40".
  EXPECT_TRUE(has(text,
                  "Sale prices for ewe lambs\r\n<20.0 kg 200 c/kg LWt\r\n<30.0 kg 250 c/kg "
                  "LWt\r\n>40.0 kg 300 c/kg LWt"));
  EXPECT_TRUE(has(text,
                  "Sale prices for wether lambs\r\nBase Price: 450.0 c/kg\r\nDressed: "
                  "45.0%\r\nSkin Price: $3.00"));
  EXPECT_TRUE(has(text, "\r\nHay price: $120.00 /tonne"));
  EXPECT_FALSE(has(text, "wethers"));

  std::string html = p.asHTML(false, EnterpriseSet{entEwe});
  EXPECT_TRUE(has(html,
                  "<tr><th class=\"row\" rowspan=\"3\">Ewe sales</th></tr>\r\n"
                  "<tr>\r<td colspan=\"2\">Sale price</td>\r<td class=\"value\">$55.00</td>\r<td "
                  "class=\"units\">/head</td>\r</tr>\r\n"
                  "<tr>\r<td colspan=\"2\">Unshorn fleece</td>\r<td class=\"value\">$6.50</td>"));
  EXPECT_TRUE(has(html,
                  "<tr><th class=\"row\" rowspan=\"4\">Ewe lamb sales</th></tr>\r\n<tr>\r<td "
                  "colspan=\"2\">&lt 20.0 kg</td>"));
  EXPECT_TRUE(has(html, "<td colspan=\"2\">&gt 40.0 kg</td>\r<td class=\"value\">300.0</td>"));
  EXPECT_TRUE(has(html, "<tr><th class=\"row\" rowspan=\"4\">Wether lamb sales</th></tr>"));
  EXPECT_TRUE(has(html, "<td colspan=\"2\">Skin price</td>"));
  EXPECT_TRUE(has(html, "<tr><th class=\"row\" rowspan=\"4\">Wool prices for ewes</th></tr>"));
  EXPECT_TRUE(has(html,
                  "<td colspan=\"2\">Price</td>\r<td class=\"value\">$120.00</td>\r<td "
                  "class=\"units\">/tonne</td>"));
  EXPECT_FALSE(has(html, "price scaling"));
  // Classes the object is not valid for are not shown even when asked for.
  const std::string steer = p.asHTML(false, EnterpriseSet{entSteer});
  EXPECT_FALSE(has(steer, "Steer sales"));
  EXPECT_FALSE(has(steer, "Wool"));
  EXPECT_TRUE(has(steer, "Hay sales"));

  // A scale of 1 in every month counts as no scaling and adds no section; any other value adds a
  // month table whose header spans five rows for the three months.
  setList(p.stockElement(6)->getFieldByName("price_scale"), {1, 1, 1});
  EXPECT_FALSE(has(p.asHTML(false, EnterpriseSet{entEwe}), "price scaling"));
  setList(p.stockElement(6)->getFieldByName("price_scale"), {1, 1.1, 0.95});
  html = p.asHTML(false, EnterpriseSet{entEwe});
  EXPECT_TRUE(has(html,
                  "<tr><th class=\"row\" rowspan=\"5\">Ewe price "
                  "scaling</th></tr>\r\n<tr><td>Month</td><td>Scale</td></tr>\r\n"
                  "<tr><td>Jan</td><td>1</td></tr>\r\n<tr><td>Feb</td><td>1.1</td></tr>"));

  // Two DMD limits with a 2×2 hay grid turn the hay price into a nested table, and description
  // then drops its single "Hay price" line.
  p.setHayDMDLimitCount(2);
  p.setHayPricesDim(2, 2);
  html = p.asHTML(false, EnterpriseSet{entEwe});
  EXPECT_TRUE(has(html, "<tr><td colspan=\"3\"><table class=\"prices\">"));
  EXPECT_TRUE(has(html,
                  "<td colspan=\"2\" style=\"text-align: right;\">DMD</td><td>&lt 0%</td><td>&gt "
                  "0%</td><td></td></tr>"));
  EXPECT_FALSE(has(p.description(), "Hay price"));

  // For Ungrazed and HayCut only the heading is returned, while Ewe gets the stock sections; a
  // description, once set, is appended on its own line.
  EXPECT_EQ(p.descriptionByEnt(entUngrazed), "Prices: Sales");
  EXPECT_EQ(p.descriptionByEnt(entHayCut), "Prices: Sales");
  EXPECT_TRUE(has(p.descriptionByEnt(entEwe), "Sale prices for wether lambs"));
  p.setDescr("For sale");
  EXPECT_EQ(p.descriptionByEnt(entUngrazed), "Prices: Sales\r\nDescription: For sale");

  // As with costs, a Steer-bound parent makes validity fail with code 1; the parent is detached
  // before it goes out of scope.
  TGProdFeed parent;
  parent.SetEntClassStr("Steer");
  p.setParent(&parent);
  std::string msg;
  EXPECT_EQ(p.testValidity(msg, false), 1);
  EXPECT_EQ(msg, "This prices object does not support Steer");
  p.setParent(nullptr);
  p.Empty = true;
  EXPECT_EQ(p.asHTML(false, EnterpriseSet::all()), "<b>Prices</b> not initialised.");
}

}  // namespace
}  // namespace vdn
