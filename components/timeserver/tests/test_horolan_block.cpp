// The time server's own block of its step record (the time property's, the tick's): sent in
// place of the block made from the record, it must be that block, byte for byte, every step.
#include "components/timeserver/horolan.h"

#include "core/ddmlvalue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vdn {
namespace {

TDDMLValue textValue(const std::string& text) {
  TDDMLValue v("<type kind=\"string\"/>", "");
  v.setValue(text);
  return v;
}

TDDMLValue intValue(int n) {
  TDDMLValue v("<type kind=\"integer4\"/>", "");
  v.setValue(static_cast<std::int64_t>(n));
  return v;
}

// The record's own block, as it is made when no block is held.
std::vector<std::uint8_t> ownBlock(const TTypedValue& rec) {
  std::vector<std::uint8_t> b(64);
  const std::size_t n = rec.getFlatData(b.data(), b.size());
  b.resize(n == TTypedValue::NOT_FLAT ? 0 : n);
  return b;
}

template <class Info>
std::vector<std::uint8_t> heldBlock(const Info& info) {
  if (!info.heldBlock) return {};
  return {info.heldBlock, info.heldBlock + info.heldSize};
}

std::int32_t int32At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::int32_t v = 0;
  if (b.size() >= at + 4) std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A clock given its run's times and taken through both stages of its start.
void startClock(THorolanInstance& h, const char* from, const char* to, int every,
                const char* unitName) {
  TDDMLValue start = textValue(from), finish = textValue(to), unit = textValue(unitName),
             step = intValue(every);
  h.initProperty(THorolanInstance::P_START, start);
  h.initProperty(THorolanInstance::P_FINISH, finish);
  h.initProperty(THorolanInstance::P_TIMESTEP, step);
  h.initProperty(THorolanInstance::P_TIMEUNIT, unit);
  h.Initialise(1);
  h.Initialise(2);
}

TEST(HorolanBlock, TheHeldBlockOfTheTimeAndTheTickIsTheRecordsOwn) {
  struct Case {
    const char *start, *finish;
    int step;
    const char* unit;
    int readEvery;  // the time property is read every this many steps
    bool alternate = false;  // read into another record of the type every other step as well
  } const cases[] = {
      {"2000/01/01", "2000/02/10", 1, "day", 1},   {"1999/12/20", "2000/01/20", 3, "day", 1},
      {"2000/01/01", "2000/01/05", 9, "hour", 1},  {"2000/01/01", "2000/01/02", 25, "minute", 1},
      {"2000/01/01", "2000/01/02", 4000, "second", 1}, {"2000/01/31", "2000/06/01", 1, "month", 1},
      {"2000/01/01", "2000/02/10", 1, "day", 3},   {"2000/01/01", "2000/01/05", 7, "hour", 2},
      {"2000/02/20", "2000/03/20", 1, "day", 1, true}, {"2000/01/01", "2000/01/04", 5, "hour", 1, true},
      {"2000/02/20", "2000/04/20", 2, "day", 2, true},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.start) + " " + std::to_string(c.step) + " " + c.unit +
                             " read every " + std::to_string(c.readEvery);
    THorolanInstance h(nullptr);
    startClock(h, c.start, c.finish, c.step, c.unit);
    TEventInfo& tick = *h.getEventInfo(THorolanInstance::E_TICK);
    TPropertyInfo& time = *h.getPropertyInfo(THorolanInstance::P_TIME);
    TPropertyInfo other(TIMESTEP_TYPE);
    int steps = 0;
    while (!TTimeValue::GreaterThanOrEqual(h.currentStep().Start(), h.completeTime())) {
      const std::vector<std::uint8_t> tickBlock = heldBlock(tick);
      ASSERT_EQ(tickBlock.size(), THorolanInstance::STEP_BLOCK_SIZE) << what << " step " << steps;
      EXPECT_EQ(tickBlock, ownBlock(tick)) << what << " step " << steps;
      EXPECT_EQ(int32At(tickBlock, 0), h.currentStep().Start().getDay()) << what;
      EXPECT_EQ(int32At(tickBlock, 16), h.currentStep().Finish().getDay()) << what;
      if (steps % c.readEvery == 0) {
        // Two readers in one step: the second gets the record as the first left it.
        for (int reader = 0; reader < 2; ++reader) {
          h.readProperty(THorolanInstance::P_TIME, 0, time);
          const std::vector<std::uint8_t> timeBlock = heldBlock(time);
          ASSERT_EQ(timeBlock.size(), THorolanInstance::STEP_BLOCK_SIZE) << what;
          EXPECT_EQ(timeBlock, ownBlock(time)) << what << " step " << steps;
          EXPECT_EQ(timeBlock, tickBlock) << what << " step " << steps;
        }
      }
      // Another record in the step, then the property again: each holds the step.
      if (c.alternate && steps % 2 == 1) {
        for (TPropertyInfo* rec : {&other, &time}) {
          h.readProperty(THorolanInstance::P_TIME, 0, *rec);
          const std::vector<std::uint8_t> block = heldBlock(*rec);
          ASSERT_EQ(block.size(), THorolanInstance::STEP_BLOCK_SIZE) << what;
          EXPECT_EQ(block, ownBlock(*rec)) << what << " step " << steps;
          EXPECT_EQ(block, tickBlock) << what << " step " << steps;
        }
      }
      h.processEventState(THorolanInstance::E_UPDATE_TIME, 1, 0, nullptr);
      ++steps;
    }
    EXPECT_GT(steps, 3) << what;
  }
}

