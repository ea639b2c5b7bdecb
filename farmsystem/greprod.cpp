/*
 * Stores a breeding enterprise's reproduction rule in typed attribute fields built from a type
 * string, and reaches them through 1-based, bounds-checked helpers. The constructor creates the
 * fields, makes two young-sales records and leaves the conception array empty. setToDefault fills
 * everything from configuration attributes of the beef cow or the ewe enterprise. testValidity
 * checks conception rates, weaning age and the sale windows before handing over to the base class.
 * description and asHTML render the same values as text and as a table, and copyInit maps data
 * stored in older layouts onto these fields.
 */
#include "farmsystem/greprod.h"

#include "core/textformat.h"
#include "farmsystem/params/sfbconfig.h"

#include <algorithm>

namespace vdn {

namespace {

// Fields added after the standard ones: conception holds one rate per element, and young_sales
// holds records with a first and last sale day and age, a target weight, and a weight gain over a
// number of days.
const char* const REPRO_DDML =
    "<field name=\"class\" kind=\"string\"/>"
    "<field name=\"mate_day\" kind=\"string\"/>"
    "<field name=\"mate_age\" kind=\"integer4\"/>"
    "<field name=\"conception\" kind=\"double\" array=\"T\"/>"
    "<field name=\"castrate\" kind=\"boolean\"/>"
    "<field name=\"wean_day\" kind=\"string\"/>"
    "<field name=\"wean_age\" kind=\"integer4\"/>"
    "<field name=\"young_sales\" kind=\"defined\" array=\"T\"><element kind=\"defined\">"
    "<field name=\"first_day\" kind=\"string\"/>"
    "<field name=\"first_years\" kind=\"integer4\" unit=\"y\"/>"
    "<field name=\"last_day\" kind=\"string\"/>"
    "<field name=\"last_years\" kind=\"integer4\" unit=\"y\"/>"
    "<field name=\"weight\" kind=\"double\"/>"
    "<field name=\"weight_gain\" kind=\"double\"/>"
    "<field name=\"gain_days\" kind=\"integer4\"/>"
    "</element></field>"
    "<field name=\"male_ratio\" kind=\"double\"/>"
    "<field name=\"keep_males\" kind=\"double\"/>";

// Cells are separated by a lone CR and the row ends with CR LF.
std::string row(const std::string& label, const std::string& text) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td>" + text + "</td>\r</tr>\r\n";
}

}  // namespace

TGReproduction::TGReproduction() {
  FItemCode = ikReproductionRule;
  FVersion = 3.2;
  initAttributes(std::string("<type name=\"reproduction rule\">") + STANDARD_FIELDS_DDML +
                 REPRO_DDML + "</type>");
  // Index 1 and index 2 of the sale accessors depend on these two records existing.
  if (TTypedValue* y = field("young_sales")) y->setElementCount(2);
  // Empty until setToDefault sizes it for the enterprise.
  setConceptionCount(0);
}

// Gives nullptr when the array is missing, when i is outside 1..count or when the element is not a
// record; the sale accessors pass this pointer on unchecked.
TTypedValue* TGReproduction::sale(int i, std::string_view name) const {
  const TTypedValue* y = field("young_sales");
  if (!y || i < 1 || i > y->memberCount()) return nullptr;
  TTypedValue* e = y->getMember(i);
  return e->isRecord() ? e->getFieldByName(name) : nullptr;
}

int TGReproduction::ConceptionCount() const {
  const TTypedValue* c = field("conception");
  return c ? c->memberCount() : 0;
}

// Resizes only when the count differs, and a negative n becomes 0.
void TGReproduction::setConceptionCount(int n) {
  TTypedValue* c = field("conception");
  if (c && c->memberCount() != n) c->setElementCount(std::max(n, 0));
}

double TGReproduction::conception(int i) const {
  const TTypedValue* c = field("conception");
  // Out-of-range indices and a missing array give 0.0 instead of failing.
  if (!c || i < 1 || i > c->memberCount()) return 0.0;
  return getRealValue(c->getMember(i));
}

void TGReproduction::setConception(int i, double v) {
  TTypedValue* c = field("conception");
  // Writes outside 1..count are dropped without notice.
  if (!c || i < 1 || i > c->memberCount()) return;
  setRealValue(c->getMember(i), v);
}

// Every class that is not sheep takes the 284-day offset, so for sheep the birth date is the
// mating day shifted 149 days.
int TGReproduction::birthDate() const { return shiftDate(MateDay(), IsSheep() ? 149 : 284, 0, 0); }

