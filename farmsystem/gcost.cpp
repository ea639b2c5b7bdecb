/*
 * Holds the cost settings of a farm system as typed attributes: livestock purchase, husbandry and
 * sale costs, hay costs, a pasture cost curve over fertility and a dated history of supplement
 * ingredient prices. Nested values are reached through the helpers elementOf and fieldOf, so a
 * chain of lookups yields nullptr for a missing array or an out-of-range 1-based index. Supplement
 * prices are interpolated between history dates through interpolateByDate, and the supplement
 * mixes recorded per strategy give the blended cost of feed. testValidity checks the values
 * against configured limits, and asHTML renders the costs for chosen enterprises as a table.
 */
#include "farmsystem/gcost.h"

#include "core/stdstrng.h"
#include "core/textformat.h"
#include "farmsystem/gobjectclass.h"
#include "farmsystem/params/sfbconfig.h"
#include "farmsystem/params/woldsupp.h"

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>

namespace vdn {

namespace {

// Shared by every TGCost. It stays empty until setYearSource fills it, and while it is empty
// PresentYear falls back to the clock.
std::function<int()>& yearSource() {
  static std::function<int()> source;
  return source;
}

// Year of the current local time; tm_year counts from 1900, so adding 1900 gives the calendar
// year.
int clockYear() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// Members are 1-based: i runs from 1 to memberCount(). A null array or any other index gives
// nullptr, which lets callers chain lookups without checks.
TTypedValue* elementOf(TTypedValue* array, int i) {
  if (!array || i < 1 || i > array->memberCount()) return nullptr;
  return array->getMember(i);
}

// Null or non-record input yields nullptr, so a broken chain stays null to the end.
TTypedValue* fieldOf(TTypedValue* record, const char* name) {
  return record && record->isRecord() ? record->getFieldByName(name) : nullptr;
}

// One four-column table row: the label spans two columns, then come the value and the units cells.
std::string valueRow(const std::string& label, const std::string& value, const std::string& units) {
  return "<tr>\r<th class=\"row\" colspan=\"2\">" + label + "</th>\r<td class=\"value\">" + value +
         "</td>\r<td class=\"units\">" + units + "</td>\r</tr>";
}

std::string money(double v) { return "$" + formatReal("0.2f", v); }

}  // namespace

// Linear interpolation over points in ascending timepoint order. Dates before the first point or
// after the last take the end value, and an exact match takes that point's value. Example: points
// valued 10 and 20 with a dateDiff of 10 between them, and a buy date at dateDiff 4 from the
// first, give 10 + 4 × 10 / 10 = 14.
double interpolateByDate(const TValueArray& points, TPackedDate buyDate) {
  if (points.empty()) return 0.0;
  if (buyDate < points.front().timepoint) return points.front().value;
  if (buyDate > points.back().timepoint) return points.back().value;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const TValuePoint& b = points[k];
    if (b.timepoint < buyDate) continue;
    // k == 0 only guards the k - 1 access, since the earlier return already covers a buy date
    // before the first point.
    if (b.timepoint == buyDate || k == 0) return b.value;
    const TValuePoint& a = points[k - 1];
    const int span = dateDiff(a.timepoint, b.timepoint);
    // Equal or unset timepoints give no interval to interpolate over.
    if (span == 0) return b.value;
    return a.value + dateDiff(a.timepoint, buyDate) * (b.value - a.value) / span;
  }
  return points.back().value;
}

// Replaces the shared year source for all cost objects; an empty function restores the clock
// fallback.
void TGCost::setYearSource(std::function<int()> source) { yearSource() = std::move(source); }

