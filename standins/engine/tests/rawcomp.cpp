// A component library written straight against the export family, without the framework, for
// the engine's tests. Its init data (one CDATA text) is a script, one directive a line:
//   log <file>                          notes go to this file (appended)
//   prop <id> <name> <kind> <value> [refuse]   an integer4 property; kind 2, 3 or 4
//   driver <id> <name> [sourceID]       an integer4 driver
//   pub <id> <name> [destID]            a published integer4 event
//   sub <id> <name>                     a subscribed event
//   setter <id> <name> [destID]         a property of another component to set
//   errpub <id>                         the error event ({fatal, message}), published
//   at <trigger> <action ...>           trigger: stage1, stage2, event<id> (each arrival),
//                                       event<id>#<n> (its n-th arrival only), terminate,
//                                       delete (as the instance is deleted), query<id> (as
//                                       property <id> is read), value<id> (as driver <id>'s
//                                       value arrives)
//   ids                                 event notes show the message ID each came with
//   passreplies                         value replies are passed at once, not built and sent
//   giveback                            values asked of it are given back from onQueryValueBlock
//   givebackreg                         so, and said to be of their properties' registered type
//   wide                                (before its props) its properties are integer8, given back
//                                       as 8 bytes
//   held <id>...                        with giveback, these properties are held in place: given
//                                       back without a read (no note, no trigger), and given
//                                       from onQueryHeld where it is exported
//   passpubs                            publications are passed at once from one buffer (with
//                                       the type text <type kind="integer4" unit="d"/>) that
//                                       value replies passed at once then use too
// Actions: request <driverID> | request1 <driverID> (sent in one call: a completion handed back
//   is noted as "complete request1 <driverID> handed back") | requestmany <driverID>... (sent in
//   calls of requestValues, each one the engine leaves sent by request1, and noted as request1
//   notes it, with "many k of n" for each call) | publish <eventID> <ack> <value> |
//   query <kind> <pattern> | set <setterID> <value> | error <fatal> <text> | end | pause | resume |
//   children | sleep <ms> (a slow step) | deregister <kind> <id> | register <directive> |
//   build-only <eventID> | publish0 <eventID> <value> (passed at once, asking no completion) |
//   publish1 <eventID> <value> (the same, given up when nobody would be given it: noted as "gave
//   up <eventID>") | publishreg <eventID> <value> (passed so with the type text it was registered
//   with, <type/>) | publish2 <eventID> <value> (the same, sent through publishTyped instead when
//   the engine takes it so; noted "typed <eventID> r=<its result>") | publishmany <eventID>
//   <value>... (the same, sent in calls of publishSeveral, each one the engine leaves passed so
//   with <type/>, and noted "several <result> of <count>" for each call) | eachstep <subID>
//   <eventID> <value>... (handed over through publishEachStep, noted "each step <result> of
//   <count>"; no IDs: withdrawn) |
//   reply <queryID> <value> (a value reply to a query of one's choosing) |
//   hold <propID> | drop <propID> (held in place from now on, or no longer) |
//   put <propID> <value> (a property's new value, written in place) |
//   throw <text> | throw-other (an exception out of the export that is running) |
//   bare <how> <kind> <dest> <p1> <p2> <p3> <ack> (a message without texts or value; how: pass,
//   build (empty texts) or build-null (null texts and value))
// Built with RAW_TYPED_EXPORT, the library also exports onReturnValueTyped and onEventTyped, and
// notes the serial each value or event came with ("serial d=<driverID> from=<provider>
// s=<serial>" after its value, "serial e=<eventID> from=<publisher> s=<serial>" after its event).
// It exports onQueryHeld too, and notes "held answers <n>" and "held asked <n>" (its calls) as it
// terminates when it gave any answer. Built with RAW_STANDING_EXPORT as well, it also exports
// onQueryHeldStanding, whose answers stand (their block the property's own value) until a hold,
// drop, registration or deregistration.
// Built with RAW_TAKE_EXPORT as well, it also exports onTakeValue, which takes a value of the
// provider and non-zero serial its driver's last typed value came with, as of that one's text,
// as onReturnValueTyped would take it (noted "took d=<driverID>" before), and leaves any other.
#include "core/componentabi.h"
#include "core/dynlib.h"
#include "core/stdstrng.h"
#include "framework/wrapperabi.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#define RAW_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char* const INT_TYPE = "<type kind=\"integer4\"/>";
const char* const INT8_TYPE = "<type kind=\"integer8\"/>";
const char* const ERROR_TYPE =
    "<type><field name=\"fatal\" kind=\"boolean\"/><field name=\"message\" "
    "kind=\"string\"/></type>";

