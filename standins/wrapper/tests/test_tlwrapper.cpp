// The wrapper library forwards each function through the table at the wrapper ID, under both
// names, and is harmless with a null or foreign ID.
#include "core/dynlib.h"
#include "framework/wrapperabi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vdn {
namespace {

struct Seen {
  int calls = 0;
  void* id = nullptr;
  int32_t kind = 0;
  uint32_t dest = 0;
  int32_t p1 = 0, p2 = 0;
  uint32_t p3 = 0;
  std::string t1, t2;
  const void* val = nullptr;
  uint32_t size = 0;
  int32_t toAck = 0;
  void* sent = nullptr;
} seen;

uint32_t tMessage(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3,
                  const char* t1, const char* t2, const void* val, uint32_t size, int32_t toAck) {
  seen = {seen.calls + 1, id, kind, dest, p1, p2, p3, t1, t2, val, size, toAck, nullptr};
  return 77;
}
uint32_t tBuild(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3,
                const char* t1, const char* t2, const void* v, uint32_t size, int32_t toAck,
                void** msg) {
  tMessage(id, kind, dest, p1, p2, p3, t1, t2, v, size, toAck);
  *msg = &seen;
  return 78;
}
void tSend(void* id, void* msg) {
  ++seen.calls;
  seen.id = id;
  seen.sent = msg;
}
uint32_t tChild(void*, int32_t index, char* name, uint32_t size) {
  if (index != 0) return 0;
  std::strncpy(name, "paddock", size - 1);
  name[size - 1] = '\0';
  return 9;
}

int32_t ending = 0;
int32_t tEnding(void*) { return ending; }

int32_t tRequest(void* id, int32_t driverID, uint32_t* msgID) {
  ++seen.calls;
  seen.id = id;
  seen.kind = 10;
  seen.p1 = driverID;
  *msgID = 79;
  return 1;
}

int32_t tUnheard(void* id, int32_t eventID, const void* clock, uint32_t clockSize) {
  ++seen.calls;
  seen.id = id;
  seen.kind = 18;
  seen.p1 = eventID;
  seen.val = clock;
  seen.size = clockSize;
  return eventID == 4 ? 1 : 0;
}

int32_t tRequests(void* id, const int32_t* driverIDs, uint32_t count, uint32_t* msgIDs,
                  uint8_t* due) {
  ++seen.calls;
  seen.id = id;
  seen.kind = 10;
  seen.p1 = static_cast<int32_t>(count);
  // The first two sent, the second's completion not due.
  for (uint32_t k = 0; k < count && k < 2; ++k) {
    msgIDs[k] = 80 + static_cast<uint32_t>(driverIDs[k]);
    due[k] = k == 0 ? 1 : 0;
  }
  return count < 2 ? static_cast<int32_t>(count) : 2;
}

int32_t tPublish(void* id, int32_t eventID, const void* val, uint32_t size) {
  ++seen.calls;
  seen.id = id;
  seen.kind = 18;
  seen.p1 = eventID;
  seen.val = val;
  seen.size = size;
  return eventID == 4 ? 1 : 0;
}

// Takes the events up to the first of ID 5.
int32_t tPublishSeveral(void* id, const int32_t* eventIDs, const void* const* vals,
                        const uint32_t* sizes, uint32_t count) {
  ++seen.calls;
  seen.id = id;
  seen.kind = 18;
  seen.p1 = static_cast<int32_t>(count);
  seen.val = count ? vals[count - 1] : nullptr;
  seen.size = count ? sizes[count - 1] : 0;
  uint32_t sent = 0;
  while (sent < count && eventIDs[sent] != 5) ++sent;
  return static_cast<int32_t>(sent);
}

// Takes a plan for subscription 2 only; a count of 0 is always taken.
int32_t tEachStep(void* id, int32_t subscriptionID, const int32_t* eventIDs, const void* const* vals,
                  const uint32_t* sizes, uint32_t count) {
  ++seen.calls;
  seen.id = id;
  seen.kind = 18;
  seen.p1 = static_cast<int32_t>(count);
  seen.p2 = count ? eventIDs[count - 1] : 0;
  seen.val = count ? vals[count - 1] : nullptr;
  seen.size = count ? sizes[count - 1] : 0;
  return count == 0 || subscriptionID == 2 ? 1 : 0;
}

class WrapperTest : public ::testing::TestWithParam<bool> {
 protected:
  DynLib lib{std::string(VDN_BIN_DIR) + "/tlwrapper.so"};
  VdnWrapperTable table{VDN_WRAPPER_ABI_VERSION, nullptr,  tMessage,  tBuild,  tSend,   tChild,
                        tEnding,                 tRequest, tUnheard, tRequests, tPublish,
                        tPublishSeveral,         tEachStep};
  template <class Fn>
  Fn fn(const char* name) {
    return reinterpret_cast<Fn>(lib.symbol(GetParam() ? std::string("_") + name : name));
  }
};

TEST_P(WrapperTest, ForwardsEveryFunctionThroughTheTable) {
  seen = {};
  EXPECT_EQ(
      fn<TWrapperCallback>("messageToWrapper")(&table, 5, 3, 11, 12, 13, "a", "b", nullptr, 0, 1),
      77u);
  EXPECT_EQ(seen.id, &table);
  EXPECT_EQ(seen.kind, 5);
  EXPECT_EQ(seen.dest, 3u);
  EXPECT_EQ(seen.p1, 11);
  EXPECT_EQ(seen.p2, 12);
  EXPECT_EQ(seen.p3, 13u);
  EXPECT_EQ(seen.t1, "a");
  EXPECT_EQ(seen.t2, "b");
  EXPECT_EQ(seen.toAck, 1);
  void* msg = nullptr;
  const int32_t value = 4;
  EXPECT_EQ(fn<TWrapperBuildMsg>("buildMessage")(&table, 18, 0, 1, 0, 0, "<type/>", "", &value, 4,
                                                 0, &msg),
            78u);
  EXPECT_EQ(msg, &seen);
  EXPECT_EQ(seen.size, 4u);
  // Every argument arrives as given, those passed in registers and those on the stack alike.
  const double block[2] = {1.5, 2.5};
  msg = nullptr;
  EXPECT_EQ(fn<TWrapperBuildMsg>("buildMessage")(&table, 27, 41, -5, 7, 4000000000u, "first",
                                                 "second", block, 16, 3, &msg),
            78u);
  EXPECT_EQ(msg, &seen);
  EXPECT_EQ(seen.id, &table);
  EXPECT_EQ(seen.kind, 27);
  EXPECT_EQ(seen.dest, 41u);
  EXPECT_EQ(seen.p1, -5);
  EXPECT_EQ(seen.p2, 7);
  EXPECT_EQ(seen.p3, 4000000000u);
  EXPECT_EQ(seen.t1, "first");
  EXPECT_EQ(seen.t2, "second");
  EXPECT_EQ(seen.val, block);
  EXPECT_EQ(seen.size, 16u);
  EXPECT_EQ(seen.toAck, 3);
  EXPECT_EQ(fn<TWrapperCallback>("messageToWrapper")(&table, 25, 2, 8, -9, 10, "text", "more",
                                                     block, 12, 0),
            77u);
  EXPECT_EQ(seen.kind, 25);
  EXPECT_EQ(seen.dest, 2u);
  EXPECT_EQ(seen.p1, 8);
  EXPECT_EQ(seen.p2, -9);
  EXPECT_EQ(seen.p3, 10u);
  EXPECT_EQ(seen.t1, "text");
  EXPECT_EQ(seen.t2, "more");
  EXPECT_EQ(seen.val, block);
  EXPECT_EQ(seen.size, 12u);
  EXPECT_EQ(seen.toAck, 0);
  fn<TWrapperSendMsg>("sendMessage")(&table, msg);
  EXPECT_EQ(seen.sent, &seen);
  char name[4];
  EXPECT_EQ(fn<TGetChildComp>("getChildComp")(&table, 0, name, sizeof name), 9u);
  EXPECT_STREQ(name, "pad");  // cut to the buffer
  EXPECT_EQ(fn<TGetChildComp>("getChildComp")(&table, 1, name, sizeof name), 0u);
  for (int32_t e : {0, 1}) {
    ending = e;
    EXPECT_EQ(fn<TRunEnding>("runEnding")(&table), e);
  }
  // A table without the optional function never reports an ending.
  VdnWrapperTable older = table;
  older.runEnding = nullptr;
  EXPECT_EQ(fn<TRunEnding>("runEnding")(&older), 0);
  ending = 0;
}

TEST_P(WrapperTest, RequestValueGoesThroughTablesThatHaveIt) {
  seen = {};
  uint32_t id = 0;
  EXPECT_EQ(fn<TRequestValue>("requestValue")(&table, 12, &id), 1);
  EXPECT_EQ(id, 79u);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.id, &table);
  EXPECT_EQ(seen.p1, 12);
  // A table of the first version ends before the function, and one may leave it out: nothing is
  // sent, and the caller is told to build and send the request.
  VdnWrapperTable first = table;
  first.abiVersion = VDN_WRAPPER_ABI_OLDEST;
  VdnWrapperTable without = table;
  without.requestValue = nullptr;
  VdnWrapperTable foreign = table;
  foreign.abiVersion = 99;
  for (void* wid : {static_cast<void*>(&first), static_cast<void*>(&without),
                    static_cast<void*>(&foreign), static_cast<void*>(nullptr)}) {
    seen = {};
    id = 5;
    EXPECT_EQ(fn<TRequestValue>("requestValue")(wid, 12, &id), -1);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(seen.calls, 0);
  }
  // The other functions still go through a table of the first version.
  seen = {};
  EXPECT_EQ(fn<TWrapperCallback>("messageToWrapper")(&first, 5, 3, 1, 2, 3, "a", "", nullptr, 0, 0),
            77u);
  void* msg = nullptr;
  EXPECT_EQ(fn<TWrapperBuildMsg>("buildMessage")(&first, 10, 0, 4, 0, 0, "", "", nullptr, 0, 1,
                                                 &msg),
            78u);
  fn<TWrapperSendMsg>("sendMessage")(&first, msg);
  EXPECT_EQ(seen.sent, &seen);
}