TGCost::TGCost() {
  FItemCode = ikCosts;
  FVersion = 0.13;
  // Builds one double field per name, all with the same unit.
  const auto doubles = [](std::initializer_list<const char*> names, const char* unit) {
    std::string s;
    for (const char* n : names)
      s += std::string("<field name=\"") + n + "\" kind=\"double\" unit=\"" + unit + "\"/>";
    return s;
  };
  // supplement_hist holds dated entries, each with its own list of ingredient names and costs; the
  // flat supplements list is declared alongside it.
  initAttributes(
      std::string("<type name=\"costs\">") + STANDARD_FIELDS_DDML +
      "<field name=\"valid_classes\" kind=\"string\" array=\"T\"/>"
      "<field name=\"purchase\">" +
      doubles({"ewes", "wethers", "steers", "cows", "lambs", "calves", "rams", "bulls"}, "$/head") +
      "</field><field name=\"husbandry\">" +
      doubles({"ewes", "wethers", "steers", "cows", "lambs", "calves"}, "$/head") +
      "</field><field name=\"salecommission\" kind=\"double\" unit=\"%\"/>"
      "<field name=\"sales\">" +
      doubles({"sheep", "cattle"}, "$/head") +
      "</field><field name=\"supplements\" array=\"T\"><element>"
      "<field name=\"name\" kind=\"string\"/><field name=\"cost\" kind=\"double\" unit=\"$/t\"/>"
      "</element></field>"
      "<field name=\"shearing\">" +
      doubles({"adults", "lambs", "variable"}, "$") +
      "</field><field name=\"pastures\" array=\"T\"><element>"
      "<field name=\"fertility\" kind=\"double\" unit=\"-\"/>"
      "<field name=\"cost\" kind=\"double\" unit=\"$/ha\"/>"
      "</element></field>"
      "<field name=\"hay_cutting\">"
      "<field name=\"fixed\" kind=\"double\" unit=\"$/ha\"/>"
      "<field name=\"variable\" kind=\"double\" unit=\"$/t\"/>"
      "</field><field name=\"supplement_hist\" array=\"T\"><element>"
      "<field name=\"timepoint\" kind=\"integer4\" unit=\"-\"/>"
      "<field name=\"supplement\" array=\"T\"><element>"
      "<field name=\"name\" kind=\"string\"/><field name=\"cost\" kind=\"double\" unit=\"$/t\"/>"
      "</element></field>"
      "</element></field>"
      "<field name=\"present_yr\" kind=\"integer4\" unit=\"-\"/>"
      "</type>");
  // A new object starts valid for exactly one class, the ungrazed enterprise.
  SetValidClasses(1);
  setValidClassStr(1, enterpriseToText(entUngrazed));
}

// Resolves one dotted level: "purchase.ewes" finds the purchase record, then its ewes field. A
// name without a dot returns the top field itself. A dotted name whose head is missing or is not a
// record gives nullptr.
TTypedValue* TGCost::member(std::string_view path) const {
  const std::size_t dot = path.find('.');
  TTypedValue* f = field(path.substr(0, dot));
  if (dot == std::string_view::npos || !f || !f->isRecord())
    return dot == std::string_view::npos ? f : nullptr;
  return f->getFieldByName(path.substr(dot + 1));
}

int TGCost::PastureCount() const {
  const TTypedValue* p = field("pastures");
  return p ? p->memberCount() : 0;
}

void TGCost::setPastureCount(int n) {
  // Negative counts are ignored.
  if (TTypedValue* p = field("pastures"); p && n >= 0) p->setElementCount(n);
}

int TGCost::SuppHistCount() const {
  const TTypedValue* h = field("supplement_hist");
  return h ? h->memberCount() : 0;
}

void TGCost::setSuppHistCount(int n) {
  TTypedValue* h = field("supplement_hist");
  if (!h || n < 0) return;
  // The ingredient count of entry 1 is read and then applied to every entry, so new history
  // entries get the same number of ingredients.
  const int ingreds = SuppIngredCount();
  h->setElementCount(n);
  // Every entry holds the same ingredient list.
  if (n > 0) setSuppIngredCount(ingreds);
}

// The count is taken from history entry 1 only; with no history it is 0.
int TGCost::SuppIngredCount() const {
  const TTypedValue* s = fieldOf(histEntry(1), "supplement");
  return s ? s->memberCount() : 0;
}

