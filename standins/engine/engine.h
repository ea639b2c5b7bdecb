// The simulation engine behind prot.so: reads a simulation document, loads the component
// libraries it names, creates and initialises one instance per active component, and routes
// the components' messages synchronously while a worker thread steps the run.
//
// Components talk to it only through the wrapper table each instance is given. Every step the
// engine publishes its own event "engine_step" (from the root component, ID 1) to whoever
// subscribes - the sequencer - and keeps stepping until a component ends the simulation, a
// fatal error arrives, or the caller ends the run.
#pragma once

#include "core/xmlparser.h"
#include "framework/wrapperabi.h"
#include "standins/engine/enginelog.h"
#include "core/componentabi.h"
#include "core/protabi.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vdn {

class DynLib;

// The root's step event, which drives the run.
inline constexpr const char* ENGINE_STEP_EVENT = PROT_STEP_EVENT;
// Deepest nesting of messages sent while others are being delivered.
inline constexpr int MAX_MESSAGE_DEPTH = 256;

class TSimEngine {
 public:
  TSimEngine();
  ~TSimEngine();
  TSimEngine(const TSimEngine&) = delete;
  TSimEngine& operator=(const TSimEngine&) = delete;

  void configureTrace(TTraceSettings s);
  void configureLog(std::string fileName, bool isOn);
  // Starts the run on the worker thread; false when a run was started before.
  bool begin(std::string script);
  // Status (0 running, 1 finished, 2 stopped, 3 fatal error) and the current Julian day number.
  int status(double& jd) const;
  void requestEnd();
  // Messages the components sent (and the engine's own step events), once the run has ended.
  uint64_t messagesRouted() const { return FRouted.load(); }
  // Stops the worker, terminates and deletes every instance and closes every library.
  void shutdown();

  struct Comp;
  struct Entity;
  struct Library;
  struct Message;
  struct Route;

 private:
  enum Class : int { cDriver = 0, cProperty, cPublished, cSubscribed, cSetter, cCount };
  struct Frame;

  // ---- wrapper table functions ----------------------------------------------------------
  static uint32_t wMessage(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2,
                           uint32_t p3, const char* t1, const char* t2, const void* val,
                           uint32_t size, int32_t toAck);
  static uint32_t wBuild(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2, uint32_t p3,
                         const char* t1, const char* t2, const void* val, uint32_t size,
                         int32_t toAck, void** msg);
  static void wSend(void* id, void* msg);
  static int32_t wRequest(void* id, int32_t driverID, uint32_t* msgID);
  static int32_t wUnheard(void* id, int32_t eventID, const void* clock, uint32_t clockSize);
  static int32_t wRequests(void* id, const int32_t* driverIDs, uint32_t count, uint32_t* msgIDs,
                           uint8_t* due);
  // wRequests' work once its arguments are checked; Typed: the requester takes its values
  // through its typed export; Lean: through its lean one first.
  template <bool Typed, bool Lean = false>
  inline int32_t plainRequests(Comp* c, const int32_t* driverIDs, uint32_t count,
                               uint32_t* msgIDs, uint8_t* due);
  // The route of requester c's driver as a batch takes it, looked up afresh and kept on c; null
  // when the batch cannot take it (see plainRequests).
  [[gnu::noinline]] Route* freshRoute(Comp* c, int32_t driverID);
  // The held answer the batch was given for rt, kept while it stands; any other, let go.
  [[gnu::noinline]] static void keepHeld(Route& rt, const VdnHeldReply* reply);
  static int32_t wPublish(void* id, int32_t eventID, const void* val, uint32_t size);
  static int32_t wPublishSeveral(void* id, const int32_t* eventIDs, const void* const* vals,
                                 const uint32_t* sizes, uint32_t count);
  static int32_t wPublishEachStep(void* id, int32_t subscriptionID, const int32_t* eventIDs,
                                  const void* const* vals, const uint32_t* sizes, uint32_t count);
  static uint32_t wChild(void* id, int32_t index, char* name, uint32_t size);
  static int32_t wRunEnding(void* id);

