// Telling an outputs database from any other file, and which kind of database a result set
// names. Every caller that must tell the two apart uses these.
#pragma once

#include <string>

namespace vdn {

inline constexpr const char* kKindAccess = "MS Access";
inline constexpr const char* kKindInterbase = "Interbase";

// A host that is neither empty nor "localhost" (any case): the database is on a server.
bool isRemoteHost(const std::string& host);

// True for an SQLite or a Firebird database file holding the four outputs tables. Only reads.
bool isOutputsDatabase(const std::string& path);

// "Interbase" for a database on a server or a file with the Firebird header (or an unreadable
// ".gdb"/".fdb" file); "MS Access" otherwise. Never empty.
std::string outputsDatabaseKind(const std::string& path, const std::string& host);

}  // namespace vdn