// Resizes the ingredient list of every history entry; with no history entries it does nothing.
void TGCost::setSuppIngredCount(int n) {
  if (n < 0) return;
  for (int j = 1; j <= SuppHistCount(); ++j)
    if (TTypedValue* s = fieldOf(histEntry(j), "supplement")) s->setElementCount(n);
}

// A stored non-zero present_yr wins. 0 counts as unset and falls through to the injected source,
// then to the local clock.
int TGCost::PresentYear() const {
  const auto y = getIntValue(field("present_yr"));
  if (y != 0) return static_cast<int>(y);
  return yearSource() ? yearSource()() : clockYear();
}

TTypedValue* TGCost::pastureField(int i, const char* name) const {
  return fieldOf(elementOf(field("pastures"), i), name);
}

TTypedValue* TGCost::histEntry(int iHist) const {
  return elementOf(field("supplement_hist"), iHist);
}

TTypedValue* TGCost::ingredField(int iHist, int iIngred, const char* name) const {
  return fieldOf(elementOf(fieldOf(histEntry(iHist), "supplement"), iIngred), name);
}

TPackedDate TGCost::suppHistTime(int iHist) const {
  return static_cast<TPackedDate>(getIntValue(fieldOf(histEntry(iHist), "timepoint")));
}

void TGCost::setSuppHistTime(int iHist, TPackedDate d) {
  setIntValue(fieldOf(histEntry(iHist), "timepoint"), d);
}

// Case-insensitive search within one history entry. Returns the 1-based position, or -1 when the
// name is absent or the entry does not exist.
int TGCost::suppIngredIndex(int iHist, const std::string& name) const {
  const TTypedValue* s = fieldOf(histEntry(iHist), "supplement");
  const int n = s ? s->memberCount() : 0;
  for (int i = 1; i <= n; ++i)
    if (sameTextIgnoringCase(suppIngredName(iHist, i), name)) return i;
  return -1;
}

// An absent name gives MISSING_VALUE, so callers can tell it from a real zero price.
double TGCost::suppCostByName(int iHist, const std::string& name) const {
  const int i = suppIngredIndex(iHist, name);
  return i < 0 ? MISSING_VALUE : suppIngredCost(iHist, i);
}

// Piecewise-linear cost over fertility, clamped at both ends; no points give 0, and one point
// gives its cost everywhere. With fertilities 0.2 and 0.6 costing 100 and 200, x = 0.4 gives 100 +
// 100 × 0.2 / 0.4 = 150.
double TGCost::PastureCostFunc(double x) const {
  const int n = PastureCount();
  if (n < 2 || x <= pastureFertility(1)) return n == 0 ? 0.0 : pastureCost(1);
  if (x >= pastureFertility(n)) return pastureCost(n);
  int i = 1;
  while (i < n - 1 && pastureFertility(i + 1) < x) ++i;
  const double f0 = pastureFertility(i), f1 = pastureFertility(i + 1);
  // Equal neighbouring fertilities would divide by zero, so the upper cost is taken instead.
  if (f1 == f0) return pastureCost(i + 1);
  return pastureCost(i) + (pastureCost(i + 1) - pastureCost(i)) * (x - f0) / (f1 - f0);
}

// Makes one point per history entry, in stored order; interpolateByDate treats the first and last
// points as the ends of the date range.
double TGCost::SuppIngredValue(TPackedDate buyDate, int ingrd) const {
  if (SuppHistCount() == 0) return 0.0;
  TValueArray points;
  for (int j = 1; j <= SuppHistCount(); ++j)
    points.push_back({suppHistTime(j), suppIngredCost(j, ingrd)});
  return interpolateByDate(points, buyDate);
}

double TGCost::SuppIngredValue(TPackedDate buyDate, const std::string& suppName) const {
  // The name is looked up in entry 1, and that position is used across all entries. This relies on
  // every entry listing its ingredients in the same order.
  return SuppIngredValue(buyDate, suppIngredIndex(1, suppName));
}

