// Livestock object and its rules (replacement, reproduction, grazing and days in paddock):
// defaults through a known configuration, checks, texts and version upgrades.
#include <gtest/gtest.h>

#include "core/stddate.h"
#include "farmsystem/ggrazing.h"
#include "farmsystem/gpaddock.h"
#include "farmsystem/gproperty.h"
#include "farmsystem/greplace.h"
#include "farmsystem/greprod.h"
#include "farmsystem/gstock.h"
#include "test_livestock_support.h"

#include <regex>

namespace vdn {
namespace {

using livetest::contains;

// A holder of the given item code that takes any child (farm system 13, policy 1).
class Holder : public TSownfieldObject {
 public:
  // Writing the code straight into FItemCode lets a test build the farm-system-over-policy parent
  // chain, which changes what TGStock and TGReplacement report when they sit inside it.
  explicit Holder(int code) { FItemCode = code; }
  bool edit() override { return false; }
  bool canContain(int) const override { return true; }
};

// Sets the class through its text form, the same string the "class" field carries in the XML
// loading tests below.
template <class T>
void setClass(T& obj, TEnterprise e) {
  obj.SetEntClassStr(enterpriseToText(e));
}

// Year 0 leaves only day and month, so dm(1, 3) is 1 Mar; the rules' day fields are compared
// against these values.
TPackedDate dm(int d, int m) { return packDate(d, m, 0); }

// ---- livestock --------------------------------------------------------------------------------

TEST(StockObject, GridsByClass) {
  // A new stock uses the breed's default weights, so its live_wt grid has no rows and initLiveWt
  // answers -1, the "not given" mark.
  TGStock fresh;
  EXPECT_TRUE(fresh.UseDefaultStock());
  EXPECT_EQ(fresh.field("live_wt")->memberCount(), 0);
  EXPECT_DOUBLE_EQ(fresh.initLiveWt(2, 1), -1.0);

  // Expected live_wt grid per class as rows × columns; wool classes also get fleece_wt and micron
  // grids with as many rows, and hay cutting gets no grid at all.
  struct Case {
    TEnterprise e;
    int rows, cols;
    bool wool;
  } cases[] = {{entWether, 1, 1, true}, {entEwe, 2, 4, true},      {entEweWether, 2, 4, true},
               {entSteer, 1, 6, false}, {entBeefCow, 2, 5, false}, {entLamb, 2, 3, true},
               {entHayCut, 0, 0, false}};
  // Each class: switching the defaults off builds the grid with every cell -1, and switching them
  // back on empties it again.
  for (const Case& c : cases) {
    TGStock s;
    setClass(s, c.e);
    s.setUseDefaultStock(false);
    const TTypedValue* live = s.field("live_wt");
    ASSERT_EQ(live->memberCount(), c.rows) << c.e;
    for (int r = 1; r <= c.rows; ++r) {
      ASSERT_EQ(live->getMember(r)->memberCount(), c.cols);
      for (int col = 1; col <= c.cols; ++col)
        EXPECT_DOUBLE_EQ(live->getMember(r)->getMember(col)->asDouble(), -1.0);
    }
    // Only the row counts of the wool grids are checked here, not their columns.
    for (const char* g : {"fleece_wt", "micron"})
      EXPECT_EQ(s.field(g)->memberCount(), c.wool ? c.rows : 0) << c.e;
    s.setUseDefaultStock(true);
    EXPECT_EQ(s.field("live_wt")->memberCount(), 0);
  }
}

TEST(StockObject, ResizeGridFillsOnlyTheNewBlock) {
  TGStock s;
  TTypedValue* g = s.field("live_wt");
  resizeGrid(g, 1, 2);
  g->getMember(1)->getMember(1)->setValue(5.0);
  g->getMember(1)->getMember(2)->setValue(6.0);
  // Going from 1×2 to 2×3, the block beyond both old bounds is the single cell (2,3), and only it
  // gets -1; the old cells (1,1) and (1,2) keep 5 and 6.
  resizeGrid(g, 2, 3);
  struct Cell {
    int r, c;
    double v;
  } cells[] = {{1, 1, 5}, {1, 2, 6}, {2, 3, -1}};
  for (const Cell& c : cells)
    EXPECT_DOUBLE_EQ(g->getMember(c.r)->getMember(c.c)->asDouble(), c.v) << c.r << c.c;
  // Cells beside the new block keep what the resizing gave them: not the "not given" mark.
  for (const Cell& c : {Cell{1, 3, 0}, Cell{2, 1, 0}, Cell{2, 2, 0}})
    EXPECT_NE(g->getMember(c.r)->getMember(c.c)->asDouble(), -1.0) << c.r << c.c;
  resizeGrid(nullptr, 2, 2);  // nothing to do
}

// Lambs have 2 × 3 grids, yet a value stored at row 1 is what initLiveWt returns for row 2.
TEST(StockObject, LambsReadRowTwoAsRowOne) {
  TGStock s;
  setClass(s, entLamb);
  s.setUseDefaultStock(false);
  s.setInitValue("live_wt", 1, 3, 22.5);
  EXPECT_DOUBLE_EQ(s.initLiveWt(2, 3), 22.5);
  // Column 4 lies beyond the lamb grid's 3 columns and gives -1 rather than failing.
  EXPECT_DOUBLE_EQ(s.initLiveWt(1, 4), -1.0);
}

// Only death_rate is stored in each file; the weaner rate depends on the version and on whether
// wnr_death_rate is present.
TEST(StockObject, WeanerRateOfOlderFiles) {
  struct Case {
    const char* ver;
    const char* extra;
    double weaner;
  } cases[] = {
      {"3.0", "", 0.04f},
      {"3.1", "", 0.0},
      {"3.1", "<init name=\"wnr_death_rate\" kind=\"double\"><val>0.02</val></init>", 0.02}};
  for (const Case& c : cases) {
    TGStock s;
    s.loadFromXML(std::string("<node text=\"S\" type=\"2\" ver=\"") + c.ver +
                  "\"><init name=\"death_rate\" kind=\"double\"><val>0.04</val></init>" + c.extra +
                  "</node>");
    // Empty false shows the XML was accepted before the rates are read.
    EXPECT_FALSE(s.Empty);
    EXPECT_DOUBLE_EQ(s.AdultDeathRate(), 0.04);
    EXPECT_DOUBLE_EQ(s.WeanerDeathRate(), c.weaner) << c.ver;
  }
}

TEST(StockObject, DescriptionAndHTML) {
  TGStock s;
  s.setName("Flock");
  setClass(s, entEwe);
  s.setBreed("Medium Merino");
  s.setSRW(50);
  s.setMaleBreed("Small Merino");
  s.setMaleSRW(40);
  s.setRefFleeceWt(4.5);
  s.setMaxFibreDia(19);
  s.setFleeceYield(0.7);
  s.setAdultDeathRate(0.05);
  s.setWeanerDeathRate(0.1);
  // Description lines end in \r\n: SRW 50 prints with no decimals, fleece weight with two, fibre
  // diameter with one, and yield 0.7 as " 70%" in a padded field.
  EXPECT_EQ(
      s.description(),
      "Stock: Flock\r\nClass: " + enterpriseToText(entEwe) +
          "\r\n\r\nMedium Merino\r\nMature Animal in Av Cond.: 50kg\r\nGreasy fleece wt: 4.50kg\r\n"
          "Fibre dia: 19.0 microns\r\nFleece yield:  70%\r\n\r\nUsing default initial weights for "
          "the breed.");
  std::string h = s.asHTML(false, EnterpriseSet{});
  EXPECT_TRUE(contains(h, "<caption><b>Livestock: Flock</b></caption>"));
  // The male SRW of 40 is shown as a mature ram of 56.0 kg; 50 gives 70.0 kg further down, both
  // 1.4 times the SRW.
  EXPECT_TRUE(contains(
      h,
      "<th class=\"row\">Ram breed</th>\r<td class=\"value\">Small Merino (Mature ram: 56.0 kg)"));
  // The weaner rate 0.1 per year is shown as 10.0 in %/year.
  EXPECT_TRUE(
      contains(h,
               "<th class=\"row\">Death rate: weaners</th>\r<td class=\"value\">10.0</td>\r<td "
               "class=\"units\">%/year</td>"));
  EXPECT_TRUE(contains(h, "Using default values for initial animal and fleece weights</td>"));

  // In a farm system whose replacement rule breeds its own: the farm's rams.
  Holder farm(13);
  // Farm (13) holds a policy (1) that holds the replacement rule; the stock is a sibling of the
  // policy, so the stock finds the rule through the farm.
  auto* policy = farm.addChildObj(std::make_unique<Holder>(1));
  auto* rule = dynamic_cast<TGReplacement*>(policy->addChildObj(std::make_unique<TGReplacement>()));
  auto* stock = dynamic_cast<TGStock*>(farm.addChildObj(std::make_unique<TGStock>()));
  setClass(*stock, entEwe);
  stock->setBreed("Medium Merino");
  stock->setSRW(50);
  stock->setMaleBreed("Small Merino");
  stock->setMaleSRW(40);
  // When group 1 is not purchased the flock breeds its own rams, so the ram row shows the ewes'
  // breed: Medium Merino, 50 × 1.4 = 70.0 kg.
  rule->setPurchase(1, false);
  EXPECT_TRUE(
      contains(stock->asHTML(false, EnterpriseSet{}), "Medium Merino (Mature ram: 70.0 kg)"));
  // Buying replacements brings back the stock's own male breed: Small Merino, 40 × 1.4 = 56.0 kg.
  rule->setPurchase(1, true);
  EXPECT_TRUE(
      contains(stock->asHTML(false, EnterpriseSet{}), "Small Merino (Mature ram: 56.0 kg)"));

  // For ewes, row 2 column 1 is the adult cell; the micron cell was never set and holds -1, yet it
  // prints as 0.0 in the description.
  s.setUseDefaultStock(false);
  s.setInitValue("live_wt", 2, 1, 48.0);
  s.setInitValue("fleece_wt", 2, 1, 3.25);
  EXPECT_TRUE(contains(s.description(),
                       "\r\nAdult initial weights:\r\nWeight   : 48.0 kg\r\nFleece wt: 3.25 kg\r\n"
                       "Fibre dia: 0.0 microns"));
  h = s.asHTML(false, EnterpriseSet{});
  EXPECT_TRUE(contains(h, "<caption><b>Initial values</b></caption>"));
  // The table heads its columns by sex; the Wether Lambs cell of the live-weight row was never set
  // and likewise shows 0.0.
  EXPECT_TRUE(contains(h, "<th class=\"col\">Ewes</th><th class=\"col\">Wether Lambs</th>"));
  EXPECT_TRUE(contains(
      h,
      "<tr><th class=\"row\">Live weight including fleece and conceptus</th>"
      "<td style=\"text-align: center;\">48.0</td><td style=\"text-align: center;\">0.0</td>"));

  TGStock cows;
  setClass(cows, entBeefCow);
  cows.setUseDefaultStock(false);
  h = cows.asHTML(false, EnterpriseSet{});
  // The cows' weight is shown as stored, the others raised to 0.
  EXPECT_TRUE(contains(
      h, "Cows (including conceptus)</th><td style=\"text-align: center;\">-1.0 kg</td><td></td>"));
  EXPECT_TRUE(contains(
      h, "<th class=\"row\">Calves</th><td style=\"text-align: center;\">0.0</td><td>&nbsp;</td>"));
  // An Empty stock gives this single line instead of any table.
  cows.Empty = true;
  EXPECT_EQ(cows.asHTML(false, EnterpriseSet{}), "<b>Livestock</b> not initialised.");
}

using StockDefaults = livetest::ConfigFixture;

TEST_F(StockDefaults, BreedsAndRatesFromTheConfiguration) {
  // Sheep breeds in the default ruminant tree: 0 Small Merino (40 kg), 1 Medium Merino (50 kg).
  for (TEnterprise e : {entEwe, entWether}) {
    // Ewes and wethers get the same attribute set, so each setToDefault below finds every value it
    // reads.
    for (int id : {201, 202, 203, 204, 206}) cfg->set(e, id, 0);
    cfg->set(e, 200, 1);
    cfg->set(e, 205, 0);
    cfg->set(e, 207, 0.05f);
  }
  TGStock ewes;
  setClass(ewes, entEwe);
  // Breed, SRW, male breed and rates all come from the attributes of the class set just before.
  ewes.setToDefault();
  EXPECT_EQ(ewes.Breed(), "Medium Merino");
  EXPECT_DOUBLE_EQ(ewes.SRW(), 50.0);
  EXPECT_EQ(ewes.MaleBreed(), "Small Merino");
  EXPECT_DOUBLE_EQ(ewes.MaleSRW(), 40.0);  // configured 0: the sire breed's weight
  // A tolerance is needed because the attribute was stored as the float 0.05f.
  EXPECT_NEAR(ewes.WeanerDeathRate(), 0.05, 1e-7);
  EXPECT_TRUE(ewes.UseDefaultStock());
  EXPECT_GT(ewes.RefFleeceWt(), 0.0);

  TGStock wethers;
  setClass(wethers, entWether);
  wethers.setToDefault();
  // Wethers report their own breed as the male breed, with its SRW of 50.
  EXPECT_EQ(wethers.MaleBreed(), "Medium Merino");
  EXPECT_DOUBLE_EQ(wethers.MaleSRW(), 50.0);

  // A breed number beyond the breeds: no breed and no values from it.
  cfg->set(entWether, 200, 999);
  wethers.setToDefault();
  EXPECT_EQ(wethers.Breed(), "");
  EXPECT_DOUBLE_EQ(wethers.SRW(), 0.0);

  // A missing attribute stops the defaults with the message naming it; earlier values stay.
  cfg->attrs.erase({entEwe, 207});
  TGStock s;
  setClass(s, entEwe);
  try {
    s.setToDefault();
    ADD_FAILURE() << "no raise";
  } catch (const TConfigError& e) {
    EXPECT_STREQ(e.what(),
                 "Sownfield cannot run without a valid attributes file.\r(Attribute 207 missing or "
                 "invalid.)");
  }
  EXPECT_EQ(s.Breed(), "Medium Merino");
}

// ---- replacement rule ---------------------------------------------------------------------------

TEST(ReplacementRule, NumbersOfTheRule) {
  // Relative condition maps to condition score: 1.0 is C.S. 3 and 1.15 is C.S. 4, the score the
  // replacement texts print.
  EXPECT_DOUBLE_EQ(TGReplacement::Cond2CS(1.15), 4.0);
  EXPECT_DOUBLE_EQ(TGReplacement::Cond2CS(1.0), 3.0);
  struct Age {
    int months, days;
  } ages[] = {{1, 30}, {3, 92}, {12, 366}, {5, 152}, {0, 0}};
  for (const Age& a : ages) EXPECT_EQ(TGReplacement::purchaseAgeDays(a.months), a.days) << a.months;

  TGReplacement r;
  setClass(r, entSteer);
  // Sex text matches regardless of case; "Cows" is no sex of a steer class and gives
  // ReproType::Empty.
  EXPECT_EQ(r.ReplaceSex2ReproType("steers"), Castrated);
  EXPECT_EQ(r.ReplaceSex2ReproType("Bulls"), Male);
  EXPECT_EQ(r.ReplaceSex2ReproType("Cows"), ReproType::Empty);

  EXPECT_EQ(r.iReplaceGroups(), 1);
  // The group count never drops below 1: asking for 0 leaves 1.
  r.setReplaceGroups(0);
  EXPECT_EQ(r.iReplaceGroups(), 1);
  r.setReplaceGroups(3);
  EXPECT_EQ(r.iReplaceGroups(), 3);
  r.setSellWeight(3, 400);
  // Group 1 and numbers beyond the count cannot be deleted; deleting group 2 of 3 moves group 3
  // down, so its 400 kg sale weight is then read at 2.
  EXPECT_FALSE(r.deleteReplaceGroup(1));
  EXPECT_FALSE(r.deleteReplaceGroup(4));
  EXPECT_TRUE(r.deleteReplaceGroup(2));
  EXPECT_EQ(r.iReplaceGroups(), 2);
  EXPECT_DOUBLE_EQ(r.sellWeight(2), 400.0);
  EXPECT_DOUBLE_EQ(r.sellWeight(3), 0.0);  // missing group
  // Group numbers start at 1, so index 0 has no record.
  EXPECT_EQ(r.groupRecord(0), nullptr);
}

// A purchasing group that passes the date rules: bought 1 Mar at 12 months, sold 1 Mar at 2 years.
void soundGroup(TGReplacement& r, int g) {
  r.setPurchase(g, true);
  r.setReplaceDay(g, dm(1, 3));
  r.setReplaceAge(g, 12);
  r.setSellFirstDay(g, dm(1, 3));
  r.setSellFirstYears(g, 2);
  r.setSellLastDay(g, dm(1, 3));
  r.setSellLastYears(g, 2);
  // Condition 1.0 is C.S. 3; the 12-month purchase age is 366 days, the age used for the weight
  // range below.
  r.setReplaceCondition(g, 1.0);
}

// Results read as group × 10 plus the rule broken: 11 to 13 here, 14 for weight, and 23 for group
// 2.
TEST(ReplacementRule, FindingsInTheirOrder) {
  struct Case {
    const char* what;
    void (*change)(TGReplacement&);
    int result;
    const char* message;
  } cases[] = {
      {"older when sold", [](TGReplacement& r) { r.setSellFirstYears(1, 1); }, 11,
       "Animals must be older when sold than when purchased"},
      {"last before first", [](TGReplacement& r) { r.setSellLastYears(1, 1); }, 12,
       "Date of last sale cannot be before date of first sale"},
      {"no sale weight", [](TGReplacement& r) { r.setSellLastYears(1, 3); }, 13,
       "Target sale weight not given"},
      {"group 2 replaces group 1",
       [](TGReplacement& r) {
         // Group 1's one-year sale gave 11 on its own; once a second group exists the finding is
         // group 2's instead, its sale range of 2 to 3 years with no weight.
         r.setSellFirstYears(1, 1);
         r.setReplaceGroups(2);
         soundGroup(r, 2);
         r.setSellLastYears(2, 3);
       },
       23, "Target sale weight not given"},
  };
  for (const Case& c : cases) {
    TGReplacement r;
    setClass(r, entWether);
    soundGroup(r, 1);
    c.change(r);
    std::string msg;
    // Every weight in the range passes: the finding is the date rule's alone...
    const TAnimalParamSet *lo = nullptr, *hi = nullptr;
    std::unique_ptr<TAnimalParamSet> owned;
    // Picks the lightest and heaviest parameter sets for the class; owned lives alongside lo and
    // hi while they are used.
    r.getMinMaxAnimParams(lo, hi, owned);
    ASSERT_NE(lo, nullptr);
    double low = 0, high = 0;
    // The range is for 366 days, condition 1.0 and not mated, matching the settings soundGroup
    // gives each group.
    r.ValidWeightRange(366, 1.0, false, *lo, *hi, low, high);
    for (int g = 1; g <= r.iReplaceGroups(); ++g) r.setReplaceWeight(g, (low + high) / 2);
    EXPECT_EQ(r.testValidity(msg, true), c.result) << c.what;
    EXPECT_EQ(msg, c.message) << c.what;
  }
  // ...and nothing bought has nothing to check.
  TGReplacement bred;
  setClass(bred, entEwe);
  bred.setPurchase(1, false);
  bred.setSellFirstYears(1, 5);
  std::string msg = "x";
  EXPECT_EQ(bred.testValidity(msg, true), 0);
  EXPECT_EQ(msg, "");
}

TEST(ReplacementRule, PurchaseWeightRange) {
  TGReplacement r;
  setClass(r, entWether);
  soundGroup(r, 1);
  // One kilogram lies below any range, so the weight rule fires with result 14 for group 1.
  r.setReplaceWeight(1, 1.0);
  std::string msg;
  EXPECT_EQ(r.testValidity(msg, true), 14);
  const std::string head =
      "Purchase live weight is outside the valid range for the given age, sex, and condition.\r\n";
  ASSERT_EQ(msg.substr(0, head.size()), head);
  std::smatch m;
  const std::string range = msg.substr(head.size());
  // The range is printed as two one-decimal weights, captured here to test the limits.
  ASSERT_TRUE(std::regex_match(range, m, std::regex(R"((\d+\.\d) kg - (\d+\.\d) kg)"))) << range;
  const double low = std::stod(m[1]), high = std::stod(m[2]);
  EXPECT_LT(low, high);
  // The lightest breed bounds the low end, the heaviest the high one.
  r.setReplaceWeight(1, (low + high) / 2);
  EXPECT_EQ(r.testValidity(msg, true), 0);
  // The printed high end may be rounded down by up to 0.05 kg, so 0.2 kg above it is sure to lie
  // outside.
  r.setReplaceWeight(1, high + 0.2);
  EXPECT_EQ(r.testValidity(msg, true), 14);
  // A mated purchase may weigh more.
  r.setReplaceMated(1, true);
  EXPECT_EQ(r.testValidity(msg, true), 0);
}

TEST(ReplacementRule, FarmLivestockBreedBoundsTheRange) {
  Holder farm(13);
  auto* policy = farm.addChildObj(std::make_unique<Holder>(1));
  auto* r = dynamic_cast<TGReplacement*>(policy->addChildObj(std::make_unique<TGReplacement>()));
  auto* stock = dynamic_cast<TGStock*>(farm.addChildObj(std::make_unique<TGStock>()));
  setClass(*r, entWether);
  soundGroup(*r, 1);
  stock->setBreed("Small Merino");
  stock->setSRW(40);
  const TAnimalParamSet *lo = nullptr, *hi = nullptr;
  std::unique_ptr<TAnimalParamSet> owned;
  // With a farm stock present, both ends come from that one breed, so lo and hi are the same set
  // with the stock's SRW of 40.
  EXPECT_TRUE(r->getMinMaxAnimParams(lo, hi, owned));
  EXPECT_EQ(lo, hi);
  EXPECT_FLOAT_EQ(lo->BreedSRW(), 40.0f);

  // An unknown farm breed makes the weight check fail with 14, and its message names the breed.
  stock->setBreed("No Such Breed");
  std::string msg;
  EXPECT_EQ(r->testValidity(msg, true), 14);
  EXPECT_TRUE(contains(msg, "No Such Breed")) << msg;
}

TEST(ReplacementRule, Texts) {
  TGReplacement r;
  r.setName("Cast");
  setClass(r, entEwe);
  r.setPurchase(1, true);
  r.setReplaceMated(1, true);
  r.setReplaceSex(1, "Ewes");
  r.setReplaceDay(1, dm(1, 2));
  r.setReplaceAge(1, 18);
  r.setReplaceWeight(1, 45);
  r.setReplaceCondition(1, 1.15);
  r.setSellFirstYears(1, 6);
  r.setSellLastYears(1, 6);
  r.setSellFirstDay(1, dm(15, 1));
  r.setSellLastDay(1, dm(15, 1));
  std::string h = r.asHTML(false, EnterpriseSet{});
  // The condition 1.15 prints as C.S. 4.0, and the weight sits in a padded field ("  45").
  EXPECT_TRUE(contains(h, "<th class=\"row\">Purchase</th>\r<td>Purchase mated Ewes on " +
                              dateToText(dm(1, 2)) +
                              " at age 18 months, live weight   45 kg and C.S. 4.0</td>"))
      << h;
  // With equal first and last years and days, the text names a single date and an age span of 6 to
  // 7 years.
  EXPECT_TRUE(
      contains(h, "<td>Sell stock aged 6 to 7 years  on " + dateToText(dm(15, 1)) + "</td>"));
  // Different last years and day switch the text to a "from … to" date range of 6 to 8 years.
  r.setSellLastDay(1, dm(1, 3));
  r.setSellLastYears(1, 8);
  EXPECT_TRUE(
      contains(r.asHTML(false, EnterpriseSet{}),
               "aged 6 to 8 years  from " + dateToText(dm(15, 1)) + " to " + dateToText(dm(1, 3))));
  // The description names the replacement day, whether stock is purchased and the first sale day
  // only.
  EXPECT_EQ(r.description(), "Replacement: Cast\r\nStock Class: " + enterpriseToText(entEwe) +
                                 "\r\n\r\nReplacement Day: " + dateToText(dm(1, 2)) +
                                 "\r\nPurchase replacements.\r\nSell by date on " +
                                 dateToText(dm(15, 1)));

  TGReplacement steers;
  setClass(steers, entSteer);
  steers.setPurchase(1, false);
  steers.setSellFirstYears(1, 1);
  steers.setSellWeight(1, 450.5);
  steers.setSellFirstDay(1, dm(1, 6));
  steers.setWeightGain(1, 0.25);
  steers.setGainDays(1, 14);
  steers.setSellLastYears(1, 2);
  steers.setSellLastDay(1, dm(30, 6));
  // Passing true leaves out the caption; the steer group sells by weight after its first day, or
  // on a slow gain, and the remainder on the last day.
  h = steers.asHTML(true, EnterpriseSet{});
  EXPECT_FALSE(contains(h, "<caption>"));
  EXPECT_TRUE(contains(
      h,
      "<th class=\"row\">Sell steers</th>\r<td>Sell 1 year old animals as they reach a weight of "
      "450.5 kg after " +
          dateToText(dm(1, 6)) +
          " or if their weight gain falls below 0.25kg/d over 14 days. "
          "Sell any remaining 2 year old animals on " +
          dateToText(dm(30, 6)) + "</td>"))
      << h;
  EXPECT_EQ(steers.description().find("Sell by weight at 450.5kg") != std::string::npos, true);
  // An Empty rule describes itself as the empty string.
  r.Empty = true;
  EXPECT_EQ(r.description(), "");
}

using ReplacementDefaults = livetest::ConfigFixture;

TEST_F(ReplacementDefaults, ClassesTakeTheirAttributes) {
  for (TEnterprise e : {entEweWether, entLamb, entSteer}) {
    cfg->set(e, 1400, 61);  // 1 Mar of a leap year
    cfg->set(e, 1401, 6);
    // Only lambs get 45 for 1402; the other classes get 0.
    cfg->set(e, 1402, e == entLamb ? 45 : 0);
    cfg->set(e, 1403, 182);  // 30 Jun
    cfg->set(e, 1404, 1);
    cfg->set(e, 1405, 1);
    cfg->set(e, 1406, 1);
    cfg->set(e, 1407, 32);  // 1 Feb
    cfg->set(e, 1408, 18);
    cfg->set(e, 1409, 40);
    cfg->set(e, 1410, 1.1f);
    cfg->set(e, 1411, 1);
    cfg->set(e, 1412, 1);
    cfg->set(e, 1414, 0.1f);
    cfg->set(e, 1415, 21);
  }
  TGReplacement ew;
  setClass(ew, entEweWether);
  ew.setToDefault();
  // The ewe-wether class gets two groups; group 2 takes its sale dates and years from the
  // attributes, but its gain rate stays -999.
  EXPECT_EQ(ew.iReplaceGroups(), 2);
  EXPECT_EQ(ew.sellFirstDay(2), dm(1, 3));
  EXPECT_EQ(ew.sellLastYears(2), 6);
  EXPECT_DOUBLE_EQ(ew.weightGain(2), -999.0);
  EXPECT_FALSE(ew.purchase(1));  // 1405 breeds its own
  EXPECT_TRUE(ew.replaceMated(1));
  EXPECT_EQ(ew.replaceSex(1), "Ewes");
  EXPECT_EQ(ew.replaceDay(1), dm(1, 2));

  TGReplacement lambs;
  setClass(lambs, entLamb);
  lambs.setToDefault();
  EXPECT_EQ(lambs.sellFirstDay(1), dm(30, 6));
  EXPECT_EQ(lambs.sellFirstYears(1), -1);  // sold by weight
  // Each class buys its own sex: lambs "Wethers", steers "Steers", the ewe-wether's group 1
  // "Ewes".
  EXPECT_EQ(lambs.replaceSex(1), "Wethers");
  EXPECT_TRUE(lambs.purchase(1));
  EXPECT_EQ(lambs.gainDays(1), 21);

  TGReplacement steers;
  setClass(steers, entSteer);
  steers.setToDefault();
  EXPECT_EQ(steers.replaceSex(1), "Steers");
  EXPECT_EQ(steers.sellLastDay(1), dm(30, 6));
  EXPECT_EQ(steers.replaceAge(1), 18);
}

// Each version reads the same stored gain test and cull fields differently.
TEST(ReplacementRule, OlderFilesGetTheGainTest) {
  const char* xml =
      "<node text=\"R\" type=\"14\" ver=\"%s\">"
      "<init name=\"class\" kind=\"string\"><val>%s</val></init>"
      "<init name=\"weight_gain\" kind=\"double\"><val>0.3</val></init>"
      "<init name=\"gain_days\" kind=\"integer4\"><val>7</val></init>"
      "<init name=\"cull_weight\" kind=\"double\"><val>420</val></init>"
      "<init name=\"cull_day\" kind=\"string\"><val>1 Apr</val></init>"
      "</node>";
  struct Case {
    const char* ver;
    double gain;
    int days;
    double weight;
    TPackedDate sell;
  } cases[] = {{"3.21", 0.3, 7, 0, 0}, {"3.2", -999, 14, 0, 0}, {"2.9", -999, 14, 420, dm(1, 4)}};
  for (const Case& c : cases) {
    // 4096 bytes hold the template plus the version and class texts with room to spare.
    char buf[4096];
    std::snprintf(buf, sizeof buf, xml, c.ver, enterpriseToText(entSteer).c_str());
    TGReplacement r;
    r.loadFromXML(buf);
    EXPECT_DOUBLE_EQ(r.weightGain(1), c.gain) << c.ver;
    EXPECT_EQ(r.gainDays(1), c.days) << c.ver;
    EXPECT_DOUBLE_EQ(r.sellWeight(1), c.weight) << c.ver;
    EXPECT_EQ(r.sellFirstDay(1), c.sell) << c.ver;
    EXPECT_EQ(r.sellLastDay(1), c.sell) << c.ver;
  }
}

// ---- reproduction rule ----------------------------------------------------------------------

TEST(ReproductionRule, BirthAndWeaning) {
  // Birth follows mating by 149 days for ewes (1 Apr → 28 Aug, 5 May → 1 Oct) and by 284 days for
  // cows, which wraps into the next year: 1 Apr → 10 Jan.
  struct Birth {
    TEnterprise e;
    TPackedDate mate, birth;
  } births[] = {{entEwe, dm(1, 4), dm(28, 8)},
                {entBeefCow, dm(1, 4), dm(10, 1)},
                {entEwe, dm(5, 5), dm(1, 10)}};
  for (const Birth& b : births) {
    TGReproduction r;
    setClass(r, b.e);
    r.setMateDay(b.mate);
    EXPECT_EQ(r.birthDate(), b.birth) << b.e;
  }
  // Conception rates of 0.5 + 0.4 + 0.2 = 1.1 exceed 100% and give 1, checked before weaning; 28
  // Aug to 20 Oct is 53 days and gives 2.
  struct Case {
    TPackedDate mate, wean;
    std::vector<double> rates;
    int result;
    const char* message;
  } cases[] = {
      {dm(1, 4),
       dm(1, 12),
       {0.5, 0.4, 0.2},
       1,
       "Total of all conception rates must add to no more than 100%"},
      {dm(1, 4), dm(20, 10), {0.5}, 2, "Age at weaning must be between 60 and 364 days"},
      {dm(5, 5), dm(1, 1), {0.5}, 0, ""},   // birth 1 Oct: 92 days over the year end
      {dm(5, 5), dm(1, 12), {0.5}, 0, ""},  // 61 days
      {dm(5, 5), dm(29, 11), {0.5}, 2, "Age at weaning must be between 60 and 364 days"},
  };
  for (const Case& c : cases) {
    TGReproduction r;
    setClass(r, entEwe);
    r.setMateDay(c.mate);
    r.setWeanDay(c.wean);
    // The count is set first so each rate has a slot to go into.
    r.setConceptionCount(static_cast<int>(c.rates.size()));
    for (std::size_t i = 0; i < c.rates.size(); ++i)
      r.setConception(static_cast<int>(i) + 1, c.rates[i]);
    // Both young-sale groups sell on the weaning day, so the sale rules (3 and up) stay quiet and
    // only the mating and weaning checks decide.
    for (int n = 1; n <= 2; ++n) {
      r.setSaleFirstDay(n, c.wean);
      r.setSaleLastDay(n, c.wean);
    }
    std::string msg;
    EXPECT_EQ(r.testValidity(msg, true), c.result)
        << packedDay(c.wean) << "/" << packedMonth(c.wean);
    EXPECT_EQ(msg, c.message);
  }
}

TEST(ReproductionRule, YoungSalesFindings) {
  struct Case {
    int n;
    TPackedDate first, last;
    int firstYears, lastYears;
    double weight;
    int result;
  } cases[] = {
      {1, dm(1, 10), dm(1, 12), 0, 0, 0, 3},  // before weaning
      {2, dm(1, 3), dm(1, 2), 1, 1, 0, 4},
      {2, dm(1, 3), dm(1, 4), 1, 1, 0, 5},
      {2, dm(1, 3), dm(1, 4), 1, 1, 300, 0},
  };
  for (const Case& c : cases) {
    TGReproduction r;
    setClass(r, entEwe);
    r.setMateDay(dm(1, 4));
    r.setWeanDay(dm(1, 12));
    for (int n = 1; n <= 2; ++n) {
      r.setSaleFirstDay(n, dm(1, 12));
      r.setSaleLastDay(n, dm(1, 12));
    }
    r.setSaleFirstDay(c.n, c.first);
    r.setSaleLastDay(c.n, c.last);
    r.setSaleFirstYears(c.n, c.firstYears);
    r.setSaleLastYears(c.n, c.lastYears);
    r.setSaleWeight(c.n, c.weight);
    std::string msg;
    EXPECT_EQ(r.testValidity(msg, true), c.result) << c.n << " " << c.result;
  }
  TGReproduction r;
  // An index beyond the groups reads 0, and writing index 0 changes nothing at index 1.
  EXPECT_EQ(r.saleFirstYears(3), 0);
  r.setSaleFirstYears(0, 4);
  EXPECT_EQ(r.saleFirstYears(1), 0);
}

using ReproductionDefaults = livetest::ConfigFixture;

TEST_F(ReproductionDefaults, DefaultsAndTexts) {
  const int ids[] = {1500, 1501, 1502, 1503, 1504, 1505, 1511, 1512, 1513, 1520, 1521,
                     1522, 1523, 1524, 1530, 1531, 1532, 1533, 1534, 1540, 1541};
  // Every listed attribute starts at 1; the lines below override the ones these checks depend on.
  for (int id : ids) cfg->set(entEwe, id, 1);
  cfg->set(entEwe, 1500, 92);   // 1 Apr of a leap year
  cfg->set(entEwe, 1503, 336);  // 1 Dec
  cfg->set(entEwe, 1504, 50);
  cfg->set(entEwe, 1511, 0.6f);
  cfg->set(entEwe, 1522, 0);
  cfg->set(entEwe, 1532, 35);
  TGReproduction r;
  r.setName("Join");
  setClass(r, entEweWether);  // read for entEwe all the same
  r.setToDefault();
  EXPECT_EQ(r.MateDay(), dm(1, 4));
  // One male per 50 females is a ratio of 1/50 = 0.02.
  EXPECT_NEAR(r.MaleRatio(), 0.02, 1e-9);
  EXPECT_EQ(r.ConceptionCount(), 3);
  // A tolerance is needed because the rate was stored as the float 0.6f.
  EXPECT_NEAR(r.conception(1), 0.6, 1e-6);
  EXPECT_EQ(r.saleFirstDay(1), dm(1, 12));  // sheep sell from weaning
  EXPECT_EQ(r.saleFirstYears(2), 0);
  EXPECT_DOUBLE_EQ(r.saleWeightGain(2), 1.0);
  // The birth date comes from the mating day: 1 Apr + 149 days = 28 Aug.
  EXPECT_EQ(r.description(),
            "Reproduction: Join\r\nStock Class: " + enterpriseToText(entEweWether) +
                "\r\n\r\nMating day: 1 Apr\r\nLambs born: 28 Aug");
  std::string h = r.asHTML(false, EnterpriseSet{});
  // Rates print as numbered whole percents in a 3-wide field, one per line.
  EXPECT_TRUE(contains(h, "<td>(1)  60%<br />(2) 100%<br />(3) 100%</td>")) << h;
  EXPECT_TRUE(contains(h, "<th class=\"row\">One ram per</th>\r<td> 50 ewes</td>"));
  // Young ewes sell by a weight of 35 kg and young wethers by date alone; the ewe row must come
  // first.
  const auto ewes = h.find(
      "Sell young ewes</th>\r<td>Sell 0 year old animals as they reach a weight of 35 kg after ");
  const auto wethers = h.find("Sell young wethers</th>\r<td>Sell 0 year old animals on ");
  ASSERT_NE(ewes, std::string::npos) << h;
  ASSERT_NE(wethers, std::string::npos);
  EXPECT_LT(ewes, wethers);

  // No females per sire: no ratio, and the table says so rather than dividing by 0.
  cfg->set(entEwe, 1504, 0);
  r.setToDefault();
  // A zero sire number leaves the ratio at 0 and the table prints "-".
  EXPECT_DOUBLE_EQ(r.MaleRatio(), 0.0);
  EXPECT_TRUE(contains(r.asHTML(false, EnterpriseSet{}),
                       "<th class=\"row\">One ram per</th>\r<td>- ewes</td>"));

  TGReproduction cows;
  setClass(cows, entBeefCow);
  for (int id : ids) cfg->set(entBeefCow, id, 1);
  // Cows read the same attributes yet keep a single conception rate.
  cows.setToDefault();
  EXPECT_EQ(cows.ConceptionCount(), 1);
  EXPECT_EQ(cows.MateYears(), 1);  // one less, but at least 1
}

// Gain rate and gain days inside young_sales follow the same version rules as the replacement
// file.
TEST(ReproductionRule, OlderYoungSales) {
  const char* xml =
      "<node text=\"R\" type=\"15\" ver=\"%s\">"
      "<init name=\"young_sales\" array=\"T\">"
      "<element><field name=\"first_day\" kind=\"string\"><val>1 Dec</val></field>"
      "<field name=\"first_years\" kind=\"integer4\"><val>0</val></field>"
      "<field name=\"last_day\" kind=\"string\"><val>1 Dec</val></field>"
      "<field name=\"last_years\" kind=\"integer4\"><val>0</val></field>"
      "<field name=\"weight\" kind=\"double\"><val>0</val></field>"
      "<field name=\"weight_gain\" kind=\"double\"><val>0.2</val></field>"
      "<field name=\"gain_days\" kind=\"integer4\"><val>5</val></field></element>"
      "<element><field name=\"first_day\" kind=\"string\"><val>2 Dec</val></field>"
      "<field name=\"first_years\" kind=\"integer4\"><val>0</val></field>"
      "<field name=\"last_day\" kind=\"string\"><val>2 Dec</val></field>"
      "<field name=\"last_years\" kind=\"integer4\"><val>0</val></field>"
      "<field name=\"weight\" kind=\"double\"><val>0</val></field>"
      "<field name=\"weight_gain\" kind=\"double\"><val>0.2</val></field>"
      "<field name=\"gain_days\" kind=\"integer4\"><val>5</val></field></element>"
      "</init></node>";
  struct Case {
    const char* ver;
    double gain;
    int days;
  } cases[] = {{"3.0", -999, 14}, {"3.2", 0.2, 5}};
  for (const Case& c : cases) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, xml, c.ver);
    TGReproduction r;
    r.loadFromXML(buf);
    // The second sale entry survives the load unchanged in both versions.
    EXPECT_EQ(r.saleFirstDay(2), dm(2, 12)) << c.ver;
    EXPECT_DOUBLE_EQ(r.saleWeightGain(1), c.gain) << c.ver;
    EXPECT_EQ(r.saleGainDays(1), c.days) << c.ver;
    EXPECT_EQ(r.field("young_sales")->memberCount(), 2);
  }
  // Before 3.0 the sales were "sell" entries of day, age and weight.
  TGReproduction old;
  old.loadFromXML(
      "<node text=\"R\" type=\"15\" ver=\"2.5\"><init name=\"sell\" array=\"T\">"
      "<element><field name=\"day\" kind=\"string\"><val>1 Mar</val></field>"
      "<field name=\"age\" kind=\"integer4\"><val>1</val></field>"
      "<field name=\"live_wt\" kind=\"double\"><val>40</val></field></element>"
      "<element><field name=\"day\" kind=\"string\"><val>1 Apr</val></field>"
      "<field name=\"age\" kind=\"integer4\"><val>2</val></field>"
      "<field name=\"live_wt\" kind=\"double\"><val>0</val></field></element>"
      "</init></node>");
  EXPECT_EQ(old.saleFirstYears(1), -1);
  EXPECT_EQ(old.saleLastYears(1), 1);
  EXPECT_DOUBLE_EQ(old.saleWeight(1), 40.0);
  EXPECT_EQ(old.saleFirstYears(2), 2);
  EXPECT_EQ(old.saleLastDay(2), dm(1, 4));
}