struct Prop {
  std::string name;
  int kind = 2;
  // Eight bytes, so that a wide property's block is its own value; its first four are the
  // integer4's (little-endian, and the values are small).
  int64_t value = 0;
  bool refuse = false;
};

class RawComp {
 public:
  explicit RawComp(void* wrapper) : FWrapper(wrapper) {
    try {
      FLib = std::make_unique<vdn::DynLib>(std::string(VDN_BIN_DIR) + "/tlwrapper.so");
      FPass = reinterpret_cast<TWrapperCallback>(FLib->symbol(VDN_WRAPPER_FN_MESSAGE, true));
      FBuild = reinterpret_cast<TWrapperBuildMsg>(FLib->symbol(VDN_WRAPPER_FN_BUILD, true));
      FSend = reinterpret_cast<TWrapperSendMsg>(FLib->symbol(VDN_WRAPPER_FN_SEND, true));
      FChild = reinterpret_cast<TGetChildComp>(FLib->symbol(VDN_WRAPPER_FN_CHILD, true));
      FRequest = reinterpret_cast<TRequestValue>(FLib->symbol(VDN_WRAPPER_FN_REQUEST, true));
      FUnheard = reinterpret_cast<TPublishUnheard>(FLib->symbol(VDN_WRAPPER_FN_UNHEARD, true));
      FRequests = reinterpret_cast<TRequestValues>(FLib->symbol(VDN_WRAPPER_FN_REQUESTS, true));
      FPublishTyped = reinterpret_cast<TPublishTyped>(FLib->symbol(VDN_WRAPPER_FN_PUBLISH, true));
      FPublishSeveral =
          reinterpret_cast<TPublishSeveral>(FLib->symbol(VDN_WRAPPER_FN_PUBLISHES, true));
      FEachStep = reinterpret_cast<TPublishEachStep>(FLib->symbol(VDN_WRAPPER_FN_EACH_STEP, true));
    } catch (const std::exception& e) {
      std::printf("rawcomp: %s\n", e.what());
    }
  }

  // Of each driver, the provider, serial and type text of its last typed value.
  struct Typed {
    uint32_t provider;
    uint64_t serial;
    std::string ddml;
  };
  std::map<uint32_t, Typed> lastTyped;

  void note(const std::string& text) {
    if (FLog.empty()) return;
    if (std::FILE* f = std::fopen(FLog.c_str(), "a")) {
      std::fprintf(f, "%s: %s\n", FName.c_str(), text.c_str());
      std::fclose(f);
    }
  }

  void initialise(uint32_t from, uint32_t to, uint32_t msgID, int stage, const char* fqn,
                  const char* init) {
    if (stage == 1) {
      FName = fqn ? fqn : "";
      FMyID = to;
      readScript(init ? init : "");
    }
    note("init " + std::to_string(stage) + " id=" + std::to_string(to) +
         " parent=" + std::to_string(from));
    if (stage == 1)
      for (const auto& d : FDirectives) registerDirective(d);
    runTrigger("stage" + std::to_string(stage));
    pass(5, from, static_cast<int32_t>(msgID), 0, 0, "", "", nullptr, 0);
  }

  void event(uint32_t from, uint32_t publishedBy, uint32_t eventID, uint32_t msgID, int ack,
             const char* ddml, const void* data, uint32_t size) {
    int32_t v = 0;
    if (size >= 4) std::memcpy(&v, data, 4);
    // A "timestep" record also shows its end day.
    int32_t endDay = 0;
    if (size >= 20) std::memcpy(&endDay, static_cast<const uint8_t*>(data) + 16, 4);
    if (!FQuietEvents.count(eventID))
      note("event e=" + std::to_string(eventID) + " from=" + std::to_string(publishedBy) +
           " v=" + std::to_string(v) + (size >= 20 ? " end=" + std::to_string(endDay) : "") +
           " ack=" + std::to_string(ack) + " type=" + (ddml ? ddml : "") +
           (FShowIDs ? " msg=" + std::to_string(msgID) : ""));
    runTrigger("event" + std::to_string(eventID));
    runTrigger("event" + std::to_string(eventID) + "#" + std::to_string(++FArrivals[eventID]));
    if (ack) pass(5, from, static_cast<int32_t>(msgID), 0, 0, "", "", nullptr, 0);
  }