  // ---- the run ---------------------------------------------------------------------------
  void work();
  bool setUp();
  void buildTree(XMLNode node, uint32_t parentID, const std::string& parentFQN);
  Library* loadLibrary(const std::string& executable, const std::string& compName);
  bool createInstances();
  bool initialise(int stage);
  void stepLoop();
  void terminateAll();
  void fatal(const std::string& sender, const std::string& text);
  // An exception that escaped a component's export: a fatal error naming the export.
  [[gnu::cold, gnu::noinline]] void escaped(const Comp* c, const char* exportName,
                                            const char* what);
  void end(int reason);
  bool running() const { return FEndReason == 0; }

  // ---- routing ---------------------------------------------------------------------------
  // `passed`: the message is routed at once, while its sender waits in the call. Both inline
  // (engineimpl.h): every message goes through them.
  inline Message* acquire(Comp* from, int32_t kind, uint32_t dest, int32_t p1, int32_t p2,
                          uint32_t p3, const char* t1, const char* t2, const void* val,
                          uint32_t size, int32_t toAck, bool passed = false);
  inline void release(Message* m);
  // A message added to the pool, which always holds at least one unused message: whoever takes
  // the last one adds another.
  void addMessage();
  // A value block no message may carry: the error is written and the run ends.
  void refuseValueBlock(Comp* from, int32_t kind, uint32_t size);
  inline void route(Message& m);
  void routeOther(Message& m);  // the kinds route leaves aside
  [[gnu::cold, gnu::noinline]] void refuseNesting(const Message& m);
  // A message naming an entity or request its sender does not have: written, not fatal.
  [[gnu::cold, gnu::noinline]] void unregistered(const Comp* from, const char* what, int32_t id);
  [[gnu::noinline]] void logPublishedError(const Comp* pub, const Message& m);
  void onRegister(Message& m);
  void onDeregister(Message& m);
  void onDriverRequest(Message& m);
  // Its work, inline in it and in wSend; `untraced`: the caller has just found the trace off.
  inline void driverRequest(Comp* r, int32_t driverID, bool untraced);
  inline bool completionDue(const Comp* to, uint32_t msgID);
  // A driver with several providers, or none: each asked in turn.
  [[gnu::noinline]] void askProviders(const Entity& d, Comp* r);
  void onValueReply(Message& m);
  // A value reply's work, for a message or for one passed straight from the sender's call.
  void valueReply(Comp* from, int32_t query, const char* type, const uint8_t* data, uint32_t size);
  // Its delivery to the requester of the reply's frame.
  // typeSerial: an entity's serial when the text is its type text, else 0.
  inline void returnValueTo(Comp* r, uint32_t driverID, const Comp* from, const char* type,
                            const uint8_t* data, uint32_t size, uint64_t typeSerial);
  // A value a provider gave back for requester r's driver: checked, numbered, counted and
  // delivered as the same reply passed at once would be.
  inline void givenValue(Comp* r, uint32_t driverID, Comp* from, const char* type, const void* val,
                         uint32_t size, uint64_t typeSerial);
  // The same passed straight from the provider's call: checked, numbered and counted as a routed
  // message would be. Its ID, or 0 when refused.
  // Inline in wMessage, the only place it is called from.
  inline uint32_t passValueReply(Comp* from, int32_t query, const char* type, const void* val,
                                 uint32_t size);
  // Any other message sent at once (after wMessage's checks).
  [[gnu::noinline]] static uint32_t routePassed(void* id, int32_t kind, uint32_t dest, int32_t p1,
                                                int32_t p2, uint32_t p3, const char* t1,
                                                const char* t2, const void* val, uint32_t size,
                                                int32_t toAck);
  [[gnu::cold, gnu::noinline]] void traceEvent(uint32_t msgID, const Entity& e, uint32_t to,
                                               uint32_t eventID);
  [[gnu::cold, gnu::noinline]] void traceComplete(uint32_t msgID, uint32_t to);
  [[gnu::cold, gnu::noinline]] void traceQuery(uint32_t q, const Entity& provider,
                                               const Entity& driver);
  void onPublish(Message& m);
  // A borrowed message's texts and value copied into its own buffers.
  [[gnu::noinline]] static void keepOwnCopies(Message& m);
  // The engine's own step event, routed as route() and onPublish() would route it.
  inline void routeStep(Message& step);
  // The publications the step's lone subscriber handed over (wPublishEachStep), made here in
  // place of its step while that would go plainly to it: the same subscription, and nothing of
  // its own registered or deregistered since.
  struct StepPlan {
    Comp* by = nullptr;  // null: none
    const Entity* subscription = nullptr;
    uint64_t changes = 0;  // the subscriber's changes when handed over
    std::vector<int32_t> eventIDs;
    std::vector<std::string> types;       // each event's registered type text
    std::vector<uint32_t> starts, sizes;  // each value's place in bytes
    std::vector<uint8_t> bytes;           // never empty, so that every value has an address
  };
  inline bool stepPlanHolds(const Entity* s);
  // The step's publications as its subscriber would make them, each in turn: passed while it
  // goes so, else routed as the usual publication of its registered type.
  inline void publishStepPlan();
  // typeSerial: the published entity's serial when the text is its type text, else 0.
  // `untraced`: the caller has found the trace off, and nothing since can have turned it on.
  inline void deliverEvent(Entity* s, const Entity& e, const Message& m, int32_t ack,
                           const uint32_t& size, uint64_t typeSerial, bool untraced);
  inline void deliverEventTo(Entity* s, const Entity& e, uint32_t from, const char* type,
                             const uint8_t* data, int32_t ack, const uint32_t& size,
                             uint64_t typeSerial, bool untraced);
  // A publication passed at once (after wMessage's checks) with no subscriber or one, and not
  // the error event: routed as route() and onPublish() would route it, but without a message to
  // carry it. False: not such a one, nothing done. `registered`: sent without a text, as of the
  // event's registered type (wPublish), whose text and serial it is given with.
  inline bool passPublication(Comp* pub, int32_t eventID, const char* type, const void* val,
                              uint32_t size, int32_t toAck, uint32_t& msgID, bool registered);
  // The clock's publication of a time step: the run's current date.
  void noteClock(const uint8_t* data);
  // An event with several subscribers, or none: each given it in turn.
  [[gnu::noinline]] void deliverEvents(const Entity& e, const Message& m);
  inline void askProvider(Entity* p, const Entity& d, Comp* r, bool untraced);
  // Its work for a provider that gives its value back, in the query's frame q.
  inline bool askForBlock(Entity* p, const Entity& d, Comp* r, Comp* owner, uint32_t q);
  void onQueryInfo(Message& m);
  void onSetRequest(Message& m);
  void onSetReply(Message& m);
  void onComplete(Message& m);
  void onError(Message& m);
  // Inline where requests are answered (enginerouting.cpp).
  inline void deliverComplete(Comp* to, uint32_t msgID);
  // The requests being answered, innermost last; both inline (engineimpl.h).
  inline Frame* findFrame(uint32_t id, int32_t kind);
  inline void pushFrame(uint32_t id, int32_t kind, Comp* requester, uint32_t regID);
  void growFrames();
  std::vector<Entity*>& scratch();
  void releaseScratch() { --FScratchDepth; }
  // The links of an entity as they were when a delivery began (a delivery may change them):
  // held in place when they are few, as nearly all are, else in a scratch list.
  class LinkSnapshot {
   public:
    LinkSnapshot(TSimEngine& engine, const std::vector<Entity*>& links) : FCount(links.size()) {
      if (FCount > IN_PLACE) [[unlikely]] {
        spill(engine, links);
        return;
      }
      Entity* const* from = links.data();
      for (std::size_t i = 0; i < FCount; ++i) FInPlace[i] = from[i];
    }
    ~LinkSnapshot() {
      if (FEngine) FEngine->releaseScratch();
    }
    LinkSnapshot(const LinkSnapshot&) = delete;
    LinkSnapshot& operator=(const LinkSnapshot&) = delete;
    Entity* const* begin() const { return FFirst; }
    Entity* const* end() const { return FFirst + FCount; }

