#include "components/timeserver/horolan.h"

#include "core/stdstrng.h"
#include "framework/dxlexports.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vdn {

namespace {

std::string dateText(const TTimeValue& t) {
  int yr = 0, mon = 0, day = 0, hr = 0, min = 0;
  double sec = 0;
  t.asDateTime(yr, mon, day, hr, min, sec);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, mon, yr);
  return buf;
}

// True when `length` steps of `unit` from `from` end beyond any day number a time can hold.
bool stepOverflows(const TTimeValue& from, int64_t length, TTimeUnit unit) {
  constexpr int64_t kSecsPerDay = 86400;
  constexpr int64_t kDayOfYear1 = 1721426;  // day number of 1 January of the year 1
  int64_t day = from.getDay();
  switch (unit) {
    case tuSecond:
    case tuMinute:
    case tuHour: {
      const int64_t mult = unit == tuSecond ? 1 : unit == tuMinute ? 60 : 3600;
      day += (from.getSec() + length * mult) / kSecsPerDay;
      break;
    }
    case tuDay:
      day += length;
      break;
    case tuMonth:
    case tuYear: {
      int yr = 0, mon = 0, d = 0, hr = 0, min = 0;
      double sec = 0;
      from.asDateTime(yr, mon, d, hr, min, sec);
      const int64_t months = int64_t{yr} * 12 + (mon - 1) + length * (unit == tuYear ? 12 : 1);
      day = kDayOfYear1 + (months / 12) * 366;
      break;
    }
  }
  return day > std::numeric_limits<int32_t>::max() - 1;
}

}  // namespace

THorolanInstance::THorolanInstance(void* pWrap)
    : TCropwellInstance(pWrap, "Time Server", "1.1", "Halvo Tarvell") {
  addProperty("start", P_START, true, false, true, "-", false, "string", "", "");
  addProperty("finish", P_FINISH, true, false, true, "-", false, "string", "", "");
  addProperty("timestep", P_TIMESTEP, true, false, true, "-", false, "integer4", "", "");
  addProperty("timeunit", P_TIMEUNIT, true, false, true, "-", false, "string", "", "");
  addProperty("time", P_TIME, true, false, false, "-", false, TIMESTEP_TYPE, "", "");
  addProperty("day", P_DAY, true, false, false, "-", false, "integer4", "", "");
  addProperty("day_no", P_DAY_NO, true, false, false, "-", false, "integer4", "", "");
  addProperty("month", P_MONTH, true, false, false, "-", false, "integer4", "", "");
  addProperty("year", P_YEAR, true, false, false, "-", false, "integer4", "", "");
  addEvent("update_time", E_UPDATE_TIME, ekSubscribedEvent, "", "", "", 0);
  defineEventState(E_UPDATE_TIME, 1, 1);
  defineEventTransition(E_UPDATE_TIME, 1, 0, -1);
  addEvent("tick", E_TICK, ekPublishedEvent, TIMESTEP_TYPE, "", "", 0);
}

void THorolanInstance::initProperty(int propertyID, TTypedValue& value) {
  const std::string text = value.asString();
  switch (propertyID) {
    case P_START:
    case P_FINISH:
      // An empty text has no parts to complain about: the date is simply not given.
      if (blanksTrimmedView(text).empty())
        throw ComponentError(std::string("Horolan: Start and finish dates must be given (") +
                             (propertyID == P_START ? "start" : "finish") + " is empty)");
      (propertyID == P_START ? FSimRange.Start() : FSimRange.Finish()).setFromAnsiDate(text);
      break;
    case P_TIMESTEP:
      FStepLength = static_cast<int32_t>(value.asInteger());
      break;
    case P_TIMEUNIT: {
      const std::string unit = asciiLowerCase(blanksTrimmedView(text));
      bool known = false;
      for (std::size_t i = 0; i < TIME_UNIT_NAMES.size(); ++i)
        if (unit == TIME_UNIT_NAMES[i]) {
          FStepUnit = static_cast<TTimeUnit>(i);
          known = true;
        }
      // Taking days for a unit nobody meant would run a wholly different simulation.
      if (!known)
        throw ComponentError("Horolan: Unknown time unit \"" + text +
                             "\" (the unit is one of second, minute, hour, day, month, year)");
      break;
    }
    default:
      throw ComponentError("Invalid ID code in initProperty");
  }
}

