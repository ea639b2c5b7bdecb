/*
 * Implements the rule tree of a script. parseRule looks at the next line and builds a TListRule,
 * TConditionalRule, TForLoopRule, TWhileLoopRule or TEventRule; each constructor consumes its own
 * text from the TManagementScript and puts back whatever follows it. At run time the host calls
 * Process on the root again and again. Each composite passes the call to its current child and
 * returns the first state other than rsNoAction, keeping its place so the next call resumes there.
 * FFirstTime chooses between a fresh start and a resume, and isActive tells a parent whether a
 * child is mid-run and must be resumed rather than skipped.
 */
#include "rules/manager_rule.h"

#include "core/stdstrng.h"

#include <limits>
#include <new>

#include "rules/exprval.h"

namespace vdn {

namespace {

// True when s starts with prefix; an empty prefix always matches, and a prefix longer than s never
// does.
bool beginsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Any exception the TExpression constructor throws on bad text reaches the caller, which raises it
// again with the line and the echoed condition.
std::unique_ptr<TExpression> parseCondition(const std::string& text, TNameSpace* ns) {
  return std::make_unique<TExpression>(text, ns);
}

}  // namespace

// -- TManageRule ---------------------------------------------------------------------------------

TManageRule::TManageRule(TNameSpace* nameSpace, const TManagementScript& Script)
    : FNamespace(nameSpace), FScriptLine(Script.iLineNumber(0)) {}

TManageRule::~TManageRule() = default;

// Catch clauses are tried in order, so the two rethrows must come before the std::exception
// clause; otherwise an inner rule's line message or an interruption would be wrapped again with
// this rule's line. FFirstTime is cleared only on a normal return, so any later call resumes
// rather than restarts.
TRuleState TManageRule::Process(TManageEvent*& Event, std::string& sReqdVar) {
  TRuleState state = rsNoAction;
  // The innermost rule names the line; outer rules pass its message on.
  try {
    state = doProcess(Event, sReqdVar);
  } catch (const RuleScriptError&) {
    throw;
  } catch (const RuleInterrupted&) {
    throw;
  } catch (const std::bad_alloc&) {
    raiseLineError("out of memory");
  } catch (const std::exception& e) {
    raiseLineError(e.what());
  }
  FFirstTime = false;
  return state;
}

// A plain rule counts as mid-run only while it waits for a variable; subclasses add their own
// resumable state.
bool TManageRule::isActive() const { return FVarUnknown; }

// Merges the expression's variable names into FReqdVarList, dropping names already held in any
// letter case; the indirect flag, once set, stays until refreshRequiredVars clears it.
void TManageRule::addRequiredVars(TExpression& expression) {
  std::vector<std::string> names;
  bool indirect = false;
  expression.getVariables(names, indirect);
  for (const std::string& n : names) {
    bool held = false;
    for (const std::string& h : FReqdVarList)
      if (sameTextIgnoringCase(h, n)) {
        held = true;
        break;
      }
    if (!held) FReqdVarList.push_back(n);
  }
  if (indirect) FIndirectVars = true;
}

// Unforced, the list is rebuilt only when some expression names variables indirectly, since only
// then can the set of names change between runs. The index is reset only when it points past the
// new list; an index equal to the size still means every name was found.
void TManageRule::refreshRequiredVars(bool bForce) {
  if (!bForce && !FIndirectVars) return;
  FReqdVarList.clear();
  FIndirectVars = false;
  listRequiredVars();
  if (FReqdIdx > static_cast<int>(FReqdVarList.size())) FReqdIdx = 0;
}

bool TManageRule::nextMissingVar(std::string& sName) {
  // A fresh run rechecks from the first name; an empty list means there is nothing to wait for.
  if (FFirstTime) {
    FReqdIdx = 0;
    FVarUnknown = !FReqdVarList.empty();
  }
  // Once every name was found in this run, none is looked up again on resume.
  if (!FVarUnknown) return false;
  if (FReqdIdx < 0) FReqdIdx = 0;
  while (FReqdIdx < static_cast<int>(FReqdVarList.size())) {
    const std::string& n = FReqdVarList[static_cast<std::size_t>(FReqdIdx)];
    // Without a name space every listed name counts as missing. The index stays on the missing
    // name, so after the host supplies it the next call looks it up again and moves on. Example:
    // list [a, b] with only a defined returns b at index 1; once b exists the next call reaches
    // index 2 and returns false.
    if (!FNamespace || !FNamespace->byName(n, -1)) {
      sName = n;
      FVarUnknown = true;
      return true;
    }
    ++FReqdIdx;
  }
  FVarUnknown = false;
  return false;
}

void TManageRule::raiseLineError(const std::string& reason) const {
  throw RuleScriptError("Error at line " + std::to_string(FScriptLine) + ": " + reason);
}

// Without a name space each rule keeps its own counter against DEFAULT_MAX_RULE_STEPS; otherwise
// every rule sharing the name space draws on one counter, and the interrupt callback, when set, is
// polled on every step.
void TManageRule::countStep() {
  if (!FNamespace) {
    if (++FOwnSteps > DEFAULT_MAX_RULE_STEPS) raiseLineError("loop limit exceeded");
    return;
  }
  TEvalLimits& limits = FNamespace->limits();
  if (++limits.steps > limits.maxSteps) raiseLineError("loop limit exceeded");
  if (limits.interrupted && limits.interrupted()) throw RuleInterrupted();
}

// -- TEventRule ----------------------------------------------------------------------------------

TEventRule::TEventRule(TNameSpace* nameSpace, TManagementScript& Script)
    : TManageRule(nameSpace, Script) {
  int line = 0;
  std::string text = Script.NextLine("", true, line);
  // The statement ends at the first ";" or "}", quotes or not; a "}" belongs to the block.
  const std::size_t end = text.find_first_of(";}");
  std::string statement = text;
  if (end != std::string::npos) {
    statement = text.substr(0, end);
    // After a ';' the text resumes past it, while a '}' is kept for the enclosing block. Example:
    // "a(1); b(2)" gives this rule a(1) and puts back " b(2)", while "a(1)}" puts back "}".
    Script.ReplaceLine(std::string_view(text).substr(text[end] == ';' ? end + 1 : end), line);
  }
  statement = blanksTrimmed(statement);
  // An empty statement, as in "{}" or ";;", leaves FEvent null, and the rule then does nothing
  // when run.
  if (!statement.empty()) {
    FEvent = std::make_unique<TManageEvent>(statement, nameSpace, line);
    const std::string name = FEvent->sName();
    // The names are compared exactly, in lower case; any other name is an event to publish.
    if (name == "set")
      FEventType = rsAssignInternal;
    else if (name == "reset")
      FEventType = rsAssignExternal;
    else if (name == "call")
      FEventType = rsCallInternal;
    else
      FEventType = rsEvent;
  }
  refreshRequiredVars(true);
}

void TEventRule::listRequiredVars() {
  if (!FEvent) return;
  if (TExpression* nameExpr = FEvent->NameExpr()) addRequiredVars(*nameExpr);
  // Assignments need only their variable and value parameters; other statements need each
  // parameter from the first, or from the second for a call.
  if (FEventType == rsAssignInternal || FEventType == rsAssignExternal) {
    if (TExpression* v = FEvent->ParamByName("variable")) addRequiredVars(*v);
    if (TExpression* v = FEvent->ParamByName("value")) addRequiredVars(*v);
  } else {
    for (int i = FEvent->isCall() ? 2 : 1; i <= FEvent->ParamCount(); ++i)
      addRequiredVars(*FEvent->Parameter(i));
  }
}

TRuleState TEventRule::doProcess(TManageEvent*& Event, std::string& sReqdVar) {
  refreshRequiredVars(false);
  if (nextMissingVar(sReqdVar)) return rsVarReqd;
  // FWasCalled alternates. One call hands out the event for the host to act on; the next returns
  // rsNoAction and clears the flag, so the statement can run again on a later pass.
  if (!FEvent || FWasCalled) {
    FWasCalled = false;
    return rsNoAction;
  }
  // Parameters are evaluated only now, after every required variable is known.
  FEvent->Evaluate();
  Event = FEvent.get();
  sReqdVar.clear();
  FWasCalled = true;
  return FEventType;
}

// Staying active while the host acts on the handed-out event makes the enclosing block resume this
// rule and collect its rsNoAction, instead of moving past it.
bool TEventRule::isActive() const { return FVarUnknown || FWasCalled; }

// -- TListRule -----------------------------------------------------------------------------------

TListRule::TListRule(TNameSpace* nameSpace, TManagementScript& Script, int depth)
    : TManageRule(nameSpace, Script) {
  parseBlock(Script, depth);
}

// Builds no sub-rules; the descendant reads its block itself with parseBlock.
TListRule::TListRule(TNameSpace* nameSpace, const TManagementScript& Script, std::nullptr_t)
    : TManageRule(nameSpace, Script) {}

void TListRule::parseBlock(TManagementScript& Script, int depth) {
  int line = 0;
  // The opening brace is taken off and the rest of its line put back, so a statement on the same
  // line becomes the first sub-rule.
  std::string text = Script.NextLine("{", true, line);
  Script.ReplaceLine(text, line);
  bool closed = false;
  while (!closed && !Script.empty()) {
    // A sub-rule is parsed before the closing brace is looked for, so "{}" yields one empty event
    // rule.
    FSubRules.push_back(parseRule(Script, FNamespace, depth + 1));
    text = Script.NextLine("", true, line);
    // Text after the '}' goes back to the script for the rule that follows the block.
    if (beginsWith(text, "}")) {
      text.erase(0, 1);
      closed = true;
    }
    Script.ReplaceLine(text, line);
  }
  // A block left open would take in every statement after it.
  if (!closed) raiseLineError("\"}\" expected");
  // Setting the index past the end leaves the block inactive until its first run starts it at 0.
  FRuleIdx = ruleCount();
}

TRuleState TListRule::doProcess(TManageEvent*& Event, std::string& sReqdVar) {
  // On resume, a sub-rule that has finished is stepped past, and one still active is resumed in
  // place.
  if (FFirstTime)
    FRuleIdx = 0;
  else if (FRuleIdx < ruleCount() && !FSubRules[static_cast<std::size_t>(FRuleIdx)]->isActive())
    ++FRuleIdx;
  while (FRuleIdx < ruleCount()) {
    TManageRule& rule = *FSubRules[static_cast<std::size_t>(FRuleIdx)];
    // Only a sub-rule that is not mid-run starts afresh.
    rule.setFirstTime(!rule.isActive());
    const TRuleState state = rule.Process(Event, sReqdVar);
    // The index stays on the sub-rule that stopped, so the next call continues there.
    if (state != rsNoAction) return state;
    ++FRuleIdx;
  }
  return rsNoAction;
}

bool TListRule::isActive() const { return FRuleIdx < ruleCount() || FVarUnknown; }

// -- TConditionalRule ----------------------------------------------------------------------------

TConditionalRule::TConditionalRule(TNameSpace* nameSpace, TManagementScript& Script, int depth)
    : TManageRule(nameSpace, Script) {
  int line = 0;
  std::string text = Script.NextLine("IF", true, line);
  // The condition is the text before the first '{'; the rest of the line is put back for the IF
  // branch.
  const std::string cond = blanksTrimmed(cutAtText(text, "{", false));
  Script.ReplaceLine(text, line);
  try {
    FCondition = parseCondition(cond, nameSpace);
  } catch (const std::exception&) {
    raiseLineError("error parsing IF condition \"" + echoText(cond) + "\"");
  }
  FConsequents[1] = parseRule(Script, nameSpace, depth + 1);
  text = Script.NextLine("", true, line);
  const std::string upper = asciiUpperCase(text);
  // A bare ELSE line starts the ELSE branch on the next line, and "ELSE x" drops the keyword and
  // parses x. Any other line belongs to the rule after the IF and goes back.
  if (upper == "ELSE") {
    FConsequents[0] = parseRule(Script, nameSpace, depth + 1);
  } else if (beginsWith(upper, "ELSE ")) {
    Script.ReplaceLine(std::string_view(text).substr(4), line);
    FConsequents[0] = parseRule(Script, nameSpace, depth + 1);
  } else {
    Script.ReplaceLine(text, line);
  }
  refreshRequiredVars(true);
}

void TConditionalRule::listRequiredVars() { addRequiredVars(*FCondition); }

TRuleState TConditionalRule::doProcess(TManageEvent*& Event, std::string& sReqdVar) {
  if (FFirstTime) {
    FEvaluated = false;
    refreshRequiredVars(false);
  }
  if (nextMissingVar(sReqdVar)) return rsVarReqd;
  // The condition is evaluated once per run; later calls resume the branch chosen then, even if
  // its variables have changed since.
  if (!FEvaluated) {
    FCondition->Evaluate();
    FSatisfied = FCondition->Value()->asBoolean();
    FEvaluated = true;
    // The chosen branch starts fresh; with no ELSE, a false condition ends the rule with
    // rsNoAction.
    if (TManageRule* branch = consequent(FSatisfied)) branch->setFirstTime(true);
  }
  TManageRule* branch = consequent(FSatisfied);
  return branch ? branch->Process(Event, sReqdVar) : rsNoAction;
}

bool TConditionalRule::isActive() const {
  if (FVarUnknown) return true;
  const TManageRule* branch = consequent(FSatisfied);
  // Before its first evaluation in a run the rule is not mid-run, whatever FSatisfied holds from
  // an earlier run.
  return FEvaluated && branch && branch->isActive();
}

// -- TForLoopRule --------------------------------------------------------------------------------

TForLoopRule::TForLoopRule(TNameSpace* nameSpace, TManagementScript& Script, int depth)
    : TManageRule(nameSpace, Script) {
  int line = 0;
  std::string text = Script.NextLine("FOR", true, line);
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos || blanksTrimmed(std::string_view(text).substr(eq + 1)).empty())
    raiseLineError("\"=\" missing in FOR statement");
  // Example: "i = 1 TO 10 STEP 2 {" gives index i, start "1", end "10" and step "2"; without STEP
  // the step is "1".
  FIndexName = blanksTrimmed(std::string_view(text).substr(0, eq));
  text.erase(0, eq + 1);
  FStartText = blanksTrimmed(cutAtText(text, " TO ", true));
  if (blanksTrimmed(text).empty()) raiseLineError("\"TO\" missing in FOR statement");
  std::string bounds = cutAtText(text, "{", false);
  Script.ReplaceLine(text, line);
  FEndText = blanksTrimmed(cutAtText(bounds, " STEP ", true));
  std::string stepText = blanksTrimmed(bounds);
  if (stepText.empty()) stepText = "1";