// ---- grazing rule -----------------------------------------------------------------------------

// A farm system that reports fixed occupancy records.
class OccupiedFarm : public Holder, public TOccupancySource {
 public:
  OccupiedFarm() : Holder(13) {}
  void GetOccupancyInfo(TClassInfoArray& info) const override { info = records; }
  TClassInfoArray records;
};

// Range slot 0 spans 1 Jan to 31 Dec; the rest of the record keeps its default.
TClassInfo allYear() {
  TClassInfo c;
  c.RangeStart[0] = dm(1, 1);
  c.RangeEnd[0] = dm(31, 12);
  return c;
}

// A property of paddocks with the given areas.
std::unique_ptr<TGProperty> property(std::initializer_list<double> areas) {
  auto p = std::make_unique<TGProperty>();
  int n = 0;
  for (double a : areas) {
    auto* pad = dynamic_cast<TGPaddock*>(
        p->createChildObj(ikPaddock, false, "P" + std::to_string(++n), false));
    pad->setArea(a);
  }
  return p;
}

// A fresh default rule has 4 animal groups of 4 age classes each, and age class 4 has no phases.
TEST(GrazingRule, NewRuleAndItsHTML) {
  TGGrazing g;
  g.setToDefault();
  ASSERT_EQ(g.AnimalTypeCount(), 4);
  for (int a = 1; a <= 4; ++a) {
    EXPECT_EQ(g.ageClassCount(a), 4);
    EXPECT_EQ(g.phaseCount(a, 4), 0);
  }
  EXPECT_EQ(g.ClosedForHay(), dm(1, 7));
  EXPECT_EQ(g.HayCycleYears(), 1);
  const std::string h = g.asHTML(false, EnterpriseSet{});
  EXPECT_TRUE(contains(
      h, "<table class=\"grazing\">\r\n<caption><b>Grazing rule</b></caption>\r\n<tbody>\r\n"));
  // With no paddocks the rule says a rotation cannot be made, and still prints its hay settings.
  EXPECT_TRUE(contains(
      h, "<tr><td colspan=\"3\">Single paddock system; no grazing rotation possible</td></tr>"));
  EXPECT_TRUE(contains(h,
                       "<tr><th class=\"row\" colspan=\"3\">Fodder Conservation</th></tr>\r\n"
                       "<tr><td>Close paddocks</td><td>1 Jul</td></tr>\r\n<tr><td>Cycle "
                       "over</td><td>1 years</td></tr>"));
}

