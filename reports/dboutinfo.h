// Where one simulation's outputs database is and how to reach it.
#pragma once

#include <string>

namespace vdn {

struct TDBOutLocation {
  std::string FDBName;
  std::string FKind;
  std::string FHostname;
  std::string FUser;
  std::string FPassword;  // never written to a message
};

}  // namespace vdn
