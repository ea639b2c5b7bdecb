#include "framework/eventsm.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Records what the machines ask of their component, as one text per call.
class RecordingHost : public TEventHost {
 public:
  std::vector<std::string> log;
  // (event, state) -> the step; a missing entry returns 0.
  std::map<std::pair<int, int>, std::function<int()>> steps;

  int hostEventState(int eventID, int state, uint32_t publisher, TTypedValue*) override {
    log.push_back("step " + std::to_string(eventID) + ":" + std::to_string(state) + " from " +
                  std::to_string(publisher));
    auto it = steps.find({eventID, state});
    return it == steps.end() ? 0 : it->second();
  }
  void hostSendComplete(uint32_t msgTo, uint32_t msgID) override {
    log.push_back("complete " + std::to_string(msgTo) + "/" + std::to_string(msgID));
  }
  void hostStepFailed(int eventID, const std::string& name, const std::string& what) override {
    log.push_back("failed " + std::to_string(eventID) + " " + name + ": " + what);
  }
  void hostTerminate() override { log.push_back("terminate"); }
};

using Log = std::vector<std::string>;

TEST(StateMachine, FreshTableAndDefinitions) {
  TStateMachine m;
  EXPECT_EQ(m.getCurrentState(), 0);
  EXPECT_EQ(m.stateType(0), 1);
  EXPECT_EQ(m.transition(0, 0), 1);
  EXPECT_EQ(m.transition(-1, 0), 0);
  // Undefined entries of work states end the event.
  EXPECT_EQ(m.transition(5, 3), -1);
  EXPECT_EQ(m.transition(5, -1), -1);
  m.defineTransition(2, -1, 7);
  m.defineState(2, 4);
  EXPECT_EQ(m.stateType(2), 4);
  EXPECT_EQ(m.transition(2, 9), -1);
  EXPECT_EQ(m.transition(2, -1), 7);  // defineState leaves condition -1 alone
  m.startMachine();
  EXPECT_EQ(m.getCurrentState(), 1);
  EXPECT_THROW(m.defineState(100, 0), EventStateError);
  EXPECT_THROW(m.defineTransition(1, 10, 2), EventStateError);
  EXPECT_THROW(m.defineTransition(1, -2, 2), EventStateError);
  EXPECT_THROW(m.setCurrentState(-2), EventStateError);
  TStateMachine copy(m);
  EXPECT_EQ(copy.getCurrentState(), 1);
  EXPECT_EQ(copy.stateType(2), 4);
}

struct RunCase {
  const char* what;
  std::map<std::pair<int, int>, int> conditions;  // (state) -> condition
  bool notify;
  Log expected;
};

