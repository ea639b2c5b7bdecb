// The engine through prot.so's entry points, with components of the raw test library whose
// init data scripts what they register and send, and whose notes show what arrived.
#include "standins/engine/tests/enginetestutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace vdn::enginetest {
namespace {

std::string raw(const std::string& name, const std::string& logFile, const std::string& script,
                const std::string& children = "", const std::string& active = "T") {
  return rawComponent(name, logFile, script, children, active);
}

std::string doc(const std::string& components) { return simulationDocument(components); }

class EngineTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string notes = dir.file("notes.txt");
  std::string errors = dir.file("errors.log");
  Prot prot;
};

TEST_F(EngineTest, InitialisesEveryActiveComponentInStagesWithIDsAndQualifiedNames) {
  const std::string sdml =
      doc(raw("clock", notes, "") +
          raw("farm", notes, "at stage2 children",
              raw("paddock", notes, "") + raw("gone", notes, "", "", "F")) +
          raw("idle", notes, "", "", "f") + raw("last", notes, "at stage1 end"));
  const RunResult r = prot.run(sdml, errors);
  EXPECT_EQ(r.status, PROT_FINISHED);
  const auto all = lines(readFile(notes));
  const std::vector<std::string> inits = {
      "clock: init 1 id=2 parent=1",
      "farm: init 1 id=3 parent=1",
      "farm.paddock: init 1 id=4 parent=3",
      "last: init 1 id=5 parent=1",
  };
  // Stage 1 for everyone before any stage 2; the end asked for in stage 1 skips stage 2.
  std::vector<std::string> got;
  for (const auto& l : all)
    if (l.find(": init ") != std::string::npos) got.push_back(l);
  EXPECT_EQ(got, inits);
  EXPECT_FALSE(readFile(notes).find("idle") != std::string::npos);
  EXPECT_FALSE(readFile(notes).find("gone") != std::string::npos);
}

TEST_F(EngineTest, SecondStageFollowsTheFirstAndSystemsListTheirChildren) {
  const std::string sdml = doc(
      raw("farm", notes, "at stage2 children", raw("paddock", notes, "") + raw("herd", notes, "")) +
      raw("last", notes, "at stage2 end"));
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
  const auto farm = notesOf(notes, "farm");
  EXPECT_EQ(matching(farm, "child"),
            (std::vector<std::string>{"child 0 paddock id=3", "child 1 herd id=4"}));
  EXPECT_TRUE(has(notesOf(notes, "farm.herd"), "init 2 id=4 parent=2"));
  // Every instance is terminated and deleted when the process is destroyed.
  for (const char* c : {"farm", "farm.paddock", "farm.herd", "last"}) {
    const auto n = notesOf(notes, c);
    ASSERT_GE(n.size(), 2u) << c;
    EXPECT_EQ(n[n.size() - 2], "terminate") << c;
    EXPECT_EQ(n.back(), "delete") << c;
  }
}

TEST_F(EngineTest, DriversConnectByNameQualifiedNameAndSource) {
  struct Case {
    const char* driver;
    const char* expected;  // the value notes of the requester, joined by "|"
  } cases[] = {
      {"driver 1 rain",
       "value d=1 from=3 v=5|value d=1 from=4 v=7"},  // both providers, in ID order
      {"driver 1 b.rain", "value d=1 from=3 v=5"},
      {"driver 1 C.Rain", "value d=1 from=4 v=7"},  // names ignore case
      {"driver 1 rain 4", "value d=1 from=4 v=7"},  // source restriction
      {"driver 1 b.rain 4", ""},                    // both must hold
      {"driver 1 snow", ""},
      {"driver 1 b.temp", ""},  // write-only property
  };
  for (const auto& c : cases) {
    std::remove(notes.c_str());
    const std::string sdml = doc(
        raw("a", notes, std::string(c.driver) + "\nat stage2 request 1\nat stage2 end") +
        raw("b", notes, "prop 9 rain 2 5\nprop 10 temp 3 1") + raw("c", notes, "prop 9 rain 4 7"));
    EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED) << c.driver;
    const auto a = notesOf(notes, "a");
    std::string got;
    for (const auto& v : matching(a, "value")) got += (got.empty() ? "" : "|") + v;
    EXPECT_EQ(got, c.expected) << c.driver;
    // The completion comes after every value.
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(has(a, "complete request 1")) << c.driver;
    EXPECT_EQ(matching(a, "value").size() + matching(a, "complete").size() + 2 /* inits */ + 2,
              a.size())
        << c.driver;
  }
}

TEST_F(EngineTest, ValueRepliesPassedAtOnceArriveAsBuiltOnesDo) {
  // A reply passed at once is handled without a message of its own unless the trace shows it;
  // built and sent, or traced, it goes through the general routing; a value given back by the
  // provider is delivered as the reply passed at once would be (traced, the provider is asked
  // through onQueryValue instead). All must agree. The driver requests themselves are built and
  // sent: untraced they take wSend's own path, traced the general routing.
  struct Case {
    const char* driver;
    const char* extra;     // more of a's script
    const char* expected;  // a's value notes, joined by "|"
    const char* error;     // in the error log, or ""
  } cases[] = {
      {"driver 1 rain", "", "value d=1 from=3 v=5|value d=1 from=4 v=7", ""},
      {"driver 1 b.rain", "", "value d=1 from=3 v=5", ""},
      {"driver 1 rain 4", "", "value d=1 from=4 v=7", ""},
      {"driver 1 snow", "", "", ""},
      {"driver 1 rain", "at stage2 reply 999 3\n", "value d=1 from=3 v=5|value d=1 from=4 v=7",
       "Value reply to an unknown query 999"},
      {"driver 1 rain", "at stage2 request 7\n", "value d=1 from=3 v=5|value d=1 from=4 v=7",
       "Value requested for unregistered driver 7"},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases)
    for (const char* replies : {"", "passreplies\n", "giveback\n"})
      for (const bool traced : {false, true}) {
        const std::string what = std::string(c.driver) + " " + c.extra +
                                 (*replies ? replies : "built\n") + (traced ? " traced" : "");
        std::remove(notes.c_str());
        std::remove(errors.c_str());
        const std::string sdml =
            doc(raw("a", notes,
                    std::string(c.driver) + "\n" + c.extra + "at stage2 request 1\nat stage2 end") +
                raw("b", notes, std::string(replies) + "prop 9 rain 2 5") +
                raw("c", notes, std::string(replies) + "prop 9 rain 4 7"));
        EXPECT_EQ(prot.run(sdml, errors, traced ? traceFile : "").status, PROT_FINISHED) << what;
        const auto a = notesOf(notes, "a");
        std::string got;
        for (const auto& v : matching(a, "value")) got += (got.empty() ? "" : "|") + v;
        EXPECT_EQ(got, c.expected) << what;
        EXPECT_EQ(matching(a, "complete request 1").size(), 1u) << what;
        const std::string log = readFile(errors);
        if (*c.error) {
          EXPECT_NE(log.find(c.error), std::string::npos) << what << "\n" << log;
        } else {
          EXPECT_EQ(log.find("Value reply"), std::string::npos) << what << "\n" << log;
        }
        if (traced && *c.expected) {
          EXPECT_NE(readFile(traceFile).find("replyValue from"), std::string::npos) << what;
        }
      }
}

// A component of the raw library as built into another library (of more exports).
std::string rawOf(const std::string& library, const std::string& name, const std::string& logFile,
                  const std::string& script) {
  std::string c = raw(name, logFile, script);
  const std::string lib = VDN_RAWCOMP;
  c.replace(c.find(lib), lib.size(), library);
  return c;
}

// A component of the raw library that also exports onReturnValueTyped.
std::string rawTyped(const std::string& name, const std::string& logFile,
                     const std::string& script) {
  return rawOf(VDN_RAWTYPED, name, logFile, script);
}

// A component of the raw library that also exports onReturnValueTyped and onTakeValue.
std::string rawTake(const std::string& name, const std::string& logFile,
                    const std::string& script) {
  return rawOf(VDN_RAWTAKE, name, logFile, script);
}

TEST_F(EngineTest, AValueGivenBackAsOfItsRegisteredTypeCarriesTheRegistrationsSerial) {
  // A requester that takes the type's serial is given one only with a value given back as of
  // the property's registered type: the same while that registration lasts, another once the
  // property is registered again. Any other reply (given back without that word, passed at
  // once, built and sent, or traced) comes with none.
  struct Case {
    const char* replies;  // b's way of answering
    bool traced;
    bool serials;  // non-zero serials expected
  } cases[] = {
      {"givebackreg\n", false, true},
      {"givebackreg\n", true, false},
      {"giveback\n", false, false},
      {"passreplies\n", false, false},
      {"", false, false},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases) {
    const std::string what =
        std::string(*c.replies ? c.replies : "built\n") + (c.traced ? "traced" : "untraced");
    std::remove(notes.c_str());
    const std::string sdml =
        doc(rawTyped("a", notes,
                     "driver 1 rain\npub 3 again\nat stage2 request 1\nat stage2 request 1\n"
                     "at stage2 publish 3 0 0\nat stage2 request 1\nat stage2 end") +
            raw("b", notes,
                std::string(c.replies) + "prop 9 rain 2 5\nsub 4 again\n"
                                         "at event4 register prop 9 rain 2 6"));
    EXPECT_EQ(prot.run(sdml, errors, c.traced ? traceFile : "").status, PROT_FINISHED) << what;
    const auto a = notesOf(notes, "a");
    EXPECT_EQ(matching(a, "value"),
              (std::vector<std::string>{"value d=1 from=3 v=5", "value d=1 from=3 v=5",
                                        "value d=1 from=3 v=6"}))
        << what;
    const auto serials = matching(a, "serial");
    ASSERT_EQ(serials.size(), 3u) << what;
    const std::string prefix = "serial d=1 from=3 s=";
    std::vector<std::string> s;
    for (const auto& line : serials) {
      ASSERT_EQ(line.rfind(prefix, 0), 0u) << what << ": " << line;
      s.push_back(line.substr(prefix.size()));
    }
    if (c.serials) {
      EXPECT_NE(s[0], "0") << what;
      EXPECT_EQ(s[1], s[0]) << what;
      EXPECT_NE(s[2], s[0]) << what;
      EXPECT_NE(s[2], "0") << what;
    } else {
      EXPECT_EQ(s, (std::vector<std::string>{"0", "0", "0"})) << what;
    }
  }
}

