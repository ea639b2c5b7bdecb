// What the engine's units share: the export signatures, the message kinds, the engine's own
// records of libraries, components, entities and messages, and the guard around export calls.
#pragma once

#include "core/componentabi.h"
#include "core/dynlib.h"
#include "standins/engine/engine.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

namespace engineimpl {

// Exports of the component library family, as the engine calls them.
using FnCreate = VdnCreateInstance*;
using FnDelete = VdnDeleteInstance*;
using FnInitialise = VdnOnInitialise*;
using FnEvent = VdnOnEvent*;
using FnEventTyped = VdnOnEventTyped*;
using FnQueryValue = VdnOnQueryValue*;
using FnQueryValueBlock = VdnOnQueryValueBlock*;
using FnQueryHeld = VdnOnQueryHeld*;
using FnReturnInfo = VdnOnReturnInfo*;
using FnReturnValue = VdnOnReturnValue*;
using FnReturnValueTyped = VdnOnReturnValueTyped*;
using FnTakeValue = VdnOnTakeValue*;
using FnSetSuccess = VdnOnSetSuccess*;
using FnSetValue = VdnOnSetValue*;
using FnTerminate = VdnOnTerminate*;
using FnComplete = VdnOnComplete*;
// The framework's export naming the wrapper library its components will send through.
using FnWrapperPath = VdnWrapperDLL*;

// Message kinds of the component protocol.
enum : int32_t {
  kError = 3,
  kComplete = 5,
  kDeregister = 8,
  kGetValue = 10,
  kPause = 17,
  kPublish = 18,
  kQueryInfo = 19,
  kRegister = 22,
  kSetReply = 24,
  kValueReply = 25,
  kSetRequest = 27,
  kResume = 28,
  kTerminateSim = 32,
};

inline constexpr uint32_t ROOT_ID = 1;

// Calls an export; an exception that escapes it (it should not) ends the run.
template <class F>
inline bool guarded(F&& f, std::string& what) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  return false;
}

}  // namespace engineimpl

struct TSimEngine::Library {
  std::unique_ptr<DynLib> lib;
  engineimpl::FnCreate create = nullptr;
  engineimpl::FnDelete destroy = nullptr;
  engineimpl::FnInitialise initialise = nullptr;
  engineimpl::FnEvent event = nullptr;
  engineimpl::FnEventTyped eventTyped = nullptr;  // optional
  engineimpl::FnQueryValue queryValue = nullptr;
  engineimpl::FnQueryValueBlock queryValueBlock = nullptr;  // optional
  engineimpl::FnQueryHeld queryHeld = nullptr;              // optional
  // queryHeld is onQueryHeldStanding: its answers come with the count they stand by.
  bool heldStands = false;
  engineimpl::FnReturnInfo returnInfo = nullptr;
  engineimpl::FnReturnValue returnValue = nullptr;
  engineimpl::FnReturnValueTyped returnValueTyped = nullptr;  // optional
  engineimpl::FnTakeValue takeValue = nullptr;  // optional
  engineimpl::FnSetSuccess setSuccess = nullptr;
  engineimpl::FnSetValue setValue = nullptr;
  engineimpl::FnTerminate terminate = nullptr;
  engineimpl::FnComplete complete = nullptr;
  engineimpl::FnWrapperPath wrapperPath = nullptr;
  bool wrapperChecked = false;
};

struct TSimEngine::Entity {
  Comp* owner = nullptr;
  Class cls = cDriver;
  int32_t kind = 0;
  uint32_t regID = 0;
  uint32_t otherID = 0;
  std::string name;       // as registered
  std::string key;        // lower-case entity name, without any owner part
  std::string qualifier;  // lower-case owner part of the name; empty when unqualified
  std::string type;
  // Unique in the engine's run: a value given back as of this registration's type is delivered
  // with it as its type's serial.
  uint64_t serial = 0;
  bool dead = false;
  bool clock = false;
  bool error = false;
  // Requestors (driver, setter, published event) list their providers or subscribers here,
  // ordered by component and registration ID; the other side lists its requestors.
  std::vector<Entity*> links;
};

// What a batch of driver requests (plainRequests) needs of a driver's route, kept on the
// requester while the engine's route changes (FRouteChanges) stay as they were when it was filled:
// the lone provider, able to give its value back, of a driver of the requester's.
// Of a power of two bytes, so that a route is found from its driver's ID by one shift.
struct alignas(64) TSimEngine::Route {
  uint64_t changes = 0;  // FRouteChanges when filled; 0: never filled
  Entity* provider = nullptr;
  void* inst = nullptr;  // the provider's owner's instance, and its export
  engineimpl::FnQueryValueBlock query = nullptr;
  engineimpl::FnQueryHeld held = nullptr;  // asked first, the library's or one that holds none
  bool heldStands = false;                 // held is onQueryHeldStanding
  // After held found nothing held, the queries that go without asking it, and how many the next
  // miss skips: a provider that holds nothing is asked ever more rarely, one that holds again
  // (a value held once read) is found in a few queries.
  uint8_t heldSkip = 0;
  uint8_t heldBackoff = 0;
  // The provider's last held answer, given again without a call while *keptChanges == keptAt
  // (see VdnHeldReply); none kept: keptChanges at a count that never has keptAt.
  const uint64_t* keptChanges = nullptr;
  uint64_t keptAt = 0;
  uint64_t keptSerial = 0;  // the serial it is delivered with
  VdnHeldReply kept{};
};
static_assert(sizeof(TSimEngine::Route) == 128);

