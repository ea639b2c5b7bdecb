#include "framework/dxlexports.h"

#include "framework/cwinstance.h"
#include "framework/cwinstancesteps.h"
#include "framework/messages.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>

using vdn::TCropwellInstance;

namespace {

constexpr std::size_t IDENTITY_CHARS = 32;  // the identity buffers hold 33 bytes

// The instances this library handed out and has not yet deleted. Several simulations may run
// in one process (two windows of the program), so the set is guarded: look-ups share the lock,
// creating and deleting take it alone.
std::unordered_set<TCropwellInstance*>& liveInstances() {
  static std::unordered_set<TCropwellInstance*> live;
  return live;
}
std::shared_mutex& liveInstancesMutex() {
  static std::shared_mutex m;
  return m;
}
// The live instances again, placed by their address in a table of their own, shared by every
// thread: nearly every message is answered here with one load, without the set's hashing, its
// lock or thread-local storage. An instance whose slot is taken goes to one of the next few, so
// that no two of a library's instances take each other's place. Slots are filled as instances
// are made and marked gone as they are deleted, both under the set's exclusive lock, and never
// become empty again, so a look-up stops at the first empty slot: no slot names an instance
// already deleted. One not placed (every slot of its run taken) is found in the set.
constexpr unsigned LIVE_BITS = 8;
constexpr std::size_t LIVE_SLOTS = std::size_t{1} << LIVE_BITS;
constexpr std::size_t LIVE_RUN = 16;  // the slots an instance may take, from its own
TCropwellInstance* const GONE = reinterpret_cast<TCropwellInstance*>(alignof(TCropwellInstance));
// Slot 0, where a null handle looks, is marked gone from the start: never empty, it holds no
// null, so that a look-up that finds its handle in its slot needs no test of the handle itself.
std::atomic<TCropwellInstance*> liveSlots[LIVE_SLOTS] = {GONE};

std::size_t liveSlotOf(const TCropwellInstance* p) {
  // Fibonacci hashing: the slot is taken from the top bits of the product, which every bit of
  // the address moves, not from its low bits, which alignment makes alike.
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
  return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> (64 - LIVE_BITS));
}

// Called with the set's exclusive lock held, as the instance joins the set.
void placeLive(TCropwellInstance* p) {
  const std::size_t first = liveSlotOf(p);
  for (std::size_t k = 0; k < LIVE_RUN; ++k) {
    std::atomic<TCropwellInstance*>& slot = liveSlots[(first + k) & (LIVE_SLOTS - 1)];
    TCropwellInstance* held = slot.load(std::memory_order_relaxed);
    if (held == nullptr || held == GONE) {
      slot.store(p, std::memory_order_release);
      return;
    }
  }
}

// Called with the set's exclusive lock held, as the instance leaves the set.
void forgetLive(TCropwellInstance* p) {
  const std::size_t first = liveSlotOf(p);
  for (std::size_t k = 0; k < LIVE_RUN; ++k) {
    std::atomic<TCropwellInstance*>& slot = liveSlots[(first + k) & (LIVE_SLOTS - 1)];
    TCropwellInstance* held = slot.load(std::memory_order_relaxed);
    if (held == nullptr) return;
    if (held == p) {
      slot.store(GONE, std::memory_order_release);
      return;
    }
  }
}

[[gnu::noinline]] TCropwellInstance* lookupLive(TCropwellInstance* p, std::size_t first) {
  for (std::size_t k = 1; k < LIVE_RUN; ++k) {
    TCropwellInstance* held =
        liveSlots[(first + k) & (LIVE_SLOTS - 1)].load(std::memory_order_acquire);
    if (held == p) return p;
    if (held == nullptr) return nullptr;
  }
  std::shared_lock lock(liveInstancesMutex());
  return liveInstances().count(p) != 0 ? p : nullptr;
}

