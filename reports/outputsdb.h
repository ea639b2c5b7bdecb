// Telling an outputs database from any other file, and which kind of database a result set
// names. Every caller that must tell the two apart uses these.
#pragma once

#include <string>
#include <vector>

namespace vdn {

inline constexpr const char* kKindAccess = "MS Access";
inline constexpr const char* kKindInterbase = "Interbase";

// A host that is neither empty nor "localhost" (any case): the database is on a server.
bool isRemoteHost(const std::string& host);

// True for an SQLite or a Firebird database file holding the four outputs tables. Only reads.
bool isOutputsDatabase(const std::string& path);

// One run an outputs database holds, with the simulation it belongs to.
struct TStoredRun {
  int runId = 0;
  std::string description, simName, simFile;
  bool operator==(const TStoredRun&) const = default;
};
// The runs of an SQLite outputs database file, in run order; empty for any other file (or one
// that cannot be read). Only reads.
std::vector<TStoredRun> storedRuns(const std::string& path);
// The value rows one run of an SQLite outputs database holds; -1 when the file is none.
long long storedRowCount(const std::string& path, int runId);

// "Interbase" for a database on a server or a file with the Firebird header (or an unreadable
// ".gdb"/".fdb" file); "MS Access" otherwise. Never empty.
std::string outputsDatabaseKind(const std::string& path, const std::string& host);

}  // namespace vdn