TEST_P(WrapperTest, PublishUnheardGoesThroughTablesThatHaveIt) {
  const int32_t clock[4] = {2451545, 0, 0, 0};
  for (const int32_t event : {4, 5}) {
    seen = {};
    EXPECT_EQ(fn<TPublishUnheard>("publishUnheard")(&table, event, clock, sizeof clock),
              event == 4 ? 1 : 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.id, &table);
    EXPECT_EQ(seen.p1, event);
    EXPECT_EQ(seen.val, clock);
    EXPECT_EQ(seen.size, sizeof clock);
  }
  // Tables of the first two versions end before the function, and one may leave it out: the
  // caller is told to send its publication.
  VdnWrapperTable first = table, second = table, without = table, foreign = table;
  first.abiVersion = VDN_WRAPPER_ABI_OLDEST;
  second.abiVersion = 2u;
  without.publishUnheard = nullptr;
  foreign.abiVersion = 99;
  for (void* wid : {static_cast<void*>(&first), static_cast<void*>(&second),
                    static_cast<void*>(&without), static_cast<void*>(&foreign),
                    static_cast<void*>(nullptr)}) {
    seen = {};
    EXPECT_EQ(fn<TPublishUnheard>("publishUnheard")(wid, 4, clock, sizeof clock), -1);
    EXPECT_EQ(seen.calls, 0);
  }
  // A table of the second version still takes driver requests and messages.
  seen = {};
  uint32_t id = 0;
  EXPECT_EQ(fn<TRequestValue>("requestValue")(&second, 12, &id), 1);
  EXPECT_EQ(fn<TWrapperCallback>("messageToWrapper")(&second, 5, 3, 1, 2, 3, "a", "", nullptr, 0, 0),
            77u);
  EXPECT_EQ(seen.calls, 2);
}

