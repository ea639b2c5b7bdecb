// The time server in whole runs through prot.so: the ticks it publishes, its properties, the
// end of the run and its initialisation errors. A raw test component "watch" notes each tick
// (start and end day) and the property values it reads.
#include "standins/engine/tests/enginetestutil.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <utility>
#include <vector>

namespace vdn::enginetest {
namespace {

constexpr int JAN_1_2000 = 2451545;  // day number of 1 January 2000
constexpr int JAN_31_2001 = JAN_1_2000 + 366 + 30;
constexpr int32_t THOROLAN_TICK = 2;  // the clock's registration of its tick

class HorolanTest : public ::testing::Test {
 protected:
  // One run of clock, sequencer and watch; the watch's tick notes as (start, end) days.
  std::vector<std::pair<int, int>> ticks(const std::string& clock, int& status) {
    std::remove(notes.c_str());
    const std::string sdml =
        simulationDocument(clock + sequencerComponent({{"clock.update_time", 1}}) +
                           rawComponent("watch", notes, "sub 1 tick"));
    status = prot.run(sdml, errors).status;
    std::vector<std::pair<int, int>> out;
    for (const auto& n : matching(notesOf(notes, "watch"), "event e=1 ")) {
      int start = 0, end = 0;
      std::sscanf(n.c_str(), "event e=1 from=%*d v=%d end=%d", &start, &end);
      out.emplace_back(start, end);
    }
    return out;
  }