struct TSimEngine::Comp {
  VdnWrapperTable table{};
  TSimEngine* engine = nullptr;
  uint32_t id = 0;
  uint32_t parentID = 0;
  std::string name;
  std::string fqn;
  std::string fqnLower;
  std::string element;
  std::string executable;
  Library* lib = nullptr;
  void* inst = nullptr;
  // The library's typed event export while the instance lives (set and cleared with inst), so
  // that a delivery finds both in one look.
  engineimpl::FnEventTyped typedEvent = nullptr;
  std::vector<uint32_t> children;
  std::array<std::vector<std::unique_ptr<Entity>>, cCount> entities;
  uint64_t changes = 0;  // its registrations and deregistrations
  // By driver ID, routeCount of them; see Route.
  std::unique_ptr<Route[]> routes;
  uint32_t routeCount = 0;
};

namespace engineimpl {

// The component a wrapper table belongs to; null for a table of another version or none.
[[gnu::always_inline]] inline TSimEngine::Comp* compOf(void* id) {
  auto* t = static_cast<VdnWrapperTable*>(id);
  if (!t || t->abiVersion != VDN_WRAPPER_ABI_VERSION) [[unlikely]]
    return nullptr;
  return static_cast<TSimEngine::Comp*>(t->engine);
}

// A text a message carries: the message's own copy, or for a message routed while its sender
// waits (and that the sender cannot touch meanwhile) the sender's zero-ended text itself. The
// copy goes into a buffer the pooled message keeps from one use to the next.
class TMsgText {
 public:
  void keep(const char* s) {
    if (!s || !*s) {
      FText = "";
      return;
    }
    const std::size_t n = std::strlen(s) + 1;
    if (n > FCapacity) {
      FCapacity = n < 64 ? 64 : n;
      FCopy = std::make_unique<char[]>(FCapacity);
    }
    std::memcpy(FCopy.get(), s, n);
    FText = FCopy.get();
  }
  void borrow(const char* s) { FText = s ? s : ""; }
  // A borrowed text made the message's own copy.
  void own() {
    if (*FText && FText != FCopy.get()) keep(FText);
  }
  void clear() { FText = ""; }
  const char* c_str() const { return FText; }
  bool empty() const { return *FText == '\0'; }
  operator std::string_view() const { return FText; }

 private:
  std::unique_ptr<char[]> FCopy;
  std::size_t FCapacity = 0;
  const char* FText = "";
};
inline std::string operator+(const char* a, const TMsgText& b) { return std::string(a) + b.c_str(); }
inline std::string operator+(const std::string& a, const TMsgText& b) { return a + b.c_str(); }

// The value block of a message, kept or borrowed likewise; never a null pointer.
class TMsgBytes {
 public:
  void keep(const void* p, uint32_t n) {
    if (!p || n == 0) {
      FData = kNone;
      FSize = 0;
      return;
    }
    if (n > FCapacity) {
      FCapacity = n < 64 ? 64 : n;
      FCopy = std::make_unique<uint8_t[]>(FCapacity);
    }
    std::memcpy(FCopy.get(), p, n);
    FData = FCopy.get();
    FSize = n;
  }
  void borrow(const void* p, uint32_t n) {
    FData = p && n ? static_cast<const uint8_t*>(p) : kNone;
    FSize = p ? n : 0;
  }
  // A borrowed block made the message's own copy.
  void own() {
    if (FSize != 0 && FData != FCopy.get()) keep(FData, static_cast<uint32_t>(FSize));
  }
  void clear() {
    FData = kNone;
    FSize = 0;
  }
  const uint8_t* data() const { return FData; }
  std::size_t size() const { return FSize; }
  // Where an empty block's data is, as data() gives it.
  static const uint8_t* none() { return kNone; }
  bool empty() const { return FSize == 0; }
  uint8_t operator[](std::size_t i) const { return FData[i]; }

 private:
  static constexpr uint8_t kNone[1] = {0};
  std::unique_ptr<uint8_t[]> FCopy;
  std::size_t FCapacity = 0;
  const uint8_t* FData = kNone;
  std::size_t FSize = 0;
};

}  // namespace engineimpl

