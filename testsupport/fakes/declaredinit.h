// A test component whose init values are declared in its description (so that the design
// program's proxy can fill them) and kept as readable properties of the same name.
#pragma once

#include "core/ddmlvalue.h"
#include "framework/cwinstance.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TDeclaredInitInstance : public TCropwellInstance {
 public:
  struct Decl {
    const char* name;
    const char* type;  // a DDML type text
  };

  TDeclaredInitInstance(void* pWrap, const char* cls, const std::vector<Decl>& decls)
      : TCropwellInstance(pWrap, cls, "1.0", "test") {
    int id = FIRST_INIT;
    for (const Decl& d : decls) {
      addProperty(d.name, id, true, false, true, "", false, d.type, "", "");
      FValues[id] = std::make_unique<TDDMLValue>(d.type, "");
      FNames[d.name] = id;
      ++id;
    }
  }

  void initProperty(int propertyID, TTypedValue& value) override {
    auto it = FValues.find(propertyID);
    // An init value the component does not declare is none of its business.
    if (it == FValues.end()) return;
    it->second = std::make_unique<TDDMLValue>(value);
  }

  void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) override {
    auto it = FValues.find(propertyID);
    if (it == FValues.end()) {
      readOwnProperty(propertyID, requestor, info);
      return;
    }
    it->second->copyDataTo(&info);
  }

 protected:
  static constexpr int FIRST_INIT = 100;
  virtual void readOwnProperty(int, uint32_t, TPropertyInfo&) {
    throw ComponentError("Invalid ID code in readProperty");
  }
  const TTypedValue* initValue(const std::string& name) const {
    auto n = FNames.find(name);
    return n == FNames.end() ? nullptr : FValues.at(n->second).get();
  }
  // One line to the file named by the init value "log_file", when there is one.
  void logLine(const std::string& line) const {
    const TTypedValue* f = initValue("log_file");
    if (!f || f->asString().empty()) return;
    std::ofstream(f->asString(), std::ios::app) << line << "\n";
  }

 private:
  std::map<int, std::unique_ptr<TDDMLValue>> FValues;
  std::map<std::string, int> FNames;
};

}  // namespace vdn