void THorolanInstance::Initialise(int iStage) {
  if (iStage == 1) {
    if (FSimRange.Start().getDay() == 0 || FSimRange.Finish().getDay() == 0)
      throw ComponentError("Horolan: Start and finish dates must be given");
    // A step of no length would never reach the completion time.
    if (FStepLength < 1)
      throw ComponentError("Horolan: The time step must be 1 or more (timestep is " +
                           std::to_string(FStepLength) + ")");
    // A start after the finish would end the run before its first day: nothing simulated.
    if (TTimeValue::GreaterThan(FSimRange.Start(), FSimRange.Finish()))
      throw ComponentError("Horolan: The start " + dateText(FSimRange.Start()) +
                           " is after the finish " + dateText(FSimRange.Finish()) +
                           ": there is nothing to simulate");
    if (stepOverflows(FSimRange.Finish(), FStepLength, FStepUnit))
      throw ComponentError("Horolan: The time step of " + std::to_string(FStepLength) + " " +
                           std::string(TIME_UNIT_NAMES[static_cast<std::size_t>(FStepUnit)]) +
                           "(s) passes the finish " + dateText(FSimRange.Finish()) +
                           " by more than any date can hold: no step of the run could end");
    FCompleteTime = FSimRange.Finish();
    FCompleteTime.advTime(FStepLength, FStepUnit);
    ++FStepCount;
    FDaysMoved = false;
    FCurrStep.setStart(FSimRange.Start());
    FCurrStep.setFinish(FSimRange.Start());
  } else if (iStage == 2) {
    publishTick();  // a step of zero length at the start date
  }
}

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Where the fields lie in a time step record's block.
constexpr std::size_t kStartDayAt = 0, kStartSecAt = 4, kStartPartAt = 8, kFinishDayAt = 16,
                      kFinishSecAt = 20, kFinishPartAt = 24;

template <class T>
void putAt(std::uint8_t* block, std::size_t at, T v) {
  std::memcpy(block + at, &v, sizeof v);
}

}  // namespace

inline void THorolanInstance::publishTick() {
  // With nobody subscribing the engine takes only the step's start, as the record's block
  // begins, for the run's date; the record waits for the next tick anybody is given (the kept
  // step then writes the fields that changed since).
  const TTimeValue& start = FCurrStep.Start();
  alignas(8) std::uint8_t clock[kFinishDayAt];
  putAt(clock, kStartDayAt, static_cast<std::int32_t>(start.getDay()));
  putAt(clock, kStartSecAt, static_cast<std::int32_t>(start.getSec()));
  putAt(clock, kStartPartAt, start.getSecPart());
  if (publicationUnheard(E_TICK, clock, sizeof clock)) return;
  sendTick();
}

void THorolanInstance::sendTick() {
  writeStepHeld(*getEventInfo(E_TICK), FTickKept);
  sendPublishEvent(E_TICK, false);
}

inline void THorolanInstance::writeDays(TimeKept& kept) const {
  const int startDay = FCurrStep.Start().getDay(), finishDay = FCurrStep.Finish().getDay();
  putAt(kept.startDayBytes, 0, static_cast<std::int32_t>(startDay));
  putAt(kept.finishDayBytes, 0, static_cast<std::int32_t>(finishDay));
  kept.startDay = startDay;
  kept.finishDay = finishDay;
  putAt(kept.block, kStartDayAt, static_cast<std::int32_t>(startDay));
  putAt(kept.block, kFinishDayAt, static_cast<std::int32_t>(finishDay));
  kept.writtenAt = FStepCount;
}