  // byName with 0 must find the index variable; a name found only with -1 gets its own message.
  // raiseLineError never returns, so the second call is reached only when the name is not found at
  // all.
  if (!nameSpace || !(FIndexVar = nameSpace->byName(FIndexName, 0))) {
    if (nameSpace && nameSpace->byName(FIndexName, -1))
      raiseLineError("index variable \"" + FIndexName +
                     "\" in FOR statement must be locally defined");
    raiseLineError("undefined index variable \"" + FIndexName + "\" in FOR statement");
  }
  FLoopStart = std::make_unique<TExpression>(FStartText, nameSpace);
  FLoopEnd = std::make_unique<TExpression>(FEndText, nameSpace);
  FLoopStep = std::make_unique<TExpression>(stepText, nameSpace);
  FBodyRule = parseRule(Script, nameSpace, depth + 1);
  refreshRequiredVars(true);
}

// Only the start and end expressions are checked for missing variables.
void TForLoopRule::listRequiredVars() {
  addRequiredVars(*FLoopStart);
  addRequiredVars(*FLoopEnd);
}

bool TForLoopRule::inRange() const {
  if (FExhausted) return false;
  // The step's sign sets the direction. Example: start 10, end 1, step -3 runs 10, 7, 4 and 1,
  // then stops at -2.
  return FStepSize > 0 ? FIndex <= FEndValue : FIndex >= FEndValue;
}