  void queryValue(uint32_t propertyID, uint32_t requestedBy, uint32_t queryMsgID,
                  uint32_t replyTo) {
    auto it = FProps.find(propertyID);
    if (it == FProps.end()) return;
    note("query p=" + std::to_string(propertyID) + " by=" + std::to_string(requestedBy));
    runTrigger("query" + std::to_string(propertyID));
    reply(replyTo, queryMsgID, static_cast<int32_t>(it->second.value));
  }

  // Without giveback the query is answered as onQueryValue answers it, and nothing given back.
  bool queryValueBlock(uint32_t propertyID, uint32_t requestedBy, uint32_t queryMsgID,
                       uint32_t replyTo, const char** type, const void** val, uint32_t* size) {
    if (!FGiveBack) {
      queryValue(propertyID, requestedBy, queryMsgID, replyTo);
      return false;
    }
    auto it = FProps.find(propertyID);
    if (it == FProps.end()) return false;
    if (!FHeld.count(propertyID)) {
      note("query p=" + std::to_string(propertyID) + " by=" + std::to_string(requestedBy));
      runTrigger("query" + std::to_string(propertyID));
    }
    FOut = static_cast<int32_t>(FOutWide = it->second.value);
    *type = FWide ? INT8_TYPE : INT_TYPE;
    *val = FWide ? static_cast<const void*>(&FOutWide) : &FOut;
    *size = FWide ? 8 : 4;
    return true;
  }

  // The same answer as queryValueBlock gives a held property, or null. Standing, its block is
  // the property's own value, and it stands until a hold, drop, registration or deregistration.
  const VdnHeldReply* heldReply(uint32_t propertyID, bool standing = false) {
    ++FHeldAsked;
    auto it = FProps.find(propertyID);
    if (!FGiveBack || it == FProps.end() || !FHeld.count(propertyID)) return nullptr;
    ++FHeldAnswers;
    FOut = static_cast<int32_t>(FOutWide = it->second.value);
    const void* out = FWide ? static_cast<const void*>(&FOutWide) : &FOut;
    FHeldOut = {FWide ? INT8_TYPE : INT_TYPE,  standing ? &it->second.value : out, FWide ? 8u : 4u,
                FGiveBackRegistered ? 1u : 0u, standing ? &FHeldChanges : nullptr, FHeldChanges};
    return &FHeldOut;
  }

  void reply(uint32_t replyTo, uint32_t queryMsgID, int32_t value) {
    if (FPassReplies && FPassPubs) {
      FOutText = INT_TYPE;
      FOut = value;
      pass(25, replyTo, static_cast<int32_t>(queryMsgID), 0, 0, FOutText.c_str(), "", &FOut, 4);
    } else if (FPassReplies)
      pass(25, replyTo, static_cast<int32_t>(queryMsgID), 0, 0, INT_TYPE, "", &value, 4);
    else
      build(25, replyTo, static_cast<int32_t>(queryMsgID), 0, 0, INT_TYPE, "", &value, 4, 0, true);
  }

  bool givesRegisteredType() const { return FGiveBackRegistered; }

  void returnValue(uint32_t driverID, uint32_t provider, const char* ddml, const void* val,
                   uint32_t size) {
    int32_t v = 0;
    if (size >= 4) std::memcpy(&v, val, 4);
    std::string shown = " v=" + std::to_string(v);
    // A string: its length, then its bytes.
    if (ddml && std::strstr(ddml, "\"string\"") && v >= 0 && static_cast<uint32_t>(v) <= size - 4)
      shown = " s=" + std::string(static_cast<const char*>(val) + 4, static_cast<std::size_t>(v));
    note("value d=" + std::to_string(driverID) + " from=" + std::to_string(provider) + shown);
    runTrigger("value" + std::to_string(driverID));
  }

  void setValue(uint32_t reqMsgID, uint32_t replyTo, uint32_t propertyID, const void* val,
                uint32_t size) {
    auto it = FProps.find(propertyID);
    if (it == FProps.end()) return;
    int32_t v = 0;
    if (size >= 4) std::memcpy(&v, val, 4);
    const bool ok = !it->second.refuse;
    if (ok) it->second.value = v;
    note("setvalue p=" + std::to_string(propertyID) + " v=" + std::to_string(v) +
         " ok=" + std::to_string(ok));
    pass(24, replyTo, static_cast<int32_t>(reqMsgID), ok ? 1 : 0, 0, "", "", nullptr, 0);
  }

