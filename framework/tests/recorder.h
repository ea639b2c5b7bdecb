// The test side of the recording wrapper: an engine stand-in that records every message a
// component sends through the wrapper library and runs scripted replies, and a loader for a
// component library's exports.
#pragma once

#include "core/componentabi.h"
#include "framework/wrapperabi.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vdn::test {

struct Msg {
  int32_t kind = 0;
  uint32_t dest = 0;
  int32_t p1 = 0;
  int32_t p2 = 0;
  uint32_t p3 = 0;
  std::string t1;
  std::string t2;
  std::vector<uint8_t> value;
  int32_t toAck = 0;
  uint32_t id = 0;     // the ID buildMessage returned; 0 for messages sent at once
  bool built = false;  // came through buildMessage and sendMessage
  bool oneCall = false;  // a driver request sent in one call (requestValue)
  bool typed = false;    // a publication sent as of its registered type (publishTyped), no text
  bool several = false;  // one of several publications sent in one call (publishSeveral)
};

class RecordingEngine {
 public:
  RecordingEngine() {
    table.abiVersion = VDN_WRAPPER_ABI_VERSION;
    table.engine = this;
    table.messageToWrapper = &pass;
    table.buildMessage = &build;
    table.sendMessage = &send;
    table.getChildComp = &child;
  }
  RecordingEngine(const RecordingEngine&) = delete;

  void* wrapperID() { return &table; }

  std::vector<Msg> sent;
  bool keep = true;  // false: messages are only passed to onSend (for long runs)
  // Called after each message is recorded, so a reply can be delivered from inside the send.
  std::function<void(const Msg&)> onSend;
  std::vector<std::pair<uint32_t, std::string>> children;
  // Takes driver requests sent in one call (the test wrapper's requestValue): the request is
  // recorded and given to onSend as a message of kind 10, then the result is this answer's (1: the
  // completion is handed back; 0: none is due; -1: not taken, build and send it). Off by default.
  void takeRequestsInOneCall(bool on, int32_t answer = 1) {
    table.requestValue = on ? &request : nullptr;
    requestAnswer = answer;
  }
  // Answers the test wrapper's publishUnheard: nobody hears an event in `unheardEvents` (it is
  // recorded in `givenUp`, with the clock bytes it came with), every other is heard. Off (the
  // wrapper then says -1) by default.
  void giveUpUnheard(bool on) { table.publishUnheard = on ? &unheard : nullptr; }
  std::vector<int32_t> unheardEvents;
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> givenUp;
  // Takes several driver requests in one call (requestValues): at most `most` of each call's, each
  // taken as requestValue takes it; -1: none, the caller is told to send them one by one. Off
  // by default; manyCalls counts the calls.
  void takeRequestsManyInOneCall(bool on, int32_t most = 64) {
    table.requestValues = on ? &requests : nullptr;
    requestMost = most;
  }
  int manyCalls = 0;
  // Drivers whose requests taken in one call (either way) have no completion due: it comes later.
  std::vector<int32_t> completedLater;
  // A call of requestValues ends after the request of this driver, as the engine's ends after
  // one that did not go plainly (0: none).
  int32_t requestsEndAfter = 0;
  // Takes publications sent as of their event's registered type (publishTyped): each is
  // recorded as a message of kind 18 without texts, marked typed, and given to onSend, when the
  // answer is 1; 0 and -1 (not taken; -1: do not ask again) record nothing. Off by default;
  // typedCalls counts the calls.
  void takePublicationsTyped(bool on, int32_t answer = 1) {
    table.publishTyped = on ? &typedPublication : nullptr;
    typedAnswer = answer;
  }
  int typedCalls = 0;
  // Takes several publications in one call (publishSeveral): at most `most` of each call's,
  // each recorded as publishTyped records one, marked several too; -1: none, the caller is told
  // to publish them one by one. Off by default; severalCalls counts the calls.
  void takePublicationsSeveral(bool on, int32_t most = 64) {
    table.publishSeveral = on ? &severalPublications : nullptr;
    severalMost = most;
  }
  int severalCalls = 0;
  // Takes the publications handed over for each step (publishEachStep) with this answer (1:
  // taken; 0: refused; -1: cannot), recording each call's subscription, events and value sizes.
  // Off (the wrapper then says -1) by default.
  struct EachStep {
    int32_t subscription = 0;
    std::vector<int32_t> events;
    std::vector<uint32_t> sizes;
  };
  void takeEachStep(bool on, int32_t answer = 1) {
    table.publishEachStep = on ? &eachStepPublications : nullptr;
    eachStepAnswer = answer;
  }
  std::vector<EachStep> eachStep;
  uint32_t nextID = 100;
  int unsentBuilt() const { return static_cast<int>(pending.size()); }