TEST_F(EngineTest, AnEventPublishedAsOfItsRegisteredTypeArrivesAsPassedOnesDoWithItsSerial) {
  // Sent through publishTyped, a publication goes when a plain one passed at once would go
  // without a message of its own: the subscriber gets the same events, with the same texts and
  // message IDs, and the trace is the same. It then carries the serial of the event's
  // registration, the same while that lasts and another once the event is registered again; one
  // that goes otherwise (traced, or with several subscribers) is left to be passed as usual, and
  // comes with none.
  struct Case {
    bool traced;
    bool secondSubscriber;
    bool registerAgain;  // between the two publications
    bool typed;          // publishTyped takes them
  } cases[] = {
      {false, false, false, true},
      {false, false, true, true},
      {true, false, false, false},
      {false, true, false, false},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases) {
    const std::string what = std::string(c.traced ? "traced" : "untraced") +
                             (c.secondSubscriber ? " two subscribers" : "") +
                             (c.registerAgain ? " registered again" : "");
    std::vector<std::string> events[2], serials[2], typed[2];
    std::string trace[2];
    for (const int way : {0, 1}) {
      const std::string verb = way == 0 ? "publishreg" : "publish2";
      std::remove(notes.c_str());
      std::remove(traceFile.c_str());
      const std::string sdml = doc(
          raw("a", notes,
              "pub 3 again\nat stage2 " + verb + " 3 5\n" +
                  (c.registerAgain ? "at stage2 register pub 3 again\n" : "") + "at stage2 " +
                  verb + " 3 6\nat stage2 end") +
          rawTyped("b", notes, "ids\nsub 4 again") +
          (c.secondSubscriber ? raw("c", notes, "ids\nsub 5 again") : ""));
      EXPECT_EQ(prot.run(sdml, errors, c.traced ? traceFile : "").status, PROT_FINISHED) << what;
      events[way] = matching(notesOf(notes, "b"), "event");
      serials[way] = matching(notesOf(notes, "b"), "serial");
      typed[way] = matching(notesOf(notes, "a"), "typed");
      if (c.traced) trace[way] = readFile(traceFile);
    }
    ASSERT_EQ(events[0].size(), 2u) << what;
    EXPECT_EQ(events[1], events[0]) << what;
    EXPECT_EQ(trace[1], trace[0]) << what;
    EXPECT_TRUE(typed[0].empty()) << what;
    const std::string r = c.typed ? "r=1" : "r=0";
    EXPECT_EQ(typed[1], (std::vector<std::string>{"typed 3 " + r, "typed 3 " + r})) << what;
    // Passed as usual, the events carry no serial.
    const std::string prefix = "serial e=4 from=2 s=";
    EXPECT_EQ(serials[0], (std::vector<std::string>{prefix + "0", prefix + "0"})) << what;
    ASSERT_EQ(serials[1].size(), 2u) << what;
    for (const auto& line : serials[1]) ASSERT_EQ(line.rfind(prefix, 0), 0u) << what << line;
    const std::string s0 = serials[1][0].substr(prefix.size());
    const std::string s1 = serials[1][1].substr(prefix.size());
    if (c.typed) {
      EXPECT_NE(s0, "0") << what;
      EXPECT_NE(s1, "0") << what;
      EXPECT_EQ(s1 == s0, !c.registerAgain) << what;
    } else {
      EXPECT_EQ(s0, "0") << what;
      EXPECT_EQ(s1, "0") << what;
    }
  }
}

TEST_F(EngineTest, EventsPublishedSeveralInOneCallArriveAsThosePublishedOneByOne) {
  // Sent in calls of publishSeveral, each publication goes while publishTyped would send it, and
  // the engine stops before the first it would not: that one is passed as usual. The
  // subscribers get the same events with the same message IDs, the trace and the error log are
  // the same, and each call says how many it sent.
  struct Case {
    const char* what;
    bool traced;
    const char* extra;  // more subscribers
    const char* middle;  // the second of the three published events
    std::vector<std::string> calls;
  } cases[] = {
      {"all in one call", false, "", "6 60", {"several 3 of 3"}},
      {"traced", true, "", "6 60", {"several 0 of 3", "several 0 of 2", "several 0 of 1"}},
      {"two subscribers",
       false,
       "sub 5 second",
       "6 60",
       {"several 1 of 3", "several 0 of 2", "several 1 of 1"}},
      {"unregistered", false, "", "9 90", {"several 1 of 3", "several 0 of 2", "several 1 of 1"}},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases) {
    std::vector<std::string> events[2], calls[2], others[2];
    std::string trace[2], errorLog[2];
    for (const int way : {0, 1}) {
      std::remove(notes.c_str());
      std::remove(errors.c_str());
      std::remove(traceFile.c_str());
      const std::string publish =
          way == 0 ? "at stage2 publishreg 3 30\nat stage2 publishreg " + std::string(c.middle) +
                         "\nat stage2 publishreg 7 70\n"
                   : "at stage2 publishmany 3 30 " + std::string(c.middle) + " 7 70\n";
      const std::string sdml =
          doc(raw("a", notes, "pub 3 first\npub 6 second\npub 7 third\n" + publish +
                                  "at stage2 end") +
              rawTyped("b", notes, "ids\nsub 4 first\nsub 5 second\nsub 6 third") +
              (*c.extra ? raw("c", notes, std::string("ids\n") + c.extra) : ""));
      EXPECT_EQ(prot.run(sdml, errors, c.traced ? traceFile : "").status, PROT_FINISHED)
          << c.what;
      events[way] = matching(notesOf(notes, "b"), "event");
      others[way] = matching(notesOf(notes, "c"), "event");
      calls[way] = matching(notesOf(notes, "a"), "several");
      if (c.traced) trace[way] = readFile(traceFile);
      errorLog[way] = readFile(errors);
    }
    EXPECT_EQ(events[0].size(), std::string(c.middle) == "9 90" ? 2u : 3u) << c.what;
    EXPECT_EQ(events[1], events[0]) << c.what;
    EXPECT_EQ(others[1], others[0]) << c.what;
    EXPECT_EQ(trace[1], trace[0]) << c.what;
    EXPECT_EQ(errorLog[1], errorLog[0]) << c.what;
    EXPECT_TRUE(calls[0].empty()) << c.what;
    EXPECT_EQ(calls[1], c.calls) << c.what;
  }
}