TEST(GrazingRule, ReconfigureAndRemovedPaddocks) {
  auto prop = property({10, 20, 30});
  TGGrazing g;
  g.setToDefault();
  // The return value is the paddock count taken from the property.
  EXPECT_EQ(g.InitWithPaddocks(*prop), 3);
  // Stage and allowed counts are set above the 3 paddocks so that reconfiguring has to trim them.
  g.setPhaseCount(1, 4, 2);
  g.setStageCount(1, 4, 1, 5);
  for (int m = 1; m <= 5; ++m) g.setStageLength(1, 4, 1, m, 7);
  g.setAllowedCount(1, 4, 2, 4);
  // Trimming to the paddock count and filling in property order changes the rule, so it returns
  // true; a second call finds nothing to change.
  EXPECT_TRUE(g.reconfigGrazingPaddocks());
  ASSERT_EQ(g.stageCount(1, 4, 1), 3);
  ASSERT_EQ(g.allowedCount(1, 4, 2), 3);
  for (int m = 1; m <= 3; ++m) {
    EXPECT_EQ(g.stagePaddockID(1, 4, 1, m), prop->getChildComponent(m - 1)->ID());
    EXPECT_EQ(g.allowedPaddockID(1, 4, 2, m), prop->getChildComponent(m - 1)->ID());
  }
  EXPECT_FALSE(g.reconfigGrazingPaddocks());
  // Stage 2 holds the second paddock, reached through its index.
  EXPECT_EQ(g.getPaddock(1, 4, 1, 2)->Name(), "P2");
  EXPECT_EQ(g.allowedPaddockIndex(1, 4, 2, 3), 3);
  std::string msg;
  EXPECT_EQ(g.testValidity(msg, true), 0);

  const std::string gone = prop->getChildComponent(1)->ID();
  // Removal clears the stage slot to NullPaddockID but leaves the allowed list alone; the cleared
  // slot then fails the check with result 1.
  g.signalPaddockRemoval(gone);
  EXPECT_EQ(g.stagePaddockID(1, 4, 1, 2), NullPaddockID);
  EXPECT_EQ(g.allowedPaddockID(1, 4, 2, 2), gone);  // allowed lists stay
  EXPECT_EQ(g.testValidity(msg, true), 1);
  EXPECT_EQ(msg, "Invalid paddock found");

  // The rows of each stock class need the farm system's occupancy.
  setClass(g, entWether);
  // Class rows come from the farm's occupancy, so with no farm linked no stage text, and no
  // INVALID PADDOCK, is printed.
  EXPECT_FALSE(contains(g.asHTML(false, EnterpriseSet{}), "INVALID PADDOCK"));
  OccupiedFarm farm;
  farm.records = {allYear()};
  g.OwningFarmSystem = &farm;
  // Phases from 1 Jan and 1 Jul split the year into 1 Jan–30 Jun and 1 Jul–31 Dec; the second has
  // no stages and prints as withholding 0 days.
  g.setPhaseStartDay(1, 4, 1, dm(1, 1));
  g.setPhaseStartDay(1, 4, 2, dm(1, 7));
  const std::string h = g.asHTML(false, EnterpriseSet{});
  EXPECT_TRUE(contains(h, "<tr><th class=\"row\" colspan=\"3\">Wethers</th></tr>")) << h;
  EXPECT_TRUE(contains(
      h,
      "<td>From 1 Jan to 30 Jun</td><td colspan=\"2\">7 days in \"P1\"<br/>7 days in \"INVALID "
      "PADDOCK\"<br/>7 days in \"P3\"</td>"))
      << h;
  EXPECT_TRUE(contains(h, "<td>From 1 Jul to 31 Dec</td><td colspan=\"2\">Withhold: 0 days."));
}