  void setSuccess(uint32_t from, uint32_t regID, bool ok) {
    note("setsuccess r=" + std::to_string(regID) + " from=" + std::to_string(from) +
         " ok=" + std::to_string(ok));
  }

  void returnInfo(uint32_t queryMsgID, uint32_t owner, uint32_t entity, const char* name,
                  int kind) {
    note("info " + std::string(name ? name : "") + " owner=" + std::to_string(owner) + " entity=" +
         std::to_string(entity) + " kind=" + std::to_string(kind) + " of=" + sentName(queryMsgID));
  }

  void complete(uint32_t msgID) { note("complete " + sentName(msgID)); }
  void terminate(uint32_t from, uint32_t msgID) {
    note("terminate");
    if (FHeldAnswers) note("held answers " + std::to_string(FHeldAnswers));
    if (FHeldAsked) note("held asked " + std::to_string(FHeldAsked));
    runTrigger("terminate");
    pass(5, from, static_cast<int32_t>(msgID), 0, 0, "", "", nullptr, 0);
  }
  ~RawComp() {
    note("delete");
    runTrigger("delete");
  }

 private:
  void readScript(const std::string& element) {
    const std::size_t a = element.find("<![CDATA[");
    const std::size_t b = element.find("]]>");
    if (a == std::string::npos || b == std::string::npos || b < a) return;
    std::istringstream in(element.substr(a + 9, b - a - 9));
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string first;
      if (!(words >> first)) continue;
      std::string rest;
      std::getline(words, rest);
      if (first == "log") {
        FLog = vdn::blanksTrimmed(rest);
      } else if (first == "at") {
        std::istringstream r(rest);
        std::string trigger;
        r >> trigger;
        std::string action;
        std::getline(r, action);
        FActions.push_back({trigger, vdn::blanksTrimmed(action)});
      } else if (first == "passreplies") {
        FPassReplies = true;
      } else if (first == "giveback") {
        FGiveBack = true;
      } else if (first == "givebackreg") {
        FGiveBack = true;
        FGiveBackRegistered = true;
      } else if (first == "wide") {
        FWide = true;
      } else if (first == "held") {
        std::istringstream ids(rest);
        for (uint32_t id = 0; ids >> id;) FHeld.insert(id);
      } else if (first == "ids") {
        FShowIDs = true;
      } else if (first == "passpubs") {
        FPassPubs = true;
      } else if (first == "quiet") {
        FQuietEvents[static_cast<uint32_t>(std::stoul(vdn::blanksTrimmed(rest)))] = true;
      } else {
        FDirectives.push_back(vdn::blanksTrimmed(line));
      }
    }
  }

  void registerDirective(const std::string& d) {
    std::istringstream w(d);
    std::string what, name;
    int id = 0;
    w >> what >> id >> name;
    if (what == "prop") {
      Prop p;
      p.name = name;
      std::string flag;
      w >> p.kind >> p.value >> flag;
      p.refuse = flag == "refuse";
      FProps[static_cast<uint32_t>(id)] = p;
      ++FHeldChanges;
      pass(22, 0, p.kind, id, 0, name.c_str(), FWide ? INT8_TYPE : INT_TYPE, nullptr, 0);
    } else if (what == "errpub") {
      pass(22, 0, 5, id, 0, "error", ERROR_TYPE, nullptr, 0);
    } else {
      uint32_t other = 0;
      w >> other;
      const int kind = what == "driver"   ? 1
                       : what == "pub"    ? 5
                       : what == "sub"    ? 6
                       : what == "setter" ? 9
                                          : 0;
      if (kind)
        pass(22, 0, kind, id, other, name.c_str(), kind == 6 || kind == 5 ? "<type/>" : INT_TYPE,
             nullptr, 0);
    }
  }

  void runTrigger(const std::string& trigger) {
    for (const auto& [t, action] : FActions)
      if (t == trigger) run(action);
  }

  void run(const std::string& action) {
    std::istringstream w(action);
    std::string verb;
    w >> verb;
    if (verb == "request") {
      int id = 0;
      w >> id;
      build(10, 0, id, 0, 0, "", "", nullptr, 0, 1, true, "request " + std::to_string(id));
    } else if (verb == "request1") {
      int id = 0;
      w >> id;
      uint32_t msgID = 0;
      const std::string what = "request1 " + std::to_string(id);
      const int32_t due = FRequest ? FRequest(FWrapper, id, &msgID) : -1;
      FSent[msgID] = what;
      note("sent " + what + " as #" + std::to_string(msgID) + " due=" + std::to_string(due));
      if (due == 1) note("complete " + what + " handed back");
    } else if (verb == "requestmany") {
      std::vector<int32_t> ids;
      for (int id = 0; w >> id;) ids.push_back(id);
      std::size_t i = 0;
      while (i < ids.size()) {
        std::vector<uint32_t> msgIDs(ids.size() - i);
        std::vector<uint8_t> due(ids.size() - i);
        const int32_t n = FRequests ? FRequests(FWrapper, ids.data() + i,
                                                static_cast<uint32_t>(ids.size() - i),
                                                msgIDs.data(), due.data())
                                    : -1;
        note("many " + std::to_string(n) + " of " + std::to_string(ids.size() - i));
        for (int32_t k = 0; k < n; ++k) {
          const std::string what = "request1 " + std::to_string(ids[i + k]);
          FSent[msgIDs[k]] = what;
          note("sent " + what + " as #" + std::to_string(msgIDs[k]) +
               " due=" + std::to_string(due[k]));
          if (due[k]) note("complete " + what + " handed back");
        }
        i += n > 0 ? static_cast<std::size_t>(n) : 0;
        if (n > 0 || i >= ids.size()) continue;
        // Left by the engine: sent as request1 sends it.
        run("request1 " + std::to_string(ids[i]));
        ++i;
      }
    } else if (verb == "publish") {
      int id = 0, ack = 0;
      int32_t v = 0;
      w >> id >> ack >> v;
      if (FPassPubs) {
        FOutText = "<type kind=\"integer4\" unit=\"d\"/>";
        FOut = v;
        if (FPass) FPass(FWrapper, 18, 0, id, ack, 0, FOutText.c_str(), "", &FOut, 4, ack);
      } else {
        build(18, 0, id, ack, 0, INT_TYPE, "", &v, 4, ack, true, "publish " + std::to_string(id));
      }
    } else if (verb == "publishreg" || verb == "publish2") {
      int id = 0;
      int32_t v = 0;
      w >> id >> v;
      if (verb == "publish2") {
        const int32_t r = FPublishTyped ? FPublishTyped(FWrapper, id, &v, 4) : -1;
        note("typed " + std::to_string(id) + " r=" + std::to_string(r));
        if (r > 0) return;
      }
      pass(18, 0, id, 0, 0, "<type/>", "", &v, 4);
    } else if (verb == "publishmany") {
      std::vector<int32_t> ids, values;
      for (int32_t id = 0, v = 0; w >> id >> v;) {
        ids.push_back(id);
        values.push_back(v);
      }
      std::vector<const void*> blocks;
      for (const int32_t& v : values) blocks.push_back(&v);
      const std::vector<uint32_t> sizes(ids.size(), 4);
      for (std::size_t i = 0; i < ids.size();) {
        const auto n = static_cast<uint32_t>(ids.size() - i);
        const int32_t r = FPublishSeveral
                              ? FPublishSeveral(FWrapper, &ids[i], &blocks[i], &sizes[i], n)
                              : -1;
        note("several " + std::to_string(r) + " of " + std::to_string(n));
        if (r > 0) {
          i += static_cast<std::size_t>(r);
          continue;
        }
        pass(18, 0, ids[i], 0, 0, "<type/>", "", &values[i], 4);
        ++i;
      }
    } else if (verb == "eachstep") {
      int32_t sub = 0;
      w >> sub;
      std::vector<int32_t> ids, values;
      for (int32_t id = 0, v = 0; w >> id >> v;) {
        ids.push_back(id);
        values.push_back(v);
      }
      std::vector<const void*> blocks;
      for (const int32_t& v : values) blocks.push_back(&v);
      const std::vector<uint32_t> sizes(ids.size(), 4);
      const int32_t r = FEachStep ? FEachStep(FWrapper, sub, ids.data(), blocks.data(),
                                              sizes.data(), static_cast<uint32_t>(ids.size()))
                                  : -1;
      note("each step " + std::to_string(r) + " of " + std::to_string(ids.size()));
    } else if (verb == "publish0" || verb == "publish1") {
      int id = 0;
      int32_t v = 0;
      w >> id >> v;
      if (verb == "publish1" && FUnheard && FUnheard(FWrapper, id, nullptr, 0) == 1) {
        note("gave up " + std::to_string(id));
        return;
      }
      pass(18, 0, id, 0, 0, INT_TYPE, "", &v, 4);
    } else if (verb == "publish-error") {
      // fatal (1 byte), then the message as a 4-byte count and its bytes.
      int id = 0, fatal = 0;
      w >> id >> fatal;
      std::string text;
      std::getline(w, text);
      text = vdn::blanksTrimmed(text);
      std::vector<uint8_t> v(5 + text.size());
      v[0] = static_cast<uint8_t>(fatal);
      const auto n = static_cast<int32_t>(text.size());
      std::memcpy(v.data() + 1, &n, 4);
      std::memcpy(v.data() + 5, text.data(), text.size());
      build(18, 0, id, 1, 0, ERROR_TYPE, "", v.data(), static_cast<uint32_t>(v.size()), 1, true,
            "error event");
    } else if (verb == "reply") {
      uint32_t query = 0;
      int32_t v = 0;
      w >> query >> v;
      reply(0, query, v);
    } else if (verb == "hold" || verb == "drop") {
      uint32_t id = 0;
      w >> id;
      if (verb == "hold")
        FHeld.insert(id);
      else
        FHeld.erase(id);
      ++FHeldChanges;
    } else if (verb == "put") {
      // A new value in the property's own bytes: a hold of it stands.
      uint32_t id = 0;
      int32_t v = 0;
      w >> id >> v;
      if (auto it = FProps.find(id); it != FProps.end()) it->second.value = v;
    } else if (verb == "throw") {
      std::string text;
      std::getline(w, text);
      throw std::runtime_error(vdn::blanksTrimmed(text));
    } else if (verb == "throw-other") {
      throw 7;
    } else if (verb == "build-only") {
      int id = 0;
      w >> id;
      build(18, 0, id, 0, 0, INT_TYPE, "", nullptr, 0, 0, false, "unsent");
    } else if (verb == "bare") {
      std::string how;
      int32_t kind = 0, p1 = 0, p2 = 0, ack = 0;
      uint32_t dest = 0, p3 = 0;
      w >> how >> kind >> dest >> p1 >> p2 >> p3 >> ack;
      if (how == "pass") {
        if (FPass) FPass(FWrapper, kind, dest, p1, p2, p3, "", "", nullptr, 0, ack);
      } else if (how == "build-null") {
        void* msg = nullptr;
        if (FBuild) FBuild(FWrapper, kind, dest, p1, p2, p3, nullptr, nullptr, nullptr, 0, ack, &msg);
        if (msg) FSend(FWrapper, msg);
      } else {
        build(kind, dest, p1, p2, p3, "", "", nullptr, 0, ack, true);
      }
    } else if (verb == "query") {
      int kind = 0;
      std::string pattern;
      w >> kind >> pattern;
      build(19, 0, kind, 0, 0, pattern.c_str(), "", nullptr, 0, 1, true, "query " + pattern);
    } else if (verb == "set") {
      int id = 0;
      int32_t v = 0;
      w >> id >> v;
      build(27, 0, id, 0, 0, INT_TYPE, "", &v, 4, 0, true, "set " + std::to_string(id));
    } else if (verb == "error") {
      int fatal = 0;
      w >> fatal;
      std::string text;
      std::getline(w, text);
      build(3, 0, fatal, 0, 0, ("[" + FName + "] " + vdn::blanksTrimmed(text)).c_str(), "", nullptr,
            0, 0, true);
    } else if (verb == "end") {
      pass(32, 0, 0, 0, 0, "", "", nullptr, 0);
    } else if (verb == "sleep") {
      int ms = 0;
      w >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (verb == "pause") {
      pass(17, 1, 0, 0, 0, "", "", nullptr, 0);
    } else if (verb == "resume") {
      pass(28, 1, 0, 0, 0, "", "", nullptr, 0);
    } else if (verb == "deregister") {
      int kind = 0, id = 0;
      w >> kind >> id;
      ++FHeldChanges;
      pass(8, 0, kind, id, 0, "", "", nullptr, 0);
    } else if (verb == "register") {
      std::string rest;
      std::getline(w, rest);
      registerDirective(vdn::blanksTrimmed(rest));
    } else if (verb == "children") {
      if (!FChild) return;
      char name[64];
      for (int i = 0;; ++i) {
        const uint32_t id = FChild(FWrapper, i, name, sizeof name);
        if (id == 0) break;
        note("child " + std::to_string(i) + " " + name + " id=" + std::to_string(id));
      }
    }
  }

  void pass(int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3, const char* t1,
            const char* t2, const void* val, uint32_t size) {
    if (FPass) FPass(FWrapper, kind, dest, p1, p2, p3, t1, t2, val, size, 0);
  }

  // The value buffer is overwritten right after the build, as the framework's one buffer is.
  void build(int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3, const char* t1,
             const char* t2, const void* val, uint32_t size, int32_t toAck, bool send,
             const std::string& what = "") {
    if (!FBuild) return;
    std::vector<uint8_t> buf(size);
    if (size) std::memcpy(buf.data(), val, size);
    std::string text1 = t1;
    void* msg = nullptr;
    const uint32_t id =
        FBuild(FWrapper, kind, dest, p1, p2, p3, text1.c_str(), t2, buf.data(), size, toAck, &msg);
    std::fill(buf.begin(), buf.end(), 0xEE);
    std::fill(text1.begin(), text1.end(), 'x');
    if (!what.empty()) FSent[id] = what;
    if (send) FSend(FWrapper, msg);
  }

  std::string sentName(uint32_t id) const {
    auto it = FSent.find(id);
    return it == FSent.end() ? "?" + std::to_string(id) : it->second;
  }

  void* FWrapper;
  std::unique_ptr<vdn::DynLib> FLib;
  TWrapperCallback FPass = nullptr;
  TWrapperBuildMsg FBuild = nullptr;
  TWrapperSendMsg FSend = nullptr;
  TGetChildComp FChild = nullptr;
  TRequestValue FRequest = nullptr;
  TPublishUnheard FUnheard = nullptr;
  TPublishTyped FPublishTyped = nullptr;
  TPublishSeveral FPublishSeveral = nullptr;
  TPublishEachStep FEachStep = nullptr;
  TRequestValues FRequests = nullptr;
  std::string FName;
  std::string FLog;
  uint32_t FMyID = 0;
  std::vector<std::string> FDirectives;
  std::vector<std::pair<std::string, std::string>> FActions;
  std::map<uint32_t, Prop> FProps;
  std::map<uint32_t, std::string> FSent;
  std::map<uint32_t, bool> FQuietEvents;
  std::map<uint32_t, int> FArrivals;  // events arrived so far, by event ID
  bool FShowIDs = false;
  bool FPassReplies = false;
  bool FPassPubs = false;
  bool FGiveBack = false;
  bool FGiveBackRegistered = false;
  std::set<uint32_t> FHeld;  // properties held in place
  int FHeldAnswers = 0;      // given from onQueryHeld
  int FHeldAsked = 0;        // calls of onQueryHeld (or onQueryHeldStanding)
  uint64_t FHeldChanges = 1;  // the count its standing held answers stand by
  VdnHeldReply FHeldOut{};
  // What passpubs sends from: one buffer, as a component that reuses it for each message has.
  std::string FOutText = std::string(64, ' ');
  int32_t FOut = 0;
  int64_t FOutWide = 0;
  bool FWide = false;
};

