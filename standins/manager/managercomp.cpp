/*
 * Runs a management script as a simulation component. Initialise stage 1 parses the script with
 * the earliest date and registers each global as a property and each handler as a subscribed
 * event. Stage 2 asks the time driver for the first day, parses again with that day, carries over
 * values set in between and opens the log. Each do_management event or handler event then drives
 * serve, which steps the rule manager's state machine and answers each state by fetching a
 * variable, publishing an event, setting another component's property or logging. fail reports
 * only the first error and sets FFailed, after which events do nothing.
 */
#include "standins/manager/managercomp.h"

#include "core/ddmlvalue.h"
#include "core/runfiles.h"
#include "core/stdstrng.h"
#include "framework/messages.h"
#include "framework/timevalue.h"
#include "rules/exprval.h"
#include "rules/manager_text.h"
#include "standins/manager/managerlimits.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <functional>
#include <new>

#include <unistd.h>

namespace vdn {

namespace {

// Globals do not depend on the first day, so before the time server can be asked for it the
// script is read with the earliest day there is: no dated statement is refused for being early.
constexpr TPackedDate EARLIEST_DAY = 1 + 1 * 256 + 1 * 65536;

// Handed to openRunOutput to test the first line of a file that already exists; only the header
// this component writes matches.
bool isManagementLogFirstLine(const std::string& line) { return line == MANAGEMENT_LOG_FIRST_LINE; }

// Characters that can continue a name; the dot is included so that a qualified name counts as one
// word in linesMentioning.
bool identChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// Returns the text before the last dot, or empty when there is no dot: "paddock.sow" gives
// "paddock".
std::string ownerPart(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot);
}

std::string unqualified(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string valueText(const TTypedValue* v) {
  return v ? TExpressionValue::literalText(*v) : std::string("?");
}

// A line below 1 means no statement is known, so the prefix names no line.
std::string atLine(int line) {
  return line > 0 ? "Error at line " + std::to_string(line) + ": " : std::string("Error: ");
}

}  // namespace

// Registers the fixed interface only; the script's globals and handlers are added in Initialise
// stage 1, once the script has been parsed.
TManagerInstance::TManagerInstance(void* pWrap)
    : TCropwellInstance(pWrap, "Manager", "1.0", "Verdane developers") {
  addProperty("rules", P_RULES, false, false, true, "", true, "string",
              "Management script, one line each", "");
  addProperty("log_set", P_LOG_SET, false, false, true, "", false, "boolean",
              "Log the assignments of script variables too", "");
  addProperty("logfile", P_LOGFILE, false, false, true, "", false, "string",
              "File the actions are logged to", "");
  getPropertyInfo(P_LOG_SET)->setDefault(false);
  addDriver("time", D_TIME, 1, 1, "-", false, TIMESTEP_TYPE, "", "", 0);
  addEvent("do_management", E_DO_MANAGEMENT, ekSubscribedEvent, "<type/>",
           "Process the rules due today", "", 0);
  defineEventState(E_DO_MANAGEMENT, 1, 0);
}

TManagerInstance::~TManagerInstance() = default;

void TManagerInstance::initProperty(int propertyID, TTypedValue& value) {
  switch (propertyID) {
    case P_RULES:
      // Cleared first, so a second init value replaces the lines rather than adding to them.
      FLines.clear();
      // One text in place of the list of lines would leave the manager with no rules at all.
      if (!value.isArray())
        throw ComponentError("Manager: rules must be a list of script lines, not the single value \"" +
                             value.asString() + "\"");
      for (int i = 1; i <= value.Count(); ++i)
        FLines.push_back(value.getMember(i)->asString());
      break;
    case P_LOG_SET: {
      // A misspelt switch would read as false without a word: only true or false is taken.
      if (value.baseType() == btyBool || value.baseType() == btyString) {
        // The raw init text is checked rather than the converted value. After trimming and
        // lowercasing, "TRUE " is accepted, an empty word reads as false, and anything else
        // throws.
        const std::string text = initValueText();
        const std::string word = asciiLowerCase(blanksTrimmedView(text));
        if (!word.empty() && word != "true" && word != "false")
          throw ComponentError("Manager: log_set must be true or false, not \"" + text + "\"");
        FLogSet = word == "true";
      } else {
        FLogSet = value.asBoolean();
      }
      break;
    }
    case P_LOGFILE:
      FLogFileName = value.asString();
      break;
    default:
      break;  // another component's init value in the document: not ours to judge
  }
}

// Joining with newlines keeps script line k equal to FLines[k-1], which is the numbering
// linesMentioning reports.
std::unique_ptr<TRuleManager> TManagerInstance::parseScript(TPackedDate firstDay) const {
  std::string text;
  for (const std::string& line : FLines) text += line + "\n";
  TManagementScript script(text);
  // The bounds hold from the script's declarations on.
  return std::make_unique<TRuleManager>(script, firstDay, settingLimits());
}

void TManagerInstance::Initialise(int iStage) {
  if (iStage == 1) {
    try {
      // At this stage a parse error is thrown and fails initialisation; at stage 2 it goes through
      // fail instead.
      FProbe = parseScript(EARLIEST_DAY);
    } catch (const std::exception& e) {
      throw ComponentError(std::string("The management script does not parse: ") + e.what());
    }
    // Registered now, so that other components find them from the start of the run.
    const TDDMLValue writer("<type/>", "");
    // Global i becomes property FIRST_GLOBAL_PROPERTY + i, the mapping that readProperty and
    // writeProperty undo; its type text comes from the variable itself.
    for (int i = 0; i < FProbe->GlobalVarCount(); ++i) {
      const TTypedValue* var = FProbe->getGlobalVar(i);
      const auto* ev = dynamic_cast<const TExpressionValue*>(var);
      const bool writeable = ev && ev->isWriteable() && !ev->isConst();
      addProperty(asciiLowerCase(var->name()), FIRST_GLOBAL_PROPERTY + i, true, writeable, false,
                  "", false, writer.getText(*var, -1, 0), "Script variable", "");
    }
    // Handler i becomes event FIRST_HANDLER_EVENT + i, and its lowercase name sits at index i of
    // FHandlerNames, where processEventState and ownHandler find it.
    for (int i = 0; i < FProbe->handlerCount(); ++i) {
      FHandlerNames.push_back(asciiLowerCase(FProbe->handler(i)->sName()));
      addEvent(FHandlerNames.back(), FIRST_HANDLER_EVENT + i, ekSubscribedEvent,
               FProbe->getEventHandlerDDML(i), "Event handler of the script", "", 0);
      defineEventState(FIRST_HANDLER_EVENT + i, 1, 0);
    }
    return;
  }
  // Stage 2 does anything only when stage 1 produced a probe.
  if (iStage != 2 || !FProbe) return;
  FToday = readToday();
  if (FFailed) return;
  try {
    // Parsed again with the real first day, so dated statements are judged against that day.
    FRules = parseScript(FToday);
  } catch (const std::exception& e) {
    fail(std::string("The management script does not parse: ") + e.what());
    return;
  }
  // The callback captures this; FRules belongs to the instance, so the callback cannot outlive it.
  FRules->nameSpace().limits().interrupted = [this] { return runEnding(); };
  // Values set before now are kept.
  for (int i = 0; i < FRules->GlobalVarCount() && i < FProbe->GlobalVarCount(); ++i)
    FRules->getGlobalVar(i)->setValue(FProbe->getGlobalVar(i));
  // Values written through writeProperty before now went into FProbe and were copied by index
  // above. Dropping the probe makes readProperty and writeProperty use FRules from here on.
  FProbe.reset();
  if (!FLogFileName.empty()) {
    // In the run's folder only, and never over a file the run did not write.
    std::string why;
    std::string path;
    // A null result means the file was refused; why gives the reason.
    FLog = openRunOutput(FLogFileName, "management log", &isManagementLogFirstLine, path, why);
    if (!FLog) {
      fail("Manager: cannot write the management log file " + FLogFileName + ": " + why);
      return;
    }
    // This header is what isManagementLogFirstLine looks for when a later open finds the file.
    writeLog(std::string(MANAGEMENT_LOG_FIRST_LINE) + "\n");
  }
}

TPackedDate TManagerInstance::readToday() {
  // Cleared so that a missing reply can be detected: assignDriver sets it if a value arrives while
  // sendDriverRequest is in progress.
  FDriverValue = nullptr;
  sendDriverRequest(D_TIME, 0);
  if (!FDriverValue) {
    fail("Manager: the time server gave no time");
    return 0;
  }
  TTimeStep step;
  step.setValue(*FDriverValue);
  // The start of the time step, as a packed date, is the manager's today.
  return step.Start().asStdDate();
}

void TManagerInstance::assignDriver(int driverID, uint32_t, TTypedValue& value) {
  // Keeps a pointer, not a copy; each caller reads it right after the request that produced it.
  FDriverValue = &value;
  (void)driverID;
}

void TManagerInstance::processSetSuccess(uint32_t msgFrom, uint32_t regID, bool success) {
  TCropwellInstance::processSetSuccess(msgFrom, regID, success);
  // Records the reply that assignExternal checks right after its set request.
  FSetAnswered = true;
  FSetSucceeded = success;
}

void TManagerInstance::readProperty(int propertyID, uint32_t, TPropertyInfo& info) {
  // The fixed properties are not answered here.
  if (propertyID < FIRST_GLOBAL_PROPERTY) return;
  // Before the run's first day is known the values are those the declarations give.
  const TRuleManager* rules = FRules ? FRules.get() : FProbe.get();
  const TTypedValue* var =
      rules ? rules->getGlobalVar(propertyID - FIRST_GLOBAL_PROPERTY) : nullptr;
  if (!var)
    throw ComponentError("Manager: no script variable for property " + std::to_string(propertyID));
  info.setValue(var);
}

bool TManagerInstance::writeProperty(int propertyID, TTypedValue& value) {
  TRuleManager* rules = FRules ? FRules.get() : FProbe.get();
  // Returning false refuses the write: no rules yet, a fixed property, a variable that is not
  // writeable or is constant, or a value that cannot be set.
  if (!rules || propertyID < FIRST_GLOBAL_PROPERTY) return false;
  auto* var =
      dynamic_cast<TExpressionValue*>(rules->getGlobalVar(propertyID - FIRST_GLOBAL_PROPERTY));
  if (!var || !var->isWriteable() || var->isConst()) return false;
  try {
    return var->setValue(value);
  } catch (const std::exception&) {
    return false;
  }
}

void TManagerInstance::processEntityInfo(const std::string&, const std::string& returnName,
                                         uint32_t ownerID, uint32_t, int, const std::string& DDML) {
  // Collects each reply to the query that sendQueryInfo is sending.
  FFound.push_back({returnName, ownerID, DDML});
}

std::vector<TManagerInstance::Found> TManagerInstance::query(const std::string& name, int kind) {
  FFound.clear();
  sendQueryInfo(name, kind, 0);
  // FFound is cleared at the next query, so its state after the move does not matter.
  return std::move(FFound);
}

int TManagerInstance::processEventState(int eventID, int state, uint32_t publisher,
                                        TTypedValue* params) {
  // Only state 1 is handled here; other states go to the base class.
  if (state != 1) return TCropwellInstance::processEventState(eventID, state, publisher, params);
  // After a failure no rules run for the rest of the run.
  if (FFailed) return 0;
  try {
    if (eventID == E_DO_MANAGEMENT) {
      if (!FRules) return 0;
      FToday = readToday();
      if (FFailed) return 0;
      // Simulation values are fetched afresh each day.
      FRules->clearExternalVariables();
      // Restarts the state machine at today before the day's rules are processed.
      FRules->Commence(FToday);
      serve(false);
      return 0;
    }
    // Maps the event ID back to the handler index assigned in stage 1.
    const int index = eventID - FIRST_HANDLER_EVENT;
    if (index >= 0 && index < static_cast<int>(FHandlerNames.size())) {
      // A handler event before stage 2 has no rules to run, which ends the run.
      if (!FRules) {
        fail("Manager: event " + FHandlerNames[static_cast<std::size_t>(index)] +
             " arrived before the management script was ready");
        return 0;
      }
      FToday = readToday();
      if (FFailed) return 0;
      const TDDMLValue none("<type/>", "");
      runHandler(FHandlerNames[static_cast<std::size_t>(index)],
                 params ? *params : static_cast<const TTypedValue&>(none));
      return 0;
    }
  } catch (const RuleInterrupted&) {
    // The run is being ended: today's rules stop where they are, and nothing runs after.
    FFailed = true;
    return 0;
  } catch (const std::bad_alloc&) {
    fail("Error: out of memory");
    return 0;
  } catch (const std::exception& e) {
    fail(e.what());
    return 0;
  }
  return TCropwellInstance::processEventState(eventID, state, publisher, params);
}

void TManagerInstance::runHandler(const std::string& handlerName, const TTypedValue& params,
                                  int scriptLine) {
  // serve and supplyVariable compare FRuns before and after a request to tell that a handler ran
  // inside it.
  ++FRuns;
  FRules->Commence(FToday);
  FRules->beginEventHandler(handlerName, params, scriptLine);
  serve(true);
}

void TManagerInstance::serve(bool inHandler) {
  TRuleState state = FRules->Process(inHandler);
  while (state != rsNoAction && !FFailed) {
    // Snapshot taken to detect a handler run during this state's action.
    const int runs = FRuns;
    // Only these states have a current event, so a failure while fetching a variable names no
    // line.
    TManageEvent* event =
        state == rsEvent || state == rsAssignExternal || state == rsAssignInternal
            ? FRules->getCurrEvent()
            : nullptr;
    // What fails while a statement is carried out names the statement's line.
    try {
      switch (state) {
        case rsVarReqd:
          supplyVariable();
          break;
        case rsEvent:
          publishEvent(*event);
          break;
        case rsAssignExternal:
          assignExternal(*event);
          break;
        case rsAssignInternal:
          logInternal(*event);
          break;
        default:
          break;
      }
    } catch (const RuleScriptError&) {
      // Rethrown as they are, so that an error which already names its line is not wrapped twice.
      throw;
    } catch (const RuleInterrupted&) {
      // The run is ending; this passes up to processEventState unchanged.
      throw;
    } catch (const std::bad_alloc&) {
      throw RuleScriptError(atLine(event ? event->iScriptLine() : 0) + "out of memory");
    } catch (const std::exception& e) {
      throw RuleScriptError(atLine(event ? event->iScriptLine() : 0) + e.what());
    }
    if (FFailed) return;
    // After an event, and after a handler that ran while a request was out (it moved the
    // manager's state on), the manager continues from the start of its state machine; a
    // value wanted then is asked for again.
    if (state == rsEvent || FRuns != runs || FRules->currState() == rsVarReqd)
      FRules->Commence(FToday);
    state = FRules->Process(inHandler);
  }
}

void TManagerInstance::fail(const std::string& text) {
  // Only the first failure is reported; later ones, often caused by it, are dropped.
  if (FFailed) return;
  FFailed = true;
  sendError(text, true);
}

std::string TManagerInstance::linesMentioning(const std::string& name) const {
  std::vector<int> found;
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    // Text after '!' is ignored, and the line is lowercased before the search.
    const std::string line = asciiLowerCase(FLines[i].substr(0, FLines[i].find('!')));
    for (std::size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
      // Counts only whole words: in "x = rain2 + rain", "rain" at 4 is skipped because '2'
      // follows, and the one at 12 matches; one match per line is enough.
      const bool startOK = at == 0 || !identChar(line[at - 1]);
      const bool endOK = at + name.size() >= line.size() || !identChar(line[at + name.size()]);
      if (startOK && endOK) {
        found.push_back(static_cast<int>(i) + 1);
        break;
      }
    }
  }
  if (found.empty()) return "";
  std::string text = found.size() == 1 ? " (script line " : " (script lines ";
  for (std::size_t i = 0; i < found.size(); ++i) text += (i ? ", " : "") + std::to_string(found[i]);
  return text + ")";
}