TEST_F(EngineTest, PublicationsHandedOverForEachStepAreTheOnesTheStepWouldHaveMade) {
  // The step's lone subscriber s publishes three events each step, the clock's among them; in
  // the second way it also hands them over at its first step. The other components get the same
  // events with the same message IDs, and the trace and the error log are the same, whether the
  // engine makes them or s does; s gets only the steps the engine could not stand in for.
  struct Case {
    const char* what;
    double traceFrom;                 // -1: untraced; 0: the whole run
    const char* s;                    // more of s's script
    const char* c;                    // c's script
    const char* plan;                 // what s hands over
    std::vector<std::string> handed;  // s's notes of its calls
    std::size_t steps;                // s's steps in the second way, of 7
  } cases[] = {
      {"plain", -1, "", "", "3 30 4 40 5 50", {"each step 1 of 3"}, 1},
      {"traced", 0, "", "", "3 30 4 40 5 50", {"each step 1 of 3"}, 7},
      // The date comes within the third step, after the clock's time step: the rest of that
      // step is traced, and the steps after it go to s.
      {"traced from the third day", 2451546.5, "", "", "3 30 4 40 5 50", {"each step 1 of 3"}, 5},
      {"a second subscriber of one",
       -1,
       "",
       "ids\nsub 8 third",
       "3 30 4 40 5 50",
       {"each step 1 of 3"},
       1},
      {"a registration of its own later",
       -1,
       "sub 10 ping\nat event10#1 register driver 11 x",
       "ids\npub 9 ping\nsub 8 third\nat event8#3 publish0 9 1",
       "3 30 4 40 5 50",
       {"each step 1 of 3"},
       5},
      {"a registration of another's later",
       -1,
       "",
       "ids\nsub 8 third\nat event8#3 register driver 11 x",
       "3 30 4 40 5 50",
       {"each step 1 of 3"},
       1},
      {"a second subscriber of the step later",
       -1,
       "",
       "ids\nsub 8 third\nat event8#2 register sub 12 engine_step",
       "3 30 4 40 5 50",
       {"each step 1 of 3"},
       6},
      {"an unregistered event", -1, "", "", "3 30 4 40 14 0", {"each step 0 of 3"}, 7},
      {"the step of another subscription", -1, "", "", "3 30 4 40 5 50", {"each step 0 of 3"}, 7},
      // Withdrawn while the engine makes them, within the third step.
      {"withdrawn",
       -1,
       "sub 10 ping\nat event10#1 eachstep 2",
       "ids\npub 9 ping\nsub 8 third\nat event8#3 publish0 9 1",
       "3 30 4 40 5 50",
       {"each step 1 of 3", "each step 1 of 0"},
       5},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases) {
    const bool otherSub = std::string(c.what) == "the step of another subscription";
    std::vector<std::string> got[2], others[2];
    std::string trace[2], errorLog[2];
    std::size_t steps[2] = {};
    for (const int way : {0, 1}) {
      std::remove(notes.c_str());
      std::remove(errors.c_str());
      std::remove(traceFile.c_str());
      std::string script =
          "pub 3 first\npub 4 clock.update_time\npub 5 third\nsub 2 engine_step\n"
          "at event2 publishmany 3 30 4 40 5 50\n" +
          std::string(c.s) + "\n";
      if (way == 1)
        script += std::string("at event2#1 eachstep ") + (otherSub ? "7 " : "2 ") + c.plan + "\n";
      const std::string sdml = doc(
          clockComponent("2000/01/01", "2000/01/06") + raw("s", notes, script) +
          raw("b", notes, "ids\nsub 6 first\nsub 7 third") + (*c.c ? raw("c", notes, c.c) : ""));
      EXPECT_EQ(prot.run(sdml, errors, c.traceFrom >= 0 ? traceFile : "", true, 0,
                         c.traceFrom > 0 ? c.traceFrom : 0)
                    .status,
                PROT_FINISHED)
          << c.what;
      got[way] = notesOf(notes, "b");
      others[way] = notesOf(notes, "c");
      steps[way] = matching(notesOf(notes, "s"), "event e=2 ").size();
      if (way == 1) {
        EXPECT_EQ(matching(notesOf(notes, "s"), "each step"), c.handed) << c.what;
      }
      if (c.traceFrom >= 0) trace[way] = readFile(traceFile);
      errorLog[way] = readFile(errors);
    }
    EXPECT_EQ(matching(got[0], "event e=6 ").size(), 7u) << c.what;
    EXPECT_EQ(got[1], got[0]) << c.what;
    EXPECT_EQ(others[1], others[0]) << c.what;
    EXPECT_EQ(trace[1], trace[0]) << c.what;
    EXPECT_EQ(errorLog[1], errorLog[0]) << c.what;
    EXPECT_EQ(steps[0], 7u) << c.what;
    EXPECT_EQ(steps[1], c.steps) << c.what;
  }
}

TEST_F(EngineTest, TheStepEventCarriesItsRegistrationsSerial) {
  // The engine's own step event is of the type it was registered with: each step it comes with
  // the same serial to a subscriber that takes one.
  const std::string sdml =
      doc(rawTyped("a", notes, "sub 1 engine_step\nquiet 1\nat event1#3 end"));
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
  const auto serials = matching(notesOf(notes, "a"), "serial e=1 from=1 s=");
  ASSERT_EQ(serials.size(), 3u);
  EXPECT_NE(serials[0], "serial e=1 from=1 s=0");
  EXPECT_EQ(serials[1], serials[0]);
  EXPECT_EQ(serials[2], serials[0]);
}

TEST_F(EngineTest, DriverRequestInOneCallIsRoutedAsABuiltOneWithItsCompletionHandedBack) {
  // The same request built and sent, and sent in one call: the providers see the same queries,
  // the requester the same values and message ID; the one-call request's completion comes back
  // as its result, not through onComplete. Traced, both write the same trace lines. Providers
  // that give their values back, of their registered type or not, to a requester that takes the
  // serial of a value's type or not, go alike too.
  const std::string replying =
      raw("b", notes, "prop 9 rain 2 5") + raw("c", notes, "passreplies\nprop 9 rain 4 7");
  struct Case {
    const char* driver;
    const char* error;  // in the error log, or ""
    std::string providers;
    bool typed;      // the requester takes the serials
    std::size_t own;  // values given back with their registration's serial (not 0), untraced
  } cases[] = {
      {"driver 1 rain", "", replying, false, 0},
      {"driver 1 rain 4", "", replying, false, 0},
      {"driver 1 snow", "", replying, false, 0},
      {"driver 2 rain", "Value requested for unregistered driver 1", replying, false, 0},
      {"driver 1 rain", "", raw("b", notes, "giveback\nprop 9 rain 2 5"), false, 0},
      {"driver 1 rain", "", raw("b", notes, "givebackreg\nprop 9 rain 2 5"), true, 1},
      {"driver 1 rain", "", raw("b", notes, "giveback\nprop 9 rain 4 6"), true, 0},
      {"driver 1 rain", "",
       raw("b", notes, "giveback\nprop 9 rain 2 5") + raw("c", notes, "givebackreg\nprop 9 rain 2 8"),
       true, 1},
      {"driver 1 rain", "",
       raw("b", notes, "giveback\nprop 9 rain 2 5\nat stage1 deregister 2 9") +
           raw("c", notes, "prop 9 snow 2 7"),
       true, 0},
      {"driver 1 rain", "", raw("d", notes, "givebackreg\nprop 9 rain 2 5") + replying, true, 1},
  };
  const std::string traceFile = dir.file("trace.log");
  for (std::size_t k = 0; k < std::size(cases); ++k)
    for (const bool traced : {false, true}) {
      const Case& c = cases[k];
      std::vector<std::string> a[2], others[2];
      std::string trace[2];
      for (const bool oneCall : {false, true}) {
        const std::string what = "case " + std::to_string(k) + ", " + c.driver +
                                 (oneCall ? " one call" : " built") + (traced ? " traced" : "");
        std::remove(notes.c_str());
        std::remove(errors.c_str());
        std::remove(traceFile.c_str());
        const std::string request = oneCall ? "request1 1" : "request 1";
        const std::string script =
            std::string(c.driver) + "\nat stage2 " + request + "\nat stage2 end";
        const std::string sdml =
            doc((c.typed ? rawTyped("a", notes, script) : raw("a", notes, script)) + c.providers);
        EXPECT_EQ(prot.run(sdml, errors, traced ? traceFile : "").status, PROT_FINISHED) << what;
        const auto notesA = notesOf(notes, "a");
        EXPECT_EQ(matching(notesA, "complete " + request).size(), 1u) << what;
        if (oneCall) {
          EXPECT_EQ(matching(notesA, "complete request1 1 handed back").size(), 1u) << what;
          EXPECT_EQ(matching(notesA, "sent request1 1 as #").size(), 1u) << what;
        }
        for (const auto& v : matching(notesA, "value")) a[oneCall].push_back(v);
        // Each value comes with its type's serial, to a requester that takes them.
        const auto serials = matching(notesA, "serial");
        EXPECT_EQ(serials.size(), c.typed ? matching(notesA, "value").size() : 0u) << what;
        EXPECT_EQ(std::count_if(serials.begin(), serials.end(),
                                [](const std::string& n) { return !n.ends_with(" s=0"); }),
                  static_cast<std::ptrdiff_t>(traced ? 0 : c.own))
            << what;
        for (const auto& v : serials) a[oneCall].push_back(v);
        for (const char* who : {"b", "c", "d"})
          for (const auto& n : notesOf(notes, who)) others[oneCall].push_back(n);
        const std::string log = readFile(errors);
        if (*c.error) {
          EXPECT_NE(log.find(c.error), std::string::npos) << what << "\n" << log;
        }
        if (traced) trace[oneCall] = readFile(traceFile);
      }
      const std::string what =
          "case " + std::to_string(k) + ", " + c.driver + (traced ? " traced" : "");
      EXPECT_EQ(a[0], a[1]) << what;
      EXPECT_EQ(others[0], others[1]) << what;
      if (traced) {
        EXPECT_EQ(trace[0], trace[1]) << what;
        EXPECT_NE(trace[1].find("complete #"), std::string::npos) << what;
      }
    }
}

