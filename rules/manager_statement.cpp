/*
 * Builds and steps the schedule of one rule statement. The constructor reads the date header, sets
 * the first EventDay on or after FirstDay and hands the rest of the text to parseRule. A dated
 * statement ends once EventDay passes RptUntil. A day-month statement repeats in yearly windows
 * laid on FWindowStart to FWindowEnd, with Restart holding the next window's first day. Reschedule
 * advances EventDay by RptIntvl inside the window and calls nextWindow to move all three dates on
 * one year.
 */
#include "rules/manager_statement.h"

#include "core/stdstrng.h"
#include "rules/exprval.h"

namespace vdn {

namespace {

// A day-month date laid on a year; 29 February becomes 28 February where the year lacks it.
TPackedDate inYear(TPackedDate dayMonth, int year) {
  const int month = packedMonth(dayMonth);
  int day = packedDay(dayMonth);
  const int last = daysInMonth(month, year);
  if (day > last) day = last;
  return packDate(day, month, year);
}

// Year 0 marks a day-month date without a year.
bool hasYear(TPackedDate d) { return packedYear(d) != 0; }

}  // namespace

TRuleStatement::TRuleStatement(TNameSpace* nameSpace, TManagementScript& Script,
                               TPackedDate FirstDay) {
  int line = 0;
  std::string text = Script.NextLine("", true, line);
  FScriptLine = line;

  // ON and EACH give a one-day window (RptUntil equals EventDay); ON needs a full date, EACH one
  // without a year.
  if (matchToken(text, "ON")) {
    if (matchToken(text, "START")) {
      EventDay = FirstDay;
    } else {
      TPackedDate d = 0;
      if (!tokenToDate(text, d) || !hasYear(d)) raiseError("d-m-y expected after ON");
      if (d < FirstDay) raiseError("date given after ON must be on or after the start date");
      EventDay = d;
    }
    RptUntil = EventDay;
  } else if (matchToken(text, "EACH")) {
    TPackedDate d = 0;
    if (!tokenToDate(text, d) || hasYear(d)) raiseError("d-m expected after EACH");
    EventDay = d;
    RptUntil = EventDay;
  } else if (matchToken(text, "FROM")) {
    if (matchToken(text, "START")) {
      EventDay = FirstDay;
    } else {
      TPackedDate d = 0;
      if (!tokenToDate(text, d)) raiseError("d-m-y or d-m expected afer FROM");
      if (hasYear(d) && d < FirstDay)
        raiseError("date (d-m-y) given after FROM must be on or after the start date");
      EventDay = d;
      // TO must match the FROM date's kind; without TO, a dated FROM runs until FAR_FUTURE_DATE.
      if (matchToken(text, "TO")) {
        TPackedDate until = 0;
        if (!tokenToDate(text, until) || hasYear(until) != hasYear(d))
          raiseError("FROM and TO dates must be of same type");
        // This one message goes without the line.
        if (hasYear(d) && until < d) throw RuleScriptError("Dates given in FROM are out of order");
        RptUntil = until;
      } else if (!hasYear(d)) {
        raiseError("FROM d-m must have TO as well");
      }
    }
    if (matchToken(text, "REPEAT")) {
      constexpr const char* kSyntax = "syntax is REPEAT # DAYS|MONTHS|YEARS";
      std::int16_t n = 0;
      // A count below 1 would never move the statement on.
      if (!tokenToInt(text, n) || n < 1) raiseError(kSyntax);
      RptIntvl.Number = n;
      if (matchToken(text, "DAYS"))
        RptIntvl.Block = tiDays;
      else if (matchToken(text, "MONTHS"))
        RptIntvl.Block = tiMonths;
      else if (matchToken(text, "YEARS"))
        RptIntvl.Block = tiYears;
      else
        raiseError(kSyntax);
    }
  } else {
    // With no header the rule runs every day from the first simulated day, since RptUntil keeps
    // FAR_FUTURE_DATE and the interval defaults to one day.
    EventDay = FirstDay;
  }

  if (hasYear(EventDay)) {
    // A dated statement has no later window.
    Restart = FAR_FUTURE_DATE;
  } else {
    FWindowStart = EventDay;
    FWindowEnd = RptUntil;
    const int firstYear = packedYear(FirstDay);
    // Example: FirstDay 15-3-2020 with FROM 1-11 TO 31-1. The end 31-1-2020 is past, so RptUntil
    // is 31-1-2021; 1-11-2021 falls after that, so the window starts on 1-11-2020, EventDay is
    // 1-11-2020 and Restart is 1-11-2021.
    RptUntil = inYear(FWindowEnd, firstYear);
    if (RptUntil < FirstDay) RptUntil = inYear(FWindowEnd, firstYear + 1);
    TPackedDate start = inYear(FWindowStart, packedYear(RptUntil));
    if (start > RptUntil) start = inYear(FWindowStart, packedYear(RptUntil) - 1);
    EventDay = start;
    while (EventDay < FirstDay) EventDay = advanceByInterval(EventDay, RptIntvl);
    // Restart becomes the first window start after EventDay.
    Restart = start;
    while (Restart <= EventDay) Restart = inYear(FWindowStart, packedYear(Restart) + 1);
  }

  Script.ReplaceLine(text, line);
  // RuleScriptError messages pass unchanged; other failures get the header's line.
  try {
    TheRule = parseRule(Script, nameSpace);
  } catch (const RuleScriptError&) {
    throw;  // names its line already
  } catch (const std::exception& e) {
    throw RuleScriptError("Line " + std::to_string(line) + ": " + e.what());
  }
}

TRuleStatement::~TRuleStatement() = default;

void TRuleStatement::raiseError(const std::string& reason) const {
  throw RuleScriptError("Error at line " + std::to_string(FScriptLine) + ": " + reason);
}

// Number counts units of Block; tiDays, and any other value, shifts by days.
TPackedDate TRuleStatement::advanceByInterval(TPackedDate date, TimeInterval interval) {
  switch (interval.Block) {
    case tiMonths:
      return shiftDate(date, 0, interval.Number, 0);
    case tiYears:
      return shiftDate(date, 0, 0, interval.Number);
    default:
      return shiftDate(date, interval.Number, 0, 0);
  }
}

void TRuleStatement::nextWindow() {
  EventDay = Restart;
  RptUntil = inYear(FWindowEnd, packedYear(RptUntil) + 1);
  Restart = inYear(FWindowStart, packedYear(Restart) + 1);
}

void TRuleStatement::Reschedule() {
  // A finished statement stays finished.
  if (EventDay == FAR_FUTURE_DATE) return;
  const TPackedDate next = advanceByInterval(EventDay, RptIntvl);
  // Dates past the far future (or a year that no longer fits) end the statement.
  if (next <= EventDay || next > FAR_FUTURE_DATE) {
    EventDay = FAR_FUTURE_DATE;
    return;
  }
  EventDay = next;
  // Still within the current window.
  if (EventDay <= RptUntil) return;
  // Past the window of a dated statement, so it is done.
  if (Restart == FAR_FUTURE_DATE) {
    EventDay = FAR_FUTURE_DATE;
    return;
  }
  nextWindow();
  // A window beyond the year 29999 ends the statement.
  if (EventDay > FAR_FUTURE_DATE || packedYear(EventDay) > 29999) EventDay = FAR_FUTURE_DATE;
}

}  // namespace vdn
