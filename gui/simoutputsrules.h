// What the Outputs page of the simulation window decides without a window: the database kind
// a path names, which location boxes show, the cells of the outputs tree that can be edited,
// the "outputs" entries an output component is given, and the housekeeping of output
// components (defaults for a new one, entries of deleted components, old databases).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vdn {

class TCredentialStore;
class TDXLComponent;
class TDXLSimulation;

inline constexpr const char* kKindAccessText = "MS Access";
inline constexpr const char* kKindInterbaseText = "Interbase";
inline constexpr const char* kDefaultDbHost = "localhost";
inline constexpr const char* kDefaultDbUser = "SYSDBA";

// A path ending in ".fdb" (any case) names a Firebird database.
bool isFirebirdPath(const std::string& path);
// "Interbase" for a Firebird path, else "MS Access".
std::string dbKindForPath(const std::string& path);

// What the location group shows for a path: host, user and password only for a Firebird path,
// an empty host then becoming "localhost".
struct TLocationView {
  bool serverBoxes = false;
  std::string host;
  bool operator==(const TLocationView&) const = default;
};
TLocationView locationView(const std::string& path, const std::string& host);

// "Dec. places" as typed: a whole number, else -1.
int decPlacesFromText(const std::string& text);

// Which outputs-tree cells can be edited: never "Simulation" (0); "Alias" (3) always;
// "Aggregation" (1) and "Dec. places" (2) on a property that is not a scalar text and does not
// lie directly under a ticked value (only the value as a whole is aggregated).
bool outputCellEditable(int column, bool hasProperty, bool scalarText, bool underTickedValue);

// One element of an output component's "outputs".
struct TOutputEntry {
  std::string varname, alias, aggreg;
  int decplaces = 0;
  bool operator==(const TOutputEntry&) const = default;
};
// The entries stored for a list of ticked variables, in order: unnamed ones left out, an empty
// alias replaced by the name.
std::vector<TOutputEntry> storedOutputEntries(const std::vector<TOutputEntry>& list);
// Rebuilds "outputs" from the list (through storedOutputEntries); false when the component
// has no "outputs" array.
bool writeOutputList(TDXLComponent& comp, const std::vector<TOutputEntry>& list);
std::vector<TOutputEntry> readOutputList(const TDXLComponent& comp);

// The location group's values as the user left them.
struct TOutputLocation {
  std::string dbname, host, user, password;
  int interval = 1;
  std::string intervalUnit = "day";
};
// Writes the location into the component: "dbname" made writable (a bare name beside the
// document), "kind", "hostname" (empty for an Access file), "username", "interval",
// "intervalunit", "cwsnam", "title". For a Firebird database "password" gets the mask and the
// password itself goes to `store` under host and database (nothing is stored when it is what
// the store would give anyway). False when the password could not be kept.
bool storeOutputLocation(TDXLComponent& comp, const TOutputLocation& location,
                         const std::string& docFile, const std::string& docName,
                         const std::string& tempFolder, TCredentialStore& store);
// The password box's text for a component: a real password the document still holds, else the
// stored one, else the default.
std::string passwordForBox(const TDXLComponent& comp, const TCredentialStore& store);

// A new output component: "dbname" := folder + name + ".mdb", the folder being the document's
// (the working folder for an unsaved document); "cwsnam", "title"; no outputs.
void initOutputComponent(TDXLComponent& comp, const std::string& docFile,
                         const std::string& docName, const std::string& workingFolder);
// The database a new output component is given, so that no two simulations share one by
// default: beside the document and named after it ("farm.mdb", then "farm_<component>.mdb",
// "farm_<component>1.mdb", ...), or, for a document never saved, in the working folder and
// named after the component ("output.mdb", then "output1.mdb", ...): the first one `taken`
// (a file that is there, another output's database) says no to.
std::string defaultOutputDatabase(const std::string& docFile, const std::string& compName,
                                  const std::string& workingFolder,
                                  const std::function<bool(const std::string&)>& taken);
// Removes every "outputs" element whose owner is no longer a component of the document;
// the count removed.
int pruneOutputs(TDXLSimulation& doc);

// Whether the database of an output component may be deleted: a local file whose folder
// exists and which is recognisably an outputs database; never a database on a server.
bool mayDeleteOutputDatabase(const std::string& dbname, const std::string& host,
                             const std::string& kind);
// Deletes the databases of the document's output components that may be deleted; failures
// are ignored. The count deleted.
int deleteOutputDatabases(const TDXLSimulation& doc);

}  // namespace vdn