TEST_F(EngineTest, DriverRequestsInOneCallAreRoutedAsTheSameRequestsSentOneByOne) {
  // The requester's drivers asked for in calls of requestValues, each the engine leaves sent in
  // one call of its own, and the same drivers sent one by one: the same values in the same order,
  // the same message IDs and completions, the same queries, errors and trace, and as many
  // messages routed. `batched`: how many the first call sends untraced (traced, none). The
  // requester takes its values through either export (with the serial of their type, or without),
  // or through its lean export first (its drivers asked for twice, so that a batch finds values
  // it can take there), which is offered only values of a double's size: the providers' integer4
  // values go past it, those of its wide providers' (integer8) are offered.
  struct Case {
    const char* name;
    const char* drivers;    // the requester's
    std::string providers;  // the other components
    const char* requests;   // the driver IDs asked for
    int batched;
  } cases[] = {
      {"one provider", "driver 1 rain\ndriver 2 snow\ndriver 3 hail",
       raw("b", notes, "giveback\nprop 9 rain 2 5\nprop 10 snow 2 6\nprop 11 hail 2 7"), "1 2 3",
       3},
      {"several providers", "driver 1 rain\ndriver 2 snow\ndriver 3 hail",
       raw("b", notes, "giveback\nprop 9 rain 2 5") +
           raw("c", notes, "givebackreg\nprop 9 snow 2 6") +
           raw("d", notes, "giveback\nprop 9 hail 4 7"),
       "3 1 2 1", 4},
      {"a driver without a provider", "driver 1 rain\ndriver 2 fog\ndriver 3 hail",
       raw("b", notes, "giveback\nprop 9 rain 2 5\nprop 11 hail 2 7"), "1 2 3", 1},
      {"a provider removed", "driver 1 rain\ndriver 2 snow\ndriver 3 hail",
       raw("b", notes, "giveback\nprop 9 rain 2 5\nprop 10 snow 2 6\nat stage1 deregister 2 10") +
           raw("c", notes, "giveback\nprop 9 hail 2 7"),
       "1 2 3", 1},
      {"a driver of two providers", "driver 1 rain\ndriver 2 snow",
       raw("b", notes, "giveback\nprop 9 rain 2 5\nprop 10 snow 2 6") +
           raw("c", notes, "giveback\nprop 9 snow 2 8"),
       "1 2 1", 1},
      {"a provider that replies", "driver 1 rain\ndriver 2 snow\ndriver 3 hail",
       raw("b", notes, "giveback\nprop 9 rain 2 5\nprop 11 hail 2 7") +
           raw("c", notes, "passreplies\nprop 9 snow 2 6"),
       "1 2 3", 2},
      {"an unregistered driver", "driver 1 rain\ndriver 3 hail",
       raw("b", notes, "giveback\nprop 9 rain 2 5\nprop 11 hail 2 7"), "1 2 3", 1},
      {"a provider that sends while it is read", "driver 1 rain\ndriver 2 snow\ndriver 3 hail",
       raw("b", notes,
           "giveback\nprop 9 rain 2 5\nprop 10 snow 2 6\nprop 11 hail 2 7\npub 4 poke\n"
           "at query10 publish 4 0 1") +
           raw("c", notes, "sub 8 poke"),
       "1 2 3", 2},
      {"a requester that sends while it takes a value",
       "driver 1 rain\ndriver 2 snow\ndriver 3 hail\npub 5 poke\nat value2 publish 5 0 1",
       raw("b", notes, "giveback\nprop 9 rain 2 5\nprop 10 snow 2 6\nprop 11 hail 2 7\nsub 8 poke"),
       "1 2 3", 2},
      {"values as registered", "driver 1 rain\ndriver 2 snow",
       raw("b", notes, "givebackreg\nprop 9 rain 2 5\nprop 10 snow 2 6") +
           raw("c", notes, "givebackreg\nprop 9 hail 2 7"),
       "1 2 1 2", 4},
      {"a requester that sends while it takes a value as registered",
       "driver 1 rain\ndriver 2 snow\npub 5 poke\nat value2 publish 5 0 1",
       raw("b", notes, "givebackreg\nprop 9 rain 2 5\nprop 10 snow 2 6\nsub 8 poke"), "1 2 1 2",
       2},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases)
    for (const int way : {0, 1, 2, 3})
      for (const bool traced : {false, true}) {
        const bool typed = way >= 1, lean = way >= 2, wide = way == 3;
        std::string providers = c.providers;
        if (wide)
          for (std::size_t at = 0; (at = providers.find("givebackreg\n", at)) != std::string::npos;
               at += 17)
            providers.insert(at + 12, "wide\n");
        std::vector<std::string> values[2], serials[2], sent[2], others[2], took[2];
        std::string trace[2], log[2];
        uint64_t messages[2] = {};
        for (const bool many : {false, true}) {
          const std::string what = std::string(c.name) + (many ? " in one call" : " one by one") +
                                   (traced ? " traced" : "") + (typed ? " typed" : "") +
                                   (lean ? " lean" : "") + (wide ? " wide" : "");
          std::remove(notes.c_str());
          std::remove(errors.c_str());
          std::remove(traceFile.c_str());
          std::string requests;
          if (many) {
            requests = std::string("at stage2 requestmany ") + c.requests;
          } else {
            std::istringstream ids(c.requests);
            for (std::string id; ids >> id;) requests += "at stage2 request1 " + id + "\n";
          }
          if (lean) requests += "\n" + requests;
          const std::string script = std::string(c.drivers) + "\n" + requests + "\nat stage2 end";
          const std::string sdml = doc((lean    ? rawTake("a", notes, script)
                                        : typed ? rawTyped("a", notes, script)
                                                : raw("a", notes, script)) +
                                       providers);
          const RunResult r = prot.run(sdml, errors, traced ? traceFile : "");
          EXPECT_EQ(r.status, PROT_FINISHED) << what;
          messages[many] = r.messages;
          const auto notesA = notesOf(notes, "a");
          took[many] = matching(notesA, "took");
          values[many] = matching(notesA, "value");
          serials[many] = matching(notesA, "serial");
          sent[many] = matching(notesA, "sent request1");
          for (const auto& n : matching(notesA, "complete request1")) sent[many].push_back(n);
          for (const char* who : {"b", "c", "d"})
            for (const auto& n : notesOf(notes, who)) others[many].push_back(n);
          log[many] = readFile(errors);
          if (traced) trace[many] = readFile(traceFile);
          if (many) {
            const auto calls = matching(notesA, "many ");
            ASSERT_FALSE(calls.empty()) << what;
            const int first = traced ? 0 : c.batched;
            EXPECT_EQ(calls.front().rfind("many " + std::to_string(first) + " of", 0), 0u)
                << what << ": " << calls.front();
          }
        }
        const std::string what = std::string(c.name) + (traced ? " traced" : "") +
                                 (typed ? " typed" : "") + (lean ? " lean" : "") +
                                 (wide ? " wide" : "");
        // Taken there only in a batch, and there whenever a value of a registered type and a
        // double's size came back a second time untraced.
        EXPECT_TRUE(took[0].empty()) << what;
        EXPECT_EQ(!took[1].empty(),
                  wide && !traced && c.providers.find("givebackreg") != std::string::npos)
            << what;
        EXPECT_FALSE(values[0].empty()) << what;
        EXPECT_EQ(serials[0], serials[1]) << what;
        EXPECT_EQ(serials[0].empty(), !typed) << what;
        EXPECT_EQ(values[0], values[1]) << what;
        EXPECT_EQ(sent[0], sent[1]) << what;
        EXPECT_EQ(others[0], others[1]) << what;
        EXPECT_EQ(log[0], log[1]) << what;
        EXPECT_GT(messages[0], 0u) << what;
        EXPECT_EQ(messages[0], messages[1]) << what;
        if (traced) {
          EXPECT_FALSE(trace[0].empty()) << what;
          EXPECT_EQ(trace[0], trace[1]) << what;
        }
      }
}

TEST_F(EngineTest, AValueHeldInPlaceIsGivenAsItsQueryWouldGiveIt) {
  // The providers' library that says which values it holds in place (onQueryHeld), and the same
  // providers of the library without that export, asked in calls of requestValues: the same
  // values and serials, the same calls, message IDs and completions, the same notes of every
  // provider, errors and trace, and as many messages routed. `held`: how many values the held
  // entry gave (untraced; traced, the batch is not used). c, when there is one, is always of the
  // library without it.
  const std::string props = "prop 9 rain 2 5\nprop 10 snow 2 6\nprop 11 hail 2 7\n";
  struct Case {
    const char* name;
    std::string b;
    std::string c;
    const char* requests;
    int held;
  } cases[] = {
      {"values held", "givebackreg\nheld 9 10 11\n" + props, "", "1 2 3 1", 4},
      {"held, not given as registered", "giveback\nheld 9 10 11\n" + props, "", "1 2 3", 3},
      {"values not held", "givebackreg\n" + props, "", "1 2 3", 0},
      {"a value held, then dropped", "givebackreg\nheld 9 11\n" + props + "at query10 drop 11",
       "", "1 2 3 1 2 3", 2},
      {"a value held from a read on", "givebackreg\nheld 9\n" + props + "at query10 hold 11", "",
       "1 2 3 3", 3},
      {"an old library beside", "givebackreg\nheld 9\nprop 9 rain 2 5\nprop 10 snow 2 6",
       "givebackreg\nheld 9\nprop 9 hail 2 7", "1 3 2 3", 1},
      {"a provider that sends while it is read",
       "givebackreg\nheld 9 11\n" + props + "pub 4 poke\nat query10 publish 4 0 1", "sub 8 poke",
       "1 2 3 1", 3},
  };
  const std::string drivers = "driver 1 rain\ndriver 2 snow\ndriver 3 hail\n";
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases)
    for (const bool typed : {false, true})
      for (const bool traced : {false, true}) {
        std::vector<std::string> a[2], others[2];
        std::string trace[2], log[2];
        uint64_t messages[2] = {};
        for (const bool lean : {false, true}) {
          const std::string what = std::string(c.name) + (lean ? " held entry" : " old library") +
                                   (traced ? " traced" : "") + (typed ? " typed" : "");
          std::remove(notes.c_str());
          std::remove(errors.c_str());
          std::remove(traceFile.c_str());
          const std::string script =
              drivers + "at stage2 requestmany " + c.requests + "\nat stage2 end";
          const std::string sdml =
              doc((typed ? rawTyped("a", notes, script) : raw("a", notes, script)) +
                  (lean ? rawTyped("b", notes, c.b) : raw("b", notes, c.b)) +
                  (c.c.empty() ? "" : raw("c", notes, c.c)));
          const RunResult r = prot.run(sdml, errors, traced ? traceFile : "");
          EXPECT_EQ(r.status, PROT_FINISHED) << what;
          messages[lean] = r.messages;
          a[lean] = notesOf(notes, "a");
          int held = 0;
          for (const char* who : {"b", "c"})
            for (const auto& n : notesOf(notes, who))
              if (n.rfind("held answers ", 0) == 0)
                held += std::stoi(n.substr(13));
              else if (n.rfind("held asked ", 0) != 0)
                others[lean].push_back(n);
          EXPECT_EQ(held, lean && !traced ? c.held : 0) << what;
          log[lean] = readFile(errors);
          if (traced) trace[lean] = readFile(traceFile);
        }
        const std::string what =
            std::string(c.name) + (traced ? " traced" : "") + (typed ? " typed" : "");
        EXPECT_FALSE(matching(a[0], "value").empty()) << what;
        EXPECT_EQ(matching(a[0], "serial").empty(), !typed) << what;
        EXPECT_EQ(a[0], a[1]) << what;
        EXPECT_EQ(others[0], others[1]) << what;
        EXPECT_EQ(log[0], log[1]) << what;
        EXPECT_GT(messages[0], 0u) << what;
        EXPECT_EQ(messages[0], messages[1]) << what;
        if (traced) {
          EXPECT_FALSE(trace[0].empty()) << what;
          EXPECT_EQ(trace[0], trace[1]) << what;
        }
      }
}