inline TCropwellInstance* lookup(void* instance) {
  auto* p = static_cast<TCropwellInstance*>(instance);
  const std::size_t first = liveSlotOf(p);
  TCropwellInstance* held = liveSlots[first].load(std::memory_order_acquire);
  // A null handle meets an empty slot or none of its own: null either way.
  if (held == p) [[likely]]
    return p;
  // An empty slot ends the run: the instance is not live.
  if (held == nullptr || !p) return nullptr;
  return lookupLive(p, first);
}

// The description built once per load from a freshly constructed instance.
std::string& cachedDescription() {
  static std::string text;
  return text;
}
std::mutex& descriptionMutex() {
  static std::mutex m;
  return m;
}

uint32_t at(const uint32_t* p) { return p ? *p : 0; }
std::string text(const char* s) { return s ? std::string(s) : std::string(); }

// Copies at most maxBytes bytes, never splitting a UTF-8 character, and a NUL.
void copyCut(char* dest, const std::string& src, std::size_t maxBytes) {
  if (!dest) return;
  std::size_t n = std::min(src.size(), maxBytes);
  if (n < src.size())
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  std::memcpy(dest, src.data(), n);
  dest[n] = '\0';
}

void reportEscaped(const char* where) {
  std::printf("Unexpected failure in %s\n", where);
  std::fflush(stdout);
}

// A failure that reached an export: reported as an error of the instance.
[[gnu::noinline]] void reportFailed(TCropwellInstance& inst, const char* what, const char* where) {
  try {
    inst.sendError(std::string(what) + "\r\n" + where, true);
  } catch (...) {
    reportEscaped(where);
  }
}

template <class Fn>
void guarded(const char* where, TCropwellInstance* inst, Fn&& fn) {
  if (!inst) return;
  try {
    fn(*inst);
  } catch (const std::exception& e) {
    reportFailed(*inst, e.what(), where);
  } catch (...) {
    reportEscaped(where);
  }
}

void buildDescription() {
  std::lock_guard lock(descriptionMutex());
  std::string& cache = cachedDescription();
  if (!cache.empty()) return;
  try {
    std::unique_ptr<TCropwellInstance> inst = vdn::createComponentInstance(nullptr);
    if (inst) cache = inst->description();
  } catch (...) {
    cache.clear();
  }
}

}  // namespace

std::string vdn::libraryDescription() {
  buildDescription();
  std::lock_guard lock(descriptionMutex());
  return cachedDescription();
}

VDN_EXPORT uint8_t _createInstance(void* pWrapper, void** instance, char* szType, char* szAuthor,
                                   char* szVersion) {
  try {
    if (instance) *instance = nullptr;
    std::unique_ptr<TCropwellInstance> inst = vdn::createComponentInstance(pWrapper);
    if (!inst) return 0;
    copyCut(szType, inst->modelType(), IDENTITY_CHARS);
    copyCut(szAuthor, inst->author(), IDENTITY_CHARS);
    copyCut(szVersion, inst->version(), IDENTITY_CHARS);
    if (!instance) return 1;  // nobody keeps it: it goes again at once
    {
      std::unique_lock lock(liveInstancesMutex());
      if (liveInstances().insert(inst.get()).second) placeLive(inst.get());
    }
    *instance = inst.release();
    return 1;
  } catch (...) {
    if (instance) *instance = nullptr;
    return 0;
  }
}

VDN_EXPORT void _deleteInstance(void** instance) {
  if (!instance) return;
  TCropwellInstance* inst = lookup(*instance);
  *instance = nullptr;
  if (!inst) return;
  {
    std::unique_lock lock(liveInstancesMutex());
    if (liveInstances().erase(inst) != 0) forgetLive(inst);
  }
  try {
    std::unique_ptr<TCropwellInstance> owned(inst);  // ownership came back from the engine
    owned.reset();
  } catch (...) {
    reportEscaped("_deleteInstance");
  }
}

VDN_EXPORT void doErrorEvent(void* instance, const char* szText, int32_t iFatal) {
  guarded("doErrorEvent()", lookup(instance),
          [&](TCropwellInstance& c) { c.sendError(text(szText), iFatal > 0); });
}