void TForLoopRule::advance() {
  const std::int64_t next = static_cast<std::int64_t>(FIndex) + FStepSize;
  // The index never wraps: the loop ends where the next value would leave the 32-bit range.
  if (next > std::numeric_limits<std::int32_t>::max() ||
      next < std::numeric_limits<std::int32_t>::min()) {
    FExhausted = true;
    return;
  }
  FIndex = static_cast<std::int32_t>(next);
  // The script's index variable follows FIndex only while it stays in range; on exhaustion it
  // keeps the last value that ran.
  FIndexVar->setValue(std::int64_t{FIndex});
}

TRuleState TForLoopRule::doProcess(TManageEvent*& Event, std::string& sReqdVar) {
  if (FFirstTime) {
    FStarted = false;
    refreshRequiredVars(false);
  }
  if (nextMissingVar(sReqdVar)) return rsVarReqd;
  // Bounds and step are evaluated once, when the loop starts, so changes the body makes to their
  // variables do not alter the number of turns.
  if (!FStarted) {
    try {
      auto asInt32 = [](TExpression& e) {
        e.Evaluate();
        const std::int64_t v = e.Value()->asInteger();
        if (v > std::numeric_limits<std::int32_t>::max() ||
            v < std::numeric_limits<std::int32_t>::min())
          throw ExpressionError("out of range");
        return static_cast<std::int32_t>(v);
      };
      FIndex = asInt32(*FLoopStart);
      FEndValue = asInt32(*FLoopEnd);
      FStepSize = asInt32(*FLoopStep);
      FIndexVar->setValue(std::int64_t{FIndex});
    } catch (const std::exception&) {
      raiseLineError("error evaluating loop index (for " + FIndexName + "=" + FStartText + " to " +
                     FEndText + ")");
    }
    // With a zero step the index would never leave the range.
    if (FStepSize == 0) raiseLineError("step size in FOR loops cannot be 0");
    FBodyRule->setFirstTime(true);
    FStarted = true;
    FExhausted = false;
  }
  TRuleState state = rsNoAction;
  while (state == rsNoAction && inRange()) {
    // Only a turn that begins afresh counts a step; a turn resumed after the host acted was
    // counted when it began.
    if (FBodyRule->bFirstTime()) countStep();
    state = FBodyRule->Process(Event, sReqdVar);
    // A completed turn advances the index and starts the next turn fresh; any other state returns
    // with the turn paused.
    if (state == rsNoAction) {
      advance();
      FBodyRule->setFirstTime(true);
    }
  }
  return state;
}