  std::vector<Msg> ofKind(int32_t kind) const {
    std::vector<Msg> r;
    for (const auto& m : sent)
      if (m.kind == kind) r.push_back(m);
    return r;
  }

 private:
  static RecordingEngine& self(void* id) {
    return *static_cast<RecordingEngine*>(static_cast<VdnWrapperTable*>(id)->engine);
  }
  // Messages come from a pool and are refilled in place, so that a long run allocates nothing
  // per message once the pool and its texts have grown.
  Msg* take() {
    if (spare.empty()) return pool.emplace_back(std::make_unique<Msg>()).get();
    Msg* m = spare.back();
    spare.pop_back();
    return m;
  }
  static void fill(Msg& m, int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3,
                   const char* s1, const char* s2, const void* val, uint32_t size, int32_t toAck) {
    m.kind = kind;
    m.dest = dest;
    m.p1 = p1;
    m.p2 = p2;
    m.p3 = p3;
    m.t1.assign(s1 ? s1 : "");
    m.t2.assign(s2 ? s2 : "");
    if (val && size)
      m.value.assign(static_cast<const uint8_t*>(val), static_cast<const uint8_t*>(val) + size);
    else
      m.value.clear();
    m.toAck = toAck;
    m.id = 0;
    m.built = false;
    m.oneCall = false;
    m.typed = false;
    m.several = false;
  }
  // Delivers m and gives it back to the pool, also when a reply fails.
  void deliver(Msg* m) {
    struct Back {
      RecordingEngine& e;
      Msg* m;
      ~Back() { e.spare.push_back(m); }
    } back{*this, m};
    if (keep) sent.push_back(*m);
    if (onSend) onSend(*m);
  }
  static uint32_t pass(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3,
                       const char* s1, const char* s2, const void* val, uint32_t size,
                       int32_t toAck) {
    RecordingEngine& e = self(id);
    Msg* m = e.take();
    fill(*m, kind, dest, p1, p2, p3, s1, s2, val, size, toAck);
    e.deliver(m);
    return 0;
  }
  static uint32_t build(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3,
                        const char* s1, const char* s2, const void* val, uint32_t size,
                        int32_t toAck, void** msg) {
    RecordingEngine& e = self(id);
    Msg* m = e.take();
    fill(*m, kind, dest, p1, p2, p3, s1, s2, val, size, toAck);
    m->id = e.nextID++;
    m->built = true;
    e.pending.push_back(m);
    *msg = m;
    return m->id;
  }
  bool later(int32_t driverID) const {
    return std::find(completedLater.begin(), completedLater.end(), driverID) !=
           completedLater.end();
  }
  static int32_t request(void* id, int32_t driverID, uint32_t* msgID) {
    RecordingEngine& e = self(id);
    *msgID = 0;
    if (e.requestAnswer < 0) return -1;
    Msg* m = e.take();
    fill(*m, 10, 0, driverID, 0, 0, "", "", nullptr, 0, 1);
    m->id = *msgID = e.nextID++;
    m->oneCall = true;
    e.deliver(m);
    return e.requestAnswer == 1 && e.later(driverID) ? 0 : e.requestAnswer;
  }
  static int32_t typedPublication(void* id, int32_t eventID, const void* val, uint32_t size) {
    RecordingEngine& e = self(id);
    ++e.typedCalls;
    if (e.typedAnswer != 1) return e.typedAnswer;
    Msg* m = e.take();
    fill(*m, 18, 0, eventID, 0, 0, "", "", val, size, 0);
    m->typed = true;
    e.deliver(m);
    return 1;
  }
  static int32_t severalPublications(void* id, const int32_t* eventIDs, const void* const* vals,
                                     const uint32_t* sizes, uint32_t count) {
    RecordingEngine& e = self(id);
    ++e.severalCalls;
    if (e.severalMost < 0) return -1;
    uint32_t k = 0;
    for (; k < count && k < static_cast<uint32_t>(e.severalMost); ++k) {
      Msg* m = e.take();
      fill(*m, 18, 0, eventIDs[k], 0, 0, "", "", vals[k], sizes[k], 0);
      m->typed = true;
      m->several = true;
      e.deliver(m);
    }
    return static_cast<int32_t>(k);
  }
  static int32_t eachStepPublications(void* id, int32_t subscriptionID, const int32_t* eventIDs,
                                      const void* const*, const uint32_t* sizes, uint32_t count) {
    RecordingEngine& e = self(id);
    e.eachStep.push_back({subscriptionID, std::vector<int32_t>(eventIDs, eventIDs + count),
                          std::vector<uint32_t>(sizes, sizes + count)});
    return e.eachStepAnswer;
  }
  static int32_t unheard(void* id, int32_t eventID, const void* clock, uint32_t clockSize) {
    RecordingEngine& e = self(id);
    if (std::find(e.unheardEvents.begin(), e.unheardEvents.end(), eventID) ==
        e.unheardEvents.end())
      return 0;
    const auto* c = static_cast<const uint8_t*>(clock);
    e.givenUp.emplace_back(eventID, c ? std::vector<uint8_t>(c, c + clockSize)
                                      : std::vector<uint8_t>{});
    return 1;
  }
  static int32_t requests(void* id, const int32_t* driverIDs, uint32_t count, uint32_t* msgIDs,
                          uint8_t* due) {
    RecordingEngine& e = self(id);
    ++e.manyCalls;
    if (e.requestMost < 0) return -1;
    uint32_t k = 0;
    for (; k < count && k < static_cast<uint32_t>(e.requestMost); ++k) {
      Msg* m = e.take();
      fill(*m, 10, 0, driverIDs[k], 0, 0, "", "", nullptr, 0, 1);
      m->id = msgIDs[k] = e.nextID++;
      m->oneCall = true;
      e.deliver(m);
      due[k] = e.requestAnswer == 1 && !e.later(driverIDs[k]) ? 1 : 0;
      if (driverIDs[k] == e.requestsEndAfter) return static_cast<int32_t>(k + 1);
    }
    return static_cast<int32_t>(k);
  }
  static void send(void* id, void* msg) {
    RecordingEngine& e = self(id);
    auto it = std::find(e.pending.begin(), e.pending.end(), static_cast<Msg*>(msg));
    if (it == e.pending.end()) throw std::logic_error("unknown message sent");
    Msg* m = *it;
    e.pending.erase(it);
    e.deliver(m);
  }
  static uint32_t child(void* id, int32_t index, char* name, uint32_t size) {
    RecordingEngine& e = self(id);
    if (index < 0 || static_cast<size_t>(index) >= e.children.size()) return 0;
    const auto& c = e.children[static_cast<size_t>(index)];
    std::strncpy(name, c.second.c_str(), size - 1);
    name[size - 1] = '\0';
    return c.first;
  }