   private:
    void spill(TSimEngine& engine, const std::vector<Entity*>& links);
    static constexpr std::size_t IN_PLACE = 8;
    TSimEngine* FEngine = nullptr;  // set when the scratch list holds them
    Entity* FInPlace[IN_PLACE];
    Entity* const* FFirst = FInPlace;
    std::size_t FCount = 0;
  };

  // ---- registrations ---------------------------------------------------------------------
  // The entity class of a registration kind; false for a kind the engine does not know.
  static bool classOfKind(int32_t kind, Class& cls);
  Entity* addEntity(Comp* owner, Class cls, int32_t kind, uint32_t regID, uint32_t otherID,
                    std::string_view name, std::string_view type);
  void removeEntity(Entity* e);
  void connectNew(Entity* e);
  bool qualifierMatches(const std::string& qualifier, const Comp& requestor,
                        const Comp& owner) const;
  // How many systems up from the requestor the owner's subtree begins (0: the requestor's own).
  int scopeLevel(const Comp& requestor, const Comp& owner) const;
  bool patternMatches(const std::string& pattern, const Comp& requestor, const Entity& e) const;
  Entity* entity(Comp* owner, Class cls, int32_t regID) const;

  // ---- trace -------------------------------------------------------------------------------
  // The date is read only when there is a trace at all.
  bool tracing() const { return FTrace.isOpen() && FTrace.active(today()); }
  std::string who(uint32_t id) const;
  void traceMessage(const Message& m);
  void traceLine(const std::string& text) { FTrace.line(today(), text); }
  double today() const { return FToday.load(std::memory_order_relaxed); }
  uint32_t nextID() {
    if (++FLastID == 0) ++FLastID;
    return FLastID;
  }
  // nextID's second step, once the IDs have wrapped to 0.
  [[gnu::cold, gnu::noinline]] void wrapID() { FLastID = 1; }
  Comp* comp(uint32_t id) const;

