// The built-in passwords: each one setting whose default is the built-in value.
#include "core/passwords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace vdn {
namespace {

TEST(Passwords, EachSettingReplacesItsBuiltInDefaultOnlyWhenSet) {
  struct Case {
    const char* variable;
    const char* builtIn;
    std::function<std::string()> read;
  } const cases[] = {
      {DB_PASSWORD_VARIABLE, kBuiltInDbPassword, defaultDatabasePassword},
      {ARCHIVE_PASSWORD_VARIABLE, kBuiltInArchivePassword, defaultArchivePassword},
  };
  for (const Case& c : cases) {
    ::unsetenv(c.variable);
    EXPECT_EQ(c.read(), c.builtIn) << c.variable;
    ::setenv(c.variable, "", 1);
    EXPECT_EQ(c.read(), c.builtIn) << c.variable << " empty";
    ::setenv(c.variable, "changed by the site", 1);
    EXPECT_EQ(c.read(), "changed by the site") << c.variable;
    ::unsetenv(c.variable);
  }
  // The defaults are the values the system always had.
  EXPECT_STREQ(kBuiltInDbPassword, "plumtrove");
  EXPECT_STREQ(kBuiltInArchivePassword, "3kwr8$tn");
}

}  // namespace
}  // namespace vdn