TEST(GrazingRule, PeriodTextsOnALeapCalendar) {
  TGGrazing g;
  g.setToDefault();
  g.setPhaseCount(2, 1, 2);
  g.setPhaseStartDay(2, 1, 1, dm(1, 3));
  g.setPhaseStartDay(2, 1, 2, dm(1, 9));
  // Each phase ends the day before the next begins and the last wraps round to the first, so on
  // this 366-day calendar phase 2 ends on 29 Feb.
  EXPECT_EQ(g.phasePeriodText(2, 1, 1), "From 1 Mar to 31 Aug");
  EXPECT_EQ(g.phasePeriodText(2, 1, 2), "From 1 Sep to 29 Feb");
}

TEST(GrazingRule, StrategyCheckWithTheFarmLinked) {
  OccupiedFarm farm;
  // Occupancy records 0 and 3 are in use, so both rotation (1,4) and (2,1) need phases.
  farm.records.assign(5, TClassInfo{});
  farm.records[0] = allYear();
  farm.records[3] = allYear();  // wether weaners: rotation (2,1)
  TGGrazing g;
  g.setToDefault();
  setClass(g, entEwe);
  g.setPhaseCount(1, 4, 1);
  g.setStageCount(1, 4, 1, 1);
  g.OwningFarmSystem = &farm;
  std::string msg;
  EXPECT_EQ(g.testValidity(msg, true), 1);
  EXPECT_EQ(msg, "Grazing strategy has not been initialised for all animal classes.");
  // One phase with one allowed paddock is enough for the (2,1) class to pass.
  g.setPhaseCount(2, 1, 1);
  g.setAllowedCount(2, 1, 1, 1);
  EXPECT_EQ(g.testValidity(msg, true), 0);
  // With no farm linked there is no occupancy to check against, so a class with no phases passes.
  g.OwningFarmSystem = nullptr;
  g.setPhaseCount(2, 1, 0);
  EXPECT_EQ(g.testValidity(msg, true), 0);
}