void TManagerInstance::supplyVariable() {
  const std::string name = FRules->sRequiredValueName();
  const int runs = FRuns;
  // Each external name gets a driver once; later days reuse it.
  auto it = FValueDrivers.find(name);
  if (it == FValueDrivers.end()) {
    const std::vector<Found> found = query(name, ekPropertyRead);
    if (found.empty()) {
      fail("Manager: the script uses the variable \"" + name + "\", which no component provides" +
           linesMentioning(name));
      return;
    }
    const int id = FNextDriver++;
    // The type of the driver is taken from the first provider found.
    addDriver(name, id, 1, 1, "", false, found.front().ddml, "", "", 0);
    it = FValueDrivers.emplace(name, id).first;
  }
  FDriverValue = nullptr;
  // A reply can arrive during this call, and so can a handler event whose runHandler runs nested
  // inside it.
  sendDriverRequest(it->second, 0);
  if (FFailed) return;
  if (!FDriverValue) {
    fail("Manager: no value arrived for the variable \"" + name + "\"" + linesMentioning(name));
    return;
  }
  // A handler that ran meanwhile asked for values of its own: this one is asked for again.
  if (FRuns != runs) return;
  TExpressionValue value(*FDriverValue);
  value.setName(name);
  FRules->setRequiredValue(value);
}

