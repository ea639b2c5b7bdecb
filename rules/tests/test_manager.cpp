/*
 * Runs TRuleManager over whole management scripts and checks the events, assignments, value
 * requests and errors it produces. ManagerHost plays the simulation: for each day it calls
 * Commence, then calls Process repeatedly. It answers each returned state by supplying a value
 * from its sim table or by logging an event or assignment, until Process reports rsNoAction. Most
 * tests compare that log with expected lines, or catch ExpressionError and compare its message
 * exactly. The remaining tests call Commence, Process, setRequiredValue and the accessors
 * directly, checking the state protocol and the errors raised when it is broken.
 */
#include "rules/manclass.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/stddate.h"
#include "rules/exprval.h"

namespace vdn {
namespace {

// Formats a date such as "1 Jul 2000", the prefix of every log line.
std::string dateText(TPackedDate d) { return formatPackedDate(d, "D mmm YYYY"); }

// Renders an event's parameters as "(name=value, ...)", each value in literal text. Parameters are
// numbered from 1. A call event starts from parameter 2, and an unnamed parameter prints only its
// value.
std::string paramText(const TManageEvent& ev) {
  std::string s = "(";
  for (int i = ev.isCall() ? 2 : 1; i <= ev.ParamCount(); ++i) {
    // s.size() > 1 means something already follows the opening parenthesis, so a separator is
    // needed.
    if (s.size() > 1) s += ", ";
    if (!ev.sParamName(i).empty()) s += ev.sParamName(i) + "=";
    s += TExpressionValue::literalText(*ev.Parameter(i)->Value());
  }
  return s + ")";
}

// A host that drives a manager day by day by its protocol, answering requests for
// variables from a table of simulation values and logging what it is asked to do.
class ManagerHost {
 public:
  // Builds the manager from the script, starting at firstDay. The script object is expected to be
  // emptied by construction, so its Count must be zero afterwards.
  void build(const std::string& script, TPackedDate firstDay) {
    TManagementScript text(script);
    mgr = std::make_unique<TRuleManager>(text, firstDay);
    EXPECT_EQ(text.Count(), 0);
  }

  // Answers states until Process returns rsNoAction, calling Process after each answer with the
  // same inHandler flag. An unknown variable or an unexpected state logs a line and ends the call
  // without another Process. After 100000 answers the loop gives up and logs "stopped", so a
  // script that never finishes cannot hang the test.
  void serve(TRuleState state, TPackedDate day, bool inHandler) {
    long calls = 0;
    while (state != rsNoAction) {
      if (++calls > 100000) {
        log.push_back("stopped");
        return;
      }
      const std::string when = dateText(day) + " ";
      switch (state) {
        // The manager needs a value it does not hold. The name is looked up in sim exactly as
        // asked, parsed as a literal, and handed back under that name. For example, rain = "12"
        // gives the integer 12 that the condition rain > 10 then reads.
        case rsVarReqd: {
          const std::string name = mgr->sRequiredValueName();
          const auto it = sim.find(name);
          if (it == sim.end()) {
            log.push_back(when + "unknown " + name);
            return;
          }
          TExpressionValue v(it->second, "");
          v.setName(name);
          mgr->setRequiredValue(v);
          break;
        }
        // An event for the simulation: it is logged, then Commence is called with the same day
        // before the next Process, as the protocol expects after an event.
        case rsEvent: {
          TManageEvent* ev = mgr->getCurrEvent();
          log.push_back(when + "event " + ev->sName() + paramText(*ev));
          mgr->Commence(day);
          break;
        }
        // A reset of a simulation variable. The host stores the new value in sim as literal text,
        // so any later request for that name in the same run sees it.
        case rsAssignExternal: {
          TManageEvent* ev = mgr->getCurrEvent();
          const std::string name = ev->ParamByName("variable")->Value()->asString();
          sim[name] = TExpressionValue::literalText(*ev->ParamByName("value")->Value());
          log.push_back(when + "reset " + name + " = " + sim[name]);
          break;
        }
        // An assignment held inside the manager, to a global or a subroutine local; it is only
        // logged. The "variable" parameter gives the name through getText and the new value
        // through Value.
        case rsAssignInternal: {
          TManageEvent* ev = mgr->getCurrEvent();
          log.push_back(when + "set " + ev->ParamByName("variable")->getText() + " = " +
                        TExpressionValue::literalText(*ev->ParamByName("variable")->Value()));
          break;
        }
        // Any other state is unexpected here. Its number is logged and the day ends.
        default:
          log.push_back(when + "state " + std::to_string(state));
          return;
      }
      state = mgr->Process(inHandler);
    }
  }