bool TForLoopRule::isActive() const { return FVarUnknown || FBodyRule->isActive(); }

// -- TWhileLoopRule ------------------------------------------------------------------------------

TWhileLoopRule::TWhileLoopRule(TNameSpace* nameSpace, TManagementScript& Script, int depth)
    : TManageRule(nameSpace, Script) {
  int line = 0;
  std::string text = Script.NextLine("WHILE", true, line);
  const std::string cond = blanksTrimmed(cutAtText(text, "{", false));
  Script.ReplaceLine(text, line);
  try {
    FCondition = parseCondition(cond, nameSpace);
  } catch (const std::exception&) {
    raiseLineError("error parsing WHILE condition \"" + echoText(cond) + "\"");
  }
  FBodyRule = parseRule(Script, nameSpace, depth + 1);
  refreshRequiredVars(true);
}

void TWhileLoopRule::listRequiredVars() { addRequiredVars(*FCondition); }

TRuleState TWhileLoopRule::doProcess(TManageEvent*& Event, std::string& sReqdVar) {
  if (FFirstTime) {
    FEvaluated = false;
    refreshRequiredVars(false);
  }
  if (nextMissingVar(sReqdVar)) return rsVarReqd;
  // Evaluated once on entry, and after that only after each completed turn.
  if (!FEvaluated) {
    FCondition->Evaluate();
    FHolds = FCondition->Value()->asBoolean();
    FBodyRule->setFirstTime(true);
    FEvaluated = true;
  }
  // The condition's truth is kept from its evaluation: a variable it found may be gone (or
  // changed by the body) by the time a half-run body resumes.
  TRuleState state = rsNoAction;
  while (state == rsNoAction && FHolds) {
    // As in the FOR loop, a step is counted only when a turn begins, so a WHILE whose condition
    // never fails stops at the step limit.
    if (FBodyRule->bFirstTime()) countStep();
    state = FBodyRule->Process(Event, sReqdVar);
    if (state == rsNoAction) {
      FCondition->Evaluate();
      FHolds = FCondition->Value()->asBoolean();
      FBodyRule->setFirstTime(true);
    }
  }
  return state;
}

