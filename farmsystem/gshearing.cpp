/*
 * Keeps the shearing days of a sheep enterprise for the main flock, the weaners and the wethers in
 * typed attribute fields. setToDefault takes these days from configuration for sheep classes and
 * clears them for all others. copyInit fills weaner and wether days that older or partial data
 * leaves empty. description and asHTML pick rows by enterprise class, and a day of 0 counts as no
 * shearing.
 */
#include "farmsystem/gshearing.h"

#include "farmsystem/params/sfbconfig.h"

namespace vdn {

namespace {

std::string row(const std::string& label, const std::string& text) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td>" + text + "</td>\r</tr>\r\n";
}

// A packed date of 0 means no shearing day and shows as empty text.
std::string dayText(TPackedDate d) { return d == 0 ? std::string() : dateToText(d); }

}  // namespace

TGShearing::TGShearing() {
  FItemCode = ikShearingRule;
  FVersion = 0.1;
  initAttributes(std::string("<type name=\"shearing rule\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"class\" kind=\"string\"/>"
                 "<field name=\"shearing_day\" kind=\"string\" unit=\"doy\"/>"
                 "<field name=\"weaner_shearing_day\" kind=\"string\" unit=\"doy\"/>"
                 "<field name=\"wether_shearing_day\" kind=\"string\" unit=\"doy\"/>"
                 "</type>");
}

void TGShearing::setToDefault() {
  const TEnterprise e = EntClass();
  // Main-flock and wether days both come from attribute 2100 and the weaner day from 2101; every
  // other class gets 0 for all three.
  if (e == entWether || e == entEwe || e == entEweWether || e == entLamb) {
    setShearingDate(iConfigAttrDate(e, 2100));
    setWeanerShearing(iConfigAttrDate(e, 2101));
    setWetherShearing(iConfigAttrDate(e, 2100));
  } else {
    setShearingDate(0);
    setWeanerShearing(0);
    setWetherShearing(0);
  }
}

bool TGShearing::copyInit(std::string_view initName, const TTypedValue& source) {
  const bool ok = TGObjectClass::copyInit(initName, source);
  // Data older than 0.1 has no wether day, so loading shearing_day copies the main day into it.
  if (isOlderVersion(0.1) && initName == "shearing_day") setWetherShearing(ShearingDate());
  // A weaner day of 0 takes the main day; this works only if shearing_day was loaded first.
  if (initName == "weaner_shearing_day" && WeanerShearing() == 0) setWeanerShearing(ShearingDate());
  return ok;
}

std::string TGShearing::description() const {
  std::string s = "Shearing: " + Name();
  if (Descr().size() > 1) s += "\r\nDescription:" + Descr();
  s += "\r\n";
  const TEnterprise e = EntClass();
  // Lambs show only the weaner day, as their one shearing day.
  if (e == entLamb) {
    s += "\r\nShearing day: " + dayText(WeanerShearing());
  } else {
    s += "\r\nShearing day: " + dayText(ShearingDate());
    // Ewes always show a weaner line, even when it is 0; ewe-wether flocks show it only when it is
    // set.
    if (e == entEwe || (e == entEweWether && WeanerShearing() > 0))
      s += "\r\nWeaner Shearing day: " + dayText(WeanerShearing());
    if (e == entEweWether && WetherShearing() > 0)
      s += "\r\nWether Shearing day: " + dayText(WetherShearing());
  }
  return s;
}

std::string TGShearing::asHTML(bool bRecurse, EnterpriseSet /*entType*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::string s = "<table class=\"shearing\">\r\n";
  // The caption is omitted when the table is nested inside a parent's output.
  if (!bRecurse) {
    const std::string typeName = itemTypeName(ItemType());
    s += "<caption><b>" + typeName;
    if (!Name().empty() && Name() != typeName) s += ": " + htmlEscape(Name());
    s += "</b></caption>\r\n";
  }
  s += "<tbody>\r\n";
  if (!Descr().empty()) s += row("Description", htmlEscape(Descr()));
  const TEnterprise e = EntClass();
  if (e == entLamb) {
    s += row("Lambs", dayText(WeanerShearing()));
  } else {
    s += row("Main flock", dayText(ShearingDate()));
    // Unlike description, ewes show the weaner row only when it is set.
    if ((e == entEwe || e == entEweWether) && WeanerShearing() > 0)
      s += row("Weaners", dayText(WeanerShearing()));
    if (e == entEweWether && WetherShearing() > 0) s += row("Wethers", dayText(WetherShearing()));
  }
  return s + "</tbody>\r\n</table>";
}

}  // namespace vdn
