// Edits of a document's component tree that the simulation window's model tree makes, without
// a window: moving a component under another, renaming it with the references to it, moving it
// among its siblings, and sequencing one component or the whole document.
#pragma once

#include <functional>
#include <string>
#include <utility>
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
  TNewOutputPlace(std::string doc, std::string working,
                  std::function<bool(const std::string&)> isTaken = {})
      : docFile(std::move(doc)), workingFolder(std::move(working)), taken(std::move(isTaken)) {}
  std::string docFile, workingFolder;
  // A database name another output (of any open document) or a file already has.
  std::function<bool(const std::string&)> taken;
};
// A new output component's init values (initOutputComponent) with a database of its own
// (defaultOutputDatabase): not another output's of this document, nor one `place` says is taken.
void placeNewOutput(TCWSimulation& doc, TDXLComponent* comp, const TNewOutputPlace& place);
// The default orders a new component's sequenced events got, moved so that the step stays
// sound: a component that is no output runs before every output that may record it (the
// outputs move up when there is no room below them), and no event shares its order with
// another component's, which would leave their order in a step undefined.
void placeNewEvents(TCWSimulation& doc, TDXLComponent& comp);
// The sequenced events of the document's active components that share an order with another
// component's: one text per order, "2: out1.update_outputs, weather.update_weather".
std::vector<std::string> sameOrderEvents(const TCWSimulation& doc);
// The Errors tab's lines for them, empty when there are none.
std::vector<std::string> sameOrderEventsText(const std::vector<std::string>& groups);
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