// Returns the index of this component's own handler that eventName names, or -1. A qualified name
// matches only when its owner is this component's name or the part after its last dot: for a
// component named "farm.manager", both "farm.manager.sow" and "manager.sow" reach handler "sow".
int TManagerInstance::ownHandler(const std::string& eventName) const {
  const std::string owner = ownerPart(eventName);
  if (!owner.empty() && owner != asciiLowerCase(name()) &&
      owner != asciiLowerCase(unqualified(name())))
    return -1;
  const std::string base = unqualified(eventName);
  for (std::size_t i = 0; i < FHandlerNames.size(); ++i)
    if (FHandlerNames[i] == base) return static_cast<int>(i);
  return -1;
}

void TManagerInstance::publishEvent(TManageEvent& event) {
  const std::string eventName = asciiLowerCase(event.sName());
  const std::string where = " at script line " + std::to_string(event.iScriptLine());
  // An event is registered for publishing once, and only if some component subscribes to it; its
  // type comes from the first subscriber.
  auto it = FPublished.find(eventName);
  if (it == FPublished.end()) {
    const std::vector<Found> subscribers = query(eventName, ekSubscribedEvent);
    if (!subscribers.empty()) {
      const int id = FNextEvent++;
      addEvent(eventName, id, ekPublishedEvent, subscribers.front().ddml, "", "", 0);
      it = FPublished.emplace(eventName, id).first;
    }
  }
  const int own = ownHandler(eventName);
  // With neither a subscriber nor a handler of its own, the statement is reported as an error that
  // does not end the run, and it is skipped.
  if (it == FPublished.end() && own < 0) {
    sendError("Manager: no component handles the event \"" + eventName + "\"" + where, false);
    return;
  }
  std::string logText;
  if (it != FPublished.end()) {
    TEventInfo* info = getEventInfo(it->second);
    event.Populate(*info, true);
  }
  // Parameters for the component's own handler go into a separate record built from that handler's
  // DDML, kept until the handler has run below.
  std::unique_ptr<TDDMLValue> ownParams;
  if (own >= 0) {
    ownParams = std::make_unique<TDDMLValue>(FRules->getEventHandlerDDML(own), "");
    event.Populate(*ownParams, true);
  }
  logText = eventName;
  // The first parameter follows the name after a space and the rest follow after commas, each with
  // "name = " when it has a name.
  for (int i = 1; i <= event.ParamCount(); ++i) {
    logText += i == 1 ? " " : ", ";
    if (!event.sParamName(i).empty()) logText += event.sParamName(i) + " = ";
    logText += valueText(event.Parameter(i)->Value());
  }
  logLine(event.iScriptLine(), logText);
  // Published before the component's own handler runs.
  if (it != FPublished.end()) sendPublishEvent(it->second, false);
  // The engine delivers nothing to its publisher: the script's own handler runs here.
  if (own >= 0 && !FFailed)
    runHandler(FHandlerNames[static_cast<std::size_t>(own)], *ownParams, event.iScriptLine());
}