// The block is sent in place of one made from the value, but never held (heldRead stays 0): no
// held answer stands on it, so moving it moves no held-reads count.
template <class Info>
void THorolanInstance::holdBlock(Info& info, const TimeKept& kept) {
  info.heldBlock = kept.blockTrue ? kept.block : nullptr;
  if (kept.blockTrue) info.heldSize = STEP_BLOCK_SIZE;
}

template <class Info>
inline bool THorolanInstance::stepHeldAtOnce(Info& info, TimeKept& kept) const {
  if (kept.record != &info || kept.shape != info.shapeCount()) [[unlikely]]
    return false;
  // The second reader of a step (the outputs and the weather both ask for the time): the
  // record holds the step already.
  if (kept.writtenAt == FStepCount) {
    holdBlock(info, kept);
    return true;
  }
  // The first reader of a step of days after the record was written for the step before.
  if (kept.writtenAt + 1 == FStepCount && FDaysMoved && kept.daysOnly) {
    writeDays(kept);
    holdBlock(info, kept);
    return true;
  }
  return false;
}

template <class Info>
void THorolanInstance::writeStepHeld(Info& info, TimeKept& kept) const {
  if (stepHeldAtOnce(info, kept)) [[likely]]
    return;
  info.heldBlock = nullptr;  // until the record has been written
  writeStep(info, kept);
  if (kept.record != &info) return;
  kept.writtenAt = FStepCount;
  kept.shape = info.shapeCount();
  kept.daysOnly = false;
  if (info.memberCount() >= 6 && !info.isScalar() && kept.startSec == kept.finishSec &&
      sameBits(kept.startPart, kept.finishPart)) {
    TTypedValue& startDay = *info.memberAt(0);
    TTypedValue& finishDay = *info.memberAt(3);
    if (startDay.baseType() == btyInt4 && finishDay.baseType() == btyInt4) {
      kept.startDayBytes = startDay.fixedScalarBytes();
      kept.finishDayBytes = finishDay.fixedScalarBytes();
      kept.daysOnly = kept.startDayBytes && kept.finishDayBytes;
    }
  }
  holdBlock(info, kept);
}

void THorolanInstance::writeStep(TTypedValue& rec, TimeKept& kept) const {
  const TTimeValue& start = FCurrStep.Start();
  const TTimeValue& finish = FCurrStep.Finish();
  // The usual step: the record written last, its times of day as they were; at most the two
  // days move. Anything else is written by the whole comparison below.
  if (kept.record == &rec && kept.startSec == start.getSec() && kept.finishSec == finish.getSec() &&
      sameBits(kept.startPart, start.getSecPart()) &&
      sameBits(kept.finishPart, finish.getSecPart())) {
    const int startDay = start.getDay(), finishDay = finish.getDay();
    if (kept.startDay == startDay && kept.finishDay == finishDay) return;
    if (rec.memberCount() >= 6 && !rec.isScalar()) {
      kept.record = nullptr;  // until the writes below have both succeeded
      if (kept.startDay != startDay) rec.memberAt(0)->setValue(static_cast<std::int64_t>(startDay));
      if (kept.finishDay != finishDay)
        rec.memberAt(3)->setValue(static_cast<std::int64_t>(finishDay));
      kept.startDay = startDay;
      kept.finishDay = finishDay;
      putAt(kept.block, kStartDayAt, static_cast<std::int32_t>(startDay));
      putAt(kept.block, kFinishDayAt, static_cast<std::int32_t>(finishDay));
      kept.record = &rec;
      return;
    }
  }
  writeWholeStep(rec, kept);
}