// A component of the raw library that also exports onReturnValueTyped and onQueryHeldStanding.
std::string rawStand(const std::string& name, const std::string& logFile,
                     const std::string& script) {
  return rawOf(VDN_RAWSTAND, name, logFile, script);
}

TEST_F(EngineTest, AHeldAnswerThatStandsIsGivenAgainWithoutAskingItsProvider) {
  // Three drivers asked for in calls of requestValues three times, the provider's action between
  // (set off by events the requester publishes), or a last call as the instances are deleted:
  // a provider whose held answers stand until it says otherwise (onQueryHeldStanding) or of the
  // old held entry, and the same provider of the library that answers every query afresh: the
  // same notes of the requester (values, serials, IDs, completions) and of the providers, the
  // same errors, as many messages routed. `asked`: the calls of the held entry in all, each
  // batch's three while nothing stands, less the next query of one it found not held (which
  // goes without asking); `shows`: a value the requester is given.
  const std::string props = "prop 9 rain 2 5\nprop 10 snow 2 6\nprop 11 hail 2 7\nsub 7 poke\n";
  const std::string held = "givebackreg\nheld 9 10 11\n" + props;
  const std::string thrice =
      "at stage2 requestmany 1 2 3\nat stage2 publish 5 0 1\nat stage2 requestmany 1 2 3\n"
      "at stage2 publish 5 0 1\nat stage2 requestmany 1 2 3\n";
  struct Case {
    const char* name;
    std::string b;
    std::string requests;
    bool standing;  // b of the library with onQueryHeldStanding, else of the one with onQueryHeld
    int asked;
    const char* shows;
  } cases[] = {
      {"held across batches", held, thrice, true, 3, "value d=3 from=3 v=7"},
      {"new bytes between batches", held + "at event7#1 put 9 40\nat event7#2 put 11 41", thrice,
       true, 3, "value d=3 from=3 v=41"},
      {"not given as registered", "giveback\nheld 9 10 11\n" + props, thrice, true, 3,
       "value d=1 from=3 v=5"},
      {"a hold dropped between batches", held + "at event7#1 drop 10", thrice, true, 6,
       "value d=2 from=3 v=6"},
      {"dropped, then held again", held + "at event7#1 drop 10\nat event7#2 hold 10", thrice, true,
       8, "value d=2 from=3 v=6"},
      {"a property registered again", held + "at event7#1 register prop 10 snow 2 8", thrice, true,
       6, "value d=2 from=3 v=8"},
      {"a property deregistered", held + "at event7#1 deregister 2 10", thrice, true, 5,
       "value d=3 from=3 v=7"},
      {"the provider's instance deleted", held,
       "at stage2 requestmany 1 2 3\nat delete requestmany 1 2 3\n", true, 3, "value d=1 from=3 v=5"},
      {"an old provider", held + "at event7#1 put 9 40", thrice, false, 9, "value d=1 from=3 v=40"},
      {"nothing held: asked in the first batch and the third", "givebackreg\n" + props, thrice,
       true, 6, "value d=3 from=3 v=7"},
  };
  const std::string drivers = "driver 1 rain\ndriver 2 snow\ndriver 3 hail\npub 5 poke\n";
  for (const auto& c : cases)
    for (const int kind : {0, 1, 2}) {  // the requester plain, typed, lean
      const bool typed = kind != 0;
      const auto requester = [&](const std::string& script) {
        return kind == 0   ? raw("a", notes, script)
               : kind == 1 ? rawTyped("a", notes, script)
                           : rawTake("a", notes, script);
      };
      std::vector<std::string> a[2], others[2];
      std::string log[2];
      uint64_t messages[2] = {};
      for (const bool heldEntry : {false, true}) {
        const std::string what = std::string(c.name) + (heldEntry ? " held entry" : " afresh") +
                                 (kind == 2 ? " lean" : typed ? " typed" : "");
        std::remove(notes.c_str());
        std::remove(errors.c_str());
        const std::string b = !heldEntry    ? raw("b", notes, c.b)
                              : c.standing ? rawStand("b", notes, c.b)
                                           : rawTyped("b", notes, c.b);
        const RunResult r = prot.run(
            doc(requester(drivers + c.requests + "at stage2 end") + b),
            errors, "");
        EXPECT_EQ(r.status, PROT_FINISHED) << what;
        messages[heldEntry] = r.messages;
        a[heldEntry] = notesOf(notes, "a");
        int asked = 0;
        for (const auto& n : notesOf(notes, "b"))
          if (n.rfind("held asked ", 0) == 0)
            asked += std::stoi(n.substr(11));
          else if (n.rfind("held answers ", 0) != 0 && n.rfind("serial ", 0) != 0)
            others[heldEntry].push_back(n);  // as the provider's library notes it, or not
        EXPECT_EQ(asked, heldEntry ? c.asked : 0) << what;
        log[heldEntry] = readFile(errors);
      }
      const std::string what = std::string(c.name) + (kind == 2 ? " lean" : typed ? " typed" : "");
      EXPECT_GE(matching(a[0], "many ").size(), c.requests == thrice ? 3u : 2u) << what;
      EXPECT_FALSE(matching(a[0], c.shows).empty()) << what;
      EXPECT_EQ(matching(a[0], "serial").empty(), !typed) << what;
      EXPECT_EQ(a[0], a[1]) << what;
      EXPECT_EQ(others[0], others[1]) << what;
      EXPECT_EQ(log[0], log[1]) << what;
      EXPECT_GT(messages[0], 0u) << what;
      EXPECT_EQ(messages[0], messages[1]) << what;
    }
}

TEST_F(EngineTest, RequestsInOneCallSeeEveryRouteChangeSinceTheLastCall) {
  // The requester's drivers asked for in calls of requestValues twice, with a change of their
  // routes between the two (set off by an event the requester publishes, or the providers' end),
  // and the same drivers sent one by one: the second call goes as the first would have gone
  // had it been made after the change, and as many messages are routed. `second`: how many the
  // second call's first part sends.
  const std::string drivers = "driver 1 rain\ndriver 2 snow\ndriver 3 hail\npub 5 poke";
  const std::string b =
      "givebackreg\nprop 9 rain 2 5\nprop 10 snow 2 6\nprop 11 hail 2 7\nsub 7 poke";
  struct Case {
    const char* name;
    std::string providers;  // the other components
    const char* between;    // the requester's action between the two calls
    const char* last;       // the trigger of the second call
    int second;
  } cases[] = {
      {"nothing changed", raw("b", notes, b), "publish 5 0 1", "stage2", 3},
      {"a provider deregistered", raw("b", notes, b + "\nat event7 deregister 2 10"),
       "publish 5 0 1", "stage2", 1},
      {"a property registered again", raw("b", notes, b + "\nat event7 register prop 10 snow 4 8"),
       "publish 5 0 1", "stage2", 3},
      {"a second provider",
       raw("b", notes, b) +
           raw("c", notes, "giveback\nsub 7 poke\nat event7 register prop 9 snow 2 8"),
       "publish 5 0 1", "stage2", 1},
      {"a provider moved",
       raw("b", notes, b + "\nat event7 deregister 2 10") +
           raw("c", notes, "giveback\nsub 7 poke\nat event7 register prop 9 snow 2 8"),
       "publish 5 0 1", "stage2", 3},
      {"a provider's instance gone", raw("b", notes, b), "", "delete", 0},
  };
  for (const auto& c : cases)
    for (const bool typed : {false, true}) {
      std::vector<std::string> a[2], others[2];
      std::string log[2];
      uint64_t messages[2] = {};
      for (const bool many : {false, true}) {
        const std::string what =
            std::string(c.name) + (many ? " in one call" : " one by one") + (typed ? " typed" : "");
        std::remove(notes.c_str());
        std::remove(errors.c_str());
        auto requests = [&](const std::string& trigger) {
          if (many) return "at " + trigger + " requestmany 1 2 3\n";
          std::string r;
          for (const char* id : {"1", "2", "3"}) r += "at " + trigger + " request1 " + id + "\n";
          return r;
        };
        std::string script = drivers + "\n" + requests("stage2");
        if (*c.between) script += std::string("at stage2 ") + c.between + "\n";
        script += requests(c.last) + "at stage2 end";
        const std::string requester =
            typed ? rawTyped("a", notes, script) : raw("a", notes, script);
        const RunResult r = prot.run(doc(requester + c.providers), errors, "");
        EXPECT_EQ(r.status, PROT_FINISHED) << what;
        messages[many] = r.messages;
        const auto notesA = notesOf(notes, "a");
        for (const char* kind : {"value", "serial", "sent request1", "complete request1"})
          for (const auto& n : matching(notesA, kind)) a[many].push_back(n);
        for (const char* who : {"b", "c"})
          for (const auto& n : notesOf(notes, who)) others[many].push_back(n);
        log[many] = readFile(errors);
        if (many) {
          const auto calls = matching(notesA, "many ");
          // The first call sends all three; the second call's first part follows it.
          ASSERT_GE(calls.size(), 2u) << what;
          EXPECT_EQ(calls[0], "many 3 of 3") << what;
          EXPECT_EQ(calls[1].rfind("many " + std::to_string(c.second) + " of 3", 0), 0u)
              << what << ": " << calls[1];
        }
      }
      const std::string what = std::string(c.name) + (typed ? " typed" : "");
      EXPECT_FALSE(a[0].empty()) << what;
      EXPECT_EQ(a[0], a[1]) << what;
      EXPECT_EQ(others[0], others[1]) << what;
      EXPECT_EQ(log[0], log[1]) << what;
      EXPECT_EQ(messages[0], messages[1]) << what;
    }
}