  // External values are cleared first when clearEachDay is set, so each day asks again for
  // simulation values. Then the day's statements are processed outside any handler.
  void runDay(TPackedDate day) {
    if (clearEachDay) mgr->clearExternalVariables();
    mgr->Commence(day);
    serve(mgr->Process(false), day, false);
  }

  // Runs count consecutive days starting at first, moving the date forward with stepDay.
  void runDays(TPackedDate first, int count) {
    TPackedDate d = first;
    for (int i = 0; i < count; ++i) {
      runDay(d);
      stepDay(d);
    }
  }

  // Starts a named event handler with a record of parameters and serves it with inHandler true on
  // every Process call.
  void runHandler(const std::string& name, const TTypedValue& params, TPackedDate day) {
    mgr->Commence(day);
    mgr->beginEventHandler(name, params);
    serve(mgr->Process(true), day, true);
  }

  std::unique_ptr<TRuleManager> mgr;
  // Simulation values as literal text, keyed by exact variable name. They are read on rsVarReqd
  // and written on rsAssignExternal.
  std::map<std::string, std::string> sim;
  // One line for each thing the manager asked of the host, in order, each prefixed with its date.
  std::vector<std::string> log;
  // When true, runDay clears the manager's external variables before each day. No test here sets
  // it to false.
  bool clearEachDay = true;
};

using Log = std::vector<std::string>;
const TPackedDate kJul1 = packDate(1, 7, 2000);

// One golden-log scenario: the script, the manager's first day, how many days to run from
// startDay, the starting simulation values, and the exact expected log.
struct ManagerCase {
  const char* name;
  const char* script;
  TPackedDate firstDay;
  TPackedDate startDay;  // first day processed
  int days;
  std::map<std::string, std::string> sim;
  Log log;
};

TEST(RuleManager, GoldenLogs) {
  // Notable cases follow. Within one day, statements run in script order even after a REPEAT has
  // rescheduled. A subroutine's locals survive between calls, while parameters left out read as
  // empty (amount=0.0). An overdue REPEAT 2 DAYS starting on 4 Jul runs once, then returns to its
  // own days 1, 3, 5 Jul, so the next run is 5 Jul. EACH 29-feb falls on 28 Feb in years without
  // that day.
  const ManagerCase cases[] = {
      {"every day",
       "sow",
       kJul1,
       kJul1,
       3,
       {},
       {"1 Jul 2000 event sow()", "2 Jul 2000 event sow()", "3 Jul 2000 event sow()"}},
      {"one day in script order",
       "ON START sow\nON START reap\nharvest",
       kJul1,
       kJul1,
       1,
       {},
       {"1 Jul 2000 event sow()", "1 Jul 2000 event reap()", "1 Jul 2000 event harvest()"}},
      {"script order also after rescheduling",
       "FROM START REPEAT 2 DAYS a\nFROM START b\nON 2/7/2000 c\nON 3/7/2000 d",
       kJul1,
       kJul1,
       3,
       {},
       {"1 Jul 2000 event a()", "1 Jul 2000 event b()", "2 Jul 2000 event b()",
        "2 Jul 2000 event c()", "3 Jul 2000 event a()", "3 Jul 2000 event b()",
        "3 Jul 2000 event d()"}},
      {"globals and internal assignments",
       "DEFINE INTEGER n\nON START n = n + 1\nFROM START sow count = n * 10",
       kJul1,
       kJul1,
       2,
       {},
       {"1 Jul 2000 set n = 1", "1 Jul 2000 event sow(count=10)",
        "2 Jul 2000 event sow(count=10)"}},
      {"simulation values asked for and used",
       "IF rain > 10 { sow depth = rain / 2 }",
       kJul1,
       kJul1,
       1,
       {{"rain", "12"}},
       {"1 Jul 2000 event sow(depth=6.0)"}},
      {"condition not met", "IF rain > 10 { sow }", kJul1, kJul1, 2, {{"rain", "3"}}, {}},
      {"one missing value after another",
       "IF rain > 10 and temp < 30 { sow n = extra }",
       kJul1,
       kJul1,
       1,
       {{"rain", "12"}, {"temp", "20"}},
       {"1 Jul 2000 unknown extra"}},
      {"external assignment",
       "ON START reset paddock.rain = 2 * 4\nON START sow",
       kJul1,
       kJul1,
       1,
       {},
       {"1 Jul 2000 reset paddock.rain = 8", "1 Jul 2000 event sow()"}},
      {"FOR loop in a statement",
       "DEFINE INTEGER i\nON START FOR i = 1 TO 3 { sow n = i }",
       kJul1,
       kJul1,
       1,
       {},
       {"1 Jul 2000 event sow(n=1)", "1 Jul 2000 event sow(n=2)", "1 Jul 2000 event sow(n=3)"}},
      {"dated runs",
       "ON 3/7/2000 sow\nEACH 2-jul reap",
       kJul1,
       kJul1,
       4,
       {},
       {"2 Jul 2000 event reap()", "3 Jul 2000 event sow()"}},
      {"subroutine: locals kept, parameters emptied",
       "SUBROUTINE apply (rate: real; crop: text)\n"
       "{ DEFINE INTEGER calls\n"
       "  calls = calls + 1\n"
       "  fertilise amount = rate, what = crop, n = calls\n"
       "}\n"
       "ON START call apply rate = 2.5, crop = 'wheat'\n"
       "ON START call apply crop = 'oats'",
       kJul1,
       kJul1,
       1,
       {},
       {"1 Jul 2000 set calls = 1", "1 Jul 2000 event fertilise(amount=2.5, what='wheat', n=1)",
        "1 Jul 2000 set calls = 2", "1 Jul 2000 event fertilise(amount=0.0, what='oats', n=2)"}},
      {"array parameter starts empty",
       "SUBROUTINE s (levels: [0.0])\n{ report n = length(levels) }\nON START call s\nON START "
       "call s levels = [1.0, 2.0]",
       kJul1,
       kJul1,
       1,
       {},
       {"1 Jul 2000 event report(n=0)", "1 Jul 2000 event report(n=2)"}},
      {"subroutine without parameters and nested calls",
       "SUBROUTINE inner ()\n{ b }\nSUBROUTINE outer () { a\ncall inner\nc }\nON START call "
       "outer\nON START d",
       kJul1,
       kJul1,
       1,
       {},
       {"1 Jul 2000 event a()", "1 Jul 2000 event b()", "1 Jul 2000 event c()",
        "1 Jul 2000 event d()"}},
      {"many calls in one day",
       "DEFINE INTEGER i; n\nSUBROUTINE s () { n = n + 1 }\nON START FOR i = 1 TO 5000 { call s }\n"
       "ON START sow total = n",
       kJul1,
       kJul1,
       1,
       {},
       {}},
      {"late first day: ON START runs on the first day processed",
       "ON START sow\nFROM START reap",
       kJul1,
       packDate(3, 7, 2000),
       2,
       {},
       {"3 Jul 2000 event sow()", "3 Jul 2000 event reap()", "4 Jul 2000 event reap()"}},
      {"overdue runs once, then keeps its days",
       "FROM START REPEAT 2 DAYS sow",
       kJul1,
       packDate(4, 7, 2000),
       3,
       {},
       {"4 Jul 2000 event sow()", "5 Jul 2000 event sow()"}},
      {"quoted texts keep their letters; names and comparisons ignore case",
       "DEFINE TEXT place = 'Farm'\n"
       "SUBROUTINE Note (What: text) { Log Line = What & ' at ' & PLACE }\n"
       "ON START RESET Weather.FileName = '/data/' & Place & '.met'\n"
       "ON START CALL NOTE what = 'Sown'\n"
       "ON START IF Place = 'FARM' { Report FileName = 'Cash Book.TXT' } ELSE { wrong }\n"
       "ON START Place = 'Hill Paddock'\n"
       "ON START reset weather.filename = '/data/' & place & '.met'",
       kJul1,
       kJul1,
       1,
       {},
       {"1 Jul 2000 reset Weather.FileName = '/data/Farm.met'",
        "1 Jul 2000 event log(line='Sown at Farm')",
        "1 Jul 2000 event report(filename='Cash Book.TXT')",
        "1 Jul 2000 set place = 'Hill Paddock'",
        "1 Jul 2000 reset weather.filename = '/data/Hill Paddock.met'"}},
      {"EACH 29-feb in years without it",
       "EACH 29-feb sow",
       packDate(1, 1, 2001),
       packDate(1, 1, 2001),
       365 * 4,
       {},
       {"28 Feb 2001 event sow()", "28 Feb 2002 event sow()", "28 Feb 2003 event sow()",
        "29 Feb 2004 event sow()"}},
  };
  // Each case gets a fresh host. An exception is reported as a failure naming the case, so the
  // remaining cases still run.
  for (const auto& c : cases) {
    ManagerHost host;
    host.sim = c.sim;
    try {
      host.build(c.script, c.firstDay);
      host.runDays(c.startDay, c.days);
      // This case is checked only through the global n, which must show that all 5000 calls ran.
      // Its log is not compared.
      if (std::string(c.name) == "many calls in one day") {
        EXPECT_EQ(host.mgr->getGlobalVar("n")->asInteger(), 5000);
        continue;
      }
      EXPECT_EQ(host.log, c.log) << c.name;
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

// Loads a script from the test data directory in binary mode, so its line endings reach the parser
// unchanged. The test checks the counts of globals, subroutines, handlers and scheduled
// statements, then runs three days and one handler.
TEST(RuleManager, ScriptFile) {
  std::ifstream in(std::string(VDN_TEST_DATA) + "/scripts/three_days.txt", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::stringstream text;
  text << in.rdbuf();
  ManagerHost host;
  host.sim = {{"rain", "12"}};
  host.build(text.str(), kJul1);
  EXPECT_EQ(host.mgr->GlobalVarCount(), 3);
  EXPECT_EQ(host.mgr->procedureCount(), 1);
  EXPECT_EQ(host.mgr->handlerCount(), 1);
  EXPECT_EQ(host.mgr->scheduleCount(), 3);
  host.runDays(kJul1, 3);
  // The handler's parameters are a record whose field names must match the parameters the handler
  // declares.
  TExpressionValue harvest("(yield: 2.5)", "");
  host.runHandler("harvested", harvest, packDate(3, 7, 2000));
  EXPECT_EQ(host.log,
            (Log{"1 Jul 2000 set calls = 1", "1 Jul 2000 event apply(amount=1.5)",
                 "1 Jul 2000 event check(day=1, sown=0)", "1 Jul 2000 event check(day=2, sown=0)",
                 // The ON statement was written first, so it runs first.
                 "2 Jul 2000 set sown = 1", "2 Jul 2000 set calls = 2",
                 "2 Jul 2000 event apply(amount=3.0)", "3 Jul 2000 set calls = 3",
                 "3 Jul 2000 event apply(amount=4.5)", "3 Jul 2000 event check(day=1, sown=1)",
                 "3 Jul 2000 event check(day=2, sown=1)", "3 Jul 2000 set total = 2.5"}));
  EXPECT_EQ(host.mgr->scheduleCount(), 1);  // the dated ones are done; the repeating one goes on
}

// Steps the protocol by hand. Before Commence the state is rsNoAction. After it, each Process call
// returns the next state, and an internal assignment shows up as an event named "set".
TEST(RuleManager, Protocol) {
  {
    // The assignment is reported as rsAssignInternal, yet the global already holds 1 once
    // processing ends; lookup by "N" ignores case.
    TManagementScript s("DEFINE INTEGER n\nON START n = n + 1");
    TRuleManager m(s, kJul1);
    EXPECT_EQ(m.currState(), rsNoAction);
    m.Commence(kJul1);
    EXPECT_EQ(m.Process(false), rsAssignInternal);
    EXPECT_EQ(m.getCurrEvent()->sName(), "set");
    EXPECT_EQ(m.Process(false), rsNoAction);
    EXPECT_EQ(m.getGlobalVar("N")->asInteger(), 1);
    EXPECT_EQ(m.scheduleCount(), 0);  // an ON statement is freed after its run
  }
  {
    TManagementScript s("sow");
    TRuleManager m(s, kJul1);
    m.Commence(kJul1);
    EXPECT_EQ(m.Process(false), rsEvent);
    EXPECT_EQ(m.getCurrEvent()->sName(), "sow");
    // A second Commence on the same date yields nothing more, so an untimed statement runs only
    // once for a given date.
    m.Commence(kJul1);
    EXPECT_EQ(m.Process(false), rsNoAction);
    EXPECT_EQ(m.currDate(), kJul1);
  }
  {
    TManagementScript s("IF rain > 10 { sow }");
    TRuleManager m(s, kJul1);
    m.Commence(kJul1);
    // The condition needs rain, so the manager stops and asks for it by name. It is not known
    // until supplied.
    EXPECT_EQ(m.Process(false), rsVarReqd);
    EXPECT_EQ(m.sRequiredValueName(), "rain");
    EXPECT_FALSE(m.bVariableKnown("rain"));
    TExpressionValue rain("11", "");
    rain.setName("rain");
    m.setRequiredValue(rain);
    // setRequiredValue moves the state to rsVarSupplied, which the next Process accepts. After
    // that, bVariableKnown finds the name in any case.
    EXPECT_EQ(m.currState(), rsVarSupplied);
    EXPECT_TRUE(m.bVariableKnown("RAIN"));
    EXPECT_EQ(m.Process(false), rsEvent);
    // Clearing external values forgets rain. The statement, already past its condition, still
    // finishes with rsNoAction.
    m.clearExternalVariables();
    EXPECT_FALSE(m.bVariableKnown("rain"));
    EXPECT_EQ(m.Process(false), rsNoAction);
  }
}

// Process and the state accessors check the current state. Called out of turn, they throw
// ExpressionError with a fixed message.
TEST(RuleManager, StateErrors) {
  TManagementScript s("IF rain > 1 { sow }");
  TRuleManager m(s, kJul1);
  // Returns the ExpressionError message raised by f, or "no error" when f returns normally.
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const ExpressionError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  // Before Commence, Process and both accessors are refused.
  EXPECT_EQ(message([&] { m.Process(false); }), "TRuleManager.Process: invalid initial state");
  EXPECT_EQ(message([&] { m.sRequiredValueName(); }),
            "TRuleManager: sRequiredValueName() accessed in wrong state");
  EXPECT_EQ(message([&] { m.getCurrEvent(); }),
            "TRuleManager: CurrEvent property accessed in wrong state");
  m.Commence(kJul1);
  ASSERT_EQ(m.Process(false), rsVarReqd);
  // While a value is awaited, Process is refused until setRequiredValue is called, and there is no
  // current event yet.
  EXPECT_EQ(message([&] { m.Process(false); }), "TRuleManager.Process: invalid initial state");
  EXPECT_EQ(message([&] { m.getCurrEvent(); }),
            "TRuleManager: CurrEvent property accessed in wrong state");
  TExpressionValue rain("5", "");
  rain.setName("rain");
  m.setRequiredValue(rain);
  // At rsEvent there is no value name to ask for, and Process is refused until the host calls
  // Commence.
  ASSERT_EQ(m.Process(false), rsEvent);
  EXPECT_EQ(message([&] { m.sRequiredValueName(); }),
            "TRuleManager: sRequiredValueName() accessed in wrong state");
  EXPECT_EQ(message([&] { m.Process(false); }), "TRuleManager.Process: invalid initial state");
}

TEST(RuleManager, RunErrors) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"sow\ncall s", "Error at line 2: attempt to call undefined subroutine \"s\""},
      {"SUBROUTINE s ()\n{ call s }\nON START call s",
       "Error at line 2: recursive call of subroutine \"s\""},
      {"SUBROUTINE a () { call b }\nSUBROUTINE b () { call a }\nON START call a",
       "Error at line 2: recursive call of subroutine \"a\""},
      {"DEFINE CONST INTEGER k = 1\nON START k = 2",
       "Error at line 2: attempt to assign value to constant \"k\""},
      {"DEFINE INTEGER n\nON START n = 'abc'", "Error at line 2: assignment failed (n = 'abc')"},
      {"DEFINE INTEGER n\nON START n = [1, 2]", "Error at line 2: assignment failed (n = [1,2])"},
      {"DEFINE INTEGER i\nWHILE 1 = 1 { call s }\nSUBROUTINE s () { }",
       "Error at line 2: loop limit exceeded"},
      // Failures while a rule is evaluated name the line of the statement.
      {"DEFINE REAL r\nON START r = 7 / 0",
       "Error at line 2: Error evaluating \"7/0\" : Division by zero"},
      {"DEFINE INTEGER n\nON START {\n n = 1\n n = 7 mod 0 }",
       "Error at line 4: Error evaluating \"7 mod 0\" : Division by zero"},
      {"DEFINE REAL r\nON START\nIF 1.0 / 0.0 > r { sow }",
       "Error at line 3: Error evaluating \"1.0/0.0\" : Division by zero"},
      {"DEFINE TEXT s\nON START s = str(1, 'q')",
       "Error at line 2: Error evaluating \"str(1,'q')\" : invalid format \"%q\""},
      {"DEFINE INTEGER n\nSUBROUTINE s ()\n{\n  n = 1 / 0\n}\nON START call s",
       "Error at line 4: Error evaluating \"1/0\" : Division by zero"},
      // Integers beyond their type are refused, in arithmetic and in assignment.
      {"DEFINE INTEGER stage\nON START stage = 2147483647 + 1",
       "Error at line 2: Error evaluating \"2147483647+1\" : Integer overflow"},
      {"DEFINE INTEGER stage\nON START stage = 3000000000",
       "Error at line 2: assignment failed (stage = 3000000000)"},
      {"DEFINE INTEGER stage\nON START stage = 2147483648.0",
       "Error at line 2: assignment failed (stage = 2147483648)"},
      {"DEFINE INTEGER stage\nON START stage = -2147483649.0",
       "Error at line 2: assignment failed (stage = -2147483649)"},
  };
  for (const auto& c : cases) {
    ManagerHost host;
    try {
      host.build(c.script, kJul1);
      host.runDays(kJul1, 1);
      // Reaching this line means a whole day ran without an error.
      ADD_FAILURE() << c.script << ": no error";
    } catch (const ExpressionError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.script;
    }
  }
}

TEST(RuleManager, ParseErrors) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"DEFINE INTEGER a, b", "Error at line 1: DEFINE: \", b\" not recognised"},
      {"DEFINE x\n\nDEFINE REAL x", "Error at line 3: X is already defined"},
      {"DEFINE REAL g"
       "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]",
       "Error at line 1: too many dimensions for array variable G"},
      {"FROM 1/1/2001 TO 1/1/2000 sow", "Dates given in FROM are out of order"},
      {"FROM START REPEAT 0 DAYS sow", "Error at line 1: syntax is REPEAT # DAYS|MONTHS|YEARS"},
      {"ON START sow\n}", "Error at line 2: unexpected \"}\""},
      {"SUBROUTINE s\n(rate: real)\n{ DEFINE VOLATILE REAL w }",
       "Error at line 3: local variables within a subroutine may not be declared as \"volatile\"."},
      {"SUBROUTINE s rate: real\n{ }", "Error at line 1: \"(\" expected and not found"},
      {"SUBROUTINE s (n: integer)\n{ FOR n = 1 TO 2 { sow } }",
       "Error at line 2: undefined index variable \"n\" in FOR statement"},
      {"DEFINE INTEGER n\nSUBROUTINE s (n: integer)\n{ FOR n = 1 TO 2 { sow } }",
       "Error at line 3: index variable \"n\" in FOR statement must be locally defined"},
      {"ON START IF x > { sow }", "Error at line 1: error parsing IF condition \"x >\""},
      {"ON START\n\nIF x > 1 { sow", "Error at line 3: \"}\" expected"},
      {"ON START { sow\n{ harvest }", "Error at line 1: \"}\" expected"},
      {"SUBROUTINE s ()\n{ sow\n", "Error at line 1: \"}\" expected"},
      {"ON START sow\nELSE stage = 1", "Error at line 2: ELSE without IF"},
      {"ON START { sow\n  ELSE harvest }", "Error at line 2: ELSE without IF"},
      {"ON START\n{ sow 1 +\n}", "Line 1: Error parsing expression \"1 +\""},
  };
  for (const auto& c : cases) {
    try {
      TManagementScript s(c.script);
      TRuleManager m(s, kJul1);
      // Reaching this line means the script was accepted.
      ADD_FAILURE() << c.script << ": accepted";
    } catch (const ExpressionError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.script;
    }
  }
}