void THorolanInstance::writeWholeStep(TTypedValue& rec, TimeKept& kept) const {
  const TTimeValue& start = FCurrStep.Start();
  const TTimeValue& finish = FCurrStep.Finish();
  const TimeKept now{&rec,           start.getDay(),      start.getSec(), finish.getDay(),
                     finish.getSec(), start.getSecPart(), finish.getSecPart()};
  const bool same = kept.record == &rec;
  const bool days = same && kept.startDay == now.startDay && kept.finishDay == now.finishDay;
  if (days && kept.startSec == now.startSec && kept.finishSec == now.finishSec &&
      sameBits(kept.startPart, now.startPart) && sameBits(kept.finishPart, now.finishPart))
    return;
  kept.record = nullptr;  // until the writes below have all succeeded
  // A record's members are never null: with six of them every field below is there.
  if (!same || rec.memberCount() < 6) {
    FCurrStep.getTypedValue(rec);
  } else {
    // The record holds what was written last: only the fields that changed are written.
    if (kept.startDay != now.startDay)
      rec.getMember(1)->setValue(static_cast<std::int64_t>(now.startDay));
    if (kept.startSec != now.startSec)
      rec.getMember(2)->setValue(static_cast<std::int64_t>(now.startSec));
    if (!sameBits(kept.startPart, now.startPart)) rec.getMember(3)->setValue(now.startPart);
    if (kept.finishDay != now.finishDay)
      rec.getMember(4)->setValue(static_cast<std::int64_t>(now.finishDay));
    if (kept.finishSec != now.finishSec)
      rec.getMember(5)->setValue(static_cast<std::int64_t>(now.finishSec));
    if (!sameBits(kept.finishPart, now.finishPart)) rec.getMember(6)->setValue(now.finishPart);
  }
  kept = now;
  putAt(kept.block, kStartDayAt, static_cast<std::int32_t>(now.startDay));
  putAt(kept.block, kStartSecAt, static_cast<std::int32_t>(now.startSec));
  putAt(kept.block, kStartPartAt, now.startPart);
  putAt(kept.block, kFinishDayAt, static_cast<std::int32_t>(now.finishDay));
  putAt(kept.block, kFinishSecAt, static_cast<std::int32_t>(now.finishSec));
  putAt(kept.block, kFinishPartAt, now.finishPart);
  // The kept block stands for the record only if the record's own block is the same.
  std::uint8_t own[STEP_BLOCK_SIZE];
  kept.blockTrue = rec.getFlatData(own, sizeof own) == STEP_BLOCK_SIZE &&
                   std::memcmp(own, kept.block, STEP_BLOCK_SIZE) == 0;
}

int THorolanInstance::processEventState(int eventID, int state, uint32_t publisher,
                                        TTypedValue* params) {
  if (eventID != E_UPDATE_TIME || state != 1)
    return TCropwellInstance::processEventState(eventID, state, publisher, params);
  ++FStepCount;  // before the step moves: a part moved is not the step kept
  // The next step starts where this one finished; a step of days moves the day number alone.
  TTimeValue& finish = FCurrStep.Finish();
  FCurrStep.Start() = finish;
  FDaysMoved = FStepUnit == tuDay;
  if (FDaysMoved)
    finish.advDay(FStepLength);
  else
    finish.advTime(FStepLength, FStepUnit);
  // A start on a day before the completion's is before it: the comparison is not needed.
  if (FCurrStep.Start().getDay() >= FCompleteTime.getDay() &&
      TTimeValue::GreaterThanOrEqual(FCurrStep.Start(), FCompleteTime)) {
    sendTerminateSim();
    return 0;
  }
  // Dates end with the year 9999 for every reader of the run (the calendar, the outputs). The
  // step's day number is compared with that of 1 January 10000; the calendar date is worked out
  // only for the message.
  static const int firstDayAfter9999 = TTimeValue(10000, 1, 1, 0, 0, 0).getDay();
  const TTimeValue& start = FCurrStep.Start();
  const int64_t startSec = start.getSec();
  // A time within its day (that of every step of days) leaves the day number as it is.
  const int64_t startDay =
      start.getDay() + (startSec >= 0 && startSec < 86400 ? 0
                        : startSec >= 0                   ? startSec / 86400
                                                          : -((-startSec + 86399) / 86400));
  if (startDay >= firstDayAfter9999) {
    stepPastTheLastYear();
    return 0;
  }
  publishTick();
  return 0;
}