TEST_P(WrapperTest, RequestValuesGoesThroughTablesThatHaveIt) {
  seen = {};
  const int32_t drivers[3] = {4, 6, 9};
  uint32_t ids[3] = {0, 0, 0};
  uint8_t due[3] = {7, 7, 7};
  EXPECT_EQ(fn<TRequestValues>("requestValues")(&table, drivers, 3, ids, due), 2);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.id, &table);
  EXPECT_EQ(seen.p1, 3);
  EXPECT_EQ(ids[0], 84u);
  EXPECT_EQ(ids[1], 86u);
  EXPECT_EQ(due[0], 1);
  EXPECT_EQ(due[1], 0);
  // Tables of the versions before it end before the function, and one may leave it out: nothing
  // is sent, and the caller is told to send the requests one by one.
  VdnWrapperTable first = table;
  first.abiVersion = VDN_WRAPPER_ABI_OLDEST;
  VdnWrapperTable second = table;
  second.abiVersion = 2;
  VdnWrapperTable third = table;
  third.abiVersion = 3;
  VdnWrapperTable without = table;
  without.requestValues = nullptr;
  VdnWrapperTable foreign = table;
  foreign.abiVersion = 99;
  for (void* wid : {static_cast<void*>(&first), static_cast<void*>(&second),
                    static_cast<void*>(&third), static_cast<void*>(&without),
                    static_cast<void*>(&foreign), static_cast<void*>(nullptr)}) {
    seen = {};
    EXPECT_EQ(fn<TRequestValues>("requestValues")(wid, drivers, 3, ids, due), -1);
    EXPECT_EQ(seen.calls, 0);
  }
  // A table of the second version still sends a driver request in one call.
  seen = {};
  uint32_t id = 0;
  EXPECT_EQ(fn<TRequestValue>("requestValue")(&second, 12, &id), 1);
  EXPECT_EQ(id, 79u);
  // And one of the third still gives up a publication nobody would be given, and takes messages.
  const int32_t clock[4] = {2451545, 0, 0, 0};
  EXPECT_EQ(fn<TPublishUnheard>("publishUnheard")(&third, 4, clock, sizeof clock), 1);
  EXPECT_EQ(fn<TWrapperCallback>("messageToWrapper")(&third, 5, 3, 1, 2, 3, "a", "", nullptr, 0, 0),
            77u);
  EXPECT_EQ(seen.calls, 3);
}