VDN_EXPORT void onCommence(void*, uint32_t) {}
VDN_EXPORT void onResume(void*, uint32_t) {}
VDN_EXPORT void onPause(void*, uint32_t, uint32_t) {}

VDN_EXPORT void onComplete(void* instance, const uint32_t* msgID) {
  guarded("onComplete()", lookup(instance), [&](TCropwellInstance& c) { c.completeMessage(at(msgID)); });
}

VDN_EXPORT void onDelete(void* instance, uint32_t msgFrom, uint32_t msgID) {
  guarded("onDelete()", lookup(instance),
          [&](TCropwellInstance& c) { c.doDelete(msgFrom, msgID); });
}

VDN_EXPORT void onEvent(void* instance, uint32_t msgFrom, uint32_t publishedBy,
                        const uint32_t* eventID, const uint32_t* msgID, int32_t requiresAck,
                        const char* szParamsDDML, const void* paramsData,
                        const uint32_t* paramsSize) {
  guarded("onEvent()", lookup(instance), [&](TCropwellInstance& c) {
    const uint32_t size = paramsData ? at(paramsSize) : 0;
    c.deliverEvent(msgFrom, publishedBy, static_cast<int>(at(eventID)), at(msgID),
                   requiresAck != 0, vdn::TTypeText(szParamsDDML),
                   static_cast<const uint8_t*>(paramsData), size);
  });
}

namespace {

// onEventTyped in full, for any delivery but the usual one: apart, and of the same parameters,
// so that the export hands them on as they came.
[[gnu::noinline]] void eventOther(void* instance, uint32_t msgFrom, uint32_t publishedBy,
                                  const uint32_t* eventID, const uint32_t* msgID,
                                  int32_t requiresAck, const char* szParamsDDML,
                                  uint64_t typeSerial, const void* paramsData,
                                  const uint32_t* paramsSize) {
  guarded("onEvent()", lookup(instance), [&](TCropwellInstance& c) {
    const uint32_t size = paramsData ? at(paramsSize) : 0;
    c.deliverEvent(msgFrom, publishedBy, static_cast<int>(at(eventID)), at(msgID),
                   requiresAck != 0, vdn::TTypeText(szParamsDDML),
                   static_cast<const uint8_t*>(paramsData), size, typeSerial);
  });
}

}  // namespace

VDN_EXPORT void onEventTyped(void* instance, uint32_t msgFrom, uint32_t publishedBy,
                             const uint32_t* eventID, const uint32_t* msgID, int32_t requiresAck,
                             const char* szParamsDDML, uint64_t typeSerial, const void* paramsData,
                             const uint32_t* paramsSize) {
  // The usual event, checked before anything changes; only an instance found in its own slot
  // is looked at here, and any other delivery goes the full way.
  auto* c = static_cast<TCropwellInstance*>(instance);
  if (liveSlots[liveSlotOf(c)].load(std::memory_order_acquire) == c && eventID && msgID)
      [[likely]] {
    const int id = static_cast<int>(*eventID);
    if (vdn::TEventInfo* e = c->usualEvent(id, publishedBy, typeSerial)) [[likely]] {
      const uint32_t size = paramsData && paramsSize ? *paramsSize : 0;
      guarded("onEvent()", c, [&](TCropwellInstance& inst) {
        inst.deliverUsualEvent(*e, msgFrom, publishedBy, id, *msgID, requiresAck != 0,
                               static_cast<const uint8_t*>(paramsData), size);
      });
      return;
    }
  }
  eventOther(instance, msgFrom, publishedBy, eventID, msgID, requiresAck, szParamsDDML, typeSerial,
             paramsData, paramsSize);
}

