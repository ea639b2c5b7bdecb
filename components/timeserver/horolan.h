// The time server: the simulation clock. Publishes the current step as `tick` and advances one
// step each time `update_time` arrives, until the next step would begin at or after the
// completion time (the finish date advanced by one step), when it ends the simulation.
#pragma once

#include "framework/cwinstance.h"
#include "framework/timevalue.h"

#include <cstddef>
#include <cstdint>

namespace vdn {

class THorolanInstance : public TCropwellInstance {
 public:
  enum : int {
    P_START = 9,
    P_FINISH,
    P_TIMESTEP,
    P_TIMEUNIT,
    P_TIME,
    P_DAY,
    P_DAY_NO,
    P_MONTH,
    P_YEAR,
    E_UPDATE_TIME = 1,
    E_TICK = 2,
  };

  explicit THorolanInstance(void* pWrap);

  void Initialise(int iStage) override;
  void initProperty(int propertyID, TTypedValue& value) override;
  void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) override;
  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override;

  // The size of a time step record's block: four 4-byte integers and two doubles.
  static constexpr std::size_t STEP_BLOCK_SIZE = 32;

  const TTimeStep& currentStep() const { return FCurrStep; }
  const TTimeValue& completeTime() const { return FCompleteTime; }
  int stepLength() const { return FStepLength; }
  TTimeUnit stepUnit() const { return FStepUnit; }

 private:
  [[gnu::always_inline]] inline void publishTick();
  // The tick's record written and sent, once somebody is to be given it.
  [[gnu::noinline]] void sendTick();
  // The fatal error of a step that would begin after the year 9999.
  [[gnu::noinline]] void stepPastTheLastYear();

  TTimeStep FCurrStep;
  TTimeStep FSimRange;
  int32_t FStepLength = 1;
  TTimeUnit FStepUnit = tuDay;
  TTimeValue FCompleteTime;
  // The calendar date of the step's start, worked out once per step: the outputs read the
  // year, month and day of month every step.
  struct CalendarCache {
    bool valid = false;
    int dayNo = 0, secs = 0;
    int yr = 0, mon = 0, day = 0, dayOfYear = 0;
  };
  CalendarCache FCalendar;
  // The step last written into a time step record (the time property's, the tick's): a second
  // reader in the same step (the outputs ask for the time as well as for clock.time) gets the
  // record as it is, and the next step writes only the fields that changed (a daily step
  // changes the two days alone).
  struct TimeKept {
    const TTypedValue* record = nullptr;
    int startDay = 0, startSec = 0, finishDay = 0, finishSec = 0;
    double startPart = 0, finishPart = 0;
    // The record's block as written last, sent in place of one made from the record; used only
    // while `blockTrue` (the record's own block was found the same when it was last written
    // whole).
    alignas(8) std::uint8_t block[STEP_BLOCK_SIZE] = {};
    bool blockTrue = false;
    // FStepCount when the record was last written, and its shape then: read again within that
    // step, the record is as it was left and only its block is given.
    std::uint64_t writtenAt = 0;
    std::uint64_t shape = 0;
    // The days are members 0 and 3, four-byte integers, and the step written began and ended at
    // one time of day: after a step of days (FDaysMoved) only the two days are to be written,
    // straight into the members' bytes (true while the record's shape is `shape`).
    bool daysOnly = false;
    std::uint8_t* startDayBytes = nullptr;
    std::uint8_t* finishDayBytes = nullptr;
  };
  TimeKept FTimeKept;
  TimeKept FTickKept;
  // Counts the changes of FCurrStep: the records kept for a step are written once in it.
  std::uint64_t FStepCount = 0;
  // The last change of FCurrStep moved it by whole days: the next start is the last finish,
  // the next finish that many days later, at the same time of day.
  bool FDaysMoved = false;
  // The number last written into the year's and the month's value: written again only when
  // it changes.
  struct NumberKept {
    const TTypedValue* record = nullptr;
    std::int64_t value = 0;
  };
  NumberKept FYearKept, FMonthKept;
  static void writeNumber(TPropertyInfo& info, std::int64_t value, NumberKept& kept);
  // The calendar date of the step's start into FCalendar.
  [[gnu::noinline]] void updateCalendar();
  // readProperty but for the time read again or after a step of days.
  [[gnu::noinline]] void readStepProperty(int propertyID, TPropertyInfo& info);
  // The properties of the run (its dates, step and unit), read rarely.
  [[gnu::noinline]] void readRunProperty(int propertyID, TPropertyInfo& info);
  void writeStep(TTypedValue& rec, TimeKept& kept) const;
  // writeStep, then the record's held block: the kept block while it is true to the record.
  template <class Info>
  void writeStepHeld(Info& info, TimeKept& kept) const;
  // writeStepHeld's part for a record written before in this step or the one before it, with
  // nothing to call: false when the record is to be written by writeStepHeld.
  template <class Info>
  [[gnu::always_inline]] inline bool stepHeldAtOnce(Info& info, TimeKept& kept) const;
  void writeWholeStep(TTypedValue& rec, TimeKept& kept) const;
  // The step's two days into the record kept daysOnly for the step before.
  [[gnu::always_inline]] inline void writeDays(TimeKept& kept) const;
  template <class Info>
  static void holdBlock(Info& info, const TimeKept& kept);
};

}  // namespace vdn
