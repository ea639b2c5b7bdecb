// The Simulation Results window's variable lists without a window: the texts of run nodes,
// the component path a variable is listed under, the simulations' node texts, the owner shown beside a chosen variable, and
// the text a dragged node carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

// An array (99) or a record (999): chosen as a whole or by its members.
bool isStructuredType(int typeCode);

// The texts of the listed simulations' nodes, in order, from each simulation's name and its
// document's file: the name, and for a name that two share, " (" + the document's folder + ")"
// after it, or its whole path when the folders are the same too, or "not saved".
struct TListedSimulation {
  std::string name, file;
};
std::vector<std::string> simulationNodeTexts(const std::vector<TListedSimulation>& listed);

// A run's node: its first 19 factor values that are not empty, joined with ",".
std::string runNodeText(const std::vector<std::string>& valueNames);

// The component path of a variable split at ".", empty parts left out.
std::vector<std::string> componentPathParts(std::string_view compName);

// The simulation's name, with "-" and the run's description when the database belongs to one
// run of several.
std::string chosenOwnerText(const std::string& simulation, bool ofARun, const std::string& runDescr);

// A drag carries the window's token and the node's full name; only the token of the same
// window gives the name back.
std::string dragText(const std::string& token, const std::string& fullName);
std::optional<std::string> draggedName(const std::string& token, std::string_view text);

}  // namespace vdn