void TManagerInstance::assignExternal(TManageEvent& event) {
  // Evaluated first, so that variable and value hold today's values.
  event.Evaluate();
  const TExpression* varExpr = event.ParamByName("variable");
  const TExpression* valExpr = event.ParamByName("value");
  const std::string where = " at script line " + std::to_string(event.iScriptLine());
  if (!varExpr || !varExpr->Value() || !valExpr || !valExpr->Value()) {
    fail("Manager: incomplete reset statement" + where);
    return;
  }
  // The target is the evaluated text of the variable parameter, lowercased; a setter is registered
  // once for each target.
  const std::string target = asciiLowerCase(varExpr->Value()->asString());
  auto it = FSetters.find(target);
  if (it == FSetters.end()) {
    const std::vector<Found> found = query(target, ekPropertyWrite);
    if (found.empty()) {
      fail("Manager: cannot set \"" + target +
           "\": no component has a writeable property of that name" + where);
      return;
    }
    const int id = FNextSetter++;
    addSetterProperty(target, id, target, 0, "", false, found.front().ddml);
    if (FFailed) return;
    it = FSetters.emplace(target, id).first;
  }
  logLine(event.iScriptLine(), "reset " + target + " = " + valueText(valExpr->Value()));
  // Cleared so that a request which gets no answer during sendReqSetValue counts as refused.
  FSetAnswered = false;
  FSetSucceeded = false;
  try {
    sendReqSetValue(it->second, *valExpr->Value());
  } catch (const std::exception& e) {
    fail("Manager: cannot set \"" + target + "\" to " + valueText(valExpr->Value()) + where + ": " +
         e.what());
    return;
  }
  if (!FFailed && !(FSetAnswered && FSetSucceeded))
    fail("Manager: setting \"" + target + "\" to " + valueText(valExpr->Value()) + " was refused" +
         where);
}

void TManagerInstance::logInternal(TManageEvent& event) {
  // Internal assignments are logged only when log_set is on and a log is open.
  if (!FLogSet || !FLog) return;
  const TExpression* varExpr = event.ParamByName("variable");
  const TExpression* valExpr = event.ParamByName("value");
  if (!varExpr || !valExpr) return;
  logLine(event.iScriptLine(), "set " + varExpr->getText() + " = " + valueText(valExpr->Value()));
}

void TManagerInstance::logLine(int scriptLine, const std::string& text) {
  if (!FLog) return;
  writeLog(formatPackedDate(FToday, "DD/MM/YYYY") + " line " + std::to_string(scriptLine) + ": " +
           text + "\n");
}

// Each line goes out whole at once, so a run that ends abruptly keeps every line logged so far.
void TManagerInstance::writeLog(const std::string& line) {
  std::size_t done = 0;
  while (FLog && done < line.size()) {
    // A partial write carries on from done, and a write cut off by a signal (EINTR) is retried.
    const ssize_t n = ::write(FLog.get(), line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string why = std::strerror(errno);
      // The log is closed at the first error, so later logLine and writeLog calls return at once.
      FLog.reset();
      fail("Cannot write the management log file " + FLogFileName + ": " + why);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace vdn