VDN_EXPORT void onInitialise(void* instance, uint32_t msgFrom, uint32_t msgTo, uint32_t msgID,
                             int32_t iStage, const char* szFQN, const char* szInitData) {
  TCropwellInstance* inst = lookup(instance);
  guarded("onInitialise()", inst, [&](TCropwellInstance& c) {
    c.doInitialise(msgFrom, msgTo, iStage, text(szFQN), text(szInitData));
  });
  // The completion goes out whatever happened above.
  guarded("onInitialise()", inst, [&](TCropwellInstance& c) { c.sendComplete(msgFrom, msgID); });
}

VDN_EXPORT void onQueryValue(void* instance, uint32_t propertyID, uint32_t requestedByID,
                             uint32_t queryMsgID, uint32_t replyTo) {
  guarded("onQueryValue()", lookup(instance), [&](TCropwellInstance& c) {
    c.queryProperty(static_cast<int>(propertyID), requestedByID, queryMsgID, replyTo);
  });
}

namespace {

// onQueryValueBlock in full, the property read: apart, and of the same parameters, so that a
// value held in place is given without saving what the read needs kept.
[[gnu::noinline]] int32_t queryBlockRead(void* instance, uint32_t propertyID,
                                         uint32_t requestedByID, uint32_t queryMsgID,
                                         uint32_t replyTo, const char** szDDML,
                                         const void** valPtr, uint32_t* valSize) {
  if (!szDDML || !valPtr || !valSize) return 0;
  int32_t given = 0;
  guarded("onQueryValue()", lookup(instance), [&](TCropwellInstance& c) {
    vdn::TReplyBlock reply;
    if (!c.queryPropertyBlock(static_cast<int>(propertyID), requestedByID, queryMsgID, replyTo,
                              reply))
      return;
    *szDDML = reply.typeText;
    *valPtr = reply.data;
    *valSize = reply.size;
    given = reply.asRegistered ? 2 : 1;
  });
  return given;
}

}  // namespace

VDN_EXPORT int32_t onQueryValueBlock(void* instance, uint32_t propertyID, uint32_t requestedByID,
                                     uint32_t queryMsgID, uint32_t replyTo, const char** szDDML,
                                     const void** valPtr, uint32_t* valSize) {
  // Held in place: nothing to read, nothing that can fail, the reply queryPropertyBlock makes.
  // Only an instance found in its own slot is looked at here; any other goes the full way.
  const auto* c = static_cast<const TCropwellInstance*>(instance);
  const vdn::TPropertyInfo* p = nullptr;
  if (liveSlots[liveSlotOf(c)].load(std::memory_order_acquire) == c) [[likely]]
    p = c->heldProperty(static_cast<int>(propertyID));
  if (!p || !szDDML || !valPtr || !valSize) [[unlikely]]
    return queryBlockRead(instance, propertyID, requestedByID, queryMsgID, replyTo, szDDML, valPtr,
                          valSize);
  *szDDML = p->szDDML.c_str();
  *valPtr = p->heldBlock;
  *valSize = p->heldSize;
  return p->bRegistered ? 2 : 1;
}

VDN_EXPORT const VdnHeldReply* onQueryHeldStanding(void* instance, uint32_t propertyID) {
  // onQueryValueBlock's held answer alone, kept in the property's record; anything else is left
  // to onQueryValueBlock. It stands while the instance's heldReads() stays as it is: whatever
  // may change a held answer moves it (dropHeldReads). Asked only when an answer no longer
  // stands, so an instance out of its own slot is looked for too: its answers then stand as well.
  const TCropwellInstance* c = lookup(instance);
  if (!c) [[unlikely]]
    return nullptr;
  vdn::TPropertyInfo* p = c->heldProperty(static_cast<int>(propertyID));
  if (!p) [[unlikely]]
    return nullptr;
  VdnHeldReply& r = p->heldReply;
  r.szDDML = p->szDDML.c_str();
  r.valPtr = p->heldBlock;
  r.valSize = p->heldSize;
  r.asRegistered = p->bRegistered;
  r.heldChanges = c->heldReadsCount();
  r.heldChangesAt = c->heldReads();
  return &r;
}

