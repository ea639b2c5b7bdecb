/*
 * Picks each built-in password: the environment variable when it is set and not empty, else the
 * built-in default.
 */
#include "core/passwords.h"

#include <cstdlib>

namespace vdn {

namespace {
std::string setting(const char* variable, const char* builtIn) {
  const char* v = std::getenv(variable);
  return v && *v ? std::string(v) : std::string(builtIn);
}
}  // namespace

std::string defaultDatabasePassword() { return setting(DB_PASSWORD_VARIABLE, kBuiltInDbPassword); }

std::string defaultArchivePassword() {
  return setting(ARCHIVE_PASSWORD_VARIABLE, kBuiltInArchivePassword);
}

}  // namespace vdn