TEST_P(WrapperTest, PublishTypedGoesThroughTablesThatHaveIt) {
  const double value[2] = {1.5, 2.5};
  for (const int32_t event : {4, 5}) {
    seen = {};
    EXPECT_EQ(fn<TPublishTyped>("publishTyped")(&table, event, value, sizeof value),
              event == 4 ? 1 : 0);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.id, &table);
    EXPECT_EQ(seen.p1, event);
    EXPECT_EQ(seen.val, value);
    EXPECT_EQ(seen.size, sizeof value);
  }
  // Tables of the versions before it end before the function, and one may leave it out: the
  // caller is told to send its publication as usual.
  VdnWrapperTable older[4], without = table, foreign = table;
  for (uint32_t v = VDN_WRAPPER_ABI_OLDEST; v < 5u; ++v) {
    older[v - 1] = table;
    older[v - 1].abiVersion = v;
  }
  without.publishTyped = nullptr;
  foreign.abiVersion = 99;
  for (void* wid : {static_cast<void*>(&older[0]), static_cast<void*>(&older[1]),
                    static_cast<void*>(&older[2]), static_cast<void*>(&older[3]),
                    static_cast<void*>(&without), static_cast<void*>(&foreign),
                    static_cast<void*>(nullptr)}) {
    seen = {};
    EXPECT_EQ(fn<TPublishTyped>("publishTyped")(wid, 4, value, sizeof value), -1);
    EXPECT_EQ(seen.calls, 0);
  }
  // A table of the fourth version still sends several driver requests in one call and messages.
  seen = {};
  const int32_t drivers[2] = {4, 6};
  uint32_t ids[2] = {0, 0};
  uint8_t due[2] = {0, 0};
  EXPECT_EQ(fn<TRequestValues>("requestValues")(&older[3], drivers, 2, ids, due), 2);
  EXPECT_EQ(fn<TWrapperCallback>("messageToWrapper")(&older[3], 5, 3, 1, 2, 3, "a", "", nullptr, 0,
                                                     0),
            77u);
  void* msg = nullptr;
  EXPECT_EQ(fn<TWrapperBuildMsg>("buildMessage")(&older[3], 10, 0, 4, 0, 0, "", "", nullptr, 0, 1,
                                                 &msg),
            78u);
  EXPECT_EQ(seen.calls, 3);
}