VDN_EXPORT const VdnHeldReply* onQueryHeld(void* instance, uint32_t propertyID) {
  return onQueryHeldStanding(instance, propertyID);
}

VDN_EXPORT void onReturnInfo(void* instance, const uint32_t* queryMsgID, const uint32_t* ownerID,
                             const uint32_t* entityID, const char* szEntityName, const char* szDDML,
                             const int32_t* entityKind) {
  guarded("onReturnInfo()", lookup(instance), [&](TCropwellInstance& c) {
    c.doInfoReturned(at(queryMsgID), at(ownerID), at(entityID), entityKind ? *entityKind : 0,
                     text(szEntityName), text(szDDML));
  });
}

namespace {
// A returned value as setDriverValue takes it, apart from the exports' usual case: its driver
// (low half of from) and provider (high half), and its size, as read from the export's
// arguments. Six arguments, all in registers and the last three where the export has them, so
// that the usual case keeps no frame of its own for a seventh nor moves them.
[[gnu::noinline]] void returnOtherValue(TCropwellInstance* inst, uint64_t from, uint32_t size,
                                        const char* szDDML, uint64_t typeSerial,
                                        const void* valPtr) {
  guarded("onReturnValue()", inst, [&](TCropwellInstance& c) {
    c.setDriverValue(static_cast<int>(static_cast<uint32_t>(from)),
                     static_cast<uint32_t>(from >> 32), vdn::TTypeText(szDDML),
                     static_cast<const uint8_t*>(valPtr), size, typeSerial);
  });
}
uint64_t driverAndProvider(uint32_t driverID, uint32_t providerID) {
  return driverID | uint64_t{providerID} << 32;
}

// The usual case, a double as before, guarded as guarded() guards it, with nothing else kept in
// this frame. setDriverDouble refuses a value before changing anything, so that one refused is
// taken afresh.
template <bool bySerial>
[[gnu::always_inline]] inline void returnValue(void* instance, const uint32_t* driverID,
                                               const uint32_t* providerID, const char* szDDML,
                                               uint64_t typeSerial, const void* valPtr,
                                               const uint32_t* valSize) {
  TCropwellInstance* inst = lookup(instance);
  if (!inst) [[unlikely]]
    return;
  if (!driverID || !providerID || !valPtr || !valSize) [[unlikely]]
    return returnOtherValue(inst, driverAndProvider(at(driverID), at(providerID)),
                            valPtr ? at(valSize) : 0, szDDML, typeSerial, valPtr);
  const uint32_t id = *driverID, provider = *providerID, size = *valSize;
  // Of another size than a double's, it cannot be the usual case.
  if (size != sizeof(double)) [[unlikely]]
    return returnOtherValue(inst, driverAndProvider(id, provider), size, szDDML, typeSerial,
                            valPtr);
  try {
    if (inst->setDriverDouble<bySerial>(static_cast<int>(id), provider, vdn::TTypeText(szDDML),
                                        static_cast<const uint8_t*>(valPtr), size, typeSerial))
        [[likely]]
      return;
  } catch (const std::exception& e) {
    reportFailed(*inst, e.what(), "onReturnValue()");
    return;
  } catch (...) {
    reportEscaped("onReturnValue()");
    return;
  }
  returnOtherValue(inst, driverAndProvider(id, provider), size, szDDML, typeSerial, valPtr);
}
}  // namespace

VDN_EXPORT void onReturnValue(void* instance, const uint32_t* driverID, const uint32_t* providerID,
                              const char* szDDML, const void* valPtr, const uint32_t* valSize) {
  returnValue<false>(instance, driverID, providerID, szDDML, 0, valPtr, valSize);
}

VDN_EXPORT void onReturnValueTyped(void* instance, const uint32_t* driverID,
                                   const uint32_t* providerID, const char* szDDML,
                                   uint64_t typeSerial, const void* valPtr,
                                   const uint32_t* valSize) {
  returnValue<true>(instance, driverID, providerID, szDDML, typeSerial, valPtr, valSize);
}

