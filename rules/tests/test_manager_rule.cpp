/*
 * Tests the rule interpreter. Rules are parsed from preprocessed script text and then driven
 * through Process, which returns one state per call: an event to send, an internal or external
 * assignment, a subroutine call, a request for a missing variable, or no further action. RuleHost
 * plays the caller. It answers requests from a table of simulation values, carries out assignments
 * and logs each state as one line, so most tests compare a golden log. Other tests cover parse and
 * run errors, the step budget that nested loops share, interruption through the name space's
 * limits, and refused deep nesting.
 */
#include "rules/manager_rule.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "rules/exprval.h"

namespace vdn {
namespace {

// A small host: drives a rule through Process, carries out internal assignments, answers
// requests for variables from a table of simulation values and logs every state.
class RuleHost {
 public:
  // The three lists are pushed onto the name space in this order. Values the host supplies for
  // requests are added later to externals.
  RuleHost() {
    ns.Push(&externals);
    ns.Push(&globals);
    ns.Push(&locals);
  }

  // Replaces the host's script and parses one rule from its start. The parser removes the lines it
  // uses, so what stays in script is the text after the rule.
  std::unique_ptr<TManageRule> parse(const std::string& text) {
    script = TManagementScript(text);
    script.PreProcess();
    return parseRule(script, &ns);
  }

  static std::string paramText(const TManageEvent& ev) {
    std::string s = "(";
    // Parameters are numbered from 1. For a call, parameter 1 holds the subroutine name, which the
    // rsCallInternal case prints before the list, so listing starts at 2. Named parameters print
    // as name=value, positional ones as the value alone.
    for (int i = ev.isCall() ? 2 : 1; i <= ev.ParamCount(); ++i) {
      if (s.size() > 1) s += ", ";
      if (!ev.sParamName(i).empty()) s += ev.sParamName(i) + "=";
      s += TExpressionValue::literalText(*ev.Parameter(i)->Value());
    }
    return s + ")";
  }

  // Runs one execution of the rule; returns the number of Process calls.
  long run(TManageRule& rule, long maxCalls = 1000, bool quiet = false) {
    // Marks a fresh execution, so the rule starts again from its first statement even after an
    // earlier run reached rsNoAction.
    rule.setFirstTime(true);
    long calls = 0;
    while (calls < maxCalls) {
      TManageEvent* ev = nullptr;
      std::string req;
      // ev and req are outputs. ev points to the event for the states that carry one, and req
      // names the variable wanted for rsVarReqd.
      const TRuleState state = rule.Process(ev, req);
      ++calls;
      std::string entry;
      switch (state) {
        // The rule could not find a variable. The host adds it to externals from sim and calls
        // Process again, which goes on from the same place. A name missing from sim ends the run
        // with the request logged as unknown.
        case rsVarReqd: {
          entry = "var " + req;
          const auto it = sim.find(req);
          if (it == sim.end()) {
            log.push_back(entry + " (unknown)");
            return calls;
          }
          externals.Add(req, it->second);
          break;
        }
        case rsEvent:
          entry = "event " + ev->sName() + paramText(*ev);
          break;
        case rsAssignInternal: {
          // The event carries the target variable itself and the computed value. The host copies
          // value into target: with x at 1, x = x + 1 logs "set x = 2".
          TTypedValue* target = ev->ParamByName("variable")->Value();
          target->setValue(ev->ParamByName("value")->Value());
          entry = "set " + ev->ParamByName("variable")->getText() + " = " +
                  TExpressionValue::literalText(*target);
          break;
        }
        case rsAssignExternal: {
          // An external assignment carries the variable's name as text, so the host records the
          // new literal in sim rather than in a list.
          const std::string name = ev->ParamByName("variable")->Value()->asString();
          sim[name] = TExpressionValue::literalText(*ev->ParamByName("value")->Value());
          entry = "reset " + name + " = " + sim[name];
          break;
        }
        case rsCallInternal: {
          entry = "call " + ev->Parameter(1)->Value()->asString() + paramText(*ev);
          break;
        }
        case rsNoAction:
          entry = "done";
          break;
        default:
          entry = "state " + std::to_string(state);
          break;
      }
      // In quiet mode only the final "done" is logged.
      if (!quiet || state == rsNoAction) log.push_back(entry);
      if (state == rsNoAction) return calls;
    }
    // Reached only when maxCalls Process calls pass without rsNoAction.
    log.push_back("stopped");
    return calls;
  }