RawComp* self(void* inst) { return static_cast<RawComp*>(inst); }

}  // namespace

RAW_EXPORT uint8_t _createInstance(void* wrapper, void** instance, char* type, char* author,
                                   char* version) {
  auto c = std::make_unique<RawComp>(wrapper);
  *instance = c.release();
  std::strcpy(type, "raw");
  std::strcpy(author, "tests");
  std::strcpy(version, "1");
  return 1;
}

RAW_EXPORT void _deleteInstance(void** instance) {
  std::unique_ptr<RawComp> c(self(*instance));
  *instance = nullptr;
}

RAW_EXPORT void onInitialise(void* inst, uint32_t from, uint32_t to, uint32_t msgID, int32_t stage,
                             const char* fqn, const char* init) {
  self(inst)->initialise(from, to, msgID, stage, fqn, init);
}

RAW_EXPORT void onEvent(void* inst, uint32_t from, uint32_t publishedBy, const uint32_t* eventID,
                        const uint32_t* msgID, int32_t ack, const char* ddml, const void* data,
                        const uint32_t* size) {
  self(inst)->event(from, publishedBy, *eventID, *msgID, ack, ddml, data, *size);
}

RAW_EXPORT void onQueryValue(void* inst, uint32_t propertyID, uint32_t requestedBy,
                             uint32_t queryMsgID, uint32_t replyTo) {
  self(inst)->queryValue(propertyID, requestedBy, queryMsgID, replyTo);
}