TEST(EventsManager, WalksStatesToTheEnd) {
  const RunCase cases[] = {
      {"two steps then completion",
       {{{1, 1}, 0}, {{1, 2}, 0}},
       true,
       {"step 1:1 from 7", "step 1:2 from 7", "complete 3/44"}},
      {"no acknowledgement asked",
       {{{1, 1}, 0}, {{1, 2}, 0}},
       false,
       {"step 1:1 from 7", "step 1:2 from 7"}},
      {"condition -1 ends at once with completion",
       {{{1, 1}, -1}},
       true,
       {"step 1:1 from 7", "complete 3/44"}},
      {"undefined condition ends", {{{1, 1}, 5}}, true, {"step 1:1 from 7", "complete 3/44"}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    for (const auto& [k, cond] : c.conditions) {
      const int v = cond;
      host.steps[k] = [v] { return v; };
    }
    TEventsManager mgr(host);
    mgr.addEventType("update", 1);
    mgr.defineEventState(1, 1, 0);
    mgr.defineEventTransition(1, 1, 0, 2);
    mgr.defineEventState(1, 2, 0);
    mgr.beginEvent(1, 3, 7, 44, nullptr, c.notify);
    EXPECT_EQ(host.log, c.expected) << c.what;
    EXPECT_EQ(mgr.getEvent(1)->getCurrentState(), 0) << c.what;
    EXPECT_EQ(mgr.runningCount(), 0) << c.what;
  }
}

// Event 1, "update": state 1, on condition 0 to state 2, on 3 to state 6 and on to 7, and with
// backToIdle on 4 back to idle.
void defineUpdate(TEventsManager& mgr, bool backToIdle) {
  mgr.addEventType("update", 1);
  mgr.defineEventState(1, 1, 0);
  mgr.defineEventTransition(1, 1, 0, 2);
  mgr.defineEventTransition(1, 1, 3, 6);
  if (backToIdle) mgr.defineEventTransition(1, 1, 4, 0);
  mgr.defineEventState(1, 2, 0);
  mgr.defineEventState(1, 6, 0);
  mgr.defineEventTransition(1, 6, 0, 7);
  mgr.defineEventState(1, 7, 0);
}

TEST(EventsManager, ConditionPicksTheNextStateAndABadOneFailsTheStep) {
  const struct {
    const char* what;
    int condition;  // returned by the first step
    Log expected;
  } cases[] = {
      {"condition 0 leads to state 2", 0, {"step 1:1 from 7", "step 1:2 from 7", "complete 3/44"}},
      {"condition 3 leads to state 6",
       3,
       {"step 1:1 from 7", "step 1:6 from 7", "step 1:7 from 7", "complete 3/44"}},
      {"condition 4 has no entry and ends", 4, {"step 1:1 from 7", "complete 3/44"}},
      {"condition 12 is no condition",
       12,
       {"step 1:1 from 7", "failed 1 update: Invalid event state condition 12", "complete 3/44"}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    const int first = c.condition;
    host.steps[{1, 1}] = [first] { return first; };
    TEventsManager mgr(host);
    defineUpdate(mgr, false);
    mgr.beginEvent(1, 3, 7, 44, nullptr, true);
    EXPECT_EQ(host.log, c.expected) << c.what;
    EXPECT_EQ(mgr.getEvent(1)->getCurrentState(), 0) << c.what;
    EXPECT_EQ(mgr.runningCount(), 0) << c.what;
  }
}

// The steps given to beginEventWith run in place of the host's, through the same walk: the same
// states in order, the same failures, completions and end, and the host's own steps untouched.
TEST(EventsManager, GivenStepsWalkAsTheHostsDo) {
  const struct {
    const char* what;
    std::map<std::pair<int, int>, int> conditions;  // 99: the step raises
    bool notify;
    Log steps;  // the given step's calls, as "state:publisher"
    Log host;   // what the host records meanwhile
    int running = 0;  // occurrences still counted: a table back to idle skips the end state
  } cases[] = {
      {"condition 5 has no entry: the end", {{{1, 1}, 5}}, true, {"1:7"}, {"complete 3/44"}},
      {"the same, none asked", {{{1, 1}, 5}}, false, {"1:7"}, {}},
      {"condition 3 on to states 6 and 7",
       {{{1, 1}, 3}},
       true,
       {"1:7", "6:7", "7:7"},
       {"complete 3/44"}},
      {"condition 0 on to state 2", {{{1, 1}, 0}}, true, {"1:7", "2:7"}, {"complete 3/44"}},
      {"condition -1 keeps the end", {{{1, 1}, -1}}, true, {"1:7"}, {"complete 3/44"}},
      {"condition 4 back to idle, no end", {{{1, 1}, 4}}, true, {"1:7"}, {}, 1},
      {"a bad condition fails the step",
       {{{1, 1}, 12}},
       true,
       {"1:7"},
       {"failed 1 update: Invalid event state condition 12", "complete 3/44"}},
      {"a raising step ends the event",
       {{{1, 1}, 3}, {{1, 6}, 99}},
       true,
       {"1:7", "6:7"},
       {"failed 1 update: step raised", "complete 3/44"}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    TEventsManager mgr(host);
    defineUpdate(mgr, true);
    Log steps;
    int states = 0;  // the machine's state as each step sees it, summed
    mgr.beginEventWith(1, 3, 7, 44, nullptr, c.notify,
                       [&](int id, int state, uint32_t publisher, TTypedValue*) {
                         EXPECT_EQ(id, 1);
                         states += mgr.getEvent(1)->getCurrentState();
                         steps.push_back(std::to_string(state) + ":" + std::to_string(publisher));
                         const auto it = c.conditions.find({id, state});
                         const int cond = it == c.conditions.end() ? 0 : it->second;
                         if (cond == 99) throw std::runtime_error("step raised");
                         return cond;
                       });
    EXPECT_EQ(steps, c.steps) << c.what;
    EXPECT_EQ(host.log, c.host) << c.what;
    int expectedStates = 0;
    for (const auto& st : c.steps) expectedStates += std::stoi(st);
    EXPECT_EQ(states, expectedStates) << c.what;
    EXPECT_EQ(mgr.getEvent(1)->getCurrentState(), 0) << c.what;
    EXPECT_EQ(mgr.runningCount(), c.running) << c.what;
  }
}

// An occurrence that is not the idle registered event's runs as beginEvent runs it: a nested one
// on a copy with the host's steps, an unknown event refused with the same text.
TEST(EventsManager, GivenStepsLeaveOtherOccurrencesToTheHost) {
  RecordingHost host;
  TEventsManager mgr(host);
  mgr.addEventType("update", 1);
  mgr.defineEventState(1, 1, 0);
  int given = 0;
  const auto step = [&](int, int, uint32_t, TTypedValue*) {
    ++given;
    return 0;
  };
  host.steps[{1, 1}] = [&] { return 0; };
  mgr.getEvent(1)->setCurrentState(1);  // as if running
  mgr.beginEventWith(1, 3, 7, 44, nullptr, true, step);
  EXPECT_EQ(given, 0);
  EXPECT_EQ(host.log, (Log{"step 1:1 from 7", "complete 3/44"}));
  try {
    mgr.beginEventWith(5, 3, 7, 45, nullptr, true, step);
    ADD_FAILURE();
  } catch (const EventStateError& e) {
    EXPECT_STREQ(e.what(), "No event registered for 5");
  }
  EXPECT_EQ(given, 0);
}

// Tables of one step and tables that only look like one: each walks its own states, with the
// machine in the state being run, at the end state while its completion goes, and idle after.
TEST(EventsManager, TablesOfOneStepAndOthers) {
  struct StateHost : RecordingHost {
    TEventsManager* mgr = nullptr;
    void hostSendComplete(uint32_t msgTo, uint32_t msgID) override {
      RecordingHost::hostSendComplete(msgTo, msgID);
      log.push_back("in " + std::to_string(mgr->getEvent(1)->getCurrentState()));
    }
  };
  const struct {
    const char* what;
    std::function<void(TEventsManager&)> define;
    int firstCondition;  // 99: the first step raises
    Log expected;
  } cases[] = {
      {"nothing defined", [](TEventsManager&) {}, 0,
       {"step 1:1 from 7", "in 1", "complete 3/44", "in -1"}},
      {"state 1 defined", [](TEventsManager& m) { m.defineEventState(1, 1, 0); }, 4,
       {"step 1:1 from 7", "in 1", "complete 3/44", "in -1"}},
      {"condition -1 of state 1 leads on",
       [](TEventsManager& m) { m.defineEventTransition(1, 1, -1, 3); }, -1,
       {"step 1:1 from 7", "in 1", "step 1:3 from 7", "in 3", "complete 3/44", "in -1"}},
      {"condition 9 of state 1 leads on",
       [](TEventsManager& m) { m.defineEventTransition(1, 1, 9, 3); }, 9,
       {"step 1:1 from 7", "in 1", "step 1:3 from 7", "in 3", "complete 3/44", "in -1"}},
      {"the start leads elsewhere",
       [](TEventsManager& m) { m.defineEventTransition(1, 0, 0, 5); }, 0,
       {"step 1:5 from 7", "in 5", "complete 3/44", "in -1"}},
      {"idle redefined starts at the end",
       [](TEventsManager& m) { m.defineEventState(1, 0, 0); }, 0, {"complete 3/44", "in -1"}},
      {"redefined back to one step",
       [](TEventsManager& m) {
         m.defineEventTransition(1, 1, 2, 3);
         m.defineEventState(1, 1, 0);
         m.defineEventTransition(1, 1, -1, -1);
       },
       2, {"step 1:1 from 7", "in 1", "complete 3/44", "in -1"}},
      {"a raising step", [](TEventsManager&) {}, 99,
       {"step 1:1 from 7", "in 1", "failed 1 update: no data", "complete 3/44", "in -1"}},
      {"a condition out of range", [](TEventsManager&) {}, 10,
       {"step 1:1 from 7", "in 1", "failed 1 update: Invalid event state condition 10",
        "complete 3/44", "in -1"}},
  };
  for (const auto& c : cases) {
    StateHost host;
    TEventsManager mgr(host);
    host.mgr = &mgr;
    mgr.addEventType("update", 1);
    c.define(mgr);
    const int first = c.firstCondition;
    for (int state : {1, 3, 5})
      host.steps[{1, state}] = [&host, &mgr, state, first] {
        host.log.push_back("in " + std::to_string(mgr.getEvent(1)->getCurrentState()));
        if (state == 1 && first == 99) throw std::runtime_error("no data");
        return state == 1 ? first : 0;
      };
    mgr.beginEvent(1, 3, 7, 44, nullptr, true);
    EXPECT_EQ(host.log, c.expected) << c.what;
    EXPECT_EQ(mgr.getEvent(1)->getCurrentState(), 0) << c.what;
    EXPECT_EQ(mgr.runningCount(), 0) << c.what;
  }
}

// A step that changes its own event's table sends the occurrence on by the changed table.
TEST(EventsManager, AStepThatChangesItsTableGoesOnByIt) {
  RecordingHost host;
  TEventsManager mgr(host);
  mgr.addEventType("update", 1);
  host.steps[{1, 1}] = [&mgr] {
    mgr.defineEventTransition(1, 1, 0, 4);
    return 0;
  };
  mgr.beginEvent(1, 3, 7, 44, nullptr, true);
  mgr.beginEvent(1, 3, 7, 45, nullptr, true);
  EXPECT_EQ(host.log, (Log{"step 1:1 from 7", "step 1:4 from 7", "complete 3/44",
                           "step 1:1 from 7", "step 1:4 from 7", "complete 3/45"}));
  EXPECT_EQ(mgr.runningCount(), 0);
}

TEST(EventsManager, UnknownEventAndGaps) {
  RecordingHost host;
  TEventsManager mgr(host);
  mgr.addEventType("late", 9);
  EXPECT_EQ(mgr.getEvent(8), nullptr);
  EXPECT_EQ(mgr.getEvent(10), nullptr);
  mgr.defineEventState(8, 1, 0);  // ignored: nothing under 8
  try {
    mgr.beginEvent(8, 1, 1, 1, nullptr, true);
    ADD_FAILURE();
  } catch (const EventStateError& e) {
    EXPECT_STREQ(e.what(), "No event registered for 8");
  }
  TMEvent* m = mgr.getEvent(9);
  m->setCurrentState(2);
  EXPECT_THROW(m->beginEvent(nullptr), EventStateError);
  // A machine left running under 9 with 8 unregistered keeps the terminate waiting.
  EXPECT_FALSE(mgr.reqTerminate(1, 2));
}

TEST(EventsManager, FailingStepStillEnds) {
  RecordingHost host;
  host.steps[{1, 1}] = []() -> int { throw std::runtime_error("no data"); };
  TEventsManager mgr(host);
  mgr.addEventType("update", 1);
  mgr.defineEventState(1, 1, 0);
  mgr.defineEventTransition(1, 1, 0, 2);
  mgr.beginEvent(1, 3, 7, 44, nullptr, true);
  EXPECT_EQ(host.log, (Log{"step 1:1 from 7", "failed 1 update: no data", "complete 3/44"}));
  EXPECT_EQ(mgr.getEvent(1)->getCurrentState(), 0);
  EXPECT_TRUE(mgr.reqTerminate(1, 2));
}

TEST(EventsManager, TerminateDeferredUntilTheRunningEventEnds) {
  RecordingHost host;
  TEventsManager* mgrp = nullptr;
  std::vector<bool> answers;
  host.steps[{1, 1}] = [&] {
    answers.push_back(mgrp->reqTerminate(9, 99));
    return 0;
  };
  TEventsManager mgr(host);
  mgrp = &mgr;
  mgr.addEventType("update", 1);
  mgr.defineEventState(1, 1, 0);
  mgr.defineEventTransition(1, 1, 0, 2);
  mgr.defineEventState(1, 2, 0);
  mgr.beginEvent(1, 3, 7, 44, nullptr, true);
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_TRUE(mgr.isToTerminate());
  EXPECT_EQ(host.log, (Log{"step 1:1 from 7", "step 1:2 from 7", "complete 3/44", "terminate",
                           "complete 9/99"}));
  uint32_t from = 0, id = 0;
  mgr.getTerminationMsgDetails(from, id);
  EXPECT_EQ(from, 9u);
  EXPECT_EQ(id, 99u);
}

TEST(EventsManager, NestedOccurrenceRunsOnACopy) {
  RecordingHost host;
  TEventsManager* mgrp = nullptr;
  int depth = 0;
  host.steps[{1, 1}] = [&] {
    if (depth++ == 0) {
      mgrp->beginEvent(1, 5, 8, 55, nullptr, true);  // same event again, from inside
      mgrp->reqTerminate(9, 99);                     // arrives while the outer still runs
    }
    return 0;
  };
  TEventsManager mgr(host);
  mgrp = &mgr;
  mgr.addEventType("update", 1);
  mgr.defineEventState(1, 1, 0);
  mgr.beginEvent(1, 3, 7, 44, nullptr, true);
  EXPECT_EQ(host.log, (Log{"step 1:1 from 7", "step 1:1 from 8", "complete 5/55", "complete 3/44",
                           "terminate", "complete 9/99"}));
  EXPECT_EQ(mgr.getEvent(1)->getCurrentState(), 0);
}

TEST(EventsManager, OutstandingRequests) {
  RecordingHost host;
  TEventsManager mgr(host);
  mgr.addEventType("update", 2);
  mgr.addRequest(2, 100);
  mgr.addRequest(2, 101);
  TMEvent* m = mgr.getEvent(2);
  EXPECT_TRUE(m->isWaiting());
  mgr.completeRequest(100);
  EXPECT_TRUE(m->isWaiting());
  mgr.completeRequest(100);  // already cleared: nothing
  EXPECT_TRUE(m->isWaiting());
  mgr.completeRequest(101);
  EXPECT_FALSE(m->isWaiting());
  mgr.addRequest(2, 102);  // reuses a free record
  EXPECT_TRUE(m->isWaiting());
  EXPECT_EQ(m->completeRequest(102), 0);
}

// A host that lists requests itself, as a component lists its driver requests: each with its
// event and the manager's registrations when it was sent.
class ListingHost : public RecordingHost {
 public:
  struct Listed {
    uint32_t msgID;
    int eventID;
    uint32_t sent;
  };
  std::vector<Listed> listed;
  int hostOpenRequests(int eventID, uint32_t since) override {
    int n = 0;
    for (const Listed& r : listed)
      if (r.eventID == eventID && r.sent >= since) ++n;
    return n;
  }
};

// A request the component lists itself must leave every machine waiting exactly as a request
// listed with the manager does, whatever comes between the request and its completion.
TEST(EventsManager, RequestsListedByTheComponentWaitAsListedOnes) {
  // 'o' a request of the event (listed with the manager, or by the component), 'd' a request
  // listed with the manager in both runs, 'c' a completion, 'r' the event registered (again).
  struct Op {
    char what;
    int eventID;
    uint32_t msgID;
  };
  struct Case {
    const char* what;
    std::vector<int> registered;
    std::vector<Op> ops;
  };
  const Case cases[] = {
      {"two completed in turn", {1}, {{'o', 1, 100}, {'o', 1, 101}, {'c', 0, 100}, {'c', 0, 101}}},
      {"two completed the other way",
       {1},
       {{'o', 1, 100}, {'o', 1, 101}, {'c', 0, 101}, {'c', 0, 100}}},
      {"a completion of another message, then twice",
       {1},
       {{'o', 1, 100}, {'c', 0, 555}, {'c', 0, 100}, {'c', 0, 100}}},
      {"never completed", {1, 2}, {{'o', 1, 100}, {'o', 2, 101}, {'c', 0, 101}}},
      {"two events",
       {1, 2},
       {{'o', 1, 100}, {'o', 2, 101}, {'c', 0, 100}, {'o', 1, 102}, {'c', 0, 101}, {'c', 0, 102}}},
      {"the machine replaced before the completion",
       {1},
       {{'o', 1, 100}, {'r', 1, 0}, {'c', 0, 100}}},
      {"replaced, the new one asks, then the old answer comes",
       {1},
       {{'o', 1, 100}, {'r', 1, 0}, {'o', 1, 101}, {'c', 0, 100}, {'c', 0, 101}}},
      {"another event registered between",
       {1},
       {{'o', 1, 100},
        {'r', 2, 0},
        {'o', 1, 101},
        {'o', 2, 102},
        {'c', 0, 100},
        {'c', 0, 102},
        {'c', 0, 101}}},
      {"asked before the event was registered",
       {1},
       {{'o', 2, 100}, {'r', 2, 0}, {'o', 2, 101}, {'c', 0, 100}, {'c', 0, 101}}},
      {"a request of ID 0 is never completed",
       {1},
       {{'o', 1, 0}, {'c', 0, 0}, {'o', 1, 100}, {'c', 0, 100}}},
      {"with the manager's own records",
       {1},
       {{'d', 1, 100}, {'o', 1, 101}, {'c', 0, 100}, {'d', 1, 102}, {'c', 0, 101}, {'c', 0, 102}}},
      {"a negative event", {1}, {{'o', -3, 100}, {'c', 0, 100}, {'o', 1, 101}, {'c', 0, 101}}},
  };
  for (const auto& c : cases) {
    std::vector<std::vector<bool>> waits[2];
    std::vector<int> counts[2];
    for (int byHost = 0; byHost < 2; ++byHost) {
      ListingHost host;
      TEventsManager mgr(host);
      for (int e : c.registered) mgr.addEventType("e" + std::to_string(e), e);
      for (const Op& op : c.ops) {
        switch (op.what) {
          case 'o':
            if (byHost)
              host.listed.push_back({op.msgID, op.eventID, mgr.registrations()});
            else
              mgr.addRequest(op.eventID, op.msgID);
            break;
          case 'd':
            mgr.addRequest(op.eventID, op.msgID);
            break;
          case 'r':
            mgr.addEventType("again", op.eventID);
            break;
          case 'c':
            mgr.completeRequest(op.msgID);
            // As the component: a request of ID 0 is never done with for its event.
            for (std::size_t k = host.listed.size(); op.msgID != 0 && k-- > 0;)
              if (host.listed[k].msgID == op.msgID) {
                host.listed.erase(host.listed.begin() + static_cast<std::ptrdiff_t>(k));
                break;
              }
            break;
        }
        std::vector<bool> now;
        for (int e = 1; e <= 2; ++e) {
          const TMEvent* m = mgr.getEvent(e);
          now.push_back(m && m->isWaiting());
        }
        waits[byHost].push_back(now);
      }
      // What the machines still hold open, asked with a message none of them has.
      for (int e = 1; e <= 2; ++e)
        if (TMEvent* m = mgr.getEvent(e)) counts[byHost].push_back(m->completeRequest(99999));
    }
    EXPECT_EQ(waits[1], waits[0]) << c.what;
    EXPECT_EQ(counts[1], counts[0]) << c.what;
  }
}

// A machine waits while its own list or the component's holds one of its requests; a copy run
// for a nested occurrence never does.
TEST(EventsManager, AMachineWaitsWhileTheComponentListsItsRequest) {
  ListingHost host;
  TEventsManager mgr(host);
  mgr.addEventType("update", 1);
  TMEvent* m = mgr.getEvent(1);
  host.listed.push_back({200, 1, mgr.registrations()});
  host.listed.push_back({201, 2, mgr.registrations()});  // another event's
  mgr.addRequest(1, 300);
  EXPECT_TRUE(m->isWaiting());
  EXPECT_EQ(m->completeRequest(12345), 2);
  mgr.completeRequest(300);
  EXPECT_TRUE(m->isWaiting());
  const TMEvent copy(*m, true);
  EXPECT_FALSE(copy.isWaiting());
  host.listed.erase(host.listed.begin());
  EXPECT_FALSE(m->isWaiting());
  EXPECT_EQ(m->completeRequest(12345), 0);
  // A new registration does not wait for what was sent before it.
  host.listed.push_back({202, 1, mgr.registrations()});
  EXPECT_TRUE(m->isWaiting());
  mgr.addEventType("update", 1);
  EXPECT_FALSE(mgr.getEvent(1)->isWaiting());
}

}  // namespace
}  // namespace vdn
