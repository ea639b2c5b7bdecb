/*
 * Holds a maintenance-feeding rule as a typed record: a list of valid classes, plus an array of
 * rules. Each rule has a feedlot flag, an array of dated seasons with four thresholds each, and
 * pasture-mass triggers for starting and stopping feeding. Accessors reach rule i and season j
 * through ruleField and seasonField, both 1-based, so callers must size the arrays with
 * setRuleCount and setScheduleCount before writing fields. copyInit reshapes records stored before
 * version 0.1 on their way into the base loader. asHTML picks the sex and age groups that apply to
 * the parent class or enterprise set and renders one rule per group through ruleText.
 */
#include "farmsystem/gmaintfeed.h"

#include "core/sdmlvalue.h"
#include "core/textformat.h"
#include "farmsystem/gobjectclass.h"
#include "farmsystem/gsupplement.h"

namespace vdn {

namespace {

// Builds one two-column table row and inserts label and text unescaped, so ruleText's "<br />"
// markup survives and callers escape plain text themselves.
std::string row(const std::string& label, const std::string& text) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td>" + text + "</td>\r</tr>\r\n";
}

// Maps a relative value to a score with one decimal: 1.0 gives 3.0, 1.15 gives 4.0 and 0.85 gives
// 2.0.
std::string conditionText(double x) { return formatReal("3.1f", (x - 1.0) / 0.15 + 3.0); }

}  // namespace

