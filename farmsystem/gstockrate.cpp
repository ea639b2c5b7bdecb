/*
 * Holds one stocking-rate rule as a typed-value record with an ewe (or single) rate and a separate
 * wether rate. setToDefault seeds the rates from a configuration attribute looked up for the
 * parent's enterprise class, and testValidity accepts only a positive rate. description and asHTML
 * show two rates when the rule is valid for the ewe-and-wether class and one rate otherwise.
 */
#include "farmsystem/gstockrate.h"

#include "core/textformat.h"
#include "farmsystem/gobjectclass.h"
#include "farmsystem/params/sfbconfig.h"

namespace vdn {

namespace {

// Text is inserted as given, so callers escape anything that may hold markup, as the description
// row does.
std::string row(const std::string& label, const std::string& text) {
  return "<tr>\r<th class=\"row\">" + label + "</th>\r<td>" + text + "</td>\r</tr>\r\n";
}

}  // namespace

TGStockRate::TGStockRate() {
  FItemCode = ikStockingRateRule;
  initAttributes(std::string("<type name=\"stocking rate rule\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"valid_classes\" kind=\"string\" array=\"T\"/>"
                 "<field name=\"stock_rate\" kind=\"double\" unit=\"/ha\"/>"
                 "<field name=\"stock_rate_wthr\" kind=\"double\" unit=\"/ha\"/>"
                 "</type>");
}

// Only a record without the field falls back; a present wether rate of 0 reads as 0.
double TGStockRate::PeakWetherStocking() const {
  const TTypedValue* f = field("stock_rate_wthr");
  return f ? getRealValue(f) : PeakStocking();
}

void TGStockRate::setToDefault() {
  // Only a parent that is a TGObjectClass supplies the enterprise class the configured rate is
  // looked up for.
  if (const auto* bound = dynamic_cast<const TGObjectClass*>(Parent())) {
    setPeakStocking(fConfigAttr(bound->EntClass(), 1800));
    // The wether rate is set 10% above the ewe rate, e.g. an ewe rate of 12/ha gives 13.2/ha.
    setPeakWetherStocking(PeakStocking() + 0.1 * PeakStocking());
  } else {
    // The rate 0 is one that testValidity rejects; the wether rate is left as it was.
    setPeakStocking(0.0);
  }
}

// Returns 0 when valid and 1 otherwise; zero and negative rates both fail.
int TGStockRate::testValidity(std::string& sMessage, bool /*bRecurse*/) {
  sMessage.clear();
  if (PeakStocking() > 0) return 0;
  sMessage = "Stocking rate must be greater than zero";
  return 1;
}

std::string TGStockRate::description() const {
  std::string s = "Stocking: " + Name();
  // A description of a single character is left out.
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  s += "\r\n";
  if (validForClass(entEweWether)) {
    s += "\r\nEwe Stocking rate: " + formatGeneral(PeakStocking()) + "/ha";
    s += "\r\nWether Stocking rate: " + formatGeneral(PeakWetherStocking()) + "/ha";
  } else {
    s += "\r\nStocking rate: " + formatGeneral(PeakStocking()) + "/ha";
  }
  return s;
}

std::string TGStockRate::asHTML(bool bRecurse, EnterpriseSet /*entType*/) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::string s = "<table class=\"stockrate\">\r\n";
  if (!bRecurse) {
    // The caption appears only for a top-level table, and a rule still carrying its default name
    // gets no suffix.
    s += "<caption><b>Stocking rate rule";
    if (!Name().empty() && Name() != "Stocking rate rule") s += ": " + htmlEscape(Name());
    s += "</b></caption>\r\n";
  }
  s += "<tbody>\r\n";
  if (!Descr().empty()) s += row("Description", htmlEscape(Descr()));
  if (validForClass(entEweWether)) {
    s += row("Ewe Rate", formatReal("0.1f", PeakStocking()) + "/ha");
    s += row("Wether Rate", formatReal("0.1f", PeakWetherStocking()) + "/ha");
  } else {
    s += row("Rate", formatReal("0.1f", PeakStocking()) + "/ha");
  }
  return s + "</tbody>\r\n</table>";
}

}  // namespace vdn