namespace {
// returnValue<true>'s short path alone, for a live instance: only the usual double, matched by
// its driver's last serial, provider and shape, is taken here; any other is left untouched for
// onReturnValueTyped.
[[gnu::always_inline]] inline int32_t takeValue(TCropwellInstance* inst, uint32_t driverID,
                                                uint32_t providerID, uint64_t typeSerial,
                                                const void* valPtr, uint32_t valSize) {
  try {
    return inst->takeLeanDouble(driverID, providerID, valPtr, valSize, typeSerial);
  } catch (const std::exception& e) {
    reportFailed(*inst, e.what(), "onReturnValue()");
  } catch (...) {
    reportEscaped("onReturnValue()");
  }
  // Reported as onReturnValueTyped reports it: the value is done with.
  return 1;
}
// An instance not found in its own slot, apart: the usual case then calls nothing before
// assignDriver, and keeps only what it needs after it.
[[gnu::noinline]] int32_t takeValueLooked(void* instance, uint32_t driverID, uint32_t providerID,
                                          uint64_t typeSerial, const void* valPtr,
                                          uint32_t valSize) {
  TCropwellInstance* inst = lookup(instance);
  if (!inst) return 0;
  return takeValue(inst, driverID, providerID, typeSerial, valPtr, valSize);
}
}  // namespace

VDN_EXPORT int32_t onTakeValue(void* instance, uint32_t driverID, uint32_t providerID,
                               uint64_t typeSerial, const void* valPtr, uint32_t valSize) {
  auto* c = static_cast<TCropwellInstance*>(instance);
  if (liveSlots[liveSlotOf(c)].load(std::memory_order_acquire) != c) [[unlikely]]
    return takeValueLooked(instance, driverID, providerID, typeSerial, valPtr, valSize);
  return takeValue(c, driverID, providerID, typeSerial, valPtr, valSize);
}

VDN_EXPORT void onSetSuccess(void* instance, uint32_t msgFrom, uint32_t regID, uint8_t success) {
  guarded("onSetSuccess()", lookup(instance),
          [&](TCropwellInstance& c) { c.doSetSuccess(msgFrom, regID, success != 0); });
}

VDN_EXPORT void onSetValue(void* instance, uint32_t reqMsgID, uint32_t replyTo, uint32_t propertyID,
                           const char* szDDML, const void* valPtr, const uint32_t* valSize) {
  guarded("onSetValue()", lookup(instance), [&](TCropwellInstance& c) {
    const uint32_t size = valPtr ? at(valSize) : 0;
    c.doResetProperty(reqMsgID, replyTo, static_cast<int>(propertyID), text(szDDML),
                      static_cast<const uint8_t*>(valPtr), size);
  });
}

VDN_EXPORT void onTerminate(void* instance, uint32_t msgFrom, uint32_t msgID) {
  guarded("onTerminate()", lookup(instance),
          [&](TCropwellInstance& c) { c.doTerminate(msgFrom, msgID); });
}

VDN_EXPORT void wrapperDLL(char* szPath) {
  if (!szPath) return;
  try {
    copyCut(szPath, vdn::wrapperLibraryPath(), VDN_WRAPPER_PATH_BUFFER - 1);
  } catch (...) {
    szPath[0] = '\0';
  }
}

VDN_EXPORT void getDescriptionLength(void*, int32_t* length) {
  if (!length) return;
  buildDescription();
  std::lock_guard lock(descriptionMutex());
  const std::string& d = cachedDescription();
  *length = d.size() > INT32_MAX ? 0 : static_cast<int32_t>(d.size());
}

VDN_EXPORT void getDescription(void*, char* szBuffer) {
  if (!szBuffer) return;
  buildDescription();
  std::lock_guard lock(descriptionMutex());
  const std::string& d = cachedDescription();
  if (d.size() > INT32_MAX) {
    szBuffer[0] = '\0';
    return;
  }
  std::memcpy(szBuffer, d.data(), d.size());
  szBuffer[d.size()] = '\0';
}