  TempDir dir;
  std::string notes = dir.file("notes.txt");
  std::string errors = dir.file("errors.log");
  Prot prot;
};

TEST_F(HorolanTest, TicksOfEachStepUntilTheFinishDayIsSimulated) {
  const int S = JAN_1_2000, M = JAN_31_2001;
  struct Case {
    const char* what;
    std::string clock;
    std::vector<std::pair<int, int>> expected;
  } cases[] = {
      {"three days",
       clockComponent("2000/01/01", "2000/01/03"),
       {{S, S}, {S, S + 1}, {S + 1, S + 2}, {S + 2, S + 3}}},
      {"start is finish", clockComponent("2000/01/01", "2000/01/01"), {{S, S}, {S, S + 1}}},
      {"two-day steps",
       clockComponent("2000/01/01", "2000/01/04", "2"),
       {{S, S}, {S, S + 2}, {S + 2, S + 4}, {S + 4, S + 6}}},
      {"months from 31 January",
       clockComponent("2001/01/31", "2001/03/01", "1", " Month "),
       {{M, M}, {M, M + 28}, {M + 28, M + 56}, {M + 56, M + 87}}},
  };
  for (const auto& c : cases) {
    int status = -1;
    EXPECT_EQ(ticks(c.clock, status), c.expected) << c.what;
    EXPECT_EQ(status, PROT_FINISHED) << c.what;
  }
}

// Steps shorter than a day: a step whose start day or end day changes alone ticks with the
// days of its own start and end.
TEST_F(HorolanTest, StepsOfHoursTickWithTheDaysOfTheirStartAndEnd) {
  const int S = JAN_1_2000;
  struct Case {
    const char* what;
    std::string clock;
    std::vector<std::pair<int, int>> expected;
  } cases[] = {
      {"nine-hour steps", clockComponent("2000/01/01", "2000/01/02", "9", "hour"),
       {{S, S}, {S, S}, {S, S}, {S, S + 1}, {S + 1, S + 1}}},
      {"twelve-hour steps", clockComponent("2000/01/01", "2000/01/02", "12", "hour"),
       {{S, S}, {S, S}, {S, S + 1}, {S + 1, S + 1}}},
  };
  for (const auto& c : cases) {
    int status = -1;
    EXPECT_EQ(ticks(c.clock, status), c.expected) << c.what;
    EXPECT_EQ(status, PROT_FINISHED) << c.what;
  }
}

// The calendar day number of a date: the Julian calendar before 15 October 1582, the Gregorian
// from then on.
int calendarDayNumber(int y, int m, int d) {
  const int a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
  const int julian = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - 32083;
  const bool gregorian = y > 1582 || (y == 1582 && (m > 10 || (m == 10 && d >= 15)));
  return gregorian ? julian - yy / 100 + yy / 400 + 38 : julian;
}

struct CalendarDay {
  int year, month, day, dayOfYear;
  bool operator==(const CalendarDay&) const = default;
};

CalendarDay calendarOf(int dayNo) {
  int y, m, d;
  if (dayNo >= 2299161) {
    int l = dayNo + 68569;
    const int n = 4 * l / 146097;
    l -= (146097 * n + 3) / 4;
    const int i = 4000 * (l + 1) / 1461001;
    l = l - 1461 * i / 4 + 31;
    const int j = 80 * l / 2447;
    d = l - 2447 * j / 80;
    l = j / 11;
    m = j + 2 - 12 * l;
    y = 100 * (n - 49) + i + l;
  } else {
    const int c = dayNo + 32082, dd = (4 * c + 3) / 1461, e = c - 1461 * dd / 4,
              mm = (5 * e + 2) / 153;
    d = e - (153 * mm + 2) / 5 + 1;
    m = mm + 3 - 12 * (mm / 10);
    y = dd - 4800 + mm / 10;
  }
  return {y, m, d, dayNo - calendarDayNumber(y, 1, 1) + 1};
}

// Each tick's day, day_no, month and year as the calendar has them: day after day across month
// and year ends, leap and century years, the change of calendar in 1582, and hourly steps.
TEST_F(HorolanTest, EachStepReadsTheCalendarOfItsDay) {
  struct Case {
    std::string start, finish, step, unit;
  } const cases[] = {
      {"1899/12/20", "1901/03/10", "1", "day"},   {"1999/12/25", "2001/03/05", "1", "day"},
      {"1582/09/25", "1582/10/25", "1", "day"},   {"2000/02/27", "2000/03/02", "5", "hour"},
      {"2003/01/25", "2003/05/02", "3", "day"},
  };
  for (const Case& c : cases) {
    std::remove(notes.c_str());
    const std::string watch = rawComponent(
        "watch", notes,
        "sub 1 tick\ndriver 5 clock.day\ndriver 6 clock.day_no\ndriver 7 clock.month\n"
        "driver 8 clock.year\nat event1 request 5\nat event1 request 6\nat event1 request 7\n"
        "at event1 request 8");
    const std::string sdml = simulationDocument(clockComponent(c.start, c.finish, c.step, c.unit) +
                                                sequencerComponent({{"clock.update_time", 1}}) +
                                                watch);
    ASSERT_EQ(prot.run(sdml, errors).status, PROT_FINISHED) << c.start;
    int dayNo = 0, ticks = 0;
    std::vector<int> read;
    auto check = [&] {
      if (ticks == 0) return;
      const CalendarDay want = calendarOf(dayNo);
      ASSERT_EQ(read.size(), 4u) << c.start << " day " << dayNo;
      EXPECT_EQ((CalendarDay{read[3], read[2], read[1], read[0]}), want)
          << c.start << " day " << dayNo << ": " << want.day << "/" << want.month << "/"
          << want.year;
    };
    for (const std::string& n : notesOf(notes, "watch")) {
      int v = 0, d = 0;
      if (std::sscanf(n.c_str(), "event e=1 from=%*d v=%d", &v) == 1) {
        check();
        dayNo = v;
        ++ticks;
        read.clear();
      } else if (std::sscanf(n.c_str(), "value d=%d from=%*d v=%d", &d, &v) == 2) {
        read.push_back(v);
      }
    }
    check();
    EXPECT_GT(ticks, 5) << c.start;
  }
}

TEST_F(HorolanTest, PropertiesDescribeTheRunAndTheCurrentStep) {
  const std::string watch =
      rawComponent("watch", notes,
                   "sub 1 tick\nquiet 1\n"
                   "driver 1 clock.start\ndriver 2 clock.finish\ndriver 3 clock.timeunit\n"
                   "driver 4 clock.timestep\ndriver 5 clock.day\ndriver 6 clock.day_no\n"
                   "driver 7 clock.month\ndriver 8 clock.year\n"
                   "at event1 request 1\nat event1 request 2\nat event1 request 3\n"
                   "at event1 request 4\nat event1 request 5\nat event1 request 6\n"
                   "at event1 request 7\nat event1 request 8");
  const std::string sdml =
      simulationDocument(clockComponent("2000/01/31", "2000/02/01", "1", "DAY") +
                         sequencerComponent({{"clock.update_time", 1}}) + watch);
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
  auto values = matching(notesOf(notes, "watch"), "value");
  // Three ticks: 31 January (twice: the zero-length first and the real one), then 1 February.
  ASSERT_EQ(values.size(), 24u);
  const std::vector<std::string> last(values.end() - 8, values.end());
  EXPECT_EQ(last, (std::vector<std::string>{"value d=1 from=2 s=31/01/2000 00:00:0.00",
                                            "value d=2 from=2 s=01/02/2000 00:00:0.00",
                                            "value d=3 from=2 s=day", "value d=4 from=2 v=1",
                                            "value d=5 from=2 v=32", "value d=6 from=2 v=1",
                                            "value d=7 from=2 v=2", "value d=8 from=2 v=2000"}));
  EXPECT_EQ(values[4], "value d=5 from=2 v=31");
}

TEST_F(HorolanTest, TicksOfASubscriberThatComesAndGoesAreThoseOfOneThereAllAlong) {
  // The watch handles the day's "step" after the tick. With nobody subscribing the clock makes
  // no tick; one subscribing later gets the ticks of the days after, one leaving those before,
  // each as a subscriber from the start gets it. The run's date goes on either way.
  const std::string clock = clockComponent("2000/01/01", "2000/01/06");
  const auto run = [&](const std::string& watch, RunResult& r) {
    std::remove(notes.c_str());
    r = prot.run(simulationDocument(clock +
                                    sequencerComponent({{"clock.update_time", 1}, {"step", 2}}) +
                                    rawComponent("watch", notes, "sub 2 step\nquiet 2\n" + watch)),
                 errors);
    std::vector<std::string> out;
    for (const auto& n : matching(notesOf(notes, "watch"), "event e=1 "))
      out.push_back(n.substr(0, n.find(" type=")));
    return out;
  };
  RunResult r;
  const std::vector<std::string> all = run("sub 1 tick", r);
  ASSERT_EQ(r.status, PROT_FINISHED);
  // The zero-length tick at the start, then one a day.
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[3], "event e=1 from=2 v=" + std::to_string(JAN_1_2000 + 2) +
                        " end=" + std::to_string(JAN_1_2000 + 3) + " ack=0");
  struct Case {
    const char* what;
    const char* watch;
    std::size_t from, to;  // of the ticks a subscriber from the start gets
  } cases[] = {
      {"no subscriber", "", 0, 0},
      {"subscriber from the second day", "at event2#2 register sub 1 tick", 3, 7},
      {"subscriber gone after the second day", "sub 1 tick\nat event2#2 deregister 6 1", 0, 3},
      {"subscriber for the third and fourth day",
       "at event2#2 register sub 1 tick\nat event2#4 deregister 6 1", 3, 5},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> got = run(c.watch, r);
    EXPECT_EQ(r.status, PROT_FINISHED) << c.what;
    EXPECT_EQ(got, std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(c.from),
                                            all.begin() + static_cast<std::ptrdiff_t>(c.to)))
        << c.what;
    EXPECT_DOUBLE_EQ(r.lastDate, JAN_1_2000 + 5 - 0.5) << c.what;  // 6 January
    EXPECT_EQ(readFile(errors), "") << c.what;
  }
}

