// Where a run of a document writes its outputs databases: the one rule of the simulation
// window's runs and the batch window's (implemented with the runner, gui/simrun.cpp).
#pragma once

#include <string>

namespace vdn {

class TCWSimulation;

// Where what a run cannot write where it is named goes: the user's own results folder, kept
// after the program ends.
std::string redirectFolder();

// The database a run of the document `docFile` writes for an output "dbname": writablePath's
// answer (a bare name beside the document when its folder takes files).
std::string outputDatabasePath(const std::string& dbname, const std::string& docFile,
                               const std::string& tempFolder);
// Every output component's "dbname" of `sim` replaced by outputDatabasePath.
void resolveOutputDatabases(TCWSimulation& sim, const std::string& docFile,
                            const std::string& tempFolder);

}  // namespace vdn