// Removes the ingredient at its entry-1 position from each entry; an unknown name changes nothing.
void TGCost::deleteSuppIngred(const std::string& suppName) {
  const int i = suppIngredIndex(1, suppName);
  if (i < 1) return;
  for (int j = 1; j <= SuppHistCount(); ++j) {
    TTypedValue* s = fieldOf(histEntry(j), "supplement");
    if (s && i <= s->memberCount()) s->deleteElement(i);
  }
}

void TGCost::addSuppMixUsed(int strategy, const TSuppFedArray& suppMix) {
  // Strategies start at 1, and a later call for the same strategy replaces the earlier mix.
  if (strategy >= 1) FSuppMix[strategy] = suppMix;
}

const TSuppFedArray* TGCost::suppMixUsed(int strategy) const {
  const auto it = FSuppMix.find(strategy);
  return it == FSuppMix.end() ? nullptr : &it->second;
}

// Amount-weighted mean price of the recorded mix at buyDate. A negative price counts as 0, and a
// missing mix or a zero total amount gives 0. Example: 3 units of a 100-priced and 1 of a
// 200-priced ingredient give (300 + 200) / 4 = 125. The option to skip the first ingredient pairs
// with amountPurchased, which also sets that ingredient apart.
double TGCost::getSuppMixtureCost(int strategy, TPackedDate buyDate, bool ignoreFirstIngr) const {
  const TSuppFedArray* mix = suppMixUsed(strategy);
  if (!mix) return 0.0;
  double weight = 0.0, total = 0.0;
  for (std::size_t k = ignoreFirstIngr ? 1 : 0; k < mix->size(); ++k) {
    const TIngredFed& ing = (*mix)[k];
    weight += ing.amount;
    total += ing.amount * std::max(SuppIngredValue(buyDate, ing.name), 0.0);
  }
  return weight > 0 ? total / weight : 0.0;
}

double TGCost::amountPurchased(int strategy, double totalSupp) const {
  const TSuppFedArray* mix = suppMixUsed(strategy);
  if (!mix || mix->empty()) return totalSupp;
  return totalSupp - totalSupp * mix->front().amount;
}

// Copies the attributes through the base class. When the source is another TGCost, it also copies
// the mean pasture cost and the recorded mixes.
void TGCost::copyFrom(const TSownfieldObject& source) {
  TGMultiClass::copyFrom(source);
  if (const auto* c = dynamic_cast<const TGCost*>(&source)) {
    FMeanPastureCost = c->FMeanPastureCost;
    FSuppMix = c->FSuppMix;
  }
}

bool TGCost::copyInit(std::string_view initName, const TTypedValue& source) {
  // A single pasture cost becomes a one-point curve at fertility 0. A source that cannot be read
  // as a number makes the copy fail.
  if (initName == "pasture") {
    setPastureCount(1);
    setPastureFertility(1, 0.0);
    try {
      setPastureCost(1, source.asDouble());
    } catch (const std::exception&) {
      return false;
    }
    return true;
  }
  // Files older than version 0.12 keep a flat supplement list, which is turned into one history
  // entry at a fixed date with the same names and costs. The base copyInit still runs afterwards.
  if (isOlderVersion(0.12) && initName == "supplements" && source.isArray()) {
    setSuppHistCount(1);
    setSuppHistTime(1, packDate(1, 1, 1995));
    const int n = source.memberCount();
    setSuppIngredCount(n);
    for (int i = 1; i <= n; ++i) {
      TTypedValue* e = source.getMember(i);
      setSuppIngredName(1, i, getFieldStr(e, "name"));
      const TTypedValue* c = e && e->isRecord() ? e->getFieldByName("cost") : nullptr;
      setSuppIngredCost(1, i, getRealValue(c));
    }
  }
  return TGMultiClass::copyInit(initName, source);
}