TEST_P(WrapperTest, PublishSeveralGoesThroughTablesThatHaveIt) {
  const double a = 1.5, b = 2.5, c = 3.5;
  const void* vals[3] = {&a, &b, &c};
  const uint32_t sizes[3] = {8, 8, 4};
  struct Case {
    int32_t events[3];
    uint32_t count;
    int32_t sent;
  };
  const Case cases[] = {
      {{4, 6, 7}, 3, 3},  // all taken
      {{4, 5, 7}, 3, 1},  // stopped before the one not taken
      {{5, 4, 4}, 3, 0},  // the first not taken: none was
      {{4, 6, 7}, 2, 2},  // only the count given
  };
  for (const Case& k : cases) {
    seen = {};
    EXPECT_EQ(fn<TPublishSeveral>("publishSeveral")(&table, k.events, vals, sizes, k.count),
              k.sent);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.id, &table);
    EXPECT_EQ(seen.p1, static_cast<int32_t>(k.count));
    EXPECT_EQ(seen.val, vals[k.count - 1]);
    EXPECT_EQ(seen.size, sizes[k.count - 1]);
  }
  // Tables of the versions before it end before the function, and one may leave it out: the
  // caller is told to publish them one by one.
  VdnWrapperTable older[5], without = table, foreign = table;
  for (uint32_t v = VDN_WRAPPER_ABI_OLDEST; v < 6u; ++v) {
    older[v - 1] = table;
    older[v - 1].abiVersion = v;
  }
  without.publishSeveral = nullptr;
  foreign.abiVersion = 99;
  const int32_t events[2] = {4, 6};
  for (void* wid : {static_cast<void*>(&older[0]), static_cast<void*>(&older[1]),
                    static_cast<void*>(&older[2]), static_cast<void*>(&older[3]),
                    static_cast<void*>(&older[4]), static_cast<void*>(&without),
                    static_cast<void*>(&foreign), static_cast<void*>(nullptr)}) {
    seen = {};
    EXPECT_EQ(fn<TPublishSeveral>("publishSeveral")(wid, events, vals, sizes, 2), -1);
    EXPECT_EQ(seen.calls, 0);
  }
  // A table of the fifth version still publishes one so, and takes messages.
  seen = {};
  EXPECT_EQ(fn<TPublishTyped>("publishTyped")(&older[4], 4, &a, 8), 1);
  EXPECT_EQ(fn<TWrapperCallback>("messageToWrapper")(&older[4], 5, 3, 1, 2, 3, "a", "", nullptr, 0,
                                                     0),
            77u);
  void* msg = nullptr;
  EXPECT_EQ(fn<TWrapperBuildMsg>("buildMessage")(&older[4], 10, 0, 4, 0, 0, "", "", nullptr, 0, 1,
                                                 &msg),
            78u);
  EXPECT_EQ(seen.calls, 3);
}

