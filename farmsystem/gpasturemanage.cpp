/*
 * Builds a pasture rule from a typed-value schema with two parts: an array of resowing entries
 * (paddock, day and sowing rate each) and one irrigation record. Its accessors use 1-based indexes
 * and return 0 or an empty string when a field or index is missing. The rule also owns copies of
 * paddocks. InitWithPaddocks fills them from a property object, and reConfigIrrigPaddocks then
 * writes their IDs into the irrigation paddock list, which setIrrig_Paddocks must already have
 * sized. description and asHTML show the first reset day and the irrigation settings.
 */
#include "farmsystem/gpasturemanage.h"

#include "core/textformat.h"

namespace vdn {

namespace {

// Appended after the standard fields in the constructor. resowing is an array of records, while
// irrigation is a single record whose paddock_id is a string array and whose start and end days
// are stored as strings and read through the date accessors.
const char* const PASTURE_RULE_DDML =
    "<field name=\"resowing\" array=\"T\"><element>"
    "<field name=\"paddock_id\" kind=\"string\"/>"
    "<field name=\"doy\" kind=\"integer4\"/>"
    "<field name=\"sow_rate\" kind=\"double\" unit=\"kg/ha\"/>"
    "</element></field>"
    "<field name=\"irrigation\">"
    "<field name=\"paddock_id\" kind=\"string\" array=\"T\"/>"
    "<field name=\"start_doy\" kind=\"string\"/>"
    "<field name=\"end_doy\" kind=\"string\"/>"
    "<field name=\"trigger\" kind=\"integer4\"/>"
    "<field name=\"interval\" kind=\"integer4\"/>"
    "<field name=\"thres_def\" kind=\"double\"/>"
    "<field name=\"amount\" kind=\"double\" unit=\"mm\"/>"
    "<field name=\"asw_propn\" kind=\"double\"/>"
    "<field name=\"pump_rate\" kind=\"double\" unit=\"ML/hr\"/>"
    "</field>";

// Label and value are inserted as given, so callers escape free text such as the description
// before passing it.
std::string row(const std::string& label, const std::string& value) {
  return "<tr><th class=\"row\">" + label + "</th><td>" + value + "</td></tr>\r\n";
}

}  // namespace

TGPastureManage::TGPastureManage() {
  FItemCode = ikPastureRule;
  initAttributes(std::string("<type name=\"pasture rule\">") + STANDARD_FIELDS_DDML +
                 PASTURE_RULE_DDML + "</type>");
  // Both arrays start empty, so a new rule means no reset and no irrigation; description and
  // asHTML report exactly that when the counts are below 1.
  setReSowCount(0);
  setIrrig_Paddocks(0);
}

// Returns null when the irrigation field is absent or is not a record, and that null is what every
// Irrig_ getter and setter receives.
TTypedValue* TGPastureManage::irrig(std::string_view name) const {
  TTypedValue* rec = field("irrigation");
  return rec && rec->isRecord() ? rec->getFieldByName(name) : nullptr;
}

// Indexes are 1-based, matching getMember; with two entries, i = 0 or i = 3 gives nullptr.
TTypedValue* TGPastureManage::reSowEntry(int i) const {
  TTypedValue* a = field("resowing");
  if (!a || i < 1 || i > a->memberCount()) return nullptr;
  return a->getMember(i);
}

int TGPastureManage::ReSowCount() const {
  const TTypedValue* a = field("resowing");
  return a ? a->memberCount() : 0;
}

// A negative count clamps to 0, so setReSowCount(-1) empties the array.
void TGPastureManage::setReSowCount(int n) {
  if (TTypedValue* a = field("resowing")) a->setElementCount(std::max(n, 0));
}

int TGPastureManage::reSowDate(int i) const {
  const TTypedValue* e = reSowEntry(i);
  return e ? static_cast<int>(getIntValue(e->getFieldByName("doy"))) : 0;
}

std::string TGPastureManage::reSowPaddockID(int i) const {
  const TTypedValue* e = reSowEntry(i);
  return e ? getStrValue(e->getFieldByName("paddock_id")) : std::string();
}

int TGPastureManage::Irrig_Paddocks() const {
  const TTypedValue* a = irrig("paddock_id");
  return a ? a->memberCount() : 0;
}

void TGPastureManage::setIrrig_Paddocks(int n) {
  if (TTypedValue* a = irrig("paddock_id")) a->setElementCount(std::max(n, 0));
}

std::string TGPastureManage::irrigPaddockID(int i) const {
  const TTypedValue* a = irrig("paddock_id");
  if (!a || i < 1 || i > a->memberCount()) return {};
  return getStrValue(a->getMember(i));
}

void TGPastureManage::setIrrigPaddockID(int i, const std::string& id) {
  TTypedValue* a = irrig("paddock_id");
  if (!a || i < 1 || i > a->memberCount()) return;
  setStrValue(a->getMember(i), id);
}

void TGPastureManage::clearPaddockCopies() {
  while (!FGrazePaddocks.empty()) FGrazePaddocks.pop_back();
}

// Old copies are always cleared first, so passing nullptr leaves the rule with no copies.
void TGPastureManage::setGrazePaddocks(const std::vector<const TGPaddock*>* paddocks) {
  clearPaddockCopies();
  if (paddocks) FGrazePaddocks = copyPaddocks(*paddocks);
}

// Returns how many paddock copies the rule holds afterwards.
int TGPastureManage::InitWithPaddocks(const TSownfieldObject& propertyObj) {
  const std::vector<const TGPaddock*> list = paddocksOf(propertyObj);
  setGrazePaddocks(&list);
  return static_cast<int>(FGrazePaddocks.size());
}

// Pairs the i-th copy with the i-th irrigation slot and never grows the slot list. With 3 copies
// and 2 slots, only slots 1 and 2 are rewritten; with 2 copies and 3 slots, slot 3 keeps its old
// ID.
void TGPastureManage::reConfigIrrigPaddocks() {
  for (int i = 1; i <= static_cast<int>(FGrazePaddocks.size()); ++i) {
    if (Irrig_Paddocks() >= i)
      setIrrigPaddockID(i, FGrazePaddocks[static_cast<std::size_t>(i - 1)]->ID());
  }
}

// Only the first reset entry's day is shown, even when there are several, and a one-character
// description is treated as blank.
std::string TGPastureManage::description() const {
  std::string s = "Pasture rule: " + Name();
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  if (ReSowCount() <= 0) return s + "\r\nDo not reset pasture.";
  return s + "\r\nReset on: " + dateToText(reSowDate(1));
}

std::string TGPastureManage::asHTML(bool /*bRecurse*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::string s = htmlTableStart("pasture_rule", ItemType(), Name());
  if (!Descr().empty()) s += row("Description", htmlEscape(Descr()));
  if (ReSowCount() < 1) {
    s += row("Do not reset pasture", "");
  } else {
    s += row("Reset on", dateToText(reSowDate(1)));
  }
  if (Irrig_Paddocks() < 1) {
    s += row("No irrigation", "");
  } else {
    s += "<tr><th class=\"row\" colspan=\"2\" style=\"text-align: "
         "center;\">Irrigation</th></tr>\r\n";
    s += row("Start", dateToText(Irrig_StartDOY()));
    s += row("End", dateToText(Irrig_EndDOY()));
    const std::string deficit = formatReal("4.1f", Irrig_ThresholdDeficit()) + " mm";
    const std::string amount = formatReal("4.1f", Irrig_Amount()) + " mm";
    // Trigger 0 shows the interval and amount, 1 the deficit and amount, and 2 the deficit and
    // fill proportion; any other value adds nothing between the dates and the pump rate.
    switch (Irrig_Trigger()) {
      case 0:
        s += row("Irrigation basis", "Regular");
        s += row("Interval", std::to_string(Irrig_Interval()) + " days");
        s += row("Amount", amount);
        break;
      case 1:
        s += row("Irrigation basis", "Deficit trigger");
        s += row("SW Deficit", deficit);
        s += row("Amount", amount);
        break;
      case 2:
        s += row("Irrigation basis", "Fill to proportion");
        s += row("SW Deficit", deficit);
        s += row("Fill To", formatReal("4.2f", Irrig_ASWPropn()));
        break;
      default:
        break;
    }
    s += row("Pump Rate", formatReal("4.2f", Irrig_PumpRate()) + " ML/hr");
  }
  // Closes the body and table opened by htmlTableStart.
  return s + "</tbody>\r\n</table>\r\n";
}

}  // namespace vdn
