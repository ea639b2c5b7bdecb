// A 200-statement management script (every header kind, IFs on simulation variables, FOR
// loops, subroutine calls) run by a rule manager over 36,500 days, against the same
// conditions and assignments evaluated directly as expressions on the same days. Prints the
// ratio of the two.
#include <benchmark/benchmark.h>

#include "bench/ratioreporter.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/stddate.h"
#include "rules/exprval.h"
#include "rules/manclass.h"

namespace {

// 200 statements, with kinds spread by k % 6: kinds 0 and 1 get 34 each and kinds 2 to 5 get 33
// each.
constexpr int kStatements = 200;
constexpr int kDays = 36500;
const vdn::TPackedDate kFirstDay = vdn::packDate(1, 1, 2000);

// The simulation's weather: deterministic, varying from day to day.
double rainOn(int dayIndex) { return std::fmod(dayIndex * 7.3, 23.0); }
// Rain lies in [0, 23) and temp in [10, 30). Day 10, for example, gives temp 10 + fmod(31, 20) =
// 21.
double tempOn(int dayIndex) { return 10.0 + std::fmod(dayIndex * 3.1, 20.0); }

const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                               "jul", "aug", "sep", "oct", "nov", "dec"};

// Statement k of the script, by kind k % 6.
std::string statement(int k) {
  // The threshold is k % 20. Statement k = 14 is kind 2 and becomes "EACH 15-mar call add x = temp
  // * 2", since 1 + 14 % 28 = 15 and kMonths[14 % 12] is "mar".
  const std::string c = std::to_string(k % 20);
  switch (k % 6) {
    case 0:
      return "IF rain > " + c + " { total = total + " + c + " }";
    case 1:
      // Every third day from the start, i runs from 1 to 3 and each value is added to count.
      return "FROM START REPEAT 3 DAYS FOR i = 1 TO 3 { count = count + i }";
    case 2:
      return "EACH " + std::to_string(1 + k % 28) + "-" + kMonths[k % 12] +
             " call add x = temp * 2";
    case 3:
      // Repeats weekly within the window from 1 November to 31 January.
      return "FROM 1/11 TO 31/1 REPEAT 7 DAYS IF temp < 15 { total = total - 1 }";
    case 4:
      return "FROM 1/1/2001 TO 31/12/2001 IF temp > 25 { count = count + 1 }";
    default:
      return "ON START sow amount = rain";
  }
}

// The header declares i, count and total, plus the subroutine add, which every kind-2 statement
// calls.
std::string script() {
  std::string s =
      "DEFINE INTEGER i; count\nDEFINE REAL total\nSUBROUTINE add (x: real)\n{ total = total + x "
      "}\n";
  for (int k = 0; k < kStatements; ++k) s += statement(k) + "\n";
  return s;
}