int TGCost::testValidity(std::string& sMessage, bool bRecurse) {
  sMessage.clear();
  int code = 0;
  // Only the first failure is kept: its code and message survive any later checks.
  const auto fail = [&](int c, const std::string& m) {
    if (code == 0) {
      code = c;
      sMessage = m;
    }
  };
  // An Empty object skips all of its own checks and goes straight to the base class test.
  if (!Empty) {
    // Code 1 is set when the class object this cost is attached to has an enterprise this cost is
    // not valid for.
    if (const auto* bound = dynamic_cast<const TGObjectClass*>(Parent());
        bound && !validForClass(bound->EntClass()))
      fail(1, "This cost object does not support " + enterpriseToText(bound->EntClass()));
    // A limit the configuration does not give cannot be checked.
    const auto inRange = [&](int attr, double v, const std::string& label) {
      TAttributeInfo info;
      bool known = false;
      try {
        known = bTryConfigAttr(0, attr, info);
      } catch (const std::exception&) {
        known = false;
      }
      // Limits are widened by 1e-6 on both sides, so a value within 1e-6 of a bound passes.
      if (known && !(info.fMin - 1e-6 <= v && v <= info.fMax + 1e-6))
        fail(2, label + " out of valid range");
    };
    const auto validAny = [&](std::initializer_list<TEnterprise> es) {
      for (TEnterprise e : es)
        if (validForClass(e)) return true;
      return false;
    };
    // Each row names a configuration attribute, the getter to test and the enterprises it applies
    // to. A row is checked only when the object is valid for at least one of those enterprises.
    const struct {
      int attr;
      double (TGCost::*value)() const;
      const char* label;
      std::initializer_list<TEnterprise> classes;
    } checks[] = {
        {401, &TGCost::WetherPurchase, "Purchase cost for wethers", {entWether}},
        {402, &TGCost::EwePurchase, "Purchase cost for ewes", {entEwe}},
        {403, &TGCost::LambPurchase, "Purchase cost for lambs", {entLamb}},
        {404, &TGCost::RamPurchase, "Purchase cost for rams", {entEwe}},
        {405, &TGCost::SteerPurchase, "Purchase cost for steers", {entSteer}},
        {406, &TGCost::CowPurchase, "Purchase cost for cows", {entBeefCow}},
        {408, &TGCost::BullPurchase, "Purchase cost for bulls", {entBeefCow}},
        {411, &TGCost::ShearingAdults, "Shearing cost for adult sheep", {entWether, entEwe}},
        {412, &TGCost::ShearingLambs, "Shearing cost for lambs ", {entEwe}},
        {421, &TGCost::WetherHusbandry, "Animal husbandry cost for wethers", {entWether}},
        {422, &TGCost::EweHusbandry, "Animal husbandry cost for ewes", {entEwe}},
        {423, &TGCost::LambHusbandry, "Animal husbandry cost for lambs", {entEwe, entLamb}},
        {425, &TGCost::SteerHusbandry, "Animal husbandry cost for steers", {entSteer}},
        {426, &TGCost::CowHusbandry, "Animal husbandry cost for cows", {entBeefCow}},
        {427, &TGCost::CalfHusbandry, "Animal husbandry cost for calves", {entBeefCow}},
        {431,
         &TGCost::StockCommission,
         "Commision on sale of livestock",
         {entWether, entEwe, entSteer, entBeefCow, entLamb}},
        {432, &TGCost::SheepSaleCost, "Fixed sale costs for sheep", {entWether, entEwe, entLamb}},
        {433, &TGCost::CattleSaleCost, "Fixed sale costs for cattle", {entSteer, entBeefCow}},
    };
    for (const auto& c : checks)
      if (validAny(c.classes)) inRange(c.attr, (this->*c.value)(), c.label);
    // Fertilities must lie in 0..1 and strictly increase, which the segment search in
    // PastureCostFunc relies on. An out-of-range value is not also checked for order, but every
    // pasture cost is range-checked.
    for (int i = 1; i <= PastureCount(); ++i) {
      const double f = pastureFertility(i);
      if (f < 0.0 || f > 1.0)
        fail(2, "Fertility scalar in pasture cost must be between 0.0 and 1.0");
      else if (i > 1 && pastureFertility(i - 1) >= f)
        fail(2, "Fertility scalars in pasture cost must be in increasing order");
      inRange(441, pastureCost(i), "Total cost of pasture management");
    }
    inRange(461, HayFixed(), "Cost of hay cutting");
    inRange(462, HayVariable(), "Costs of hay handling and storage");
    // Supplement checks run for livestock classes and look only at history entry 1. Names must be
    // unique ignoring case (code 3), and each cost must be present (code 4) and in range.
    if (validAny({entWether, entEwe, entSteer, entBeefCow, entLamb})) {
      const int m = SuppIngredCount();
      for (int i = 1; i <= m; ++i)
        for (int j = i + 1; j <= m; ++j)
          if (sameTextIgnoringCase(suppIngredName(1, i), suppIngredName(1, j)))
            fail(3, "Duplicate entries for supplement ingredient " + suppIngredName(1, i));
      for (int i = 1; i <= m; ++i) {
        const double price = suppIngredCost(1, i);
        if (price == MISSING_VALUE)
          fail(4, "Invalid cost for supplement ingredient " + suppIngredName(1, i));
        else
          inRange(451, price, "Cost of supplement ingredient " + suppIngredName(1, i));
      }
    }
  }
  if (code != 0) return code;
  return TGMultiClass::testValidity(sMessage, bRecurse);
}

