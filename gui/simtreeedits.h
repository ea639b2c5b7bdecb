// Edits of a document's component tree that the simulation window's model tree makes, without
// a window: moving a component under another, renaming it with the references to it, moving it
// among its siblings, and sequencing one component or the whole document.
#pragma once

#include <string>
#include <vector>

namespace vdn {

class TCWSimulation;
class TDXLComponent;
class TModelRegistry;

// The names of the children of `parent` (the document's top level for null), `except` left out.
std::vector<std::string> childNamesOf(const TCWSimulation& doc, const TDXLComponent* parent,
                                      const TDXLComponent* except);
// The sibling after `comp`; null for the last.
TDXLComponent* nextSibling(const TCWSimulation& doc, TDXLComponent* comp);

// `moved` becomes the first child of `target` (the top level for null), its name made unique
// there; factor values and recorded outputs that name it follow when its full name changed.
void moveComponentInto(TCWSimulation& doc, TDXLComponent* moved, TDXLComponent* target);
// Gives `comp` the name, factor values and recorded outputs following; true when a management
// component has rules, which may name it and must then be changed by hand.
bool renameComponent(TCWSimulation& doc, TDXLComponent* comp, const std::string& name);
// One place up or down among its siblings; false when it is at that end already.
bool moveAmongSiblings(TCWSimulation& doc, TDXLComponent* comp, bool down);

// Where a new output component's database goes: beside the document, or in the working folder
// for a document never saved.
struct TNewOutputPlace {
  std::string docFile, workingFolder;
};
// A component from its element text under `parent`: a unique name there, the default sequence
// when the text brings none, an output's database placed. Null, with nothing of it left in the
// document, when the text does not build or its library is not installed.
TDXLComponent* addComponentText(TCWSimulation& doc, TModelRegistry& registry,
                                const std::string& text, TDXLComponent* parent,
                                const TNewOutputPlace& place);
// The palette's model `name` of `palette` under `parent`, named after its hint, sequenced by
// default, an output's database placed; null when the model is not registered or installed.
TDXLComponent* addPaletteModel(TCWSimulation& doc, TModelRegistry& registry,
                               const std::string& palette, const std::string& name,
                               TDXLComponent* parent, const TNewOutputPlace& place);

// The event-ordering dialog of the registry for one component (with the defaults shown), and
// for every component of the document at once, each seeing its parent; true when accepted.
bool editComponentSequence(TModelRegistry& registry, TDXLComponent& comp);
bool editDocumentSequence(TModelRegistry& registry, const TCWSimulation& doc);
// The same with the events brought up to date first: "subscribed_events" read from the
// component before and, once accepted, written back.
bool sequenceComponent(TModelRegistry& registry, TDXLComponent& comp);
bool sequenceDocument(TModelRegistry& registry, TCWSimulation& doc);

}  // namespace vdn
