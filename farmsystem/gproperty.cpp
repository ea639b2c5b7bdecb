/*
 * Implements the farm property: two stored fields describe the opening fodder store, and the
 * paddock and weather objects are children in FCompList. Paddocks are picked out by item type
 * whenever they are counted, summed or listed, and setPaddockCount trims or extends them in place
 * among the other children. testValidity compares the stored fodder kind with the farm's
 * hay-cutting rule only when OwningFarmSystem is set.
 */
#include "farmsystem/gproperty.h"

#include "core/textformat.h"
#include "farmsystem/gpaddock.h"
#include "farmsystem/gweather.h"

namespace vdn {

namespace {

std::string row(const std::string& label, const std::string& value) {
  return "<tr><th class=\"row\">" + label + "</th><td>" + value + "</td></tr>\r\n";
}

}  // namespace

TGProperty::TGProperty() {
  FItemCode = ikProperty;
  initAttributes(std::string("<type name=\"property\">") + STANDARD_FIELDS_DDML +
                 "<field name=\"fodder\" kind=\"double\" unit=\"t\"/>"
                 "<field name=\"silage\" kind=\"boolean\"/>"
                 "</type>");
}

// Every paddock-typed child is counted, but only those that cast to TGPaddock add their area;
// nPaddocks is reset first, so the caller needs no setup.
double TGProperty::totalArea(int& nPaddocks) const {
  nPaddocks = 0;
  double total = 0.0;
  for (const auto& c : FCompList) {
    if (c->ItemType() != ikPaddock) continue;
    ++nPaddocks;
    if (const auto* p = dynamic_cast<const TGPaddock*>(c.get())) total += p->Area();
  }
  return total;
}

int TGProperty::paddockCount() const {
  int n = 0;
  for (const auto& c : FCompList) n += c->ItemType() == ikPaddock ? 1 : 0;
  return n;
}

// The first pass keeps the first paddocks paddock children and deletes later ones, not advancing i
// after a deletion because the next child moves into that slot: with children weather, P, P, P and
// a count of 1, i stays at 2 for two deletions. The second pass recounts after each creation and
// stops when createChildObj returns nothing.
void TGProperty::setPaddockCount(int paddocks) {
  int seen = 0;
  for (int i = 0; i < childCount();) {
    if (getChildComponent(i)->ItemType() == ikPaddock && ++seen > paddocks) {
      deleteChild(i);
    } else {
      ++i;
    }
  }
  for (int n = paddockCount(); n < paddocks; n = paddockCount()) {
    TSownfieldObject* p =
        createChildObj(ikPaddock, false, "Paddock " + std::to_string(n + 1), true);
    if (!p) break;
    p->Empty = false;
  }
}

// An uninitialised property expects no children.
TypeSet TGProperty::shouldContain() const {
  return Empty ? TypeSet() : TypeSet().set(ikWeather).set(ikPaddock);
}

std::unique_ptr<TSownfieldObject> TGProperty::createNewObj(int iItemCode) {
  if (iItemCode == ikWeather) return std::make_unique<TGWeather>();
  if (iItemCode == ikPaddock) return std::make_unique<TGPaddock>();
  throw FarmSystemError("Cannot create item: " + itemTypeName(itemTypeOfCode(iItemCode)) +
                        " in createNewItem()");
}

// Reports code 1 when fodder is stored and the first hay-cutting rule conserves fodder of the
// other kind, silage against hay; otherwise the base check decides.
int TGProperty::testValidity(std::string& sMessage, bool bRecurse) {
  if (OwningFarmSystem && FodderStored() > 0) {
    if (const TSownfieldObject* hay =
            OwningFarmSystem->findFirstObjectOfType(ikHayCuttingRule, true)) {
      if (getBoolValue(hay->field("conserve")) &&
          getBoolValue(hay->field("silage")) != MakeSilage()) {
        sMessage = "Your fodder store does not match the haycutting rule!";
        return 1;
      }
    }
  }
  return TSownfieldObject::testValidity(sMessage, bRecurse);
}

std::string TGProperty::description() const {
  std::string s = "Property: " + Name();
  if (Descr().size() > 1) s += "\r\nDescription: " + Descr();
  s += "\r\n\r\nPaddocks -";
  int n = 0;
  double total = 0.0;
  for (const auto& c : FCompList) {
    const auto* p = c->ItemType() == ikPaddock ? dynamic_cast<const TGPaddock*>(c.get()) : nullptr;
    if (!p) continue;
    total += p->Area();
    s += "\r\n" + std::to_string(++n) + ": " + formatGeneral(p->Area()) + " ha";
  }
  return s + "\r\nTotal: " + formatGeneral(total) + " ha";
}

// Empty when the paddocks have no area.
std::string TGProperty::descriptionBrief() const {
  int n = 0;
  double total = totalArea(n);
  return total > 0 ? Name() + " - " + formatGeneral(total) + " ha" : std::string();
}

std::string TGProperty::asHTML(bool bRecurse) const {
  if (Empty) return "<b>" + itemTypeName(ItemType()) + "</b> not initialised.";
  std::string s = htmlTableStart("property", ItemType(), Name());
  int n = 0;
  double total = totalArea(n);
  if (total > 0) {
    // The count row uses paddockCount, which includes paddock-typed children that do not cast and
    // so add no area to the total.
    s += row("Number of paddocks", std::to_string(paddockCount()));
    s += row("Total area", formatGeneral(total) + " ha");
  }
  if (FodderStored() > 0) {
    s += row(std::string(MakeSilage() ? "Silage" : "Hay") + " stored",
             formatGeneral(FodderStored()) + " tonnes ");
  } else {
    s += row("No initial fodder store", "");
  }
  if (bRecurse) {
    if (const TSownfieldObject* w = findFirstObjectOfType(ikWeather, true))
      s += "<tr><td colspan=\"2\">" + w->asHTML(true) + "</td></tr>\r\n";
    for (const auto& c : FCompList) {
      if (c->ItemType() == ikPaddock)
        s += "<tr><td colspan=\"2\">" + c->asHTML(true) + "</td></tr>\r\n";
    }
  }
  return s + "</tbody>\r\n</table>\r\n";
}

}  // namespace vdn