// Globals keep declaration order and are indexed from 0. Names are stored in upper case, and
// lookups by name ignore case. An index out of range returns nullptr rather than throwing.
TEST(RuleManager, GlobalVariables) {
  TManagementScript s("DEFINE INTEGER a = 1; REAL b\nDEFINE VOLATILE STRING c = 'x'\nsow");
  TRuleManager m(s, kJul1);
  ASSERT_EQ(m.GlobalVarCount(), 3);
  EXPECT_EQ(m.getGlobalVar(0)->name(), "A");
  EXPECT_EQ(m.getGlobalVar(2)->asString(), "x");
  // A VOLATILE declaration makes the global writeable.
  EXPECT_TRUE(dynamic_cast<TExpressionValue*>(m.getGlobalVar(2))->isWriteable());
  EXPECT_EQ(m.getGlobalVar(3), nullptr);  // past the last
  EXPECT_EQ(m.getGlobalVar(-1), nullptr);
  EXPECT_EQ(m.iGlobalVarIndex("b"), 1);
  EXPECT_EQ(m.iGlobalVarIndex("z"), -1);
  EXPECT_EQ(m.getGlobalVar("B"), m.getGlobalVar(1));
  EXPECT_TRUE(m.bVariableKnown("a"));
  // Only the untimed sow statement is scheduled; declarations are not counted.
  EXPECT_EQ(m.scheduleCount(), 1);
}