TEST(HorolanLibrary, ATickNobodyHearsIsGivenUpWithTheStartOfItsStep) {
  // Through the library's exports, with an engine stand-in by which nobody hears the tick on
  // some steps: those ticks are not sent but given up with the start of their step (day,
  // seconds, part of a second, as the record's block begins); the others are sent whole.
  test::RecordingEngine engine;
  engine.giveUpUnheard(true);
  test::ComponentLibrary lib(std::string(VDN_BIN_DIR) + "/Horolan.so");
  void* inst = nullptr;
  char type[33] = {}, author[33] = {}, version[33] = {};
  ASSERT_EQ(lib.createInstance(engine.wrapperID(), &inst, type, author, version), 1);
  const std::string element = clockComponent("2000/01/01", "2000/01/08");
  const auto heard = [](int step) { return step % 3 == 1; };  // step 0: the stage-2 tick
  const auto int32At = [](const std::vector<uint8_t>& b, std::size_t at) {
    int32_t v = -1;
    if (b.size() >= at + 4) std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  for (int step = 0; step <= 7; ++step) {
    engine.sent.clear();
    engine.givenUp.clear();
    engine.unheardEvents.assign(heard(step) ? 0 : 1, THOROLAN_TICK);
    if (step == 0) {
      lib.onInitialise(inst, 1, 5, 11, 1, "clock", element.c_str());
      engine.sent.clear();
      lib.onInitialise(inst, 1, 5, 12, 2, "clock", element.c_str());
    } else {
      const uint32_t id = 1, msgID = 100 + static_cast<uint32_t>(step), size = 0;
      lib.onEvent(inst, 1, 3, &id, &msgID, 0, "<type/>", nullptr, &size);
    }
    // The step's start and end days: the first tick has no length.
    const int start = JAN_1_2000 + (step == 0 ? 0 : step - 1), end = JAN_1_2000 + step;
    std::vector<test::Msg> ticks;
    for (const test::Msg& m : engine.ofKind(18))
      if (m.p1 == THOROLAN_TICK) ticks.push_back(m);
    if (heard(step)) {
      EXPECT_TRUE(engine.givenUp.empty()) << step;
      ASSERT_EQ(ticks.size(), 1u) << step;
      ASSERT_EQ(ticks[0].value.size(), 32u) << step;
      EXPECT_EQ(int32At(ticks[0].value, 0), start) << step;
      EXPECT_EQ(int32At(ticks[0].value, 16), end) << step;
    } else {
      EXPECT_TRUE(ticks.empty()) << step;
      ASSERT_EQ(engine.givenUp.size(), 1u) << step;
      EXPECT_EQ(engine.givenUp[0].first, THOROLAN_TICK);
      std::vector<uint8_t> want(16, 0);
      std::memcpy(want.data(), &start, 4);
      EXPECT_EQ(engine.givenUp[0].second, want) << step;
    }
  }
  lib.deleteInstance(&inst);
}

TEST_F(HorolanTest, ClockExampleRunsThroughTheEngineEntryPoints) {
  const RunResult r = prot.run(readFile(VDN_EXAMPLES "/clock.sdml"), errors);
  EXPECT_EQ(r.status, PROT_FINISHED);
  // The last tick starts on 3 January 2000, midnight.
  EXPECT_DOUBLE_EQ(r.lastDate, JAN_1_2000 + 2 - 0.5);
  for (double d : r.dates) EXPECT_GE(d, JAN_1_2000 - 0.5);
  EXPECT_EQ(readFile(errors), "");
#ifndef __SANITIZE_THREAD__
  // Every library the run opened is closed again (the thread sanitizer keeps them mapped).
  EXPECT_FALSE(libraryLoaded("/Horolan.so"));
  EXPECT_FALSE(libraryLoaded("/sequencer.so"));
  EXPECT_FALSE(libraryLoaded("/tlwrapper.so"));
#endif
}

TEST_F(HorolanTest, StatusStaysZeroWhileTheDateAdvances) {
  // Long enough for the poll to see the run going; on a loaded machine a run may end before
  // the poll has seen two of its dates, so it is run again until one has been seen going.
  const std::string sdml = simulationDocument(clockComponent("1900/01/01", "2099/12/31") +
                                              sequencerComponent({{"clock.update_time", 1}}));
  RunResult r;
  for (int attempt = 0; attempt < 50 && r.dates.size() < 2; ++attempt) {
    r = prot.run(sdml, errors);
    ASSERT_EQ(r.status, PROT_FINISHED);
    EXPECT_DOUBLE_EQ(r.lastDate, JAN_1_2000 + 36524 - 0.5);  // 31 December 2099
  }
  ASSERT_GE(r.dates.size(), 2u);
  for (std::size_t i = 1; i < r.dates.size(); ++i) EXPECT_GT(r.dates[i], r.dates[i - 1]);
}

TEST_F(HorolanTest, TracePeriodFollowsTheDateOfTheTicks) {
  const std::string sdml = simulationDocument(clockComponent("2000/01/01", "2000/01/04") +
                                              sequencerComponent({{"clock.update_time", 1}}));
  struct Case {
    double start, end;
    std::vector<std::string> dates;  // of the trace lines, in order, without repeats
  } cases[] = {
      {JAN_1_2000 + 0.5, JAN_1_2000 + 1.0, {"2000/01/02"}},
      {JAN_1_2000 + 1.5, 0, {"2000/01/03", "2000/01/04"}},
      {0, JAN_1_2000 - 0.5, {"-", "2000/01/01"}},  // set-up (no date yet) and the first day
  };
  for (const auto& c : cases) {
    const std::string traceFile = dir.file("trace.log");
    EXPECT_EQ(prot.run(sdml, errors, traceFile, false, 0, c.start, c.end).status, PROT_FINISHED);
    std::vector<std::string> dates;
    for (const auto& l : lines(readFile(traceFile))) {
      const std::string d = l.substr(0, l.find(' '));
      if (dates.empty() || dates.back() != d) dates.push_back(d);
    }
    EXPECT_EQ(dates, c.dates) << c.start << " " << c.end;
  }
}

TEST_F(HorolanTest, AStepBeyondTheYear9999EndsTheRunWithAFatalError) {
  struct Case {
    std::string clock;
    std::size_t ticks;  // published before the step that cannot be represented
  } cases[] = {
      {clockComponent("2000/01/01", "2000/01/05", "10000", "year"), 2},
      {clockComponent("9999/12/30", "9999/12/31", "1", "day"),
       3},  // the last day still runs to its end
      {clockComponent("9999/12/01", "9999/12/31", "3", "month"), 2},
  };
  for (const auto& c : cases) {
    int status = -1;
    EXPECT_EQ(ticks(c.clock, status).size(), c.ticks) << c.clock;
    if (c.ticks == 3) {
      EXPECT_EQ(status, PROT_FINISHED) << c.clock;
      continue;
    }
    EXPECT_EQ(status, PROT_FATAL) << c.clock;
    EXPECT_NE(readFile(errors).find("after 31/12/9999: the simulation cannot go on"),
              std::string::npos)
        << readFile(errors);
  }
}

TEST_F(HorolanTest, BadInitValuesEndTheRunWithAFatalError) {
  struct Case {
    std::string clock;
    std::string text;
  } cases[] = {
      {clockComponent("2000/01/01", ""), "Horolan: Start and finish dates must be given"},
      {clockComponent("2000/01/01", "2000/01/05", "0"),
       "Horolan: The time step must be 1 or more (timestep is 0)"},
      {clockComponent("2000/01/01", "2000/01/05", "-3"),
       "Horolan: The time step must be 1 or more (timestep is -3)"},
      {clockComponent("2001/02/29", "2001/03/05"), "Invalid day in date string 29"},
      {clockComponent("2001/13/01", "2001/03/05"), "Invalid month in date string 13"},
      {clockComponent("2000/01/01", " "),
       "Horolan: Start and finish dates must be given (finish is empty)"},
      {clockComponent("2000/01/01", "2000/01/05", "1", "fortnight"),
       "Horolan: Unknown time unit \"fortnight\""},
      {clockComponent("2000/01/01", "2000/01/05", "1", "weeks"),
       "Horolan: Unknown time unit \"weeks\""},
      // Ended at once, before its first day, the run would simulate nothing.
      {clockComponent("2000/01/02", "2000/01/01"),
       "Horolan: The start 02/01/2000 is after the finish 01/01/2000: there is nothing to "
       "simulate"},
      {clockComponent("2000/01/01", "2000/01/05", "2147483647"),
       "Horolan: The time step of 2147483647 day(s) passes the finish 05/01/2000 by more than "
       "any date can hold"},
      {clockComponent("2000/01/01", "2000/01/05", "2147483647", "year"),
       "Horolan: The time step of 2147483647 year(s) passes the finish"},
  };
  for (const auto& c : cases) {
    int status = -1;
    EXPECT_TRUE(ticks(c.clock, status).empty()) << c.text;
    EXPECT_EQ(status, PROT_FATAL) << c.text;
    const std::string log = readFile(errors);
    EXPECT_NE(log.find("Fatal error from clock:\n[clock] " + c.text), std::string::npos) << log;
    EXPECT_NE(log.find("Error in doInitialise() at stage 1"), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace vdn::enginetest
