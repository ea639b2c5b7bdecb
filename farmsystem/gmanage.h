// The management policy of a farm system: it holds the management rules, checks and describes
// them, and condenses their key dates into one record from which the farm system works out when
// each stock class is on the farm.
#pragma once

#include "farmsystem/gobjectclass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vdn {

struct TDateRange {
  std::int32_t startDate = 0;
  std::int32_t endDate = 0;
};

// Day-and-month packed dates (year 0), 0 when not set. The arrays are 0-based here: entry [i]
// holds what the rules number i + 1.
struct TDateInfo {
  std::array<std::int32_t, 6> dtReplacement{};  // per replacement group
  std::int32_t dtMating = 0;
  // [0] birth of the first replacement group, [1] and [2] birth of the young, [3] unused.
  std::array<std::int32_t, 4> dtBirth{};
  std::int32_t dtWeaning = 0;
  // Rows 0..2 per replacement group, column 0 of rows 1 and 2 the young-stock sales; row 3
  // column 0 the wethers of an ewe-and-wether enterprise.
  std::array<std::array<TDateRange, 6>, 4> dtSale{};
  // Main flock, weaners, weaners again, wethers.
  std::array<std::int32_t, 4> dtShearing{};
  TDateRange dtHayCutting;
  std::array<std::array<std::int32_t, 6>, 5> dtMaintFeed{};  // group, feeding period
  std::array<TDateRange, 3> dtProdFeed{};
  // Animal type, age class, grazing phase.
  std::array<std::array<std::array<std::int32_t, 10>, 4>, 4> dtRotation{};
  std::int32_t dtFinancialYrStart = 0;
  std::int32_t dtFinancialYrEnd = 0;
  std::int32_t dtReSow = 0;
  TDateRange dtIrrig;
};

class TGManage : public TGObjectClass {
 public:
  TGManage();

  // Clears the record and fills it from the rules; a missing rule stands in with the class's
  // defaults (so the configuration must hold them) or leaves its dates at 0 or 1 Jan.
  void GetDateInfo(TDateInfo& dateInfo) const;

  bool canContain(int iItemType) const override;
  TypeSet shouldContain() const override;
  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;
  int checkStructure(bool doFix, std::string& sMessage) override;
  bool edit() override { return false; }
  std::string description() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;

 protected:
  std::string GetObjectType() const override { return "management policy"; }

 private:
  void upgradeHayCutting();
};

}  // namespace vdn
