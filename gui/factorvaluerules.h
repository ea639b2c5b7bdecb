// The factor values of a simulation document, without a window: adding, cloning and renaming
// a value, overwriting it with another component while it keeps its name and place, the class
// a component's text declares, the page a value is edited on, the names its siblings hold, the
// components listed with their values, and the questions asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vdn {

class TCWSimulation;
class TDXLComponent;
class TVDComponent;

// The value takes the source's settings; its name, parent and the component it replaces stay.
void overwriteValue(TVDComponent& value, const TDXLComponent& source);
// The same from a component's text.
void overwriteValueFromText(TVDComponent& value, const std::string& text);

// The class a component's text declares; none when the text cannot be read.
std::optional<std::string> componentTextClass(const std::string& text);
// A value takes a component of its own class only (ignoring case).
bool valueTakesClass(const TVDComponent& value, const std::string& compClass);

// The page a value is edited on: a management component with properties on the script page,
// every other on the Initialise page.
enum class TValueEditor { init, script };
TValueEditor valueEditorFor(const TDXLComponent& value);
// The object name of that page: "managerTab" or "initialiseTab".
std::string valuePageName(const TDXLComponent& value);

// Whether the component is one of the document's factor values.
bool isDocumentValue(const TCWSimulation& doc, const TDXLComponent* comp);
// Whether `shown` is `value` or lies inside it.
bool liesInside(const TDXLComponent* shown, const TDXLComponent* value);
// Whether the pages showing `shown` must let it go when `value` is deleted: it is one of the
// document's values and lies inside `value`.
bool shownValueGoes(const TCWSimulation& doc, const TDXLComponent* shown,
                    const TDXLComponent* value);
// The names of the document's values that replace `replaces`; with topOnly, only those without
// a parent.
std::vector<std::string> valueNames(const TCWSimulation& doc, const std::string& replaces,
                                    bool topOnly);

// A new value of `base` while the factor tree holds `topLevelCount` values, named as
// newFactorValueName gives among the base's values.
TVDComponent* addValueIn(TCWSimulation& doc, TDXLComponent& base, bool systemFactor,
                         int topLevelCount);
// A clone of the value with its children, named "Copy of " + its name made unique among the
// values replacing the same component.
TVDComponent* cloneValueIn(TCWSimulation& doc, TVDComponent& value);
// The value takes `name` unless renameAccepted refuses it among its top-level siblings.
bool renameValue(const TCWSimulation& doc, TVDComponent& value, const std::string& name);

// A component of the document with factor values, under its full name, in the document's order.
struct TValueGroup {
  TDXLComponent* base = nullptr;
  std::string fqn;
  std::vector<TVDComponent*> values;
};
std::vector<TValueGroup> valueGroups(const TCWSimulation& doc);

// "Do you want to overwrite <name>?", and "... <target> with <source>?" for a plan.
std::string overwriteQuestion(const std::string& name);
std::string overwriteWithQuestion(const std::string& target, const std::string& source);

}  // namespace vdn