// Handlers are stored with upper-case names, and their parameter lists are described as DDML type
// text. A handler runs only when begun by name, apart from the daily statements. Its locals
// persist between runs, while parameters not given read as empty.
TEST(RuleManager, EventHandlers) {
  ManagerHost host;
  host.build(
      "ON_EVENT sowing (rate: real; crop: text)\n"
      "{ DEFINE INTEGER times\n"
      "  times = times + 1\n"
      "  sow amount = rate * 2, kind = crop, n = times\n"
      "}\n"
      "ON_EVENT idle ()\n{ }\n"
      "FROM START harvest",
      kJul1);
  ASSERT_EQ(host.mgr->handlerCount(), 2);
  EXPECT_EQ(host.mgr->handler(0)->sName(), "SOWING");
  // Each declared parameter becomes a field in declaration order, with real shown as double and
  // text as string. A handler without parameters gives an empty defined type.
  EXPECT_EQ(host.mgr->getEventHandlerDDML(0),
            "<type name=\"\"  kind=\"defined\"><field name=\"rate\" kind=\"double\"></field>"
            "<field name=\"crop\" kind=\"string\"></field></type>");
  EXPECT_EQ(host.mgr->getEventHandlerDDML(1), "<type name=\"\"  kind=\"defined\"></type>");

  TExpressionValue params("(rate: 3.0; crop: 'Barley')", "");
  host.runHandler("Sowing", params, kJul1);
  TExpressionValue fewer("(crop: 'oats')", "");
  // Only crop is given, so rate reads as zero and amount comes out as 0.0.
  host.runHandler("sowing", fewer, kJul1);
  // A handler runs apart from the day's statements.
  host.runDay(kJul1);
  EXPECT_EQ(host.log,
            (Log{"1 Jul 2000 set times = 1", "1 Jul 2000 event sow(amount=6.0, kind='Barley', n=1)",
                 "1 Jul 2000 set times = 2", "1 Jul 2000 event sow(amount=0.0, kind='oats', n=2)",
                 "1 Jul 2000 event harvest()"}));

  // Returns the message thrown by Commence or beginEventHandler, or "no error" when neither
  // throws.
  auto message = [&](const std::string& name, const TTypedValue& p) {
    try {
      host.mgr->Commence(kJul1);
      host.mgr->beginEventHandler(name, p);
    } catch (const ExpressionError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  TExpressionValue bad("(depth: 2)", "");
  EXPECT_EQ(message("sowing", bad),
            "Error: unknown event parameter \"depth\" in event handler \"sowing\"");
  EXPECT_EQ(message("reaping", params),
            "Error: attempt to call undefined event handler\"reaping\"");

  // A handler that would start again while it runs.
  host.mgr->Commence(kJul1);
  host.mgr->beginEventHandler("sowing", params);
  // The handler is now stopped at its sow event and still running, so beginning the same handler
  // again counts as recursion.
  ASSERT_EQ(host.mgr->Process(true), rsAssignInternal);
  ASSERT_EQ(host.mgr->Process(true), rsEvent);
  EXPECT_EQ(message("sowing", params), "Error: recursive call of event handler \"sowing\"");
}

TEST(RuleManager, ClearingValuesInsideALoop) {
  // The host may clear the simulation values in place of Commence after an event; a loop
  // whose condition read one of them must not use it afterwards.
  TManagementScript s("WHILE go { sow }");
  TRuleManager m(s, kJul1);
  m.Commence(kJul1);
  ASSERT_EQ(m.Process(false), rsVarReqd);
  TExpressionValue go("true", "");
  go.setName("go");
  m.setRequiredValue(go);
  ASSERT_EQ(m.Process(false), rsEvent);
  m.clearExternalVariables();
  try {
    m.Process(false);
    ADD_FAILURE() << "no error";
  } catch (const ExpressionError& e) {
    EXPECT_STREQ(e.what(), "Error at line 1: Error evaluating \"go\"");
  }
}

TEST(RuleManager, FreesAPartlyBuiltManager) {
  // The failure comes after globals, a subroutine, a handler and statements were made;
  // run under ASan this shows nothing leaks.
  TManagementScript s(
      "DEFINE INTEGER n = 1\nSUBROUTINE s () { sow }\nON_EVENT h () { reap }\nFROM START call "
      "s\nsow x == 1");
  // The temporary TRuleManager never finishes construction; ExpressionError comes from the last
  // line of the script.
  EXPECT_THROW(TRuleManager(s, kJul1), ExpressionError);
}

}  // namespace
}  // namespace vdn

