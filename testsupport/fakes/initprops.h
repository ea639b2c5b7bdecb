// A test component whose init values become readable properties: each init value is registered
// as a property of its own name, type and value, and answers reads with that value.
#pragma once

#include "core/ddmlvalue.h"
#include "framework/cwinstance.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace vdn {

class TInitPropsInstance : public TCropwellInstance {
 public:
  using TCropwellInstance::TCropwellInstance;

  void initProperty(int propertyID, TTypedValue& value) override {
    if (propertyID >= 0) {
      // A property of the component's own: its value is replaced.
      auto it = FValues.find(propertyID);
      if (it == FValues.end()) throw ComponentError("Invalid ID code in initProperty");
      it->second = std::make_unique<TDDMLValue>(value);
      return;
    }
    const int id = FIRST_INIT_PROPERTY + static_cast<int>(FValues.size());
    auto kept = std::make_unique<TDDMLValue>(value);
    addProperty(value.name(), id, true, false, false, "", false, kept->getText(), "", "");
    FValues[id] = std::move(kept);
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
  static constexpr int FIRST_INIT_PROPERTY = 100;
  virtual void readOwnProperty(int, uint32_t, TPropertyInfo&) {
    throw ComponentError("Invalid ID code in readProperty");
  }

 private:
  std::map<int, std::unique_ptr<TDDMLValue>> FValues;
};

}  // namespace vdn
