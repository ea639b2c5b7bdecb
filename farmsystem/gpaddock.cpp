/*
 * Stores a paddock's area, steepness word, fertility and wind scale in its attribute record. It
 * fills them from configuration attributes for defaults and checks area and fertility against
 * configured limits. Descriptions come as plain text and as an HTML table that, when recursing,
 * nests the first soil and pasture found below. Two free functions collect a property's paddock
 * children and make owned copies of them.
 */
#include "farmsystem/gpaddock.h"

#include "core/textformat.h"
#include "farmsystem/gpasture.h"
#include "farmsystem/gsoil.h"
#include "farmsystem/params/sfbconfig.h"

#include <cmath>

namespace vdn {

const std::array<const char*, 5> SteepnessNames = {"Level", "Gentle", "Undulating", "Moderate",
                                                   "Steep"};

namespace {

const char* const PADDOCK_DDML =
    "<field name=\"area\" kind=\"double\" unit=\"ha\"/>"
    "<field name=\"steepness\" kind=\"string\" unit=\"-\"/>"
    "<field name=\"fertility\" kind=\"double\" unit=\"-\"/>"
    "<field name=\"windscale\" kind=\"double\" unit=\"-\"/>";

// Slack for the range checks, so that a value a rounding step outside a limit still passes: an
// area of 0.9999995 against a minimum of 1 is accepted.
const double TOLERANCE = 1e-6;

std::string row(const std::string& label, const std::string& value) {
  return "<tr><th class=\"row\">" + label + "</th><td>" + value + "</td></tr>\r\n";
}

}  // namespace

TGPaddock::TGPaddock() {
  FItemCode = ikPaddock;
  FVersion = 0.0;
  initAttributes(std::string("<type name=\"paddock\">") + STANDARD_FIELDS_DDML + PADDOCK_DDML +
                 "</type>");
  // Must follow initAttributes, since the setters do nothing for a missing field.
  setWindScale(1.0);
}

int TGPaddock::SteepCode() const {
  std::string s = SteepStr();
  for (int i = 0; i < static_cast<int>(SteepnessNames.size()); ++i) {
    // An exact, case-sensitive match: "Moderate" gives 3, but "moderate" gives -1.
    if (s == SteepnessNames[static_cast<std::size_t>(i)]) return i;
  }
  return -1;
}

void TGPaddock::setSteepCode(int code) {
  // An out-of-range code leaves the steepness as it was, so a configured code outside 0..4 changes
  // nothing.
  if (code < 0 || code >= static_cast<int>(SteepnessNames.size())) return;
  setSteepStr(SteepnessNames[static_cast<std::size_t>(code)]);
}

void TGPaddock::setToDefault() {
  setArea(fConfigAttr(0, 700));
  setSteepCode(iConfigAttr(0, 701));
  setFertility(fConfigAttr(0, 702));
  setWindScale(1.0);
}

int TGPaddock::testValidity(std::string& sMessage, bool bRecurse) {
  TAttributeInfo info;
  // Without a configuration there are no limits to test against.
  try {
    // Each range check runs only when bTryConfigAttr finds the attribute. An exception in either
    // check ends both, and the base test still runs.
    if (bTryConfigAttr(0, 700, info)) {
      double a = Area();
      if (a < info.fMin - TOLERANCE || a > info.fMax + TOLERANCE) {
        sMessage = "Area out of valid range (" + formatReal("0.1f", info.fMin) + "-" +
                   formatReal("0.1f", info.fMax) + " ha)";
        return 1;
      }
    }
    if (bTryConfigAttr(0, 702, info)) {
      double f = Fertility();
      // The upper limit is fixed at 1.0 with no tolerance, whatever maximum the configuration
      // gives.
      if (f < info.fMin - TOLERANCE || f > 1.0) {
        sMessage = "Fertility out of valid range (" + formatReal("0.2f", info.fMin) + "-1.00)";
        return 2;
      }
    }
  } catch (const std::exception&) {
  }
  // Reached only when neither range check failed, so codes 1 and 2 take precedence over the base
  // result.
  return TSownfieldObject::testValidity(sMessage, bRecurse);
}

std::unique_ptr<TSownfieldObject> TGPaddock::createNewObj(int iItemCode) {
  // Only the plain pasture and soil codes make objects; any other code, folder codes included,
  // raises FarmSystemError.
  if (iItemCode == ikPasture) return std::make_unique<TGPasture>();
  if (iItemCode == ikSoil) return std::make_unique<TGSoil>();
  throw FarmSystemError("Cannot create item: " + itemTypeName(itemTypeOfCode(iItemCode)) +
                        " in createNewItem()");
}

std::string TGPaddock::description() const {
  std::string s = "Paddock: " + Name();
  // A one-character description is left out, as is an empty one.
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  const TTypedValue* area = field("area");
  s += "\r\n\r\nArea: " + formatReal("4.1f", Area()) + " " + (area ? area->units() : std::string());
  s += "\r\nFertility: " + formatReal("3.2f", Fertility());
  s += "\r\nSteepness: " + SteepStr();
  s += "\r\nReduce wind to: " + formatReal("3.0f", WindScale() * 100.0) + "%";
  return s;
}

std::string TGPaddock::descriptionBrief() const {
  const TTypedValue* area = field("area");
  return Descr() + " - " + formatReal("4.1f", Area()) + " " +
         (area ? area->units() : std::string());
}

std::string TGPaddock::asHTML(bool bRecurse) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::string s = htmlTableStart("paddock", ItemType(), Name());
  if (Descr().size() > 1) s += row("Description", htmlEscape(Descr()));
  const TTypedValue* area = field("area");
  s += row("Area", formatReal("4.1f", Area()) + " " + (area ? area->units() : std::string()));
  s += row("Steepness", htmlEscape(SteepStr()));
  s += row("Fertility", formatReal("3.2f", Fertility()));
  s += row("Reduce wind to", formatReal("3.0f", WindScale() * 100.0) + "%");
  if (bRecurse) {
    // Soil (12) comes first, then pasture (11). Each is the first of its type found anywhere
    // below, nested as a whole table inside one two-column cell.
    for (int type : {12, 11}) {
      if (const TSownfieldObject* obj = findFirstObjectOfType(type, true)) {
        s += "<tr><td colspan=\"2\">" + obj->asHTML(true) + "</td></tr>\r\n";
      }
    }
  }
  // Closes the tbody and table that htmlTableStart opened.
  return s + "</tbody>\r\n</table>\r\n";
}

std::vector<std::unique_ptr<TGPaddock>> copyPaddocks(
    const std::vector<const TGPaddock*>& paddocks) {
  std::vector<std::unique_ptr<TGPaddock>> copies;
  for (const TGPaddock* p : paddocks) {
    if (!p) continue;
    auto copy = std::make_unique<TGPaddock>();
    // The copy takes the ID and the name as well.
    copy->copyFrom(*p, true, true);
    copies.push_back(std::move(copy));
  }
  return copies;
}

std::vector<const TGPaddock*> paddocksOf(const TSownfieldObject& owner) {
  std::vector<const TGPaddock*> list;
  for (int i = 0; i < owner.childCount(); ++i) {
    const TSownfieldObject* c = owner.getChildComponent(i);
    if (c->ItemType() != ikPaddock) continue;
    // The item type is tested first; the cast then drops any object of paddock type that is not a
    // TGPaddock.
    if (const auto* p = dynamic_cast<const TGPaddock*>(c)) list.push_back(p);
  }
  return list;
}

}  // namespace vdn