void TGReproduction::setToDefault() {
  const bool cattle = IsCattle();
  // Any class that is not cattle, wethers included, reads the ewe attributes.
  const TEnterprise c = cattle ? entBeefCow : entEwe;
  setMateDay(iConfigAttrDate(c, 1500));
  setMateYears(iConfigAttr(c, 1501));
  // For cattle the mating age is one year below the configured value but never under 1: configured
  // 3 gives 2, and configured 1 still gives 1.
  if (cattle) setMateYears(std::max(MateYears() - 1, 1));
  setCastrate(bConfigAttr(c, 1502));
  setWeanDay(iConfigAttrDate(c, 1503));
  // The attribute holds females per sire; none gives no ratio rather than a division by 0.
  const float perSire = fConfigAttr(c, 1504);
  setMaleRatio(perSire != 0.0f ? 1.0 / perSire : 0.0);
  setKeepMales(fConfigAttr(c, 1505));
  // The number of conception rates depends on the enterprise; for n = 3, attributes 1511, 1512 and
  // 1513 are read.
  const int n = EnterpriseConceptions[static_cast<std::size_t>(c)];
  setConceptionCount(n);
  for (int i = 1; i <= n; ++i) setConception(i, fConfigAttr(c, 1510 + i));
  for (int j = 1; j <= 2; ++j) {
    // Sale 1 reads the block at 1520 and sale 2 the block at 1530: +0 first day, +1 first years,
    // +2 weight, +3 last day, +4 last years; gain and gain days are shared at 1540 and 1541.
    const int a = 1510 + 10 * j;
    // For sheep, young are first sold at weaning aged 0 years, and the first-day attributes are
    // not read.
    if (!cattle) {
      setSaleFirstDay(j, WeanDay());
      setSaleFirstYears(j, 0);
    } else {
      setSaleFirstDay(j, iConfigAttrDate(c, a));
      setSaleFirstYears(j, iConfigAttr(c, a + 1));
    }
    setSaleLastDay(j, iConfigAttrDate(c, a + 3));
    setSaleLastYears(j, iConfigAttr(c, a + 4));
    setSaleWeight(j, fConfigAttr(c, a + 2));
    setSaleWeightGain(j, fConfigAttr(c, 1540));
    setSaleGainDays(j, iConfigAttr(c, 1541));
  }
}

// Returns 1 when the conception total is too high, 2 for a bad weaning age and 3 to 5 for a sale
// fault; otherwise it returns the base class result.
int TGReproduction::testValidity(std::string& sMessage, bool bRecurse) {
  sMessage.clear();
  // Days from birth to weaning; a negative gap means weaning falls in the following year, so 366
  // is added. For example, -100 becomes 266.
  int weanAge = dateDiff(birthDate(), WeanDay());
  if (weanAge < 0) weanAge += 366;
  double total = 0.0;
  for (int i = 1; i <= ConceptionCount(); ++i) total += conception(i);
  // Rates are fractions, so 1.0 means 100%; rates of 0.6 and 0.5 sum to 1.1 and fail.
  if (total > 1.0) {
    sMessage = "Total of all conception rates must add to no more than 100%";
    return 1;
  }
  if (weanAge < 60 || weanAge > 364) {
    sMessage = "Age at weaning must be between 60 and 364 days";
    return 2;
  }
  int result = 0;
  // Record 2 is checked before record 1, and each failure overwrites sMessage and result, so a
  // fault in record 1 is the one reported when both records fail.
  for (int n : {2, 1}) {
    // D is the age in days at the first sale. For example, with weanAge 100, a first sale 50 days
    // after weaning and first years 1, D starts at 150 and becomes 516 after one 366-day step.
    int D = dateDiff(WeanDay(), saleFirstDay(n)) + weanAge;
    while (saleFirstYears(n) * 366 > D) D += 366;
    // F is the age at the last sale, found the same way.
    int F = dateDiff(WeanDay(), saleLastDay(n)) + weanAge;
    while (saleLastYears(n) * 366 > F) F += 366;
    if (D < weanAge) {
      sMessage = "Young stock must be older when sold than when weaned";
      result = 3;
    } else if (F < D) {
      sMessage = "Date of last sale cannot be before date of first sale";
      result = 4;
    } else if (F != D && !(saleWeight(n) > 0)) {
      sMessage = "Target sale weight not given";
      result = 5;
    }
  }
  // The base checks run only when every check here has passed.
  if (result != 0) return result;
  return TGObjectClass::testValidity(sMessage, bRecurse);
}

std::string TGReproduction::description() const {
  std::string s = "Reproduction: " + Name() + "\r\nStock Class: " + GetEntClassStr();
  // Descriptions of one character or fewer are left out.
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  s += "\r\n\r\nMating day: " + formatPackedDate(MateDay(), "D mmm");
  s += std::string("\r\n") + (IsSheep() ? "Lambs born: " : "Calves born: ") +
       formatPackedDate(birthDate(), "D mmm");
  return s;
}

