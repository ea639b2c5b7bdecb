// Scheduled statements of a rule script: a date header ("ON", "EACH", "FROM" ... "TO" ...
// "REPEAT") saying on which days a rule runs, and the rule.
#pragma once

#include <cstdint>
#include <memory>

#include "core/stddate.h"
#include "rules/manager_rule.h"

namespace vdn {

enum TIntervalBlock { tiDays, tiMonths, tiYears };

struct TimeInterval {
  std::int16_t Number = 1;
  TIntervalBlock Block = tiDays;
};

// 31 December 29999: a statement that never runs again.
inline constexpr TPackedDate FAR_FUTURE_DATE = 31 + 12 * 256 + 29999 * 65536;

class TRuleStatement {
 public:
  // Parses the header and the rule; FirstDay is the first simulated day. Header failures
  // raise "Error at line <n>: <reason>", rule failures "Line <n>: <the rule's message>".
  TRuleStatement(TNameSpace* nameSpace, TManagementScript& Script, TPackedDate FirstDay);
  TRuleStatement(const TRuleStatement&) = delete;
  TRuleStatement& operator=(const TRuleStatement&) = delete;
  ~TRuleStatement();

  // Moves EventDay to the next run, or to FAR_FUTURE_DATE when there is none.
  void Reschedule();
  static TPackedDate advanceByInterval(TPackedDate date, TimeInterval interval);
  bool isFinished() const noexcept { return EventDay == FAR_FUTURE_DATE; }
  int iScriptLine() const noexcept { return FScriptLine; }
  // Place in the script, which orders statements due on the same day.
  int order() const noexcept { return FOrder; }
  void setOrder(int n) noexcept { FOrder = n; }

  TPackedDate EventDay = 0;
  TPackedDate RptUntil = FAR_FUTURE_DATE;
  TPackedDate Restart = FAR_FUTURE_DATE;
  TimeInterval RptIntvl;
  std::unique_ptr<TManageRule> TheRule;

 private:
  [[noreturn]] void raiseError(const std::string& reason) const;
  void nextWindow();

  int FScriptLine = 0;
  int FOrder = 0;
  // Day and month of a yearly window's first and last day, as written: a window year is
  // laid on them afresh, so that 29 February returns in leap years.
  TPackedDate FWindowStart = 0;
  TPackedDate FWindowEnd = 0;
};

}  // namespace vdn
