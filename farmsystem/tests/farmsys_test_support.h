// Shared pieces of the management-policy, farm-system and whole-library tests: a configuration
// whose attributes are all 0 unless a test gives one, and small builders of farm systems.
#pragma once

#include "core/stddate.h"
#include "farmsystem/gfarmsystem.h"
#include "farmsystem/gmanage.h"
#include "farmsystem/gproperty.h"
#include "farmsystem/params/sfbconfig.h"
#include "testconfig.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace vdn::fstest {

// Every attribute exists (0 unless set), so the rules' class defaults can always be made.
class ConfiguredTest : public TConfigFixture {
 protected:
  void prepare(TTestConfig& c) override { c.everyAttribute = true; }
};

inline std::string dataFile(const std::string& name) {
  return std::string(VDN_TEST_DATA) + "/" + name;
}

inline TPackedDate dm(int d, int m) { return packDate(d, m, 0); }

inline bool contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// A farm system of the class with a property of n paddocks and a policy of the same class.
struct Farm {
  std::unique_ptr<TGFarmSystem> fs = std::make_unique<TGFarmSystem>();
  TGProperty* property = nullptr;
  TGManage* policy = nullptr;

  Farm(TEnterprise e, int paddocks) {
    fs->SetEntClassStr(enterpriseToText(e));
    property = dynamic_cast<TGProperty*>(fs->createChildObj(ikProperty, false, "Home", false));
    property->setPaddockCount(paddocks);
    policy =
        dynamic_cast<TGManage*>(fs->createChildObj(ikManagementPolicy, false, "Policy", false));
  }
  template <class T>
  T* rule(int itemType, const std::string& name = {}) {
    return dynamic_cast<T*>(policy->createChildObj(itemType, false, name, false));
  }
};

}  // namespace vdn::fstest