RAW_EXPORT int32_t onQueryValueBlock(void* inst, uint32_t propertyID, uint32_t requestedBy,
                                     uint32_t queryMsgID, uint32_t replyTo, const char** type,
                                     const void** val, uint32_t* size) {
  RawComp* c = self(inst);
  if (!c->queryValueBlock(propertyID, requestedBy, queryMsgID, replyTo, type, val, size)) return 0;
  return c->givesRegisteredType() ? 2 : 1;
}

RAW_EXPORT void onReturnValue(void* inst, const uint32_t* driverID, const uint32_t* providerID,
                              const char* ddml, const void* val, const uint32_t* size) {
  self(inst)->returnValue(*driverID, *providerID, ddml, val, *size);
}

#ifdef RAW_TYPED_EXPORT
RAW_EXPORT void onEventTyped(void* inst, uint32_t from, uint32_t publishedBy,
                             const uint32_t* eventID, const uint32_t* msgID, int32_t ack,
                             const char* ddml, uint64_t typeSerial, const void* data,
                             const uint32_t* size) {
  RawComp* c = self(inst);
  c->event(from, publishedBy, *eventID, *msgID, ack, ddml, data, *size);
  c->note("serial e=" + std::to_string(*eventID) + " from=" + std::to_string(publishedBy) +
          " s=" + std::to_string(typeSerial));
}