  std::string FScript;
  TEngineErrorLog FErrors;
  TEngineTrace FTrace;

  std::thread FWorker;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::atomic<bool> FStop{false};
  std::atomic<int> FStatus{0};
  std::atomic<double> FToday{0};
  std::atomic<uint64_t> FRouted{0};
  bool FBegun = false;
  bool FShutDown = false;

  // Worker-side state (the caller's thread takes it over after the join).
  int FEndReason = 0;
  bool FPaused = false;
  uint32_t FLastID = 0;
  uint64_t FLastSerial = 0;  // of the entities registered
  uint64_t FMessageCount = 0;
  // Bumped by whatever may change a batch's route (see Route): a registration or deregistration
  // (and with them every link change and provider death), an instance created or deleted.
  uint64_t FRouteChanges = 1;
  std::vector<std::unique_ptr<Library>> FLibraries;
  std::vector<std::unique_ptr<Comp>> FComps;  // index = component ID; 0 unused, 1 the root
  std::unordered_map<std::string, std::vector<Entity*>> FByName;
  std::vector<std::unique_ptr<Entity>> FGraveyard;
  std::vector<std::unique_ptr<Message>> FMessages;
  Message* FFreeMessage = nullptr;  // the unused messages, linked through their nextFree
  std::vector<Frame> FFrames;       // kept at its size; FFrameCount of them in use
  std::size_t FFrameCount = 0;
  std::size_t FFrameRoom = 0;       // FFrames.size(), at hand
  std::vector<std::unique_ptr<std::vector<Entity*>>> FScratch;
  int FScratchDepth = 0;
  int FDepth = 0;
  std::vector<uint32_t> FAwaited;  // initialise and terminate messages not yet completed
  Entity* FStepEvent = nullptr;
  StepPlan FStepPlan;
  bool FPublishingPlan = false;  // publishStepPlan is making the plan's publications
};

}  // namespace vdn