void THorolanInstance::stepPastTheLastYear() {
  int yr = 0, mon = 0, day = 0, hr = 0, min = 0;
  double sec = 0;
  FCurrStep.Start().asDateTime(yr, mon, day, hr, min, sec);
  sendError("Horolan: The next time step would begin in the year " + std::to_string(yr) +
                ", after 31/12/9999: the simulation cannot go on",
            true);
}

void THorolanInstance::writeNumber(TPropertyInfo& info, std::int64_t value, NumberKept& kept) {
  if (kept.record == &info && kept.value == value) return;
  kept.record = nullptr;  // until the write has succeeded
  info.setValue(value);
  kept = {&info, value};
}

void THorolanInstance::updateCalendar() {
  const TTimeValue& start = FCurrStep.Start();
  CalendarCache& c = FCalendar;
  // 15 October 1582: from here on the calendar has no gaps, so the day after a day before
  // the 28th is the next day of the same month.
  constexpr int kFirstGregorianDay = 2299161;
  if (c.valid && c.secs == start.getSec() && c.dayNo >= kFirstGregorianDay &&
      start.getDay() == c.dayNo + 1 && c.day < 28) {
    ++c.day;
    ++c.dayOfYear;
    c.dayNo = start.getDay();
  } else {
    int hr = 0, min = 0;
    double sec = 0;
    start.asDateTime(c.yr, c.mon, c.day, hr, min, sec);
    c.dayOfYear = start.dayOfYear(c.yr);
    c.dayNo = start.getDay();
    c.secs = start.getSec();
    c.valid = true;
  }
}

void THorolanInstance::readProperty(int propertyID, uint32_t, TPropertyInfo& info) {
  // The time of a step of days, read every step, without a frame of its own.
  if (propertyID == P_TIME && stepHeldAtOnce(info, FTimeKept)) [[likely]]
    return;
  readStepProperty(propertyID, info);
}

void THorolanInstance::readStepProperty(int propertyID, TPropertyInfo& info) {
  // The step's own properties, read every step, first; the run's settings after them.
  switch (propertyID) {
    case P_TIME:
      writeStepHeld(info, FTimeKept);
      return;
    case P_DAY:
    case P_DAY_NO:
    case P_MONTH:
    case P_YEAR: {
      const TTimeValue& start = FCurrStep.Start();
      const CalendarCache& c = FCalendar;
      // The step's date worked out already: three of the four readers a step.
      if (!(c.valid && c.dayNo == start.getDay() && c.secs == start.getSec())) updateCalendar();
      if (propertyID == P_DAY)
        info.setValue(static_cast<std::int64_t>(c.dayOfYear));
      else if (propertyID == P_DAY_NO)
        info.setValue(static_cast<std::int64_t>(c.day));
      else if (propertyID == P_MONTH)
        writeNumber(info, c.mon, FMonthKept);
      else
        writeNumber(info, c.yr, FYearKept);
      return;
    }
    default:
      readRunProperty(propertyID, info);
  }
}

void THorolanInstance::readRunProperty(int propertyID, TPropertyInfo& info) {
  switch (propertyID) {
    case P_START:
      info.setValue(FSimRange.Start().asDateTimeStr());
      break;
    case P_FINISH:
      info.setValue(FSimRange.Finish().asDateTimeStr());
      break;
    case P_TIMESTEP:
      info.setValue(static_cast<std::int64_t>(FStepLength));
      break;
    case P_TIMEUNIT:
      info.setValue(std::string(TIME_UNIT_NAMES[static_cast<std::size_t>(FStepUnit)]));
      break;
    default:
      throw ComponentError("Invalid ID code in readProperty");
  }
}

}  // namespace vdn

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<THorolanInstance>(pWrapper);
}