TEST(GrazingRule, HayCycle) {
  auto prop = property({10, 20});
  TGGrazing g;
  // InitWithPaddocks on a rule that skipped setToDefault; setting two hay paddocks gives IDs of
  // "0" and a 5-year cycle.
  g.InitWithPaddocks(*prop);
  g.setHayPaddockCount(2);
  EXPECT_EQ(g.hayPaddockID(1), "0");
  EXPECT_EQ(g.HayCycleYears(), 5);
  for (int y = 1; y <= 5; ++y) EXPECT_FALSE(g.AvailableForHay("0", y));
  const std::string id = prop->getChildComponent(1)->ID();
  g.StoreHayPaddock(2, 3, true);  // paddock 2 has no cycle entry yet
  EXPECT_EQ(g.hayPaddockID(2), "0");
  // Setting the paddock ID and year 3 at once gives the slot a cycle entry, so the index-only call
  // after it can add year 5.
  g.StoreHayPaddock(2, id, 3, true);
  g.StoreHayPaddock(2, 5, true);
  EXPECT_TRUE(g.AvailableForHay(id, 3));
  EXPECT_TRUE(g.AvailableForHay(id, 5));
  // Year 6 lies beyond the 5-year cycle and is never available.
  EXPECT_FALSE(g.AvailableForHay(id, 6));
  g.StoreHayPaddock(2, 0, true);  // a year below 1 writes nothing
  EXPECT_FALSE(g.AvailableForHay(id, 0));
  EXPECT_TRUE(
      contains(g.asHTML(false, EnterpriseSet{}), "<tr><td>P2</td><td> Years 3, 5</td></tr>"));
  // Shortening the cycle to 3 years drops year 5; InitHayPaddocks then restores the count to 1 and
  // the cycle to 5 years.
  g.setHayCycleYears(3);
  EXPECT_FALSE(g.AvailableForHay(id, 5));
  g.InitHayPaddocks(1);
  EXPECT_EQ(g.HayPaddockCount(), 1);
  EXPECT_EQ(g.HayCycleYears(), 5);
}

