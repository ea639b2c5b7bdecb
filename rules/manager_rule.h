// The executable rules of a script: one event statement, a brace block, IF/ELSE, FOR and
// WHILE. A rule is a resumable state machine: Process runs it until it needs something from
// its host (a variable's value, an event published, an assignment or a call carried out) and
// says so; the next Process call resumes where it stopped.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "rules/expression.h"
#include "rules/manager_event.h"
#include "rules/manager_text.h"

namespace vdn {

enum TRuleState : int {
  rsStart = 0,
  rsVarReqd,         // a variable is needed; its name is returned
  rsVarSupplied,     // the manager's state after a value was supplied
  rsEvent,           // an event is to be published
  rsAssignInternal,  // a script variable is to be assigned
  rsAssignExternal,  // a simulation variable is to be assigned
  rsCallInternal,    // a subroutine is to be called
  rsNoAction,        // nothing further
};

// Loop turns and calls count against the step budget of the name space's limits
// (TEvalLimits), which all loops and calls of one day's execution share.
// Deepest nesting of blocks, branches and loops the parser follows.
inline constexpr int MAX_RULE_DEPTH = 500;

class TManageRule {
 public:
  TManageRule(const TManageRule&) = delete;
  TManageRule& operator=(const TManageRule&) = delete;
  virtual ~TManageRule();

  // Runs the rule on (or, unless bFirstTime, resumes it) until it needs its host. Event gets
  // the statement handed out, sReqdVar the name of a missing variable. Every failure raises
  // RuleScriptError naming the line of the rule it arose in; RuleInterrupted passes unchanged.
  TRuleState Process(TManageEvent*& Event, std::string& sReqdVar);
  virtual bool isActive() const;

  bool bFirstTime() const noexcept { return FFirstTime; }
  void setFirstTime(bool b) noexcept { FFirstTime = b; }
  int iScriptLine() const noexcept { return FScriptLine; }
  const std::vector<std::string>& requiredVars() const noexcept { return FReqdVarList; }

 protected:
  TManageRule(TNameSpace* nameSpace, const TManagementScript& Script);

  virtual TRuleState doProcess(TManageEvent*& Event, std::string& sReqdVar) = 0;
  virtual void listRequiredVars() {}
  void addRequiredVars(TExpression& expression);
  void refreshRequiredVars(bool bForce);
  bool nextMissingVar(std::string& sName);
  [[noreturn]] void raiseLineError(const std::string& reason) const;
  // One loop turn: counts against the step budget and asks whether the run is ending.
  void countStep();

  TNameSpace* FNamespace = nullptr;
  std::vector<std::string> FReqdVarList;
  bool FIndirectVars = false;
  int FReqdIdx = -1;
  bool FVarUnknown = false;
  bool FFirstTime = false;
  int FScriptLine = 0;
  long FOwnSteps = 0;  // the budget of a rule without a name space
};

class TEventRule : public TManageRule {
 public:
  TEventRule(TNameSpace* nameSpace, TManagementScript& Script);
  bool isActive() const override;
  TManageEvent* event() const noexcept { return FEvent.get(); }
  TRuleState eventType() const noexcept { return FEventType; }

 protected:
  TRuleState doProcess(TManageEvent*& Event, std::string& sReqdVar) override;
  void listRequiredVars() override;

 private:
  std::unique_ptr<TManageEvent> FEvent;
  TRuleState FEventType = rsNoAction;
  bool FWasCalled = false;
};

class TListRule : public TManageRule {
 public:
  TListRule(TNameSpace* nameSpace, TManagementScript& Script, int depth = 0);
  bool isActive() const override;
  int ruleCount() const noexcept { return static_cast<int>(FSubRules.size()); }
  TManageRule& subRule(int i) const { return *FSubRules.at(static_cast<std::size_t>(i)); }

 protected:
  // For blocks whose text a descendant reads itself (parseBlock).
  TListRule(TNameSpace* nameSpace, const TManagementScript& Script, std::nullptr_t);
  void parseBlock(TManagementScript& Script, int depth);
  TRuleState doProcess(TManageEvent*& Event, std::string& sReqdVar) override;

 private:
  std::vector<std::unique_ptr<TManageRule>> FSubRules;
  int FRuleIdx = 0;
};

class TConditionalRule : public TManageRule {
 public:
  TConditionalRule(TNameSpace* nameSpace, TManagementScript& Script, int depth = 0);
  bool isActive() const override;
  TExpression& condition() const { return *FCondition; }
  // true: the IF branch; false: the ELSE branch (nullptr when there is none).
  TManageRule* consequent(bool b) const { return FConsequents[b ? 1 : 0].get(); }

 protected:
  TRuleState doProcess(TManageEvent*& Event, std::string& sReqdVar) override;
  void listRequiredVars() override;

 private:
  std::unique_ptr<TExpression> FCondition;
  std::array<std::unique_ptr<TManageRule>, 2> FConsequents;  // [0] ELSE, [1] IF
  bool FEvaluated = false;
  bool FSatisfied = false;
};

class TForLoopRule : public TManageRule {
 public:
  TForLoopRule(TNameSpace* nameSpace, TManagementScript& Script, int depth = 0);
  bool isActive() const override;

 protected:
  TRuleState doProcess(TManageEvent*& Event, std::string& sReqdVar) override;
  void listRequiredVars() override;

 private:
  bool inRange() const;
  void advance();

  std::string FIndexName;
  std::string FStartText;
  std::string FEndText;
  TTypedValue* FIndexVar = nullptr;
  std::unique_ptr<TExpression> FLoopStart;
  std::unique_ptr<TExpression> FLoopEnd;
  std::unique_ptr<TExpression> FLoopStep;
  std::unique_ptr<TManageRule> FBodyRule;
  std::int32_t FIndex = 0;
  std::int32_t FEndValue = 0;
  std::int32_t FStepSize = 1;
  bool FStarted = false;
  bool FExhausted = false;  // the next index would leave the 32-bit range
};

class TWhileLoopRule : public TManageRule {
 public:
  TWhileLoopRule(TNameSpace* nameSpace, TManagementScript& Script, int depth = 0);
  bool isActive() const override;

 protected:
  TRuleState doProcess(TManageEvent*& Event, std::string& sReqdVar) override;
  void listRequiredVars() override;

 private:
  std::unique_ptr<TExpression> FCondition;
  std::unique_ptr<TManageRule> FBodyRule;
  bool FEvaluated = false;
  bool FHolds = false;  // the condition at its last evaluation
};

// Chooses the rule by the beginning of the next line ("{", "IF ", "FOR ", "WHILE ", else an
// event statement) and parses it.
std::unique_ptr<TManageRule> parseRule(TManagementScript& Script, TNameSpace* nameSpace,
                                       int depth = 0);

}  // namespace vdn