namespace vdn {
namespace {

// The text bound given at construction holds for the declarations as they are read, global
// and local alike, and names the line.
TEST(RuleManager, DeclaredTextsAreHeldToTheTextBound) {
  // A limit of 8 bytes lets an 8-byte initial text through and refuses a 9-byte one, whether
  // global or local.
  TEvalLimits limits;
  limits.maxTextBytes = 8;
  const struct {
    const char* script;
    const char* error;  // nullptr: it parses
  } cases[] = {
      {"DEFINE TEXT a = 'eight ch'\nDEFINE TEXT b = 'nine char'",
       "Error at line 2: text too long in the initial value of B (more than 8 bytes)"},
      {"DEFINE TEXT a = 'eight ch'", nullptr},
      {"SUBROUTINE s ()\n{\nDEFINE TEXT t = 'nine char'\nsow\n}",
       "Error at line 3: text too long in the initial value of T (more than 8 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    TManagementScript s(c.script);
    std::string error;
    try {
      TRuleManager m(s, kJul1, limits);
      // The manager keeps the limits it was given, reachable through its name space.
      EXPECT_EQ(m.nameSpace().limits().maxTextBytes, 8u);
    } catch (const ExpressionError& e) {
      error = e.what();
    }
    // An empty string here means the script was expected to parse.
    EXPECT_EQ(error, c.error ? c.error : "");
  }
  // Without limits given, the default bound.
  TManagementScript s("DEFINE TEXT b = 'nine char'");
  // Built without limits, a 9-byte initial value is accepted, so the default bound is larger than
  // 8 bytes.
  TRuleManager m(s, kJul1);
  EXPECT_EQ(m.getGlobalVar("b")->asString(), "nine char");
}

}  // namespace
}  // namespace vdn
