// What a component proxy, or a tree node holding one, stands for: the standard components
// recognised the same way everywhere in the program, by the file name of the library (without
// ".dll" or ".so", ignoring case) or by the class name.
#pragma once

#include <any>
#include <string>

namespace vdn {

class TDXLComponent;

// Every test gives false for nullptr.
bool isOutputComponent(const TDXLComponent* comp);
bool isTextOutputComponent(const TDXLComponent* comp);
// A component of the outside Ostra framework is never the management component.
bool isManagerComponent(const TDXLComponent* comp);
bool isTimeServerComponent(const TDXLComponent* comp);
bool isSequencerComponent(const TDXLComponent* comp);
bool componentInitFromContext(const TDXLComponent* comp);

// A tree node's data: a component proxy when it holds a TDXLComponent* that is not null.
bool isComponentNode(const std::any& nodeData);
TDXLComponent* nodeComponent(const std::any& nodeData);
bool nodeIsSystem(const std::any& nodeData);
bool isWeatherNode(const std::any& nodeData);
bool isOutputNode(const std::any& nodeData);
bool isTextOutputNode(const std::any& nodeData);
bool isManagerNode(const std::any& nodeData);
bool nodeInitFromContext(const std::any& nodeData);

// The output component's "kind" in lower case and its "dbname"; empty when not there.
std::string outputDBKind(const TDXLComponent* comp);
std::string outputDBName(const TDXLComponent* comp);
// "MS Access" (the SQLite file) and "Interbase" need the file, "Paradox" the folder; any other
// kind is refused. False comes with a message box (core's message sink).
bool outputDBExists(const std::string& dbName, const std::string& kind);

}  // namespace vdn