// The field names in this type text are the ones ruleField and seasonField look up. If one is
// renamed here without its accessor, that getter reads its default and that setter writes nothing.
TGMaintFeeding::TGMaintFeeding() {
  FItemCode = ikMaintFeedingRule;
  FVersion = 0.1;
  initAttributes(std::string("<type name=\"maintenance feeding rule\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"valid_classes\" kind=\"string\" array=\"T\"/>"
                 "<field name=\"rule\" array=\"T\"><element>"
                 "<field name=\"feedlot\" kind=\"integer4\"/>"
                 "<field name=\"schedule\" array=\"T\"><element>"
                 "<field name=\"start\" kind=\"string\"/>"
                 "<field name=\"flock_cs\" kind=\"double\"/>"
                 "<field name=\"lowest_cs\" kind=\"double\"/>"
                 "<field name=\"flock_wt\" kind=\"double\"/>"
                 "<field name=\"lowest_wt\" kind=\"double\"/>"
                 "</element></field>"
                 "<field name=\"feeding_dm\" kind=\"double\"/>"
                 "<field name=\"return_dm\" kind=\"double\"/>"
                 "<field name=\"feeding_green\" kind=\"boolean\"/>"
                 "<field name=\"return_green\" kind=\"boolean\"/>"
                 "</element></field>"
                 "</type>");
}

// 0 when the record has no rule field.
int TGMaintFeeding::RuleCount() const {
  const TTypedValue* r = field("rule");
  return r ? r->memberCount() : 0;
}

void TGMaintFeeding::setRuleCount(int n) {
  // Negative counts are ignored, and a missing rule field makes this a no-op.
  if (TTypedValue* r = field("rule"); r && n >= 0) r->setElementCount(n);
}

// Rejects 0, negatives and indexes past the count, so GetRule(0) is nullptr even when rules exist.
TTypedValue* TGMaintFeeding::GetRule(int idx) const {
  const TTypedValue* r = field("rule");
  if (!r || idx <= 0 || idx > RuleCount()) return nullptr;
  return r->getMember(idx);
}

// nullptr when rule i does not exist or is not a record; every getter then returns its default and
// every setter does nothing.
TTypedValue* TGMaintFeeding::ruleField(int i, const char* name) const {
  TTypedValue* r = GetRule(i);
  return r && r->isRecord() ? r->getFieldByName(name) : nullptr;
}

int TGMaintFeeding::ScheduleCount(int i) const {
  const TTypedValue* s = ruleField(i, "schedule");
  return s ? s->memberCount() : 0;
}

void TGMaintFeeding::setScheduleCount(int i, int n) {
  if (TTypedValue* s = ruleField(i, "schedule"); s && n >= 0) s->setElementCount(n);
}

// Checks season j against the schedule of rule i; with two seasons, j = 3 yields nullptr.
TTypedValue* TGMaintFeeding::seasonField(int i, int j, const char* name) const {
  TTypedValue* s = ruleField(i, "schedule");
  if (!s || j <= 0 || j > s->memberCount()) return nullptr;
  TTypedValue* e = s->getMember(j);
  return e && e->isRecord() ? e->getFieldByName(name) : nullptr;
}

// Creates two rules, each with one season from 1 Jan with no year and all four thresholds at 0.7.
// The zero DM triggers keep the pasture-mass sentence out of ruleText. The counts are set first
// because the setters write nothing into elements that do not exist yet.
void TGMaintFeeding::setToDefault() {
  setRuleCount(2);
  for (int i = 1; i <= 2; ++i) {
    setRuleFeedlot(i, 0);
    setScheduleCount(i, 1);
    setScheduleStart(i, 1, packDate(1, 1, 0));
    setScheduleLowestWt(i, 1, 0.7);
    setScheduleLowestCS(i, 1, 0.7);
    setScheduleFlockWt(i, 1, 0.7);
    setScheduleFlockCS(i, 1, 0.7);
    setRuleFeedingDM(i, 0.0);
    setRuleReturnDM(i, 0.0);
    setRuleFeedingGreen(i, false);
    setRuleReturnGreen(i, true);
  }
}

// Loads one stored field, reshaping pre-0.1 data first. The caller's source is never modified,
// because the rule array is rewritten in a private copy.
bool TGMaintFeeding::copyInit(std::string_view initName, const TTypedValue& source) {
  const TTypedValue* stored = &source;
  std::unique_ptr<TSDMLValue> upgraded;
  if (isOlderVersion(0.1)) {
    // Six enterprises are added, and addClass skips any already listed. The stored "class" value
    // still goes on to the base loader below.
    if (initName == "class")
      for (TEnterprise e : {entEwe, entWether, entEweWether, entSteer, entBeefCow, entLamb})
        addClass(e);
    if (initName == "rule" && source.isArray()) {
      // Older objects kept one set of five groups; the males get a copy of the females'.
      upgraded = std::make_unique<TSDMLValue>(source);
      // A shorter array grows to ten rules; a longer one keeps its extra rules untouched.
      if (upgraded->memberCount() < 10) upgraded->setElementCount(10);
      for (int k = 1; k <= 5; ++k) {
        const TTypedValue* from = upgraded->getMember(k);
        TTypedValue* to = upgraded->getMember(5 + k);
        // Members 6 to 10 are overwritten with members 1 to 5; for example, member 8 takes member
        // 3's value.
        if (from && to) to->setValue(from);
      }
      stored = upgraded.get();
    }
  }
  // stored points either at the caller's source or at the upgraded copy, which lives until this
  // call returns.
  return TGMultiClass::copyInit(initName, *stored);
}

std::unique_ptr<TSownfieldObject> TGMaintFeeding::createNewObj(int iItemCode) {
  // Supplements are the only kind made here; any other code throws rather than returning nullptr.
  if (iItemCode == ikSupplement) return std::make_unique<TGSupplement>();
  throw FarmSystemError("Cannot create item: " + itemTypeName(itemTypeOfCode(iItemCode)) +
                        " in createNewItem()");
}

TypeSet TGMaintFeeding::shouldContain() const {
  TypeSet t;
  t.set(ikSupplement);
  return t;
}

// In asHTML's labels, groups 0 to 4 are mature females, mature males, immature females, immature
// males and weaners. Any other index is never shown.
bool TGMaintFeeding::displayGenderAgeGroup(int groupIdx, TEnterprise e) {
  switch (groupIdx) {
    case 0:
      return e == entEwe || e == entEweWether || e == entBeefCow;
    case 1:
      return e == entWether || e == entEweWether || e == entSteer;
    case 2:
      return e == entEwe || e == entEweWether || e == entBeefCow || e == entLamb;
    case 3:
    case 4:
      return e >= entWether && e <= entLamb;
    default:
      return false;
  }
}

// Describes rule i in HTML. For each season it reports the threshold with the largest value among
// the four, then adds the optional pasture-mass triggers.
std::string TGMaintFeeding::ruleText(int i) const {
  const int n = ScheduleCount(i);
  std::string s = std::string("Feed in ") + (RuleFeedlot(i) != 0 ? " feedlot" : " paddock") +
                  ", applying the rule" + (n > 1 ? "s" : "") + ":";
  static const char* const kinds[] = {
      "", " condition of the thinnest animals", " weight of the thinnest animals",
      " condition of average animals", " weight of average animals"};
  for (int j = 1; j <= n; ++j) {
    double t = ScheduleLowestCS(i, j);
    int kind = 1;
    const double others[] = {ScheduleLowestWt(i, j), ScheduleFlockCS(i, j), ScheduleFlockWt(i, j)};
    // The strict comparison keeps the earlier kind on ties, so with every threshold at 0.7 the
    // text names the condition of the thinnest animals.
    for (int k = 0; k < 3; ++k)
      if (others[k] > t) {
        t = others[k];
        kind = k + 2;
      }
    // The season ends the day before the next one starts; day-month dates stay without a year.
    TPackedDate last = shiftDate(ScheduleStart(i, j % n + 1), -1, 0, 0);
    if (packedYear(ScheduleStart(i, j % n + 1)) == 0)
      last = packDate(packedDay(last), packedMonth(last), 0);
    s += "<br />If animal condition falls to " + conditionText(t) + " during " +
         dateToText(ScheduleStart(i, j)) + " to " + dateToText(last) + " feed to maintain " +
         kinds[kind];
  }
  // Pasture-mass triggers appear only when positive, and the return trigger is shown only
  // alongside a positive feeding trigger.
  if (RuleFeedingDM(i) > 0) {
    s += std::string("<br />Or feed whenever ") + (RuleFeedingGreen(i) ? "green" : "total") +
         " DM drops below " + formatReal("5.0f", RuleFeedingDM(i)) + " kg/ha";
    if (RuleReturnDM(i) > 0)
      s += std::string(" and return when ") + (RuleReturnGreen(i) ? "green" : "total") +
           " DM reaches " + formatReal("5.0f", RuleReturnDM(i)) + " kg/ha";
  }
  return s;
}

std::string TGMaintFeeding::description() const {
  // An uninitialised object has an empty description.
  if (Empty) return {};
  std::string s = "Maintenance feeding: " + Name();
  // A one-character description is treated as none.
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  return s;
}

std::string TGMaintFeeding::asHTML(bool bRecurse, EnterpriseSet entTypeSet) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::string s = htmlTableStart("maintenance", ItemType(), Name());
  if (!Descr().empty()) s += row("Description", htmlEscape(Descr()));
  bool shown[5] = {};
  // When the parent is an object class, only its own class decides. Otherwise a group is shown if
  // any enterprise from entWether to entLamb contained in entTypeSet uses it.
  const auto* bound = dynamic_cast<const TGObjectClass*>(Parent());
  for (int g = 0; g < 5; ++g) {
    if (bound) {
      shown[g] = displayGenderAgeGroup(g, bound->EntClass());
    } else {
      for (int e = entWether; e <= entLamb; ++e)
        if (entTypeSet.contains(static_cast<TEnterprise>(e)) &&
            displayGenderAgeGroup(g, static_cast<TEnterprise>(e)))
          shown[g] = true;
    }
  }
  if (shown[0] || shown[1] || shown[2] || shown[3]) {
    s += "<tr><th class=\"row\" colspan=\"2\">Main flock/herd</th></tr>\r\n";
    // Each group maps to a fixed rule number: 4, 9, 2 and 7 for the main groups, and 5 for weaners
    // below. For example, Mature Males shows ruleText(9).
    const struct {
      int group, rule;
      const char* label;
    } groups[] = {{0, 4, "Mature Females"},
                  {1, 9, "Mature Males"},
                  {2, 2, "Immature Females"},
                  {3, 7, "Immature Males"}};
    for (const auto& g : groups)
      if (shown[g.group]) s += row(g.label, ruleText(g.rule));
  }
  if (shown[4]) {
    s += "<tr><th class=\"row\" colspan=\"2\">Weaner flock/herd</th></tr>\r\n";
    s += row("Weaners", ruleText(5));
  }
  // Only the first supplement found is appended, and the search includes descendants.
  if (bRecurse)
    if (const TSownfieldObject* supp = findFirstObjectOfType(ikSupplement, true))
      s += row("Supplement", supp->asHTML(true));
  // Closes the body and table that htmlTableStart opened.
  return s + "</tbody>\r\n</table>";
}

}  // namespace vdn