  VdnWrapperTable table{};
  int32_t requestAnswer = 1;
  int32_t requestMost = 64;
  int32_t typedAnswer = 1;
  int32_t severalMost = 64;
  int32_t eachStepAnswer = 1;
  std::vector<std::unique_ptr<Msg>> pool;
  std::vector<Msg*> spare;    // pooled messages free for reuse
  std::vector<Msg*> pending;  // built and not yet sent
};

// The exports of one component library, loaded with dlopen.
class ComponentLibrary {
 public:
  explicit ComponentLibrary(const std::string& path) {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
    bind(createInstance, "_createInstance");
    bind(deleteInstance, "_deleteInstance");
    bind(doErrorEvent, "doErrorEvent");
    bind(onComplete, "onComplete");
    bind(onDelete, "onDelete");
    bind(onEvent, "onEvent");
    bind(onEventTyped, "onEventTyped");
    bind(onInitialise, "onInitialise");
    bind(onQueryValue, "onQueryValue");
    onQueryValueBlock = reinterpret_cast<decltype(onQueryValueBlock)>(
        dlsym(handle, "onQueryValueBlock"));  // optional
    onQueryHeld =
        reinterpret_cast<decltype(onQueryHeld)>(dlsym(handle, "onQueryHeld"));  // optional
    onQueryHeldStanding = reinterpret_cast<decltype(onQueryHeldStanding)>(
        dlsym(handle, "onQueryHeldStanding"));  // optional
    bind(onReturnInfo, "onReturnInfo");
    bind(onReturnValue, "onReturnValue");
    bind(onReturnValueTyped, "onReturnValueTyped");
    bind(onTakeValue, "onTakeValue");
    bind(onSetSuccess, "onSetSuccess");
    bind(onSetValue, "onSetValue");
    bind(onTerminate, "onTerminate");
    bind(wrapperDLL, "wrapperDLL");
    bind(getDescriptionLength, "getDescriptionLength");
    bind(getDescription, "getDescription");
  }
  ~ComponentLibrary() {
    if (handle) dlclose(handle);
  }
  ComponentLibrary(const ComponentLibrary&) = delete;