TEST_F(EngineTest, MessagesWithoutTextsOrValueAreRoutedAlikeBuiltOrPassed) {
  // A built message with no texts and no value block copies nothing. Built with empty texts,
  // with null ones, or passed at once, it must be routed alike, traced or not, also when its
  // pooled message carried a type text and a value just before (the publication of event 2).
  struct Case {
    const char* fields;    // kind dest p1 p2 p3 ack
    const char* kindName;  // as the trace names it
    const char* expected;  // in the notes, the error log or the bare message's trace line
    int status;
  } cases[] = {
      {"10 0 1 0 0 1", "getValue", "a: value d=1 from=3 v=5", PROT_FINISHED},
      {"10 0 1 0 0 1", "getValue", "a: complete ?", PROT_FINISHED},
      {"18 0 2 0 0 1", "publishEvent", "b: event e=3 from=2 v=0 ack=1 type=\n", PROT_FINISHED},
      {"18 0 2 0 0 0", "publishEvent", "b: event e=3 from=2 v=0 ack=0 type=\n", PROT_FINISHED},
      {"27 0 4 0 0 0", "requestSetValue", "b: setvalue p=10 v=0 ok=1", PROT_FINISHED},
      {"28 1 0 0 0 1", "resume", "a: complete ?", PROT_FINISHED},
      {"22 0 1 7 0 0", "register", "Registration without a name (ID 7)", PROT_FATAL},
      {"99 0 5 6 7 0", "unknown", "Message of unknown kind 99 ignored", PROT_FINISHED},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases)
    for (const bool traced : {false, true}) {
      std::string first;
      for (const char* how : {"pass", "build", "build-null"}) {
        const std::string what = std::string(c.fields) + " " + how + (traced ? " traced" : "");
        std::remove(notes.c_str());
        std::remove(errors.c_str());
        const std::string sdml = doc(
            raw("a", notes,
                "driver 1 rain\npub 2 news\nsetter 4 temp\nat stage2 publish 2 0 7\n"
                "at stage2 bare " +
                    std::string(how) + " " + c.fields + "\nat stage2 end") +
            raw("b", notes, "prop 9 rain 2 5\nprop 10 temp 3 1\nsub 3 news"));
        const int status = prot.run(sdml, errors, traced ? traceFile : "", true).status;
        EXPECT_EQ(status, c.status) << what;
        std::string seen = readFile(notes) + readFile(errors);
        if (traced) {
          const std::string sent = std::string(c.kindName) + " from a";
          std::string line;
          for (const auto& l : lines(readFile(traceFile)))
            if (l.find(sent) != std::string::npos) line = l;
          // Nothing of the publication before it is left in the bare message.
          EXPECT_NE(line.find("text1=\"\" text2=\"\" bytes=0"), std::string::npos)
              << what << "\n" << line;
          seen += line + "\n";
        }
        EXPECT_NE(seen.find(c.expected), std::string::npos) << what << "\n" << seen;
        if (first.empty())
          first = seen;
        else
          EXPECT_EQ(seen, first) << what;
      }
    }
}

TEST_F(EngineTest, AnExceptionOutOfAnExportEndsTheRunNamingTheExport) {
  struct Case {
    const char* script;  // of b; a publishes event 2 and asks for b's "rain" at stage 2
    const char* error;
  } cases[] = {
      {"at stage2 throw broken at two", "Exception escaped onInitialise: broken at two"},
      {"sub 1 go\nat event1 throw no event", "Exception escaped onEvent: no event"},
      {"sub 1 go\nat event1 throw-other", "Exception escaped onEvent: unknown exception"},
  };
  for (const auto& c : cases) {
    std::remove(errors.c_str());
    const std::string sdml =
        doc(raw("b", notes, c.script) +
            raw("a", notes, "pub 2 go\nat stage2 publish 2 0 1\nat stage2 end"));
    EXPECT_EQ(prot.run(sdml, errors).status, PROT_FATAL) << c.script;
    const std::string log = readFile(errors);
    EXPECT_NE(log.find(c.error), std::string::npos) << c.script << "\n" << log;
  }
}

TEST_F(EngineTest, PropertyRegisteredLaterIsFoundAndDeregisteredOneIsNot) {
  // b registers "late" at stage 2 and drops it when the event "drop" arrives.
  const std::string sdml = doc(raw("b", notes,
                                   "sub 1 drop\nat stage2 register prop 12 late 2 42\n"
                                   "at event1 deregister 2 12") +
                               raw("a", notes,
                                   "driver 1 late\npub 2 drop\n"
                                   "at stage2 request 1\nat stage2 publish 2 0 0\n"
                                   "at stage2 request 1\nat stage2 end"));
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
  const auto a = notesOf(notes, "a");
  EXPECT_EQ(matching(a, "value"), (std::vector<std::string>{"value d=1 from=2 v=42"}));
  EXPECT_EQ(matching(a, "complete request 1").size(), 2u);
}

TEST_F(EngineTest, EventsReachEverySubscriberInOrderWithTheirOwnIDs) {
  const std::string sdml = doc(raw("a", notes,
                                   "pub 3 go\npub 4 c.go\nat stage2 publish 3 1 11\nat stage2 "
                                   "publish 4 0 12\nat stage2 end") +
                               raw("b", notes, "sub 5 go") + raw("c", notes, "sub 7 GO") +
                               raw("d", notes, "sub 1 a.go") + raw("e", notes, "sub 1 x.go"));
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
  std::vector<std::string> order;
  for (const auto& l : lines(readFile(notes)))
    if (l.find("event e=") != std::string::npos) order.push_back(l.substr(0, l.find(" type=")));
  EXPECT_EQ(order, (std::vector<std::string>{
                       "b: event e=5 from=2 v=11 ack=1", "c: event e=7 from=2 v=11 ack=1",
                       "d: event e=1 from=2 v=11 ack=1",
                       "c: event e=7 from=2 v=12 ack=0",  // published to c only
                   }));
  // One completion for the acknowledged publication, after every subscriber had it.
  const auto a = notesOf(notes, "a");
  EXPECT_EQ(matching(a, "complete"), (std::vector<std::string>{"complete publish 3"}));
}

TEST_F(EngineTest, EverySubscriberGetsAPublicationAsItWasSent) {
  // A publication passed at once is read where its publisher holds it; here the first
  // subscriber's request makes the publisher send its reply from that same buffer, before the
  // later subscribers have the event. Built or passed, with one, two or many subscribers, each
  // gets the event as it was published.
  struct Case {
    const char* publish;  // how a publishes
    int subscribers;      // besides b
  } cases[] = {{"", 0}, {"passpubs\n", 0}, {"", 1}, {"passpubs\n", 1}, {"passpubs\n", 9}};
  for (const auto& c : cases) {
    const std::string what = std::string(c.publish) + std::to_string(c.subscribers);
    std::remove(notes.c_str());
    std::string others;
    for (int i = 0; i < c.subscribers; ++i)
      others += raw("s" + std::to_string(i), notes, "sub 5 go");
    const std::string sdml =
        doc(raw("a", notes,
                std::string(c.publish) + "passreplies\npub 3 go\nprop 9 rain 2 5\n"
                                         "at stage2 publish 3 0 11\nat stage2 end") +
            raw("b", notes, "sub 5 go\ndriver 1 rain\nat event5 request1 1") + others);
    EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED) << what;
    const std::string type =
        *c.publish ? "<type kind=\"integer4\" unit=\"d\"/>" : "<type kind=\"integer4\"/>";
    std::vector<std::string> expected{"b: event e=5 from=2 v=11 ack=0 type=" + type};
    for (int i = 0; i < c.subscribers; ++i)
      expected.push_back("s" + std::to_string(i) + ": event e=5 from=2 v=11 ack=0 type=" + type);
    std::vector<std::string> got;
    for (const auto& l : lines(readFile(notes)))
      if (l.find("event e=") != std::string::npos) got.push_back(l);
    EXPECT_EQ(got, expected) << what;
    EXPECT_EQ(matching(notesOf(notes, "b"), "value"),
              (std::vector<std::string>{"value d=1 from=2 v=5"}))
        << what;
  }
}