bool TWhileLoopRule::isActive() const { return FVarUnknown || FBodyRule->isActive(); }

// -- factory -------------------------------------------------------------------------------------

std::unique_ptr<TManageRule> parseRule(TManagementScript& Script, TNameSpace* nameSpace,
                                       int depth) {
  int line = 0;
  // The line is only inspected here; the chosen rule reads it again itself.
  const std::string upper = asciiUpperCase(Script.NextLine("", false, line));
  // Depth is checked before any parsing, so too deep a nesting ends with an error instead of
  // further recursion.
  if (depth > MAX_RULE_DEPTH)
    throw RuleScriptError("Error at line " + std::to_string(line) + ": rules nested too deeply");
  // An ELSE that its IF did not take has lost its IF (a block or a statement between them).
  if (upper == "ELSE" || beginsWith(upper, "ELSE ") || beginsWith(upper, "ELSE{"))
    throw RuleScriptError("Error at line " + std::to_string(line) + ": ELSE without IF");
  // Keywords count only when followed by a blank; a line that matches none of them becomes an
  // event statement.
  if (beginsWith(upper, "{")) return std::make_unique<TListRule>(nameSpace, Script, depth);
  if (beginsWith(upper, "IF ")) return std::make_unique<TConditionalRule>(nameSpace, Script, depth);
  if (beginsWith(upper, "FOR ")) return std::make_unique<TForLoopRule>(nameSpace, Script, depth);
  if (beginsWith(upper, "WHILE "))
    return std::make_unique<TWhileLoopRule>(nameSpace, Script, depth);
  return std::make_unique<TEventRule>(nameSpace, Script);
}

}  // namespace vdn