struct TSimEngine::Message {
  TSimEngine* owner = nullptr;
  bool inUse = false;
  uint32_t id = 0;
  int32_t kind = 0;
  Comp* from = nullptr;
  uint32_t dest = 0;
  int32_t p1 = 0;
  int32_t p2 = 0;
  uint32_t p3 = 0;
  engineimpl::TMsgText t1;
  engineimpl::TMsgText t2;
  engineimpl::TMsgBytes val;
  int32_t toAck = 0;
  // A driver request sent in one call: its completion is handed back to the requester, and
  // whether one is due is noted here.
  bool handBack = false;
  bool completionDue = false;
  // A publication passed at once reads its texts and value where the sender holds them unless
  // several subscribers are to be given it (see onPublish).
  bool borrowed = false;
  Message* nextFree = nullptr;  // the pool's next unused message while this one is unused
};

namespace engineimpl {
// Value blocks beyond this are refused as broken messages.
inline constexpr uint32_t MAX_VALUE_SIZE = 1u << 30;
}  // namespace engineimpl

// Forced inline: out of line its twelve arguments cost as much as its work.
[[gnu::always_inline]] inline TSimEngine::Message* TSimEngine::acquire(Comp* from, int32_t kind, uint32_t dest,
                                                int32_t p1, int32_t p2, uint32_t p3,
                                                const char* t1, const char* t2, const void* val,
                                                uint32_t size, int32_t toAck, bool passed) {
  using namespace engineimpl;
  if (size != 0 && (size > MAX_VALUE_SIZE || !val)) [[unlikely]] {
    refuseValueBlock(from, kind, size);
    return nullptr;
  }
  Message* m = FFreeMessage;  // never null
  FFreeMessage = m->nextFree;
  if (!FFreeMessage) [[unlikely]]
    addMessage();
  m->inUse = true;
  m->id = nextID();
  m->kind = kind;
  m->from = from;
  m->dest = dest;
  m->p1 = p1;
  m->p2 = p2;
  m->p3 = p3;
  // A value reply or a completion passed at once is handled by one call into its receiver,
  // made while the sender waits: its texts and value are read where the sender holds them. So is
  // a publication passed at once unless onPublish has several subscribers to give it to (one may
  // make its sender change them before the next has it). Any other message keeps copies (a
  // built one is sent later), unless it has nothing to copy, as a driver request has.
  m->borrowed = passed && (kind == kValueReply || kind == kComplete || kind == kPublish);
  if (m->borrowed) {
    m->t1.borrow(t1);
    m->t2.borrow(t2);
    m->val.borrow(val, size);
  } else if (size == 0 && (!t1 || !*t1) && (!t2 || !*t2)) {
    m->t1.clear();
    m->t2.clear();
    m->val.clear();
  } else {
    m->t1.keep(t1);
    m->t2.keep(t2);
    m->val.keep(val, size);
  }
  m->toAck = toAck;
  m->handBack = false;
  return m;
}

inline void TSimEngine::release(Message* m) {
  m->inUse = false;
  m->nextFree = FFreeMessage;
  FFreeMessage = m;
}

// Inline in the three places that send: a message costs no call of its own before its handler.
[[gnu::always_inline]] inline void TSimEngine::route(Message& m) {
  using namespace engineimpl;
  if (FDepth >= MAX_MESSAGE_DEPTH) [[unlikely]] {
    refuseNesting(m);
    return;
  }
  ++FDepth;
  ++FMessageCount;
  if (tracing()) [[unlikely]]
    traceMessage(m);
  // The kinds of every step are handled here; publications and driver requests give their
  // completions themselves, once every answer is in.
  switch (m.kind) {
    case kPublish:
      onPublish(m);
      break;
    case kGetValue:
      onDriverRequest(m);
      break;
    case kValueReply:
      onValueReply(m);
      break;
    default:
      routeOther(m);
  }
  --FDepth;
}

// A request being answered: the replies it expects are matched by the ID given to the provider.
struct TSimEngine::Frame {
  uint32_t id;
  int32_t kind;
  Comp* requester;
  uint32_t regID;
};

inline TSimEngine::Frame* TSimEngine::findFrame(uint32_t id, int32_t kind) {
  for (std::size_t i = FFrameCount; i-- > 0;)
    if (FFrames[i].id == id && FFrames[i].kind == kind) return &FFrames[i];
  return nullptr;
}

inline void TSimEngine::pushFrame(uint32_t id, int32_t kind, Comp* requester, uint32_t regID) {
  if (FFrameCount == FFrameRoom) [[unlikely]]
    growFrames();
  Frame& f = FFrames[FFrameCount++];
  f.id = id;
  f.kind = kind;
  f.requester = requester;
  f.regID = regID;
}

// Inside the engine's members: a call into a component's export. Costs nothing until an
// exception escapes the export; the error is then written by a function of its own, so that
// the caller keeps no text of it.
#define VDN_CALL(comp, expr, exportName)                  \
  do {                                                    \
    try {                                                 \
      expr;                                               \
    } catch (const std::exception& e_) {                  \
      escaped((comp), (exportName), e_.what());           \
    } catch (...) {                                       \
      escaped((comp), (exportName), "unknown exception"); \
    }                                                     \
  } while (0)

}  // namespace vdn