TEST_F(EngineTest, APublicationNobodyWouldBeGivenIsGivenUpAndNumberedAsIfSent) {
  // Each day a publishes "go", sent always (publish0) or given up when nobody would be given it
  // (publish1), while b subscribes from the start, later, for a while or never. b gets the same
  // events with the same message IDs either way, traced or not, and the traces are the same:
  // traced, nothing is given up.
  struct Case {
    const char* what;
    const char* b;  // b's script; it handles the day's "step" after a
    int givenUp;    // untraced, of a's five publications
    int events;     // b's
  } cases[] = {
      {"no subscriber", "", 5, 0},
      {"subscriber from the start", "sub 5 go", 0, 5},
      {"subscriber from the second day", "at event2#2 register sub 5 go", 2, 3},
      {"subscriber gone after the second day", "sub 5 go\nat event2#2 deregister 6 5", 3, 2},
      {"subscriber for the second and third day",
       "at event2#1 register sub 5 go\nat event2#3 deregister 6 5", 3, 2},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases)
    for (const bool traced : {false, true}) {
      std::vector<std::string> got[2];
      std::string trace[2];
      for (const int giveUp : {0, 1}) {
        const std::string what = std::string(c.what) + (giveUp ? " given up" : " sent") +
                                 (traced ? " traced" : "");
        std::remove(notes.c_str());
        std::remove(traceFile.c_str());
        const std::string sdml =
            doc(clockComponent("2000/01/01", "2000/01/05") +
                sequencerComponent({{"clock.update_time", 1}, {"step", 2}}) +
                raw("a", notes,
                    "sub 2 step\npub 3 go\nat event2 publish" + std::to_string(giveUp) + " 3 7") +
                raw("b", notes, std::string("ids\nsub 2 step\nquiet 2\n") + c.b));
        EXPECT_EQ(prot.run(sdml, errors, traced ? traceFile : "", true).status, PROT_FINISHED)
            << what;
        got[giveUp] = notesOf(notes, "b");
        EXPECT_EQ(matching(got[giveUp], "event e=5 ").size(), static_cast<std::size_t>(c.events))
            << what;
        EXPECT_EQ(matching(notesOf(notes, "a"), "gave up").size(),
                  static_cast<std::size_t>(giveUp && !traced ? c.givenUp : 0))
            << what;
        if (traced) trace[giveUp] = readFile(traceFile);
      }
      const std::string what = std::string(c.what) + (traced ? " traced" : "");
      EXPECT_EQ(got[0], got[1]) << what;
      EXPECT_EQ(trace[0], trace[1]) << what;
      if (traced && c.events > 0) {
        EXPECT_NE(trace[1].find(" go -> b [5]"), std::string::npos) << what;
      }
    }
}

TEST_F(EngineTest, ManySubscribersAndProvidersAreAllReachedInOrder) {
  // More than a delivery holds in place: each of twelve components subscribes to a's event and
  // offers the value a's driver reads.
  std::string others;
  std::vector<std::string> events, values;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "s" + std::to_string(i);
    others += raw(name, notes, "sub 2 go\nprop 9 rain 2 " + std::to_string(i + 1));
    events.push_back(name + ": event e=2 from=2 v=21 ack=0");
    values.push_back("value d=1 from=" + std::to_string(i + 3) + " v=" + std::to_string(i + 1));
  }
  const std::string sdml = doc(raw("a", notes,
                                   "pub 3 go\ndriver 1 rain\nat stage2 publish 3 0 21\n"
                                   "at stage2 request 1\nat stage2 end") +
                               others);
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
  std::vector<std::string> order;
  for (const auto& l : lines(readFile(notes)))
    if (l.find("event e=") != std::string::npos) order.push_back(l.substr(0, l.find(" type=")));
  EXPECT_EQ(order, events);
  EXPECT_EQ(matching(notesOf(notes, "a"), "value"), values);
}

TEST_F(EngineTest, AnyNumberOfSubscribersAndProvidersIsReachedAlike) {
  // A lone subscriber or provider is reached without copying the list, more of them through a
  // copy held in place or, beyond that, in a scratch list: each must see the list as it was when
  // the delivery began. The first subscriber drops its subscription when the event arrives, so
  // it has the first publication but not the second; the others have both.
  for (const int n : {0, 1, 2, 3, 8, 9, 12}) {
    std::remove(notes.c_str());
    std::string others;
    std::vector<std::string> events, values;
    for (int i = 0; i < n; ++i) {
      const std::string name = "s" + std::to_string(i);
      others += raw(name, notes,
                    "sub 2 go\nprop 9 rain 2 " + std::to_string(i + 1) +
                        (i == 0 ? "\nat event2 deregister 6 2" : ""));
      events.push_back(name + ": event e=2 from=2 v=21 ack=0");
      values.push_back("value d=1 from=" + std::to_string(i + 3) + " v=" + std::to_string(i + 1));
    }
    for (int i = 1; i < n; ++i)
      events.push_back("s" + std::to_string(i) + ": event e=2 from=2 v=22 ack=0");
    const std::string sdml = doc(raw("a", notes,
                                     "pub 3 go\ndriver 1 rain\nat stage2 publish 3 0 21\n"
                                     "at stage2 publish 3 0 22\nat stage2 request 1\n"
                                     "at stage2 end") +
                                 others);
    EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED) << n;
    std::vector<std::string> order;
    for (const auto& l : lines(readFile(notes)))
      if (l.find("event e=") != std::string::npos) order.push_back(l.substr(0, l.find(" type=")));
    EXPECT_EQ(order, events) << n;
    EXPECT_EQ(matching(notesOf(notes, "a"), "value"), values) << n;
  }
}

TEST_F(EngineTest, InformationQueriesMatchPatterns) {
  struct Case {
    const char* query;
    std::vector<std::string> expected;
  } cases[] = {
      {"query 2 x*",
       {"info b.xa owner=3 entity=9 kind=2", "info b.xb owner=3 entity=10 kind=4",
        "info farm.c.xc owner=5 entity=9 kind=2"}},
      {"query 2 b.x?", {"info b.xa owner=3 entity=9 kind=2", "info b.xb owner=3 entity=10 kind=4"}},
      {"query 4 *", {"info b.xb owner=3 entity=10 kind=4"}},
      {"query 2 farm.*.x*", {"info farm.c.xc owner=5 entity=9 kind=2"}},
      {"query 6 *", {"info b.tick owner=3 entity=1 kind=6"}},
      {"query 2 nothing", {}},
  };
  for (const auto& c : cases) {
    std::remove(notes.c_str());
    const std::string sdml = doc(
        raw("a", notes, "prop 9 xself 2 0\nat stage2 " + std::string(c.query) + "\nat stage2 end") +
        raw("b", notes, "prop 9 xa 2 1\nprop 10 xb 4 2\nprop 11 y 2 3\nsub 1 tick") +
        raw("farm", notes, "", raw("c", notes, "prop 9 xc 2 4")));
    EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED) << c.query;
    const auto a = notesOf(notes, "a");
    std::vector<std::string> got;
    for (const auto& n : matching(a, "info")) got.push_back(n.substr(0, n.find(" of=")));
    EXPECT_EQ(got, c.expected) << c.query;
    EXPECT_TRUE(has(a, "complete query " + std::string(c.query).substr(8))) << c.query;
  }
}

TEST_F(EngineTest, SetRequestsAreAcceptedOrRefused) {
  const std::string sdml =
      doc(raw("a", notes,
              "setter 1 b.level\nsetter 2 c.level\nsetter 3 nowhere\nsetter 4 b.fixed\n"
              "at stage2 set 1 30\nat stage2 set 2 31\nat stage2 set 3 32\nat stage2 set 4 33\n"
              "at stage2 end") +
          raw("b", notes, "prop 9 level 4 1\nprop 10 fixed 2 1") +
          raw("c", notes, "prop 9 level 3 1 refuse"));
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
  EXPECT_EQ(matching(notesOf(notes, "a"), "setsuccess"),
            (std::vector<std::string>{"setsuccess r=1 from=3 ok=1", "setsuccess r=2 from=4 ok=0",
                                      "setsuccess r=3 from=1 ok=0", "setsuccess r=4 from=1 ok=0"}));
  EXPECT_TRUE(has(notesOf(notes, "b"), "setvalue p=9 v=30 ok=1"));
  EXPECT_TRUE(has(notesOf(notes, "c"), "setvalue p=9 v=31 ok=0"));
  EXPECT_TRUE(matching(notesOf(notes, "b"), "setvalue p=10").empty());
}

