/*
 * Tests scheduled rule statements: a date header (ON, EACH, FROM ... TO ... REPEAT, or none)
 * followed by a rule, parsed against a start day. runDays reads EventDay and calls Reschedule
 * again and again to list the days a statement runs on. It adds "end" once the statement reports
 * it is finished. Refused headers are checked by their exact ExpressionError message, and
 * advanceByInterval is checked directly for steps of days, months and years.
 */
#include "rules/manager_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stddate.h"
#include "rules/exprval.h"

namespace vdn {
namespace {

// Day without a leading zero, short month name and four-digit year, e.g. 1 Jul 2000.
std::string dateText(TPackedDate d) { return formatPackedDate(d, "D mmm YYYY"); }

// The first `runs` days the statement runs on, then "end" when it is finished by then.
std::vector<std::string> runDays(TRuleStatement& st, int runs) {
  std::vector<std::string> out;
  for (int i = 0; i < runs && !st.isFinished(); ++i) {
    // EventDay is the next day the statement runs on. Reschedule moves it to the following one or
    // finishes the statement.
    out.push_back(dateText(st.EventDay));
    st.Reschedule();
  }
  if (st.isFinished()) out.push_back("end");
  return out;
}

// header is the full statement text, and firstDay the start day the constructor gets.
struct ScheduleCase {
  const char* header;
  TPackedDate firstDay;
  int runs;
  std::vector<std::string> days;  // or, with one entry beginning "Error"/"Line", the message
};

TEST(ScheduledStatements, Windows) {
  const TPackedDate jul1 = packDate(1, 7, 2000);
  // A window given as d-m repeats each year. FROM 1/11 TO 31/1 REPEAT 7 DAYS runs weekly through
  // 31 Jan and then moves to 1 Nov of the next year. Without REPEAT, a window runs daily. Starting
  // inside a window, on 15 Dec, runs at once. A window with full dates, or an ON date, ends after
  // its last day. Monthly steps from 31 Jan give 28 Feb and then 28 Mar, since each step starts
  // from the day before.
  const ScheduleCase cases[] = {
      {"ON 15/7/2000 sow", jul1, 3, {"15 Jul 2000", "end"}},
      {"ON START sow", jul1, 3, {"1 Jul 2000", "end"}},
      {"ON 1-jul-2000 sow", jul1, 3, {"1 Jul 2000", "end"}},
      {"EACH 1-jan sow", jul1, 3, {"1 Jan 2001", "1 Jan 2002", "1 Jan 2003"}},
      {"EACH 1-jul sow", jul1, 2, {"1 Jul 2000", "1 Jul 2001"}},
      {"FROM 1/11 TO 31/1 REPEAT 7 DAYS sow",
       jul1,
       15,
       {"1 Nov 2000", "8 Nov 2000", "15 Nov 2000", "22 Nov 2000", "29 Nov 2000", "6 Dec 2000",
        "13 Dec 2000", "20 Dec 2000", "27 Dec 2000", "3 Jan 2001", "10 Jan 2001", "17 Jan 2001",
        "24 Jan 2001", "31 Jan 2001", "1 Nov 2001"}},
      {"FROM 1/11 TO 31/1 sow", packDate(15, 12, 2000), 2, {"15 Dec 2000", "16 Dec 2000"}},
      {"FROM 1/11 TO 3/11 sow", jul1, 4, {"1 Nov 2000", "2 Nov 2000", "3 Nov 2000", "1 Nov 2001"}},
      {"FROM START REPEAT 1 MONTHS sow", jul1, 3, {"1 Jul 2000", "1 Aug 2000", "1 Sep 2000"}},
      {"FROM START REPEAT 2 YEARS sow", jul1, 2, {"1 Jul 2000", "1 Jul 2002"}},
      {"FROM 1/7/2000 TO 3/7/2000 sow", jul1, 5, {"1 Jul 2000", "2 Jul 2000", "3 Jul 2000", "end"}},
      {"FROM 5/7/2000 TO 20/7/2000 REPEAT 1 YEARS sow", jul1, 3, {"5 Jul 2000", "end"}},
      {"FROM 31/1/2001 TO 31/12/2001 REPEAT 1 MONTHS sow",
       packDate(1, 1, 2001),
       3,
       {"31 Jan 2001", "28 Feb 2001", "28 Mar 2001"}},
      {"FROM 2/7/2000 sow", jul1, 2, {"2 Jul 2000", "3 Jul 2000"}},
      {"sow", jul1, 3, {"1 Jul 2000", "2 Jul 2000", "3 Jul 2000"}},
      // 29 February stands for 28 February in the years without it.
      {"EACH 29-feb sow",
       packDate(1, 1, 2001),
       4,
       {"28 Feb 2001", "28 Feb 2002", "28 Feb 2003", "29 Feb 2004"}},
      {"FROM 29/2 TO 1/3 sow",
       packDate(1, 1, 2003),
       4,
       {"28 Feb 2003", "1 Mar 2003", "29 Feb 2004", "1 Mar 2004"}},
      // Refused headers.
      {"ON 15/6/2000 sow",
       jul1,
       1,
       {"Error at line 1: date given after ON must be on or after the start date"}},
      {"ON 15/7 sow", jul1, 1, {"Error at line 1: d-m-y expected after ON"}},
      {"ON sow", jul1, 1, {"Error at line 1: d-m-y expected after ON"}},
      {"EACH 1/1/2001 sow", jul1, 1, {"Error at line 1: d-m expected after EACH"}},
      {"EACH 31-apr sow", jul1, 1, {"Error at line 1: d-m expected after EACH"}},
      {"FROM sow", jul1, 1, {"Error at line 1: d-m-y or d-m expected afer FROM"}},
      {"FROM 1/6/2000 sow",
       jul1,
       1,
       {"Error at line 1: date (d-m-y) given after FROM must be on or after the start date"}},
      {"FROM 1/7/2000 TO 1/8 sow",
       jul1,
       1,
       {"Error at line 1: FROM and TO dates must be of same type"}},
      {"FROM 1/8 TO sow", jul1, 1, {"Error at line 1: FROM and TO dates must be of same type"}},
      {"FROM 1/1/2001 TO 1/1/2000 sow",
       jul1,
       1,
       {"Dates given in FROM are out of order"}},
      {"FROM 1/11 sow", jul1, 1, {"Error at line 1: FROM d-m must have TO as well"}},
      {"FROM START REPEAT 0 DAYS sow",
       jul1,
       1,
       {"Error at line 1: syntax is REPEAT # DAYS|MONTHS|YEARS"}},
      {"FROM START REPEAT -3 DAYS sow",
       jul1,
       1,
       {"Error at line 1: syntax is REPEAT # DAYS|MONTHS|YEARS"}},
      {"FROM START REPEAT 2 WEEKS sow",
       jul1,
       1,
       {"Error at line 1: syntax is REPEAT # DAYS|MONTHS|YEARS"}},
      {"FROM START REPEAT DAYS sow",
       jul1,
       1,
       {"Error at line 1: syntax is REPEAT # DAYS|MONTHS|YEARS"}},
      // Failures of the rule carry the statement's line once more.
      {"ON START sow x == 1", jul1, 1, {"Line 1: Error parsing expression \"= 1\""}},
      {"ON START FOR k = 1 TO 2 { sow }",
       jul1,
       1,
       {"Error at line 1: undefined index variable \"k\" in FOR statement"}},
  };
  for (const auto& c : cases) {
    TNameSpace ns;
    TManagementScript script(c.header);
    script.PreProcess();
    try {
      TRuleStatement st(&ns, script, c.firstDay);
      EXPECT_EQ(runDays(st, c.runs), c.days) << c.header;
      // A statement takes its whole header and the rule after it out of the script.
      EXPECT_EQ(script.Count(), 0) << c.header;
      EXPECT_NE(st.TheRule, nullptr) << c.header;
    } catch (const ExpressionError& e) {
      ASSERT_EQ(c.days.size(), 1u) << c.header << ": " << e.what();
      EXPECT_EQ(e.what(), c.days[0]) << c.header;
    }
  }
}

TEST(ScheduledStatements, RuleOnTheNextLines) {
  TNameSpace ns;
  TManagementScript script("FROM START REPEAT 1 MONTHS\n{ sow\nreap }\nharvest");
  script.PreProcess();
  TRuleStatement st(&ns, script, packDate(1, 7, 2000));
  EXPECT_NE(dynamic_cast<TListRule*>(st.TheRule.get()), nullptr);
  ASSERT_EQ(script.Count(), 1);
  EXPECT_EQ(script.Strings(0), "harvest");
  EXPECT_EQ(st.RptIntvl.Number, 1);
  EXPECT_EQ(st.RptIntvl.Block, tiMonths);
}

TEST(ScheduledStatements, AdvanceByInterval) {
  const struct {
    TPackedDate from;
    TimeInterval step;
    TPackedDate to;
  } cases[] = {
      {packDate(30, 12, 2000), {3, tiDays}, packDate(2, 1, 2001)},
      {packDate(31, 1, 2001), {1, tiMonths}, packDate(28, 2, 2001)},
      {packDate(15, 11, 2000), {3, tiMonths}, packDate(15, 2, 2001)},
      {packDate(1, 7, 2000), {10, tiYears}, packDate(1, 7, 2010)},
  };
  // 30 Dec plus 3 days crosses into 2 Jan of the next year, and one month from 31 Jan 2001 is
  // clamped to 28 Feb.
  for (const auto& c : cases)
    EXPECT_EQ(TRuleStatement::advanceByInterval(c.from, c.step), c.to) << dateText(c.from);
}

TEST(ScheduledStatements, EndsBeforeTheDateRangeRunsOut) {
  // Years beyond the far-future date cannot be written: the statement ends instead.
  TNameSpace ns;
  TManagementScript script("FROM START REPEAT 30000 YEARS sow");
  script.PreProcess();
  TRuleStatement st(&ns, script, packDate(1, 7, 2000));
  // Reschedule after the first day finishes the statement instead of moving to a day that cannot
  // be written.
  EXPECT_EQ(runDays(st, 5), (std::vector<std::string>{"1 Jul 2000", "end"}));
}

}  // namespace
}  // namespace vdn