TEST(GrazingRule, VersionUpgrades) {
  // Two stored groups: the first with 0 phases, the second with one phase starting 1 May.
  const std::string animal =
      "<init name=\"animal\" array=\"T\">"
      "<element array=\"T\"><element><field name=\"num_phases\" "
      "kind=\"integer4\"><val>0</val></field>"
      "<field name=\"phase\" array=\"T\"></field></element></element>"
      "<element array=\"T\"><element><field name=\"num_phases\" "
      "kind=\"integer4\"><val>1</val></field>"
      "<field name=\"phase\" array=\"T\"><element><field name=\"start_day\" kind=\"string\"><val>1 "
      "May</val></field>"
      "</element></field></element></element>"
      "</init>";
  struct Case {
    const char* ver;
    TEnterprise e;
    int groups, lambPhases, group2Phases;
  } cases[] = {{"3.11", entLamb, 4, 0, 0},
               {"3.12", entLamb, 2, 1, 0},
               {"3.12", entSteer, 2, 0, 1},
               {"3.21", entLamb, 2, 0, 1}};
  for (const Case& c : cases) {
    TGGrazing g;
    g.loadFromXML(std::string("<node text=\"G\" type=\"17\" ver=\"") + c.ver +
                  "\"><init name=\"class\" kind=\"string\"><val>" + enterpriseToText(c.e) +
                  "</val></init>" + animal + "</node>");
    EXPECT_FALSE(g.Empty) << c.ver;
    EXPECT_EQ(g.AnimalTypeCount(), c.groups) << c.ver;
    EXPECT_EQ(g.phaseCount(1, 1), c.lambPhases) << c.ver << " " << c.e;
    EXPECT_EQ(g.phaseCount(2, 1), c.group2Phases) << c.ver << " " << c.e;
    if (c.lambPhases) {
      EXPECT_EQ(g.phaseStartDay(1, 1, 1), dm(1, 5));
    }
  }
}

