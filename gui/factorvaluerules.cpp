/*
 * Edits a simulation document's factor values without a window. Values are added, cloned, renamed
 * and overwritten through the document's own calls, and new names are chosen against the names
 * their siblings already hold. Overwriting goes through one helper that saves a value's name,
 * parent and replaced component, lets the copy or parse run, then restores them. Lookups walk the
 * document's factor-value list or a component's parent chain. Grouping walks every component and
 * pairs it with its values.
 */
#include "gui/factorvaluerules.h"

#include "core/compparser.h"
#include "core/stdstrng.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/simfactorrules.h"

namespace vdn {

namespace {

// Runs `change` on the value and puts back what makes it this value.
template <class F>
void keepingIdentity(TVDComponent& value, F change) {
  // Captured before the change, so whatever the change writes into them is undone afterwards.
  const std::string name = value.Name(), replaces = value.replaces;
  TDXLComponent* parent = value.parent();
  change();
  value.setName(name);
  value.setParent(parent);
  value.replaces = replaces;
}

}  // namespace

void overwriteValue(TVDComponent& value, const TDXLComponent& source) {
  keepingIdentity(value, [&] { value.copyFrom(source); });
}

void overwriteValueFromText(TVDComponent& value, const std::string& text) {
  keepingIdentity(value, [&] { value.initComponent(text); });
}

std::optional<std::string> componentTextClass(const std::string& text) {
  try {
    // Any std::exception from parsing counts as unreadable text and gives no class; other
    // exception types still propagate.
    return TCompParser(text).CompClass();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool valueTakesClass(const TVDComponent& value, const std::string& compClass) {
  return sameTextIgnoringCase(compClass, value.CompClass());
}

TValueEditor valueEditorFor(const TDXLComponent& value) {
  // Both conditions must hold: a manager component with no properties is edited on the Initialise
  // page.
  return value.getPropertyCount() > 0 && isManagerComponent(&value) ? TValueEditor::script
                                                                    : TValueEditor::init;
}

std::string valuePageName(const TDXLComponent& value) {
  return valueEditorFor(value) == TValueEditor::script ? "managerTab" : "initialiseTab";
}

bool isDocumentValue(const TCWSimulation& doc, const TDXLComponent* comp) {
  for (int i = 0; i < doc.getFactorValueCount(); ++i)
    if (doc.getFactorValue(i) == comp) return true;
  return false;
}

bool liesInside(const TDXLComponent* shown, const TDXLComponent* value) {
  // Walks up from shown through its parents. shown equal to value counts as inside, and a null
  // shown gives false.
  for (const TDXLComponent* c = shown; c; c = c->parent())
    if (c == value) return true;
  return false;
}

bool shownValueGoes(const TCWSimulation& doc, const TDXLComponent* shown,
                    const TDXLComponent* value) {
  // The null test comes first, so the document scan is skipped for a null shown.
  return shown && isDocumentValue(doc, shown) && liesInside(shown, value);
}

std::vector<std::string> valueNames(const TCWSimulation& doc, const std::string& replaces,
                                    bool topOnly) {
  std::vector<std::string> names;
  for (int i = 0; i < doc.getFactorValueCount(); ++i) {
    const TVDComponent* v = doc.getFactorValue(i);
    // An exact, case-sensitive match on replaces; with topOnly, values that have a parent are left
    // out.
    if (v->replaces == replaces && (!topOnly || !v->parent())) names.push_back(v->Name());
  }
  return names;
}

TVDComponent* addValueIn(TCWSimulation& doc, TDXLComponent& base, bool systemFactor,
                         int topLevelCount) {
  std::vector<TVDComponent*> values;
  // Names are collected before the add, so the list holds only values that already existed.
  doc.getFactorList(&base, values);
  std::vector<std::string> taken;
  for (const TVDComponent* v : values) taken.push_back(v->Name());
  TVDComponent* value = doc.addFactorValue(&base, doc.getFQNofComp(&base), nullptr, systemFactor);
  value->setName(newFactorValueName(base.Name(), topLevelCount, taken));
  return value;
}

TVDComponent* cloneValueIn(TCWSimulation& doc, TVDComponent& value) {
  // Clone names are checked against every value replacing the same component, nested ones
  // included, while renaming checks top-level values only.
  const std::vector<std::string> taken = valueNames(doc, value.replaces, false);
  TVDComponent* copy = doc.cloneFactorValue(&value, value.replaces, nullptr, true);
  copy->setName(copyOfName(value.Name(), taken));
  return copy;
}

bool renameValue(const TCWSimulation& doc, TVDComponent& value, const std::string& name) {
  // A refused name leaves the value unchanged and returns false.
  if (!renameAccepted(name, value.Name(), valueNames(doc, value.replaces, true))) return false;
  value.setName(name);
  return true;
}

std::vector<TValueGroup> valueGroups(const TCWSimulation& doc) {
  std::vector<TValueGroup> groups;
  for (int i = 0; i < doc.compCount(); ++i) {
    TDXLComponent* comp = doc.getComp(i);
    // Null slots and components whose factor-value count is zero are skipped.
    if (!comp || doc.getFactorValueCount(comp) == 0) continue;
    TValueGroup g{comp, doc.getFQNofComp(comp), {}};
    doc.getFactorList(comp, g.values);
    groups.push_back(std::move(g));
  }
  return groups;
}

std::string overwriteQuestion(const std::string& name) {
  return "Do you want to overwrite " + name + "?";
}

std::string overwriteWithQuestion(const std::string& target, const std::string& source) {
  return "Do you want to overwrite " + target + " with " + source + "?";
}

}  // namespace vdn
