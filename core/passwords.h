// The system's built-in passwords. Each is one setting: an environment variable that replaces
// the built-in default, read here and nowhere else. They never go to a message or a log.
#pragma once

#include <string>

namespace vdn {

// Outputs databases and weather databases on a database server.
inline constexpr const char* kBuiltInDbPassword = "plumtrove";
inline constexpr const char* DB_PASSWORD_VARIABLE = "VDN_DB_PASSWORD";
// Weather archives.
inline constexpr const char* kBuiltInArchivePassword = "3kwr8$tn";
inline constexpr const char* ARCHIVE_PASSWORD_VARIABLE = "VDN_WEATHER_ARCHIVE_PASSWORD";

// The setting's value when it is set and not empty, else the built-in default.
std::string defaultDatabasePassword();
std::string defaultArchivePassword();

}  // namespace vdn
