// The farm system: one enterprise class with its property, livestock, management policy, costs
// and prices, and the period over which it was tested. It validates the whole tree before a
// run, fills the derived values of its costs, and works out from its rules when each stock class
// of the enterprise is on the farm in a year.
#pragma once

#include "farmsystem/ggrazing.h"
#include "farmsystem/gmanage.h"
#include "farmsystem/gobjectclass.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vdn {

struct TYearRange {
  std::int32_t first = 0;
  std::int32_t last = 0;
};

// Ages at which stock are bought and sold. yrSale is 0-based: [0] the first replacement
// group, [1] and [2] the two young-stock sales, [3] only .first: the second replacement group.
struct TBuySellAges {
  std::array<TYearRange, 4> yrSale{};
  std::int32_t ageBuy = 0;  // months
};

// Position of each stock class in the enterprise's class list, by enterprise (entWether..
// entLamb), group 0..3 and age index 1..4 (stored 0-based); -1 for none.
extern const std::array<std::array<std::array<int, 4>, 4>, 6> OccupancyClassIndex;

class TGFarmSystem : public TGObjectClass, public TOccupancySource {
 public:
  TGFarmSystem();

  TPackedDate Start() const { return static_cast<TPackedDate>(getIntValue(field("start"))); }
  void setStart(TPackedDate d) { setIntValue(field("start"), d); }
  TPackedDate Finish() const { return static_cast<TPackedDate>(getIntValue(field("finish"))); }
  void setFinish(TPackedDate d) { setIntValue(field("finish"), d); }
  bool Running() const { return FRunning; }
  std::string ResultsName() const { return getStrValue(field("results")); }
  void setResultsName(std::string_view s) { setStrValue(field("results"), s); }
  bool Tested() const { return getBoolValue(field("tested")); }
  void setTested(bool b) { setBoolValue(field("tested"), b); }
  std::string ReportID() const { return getStrValue(field("test_report_id")); }
  void setReportID(std::string_view s) { setStrValue(field("test_report_id"), s); }
  // 1 Jul and 30 Jun when not set.
  TPackedDate FinancialYearStart() const;
  void setFinancialYearStart(TPackedDate d) { setIntValue(field("finyear_start"), d); }
  TPackedDate FinancialYearEnd() const;
  void setFinancialYearEnd(TPackedDate d) { setIntValue(field("finyear_finish"), d); }

  // A new farm system of the class, tested from 1 Jan 1990 to 31 Dec of last year (the year of
  // the library clock, see setLibraryClock).
  void init(TEnterprise entClassType);

  TSownfieldObject* findManagementRule(int ruleType) const;
  int initGrazingWithPaddocks();
  int initPastureRuleWithPaddocks();
  int paddockCount() const;
  void computeCostFunctions();
  void GetDateInfo(TDateInfo& dateInfo) const;
  void GetBuySellAges(TBuySellAges& buyAges) const;
  void GetOccupancyInfo(TClassInfoArray& infoArray, TDateInfo& dateInfo) const;
  void GetOccupancyInfo(TClassInfoArray& info) const override;
  bool GetYoungCastrated() const;
  // The date-time of a day-and-month date placed in the leap year 2000.
  static double dateInYear2000(TPackedDate d);

  bool canContain(int iItemType) const override;
  TypeSet shouldContain() const override;
  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;
  int checkStructure(bool doFix, std::string& sMessage) override;
  // Never raises: a failing check of a part counts 1 with its message.
  int testValidity(std::string& sMessage, bool bRecurse) override;
  bool edit() override { return false; }
  std::string description() const override;
  std::string descriptionBrief() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;

 protected:
  std::string GetObjectType() const override { return "farm system"; }

 private:
  int checkValidity(std::string& sMessage, bool bRecurse);
  const TSownfieldObject* property() const { return findFirstObjectOfType(ikProperty, false); }

  bool FRunning = false;
};

}  // namespace vdn
