// The maintenance-feeding rule: per sex and age group, seasons with condition and weight
// thresholds below which stock are fed, optionally also by pasture mass; the feed is the
// supplement object held as the rule's child.
#pragma once

#include "farmsystem/gmulticlass.h"

#include <string>

namespace vdn {

// Rules and seasons are 1-based and are read and written in place in the attribute record. A
// missing rule or season makes a getter return its default and a setter do nothing.
class TGMaintFeeding : public TGMultiClass {
 public:
  TGMaintFeeding();

  int RuleCount() const;
  void setRuleCount(int n);
  // 1-based; nullptr outside 1..RuleCount().
  TTypedValue* GetRule(int idx) const;

  // The feedlot flag is stored as a 4-byte integer; any nonzero value reads as feedlot in
  // ruleText.
  int RuleFeedlot(int i) const { return static_cast<int>(getIntValue(ruleField(i, "feedlot"))); }
  void setRuleFeedlot(int i, int v) { setIntValue(ruleField(i, "feedlot"), v); }
  int ScheduleCount(int i) const;
  void setScheduleCount(int i, int n);
  // Dates are stored as day-and-month text. An empty or unparsable start reads back as 0, and
  // writing 0 stores empty text.
  TPackedDate ScheduleStart(int i, int j) const { return getDateValue(seasonField(i, j, "start")); }
  void setScheduleStart(int i, int j, TPackedDate d) {
    setDateValue(seasonField(i, j, "start"), d);
  }
  // Each season holds four thresholds as doubles; ruleText reports only the largest of them.
  double ScheduleLowestCS(int i, int j) const {
    return getRealValue(seasonField(i, j, "lowest_cs"));
  }
  void setScheduleLowestCS(int i, int j, double v) {
    setRealValue(seasonField(i, j, "lowest_cs"), v);
  }
  double ScheduleLowestWt(int i, int j) const {
    return getRealValue(seasonField(i, j, "lowest_wt"));
  }
  void setScheduleLowestWt(int i, int j, double v) {
    setRealValue(seasonField(i, j, "lowest_wt"), v);
  }
  double ScheduleFlockCS(int i, int j) const { return getRealValue(seasonField(i, j, "flock_cs")); }
  void setScheduleFlockCS(int i, int j, double v) {
    setRealValue(seasonField(i, j, "flock_cs"), v);
  }
  double ScheduleFlockWt(int i, int j) const { return getRealValue(seasonField(i, j, "flock_wt")); }
  void setScheduleFlockWt(int i, int j, double v) {
    setRealValue(seasonField(i, j, "flock_wt"), v);
  }
  // Pasture masses are in kg/ha, and 0 turns the trigger off in ruleText.
  double RuleFeedingDM(int i) const { return getRealValue(ruleField(i, "feeding_dm")); }
  void setRuleFeedingDM(int i, double v) { setRealValue(ruleField(i, "feeding_dm"), v); }
  double RuleReturnDM(int i) const { return getRealValue(ruleField(i, "return_dm")); }
  void setRuleReturnDM(int i, double v) { setRealValue(ruleField(i, "return_dm"), v); }
  // true selects green rather than total dry matter.
  bool RuleFeedingGreen(int i) const { return getBoolValue(ruleField(i, "feeding_green")); }
  void setRuleFeedingGreen(int i, bool v) { setBoolValue(ruleField(i, "feeding_green"), v); }
  bool RuleReturnGreen(int i) const { return getBoolValue(ruleField(i, "return_green")); }
  void setRuleReturnGreen(int i, bool v) { setBoolValue(ruleField(i, "return_green"), v); }

  // The text of rule i in the HTML table.
  std::string ruleText(int i) const;
  // Depends only on its arguments, so asHTML can test enterprises both for a bound parent class
  // and for an enterprise set.
  static bool displayGenderAgeGroup(int groupIdx, TEnterprise entType);

  bool copyInit(std::string_view initName, const TTypedValue& source) override;
  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;
  // Accepts only supplements; the base checkStructure deletes or reports any other child.
  bool canContain(int iItemType) const override { return iItemType == ikSupplement; }
  TypeSet shouldContain() const override;
  // Always false: this object offers no editor.
  bool edit() override { return false; }
  std::string description() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entTypeSet) const override;
  void setToDefault() override;

 protected:
  std::string GetObjectType() const override { return "maintenance feeding rule"; }

 private:
  // Shared lookups behind every rule and season accessor; both return nullptr instead of throwing
  // on bad indexes.
  TTypedValue* ruleField(int i, const char* name) const;
  TTypedValue* seasonField(int i, int j, const char* name) const;
};

}  // namespace vdn
