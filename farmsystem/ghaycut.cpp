/*
 * Stores a hay-cutting rule as named typed fields, fills them from the hay-cutting class's
 * configuration attributes, sorts the rule into one of four cutting policies and renders it as an
 * HTML table. cuttingPolicy is worked out from the trigger string and the start and finish days.
 * asHTML uses that policy to choose which rows to write, and local helpers build the rows and
 * format days and the rounded cutting interval. setTrigger is the only setter that checks its
 * value; every other field keeps whatever was stored last.
 */
#include "farmsystem/ghaycut.h"

#include "core/textformat.h"
#include "farmsystem/params/sfbconfig.h"
#include "farmsystem/sfo_type.h"

#include <cmath>

namespace vdn {

namespace {

// A label row whose value cell is left-aligned free text, with an empty units cell, so text rows
// line up with the three columns of numberRow.
std::string textRow(const std::string& label, const std::string& text) {
  return "<tr>\r<th class=\"row\">" + label +
         "</th>\r<td class=\"value\" style=\"text-align: left;\">" + text +
         "</td>\r<td class=\"units\">&nbsp</td>\r</tr>\r\n";
}

// A label, value and units row; callers format the value, for example formatReal("0.1f", ...) for
// one decimal.
std::string numberRow(const std::string& label, const std::string& value,
                      const std::string& units) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td class=\"value\">" + value +
         "</td>\r<td class=\"units\">" + units + "</td>\r</tr>\r\n";
}

// A packed date of 0 means no day is set and shows as an empty cell rather than a formatted date.
std::string dayText(TPackedDate d) { return d == 0 ? std::string() : formatPackedDate(d, "D mmm"); }

// Rounds to the nearest integer, and exact halves go to the even neighbour: 2.5 gives 2, 3.5 gives
// 4, 2.6 gives 3, and -2.5 gives -2 (floor -3, odd, so -3 + 1).
double roundHalfEven(double v) {
  const double f = std::floor(v);
  const double diff = v - f;
  if (diff > 0.5) return f + 1.0;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

}  // namespace

// The field list here fixes the names that every accessor in the header looks up, so a field
// renamed here must be renamed there too.
TGHayCutting::TGHayCutting() {
  FItemCode = ikHayCuttingRule;
  initAttributes(std::string("<type name=\"haycutting rule\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"class\" kind=\"string\"/>"
                 "<field name=\"start\" kind=\"string\"/>"
                 "<field name=\"finish\" kind=\"string\"/>"
                 "<field name=\"cut_start\" kind=\"boolean\"/>"
                 "<field name=\"cut_finish\" kind=\"boolean\"/>"
                 "<field name=\"trigger\" kind=\"string\"/>"
                 "<field name=\"trigger_level\" kind=\"double\"/>"
                 "<field name=\"cut_height\" kind=\"double\" unit=\"mm\"/>"
                 "<field name=\"silage\" kind=\"boolean\"/>"
                 "<field name=\"efficiency\" kind=\"double\"/>"
                 "<field name=\"dmd_loss\" kind=\"double\"/>"
                 "<field name=\"dm_content\" kind=\"double\" unit=\"kg/kg\"/>"
                 "<field name=\"sell_doy\" kind=\"string\"/>"
                 "<field name=\"sell_oldest\" kind=\"boolean\"/>"
                 "<field name=\"retain_kgha\" kind=\"double\" unit=\"kg/ha\"/>"
                 "<field name=\"retain_kghd\" kind=\"double\" unit=\"kg/head\"/>"
                 "<field name=\"retain_t\" kind=\"double\" unit=\"t\"/>"
                 "<field name=\"feed_oldest\" kind=\"boolean\"/>"
                 "<field name=\"abort_level\" kind=\"double\" unit=\"kg/ha\"/>"
                 "<field name=\"conserve\" kind=\"boolean\"/>"
                 "</type>");
}

// The value is checked before it is stored, so a bad trigger raises and leaves the old trigger in
// place.
void TGHayCutting::setTrigger(const std::string& t) {
  if (t != "time" && t != "dd" && t != "dm" && t != "ddm" && t != "cp" && t != "none")
    throw FarmSystemError("Bad trigger type: " + t);
  setStrValue(field("trigger"), t);
}

// Each field comes from a configuration attribute of the hay-cutting class, read in the order of
// the calls; the storage fields (sell day, reserves, oldest-first flags, conserve) are not set
// here.
void TGHayCutting::setToDefault() {
  const int c = entHayCut;
  setStartDay(iConfigAttrDate(c, 2000));
  setFinishDay(iConfigAttrDate(c, 2001));
  setCutAtStart(bConfigAttr(c, 2002));
  setCutAtFinish(bConfigAttr(c, 2003));
  // The configured trigger is an index into this table; an index outside 0..4 leaves the trigger
  // as it was, and "none" can never come from the configuration.
  static const char* const triggers[] = {"time", "dd", "dm", "ddm", "cp"};
  const int t = iConfigAttr(c, 2004);
  if (t >= 0 && t <= 4) setTrigger(triggers[t]);
  setTriggerLevel(fConfigAttr(c, 2005));
  setCuttingHeight(fConfigAttr(c, 2006));
  setMakeSilage(bConfigAttr(c, 2007));
  setDMDLoss(fConfigAttr(c, 2008));
  setDMContent(fConfigAttr(c, 2009));
  setEfficiency(fConfigAttr(c, 2010));
  setAbortLevel(fConfigAttr(c, 2011));
}

// The checks run in order: "time" with start equal to finish gives 1 and any other "time" gives 2,
// so a time rule from 1 Sep to 1 Sep cuts once and one from 1 Sep to 1 Dec cuts regularly. "dm",
// "ddm", "cp" and any other stored string fall through to 3.
int TGHayCutting::cuttingPolicy() const {
  const std::string t = Trigger();
  if (t == "none") return 0;
  if (t == "time" && StartDay() == FinishDay()) return 1;
  if (t == "time" || t == "dd") return 2;
  return 3;
}

// The rows written depend on the policy; the cutting and conservation rows follow only when some
// cut is made (policy 1 to 3).
std::string TGHayCutting::asHTML(bool /*bRecurse*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  static const char* const policyNames[] = {"No cut", "Cut once per year", "Cut regularly",
                                            "Cut according to production"};
  const int policy = cuttingPolicy();
  const std::string t = Trigger();
  std::string s = htmlTableStart("haycutting", ItemType(), Name());
  // policyNames is indexed directly by cuttingPolicy, whose result is always 0 to 3.
  s += textRow("Cutting Policy", policyNames[policy]);
  if (policy == 1) {
    s += textRow("Cut on", dayText(StartDay()));
  } else if (policy == 2) {
    s += textRow("Cut on", dayText(StartDay()));
    // For a regular cut the trigger level is the interval, rounded half to even and shown with no
    // decimals: a level of 14.5 gives "14 days", and under "dd" it gives "14 degree days".
    s += textRow("Cut every", formatReal("0.0f", roundHalfEven(TriggerLevel())) +
                                  (t == "time" ? " days" : " degree days"));
    s += textRow("Cut until", dayText(FinishDay()));
  } else if (policy == 3) {
    s += textRow("Cut between", dayText(StartDay()) + " and " + dayText(FinishDay()));
    // A trigger string other than the three production triggers leaves the yield name empty.
    const std::string what = t == "dm"    ? "DM yield"
                             : t == "ddm" ? "DDM yield"
                             : t == "cp"  ? "protein yield"
                                          : "";
    s += textRow("Cut whenever", what + " exceeds " + formatGeneral(TriggerLevel()) + "kg/ha");
    s += textRow("Always cut on first day", CutAtStart() ? "Yes" : "No");
    s += textRow("Always cut on last day", CutAtFinish() ? "Yes" : "No");
  }
  if (policy >= 1) {
    s += numberRow("Cutting height", formatReal("0.1f", CuttingHeight()), "mm");
    // Efficiency, DMDLoss and DMContent are stored as fractions and shown multiplied by 100 as
    // percentages, so 0.85 shows as 85.0.
    s += numberRow("Proportion gathered", formatReal("0.1f", Efficiency() * 100.0), "%");
    s += numberRow("Don't cut when DM/ha is below", formatReal("0.1f", AbortLevel()), "kg/ha");
    s += "<tr><th colspan=\"3\">Conservation</th></tr>\r\n";
    s += textRow("Make", MakeSilage() ? "Silage" : "Hay");
    s += textRow("Storage", DoConserve() ? "Store on farm" : "Sell all");
    s += numberRow("Loss of DMD during activities", formatReal("0.2f", DMDLoss() * 100.0), "%");
    // The storage rows apply only when the fodder is kept on the farm; with "Sell all" they are
    // left out.
    if (DoConserve()) {
      s += "<tr><th colspan=\"3\">Storage</th></tr>\r\n";
      s +=
          numberRow("Dry matter content when stored", formatReal("0.2f", DMContent() * 100.0), "%");
      s += textRow("Sell excess fodder on", dayText(SellSurplusDay()));
      // Only one residual amount is shown: kg/head if positive, else tonnes if positive, else
      // kg/ha even when that is zero.
      if (ReserveKgHead() > 0)
        s += numberRow("Residual amount to keep", formatReal("0.2f", ReserveKgHead()), "kg/head");
      else if (ReserveTonnes() > 0)
        s += numberRow("Residual amount to keep", formatReal("0.2f", ReserveTonnes()), "t");
      else
        s += numberRow("Residual amount to keep", formatReal("0.2f", ReserveKgHa()), "kg/ha");
      s += textRow("Sell", SellOldestFirst() ? "Oldest first" : "Freshest first");
      s += textRow("Feed", FeedOldestFirst() ? "Oldest first" : "Freshest first");
    }
  }
  // Closes the body and the table after the last row.
  return s + "</tbody>\r\n</table>";
}

}  // namespace vdn