// Rows appear for an enterprise only when it is both asked for in entType and valid for this
// object, as the wanted lambda tests.
std::string TGCost::asHTML(bool /*bRecurse*/, EnterpriseSet entType) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::vector<std::string> lines;
  const std::string typeName = itemTypeName(ItemType());
  lines.push_back("<table class=\"cost\">");
  std::string caption = "<caption align=\"left\"><b>" + typeName;
  if (!Name().empty() && Name() != typeName) caption += ": " + htmlEscape(Name());
  lines.push_back(caption + "</b></caption>");
  lines.push_back("<tbody>");
  if (Descr().size() > 1)
    lines.push_back("<tr>\r<th class=\"row\" colspan=\"2\">Description</th>\r<td colspan=\"2\">" +
                    htmlEscape(Descr()) + "</td>\r</tr>");
  const auto wanted = [&](TEnterprise e) { return entType.contains(e) && validForClass(e); };
  const auto head = [&](const std::string& label, double v) {
    lines.push_back(valueRow(label, money(v), "/head"));
  };
  // The wether rows show for either the wether or the ewe-and-wether enterprise, and the ewe rows
  // below do the same, so entEweWether shows both sets.
  if (wanted(entWether) || wanted(entEweWether)) {
    head("Wether Shearing", ShearingAdults());
    head("Wether Husbandry", WetherHusbandry());
    head("Wether Replacement", WetherPurchase());
  }
  if (wanted(entEwe) || wanted(entEweWether)) {
    head("Ewe Shearing", ShearingAdults());
    head("Shearing Lambs", ShearingLambs());
    head("Ewe Husbandry", EweHusbandry());
    head("Lamb Husbandry", LambHusbandry());
    head("Ewe Replacement", EwePurchase());
    head("Rams", RamPurchase());
  }
  if (wanted(entLamb)) {
    head("Shearing Lambs", ShearingLambs());
    head("Lamb Husbandry", LambHusbandry());
    head("Lamb Purchase", LambPurchase());
  }
  const auto askedAny = [&](std::initializer_list<TEnterprise> es) {
    for (TEnterprise e : es)
      if (entType.contains(e)) return true;
    return false;
  };
  const auto validAny = [&](std::initializer_list<TEnterprise> es) {
    for (TEnterprise e : es)
      if (validForClass(e)) return true;
    return false;
  };
  const std::initializer_list<TEnterprise> sheep = {entWether, entEwe, entEweWether, entLamb};
  // Commission rows need any sheep enterprise asked for and any valid, not necessarily the same
  // one. StockCommission is held as a fraction and shown multiplied by 100.
  if (askedAny(sheep) && validAny(sheep)) {
    lines.push_back(
        valueRow("Sheep sales commission", formatReal("01.0f", StockCommission() * 100.0), "%"));
    head("Sheep sales cost", SheepSaleCost());
  }
  if (wanted(entSteer)) {
    head("Steer Husbandry", SteerHusbandry());
    head("Steer Replacement", SteerPurchase());
  }
  if (wanted(entBeefCow)) {
    head("Cow Husbandry", CowHusbandry());
    head("Calf Husbandry", CalfHusbandry());
    head("Cow Replacement", CowPurchase());
    head("Bulls", BullPurchase());
  }
  // Commission appears once per livestock group, so a request for both sheep and cattle shows the
  // same StockCommission twice.
  if (askedAny({entSteer, entBeefCow}) && validAny({entSteer, entBeefCow})) {
    lines.push_back(
        valueRow("Cattle sales commission", formatReal("01.0f", StockCommission() * 100.0), "%"));
    head("Cattle sales cost", CattleSaleCost());
  }
  lines.push_back(valueRow("Hay Fixed cost", money(HayFixed()), "/ha cut"));
  lines.push_back(valueRow("Hay Variable cost", money(HayVariable()), "/tonne FW stored"));

  // One pasture point is a plain row. Two or more become a block whose first row carries the
  // heading with rowspan n, and whose later rows open their own tr.
  const int n = PastureCount();
  if (n == 1) {
    lines.push_back(valueRow("Pasture cost", money(pastureCost(1)), "/ha"));
  } else if (n >= 2) {
    lines.push_back("<tr>\r<th class=\"row\" rowspan=\"" + std::to_string(n) +
                    "\">Pasture costs</th>");
    for (int i = 1; i <= n; ++i) {
      if (i > 1) lines.push_back("<tr>");
      lines.push_back("<td>" +
                      formatReal("4.2f", pastureFertility(i)).insert(0, "Fertilty scalar = ") +
                      "</td>");
      lines.push_back("<td class=\"value\">" + money(pastureCost(i)) + "</td>");
      lines.push_back("<td class=\"units\">/ha</td>");
      lines.push_back("</tr>");
    }
  }

  // Lists the names from history entry 1, with one cost column per history entry. A single unnamed
  // ingredient is left out.
  if (IsCattle() || IsSheep()) {
    const int m = SuppIngredCount();
    const int h = SuppHistCount();
    if (m == 1 && !suppIngredName(1, 1).empty()) {
      lines.push_back(
          valueRow(htmlEscape(suppIngredName(1, 1)), money(suppIngredCost(1, 1)), "/t"));
    } else if (m >= 2) {
      if (h < 2) {
        lines.push_back("<tr>\r<th class=\"row\" rowspan=\"" + std::to_string(m) +
                        "\">Supplement costs</th>");
      } else {
        // With two or more dates, the heading spans the ingredient rows plus the date row and the
        // present-year row, hence m + 2.
        lines.push_back("<tr>\r<th class=\"row\" rowspan=\"" + std::to_string(m + 2) +
                        "\">Supplement costs</th>");
        std::string dates = "<tr><td></td>";
        for (int j = 1; j <= h; ++j) dates += "<td>" + dateToText(suppHistTime(j)) + "</td>";
        lines.push_back(dates + "</tr>");
      }
      for (int i = 1; i <= m; ++i) {
        if (i > 1) lines.push_back("<tr>");
        lines.push_back("<td>" + htmlEscape(suppIngredName(1, i)) + "</td>");
        for (int j = 1; j <= h; ++j)
          lines.push_back("<td class=\"value\">" + money(suppIngredCost(j, i)) + "</td>");
        lines.push_back("<td class=\"units\">/t</td>");
        lines.push_back("</tr>");
      }
      if (h >= 2)
        lines.push_back("<tr><th class=\"row\">Present Year</th><td>" +
                        std::to_string(PresentYear()) + "</td></tr>");
    }
  }
  lines.push_back("</tbody>");
  lines.push_back("</table>");
  std::string s;
  // Lines are joined with CR LF, with none after the last.
  for (std::size_t k = 0; k < lines.size(); ++k) s += (k ? "\r\n" : "") + lines[k];
  return s;
}

}  // namespace vdn