TEST_F(EngineTest, FatalErrorEndsTheRunWithStatusThreeAndIsLogged) {
  const std::string sdml = doc(raw("a", notes,
                                   "pub 1 go\nat stage2 error 0 just a warning\n"
                                   "at stage2 error 1 soil is on fire\nat stage2 publish 1 0 1") +
                               raw("b", notes, "sub 1 go"));
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FATAL);
  const std::string log = readFile(errors);
  EXPECT_NE(log.find("Error from a:\n[a] just a warning"), std::string::npos) << log;
  EXPECT_NE(log.find("Fatal error from a:\n[a] soil is on fire"), std::string::npos) << log;
  // Nothing is delivered after the fatal error.
  EXPECT_TRUE(matching(notesOf(notes, "b"), "event").empty());
}

TEST_F(EngineTest, PublishedErrorEventsAreLoggedAndAFatalOneFailsTheRun) {
  // The publisher of a fatal error event ends the simulation itself once it is complete; the run
  // still counts as failed.
  const std::string sdml = doc(raw("a", notes,
                                   "errpub 0\nat stage2 publish-error 0 0 dry spell\n"
                                   "at stage2 publish-error 0 1 no water left\nat stage2 end") +
                               raw("b", notes, "sub 1 error"));
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FATAL);
  const std::string log = readFile(errors);
  EXPECT_NE(log.find("Error from a:\ndry spell"), std::string::npos) << log;
  EXPECT_NE(log.find("Fatal error from a:\nno water left"), std::string::npos) << log;
  // Subscribers had the first one; the publisher had its completions.
  EXPECT_EQ(matching(notesOf(notes, "b"), "event").size(), 1u);
  EXPECT_EQ(matching(notesOf(notes, "a"), "complete error event").size(), 2u);
}

TEST_F(EngineTest, ErrorsReportedWhileTerminatingAreInTheStatusTheCallerPolls) {
  // A component writes its last results when it is terminated; a fatal error then must fail the
  // run however the run ended, and the caller must see it before it destroys the process.
  struct Case {
    const char* name;
    const char* script;
    int stopAfterPolls;
    int status;
  } cases[] = {
      {"finished, fatal at the end", "at stage2 end\nat terminate error 1 disk full on commit", 0,
       PROT_FATAL},
      {"stopped, fatal at the end",
       "sub 1 engine_step\nquiet 1\nat terminate error 1 commit refused", 20, PROT_FATAL},
      {"finished, warning at the end", "at stage2 end\nat terminate error 0 slow disk", 0,
       PROT_FINISHED},
      {"fatal in the run, then at the end", "at stage2 error 1 first\nat terminate error 1 second",
       0, PROT_FATAL},
  };
  for (const auto& c : cases) {
    const RunResult r =
        prot.run(doc(raw("a", notes, c.script)), errors, "", false, c.stopAfterPolls);
    EXPECT_EQ(r.status, c.status) << c.name;
    const std::string log = readFile(errors);
    EXPECT_NE(log.find("from a:\n[a] "), std::string::npos) << c.name << log;
    EXPECT_EQ(notesOf(notes, "a").back(), "delete") << c.name;
  }
}

TEST_F(EngineTest, EndRunStopsASteppingRunWithStatusTwo) {
  const std::string sdml = doc(raw("a", notes, "sub 1 engine_step\nquiet 1"));
  const RunResult r = prot.run(sdml, errors, "", false, 20);
  EXPECT_EQ(r.status, PROT_STOPPED);
  EXPECT_EQ(notesOf(notes, "a").back(), "delete");
}

TEST_F(EngineTest, PausedRunStillEndsOnRequest) {
  const std::string sdml = doc(raw("a", notes, "sub 1 engine_step\nquiet 1\nat event1 pause"));
  EXPECT_EQ(prot.run(sdml, errors, "", false, 20).status, PROT_STOPPED);
  EXPECT_EQ(matching(notesOf(notes, "a"), "terminate").size(), 1u);
}

TEST_F(EngineTest, BrokenDocumentsEndWithAFatalErrorNamingTheCause) {
  struct Case {
    std::string sdml;
    std::string logText;
  } cases[] = {
      {"<simulation><component", "Invalid simulation document"},
      {doc("<component name=\"w\" active=\"T\"><executable name=\"C:\\dxl\\nosuch.dll\" "
           "version=\"1\"/></component>"),
       "nosuch.so"},
      {doc("<component name=\"w\" active=\"T\"><executable name=\"" VDN_BIN_DIR
           "/tlwrapper.so\" version=\"1\"/></component>"),
       "Unable to link to function _createInstance"},
      {doc(raw("a", notes, "")), "No component subscribes to the engine_step event"},
      {doc(raw("a", notes, "") + raw("A", notes, "")), "Two components named A in the simulation"},
      {doc(raw("farm", notes, "", raw("p", notes, "") + raw("p", notes, ""))),
       "Two components named p in the system farm"},
      {doc(raw("", notes, "")), "A component in the simulation has no name"},
      {"<simulatoin name=\"x\">" + raw("a", notes, "at stage2 end") + "</simulatoin>",
       "The document's root element is <simulatoin>, not <simulation>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(prot.run(c.sdml, errors).status, PROT_FATAL) << c.sdml;
    EXPECT_NE(readFile(errors).find(c.logText), std::string::npos) << readFile(errors);
  }
}

TEST_F(EngineTest, DestroyLeavesNoInstanceAndNoLibraryLoaded) {
  const std::string sdml =
      doc(raw("a", notes, "sub 1 engine_step\nquiet 1") + raw("b", notes, "at stage2 end"));
  EXPECT_EQ(prot.run(sdml, errors).status, PROT_FINISHED);
#ifndef __SANITIZE_THREAD__
  // (The thread sanitizer keeps closed libraries mapped.)
  EXPECT_FALSE(libraryLoaded("/rawcomp.so"));
  EXPECT_FALSE(libraryLoaded("/tlwrapper.so"));
#endif
  EXPECT_EQ(notesOf(notes, "a").back(), "delete");
  EXPECT_EQ(notesOf(notes, "b").back(), "delete");
}

TEST_F(EngineTest, UnknownHandlesAreHarmless) {
  double d = 1;
  EXPECT_EQ(prot.getToday(12345, &d), PROT_FATAL);
  EXPECT_EQ(d, 0);
  prot.endRun(12345);
  prot.destroy(12345);
  EXPECT_EQ(prot.beginRun(12345, "<simulation/>"), 0);
  // A process destroyed without a run.
  const intptr_t h = prot.create();
  EXPECT_GT(h, 0);
  prot.destroy(h);
  EXPECT_EQ(prot.getToday(h, &d), PROT_FATAL);
}

TEST_F(EngineTest, TheStepEventReachesItsSubscribersAsAPublication) {
  // The engine's own step event, with one subscriber and with two: the same notes as any
  // publication (in component order, each with its own event ID) and the same trace lines.
  struct Case {
    std::string components;
    std::vector<std::string> events;  // the step's event notes, in order
  } cases[] = {
      {raw("a", notes, "sub 1 engine_step\nat event1 end"),
       {"a: event e=1 from=1 v=0 ack=0 type=<type/>"}},
      {raw("a", notes, "sub 1 engine_step") + raw("b", notes, "sub 4 engine_step\nat event4 end"),
       {"a: event e=1 from=1 v=0 ack=0 type=<type/>",
        "b: event e=4 from=1 v=0 ack=0 type=<type/>"}},
  };
  const std::string traceFile = dir.file("trace.log");
  for (const auto& c : cases)
    for (const bool traced : {false, true}) {
      std::remove(notes.c_str());
      EXPECT_EQ(prot.run(doc(c.components), errors, traced ? traceFile : "", true).status,
                PROT_FINISHED);
      std::vector<std::string> events;
      for (const auto& l : lines(readFile(notes)))
        if (l.find(": event ") != std::string::npos) events.push_back(l);
      EXPECT_EQ(events, c.events) << c.components;
      if (traced) {
        const std::string t = readFile(traceFile);
        EXPECT_NE(t.find("publishEvent from engine p1=1 p2=0 p3=0 text1=\"<type/>\" text2=\"\" "
                         "bytes=0 ack=0"),
                  std::string::npos)
            << t;
        EXPECT_NE(t.find("engine_step -> a [1]"), std::string::npos) << t;
      }
    }
}

TEST_F(EngineTest, TraceShowsMessagesWithNamesAndFullParameters) {
  const std::string traceFile = dir.file("trace.log");
  const std::string sdml =
      doc(raw("a", notes, "driver 1 rain\nat stage2 request 1\nat stage2 end") +
          raw("b", notes, "prop 9 rain 2 5"));
  EXPECT_EQ(prot.run(sdml, errors, traceFile, true).status, PROT_FINISHED);
  const std::string t = readFile(traceFile);
  EXPECT_NE(t.find("register from a kind 1 \"rain\""), std::string::npos) << t;
  EXPECT_NE(t.find("connect a.rain [1] -> b.rain [9]"), std::string::npos) << t;
  EXPECT_NE(t.find("replyValue from b to a"), std::string::npos) << t;
  EXPECT_NE(t.find("bytes=4 ack=0 data=05000000"), std::string::npos) << t;
  EXPECT_NE(t.find("terminateSimulation from a"), std::string::npos) << t;
  // A trace period that the run never reaches leaves the file empty.
  const std::string quiet = dir.file("quiet.log");
  EXPECT_EQ(prot.run(sdml, errors, quiet, true, 0, 2451545.0, 2451546.0).status, PROT_FINISHED);
  EXPECT_EQ(readFile(quiet), "");
}

}  // namespace
}  // namespace vdn::enginetest
