// Subroutines ("SUBROUTINE name (fields) { ... }") and event handlers ("ON_EVENT name
// (fields) { ... }") of a rule script: a block of rules with a parameter record and local
// variables, and the stack of those being executed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rules/expression.h"
#include "rules/exprval.h"
#include "rules/manager_rule.h"

namespace vdn {

class TProcedureStatement : public TListRule {
 public:
  // Parses a "SUBROUTINE" definition from the script.
  TProcedureStatement(TNameSpace* nameSpace, TManagementScript& Script, int depth = 0);
  ~TProcedureStatement() override;

  // Upper-cased.
  const std::string& sName() const noexcept { return FName; }
  // The parameter record as declared.
  const TTypedValue& argType() const noexcept { return *FArgType; }
  TValueList& paramVars() noexcept { return FParamVars; }
  TValueList& localVars() noexcept { return FLocalVars; }

  // Empties every parameter variable.
  void clearParameters();
  // Assigns paramValue to the parameter of that name (ignoring case); false when none.
  bool passParameter(std::string_view sParamName, const TTypedValue& paramValue);

 protected:
  TProcedureStatement(TNameSpace* nameSpace, TManagementScript& Script, std::string_view sKeyword,
                      int depth);
  void parseScript(std::string_view sKeyword, TNameSpace* nameSpace, TManagementScript& Script,
                   int depth);

 private:
  std::string FName;
  std::unique_ptr<TExpressionValue> FArgType;
  TValueList FParamVars;
  TValueList FLocalVars;
};

class TOnEventStatement : public TProcedureStatement {
 public:
  // Parses an "ON_EVENT" definition from the script.
  TOnEventStatement(TNameSpace* nameSpace, TManagementScript& Script, int depth = 0);
};

// The subroutines and handlers being executed; index 0 is the top. Owns nothing.
class TProcedureStack {
 public:
  void Push(TProcedureStatement* procStatement) { FItems.insert(FItems.begin(), procStatement); }
  void Pop() {
    if (!FItems.empty()) FItems.erase(FItems.begin());
  }
  TProcedureStatement* Top() const { return FItems.empty() ? nullptr : FItems.front(); }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  bool contains(const TProcedureStatement* p) const;

 private:
  std::vector<TProcedureStatement*> FItems;
};

}  // namespace vdn
