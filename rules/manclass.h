// The rule manager: a whole management-rule script parsed into global variables,
// subroutines, event handlers and a schedule of dated statements, interpreted day by day for
// a host that drives it.
//
// Host protocol: Commence(day), then Process(false) until rsNoAction. After rsVarReqd the host
// passes the value named sRequiredValueName() to setRequiredValue and processes again; after
// rsAssignExternal it sets the simulation variable and processes again; after rsAssignInternal
// it just processes again; after rsEvent it publishes getCurrEvent() and calls Commence (or
// clearExternalVariables) before processing again. A handler runs by beginEventHandler, then
// Process(true) until rsNoAction.
//
// One manager belongs to one host; it holds no state shared with other managers.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/stddate.h"
#include "rules/expression.h"
#include "rules/manager_proc.h"
#include "rules/manager_statement.h"
#include "rules/manager_text.h"

namespace vdn {

class TRuleManager {
 public:
  // Parses the whole script (consuming it); FirstDay is the first simulated day. The limits
  // bound the script's texts from its declarations on, and its steps.
  TRuleManager(TManagementScript& RuleSet, TPackedDate FirstDay, const TEvalLimits& limits = {});
  TRuleManager(const TRuleManager&) = delete;
  TRuleManager& operator=(const TRuleManager&) = delete;
  ~TRuleManager();

  void Commence(TPackedDate Today);
  TRuleState Process(bool bInEventHandler);
  // iLine: the script line of the statement that raised the event (0: it came from outside).
  void beginEventHandler(std::string_view sHandlerName, const TTypedValue& handlerParams,
                         int iLine = 0);
  // In state rsVarReqd: the lower-cased name of the variable wanted.
  std::string sRequiredValueName() const;
  void setRequiredValue(const TTypedValue& Value);
  // In states rsEvent, rsAssignInternal and rsAssignExternal: the statement handed out.
  TManageEvent* getCurrEvent() const;
  void clearExternalVariables();
  bool bVariableKnown(std::string_view sVarName) const;

  int GlobalVarCount() const noexcept { return FGlobalVars.Count(); }
  TTypedValue* getGlobalVar(int Idx) const;
  TTypedValue* getGlobalVar(std::string_view sVarName) const;
  int iGlobalVarIndex(std::string_view sVarName) const;
  // The DDML type text of the parameter record of the handler at that position.
  std::string getEventHandlerDDML(int Idx) const;
  // Performs a "call" statement and processes on.
  TRuleState ProcessSubCall(TManageEvent& event, bool bInEventHandler);

  TPackedDate currDate() const noexcept { return FToday; }
  TRuleState currState() const noexcept { return FState; }
  TNameSpace& nameSpace() noexcept { return FNameSpace; }
  int handlerCount() const noexcept { return static_cast<int>(FOnEventRules.size()); }
  TOnEventStatement* handler(int Idx) const;
  int procedureCount() const noexcept { return static_cast<int>(FProcedures.size()); }
  int scheduleCount() const noexcept { return static_cast<int>(FSchedule.size()); }

 private:
  template <class T>
  std::unique_ptr<T> parseDefinition(TManagementScript& RuleSet, int line);
  void schedule(std::unique_ptr<TRuleStatement> statement);
  TProcedureStatement* findProcedure(std::string_view sName) const;
  TOnEventStatement* findHandler(std::string_view sName) const;
  void startProcedure(TProcedureStatement& proc);
  void startSubCall(TManageEvent& event);
  void performAssignment();
  TRuleState processOnce(bool bInEventHandler);
  void takeResult(TRuleState state, TManageEvent* event, const std::string& reqd);
  [[noreturn]] void raiseError(int line, const std::string& reason) const;
  // A call: counts against the day's step budget and asks whether the run is ending.
  void countStep(int line);

  // Declared first so that the rules, which borrow from them, are freed before them.
  TValueList FExternalVars;
  TValueList FGlobalVars;
  TNameSpace FNameSpace;
  // By day, and within a day by place in the script, also after rescheduling.
  struct ScheduleOrder {
    bool operator()(const std::unique_ptr<TRuleStatement>& a,
                    const std::unique_ptr<TRuleStatement>& b) const {
      return a->EventDay != b->EventDay ? a->EventDay < b->EventDay : a->order() < b->order();
    }
  };
  std::set<std::unique_ptr<TRuleStatement>, ScheduleOrder> FSchedule;
  std::vector<std::unique_ptr<TOnEventStatement>> FOnEventRules;
  std::vector<std::unique_ptr<TProcedureStatement>> FProcedures;
  TPackedDate FToday = 0;
  TRuleState FState = rsNoAction;
  std::string FVarRequired;
  TManageEvent* FCurrEvent = nullptr;
  TProcedureStack FProcedureStack;
  long FStatementCount = 0;
  TPackedDate FStepsDay = 0;  // the day the step count belongs to
};

}  // namespace vdn