TEST_P(WrapperTest, PublishEachStepGoesThroughTablesThatHaveIt) {
  const double a = 1.5, b = 2.5;
  const void* vals[2] = {&a, &b};
  const uint32_t sizes[2] = {8, 4};
  const int32_t events[2] = {4, 6};
  struct Case {
    int32_t subscription;
    uint32_t count;
    int32_t taken;
  };
  const Case cases[] = {
      {2, 2, 1},  // taken
      {3, 2, 0},  // refused
      {3, 0, 1},  // withdrawn
      {2, 1, 1},  // only the count given
  };
  for (const Case& k : cases) {
    seen = {};
    EXPECT_EQ(fn<TPublishEachStep>("publishEachStep")(&table, k.subscription, events, vals, sizes,
                                                      k.count),
              k.taken);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.id, &table);
    EXPECT_EQ(seen.p1, static_cast<int32_t>(k.count));
    EXPECT_EQ(seen.p2, k.count ? events[k.count - 1] : 0);
    EXPECT_EQ(seen.val, k.count ? vals[k.count - 1] : nullptr);
    EXPECT_EQ(seen.size, k.count ? sizes[k.count - 1] : 0u);
  }
  // Tables of the versions before it end before the function, and one may leave it out: the
  // caller is told that the engine cannot take it.
  VdnWrapperTable older[6], without = table, foreign = table;
  for (uint32_t v = VDN_WRAPPER_ABI_OLDEST; v < 7u; ++v) {
    older[v - 1] = table;
    older[v - 1].abiVersion = v;
  }
  without.publishEachStep = nullptr;
  foreign.abiVersion = 99;
  std::vector<void*> refusing = {&without, &foreign, nullptr};
  for (VdnWrapperTable& t : older) refusing.push_back(&t);
  for (void* wid : refusing) {
    seen = {};
    EXPECT_EQ(fn<TPublishEachStep>("publishEachStep")(wid, 2, events, vals, sizes, 2), -1);
    EXPECT_EQ(seen.calls, 0);
  }
  // A table of the sixth version still publishes several in one call, and takes messages.
  seen = {};
  EXPECT_EQ(fn<TPublishSeveral>("publishSeveral")(&older[5], events, vals, sizes, 2), 2);
  EXPECT_EQ(fn<TWrapperCallback>("messageToWrapper")(&older[5], 5, 3, 1, 2, 3, "a", "", nullptr, 0,
                                                     0),
            77u);
  void* msg = nullptr;
  EXPECT_EQ(fn<TWrapperBuildMsg>("buildMessage")(&older[5], 10, 0, 4, 0, 0, "", "", nullptr, 0, 1,
                                                 &msg),
            78u);
  EXPECT_EQ(seen.calls, 3);
}

TEST_P(WrapperTest, NullOrForeignWrapperIDSendsNothing) {
  // A table of no version, or of one after this wrapper's, is foreign too.
  VdnWrapperTable foreign = table, none = table, newer = table;
  foreign.abiVersion = 99;
  none.abiVersion = 0;
  newer.abiVersion = VDN_WRAPPER_ABI_VERSION + 1;
  for (void* id : {static_cast<void*>(nullptr), static_cast<void*>(&foreign),
                   static_cast<void*>(&none), static_cast<void*>(&newer)}) {
    seen = {};
    EXPECT_EQ(fn<TWrapperCallback>("messageToWrapper")(id, 5, 0, 0, 0, 0, "", "", nullptr, 0, 0),
              0u);
    void* msg = &seen;
    EXPECT_EQ(fn<TWrapperBuildMsg>("buildMessage")(id, 18, 0, 0, 0, 0, "", "", nullptr, 0, 0, &msg),
              0u);
    EXPECT_EQ(msg, nullptr);
    fn<TWrapperSendMsg>("sendMessage")(id, &seen);
    char name[8] = "junk";
    EXPECT_EQ(fn<TGetChildComp>("getChildComp")(id, 0, name, sizeof name), 0u);
    EXPECT_STREQ(name, "");
    ending = 1;
    EXPECT_EQ(fn<TRunEnding>("runEnding")(id), 0);
    ending = 0;
    EXPECT_EQ(seen.calls, 0);
  }
}

TEST_P(WrapperTest, TableWithoutTheFunctionSendsNothing) {
  VdnWrapperTable partial{
      VDN_WRAPPER_ABI_VERSION, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr};
  seen = {};
  EXPECT_EQ(
      fn<TWrapperCallback>("messageToWrapper")(&partial, 5, 0, 0, 0, 0, "a", "", nullptr, 0, 0),
      0u);
  void* msg = &seen;
  EXPECT_EQ(
      fn<TWrapperBuildMsg>("buildMessage")(&partial, 18, 0, 0, 0, 0, "a", "", nullptr, 0, 0, &msg),
      0u);
  EXPECT_EQ(msg, nullptr);
  // Without a place for the message nothing is written.
  EXPECT_EQ(fn<TWrapperBuildMsg>("buildMessage")(&partial, 18, 0, 0, 0, 0, "a", "", nullptr, 0, 0,
                                                 nullptr),
            0u);
  fn<TWrapperSendMsg>("sendMessage")(&partial, &seen);
  EXPECT_EQ(seen.calls, 0);
}

INSTANTIATE_TEST_SUITE_P(BothNames, WrapperTest, ::testing::Bool());

}  // namespace
}  // namespace vdn
