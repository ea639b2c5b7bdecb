// The factor values of a simulation document, without a window: overwriting a value with
// another component while it keeps its name and place, the class a component's text declares,
// the page a value is edited on, the names its siblings hold, and the questions asked.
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

// Whether the component is one of the document's factor values.
bool isDocumentValue(const TCWSimulation& doc, const TDXLComponent* comp);
// Whether `shown` is `value` or lies inside it.
bool liesInside(const TDXLComponent* shown, const TDXLComponent* value);
// The names of the document's values that replace `replaces`; with topOnly, only those without
// a parent.
std::vector<std::string> valueNames(const TCWSimulation& doc, const std::string& replaces,
                                    bool topOnly);

// "Do you want to overwrite <name>?", and "... <target> with <source>?" for a plan.
std::string overwriteQuestion(const std::string& name);
std::string overwriteWithQuestion(const std::string& target, const std::string& source);

}  // namespace vdn
