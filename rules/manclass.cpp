/*
 * Builds a rule manager from a script and runs it as a resumable interpreter. The constructor
 * sorts top-level statements into global declarations, event handlers, subroutines and a schedule
 * of dated statements. Process first steps the procedure stack, then the scheduled statements that
 * are due. It stops whenever a statement returns a state the host must act on; takeResult records
 * that state with its event or wanted variable name. Calls and internal assignments are served
 * inside the manager. Subroutines and handlers run on FProcedureStack, with their parameter and
 * local lists pushed onto FNameSpace while they run.
 */
#include "rules/manclass.h"

#include "core/ddmlvalue.h"
#include "core/stdstrng.h"
#include "rules/exprval.h"
#include "rules/manager_define.h"

namespace vdn {

namespace {

// A linear search ignoring case; the first match wins, so a later duplicate name is never found.
template <class T>
T* findByName(const std::vector<std::unique_ptr<T>>& list, std::string_view sName) {
  for (const auto& p : list)
    if (sameTextIgnoringCase(p->sName(), sName)) return p.get();
  return nullptr;
}

// An integer variable takes only the values its type can hold: a value beyond them is refused
// rather than cut to the low bits.
bool fitsTarget(const TTypedValue& target, const TTypedValue& value) {
  // Only Int1, Int2 and Int4 targets are checked. Non-scalars, wider integers and non-integer
  // targets always pass.
  if (!target.isScalar() || !value.isScalar()) return true;
  double lo = 0, hi = 0;
  switch (target.baseType()) {
    case btyInt1:
      lo = -128, hi = 127;
      break;
    case btyInt2:
      lo = -32768, hi = 32767;
      break;
    case btyInt4:
      lo = -2147483648.0, hi = 2147483647.0;
      break;
    default:
      return true;
  }
  switch (value.baseType()) {
    case btyInt1:
    case btyInt2:
    case btyInt4:
    case btyInt8: {
      const std::int64_t v = value.asInteger();
      return v >= static_cast<std::int64_t>(lo) && v <= static_cast<std::int64_t>(hi);
    }
    case btySingle:
    case btyDouble: {
      const double d = value.asDouble();
      // The open bounds half a unit beyond the range mean that, for Int1, 127.4 and -128.49 pass
      // while 127.5 is refused.
      return d > lo - 0.5 && d < hi + 0.5;
    }
    default:
      return true;
  }
}

}  // namespace

TRuleManager::TRuleManager(TManagementScript& RuleSet, TPackedDate FirstDay,
                           const TEvalLimits& limits) {
  FNameSpace.limits() = limits;
  FNameSpace.Push(&FExternalVars);
  FNameSpace.Push(&FGlobalVars);
  FToday = FirstDay;
  FState = rsNoAction;
  // Lines must be joined, trimmed and numbered before any statement is parsed.
  RuleSet.PreProcess();

  while (!RuleSet.empty()) {
    int line = 0;
    // The first line is only read, not removed: the statement and definition constructors consume
    // their own lines.
    const std::string first = RuleSet.NextLine("", false, line);
    if (first.empty()) break;
    std::string rest = first;
    const std::string token = readToken(rest);
    if (token == "DEFINE") {
      // The DEFINE line is removed here, and every declaration left on it is parsed. Any failure
      // is reported with this line number.
      RuleSet.NextLine("", true, line);
      std::string decl = blanksTrimmed(rest);
      TBaseType type = btyDouble;
      try {
        while (!decl.empty())
          parseDeclaration(FGlobalVars, decl, type, true, FNameSpace.limits().maxTextBytes);
      } catch (const std::exception& e) {
        raiseError(line, e.what());
      }
    } else if (token == "ON_EVENT") {
      auto handler = parseDefinition<TOnEventStatement>(RuleSet, line);
      handler->setFirstTime(true);
      FOnEventRules.push_back(std::move(handler));
    } else if (token == "SUBROUTINE") {
      auto proc = parseDefinition<TProcedureStatement>(RuleSet, line);
      proc->setFirstTime(true);
      FProcedures.push_back(std::move(proc));
    } else if (first[0] == '}') {
      // A statement cannot begin with "}": parsing would never move past it.
      raiseError(line, "unexpected \"}\"");
    } else {
      auto statement = std::make_unique<TRuleStatement>(&FNameSpace, RuleSet, FirstDay);
      // Numbering from 1 in script order gives each statement a distinct order, which breaks ties
      // between statements due on the same day.
      statement->setOrder(static_cast<int>(++FStatementCount));
      schedule(std::move(statement));
    }
  }
}

TRuleManager::~TRuleManager() = default;

template <class T>
std::unique_ptr<T> TRuleManager::parseDefinition(TManagementScript& RuleSet, int line) {
  try {
    return std::make_unique<T>(&FNameSpace, RuleSet);
  } catch (const RuleScriptError&) {
    // A RuleScriptError already carries its message with a line, so it passes on unchanged.
    throw;
  } catch (const std::exception& e) {
    // A failure that names no line (a missing "(", say) is put at the definition's first line.
    raiseError(line, e.what());
  }
}

void TRuleManager::raiseError(int line, const std::string& reason) const {
  // A line of 0 or below produces a message without a line number.
  if (line > 0) throw RuleScriptError("Error at line " + std::to_string(line) + ": " + reason);
  throw RuleScriptError("Error: " + reason);
}

void TRuleManager::schedule(std::unique_ptr<TRuleStatement> statement) {
  statement->TheRule->setFirstTime(true);
  // Orders are distinct, so no two statements compare equal, and the insert always keeps the
  // statement.
  FSchedule.insert(std::move(statement));
}

void TRuleManager::Commence(TPackedDate Today) {
  // Each day's execution has a step budget of its own.
  if (Today != FStepsDay) {
    // The count is reset only when the day changes, so calling Commence again on the same day,
    // after rsEvent, keeps the steps already spent.
    FNameSpace.limits().steps = 0;
    FStepsDay = Today;
  }
  FToday = Today;
  FState = rsStart;
}

void TRuleManager::countStep(int line) {
  TEvalLimits& limits = FNameSpace.limits();
  if (++limits.steps > limits.maxSteps) raiseError(line, "loop limit exceeded");
  // The interrupt callback is optional and is asked only when set.
  if (limits.interrupted && limits.interrupted()) throw RuleInterrupted();
}

void TRuleManager::takeResult(TRuleState state, TManageEvent* event, const std::string& reqd) {
  FState = state;
  if (state == rsVarReqd) FVarRequired = reqd;
  // FCurrEvent changes only for the states that hand out a statement; for any other state it keeps
  // its earlier value.
  if (state == rsEvent || state == rsAssignInternal || state == rsAssignExternal ||
      state == rsCallInternal)
    FCurrEvent = event;
}

// The procedure stack is served first. A procedure that returns rsStart or rsVarSupplied is
// processed again at once. One that finishes is popped with two name-space pops, matching the two
// pushes in startProcedure, and its caller continues within the same call. Inside a handler, the
// schedule is not touched.
TRuleState TRuleManager::processOnce(bool bInEventHandler) {
  FState = rsNoAction;
  while (FProcedureStack.Count() > 0 && FState == rsNoAction) {
    TProcedureStatement* top = FProcedureStack.Top();
    TManageEvent* event = nullptr;
    std::string reqd;
    TRuleState state;
    do {
      state = top->Process(event, reqd);
    } while (state == rsStart || state == rsVarSupplied);
    takeResult(state, event, reqd);
    if (state == rsNoAction) {
      top->setFirstTime(true);
      FProcedureStack.Pop();
      FNameSpace.Pop();
      FNameSpace.Pop();
    }
  }
  if (bInEventHandler) return FState;

  // A statement is due from its day on, so that a host starting late or skipping a day
  // does not leave it blocking the schedule; it runs at most once on a processed day.
  while ((FState == rsNoAction || FState == rsStart || FState == rsVarSupplied) &&
         !FSchedule.empty() && (*FSchedule.begin())->EventDay <= FToday) {
    TManageEvent* event = nullptr;
    std::string reqd;
    const TRuleState state = (*FSchedule.begin())->TheRule->Process(event, reqd);
    takeResult(state, event, reqd);
    if (state == rsNoAction) {
      auto node = FSchedule.extract(FSchedule.begin());
      TRuleStatement& done = *node.value();
      do {
        // Rescheduling repeats until the statement is due after today or finishes, so days that
        // were missed are not replayed.
        done.Reschedule();
      } while (!done.isFinished() && done.EventDay <= FToday);
      if (!done.isFinished()) {
        done.TheRule->setFirstTime(true);
        FSchedule.insert(std::move(node));
      }
    }
  }
  return FState;
}

TRuleState TRuleManager::Process(bool bInEventHandler) {
  // The host must call Commence, setRequiredValue, clearExternalVariables or ProcessSubCall before
  // processing; rsNoAction, rsEvent and rsVarReqd are refused.
  switch (FState) {
    case rsStart:
    case rsVarSupplied:
    case rsAssignInternal:
    case rsAssignExternal:
    case rsCallInternal:
      break;
    default:
      throw ExpressionError("TRuleManager.Process: invalid initial state");
  }
  // Calls are served in this loop rather than by processing again from inside the call, so
  // that a long run of calls does not deepen the stack.
  for (;;) {
    processOnce(bInEventHandler);
    if (FState == rsAssignInternal) {
      // The assignment is done here, and rsAssignInternal still goes back to the host, which then
      // processes again.
      performAssignment();
      return FState;
    }
    if (FState != rsCallInternal) return FState;
    startSubCall(*FCurrEvent);
  }
}

void TRuleManager::performAssignment() {
  TManageEvent& event = *FCurrEvent;
  const int line = event.iScriptLine();
  // The statement must carry "variable" as an expression value and "value" with a value; anything
  // else is reported as a parser error at the statement's line.
  TExpression* varExpr = event.ParamByName("variable");
  TExpression* valExpr = event.ParamByName("value");
  auto* target = varExpr ? dynamic_cast<TExpressionValue*>(varExpr->Value()) : nullptr;
  if (!target || !valExpr || !valExpr->Value()) raiseError(line, "Internal parser error");
  if (target->isConst())
    raiseError(line, "attempt to assign value to constant \"" + varExpr->getText() + "\"");
  try {
    // The range check and any failure inside setValue both become one message that echoes the
    // variable and the value.
    if (!fitsTarget(*target, *valExpr->Value())) throw ExpressionError("out of range");
    target->setValue(valExpr->Value());
  } catch (const std::exception&) {
    raiseError(line, "assignment failed (" + echoText(varExpr->getText()) + " = " +
                         echoText(TExpressionValue::literalText(*valExpr->Value())) + ")");
  }
}

TProcedureStatement* TRuleManager::findProcedure(std::string_view sName) const {
  return findByName(FProcedures, sName);
}

TOnEventStatement* TRuleManager::findHandler(std::string_view sName) const {
  return findByName(FOnEventRules, sName);
}

void TRuleManager::startProcedure(TProcedureStatement& proc) {
  FNameSpace.Push(&proc.paramVars());
  FNameSpace.Push(&proc.localVars());
  FProcedureStack.Push(&proc);
  proc.setFirstTime(true);
}

void TRuleManager::startSubCall(TManageEvent& event) {
  const int line = event.iScriptLine();
  // Parameter 1 holds the subroutine name. Parameters from 2 on are named arguments; one without a
  // name or a value is skipped.
  const TTypedValue* nameValue = event.ParamCount() > 0 ? event.Parameter(1)->Value() : nullptr;
  const std::string name = nameValue ? nameValue->asString() : std::string();
  TProcedureStatement* proc = findProcedure(name);
  if (!proc) raiseError(line, "attempt to call undefined subroutine \"" + echoText(name) + "\"");
  // The call is counted before the recursion check, so even a refused call uses a step.
  countStep(line);
  // One subroutine has one execution state: a call of one already running would overwrite it.
  if (FProcedureStack.contains(proc))
    raiseError(line, "recursive call of subroutine \"" + name + "\"");
  proc->clearParameters();
  for (int i = 2; i <= event.ParamCount(); ++i) {
    const std::string& pName = event.sParamName(i);
    const TTypedValue* v = event.Parameter(i)->Value();
    try {
      if (!pName.empty() && v) proc->passParameter(pName, *v);
    } catch (const std::exception& e) {
      raiseError(line, e.what());
    }
  }
  startProcedure(*proc);
}

TRuleState TRuleManager::ProcessSubCall(TManageEvent& event, bool bInEventHandler) {
  startSubCall(event);
  // Setting rsCallInternal makes Process accept the run whatever the state was before, and the
  // procedure already pushed is processed first.
  FState = rsCallInternal;
  return Process(bInEventHandler);
}

void TRuleManager::beginEventHandler(std::string_view sHandlerName,
                                     const TTypedValue& handlerParams, int iLine) {
  const std::string name(sHandlerName);
  TOnEventStatement* handler = findHandler(name);
  if (!handler) raiseError(iLine, "attempt to call undefined event handler\"" + name + "\"");
  if (FProcedureStack.contains(handler))
    raiseError(iLine, "recursive call of event handler \"" + name + "\"");
  countStep(iLine);
  handler->clearParameters();
  // Handler parameters arrive only as a record; any other value passes none. Each field must match
  // a parameter of the handler, or the run stops.
  if (handlerParams.isRecord()) {
    for (int i = 1; i <= handlerParams.memberCount(); ++i) {
      const TTypedValue* field = handlerParams.getMember(i);
      bool passed = false;
      try {
        passed = handler->passParameter(field->name(), *field);
      } catch (const std::exception& e) {
        raiseError(iLine, e.what());
      }
      if (!passed)
        raiseError(iLine, "unknown event parameter \"" + field->name() + "\" in event handler \"" +
                          name + "\"");
    }
  }
  startProcedure(*handler);
}

std::string TRuleManager::sRequiredValueName() const {
  if (FState != rsVarReqd)
    throw ExpressionError("TRuleManager: sRequiredValueName() accessed in wrong state");
  return asciiLowerCase(FVarRequired);
}

void TRuleManager::setRequiredValue(const TTypedValue& Value) {
  // A variable that already exists is overwritten in place, unless it is a constant; otherwise a
  // new external value is added. A TypedValueError is reported as an ExpressionError.
  if (TTypedValue* existing = FExternalVars.byName(FVarRequired)) {
    const auto* ev = dynamic_cast<const TExpressionValue*>(existing);
    if (ev && ev->isConst())
      raiseError(0, "attempt to reassign value of constant \"" + FVarRequired + "\"");
    try {
      existing->setValue(&Value);
    } catch (const TypedValueError& e) {
      throw ExpressionError(e.what());
    }
  } else {
    FExternalVars.Add(std::make_unique<TExpressionValue>(Value));
  }
  // rsVarSupplied lets the statement that asked for the value resume on the next Process.
  FState = rsVarSupplied;
}

TManageEvent* TRuleManager::getCurrEvent() const {
  if (FState != rsEvent && FState != rsAssignInternal && FState != rsAssignExternal)
    throw ExpressionError("TRuleManager: CurrEvent property accessed in wrong state");
  return FCurrEvent;
}

void TRuleManager::clearExternalVariables() {
  // Deleting from the back keeps the indices still to be visited valid.
  for (int i = FExternalVars.Count() - 1; i >= 0; --i) FExternalVars.Delete(i);
  FState = rsStart;
}

bool TRuleManager::bVariableKnown(std::string_view sVarName) const {
  return FNameSpace.byName(sVarName, -1) != nullptr;
}

TTypedValue* TRuleManager::getGlobalVar(int Idx) const { return FGlobalVars.Items(Idx); }

TTypedValue* TRuleManager::getGlobalVar(std::string_view sVarName) const {
  return FGlobalVars.byName(sVarName);
}

int TRuleManager::iGlobalVarIndex(std::string_view sVarName) const {
  return FGlobalVars.IndexOf(sVarName);
}

TOnEventStatement* TRuleManager::handler(int Idx) const {
  // An index outside the handlers gives nullptr, and getEventHandlerDDML then answers "".
  if (Idx < 0 || Idx >= handlerCount()) return nullptr;
  return FOnEventRules[static_cast<std::size_t>(Idx)].get();
}

std::string TRuleManager::getEventHandlerDDML(int Idx) const {
  const TOnEventStatement* h = handler(Idx);
  if (!h) return std::string();
  const TDDMLValue description("<type/>", "");
  return description.getText(h->argType(), -1, 2);
}

}  // namespace vdn