RAW_EXPORT const VdnHeldReply* onQueryHeld(void* inst, uint32_t propertyID) {
  return self(inst)->heldReply(propertyID);
}
#ifdef RAW_STANDING_EXPORT
RAW_EXPORT const VdnHeldReply* onQueryHeldStanding(void* inst, uint32_t propertyID) {
  return self(inst)->heldReply(propertyID, true);
}
#endif

RAW_EXPORT void onReturnValueTyped(void* inst, const uint32_t* driverID, const uint32_t* providerID,
                                   const char* ddml, uint64_t typeSerial, const void* val,
                                   const uint32_t* size) {
  RawComp* c = self(inst);
  c->lastTyped[*driverID] = {*providerID, typeSerial, ddml ? ddml : ""};
  c->returnValue(*driverID, *providerID, ddml, val, *size);
  c->note("serial d=" + std::to_string(*driverID) + " from=" + std::to_string(*providerID) +
          " s=" + std::to_string(typeSerial));
}
#endif

#ifdef RAW_TAKE_EXPORT
RAW_EXPORT int32_t onTakeValue(void* inst, uint32_t driverID, uint32_t providerID,
                               uint64_t typeSerial, const void* val, uint32_t size) {
  RawComp* c = self(inst);
  const auto it = c->lastTyped.find(driverID);
  if (typeSerial == 0 || it == c->lastTyped.end() || it->second.provider != providerID ||
      it->second.serial != typeSerial)
    return 0;
  c->note("took d=" + std::to_string(driverID));
  // A copy: a trigger of the value may register again and so change the map.
  const std::string ddml = it->second.ddml;
  onReturnValueTyped(inst, &driverID, &providerID, ddml.c_str(), typeSerial, val, &size);
  return 1;
}
#endif

RAW_EXPORT void onSetValue(void* inst, uint32_t reqMsgID, uint32_t replyTo, uint32_t propertyID,
                           const char*, const void* val, const uint32_t* size) {
  self(inst)->setValue(reqMsgID, replyTo, propertyID, val, *size);
}

RAW_EXPORT void onSetSuccess(void* inst, uint32_t from, uint32_t regID, uint8_t ok) {
  self(inst)->setSuccess(from, regID, ok != 0);
}

RAW_EXPORT void onReturnInfo(void* inst, const uint32_t* queryMsgID, const uint32_t* ownerID,
                             const uint32_t* entityID, const char* name, const char*,
                             const int32_t* kind) {
  self(inst)->returnInfo(*queryMsgID, *ownerID, *entityID, name, *kind);
}

RAW_EXPORT void onComplete(void* inst, const uint32_t* msgID) { self(inst)->complete(*msgID); }

RAW_EXPORT void onTerminate(void* inst, uint32_t from, uint32_t msgID) {
  self(inst)->terminate(from, msgID);
}