// ---- days in paddock ----------------------------------------------------------------------------

TEST(DaysInPaddock, CountsOfTheRotations) {
  auto prop = property({10, 30});
  const std::string p1 = prop->getChildComponent(0)->ID(), p2 = prop->getChildComponent(1)->ID();
  OccupiedFarm farm;
  // Each rule sees both paddocks and the farm link, so calcDaysInPaddock has occupancy to work
  // from.
  auto rule = [&](TEnterprise e) {
    auto g = std::make_unique<TGGrazing>();
    g->setToDefault();
    setClass(*g, e);
    g->InitWithPaddocks(*prop);
    g->OwningFarmSystem = &farm;
    return g;
  };
  // Builds one phase from 1 Jan whose stages cycle through the given paddocks and lengths.
  auto fixed = [](TGGrazing& g, int grp, int age, std::vector<std::pair<std::string, int>> stages) {
    g.setPhaseCount(grp, age, 1);
    g.setPhaseStartDay(grp, age, 1, dm(1, 1));
    g.setStageCount(grp, age, 1, static_cast<int>(stages.size()));
    for (std::size_t m = 0; m < stages.size(); ++m) {
      g.setStagePaddockID(grp, age, 1, static_cast<int>(m) + 1, stages[m].first);
      g.setStageLength(grp, age, 1, static_cast<int>(m) + 1, stages[m].second);
    }
  };
  const TClassInfoArray oneClass = {allYear()};

  auto g = rule(entWether);
  fixed(*g, 1, 4, {{p1, 7}});
  // The year has 366 days, all spent in paddock 1; paddock numbers start at 1, so 0 and 3 count
  // nothing.
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(1, oneClass), 366.0);
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(2, oneClass), 0.0);
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(0, oneClass), 0.0);
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(3, oneClass), 0.0);
  g->OwningFarmSystem = nullptr;
  // Without the farm link there is no occupancy and no days are counted.
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(1, oneClass), 0.0);

  g = rule(entWether);
  fixed(*g, 1, 4, {{p2, 7}, {p1, 7}});
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(1, oneClass),
                   182.0);  // 26 stages of 7, none of the last 2 days
  // p2 leads each 14-day cycle, so it gets 26 × 7 = 182 plus the 2 days left over: 184.
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(2, oneClass), 184.0);

  // Flexible: the 10 ha paddock's share of 10 + 30 ha.
  g = rule(entWether);
  g->setPhaseCount(1, 4, 1);
  g->setPhaseStartDay(1, 4, 1, dm(1, 1));
  g->setAllowedCount(1, 4, 1, 2);
  g->setAllowedPaddockID(1, 4, 1, 1, p1);
  g->setAllowedPaddockID(1, 4, 1, 2, p2);
  // A flexible phase splits its days by area: 10 / (10 + 30) = 0.25, giving 91.5 and 274.5 days.
  EXPECT_DOUBLE_EQ(g->flexAreaShare(1, 4, 1, 1), 0.25);
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(1, oneClass), 366 * 0.25);
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(2, oneClass), 366 * 0.75);

  // Two classes on the paddock on the same days count them once.
  g = rule(entEwe);
  fixed(*g, 1, 4, {{p1, 7}});
  fixed(*g, 3, 1, {{p1, 7}});
  TClassInfoArray two(5);
  two[0] = allYear();
  two[1] = allYear();
  // Records 0 and 1 graze p1 over the same 366 days, and the total stays 366 rather than 732.
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(1, two), 366.0);
  // A class that follows another's rotation grazes by it.
  TClassInfoArray follow(5);
  follow[3] = allYear();
  // Record 3 follows record 1's rotation, so p1 still gets the full year.
  follow[3].iSameAs = 1;
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(1, follow), 366.0);

  // A range over the year end keeps November to January: 30 + 31 + 31 days.
  g = rule(entWether);
  fixed(*g, 1, 4, {{p1, 7}});
  // One record whose range runs from 1 Nov past the year end to 31 Jan.
  TClassInfoArray summer = {TClassInfo{}};
  summer[0].RangeStart[0] = dm(1, 11);
  summer[0].RangeEnd[0] = dm(31, 1);
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(1, summer), 92.0);

  // A phase from 1 Jul to 30 Jun runs over the year end; with a second one from 1 Jan.
  g = rule(entWether);
  g->setPhaseCount(1, 4, 2);
  g->setPhaseStartDay(1, 4, 1, dm(1, 1));
  g->setPhaseStartDay(1, 4, 2, dm(1, 7));
  for (int k : {1, 2}) {
    g->setStageCount(1, 4, k, 1);
    g->setStageLength(1, 4, k, 1, 10);
  }
  // Only phase 2's stage has a paddock, so phase 1's days from 1 Jan to 30 Jun count nothing.
  g->setStagePaddockID(1, 4, 2, 1, p1);
  EXPECT_DOUBLE_EQ(g->calcDaysInPaddock(1, oneClass), 184.0);  // 1 Jul to 31 Dec
}

}  // namespace
}  // namespace vdn