// A record of the time whose days are of another kind than the step's own record: each step it
// reads holds that step's days, converted, however its days are kept.
TEST(HorolanBlock, ARecordOfTheTimeHoldsEachStepsDaysInItsOwnKinds) {
  struct Case {
    const char* dayKind;
    int step;
    const char* unit;
  } const cases[] = {
      {"integer4", 1, "day"}, {"double", 1, "day"},  {"integer8", 1, "day"},
      {"integer8", 2, "day"}, {"double", 5, "hour"}, {"single", 1, "day"},
  };
  for (const Case& c : cases) {
    const std::string what =
        std::string(c.dayKind) + " days, " + std::to_string(c.step) + " " + c.unit;
    THorolanInstance h(nullptr);
    startClock(h, "2000/02/25", "2000/03/31", c.step, c.unit);
    const std::string type =
        std::string("<type name=\"timestep\"><field name=\"startDay\" kind=\"") + c.dayKind +
        "\"/><field name=\"startSec\" kind=\"integer4\"/><field name=\"startSecPart\" "
        "kind=\"double\"/><field name=\"endDay\" kind=\"" +
        c.dayKind +
        "\"/><field name=\"endSec\" kind=\"integer4\"/><field name=\"endSecPart\" "
        "kind=\"double\"/></type>";
    TPropertyInfo rec(type.c_str());
    int steps = 0;
    while (!TTimeValue::GreaterThanOrEqual(h.currentStep().Start(), h.completeTime())) {
      h.readProperty(THorolanInstance::P_TIME, 0, rec);
      EXPECT_EQ(rec.getMember(1)->asInteger(), h.currentStep().Start().getDay())
          << what << " step " << steps;
      EXPECT_EQ(rec.getMember(2)->asInteger(), h.currentStep().Start().getSec()) << what;
      EXPECT_EQ(rec.getMember(4)->asInteger(), h.currentStep().Finish().getDay())
          << what << " step " << steps;
      EXPECT_EQ(rec.getMember(5)->asInteger(), h.currentStep().Finish().getSec()) << what;
      // The block held for the record, if any, is the record's own.
      if (rec.heldBlock) {
        EXPECT_EQ(heldBlock(rec), ownBlock(rec)) << what << " step " << steps;
      }
      h.processEventState(THorolanInstance::E_UPDATE_TIME, 1, 0, nullptr);
      ++steps;
    }
    EXPECT_GT(steps, 10) << what;
  }
}

}  // namespace
}  // namespace vdn