  TTypedValue* global(const std::string& name) { return globals.byName(name); }

  TValueList externals, globals, locals;
  TNameSpace ns;
  TManagementScript script;
  std::map<std::string, std::string> sim;  // simulation variable -> literal text
  std::vector<std::string> log;
};

using Log = std::vector<std::string>;

// One golden case. globals and locals seed the host's lists as literal texts before parsing, and
// sim answers variable requests. log is the expected sequence, and after lists variables looked up
// through the name space once the run ends.
struct RuleCase {
  const char* name;
  const char* script;
  std::vector<std::pair<const char*, const char*>> globals;  // name, literal
  std::vector<std::pair<const char*, const char*>> locals;
  std::map<std::string, std::string> sim;
  Log log;
  std::vector<std::pair<const char*, const char*>> after;  // variable, literal text afterwards
};

TEST(Rules, GoldenLogs) {
  // A FOR leaves its index one step past the limit: 4 after 1 TO 3, 7 after 1 TO 6 STEP 2, 0 after
  // 3 TO 1 STEP -1. When the body never runs, the index stays at the start value. At the ends of
  // the 32-bit range the index stays at the last value run. Missing variables are requested one at
  // a time, in the order evaluation reaches them. A requested name is lower-cased and cut at its
  // field selector, so Paddock:Rain asks for paddock.
  const RuleCase cases[] = {
      {"empty block", "{ }", {}, {}, {}, {"done"}, {}},
      {"one event", "sow", {}, {}, {}, {"event sow()", "done"}, {}},
      {"event with parameters",
       "sow crop = 'wheat', rate = x * 2, 7",
       {{"x", "5"}},
       {},
       {},
       {"event sow(crop='wheat', rate=10, 7)", "done"},
       {}},
      {"internal assignment",
       "x = x + 1",
       {{"x", "1"}},
       {},
       {},
       {"set x = 2", "done"},
       {{"x", "2"}}},
      {"external assignment",
       "reset paddock.rain = 2 * 3",
       {},
       {},
       {},
       {"reset paddock.rain = 6", "done"},
       {}},
      {"call", "call apply rate = 2, 'x'", {}, {}, {}, {"call apply(rate=2, 'x')", "done"}, {}},
      {"block in order",
       "{ sow\n x = 1; harvest }",
       {{"x", "0"}},
       {},
       {},
       {"event sow()", "set x = 1", "event harvest()", "done"},
       {}},
      {"IF taken",
       "IF x > 1 { a = 1 } ELSE { a = 2 }",
       {{"x", "5"}, {"a", "0"}},
       {},
       {},
       {"set a = 1", "done"},
       {}},
      {"ELSE taken",
       "IF x > 1 { a = 1 } ELSE { a = 2 }",
       {{"x", "0"}, {"a", "0"}},
       {},
       {},
       {"set a = 2", "done"},
       {}},
      {"ELSE alone on its line",
       "IF x > 1\n{ a = 1 }\nelse\n{ a = 2 }",
       {{"x", "0"}, {"a", "0"}},
       {},
       {},
       {"set a = 2", "done"},
       {}},
      {"IF without ELSE not taken", "IF x > 1 { sow }", {{"x", "0"}}, {}, {}, {"done"}, {}},
      {"FOR: four calls, i = 4 after",
       "FOR i = 1 TO 3 { sow n = i }",
       {},
       {{"i", "0"}},
       {},
       {"event sow(n=1)", "event sow(n=2)", "event sow(n=3)", "done"},
       {{"i", "4"}}},
      {"FOR that never runs",
       "FOR i = 3 TO 1 { sow }",
       {},
       {{"i", "0"}},
       {},
       {"done"},
       {{"i", "3"}}},
      {"FOR down",
       "FOR i = 3 TO 1 STEP -1 { sow n = i }",
       {},
       {{"i", "0"}},
       {},
       {"event sow(n=3)", "event sow(n=2)", "event sow(n=1)", "done"},
       {{"i", "0"}}},
      {"FOR step 2",
       "FOR i = 1 TO 6 STEP 2 { sow n = i }",
       {},
       {{"i", "0"}},
       {},
       {"event sow(n=1)", "event sow(n=3)", "event sow(n=5)", "done"},
       {{"i", "7"}}},
      {"FOR at the top of the 32-bit range",
       "FOR i = 2147483640 TO 2147483647 { sow n = i }",
       {},
       {{"i", "0"}},
       {},
       {"event sow(n=2147483640)", "event sow(n=2147483641)", "event sow(n=2147483642)",
        "event sow(n=2147483643)", "event sow(n=2147483644)", "event sow(n=2147483645)",
        "event sow(n=2147483646)", "event sow(n=2147483647)", "done"},
       {{"i", "2147483647"}}},
      {"FOR at the bottom of the 32-bit range",
       "FOR i = -2147483647 TO -2147483648 STEP -1 { sow n = i }",
       {},
       {{"i", "0"}},
       {},
       {"event sow(n=-2147483647)", "event sow(n=-2147483648)", "done"},
       {{"i", "-2147483648"}}},
      {"WHILE",
       "WHILE n < 3 { n = n + 1 }",
       {{"n", "0"}},
       {},
       {},
       {"set n = 1", "set n = 2", "set n = 3", "done"},
       {{"n", "3"}}},
      {"nested loops and branches",
       "{ FOR i = 1 TO 2 { IF i = 2 { sow n = i } ELSE { reap } } }",
       {},
       {{"i", "0"}},
       {},
       {"event reap()", "event sow(n=2)", "done"},
       {}},
      {"missing variables one after another",
       "IF rain > 10 and temp < 30 { sow amount = rain + extra }",
       {},
       {},
       {{"rain", "12"}, {"temp", "20"}, {"extra", "1"}},
       {"var rain", "var temp", "var extra", "event sow(amount=13)", "done"},
       {}},
      {"requested names lose their field selectors",
       "IF Paddock:Rain > 1 { sow }",
       {},
       {},
       {{"paddock", "(rain: 5)"}},
       {"var paddock", "event sow()", "done"},
       {}},
      {"request in the middle of a block",
       "{ sow\n IF rain > 1 { reap } }",
       {},
       {},
       {{"rain", "2"}},
       {"event sow()", "var rain", "event reap()", "done"},
       {}},
      {"assignment to an unknown variable asks for it",
       "total = 1",
       {},
       {},
       {{"total", "0"}},
       {"var total", "set total = 1", "done"},
       {}},
      {"computed event name",
       "@(comp).sow",
       {{"comp", "'pad'"}},
       {},
       {},
       {"event pad.sow()", "done"},
       {}},
      {"indirect parameter",
       "sow n = @(which)",
       {{"which", "'rain'"}},
       {},
       {{"rain", "4"}},
       {"var rain", "event sow(n=4)", "done"},
       {}},
  };
  for (const auto& c : cases) {
    RuleHost host;
    // Values are literal texts: 5 gives a number, and quoted text such as 'pad' gives a string.
    for (const auto& [n, v] : c.globals) host.globals.Add(n, v);
    for (const auto& [n, v] : c.locals) host.locals.Add(n, v);
    host.sim = c.sim;
    try {
      auto rule = host.parse(c.script);
      // Each script holds exactly one rule, so parsing it uses up all of the text.
      EXPECT_EQ(host.script.Count(), 0) << c.name;
      host.run(*rule);
      EXPECT_EQ(host.log, c.log) << c.name;
      for (const auto& [n, v] : c.after) {
        // The lookup goes through the whole name space, so locals such as a FOR index are found as
        // well as globals.
        const TTypedValue* var = host.ns.byName(n);
        ASSERT_NE(var, nullptr) << c.name;
        EXPECT_EQ(TExpressionValue::literalText(*var), v) << c.name << ": " << n;
      }
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

// The second run starts the loop over at 1 instead of going on from where the first one ended.
TEST(Rules, RunsAgainFromTheStart) {
  RuleHost host;
  host.locals.Add("i", "0");
  auto rule = host.parse("FOR i = 1 TO 2 { sow n = i }");
  host.run(*rule);
  host.run(*rule);
  EXPECT_EQ(host.log, (Log{"event sow(n=1)", "event sow(n=2)", "done", "event sow(n=1)",
                           "event sow(n=2)", "done"}));
}

// Names reached through @(...) are worked out on each run. After which changes to temp, the second
// run asks for temp instead of reusing rain.
TEST(Rules, IndirectNamesAreListedAfresh) {
  RuleHost host;
  host.globals.Add("which", "'rain'");
  host.sim = {{"rain", "4"}, {"temp", "30"}};
  auto rule = host.parse("sow n = @(which)");
  host.run(*rule);
  host.globals.byName("which")->setValue(std::string_view("temp"));
  host.run(*rule);
  EXPECT_EQ(host.log,
            (Log{"var rain", "event sow(n=4)", "done", "var temp", "event sow(n=30)", "done"}));
}

TEST(Rules, ParsedShapes) {
  RuleHost host;
  host.globals.Add("x", "0");
  {
    // An IF without ELSE stops before the next line. ELSEWHERE is not read as ELSE and stays in
    // the script with its line number, 4, while the false consequent is nullptr.
    auto rule = host.parse("IF x > 1 {\na = 1\n}\nELSEWHERE");
    auto* cond = dynamic_cast<TConditionalRule*>(rule.get());
    ASSERT_NE(cond, nullptr);
    EXPECT_EQ(cond->consequent(false), nullptr);
    ASSERT_EQ(host.script.Count(), 1);
    EXPECT_EQ(host.script.Strings(0), "ELSEWHERE");
    EXPECT_EQ(host.script.iLineNumber(0), 4);
  }
  {
    auto rule = host.parse("IF x > 1 { a = 1 } ELSE { a = 2 }");
    auto* cond = dynamic_cast<TConditionalRule*>(rule.get());
    ASSERT_NE(cond, nullptr);
    EXPECT_NE(cond->consequent(false), nullptr);
    // consequent(true) is the IF branch, parsed here as a block. With ELSE present, the false
    // branch exists too.
    EXPECT_NE(dynamic_cast<TListRule*>(cond->consequent(true)), nullptr);
  }
  {
    auto rule = host.parse("{ }");
    auto* list = dynamic_cast<TListRule*>(rule.get());
    ASSERT_NE(list, nullptr);
    // An empty block still holds one rule: an event rule with no event.
    EXPECT_EQ(list->ruleCount(), 1);
    EXPECT_EQ(dynamic_cast<TEventRule&>(list->subRule(0)).event(), nullptr);
  }
  {
    // "IF" needs its blank to start a condition; "IFFY" is an event.
    auto rule = host.parse("IFFY x");
    EXPECT_NE(dynamic_cast<TEventRule*>(rule.get()), nullptr);
  }
  {
    // A block never closed would take in every statement after it: refused at its line.
    EXPECT_THROW(
        {
          try {
            host.parse("\n{ sow\nreap");
          } catch (const RuleScriptError& e) {
            EXPECT_STREQ(e.what(), "Error at line 2: \"}\" expected");
            throw;
          }
        },
        RuleScriptError);
  }
  {
    // A ";" ends a statement, and the rest of the line stays for the next one.
    auto rule = host.parse("sow; reap");
    ASSERT_EQ(host.script.Count(), 1);
    EXPECT_EQ(host.script.Strings(0), "reap");
  }
}

// A nullptr message means the script must parse; "sow\n" shows that a trailing empty line is
// accepted. The ";" inside 'a;b' ends the statement, so the expression parser sees only 'a.
TEST(Rules, ParseErrors) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"sow name = 'a;b'", "Error parsing expression \"'a\""},
      {"FOR i 1 TO 3 { sow }", "Error at line 1: \"=\" missing in FOR statement"},
      {"FOR i =", "Error at line 1: \"=\" missing in FOR statement"},
      {"FOR i = { sow }", "Error at line 1: \"TO\" missing in FOR statement"},
      {"FOR i = 1 UNTIL 3 { sow }", "Error at line 1: \"TO\" missing in FOR statement"},
      {"\n\nFOR g = 1 TO 3 { sow }",
       "Error at line 3: index variable \"g\" in FOR statement must be locally defined"},
      {"FOR k = 1 TO 3 { sow }",
       "Error at line 1: undefined index variable \"k\" in FOR statement"},
      {"FOR i = 1 TO 3 +\n{ sow }", "Error parsing expression \"3 +\""},
      {"IF x > { sow }", "Error at line 1: error parsing IF condition \"x >\""},
      {"WHILE ( { sow }", "Error at line 1: error parsing WHILE condition \"(\""},
      {"sow\n", nullptr},
      {"sow asvar(x = 3", "Error at line 1: invalid variant as event parameter \"asvar(x\""},
  };
  for (const auto& c : cases) {
    RuleHost host;
    // g exists only as a global and i only as a local. FOR g is therefore refused as not locally
    // defined, while FOR k is not defined at all.
    host.globals.Add("g", "0");
    host.locals.Add("i", "0");
    try {
      auto rule = host.parse(c.script);
      EXPECT_EQ(c.message, nullptr) << c.script;
    } catch (const ExpressionError& e) {
      if (c.message) {
        EXPECT_STREQ(e.what(), c.message) << c.script;
      } else {
        ADD_FAILURE() << c.script << ": " << e.what();
      }
    }
  }
}

// These scripts parse but fail while running. The failures are a zero step, a start that is no
// number, a limit of 1e12 that the index cannot hold, and loops that exceed the step budget left
// at its default. The message carries the loop's own line, 2 in the last case.
TEST(Rules, RunErrors) {
  const struct {
    const char* script;
    const char* message;
  } cases[] = {
      {"FOR i = 1 TO 3 STEP 0 { sow }", "Error at line 1: step size in FOR loops cannot be 0"},
      {"FOR i = 'abc' TO 3 { sow }",
       "Error at line 1: error evaluating loop index (for i='abc' to 3)"},
      {"FOR i = 1 TO 1e12 { sow }",
       "Error at line 1: error evaluating loop index (for i=1 to 1e12)"},
      {"WHILE 1 = 1 { }", "Error at line 1: loop limit exceeded"},
      {"\nFOR i = 1 TO 200000000 { }", "Error at line 2: loop limit exceeded"},
  };
  for (const auto& c : cases) {
    RuleHost host;
    host.locals.Add("i", "0");
    // Parsing stays outside the try, because only run may throw here.
    auto rule = host.parse(c.script);
    try {
      host.run(*rule);
      ADD_FAILURE() << c.script << ": ran to " << (host.log.empty() ? "" : host.log.back());
    } catch (const ExpressionError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.script;
    }
  }
}

TEST(Rules, LoopLimits) {
  {
    // A million turns are allowed under a budget of a million steps.
    RuleHost host;
    host.ns.limits().maxSteps = 1000000;
    host.locals.Add("i", "0");
    auto rule = host.parse("FOR i = 1 TO 1000000 { }");
    // The whole loop runs inside the one Process call that returns rsNoAction, so run counts one
    // call. i ends at 1,000,001, and steps equals the turns taken, 1,000,000, exactly the budget.
    EXPECT_EQ(host.run(*rule), 1);
    EXPECT_EQ(host.locals.byName("i")->asInteger(), 1000001);
    EXPECT_EQ(host.ns.limits().steps, 1000000);
  }
  {
    // A WHILE whose condition never changes hands out its statement a million times, and
    // the call that would start the body once more fails.
    RuleHost host;
    host.ns.limits().maxSteps = 1000000;
    host.globals.Add("n", "0");
    // n never changes, so the WHILE condition stays true.
    auto rule = host.parse("WHILE n < 3 { sow }");
    long calls = 0;
    try {
      rule->setFirstTime(true);
      for (;;) {
        TManageEvent* ev = nullptr;
        std::string req;
        ++calls;
        const TRuleState st = rule->Process(ev, req);
        ASSERT_EQ(st, rsEvent) << "call " << calls;
        // After the first call, each Process goes on with the WHILE and hands out sow once more.
        // That counts one step, and call 1,000,001 throws.
        rule->setFirstTime(false);
        if (calls > 2000000) break;
      }
      ADD_FAILURE() << "no limit";
    } catch (const ExpressionError& e) {
      EXPECT_STREQ(e.what(), "Error at line 1: loop limit exceeded");
      EXPECT_EQ(calls, 1000001);
    }
  }
}

TEST(Rules, NestedLoopsShareOneStepBudget) {
  struct Case {
    const char* script;
    long maxSteps;
    const char* message;  // nullptr: runs to its end
    long steps;           // counted when it ends
  } cases[] = {
      // 100 outer turns and 100 x 100 inner ones: 10,100 steps in all.
      {"FOR i = 1 TO 100 {\n FOR j = 1 TO 100 { }\n}", 10100, nullptr, 10100},
      {"FOR i = 1 TO 100 {\n FOR j = 1 TO 100 { }\n}", 10099, "Error at line 2: loop limit exceeded",
       10100},
      // Each loop alone stays far below the budget; together they exceed it.
      {"FOR i = 1 TO 1000 {\n\n FOR j = 1 TO 1000 { }\n}", 50000,
       "Error at line 3: loop limit exceeded", 50001},
      {"WHILE 1 = 1 {\n FOR j = 1 TO 10 { }\n}", 1000, "Error at line 2: loop limit exceeded",
       1001},
  };
  // limits belong to the name space and are read after the run or its failure. When the budget is
  // exceeded, steps is maxSteps plus one: 10,099 gives 10,100, because the step that exceeds it is
  // counted before the failure.
  for (const auto& c : cases) {
    RuleHost host;
    host.ns.limits().maxSteps = c.maxSteps;
    host.locals.Add("i", "0");
    host.locals.Add("j", "0");
    auto rule = host.parse(c.script);
    try {
      host.run(*rule);
      EXPECT_EQ(c.message, nullptr) << c.script;
    } catch (const RuleScriptError& e) {
      ASSERT_NE(c.message, nullptr) << c.script << ": " << e.what();
      EXPECT_STREQ(e.what(), c.message) << c.script;
    }
    EXPECT_EQ(host.ns.limits().steps, c.steps) << c.script;
  }
}

TEST(Rules, AnInterruptStopsALoopAtItsNextStep) {
  RuleHost host;
  host.locals.Add("i", "0");
  host.locals.Add("j", "0");
  long asked = 0;
  // The run is ended while the 50th turn is about to start.
  host.ns.limits().interrupted = [&asked] { return ++asked >= 50; };
  auto rule = host.parse("FOR i = 1 TO 100000000 {\n FOR j = 1 TO 2 { }\n}");
  EXPECT_THROW(host.run(*rule), RuleInterrupted);
  // interrupted is consulted at each step. The run stops at the step where it first returns true,
  // and that step is counted.
  EXPECT_EQ(asked, 50);
  EXPECT_EQ(host.ns.limits().steps, 50);
}

TEST(Rules, DeepNestingIsRefused) {
  RuleHost host;
  std::string deep(5000, '{');
  try {
    auto rule = host.parse(deep + " sow");
    ADD_FAILURE() << "accepted";
  } catch (const ExpressionError& e) {
    EXPECT_STREQ(e.what(), "Error at line 1: rules nested too deeply");
  }
  // Nesting within the limit parses and runs.
  auto rule = host.parse(std::string(100, '{') + " sow " + std::string(100, '}'));
  host.run(*rule);
  EXPECT_EQ(host.log, (Log{"event sow()", "done"}));
}

}  // namespace
}  // namespace vdn
