// One event statement of a rule script: an assignment to a script variable ("set"), to a
// simulation variable ("reset"), a subroutine call ("call") or a named event with parameters.
// The parameters are expressions, evaluated when the rule fires; Populate fills the parameter
// record the receiving side declares, with the five-field form of variant parameters.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/typeval.h"
#include "rules/expression.h"

namespace vdn {

class TManageEvent {
 public:
  // Parses the statement; failures raise ExpressionError "Error at line <n>: <reason>", and
  // expression parse failures keep their own messages. An "@(" name is evaluated now.
  TManageEvent(std::string_view sText, TNameSpace* nameSpace, int iScriptLine);
  TManageEvent(const TManageEvent& srcEvent);
  TManageEvent& operator=(const TManageEvent&) = delete;
  ~TManageEvent();

  // The name expression's current text followed by the name suffix, or the name alone.
  std::string sName() const;
  TExpression* NameExpr() const noexcept { return FNameExpr.get(); }
  const std::string& eventText() const noexcept { return FEventText; }
  int ParamCount() const noexcept { return static_cast<int>(FParams.size()); }
  int iScriptLine() const noexcept { return FScriptLine; }
  // 1-based.
  const std::string& sParamName(int Idx) const;
  TExpression* Parameter(int Idx) const;
  bool IsVariant(int Idx) const;
  TExpression* ParamByName(std::string_view sPrm) const;

  bool isCall() const noexcept { return FIsCall; }
  // Evaluates every parameter in order (not the "procedure" of a call).
  void Evaluate();
  // Evaluates, then fills the fields of the record prmValue from the parameters; the fields
  // no parameter filled are emptied.
  void Populate(TTypedValue& prmValue, bool bFailOnError);

 private:
  [[noreturn]] void raiseError(const std::string& reason) const;
  void addParam(std::string name, bool variant, std::string_view valueText);
  void parseAssignment(std::string text);
  void parseParameters(std::string text);

  TNameSpace* FNameSpace = nullptr;
  std::string FName;
  std::unique_ptr<TExpression> FNameExpr;
  std::string FEventText;
  std::vector<std::string> FParamNames;
  std::vector<bool> FIsVariant;
  std::vector<std::unique_ptr<TExpression>> FParams;
  int FScriptLine = 0;
  bool FIsCall = false;  // the first parameter is the subroutine's name
};

}  // namespace vdn