  void* symbol(const char* name) const { return dlsym(handle, name); }

  uint8_t (*createInstance)(void*, void**, char*, char*, char*) = nullptr;
  void (*deleteInstance)(void**) = nullptr;
  void (*doErrorEvent)(void*, const char*, int32_t) = nullptr;
  void (*onComplete)(void*, const uint32_t*) = nullptr;
  void (*onDelete)(void*, uint32_t, uint32_t) = nullptr;
  void (*onEvent)(void*, uint32_t, uint32_t, const uint32_t*, const uint32_t*, int32_t, const char*,
                  const void*, const uint32_t*) = nullptr;
  void (*onEventTyped)(void*, uint32_t, uint32_t, const uint32_t*, const uint32_t*, int32_t,
                       const char*, uint64_t, const void*, const uint32_t*) = nullptr;
  void (*onInitialise)(void*, uint32_t, uint32_t, uint32_t, int32_t, const char*,
                       const char*) = nullptr;
  void (*onQueryValue)(void*, uint32_t, uint32_t, uint32_t, uint32_t) = nullptr;
  int32_t (*onQueryValueBlock)(void*, uint32_t, uint32_t, uint32_t, uint32_t, const char**,
                               const void**, uint32_t*) = nullptr;
  const VdnHeldReply* (*onQueryHeld)(void*, uint32_t) = nullptr;
  const VdnHeldReply* (*onQueryHeldStanding)(void*, uint32_t) = nullptr;
  void (*onReturnInfo)(void*, const uint32_t*, const uint32_t*, const uint32_t*, const char*,
                       const char*, const int32_t*) = nullptr;
  void (*onReturnValue)(void*, const uint32_t*, const uint32_t*, const char*, const void*,
                        const uint32_t*) = nullptr;
  void (*onReturnValueTyped)(void*, const uint32_t*, const uint32_t*, const char*, uint64_t,
                             const void*, const uint32_t*) = nullptr;
  int32_t (*onTakeValue)(void*, uint32_t, uint32_t, uint64_t, const void*, uint32_t) = nullptr;
  void (*onSetSuccess)(void*, uint32_t, uint32_t, uint8_t) = nullptr;
  void (*onSetValue)(void*, uint32_t, uint32_t, uint32_t, const char*, const void*,
                     const uint32_t*) = nullptr;
  void (*onTerminate)(void*, uint32_t, uint32_t) = nullptr;
  void (*wrapperDLL)(char*) = nullptr;
  void (*getDescriptionLength)(void*, int32_t*) = nullptr;
  void (*getDescription)(void*, char*) = nullptr;

 private:
  template <class Fn>
  void bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn) throw std::runtime_error(std::string("missing export ") + name);
  }
  void* handle = nullptr;
};

}  // namespace vdn::test