void BM_RuleManager(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration parses the script afresh, so building the manager is part of the timed work.
    vdn::TManagementScript text(script());
    vdn::TRuleManager m(text, kFirstDay);
    vdn::TExpressionValue rain("rain", vdn::btyDouble);
    vdn::TExpressionValue temp("temp", vdn::btyDouble);
    vdn::TPackedDate day = kFirstDay;
    for (int d = 0; d < kDays; ++d) {
      rain.setValue(rainOn(d));
      temp.setValue(tempOn(d));
      // Cleared every day so that the new rain and temp values are supplied when the manager asks
      // for them.
      m.clearExternalVariables();
      m.Commence(day);
      // Runs until rsNoAction. A request is answered with rain by name and with temp for any other
      // name, an event is taken and processing starts again on the same day, and any other state
      // simply processes again.
      vdn::TRuleState st = m.Process(false);
      while (st != vdn::rsNoAction) {
        if (st == vdn::rsVarReqd) {
          m.setRequiredValue(m.sRequiredValueName() == "rain" ? rain : temp);
        } else if (st == vdn::rsEvent) {
          benchmark::DoNotOptimize(m.getCurrEvent());
          m.Commence(day);
        }
        st = m.Process(false);
      }
      vdn::stepDay(day);
    }
    // Reads total so that the day loop's work is used.
    benchmark::DoNotOptimize(m.getGlobalVar("total")->asDouble());
  }
}
BENCHMARK(BM_RuleManager)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same work without the interpreter: each day, the conditions and assignments of the
// statements due that day, evaluated as expressions over one name space.
void BM_DirectExpressions(benchmark::State& state) {
  for (auto _ : state) {
    vdn::TNameSpace ns;
    // Every variable the statements use is declared in the bottom list, with a text initial value.
    vdn::TValueList& vars = *ns.Bottom();
    vars.Add("rain", "0.0");
    vars.Add("temp", "0.0");
    vars.Add("total", "0.0");
    vars.Add("count", "0");
    vars.Add("i", "0");
    vars.Add("x", "0.0");
    struct Stmt {
      int kind;
      int day, month;
      std::unique_ptr<vdn::TExpression> cond, value, target;
    };
    std::vector<Stmt> stmts;
    for (int k = 0; k < kStatements; ++k) {
      // The day and month come from the same k as in statement(k). For k = 14 they are 15 and 3,
      // the "15-mar" of that EACH statement.
      Stmt s{k % 6, 1 + k % 28, 1 + k % 12, nullptr, nullptr, nullptr};
      const std::string c = std::to_string(k % 20);
      switch (s.kind) {
        case 0:
          s.cond = std::make_unique<vdn::TExpression>("rain > " + c, &ns);
          s.value = std::make_unique<vdn::TExpression>("total + " + c, &ns);
          s.target = std::make_unique<vdn::TExpression>("total", &ns);
          break;
        case 1:
          s.value = std::make_unique<vdn::TExpression>("count + i", &ns);
          s.target = std::make_unique<vdn::TExpression>("count", &ns);
          break;
        case 2:
          s.cond = std::make_unique<vdn::TExpression>("temp * 2", &ns);
          s.value = std::make_unique<vdn::TExpression>("total + x", &ns);
          s.target = std::make_unique<vdn::TExpression>("total", &ns);
          break;
        case 3:
          s.cond = std::make_unique<vdn::TExpression>("temp < 15", &ns);
          s.value = std::make_unique<vdn::TExpression>("total - 1", &ns);
          s.target = std::make_unique<vdn::TExpression>("total", &ns);
          break;
        case 4:
          s.cond = std::make_unique<vdn::TExpression>("temp > 25", &ns);
          s.value = std::make_unique<vdn::TExpression>("count + 1", &ns);
          s.target = std::make_unique<vdn::TExpression>("count", &ns);
          break;
        default:
          s.value = std::make_unique<vdn::TExpression>("rain", &ns);
          break;
      }
      stmts.push_back(std::move(s));
    }
    // Evaluates the value, then the target, and copies the value into the target's variable.
    auto assign = [](Stmt& s) {
      s.value->Evaluate();
      s.target->Evaluate();
      s.target->Value()->setValue(s.value->Value());
    };
    vdn::TTypedValue* rain = vars.byName("rain");
    vdn::TTypedValue* temp = vars.byName("temp");
    vdn::TTypedValue* index = vars.byName("i");
    vdn::TTypedValue* x = vars.byName("x");
    vdn::TPackedDate day = kFirstDay;
    for (int d = 0; d < kDays; ++d) {
      rain->setValue(rainOn(d));
      temp->setValue(tempOn(d));
      const int dd = vdn::packedDay(day), mm = vdn::packedMonth(day), yy = vdn::packedYear(day);
      // The window runs from 1 November to 31 January, and windowYear is the year it opened, so
      // January falls in the previous year's window.
      const int windowYear = mm >= 11 ? yy : yy - 1;
      const bool inWindow = mm >= 11 || mm == 1;
      // Weekly days are multiples of 7 days from the window's 1 November. 15 Nov is 14 days on and
      // counts; 5 Jan 2001 is 65 days on, 65 % 7 = 2, and does not.
      const bool weekly = inWindow && vdn::dateDiff(vdn::packDate(1, 11, windowYear), day) % 7 == 0;
      for (Stmt& s : stmts) {
        switch (s.kind) {
          case 0:
            s.cond->Evaluate();
            if (s.cond->Value()->asBoolean()) assign(s);
            break;
          case 1:
            // On days 0, 3, 6 and so on, i takes the values 1 to 3 and the sum is assigned once
            // for each.
            if (d % 3 == 0)
              for (int i = 1; i <= 3; ++i) {
                index->setValue(std::int64_t{i});
                assign(s);
              }
            break;
          case 2:
            // The condition expression temp * 2 becomes the argument x, which is then added to
            // total, on that statement's day and month only.
            if (dd == s.day && mm == s.month) {
              s.cond->Evaluate();
              x->setValue(s.cond->Value());
              assign(s);
            }
            break;
          case 3:
            if (weekly) {
              s.cond->Evaluate();
              if (s.cond->Value()->asBoolean()) assign(s);
            }
            break;
          case 4:
            // Only on the days of 2001.
            if (yy == 2001) {
              s.cond->Evaluate();
              if (s.cond->Value()->asBoolean()) assign(s);
            }
            break;
          default:
            // Only on the first day, where the value is evaluated without being assigned to
            // anything.
            if (d == 0) s.value->Evaluate();
            break;
        }
      }
      vdn::stepDay(day);
    }
    // Reads total so that the day loop's work is used.
    benchmark::DoNotOptimize(vars.byName("total")->asDouble());
  }
}
BENCHMARK(BM_DirectExpressions)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  vdn::bench::initializeRepeated(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vdn::bench::RatioReporter reporter;
  vdn::bench::runInterleaved(reporter);
  benchmark::Shutdown();
  // The ratio is looked up by the names that include the "/iterations:3" suffix.
  vdn::bench::printRatio(reporter, "BM_RuleManager/iterations:3",
                         "BM_DirectExpressions/iterations:3");
  return 0;
}