std::string TGReproduction::asHTML(bool /*bRecurse*/, EnterpriseSet /*entType*/) const {
  // Uninitialised objects give a single notice instead of a table.
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  const bool sheep = IsSheep();
  std::string s = "<table class=\"reproduction\">\r\n<caption><b>Reproduction rule";
  // The name is added only when it differs from the caption text.
  if (!Name().empty() && Name() != "Reproduction rule") s += ": " + htmlEscape(Name());
  s += "</b></caption>\r\n<tbody>\r\n";
  if (!Descr().empty()) s += row("Description", htmlEscape(Descr()));
  s += row("First join at ", std::to_string(MateYears()) + " years");
  s += row("Mating date", dateToText(MateDay()));
  // Sheep show at most three rates and cattle one, numbered only when more than one is shown; each
  // rate is scaled by 100.
  const int k = std::min(ConceptionCount(), sheep ? 3 : 1);
  std::string rates;
  for (int i = 1; i <= k; ++i) {
    if (i > 1) rates += "<br />";
    if (k > 1) rates += "(" + std::to_string(i) + ") ";
    rates += formatReal("3.0f", conception(i) * 100.0) + "%";
  }
  s += row("Conception at CS 3", rates);
  s += row("Birth date", dateToText(birthDate()));
  s += row("Castration", Castrate() ? "yes" : "no");
  s += row("Weaning date", dateToText(WeanDay()));
  // MaleRatio holds sires per dam, as set in setToDefault, so the row shows its inverse: a ratio
  // of 0.02 shows 50 dams per sire.
  const std::string sire = sheep ? "ram" : "bull", dam = sheep ? "ewe" : "cow";
  // No ratio has no number of dams per sire to show.
  s += row("One " + sire + " per",
           (MaleRatio() != 0.0 ? formatReal("3.0f", 1.0 / MaleRatio()) : std::string("-")) + " " +
               dam + "s");
  s += row("Keep " + sire + "s for ", formatReal("3.1f", KeepMales()) + " years");
  // The female record 2 is shown first, then the male record 1.
  for (int n : {2, 1}) {
    std::string label = sheep ? (n == 2 ? "Sell young ewes" : "Sell young wethers")
                              : (n == 2 ? "Sell young heifers" : "Sell young steers/bulls");
    std::string text;
    // With a target weight, the text describes a sale window ended by a fixed-date clearance;
    // without one, it describes a single sale on the first day.
    if (saleWeight(n) > 0) {
      text = "Sell " + std::to_string(saleFirstYears(n)) +
             " year old animals as they reach a weight of " + formatGeneral(saleWeight(n)) +
             " kg after " + dateToText(saleFirstDay(n)) + "; sell any remaining " +
             std::to_string(saleLastYears(n)) + " year old animals on " +
             dateToText(saleLastDay(n));
    } else {
      text = "Sell " + std::to_string(saleFirstYears(n)) + " year old animals on " +
             dateToText(saleFirstDay(n));
    }
    s += row(label, text);
  }
  return s + "</tbody>\r\n</table>";
}

// The base load runs first; only if it fails on data older than 3.0 is the old layout tried.
bool TGReproduction::copyInit(std::string_view initName, const TTypedValue& source) {
  bool ok = TGObjectClass::copyInit(initName, source);
  if (!ok && isOlderVersion(3.0)) {
    // In the old layout, only an array named sell can be converted; any other failed name stays a
    // failure.
    if (initName != "sell" || !source.isArray()) return false;
    const int n = std::min(source.memberCount(), 2);
    for (int i = 1; i <= n; ++i) {
      const TTypedValue* e = source.getMember(i);
      const TTypedValue* day = e->isRecord() ? e->getFieldByName("day") : nullptr;
      const TTypedValue* age = e->isRecord() ? e->getFieldByName("age") : nullptr;
      const TTypedValue* wt = e->isRecord() ? e->getFieldByName("live_wt") : nullptr;
      // A missing day, age or weight becomes an empty string, 0 or 0.0.
      const std::string dayText = day ? day->asStr() : std::string();
      const int years = age ? static_cast<int>(age->asInteger()) : 0;
      const double weight = wt ? wt->asDouble() : 0.0;
      // The old single day becomes both the first and the last sale day.
      setStrValue(sale(i, "first_day"), dayText);
      setStrValue(sale(i, "last_day"), dayText);
      setSaleLastYears(i, years);
      // When a weight was given, first years is set to -1 and the weight is kept; otherwise first
      // years equals the old age and the weight is 0.
      setSaleFirstYears(i, weight > 0 ? -1 : years);
      setSaleWeight(i, weight > 0 ? weight : 0.0);
    }
    ok = true;
  }
  // A loaded young_sales array is cut or padded back to exactly two records.
  if (initName == "young_sales" && ok) {
    if (TTypedValue* y = field("young_sales")) y->setElementCount(2);
  }
  // Data older than 3.2 has no gain fields, so up to two records get a gain of -999 over 14 days;
  // this runs whether or not the load succeeded.
  if (isOlderVersion(3.2) && initName == "young_sales" && source.isArray()) {
    const int n = std::min(source.memberCount(), 2);
    for (int i = 1; i <= n; ++i) {
      setSaleWeightGain(i, -999);
      setSaleGainDays(i, 14);
    }
  }
  return ok;
}

}  // namespace vdn
