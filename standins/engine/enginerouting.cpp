// Routing: each message a component sends, delivered to the components that answer it.
#include "standins/engine/engine.h"

#include "core/stdstrng.h"
#include "standins/engine/engineimpl.h"

#include <algorithm>
#include <cstring>

namespace vdn {

using namespace engineimpl;

namespace {

// Registration IDs are small list indexes; anything beyond this is a broken message.
constexpr int32_t MAX_REG_ID = 1 << 20;

// A library without onQueryHeld holds no value in place as far as the engine knows: its route
// asks this, so that the batch calls something in either case.
const VdnHeldReply* noneHeld(void*, uint32_t) { return nullptr; }

// The count a route that keeps no held answer looks at: never at the route's keptAt (1).
constexpr uint64_t NOTHING_KEPT = 0;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Routing

TSimEngine::Comp* TSimEngine::comp(uint32_t id) const {
  return id < FComps.size() ? FComps[id].get() : nullptr;
}

void TSimEngine::refuseValueBlock(Comp* from, int32_t kind, uint32_t size) {
  FErrors.write(today(), true, from->fqn,
                "A message of kind " + std::to_string(kind) + " carries a broken value block (" +
                    std::to_string(size) + " bytes)");
  end(3);
}

void TSimEngine::addMessage() {
  FMessages.push_back(std::make_unique<Message>());
  Message* m = FMessages.back().get();
  m->owner = this;
  m->nextFree = FFreeMessage;
  FFreeMessage = m;
}

std::vector<TSimEngine::Entity*>& TSimEngine::scratch() {
  if (FScratchDepth == static_cast<int>(FScratch.size()))
    FScratch.push_back(std::make_unique<std::vector<Entity*>>());
  auto& v = *FScratch[static_cast<std::size_t>(FScratchDepth++)];
  v.clear();
  return v;
}

void TSimEngine::LinkSnapshot::spill(TSimEngine& engine, const std::vector<Entity*>& links) {
  auto& v = engine.scratch();
  v.assign(links.begin(), links.end());
  FEngine = &engine;
  FFirst = v.data();
}

void TSimEngine::growFrames() {
  FFrames.resize(FFrames.size() * 2);
  FFrameRoom = FFrames.size();
}

void TSimEngine::refuseNesting(const Message& m) {
  fatal(m.from->fqn, "Messages nested deeper than " + std::to_string(MAX_MESSAGE_DEPTH) +
                         " levels (a component answers its own messages?)");
}

void TSimEngine::routeOther(Message& m) {
  switch (m.kind) {
    case kError:
      onError(m);
      break;
    case kComplete:
      onComplete(m);
      break;
    case kDeregister:
      onDeregister(m);
      break;
    case kPause:
      FPaused = true;
      break;
    case kResume:
      FPaused = false;
      break;
    case kQueryInfo:
      onQueryInfo(m);
      break;
    case kRegister:
      onRegister(m);
      break;
    case kSetReply:
      onSetReply(m);
      break;
    case kSetRequest:
      onSetRequest(m);
      break;
    case kTerminateSim:
      end(1);
      break;
    default:
      FErrors.write(today(), false, m.from->fqn,
                    "Message of unknown kind " + std::to_string(m.kind) + " ignored");
  }
  // Requests that asked for it get their completion once every answer has been delivered.
  if (m.toAck && (m.kind == kPause || m.kind == kResume || m.kind == kRegister ||
                  m.kind == kDeregister || m.kind == kSetRequest || m.kind == kError))
    deliverComplete(m.from, m.id);
}

[[gnu::always_inline]] inline void TSimEngine::deliverComplete(Comp* to, uint32_t msgID) {
  if (!to->inst || !to->lib->complete) return;
  if (tracing()) [[unlikely]]
    traceComplete(msgID, to->id);
  const uint32_t id = msgID;
  VDN_CALL(to, to->lib->complete(to->inst, &id), "onComplete");
}

void TSimEngine::onError(Message& m) {
  const bool isFatal = m.p1 != 0;
  FErrors.write(today(), isFatal, m.from->fqn, m.t1);
  if (isFatal) end(3);
}

void TSimEngine::onComplete(Message& m) {
  const auto id = static_cast<uint32_t>(m.p1);
  auto it = std::find(FAwaited.begin(), FAwaited.end(), id);
  if (it != FAwaited.end()) FAwaited.erase(it);
}

bool TSimEngine::classOfKind(int32_t kind, Class& cls) {
  switch (kind) {
    case 1:
      cls = cDriver;
      return true;
    case 2:
    case 3:
    case 4:
      cls = cProperty;
      return true;
    case 5:
      cls = cPublished;
      return true;
    case 6:
      cls = cSubscribed;
      return true;
    case 9:
      cls = cSetter;
      return true;
    default:
      return false;
  }
}

void TSimEngine::onRegister(Message& m) {
  Class cls;
  if (!classOfKind(m.p1, cls)) {
    FErrors.write(
        today(), true, m.from->fqn,
        "Registration of " + m.t1 + " with an unknown entity kind " + std::to_string(m.p1));
    end(3);
    return;
  }
  if (m.p2 < 0 || m.p2 >= MAX_REG_ID) {
    FErrors.write(today(), true, m.from->fqn,
                  "Registration of " + m.t1 + " with an invalid ID " + std::to_string(m.p2));
    end(3);
    return;
  }
  if (m.t1.empty()) {
    // An earlier registration of the ID goes too: its type is no longer the one its owner says.
    if (Entity* old = entity(m.from, cls, m.p2)) removeEntity(old);
    FErrors.write(today(), true, m.from->fqn,
                  "Registration without a name (ID " + std::to_string(m.p2) + ")");
    end(3);
    return;
  }
  addEntity(m.from, cls, m.p1, static_cast<uint32_t>(m.p2), m.p3, m.t1, m.t2);
}

void TSimEngine::onDeregister(Message& m) {
  Class cls;
  if (!classOfKind(m.p1, cls)) return;
  if (Entity* e = entity(m.from, cls, m.p2)) removeEntity(e);
}

TSimEngine::Entity* TSimEngine::entity(Comp* owner, Class cls, int32_t regID) const {
  const auto& list = owner->entities[cls];
  // A negative ID is beyond every list as well.
  if (static_cast<std::size_t>(regID) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(regID)].get();
}

// A provider that gives its value back saves the reply its own call into the engine: the reply is
// then delivered here as the engine would have delivered it passed at once. Whether it was given.
[[gnu::always_inline]] inline bool TSimEngine::askForBlock(Entity* p, const Entity& d, Comp* r,
                                                           Comp* owner, uint32_t q) {
  const char* type = nullptr;
  const void* val = nullptr;
  uint32_t size = 0;
  int32_t given = 0;
  VDN_CALL(owner,
           given = owner->lib->queryValueBlock(owner->inst, p->regID, r->id, q, r->id, &type, &val,
                                               &size),
           "onQueryValue");
  // Its frame is the innermost again: the requester is known without looking for it. Given as of
  // the registration's type, the value carries the registration's serial, unless the
  // registration went during the call (one in its place may have another type).
  if (!given) return false;
  givenValue(r, d.regID, owner, type, val, size, given == 2 && !p->dead ? p->serial : 0);
  return true;
}

// One provider asked for a driver's value; inline in both of onDriverRequest's paths.
[[gnu::always_inline]] inline void TSimEngine::askProvider(Entity* p, const Entity& d, Comp* r,
                                                           bool untraced) {
  if (p->dead) return;
  Comp* owner = p->owner;
  if (!owner->inst || !owner->lib->queryValue) return;
  const uint32_t q = nextID();
  pushFrame(q, kGetValue, r, d.regID);
  const bool traced = !untraced && tracing();
  if (traced) [[unlikely]]
    traceQuery(q, *p, d);
  // A provider that gives its value back saves the reply its own call into the engine: the
  // reply is then delivered here as the engine would have delivered it passed at once, when
  // that is how it would have gone (untraced and not nested too deep).
  if (owner->lib->queryValueBlock && !traced && FDepth < MAX_MESSAGE_DEPTH) [[likely]]
    askForBlock(p, d, r, owner, q);
  else
    VDN_CALL(owner, owner->lib->queryValue(owner->inst, p->regID, r->id, q, r->id), "onQueryValue");
  --FFrameCount;
}

void TSimEngine::askProviders(const Entity& d, Comp* r) {
  const LinkSnapshot providers(*this, d.links);
  for (Entity* p : providers) askProvider(p, d, r, false);
}

[[gnu::always_inline]] inline void TSimEngine::driverRequest(Comp* r, int32_t driverID,
                                                            bool untraced) {
  Entity* d = entity(r, cDriver, driverID);
  if (!d) [[unlikely]] {
    unregistered(r, "Value requested for unregistered driver ", driverID);
  } else if (d->links.size() == 1) [[likely]] {
    // A lone provider, as most drivers have, is its own copy of the list; nothing has run since
    // the caller looked at the trace.
    askProvider(d->links.front(), *d, r, untraced);
  } else {
    askProviders(*d, r);
  }
}

// A completion the requester takes itself: due when it would have been delivered, and traced as
// a delivered one is.
[[gnu::always_inline]] inline bool TSimEngine::completionDue(const Comp* to, uint32_t msgID) {
  if (!to->inst || !to->lib->complete) return false;
  if (tracing()) [[unlikely]]
    traceComplete(msgID, to->id);
  return true;
}

void TSimEngine::onDriverRequest(Message& m) {
  driverRequest(m.from, m.p1, false);
  if (!m.toAck) return;
  if (m.handBack)
    m.completionDue = completionDue(m.from, m.id);
  else
    deliverComplete(m.from, m.id);
}

// The wrapper's entry for a driver request sent in one call: routed as the same request built and
// sent would be, with the same message ID, except that the completion is handed back.
int32_t TSimEngine::wRequest(void* id, int32_t driverID, uint32_t* msgID) {
  if (!msgID) [[unlikely]]
    return 0;
  *msgID = 0;
  Comp* c = compOf(id);
  if (!c) [[unlikely]]
    return 0;
  TSimEngine* e = c->engine;
  if (e->FDepth < MAX_MESSAGE_DEPTH && !e->tracing()) [[likely]] {
    const uint32_t q = e->nextID();
    *msgID = q;
    ++e->FDepth;
    ++e->FMessageCount;
    e->driverRequest(c, driverID, true);
    const bool due = e->completionDue(c, q);
    --e->FDepth;
    return due ? 1 : 0;
  }
  // Traced, or nested too deep: as a message, so that the trace and the refusal are a message's.
  Message* m = e->acquire(c, kGetValue, 0, driverID, 0, 0, nullptr, nullptr, nullptr, 0, 1);
  if (!m) [[unlikely]]
    return 0;
  *msgID = m->id;
  m->handBack = true;
  m->completionDue = false;  // stays so when the request is refused
  e->route(*m);
  const bool due = m->completionDue;
  e->release(m);
  return due ? 1 : 0;
}

// The wrapper's entry for several driver requests in one call: each routed as wRequest routes it,
// while it goes plainly. One that would not (traced, nested too deep, a driver of several
// providers or none, or of its own component, a provider that cannot give its value back) is
// left to the caller; one that did not (no value given back, or anything else sent meanwhile) is
// the last: whatever it set off (an error, a registration) is then seen by the caller before it
// sends the next, as it would have been.
int32_t TSimEngine::wRequests(void* id, const int32_t* driverIDs, uint32_t count, uint32_t* msgIDs,
                              uint8_t* due) {
  Comp* c = compOf(id);
  if (!c || !driverIDs || !msgIDs || !due) [[unlikely]]
    return -1;
  TSimEngine* e = c->engine;
  // Two levels below the limit: the request's and the reply's. The depth, the trace and the
  // requester's taking completions stay as they are while nothing but plain requests is sent.
  if (!c->inst || e->FDepth + 1 >= MAX_MESSAGE_DEPTH || e->tracing()) [[unlikely]]
    return 0;
  // A requester takes its values through the typed export, or each goes as givenValue gives it.
  if (c->lib->returnValueTyped && c->lib->takeValue) [[likely]]
    return e->plainRequests<true, true>(c, driverIDs, count, msgIDs, due);
  if (c->lib->returnValueTyped)
    return e->plainRequests<true>(c, driverIDs, count, msgIDs, due);
  return e->plainRequests<false>(c, driverIDs, count, msgIDs, due);
}

template <bool Typed, bool Lean>
int32_t TSimEngine::plainRequests(Comp* c, const int32_t* driverIDs, uint32_t count,
                                  uint32_t* msgIDs, uint8_t* due) {
  // Only the end of the run takes an instance away, never while a component waits in a call: the
  // requester's instance and exports are looked at once.
  void* const inst = c->inst;
  const FnReturnValueTyped typed = c->lib->returnValueTyped;
  [[maybe_unused]] const FnTakeValue take = c->lib->takeValue;  // Lean: never null
  // One frame serves every query of the batch: between two of them only the engine runs, so it
  // is given each query's ID and driver in turn rather than pushed and popped for each. Nested
  // requests push and pop theirs above it (and may move the list).
  const std::size_t slot = FFrameCount;
  pushFrame(0, kGetValue, c, 0);
  // Each request's level, held for the whole batch: between two queries only the engine runs.
  ++FDepth;
  // The batch's own requests and the replies it delivers are counted once it ends: nothing reads
  // the count but a batch, which looks only at how it changes, and the end of the run. While the
  // count stays as it is, nothing else was sent; `expected` takes in the replies givenValue counts
  // itself.
  const uint64_t before = FMessageCount;
  uint64_t expected = before;
  std::size_t k = 0;
  uint32_t owedNow = 0;  // the counts owed for the request that ended the batch
  for (; k < count; ++k) {
    // The driver's route as kept on the requester, while no route has changed since; a nested
    // batch may fill (and move) the list, so nothing of it is held across a call.
    const uint32_t driverID = static_cast<uint32_t>(driverIDs[k]);
    Route* rt;
    if (driverID < c->routeCount && (rt = &c->routes[driverID])->changes == FRouteChanges)
        [[likely]] {
    } else if (!(rt = freshRoute(c, driverIDs[k]))) [[unlikely]] {
      break;
    }
    Entity* const p = rt->provider;
    // The request's ID and its query's, as two calls of nextID give them.
    uint32_t q, query;
    if (FLastID < UINT32_MAX - 1) [[likely]] {
      q = FLastID + 1;
      query = FLastID = q + 1;
    } else {
      q = nextID();
      query = nextID();
    }
    msgIDs[k] = q;
    Frame& f = FFrames[slot];
    f.id = query;
    f.regID = driverID;
    // As askForBlock and givenValue deliver it, with the requester's export at hand. A value held
    // in place is the reply onQueryValueBlock would give, without its call: asking for it runs
    // nothing else, so the route still stands. One that stands (its provider's count as it was
    // when it was given) is given again without asking, with the serial it was given with: the
    // registration it depends on cannot change while the route stands.
    const VdnHeldReply* reply;
    VdnHeldReply asked;  // the query's reply, for a value not held
    uint64_t serial;
    if (*rt->keptChanges == rt->keptAt) [[likely]] {
      reply = &rt->kept;
      serial = rt->keptSerial;
    } else {
      reply = nullptr;
      if (rt->heldSkip == 0) [[likely]] {
        VDN_CALL(p->owner, reply = rt->held(rt->inst, p->regID), "onQueryValue");
        keepHeld(*rt, reply);
      } else {
        --rt->heldSkip;
      }
      if (!reply) [[unlikely]] {
        asked = {nullptr, nullptr, 0, 0, nullptr, 0};
        int32_t given = 0;
        VDN_CALL(p->owner,
                 given = rt->query(rt->inst, p->regID, c->id, query, c->id, &asked.szDDML,
                                   &asked.valPtr, &asked.valSize),
                 "onQueryValue");
        if (!given) [[unlikely]] {
          owedNow = 1;
          goto last;
        }
        asked.asRegistered = given == 2;
        reply = &asked;
      }
      // Given back as of the registration's type (as the framework gives its values), the value
      // carries the registration's serial unless the registration went during the call.
      serial = 0;
      if (reply->asRegistered && !p->dead) [[likely]]
        serial = p->serial;
    }
    {
      const char* const type = reply->szDDML;
      const void* const val = reply->valPtr;
      uint32_t size = reply->valSize;
      Comp* const owner = p->owner;
      // A block givenValue would not refuse: of no bytes, or of bytes it has.
      const auto* data = size ? static_cast<const uint8_t*>(val) : TMsgBytes::none();
      // Delivered through the requester's typed export, offered first to its lean entry when
      // Offer; false when anything was sent meanwhile. The reply's ID as nextID gives it, the
      // wrap out of line, so that the rest is one add. An exception that escapes ends the run:
      // nothing more is delivered then.
      const auto deliver = [&]<bool Offer>() __attribute__((always_inline)) {
        if (++FLastID == 0) [[unlikely]]
          wrapID();
        ++FDepth;
        const uint32_t provider = owner->id;
        bool taken = false;
        if constexpr (Offer)
          VDN_CALL(c, taken = take(inst, driverID, provider, serial, data, size) != 0,
                   "onReturnValue");
        if (!taken) [[unlikely]] {
          // Copies by address, so that the batch keeps none of its own in memory for them.
          uint32_t d = driverID, from = provider, n = size;
          VDN_CALL(c, typed(inst, &d, &from, type ? type : "", serial, data, &n), "onReturnValue");
        }
        --FDepth;
        return FMessageCount == expected;
      };
      // The lean entry takes only the usual double: a value of any other size goes straight to
      // the typed export, in place of a call that would leave it.
      if (Lean && size == sizeof(double) && data) [[likely]] {
        if (!deliver.template operator()<Lean>()) [[unlikely]] {
          owedNow = 2;
          goto last;
        }
      } else if (Typed && size <= MAX_VALUE_SIZE && data) [[likely]] {
        if (!deliver.template operator()<false>()) [[unlikely]] {
          owedNow = 2;
          goto last;
        }
      } else {
        givenValue(c, driverID, owner, type, val, size, serial);
        // Plain when its reply was all that was counted.
        if (FMessageCount != expected + 1) [[unlikely]] {
          owedNow = 1;
          goto last;
        }
        ++expected;
      }
    }
  }
  {
    // Two counts for each request, all plain (the count is as expected): those of the replies
    // givenValue counted are in `expected` already.
    FMessageCount = before + 2 * static_cast<uint64_t>(k);
    // The completion of each, which the requester takes itself, as completionDue finds it
    // untraced.
    std::memset(due, c->lib->complete ? 1 : 0, k);
    --FDepth;
    --FFrameCount;
    return static_cast<int32_t>(k);
  }
last:
  // The request that did not go plainly is the last: its completion as completionDue gives it.
  FMessageCount += 2 * static_cast<uint64_t>(k) - (expected - before) + owedNow;
  --FFrameCount;
  std::memset(due, c->lib->complete ? 1 : 0, k);
  due[k] = completionDue(c, msgIDs[k]) ? 1 : 0;
  --FDepth;
  return static_cast<int32_t>(k + 1);
}

TSimEngine::Route* TSimEngine::freshRoute(Comp* c, int32_t driverID) {
  // A driver of one provider, of another component, that can give its value back.
  const Entity* d = entity(c, cDriver, driverID);
  if (!d || d->links.size() != 1) return nullptr;
  Entity* p = d->links.front();
  Comp* owner = p->owner;
  if (p->dead || owner == c || !owner->inst || !owner->lib->queryValue ||
      !owner->lib->queryValueBlock)
    return nullptr;
  if (d->regID >= c->routeCount) {
    // Room for every driver it has now; one registered later makes room for itself here.
    const auto n = static_cast<uint32_t>(c->entities[cDriver].size());
    auto routes = std::make_unique<Route[]>(n);
    std::copy(c->routes.get(), c->routes.get() + c->routeCount, routes.get());
    c->routes = std::move(routes);
    c->routeCount = n;
  }
  Route& rt = c->routes[d->regID];
  rt.changes = FRouteChanges;
  rt.provider = p;
  rt.inst = owner->inst;
  rt.query = owner->lib->queryValueBlock;
  rt.held = owner->lib->queryHeld ? owner->lib->queryHeld : noneHeld;
  rt.heldStands = owner->lib->heldStands;
  rt.keptChanges = &NOTHING_KEPT;
  rt.keptAt = 1;
  return &rt;
}

void TSimEngine::keepHeld(Route& rt, const VdnHeldReply* reply) {
  // Only a standing answer is kept: one of onQueryHeld stands for its call alone.
  if (!reply) {
    // Asking again is harmless (an answer held is the query's), only dearer: the misses space
    // the asking out, up to once in 64 queries.
    rt.heldBackoff = static_cast<uint8_t>(std::min(2 * rt.heldBackoff + 1, 63));
    rt.heldSkip = rt.heldBackoff;
  } else {
    rt.heldBackoff = 0;
  }
  if (reply && rt.heldStands && reply->heldChanges) {
    rt.kept = *reply;
    rt.keptChanges = reply->heldChanges;
    rt.keptAt = reply->heldChangesAt;
    // As the batch gives it: a registration gone or made again changes the route.
    rt.keptSerial = reply->asRegistered && !rt.provider->dead ? rt.provider->serial : 0;
  } else {
    rt.keptChanges = &NOTHING_KEPT;
    rt.keptAt = 1;
  }
}

// The wrapper's entry for a built message; here, so that a driver request's work is inline in
// it. A driver request untraced is routed as route() would route it.
void TSimEngine::wSend(void* id, void* msg) {
  Comp* c = compOf(id);
  if (!c || !msg) return;
  TSimEngine* e = c->engine;
  auto* m = static_cast<Message*>(msg);
  if (m->owner != e || !m->inUse || m->from != c) {
    e->FErrors.write(e->today(), false, c->fqn,
                     "A message was sent that was not built for it, or sent twice");
    return;
  }
  if (m->kind == kGetValue && e->FDepth < MAX_MESSAGE_DEPTH && !e->tracing()) [[likely]] {
    ++e->FDepth;
    ++e->FMessageCount;
    e->driverRequest(c, m->p1, true);
    if (m->toAck) e->deliverComplete(c, m->id);
    --e->FDepth;
  } else {
    e->route(*m);
  }
  e->release(m);
}

void TSimEngine::onValueReply(Message& m) {
  valueReply(m.from, m.p1, m.t1.c_str(), m.val.data(), static_cast<uint32_t>(m.val.size()));
}

[[gnu::always_inline]] inline uint32_t TSimEngine::passValueReply(Comp* from, int32_t query,
                                                                  const char* type,
                                                                  const void* val, uint32_t size) {
  if (size != 0 && (size > MAX_VALUE_SIZE || !val)) [[unlikely]] {
    refuseValueBlock(from, kValueReply, size);
    return 0;
  }
  const uint32_t msgID = nextID();
  ++FDepth;
  ++FMessageCount;
  valueReply(from, query, type ? type : "",
             size ? static_cast<const uint8_t*>(val) : TMsgBytes::none(), size);
  --FDepth;
  return msgID;
}

[[gnu::always_inline]] inline void TSimEngine::valueReply(Comp* from, int32_t query,
                                                          const char* type, const uint8_t* data,
                                                          uint32_t size) {
  Frame* f = findFrame(static_cast<uint32_t>(query), kGetValue);
  if (!f) [[unlikely]] {
    unregistered(from, "Value reply to an unknown query ", query);
    return;
  }
  returnValueTo(f->requester, f->regID, from, type, data, size, 0);
}

[[gnu::always_inline]] inline void TSimEngine::returnValueTo(Comp* r, uint32_t driverID,
                                                             const Comp* from, const char* type,
                                                             const uint8_t* data, uint32_t size,
                                                             uint64_t typeSerial) {
  if (!r->inst) return;
  const uint32_t provider = from->id;
  if (r->lib->returnValueTyped) [[likely]]
    VDN_CALL(r,
             r->lib->returnValueTyped(r->inst, &driverID, &provider, type, typeSerial, data, &size),
             "onReturnValue");
  else if (r->lib->returnValue)
    VDN_CALL(r, r->lib->returnValue(r->inst, &driverID, &provider, type, data, &size),
             "onReturnValue");
}

[[gnu::always_inline]] inline void TSimEngine::givenValue(Comp* r, uint32_t driverID, Comp* from,
                                                          const char* type, const void* val,
                                                          uint32_t size, uint64_t typeSerial) {
  if (size != 0 && (size > MAX_VALUE_SIZE || !val)) [[unlikely]] {
    refuseValueBlock(from, kValueReply, size);
    return;
  }
  nextID();
  ++FDepth;
  ++FMessageCount;
  returnValueTo(r, driverID, from, type ? type : "",
                size ? static_cast<const uint8_t*>(val) : TMsgBytes::none(), size, typeSerial);
  --FDepth;
}

// The wrapper's entry for a message sent at once; here, so that a value reply's work is inline.
uint32_t TSimEngine::wMessage(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2,
                              uint32_t p3, const char* t1, const char* t2, const void* val,
                              uint32_t size, int32_t toAck) {
  Comp* c = compOf(id);
  if (!c) [[unlikely]]
    return 0;
  TSimEngine* e = c->engine;
  // A value reply is one call into the requester, made while the provider waits: unless the
  // trace shows it as a message, none is needed to carry it. Refused and counted as a routed
  // message would be.
  if (kind == kValueReply && e->FDepth < MAX_MESSAGE_DEPTH && !e->tracing()) [[likely]]
    return e->passValueReply(c, p1, t1, val, size);
  // So is a publication to one subscriber, or none.
  uint32_t msgID = 0;
  if (kind == kPublish && e->FDepth < MAX_MESSAGE_DEPTH && !e->tracing() &&
      e->passPublication(c, p1, t1, val, size, toAck, msgID, false)) [[likely]]
    return msgID;
  return routePassed(id, kind, dest, p1, p2, p3, t1, t2, val, size, toAck);
}

[[gnu::always_inline]] inline bool TSimEngine::passPublication(Comp* pub, int32_t eventID,
                                                               const char* type, const void* val,
                                                               uint32_t size, int32_t toAck,
                                                               uint32_t& msgID, bool registered) {
  Entity* e = entity(pub, cPublished, eventID);
  if (!e || e->error || e->links.size() > 1 || (size != 0 && (size > MAX_VALUE_SIZE || !val)))
      [[unlikely]]
    return false;
  msgID = nextID();
  ++FDepth;
  ++FMessageCount;
  const uint8_t* data = size ? static_cast<const uint8_t*>(val) : TMsgBytes::none();
  // The caller has just found the trace off; only a new date can turn it on before delivery.
  bool untraced = true;
  if (e->clock && size >= 16) {
    noteClock(data);
    untraced = false;
  }
  if (running() && !e->links.empty()) {
    if (registered)
      deliverEventTo(e->links.front(), *e, pub->id, e->type.c_str(), data, toAck ? 1 : 0, size,
                     e->serial, untraced);
    else
      deliverEventTo(e->links.front(), *e, pub->id, type ? type : "", data, toAck ? 1 : 0, size,
                     0, untraced);
  }
  if (toAck) deliverComplete(pub, msgID);
  --FDepth;
  return true;
}

// The wrapper's entry for a publication of the event's registered type: passed at once as
// wMessage would pass the same publication with that text, when it would go so.
int32_t TSimEngine::wPublish(void* id, int32_t eventID, const void* val, uint32_t size) {
  Comp* c = compOf(id);
  if (!c) [[unlikely]]
    return 0;
  TSimEngine* e = c->engine;
  uint32_t msgID = 0;
  return e->FDepth < MAX_MESSAGE_DEPTH && !e->tracing() &&
                 e->passPublication(c, eventID, nullptr, val, size, 0, msgID, true)
             ? 1
             : 0;
}

// The wrapper's entry for several such publications: each passed in turn as wPublish passes
// it, checked as it would check it when its turn comes, since the one before may have changed
// the date and with it the trace.
int32_t TSimEngine::wPublishSeveral(void* id, const int32_t* eventIDs, const void* const* vals,
                                    const uint32_t* sizes, uint32_t count) {
  Comp* c = compOf(id);
  if (!c || !eventIDs || !vals || !sizes) [[unlikely]]
    return 0;
  TSimEngine* e = c->engine;
  uint32_t sent = 0;
  for (uint32_t msgID = 0; sent < count; ++sent)
    if (e->FDepth >= MAX_MESSAGE_DEPTH || e->tracing() ||
        !e->passPublication(c, eventIDs[sent], nullptr, vals[sent], sizes[sent], 0, msgID, true))
      break;
  return static_cast<int32_t>(sent);
}

// The wrapper's entry for a publication given up before it is made: taken as sent, as
// passPublication would take it, when it would be given to nobody and the trace does not show it.
int32_t TSimEngine::wUnheard(void* id, int32_t eventID, const void* clock, uint32_t clockSize) {
  Comp* c = compOf(id);
  if (!c) [[unlikely]]
    return 0;
  TSimEngine* e = c->engine;
  if (e->FDepth >= MAX_MESSAGE_DEPTH || e->tracing()) [[unlikely]]
    return 0;
  const Entity* p = e->entity(c, cPublished, eventID);
  // An unregistered event is written, an error event logged, and a subscriber given it: sent.
  if (!p || p->error || (e->running() && !p->links.empty())) return 0;
  if (p->clock) {
    if (!clock || clockSize < 16) return 0;
    e->noteClock(static_cast<const uint8_t*>(clock));
  }
  e->nextID();
  ++e->FMessageCount;
  return 1;
}

void TSimEngine::noteClock(const uint8_t* data) {
  int32_t day = 0, sec = 0;
  double part = 0;
  std::memcpy(&day, data, 4);
  std::memcpy(&sec, data + 4, 4);
  std::memcpy(&part, data + 8, 8);
  if (day > 0) FToday.store(day - 0.5 + (sec + part) / 86400.0, std::memory_order_relaxed);
}

// One subscriber given a published event; inline in both of onPublish's paths.
[[gnu::always_inline]] inline void TSimEngine::deliverEvent(Entity* s, const Entity& e,
                                                            const Message& m, int32_t ack,
                                                            const uint32_t& size,
                                                            uint64_t typeSerial, bool untraced) {
  deliverEventTo(s, e, m.from->id, m.t1.c_str(), m.val.data(), ack, size, typeSerial, untraced);
}

[[gnu::always_inline]] inline void TSimEngine::deliverEventTo(Entity* s, const Entity& e,
                                                              uint32_t from, const char* type,
                                                              const uint8_t* data, int32_t ack,
                                                              const uint32_t& size,
                                                              uint64_t typeSerial, bool untraced) {
  if (s->dead) return;
  Comp* c = s->owner;
  // Null without an instance, or when the library takes events untyped only.
  if (const FnEventTyped typedEvent = c->typedEvent) [[likely]] {
    const uint32_t eventID = s->regID, msgID = nextID();
    if (!untraced && tracing()) [[unlikely]]
      traceEvent(msgID, e, c->id, eventID);
    VDN_CALL(c,
             typedEvent(c->inst, from, from, &eventID, &msgID, ack, type, typeSerial, data, &size),
             "onEvent");
    return;
  }
  if (!c->inst || !c->lib->event) return;
  const uint32_t eventID = s->regID, msgID = nextID();
  if (!untraced && tracing()) [[unlikely]]
    traceEvent(msgID, e, c->id, eventID);
  VDN_CALL(c, c->lib->event(c->inst, from, from, &eventID, &msgID, ack, type, data, &size),
           "onEvent");
}

void TSimEngine::deliverEvents(const Entity& e, const Message& m) {
  const int32_t ack = m.toAck ? 1 : 0;
  const auto size = static_cast<uint32_t>(m.val.size());
  const LinkSnapshot subs(*this, e.links);
  for (Entity* s : subs) {
    deliverEvent(s, e, m, ack, size, 0, false);
    if (!running()) break;
  }
}

void TSimEngine::keepOwnCopies(Message& m) {
  m.t1.own();
  m.t2.own();
  m.val.own();
  m.borrowed = false;
}

// Inline in the step loop, its only caller: a step is one call from the loop to the sequencer.
[[gnu::always_inline]] inline void TSimEngine::routeStep(Message& step) {
  ++FDepth;
  ++FMessageCount;
  const bool traced = tracing();
  if (traced) [[unlikely]]
    traceMessage(step);
  // As onPublish delivers it: the step event is neither a time step nor an error event, asks
  // no completion, and has a subscriber (the step loop makes sure), while the run goes on.
  // Its text is the engine's own, that of its registration.
  if (FStepEvent->links.size() == 1) {
    Entity* s = FStepEvent->links.front();
    // A subscriber that handed over its step's publications has them made here, numbered after
    // the delivery they stand for, while that delivery would go plainly.
    if (!traced && stepPlanHolds(s)) [[likely]] {
      nextID();
      publishStepPlan();
    } else {
      deliverEvent(s, *FStepEvent, step, 0, 0, FStepEvent->serial, !traced);
    }
  } else {
    deliverEvents(*FStepEvent, step);
  }
  --FDepth;
}

[[gnu::always_inline]] inline bool TSimEngine::stepPlanHolds(const Entity* s) {
  if (!FStepPlan.by) return false;
  // Anything of its own registered or deregistered since ends it for the rest of the run.
  if (FStepPlan.by->changes != FStepPlan.changes) [[unlikely]] {
    FStepPlan = {};
    return false;
  }
  // As deliverEventTo would deliver it: to a live instance that takes events.
  const Comp* c = s->owner;
  return s == FStepPlan.subscription && !s->dead && (c->typedEvent || (c->inst && c->lib->event));
}

[[gnu::always_inline]] inline void TSimEngine::publishStepPlan() {
  Comp* const c = FStepPlan.by;
  // What the publications set off leaves the plan in place until they are made (a registration
  // of the subscriber's or a new plan ends it at the next step), so that a routed one may borrow
  // its text and value.
  FPublishingPlan = true;
  const std::size_t n = FStepPlan.eventIDs.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t id = FStepPlan.eventIDs[i];
    const uint32_t size = FStepPlan.sizes[i];
    const uint8_t* val = FStepPlan.bytes.data() + FStepPlan.starts[i];
    uint32_t msgID = 0;
    // As publishSeveral and publishTyped take it, checked when its turn comes.
    if (FDepth < MAX_MESSAGE_DEPTH && !tracing() &&
        passPublication(c, id, nullptr, val, size, 0, msgID, true)) [[likely]]
      continue;
    // Left by them: the usual publication of the registered type, as the subscriber sends it.
    routePassed(&c->table, kPublish, 0, id, 0, 0, FStepPlan.types[i].c_str(), "", val, size, 0);
  }
  FPublishingPlan = false;
}

// The wrapper's entry for a step's publications handed over; see StepPlan. Any call ends the
// caller's earlier plan; a count of 0 only that.
int32_t TSimEngine::wPublishEachStep(void* id, int32_t subscriptionID, const int32_t* eventIDs,
                                     const void* const* vals, const uint32_t* sizes,
                                     uint32_t count) {
  Comp* c = compOf(id);
  if (!c) [[unlikely]]
    return 0;
  TSimEngine* e = c->engine;
  if (e->FStepPlan.by == c) {
    if (e->FPublishingPlan) [[unlikely]] {
      // In use: ended at the next step instead, whatever this call asks.
      e->FStepPlan.changes = ~c->changes;
      return count == 0 ? 1 : 0;
    }
    e->FStepPlan = {};
  }
  if (count == 0) return 1;
  if (!eventIDs || !vals || !sizes || count > 4096 || e->FPublishingPlan) return 0;
  const Entity* s =
      e->FStepEvent && e->FStepEvent->links.size() == 1 ? e->FStepEvent->links.front() : nullptr;
  if (!s || s->dead || s->owner != c || s->regID != static_cast<uint32_t>(subscriptionID)) return 0;
  StepPlan plan;
  plan.by = c;
  plan.subscription = s;
  plan.changes = c->changes;
  for (uint32_t i = 0; i < count; ++i) {
    const Entity* p = e->entity(c, cPublished, eventIDs[i]);
    if (!p || p->error || sizes[i] > MAX_VALUE_SIZE - plan.bytes.size() ||
        (sizes[i] != 0 && !vals[i]))
      return 0;
    plan.eventIDs.push_back(eventIDs[i]);
    plan.types.push_back(p->type);
    plan.starts.push_back(static_cast<uint32_t>(plan.bytes.size()));
    plan.sizes.push_back(sizes[i]);
    const auto* v = static_cast<const uint8_t*>(vals[i]);
    plan.bytes.insert(plan.bytes.end(), v, v + sizes[i]);
  }
  plan.bytes.push_back(0);
  e->FStepPlan = std::move(plan);
  return 1;
}

// Here beside routeStep, which it runs inline.
void TSimEngine::stepLoop() {
  // The step event is the engine's own message, the same each step but for its ID: filled once,
  // never handed to a component, so it need not come from the pool.
  Message step;
  step.owner = this;
  step.inUse = true;
  step.kind = kPublish;
  step.from = FComps[ROOT_ID].get();
  step.p1 = static_cast<int32_t>(FStepEvent->regID);
  step.t1.borrow("<type/>");  // the engine's own text: no copy needed
  while (running()) {
    if (FStop.load()) {
      end(2);
      break;
    }
    if (FPaused) {
      std::unique_lock<std::mutex> lock(FMutex);
      FWake.wait(lock, [this] { return FStop.load(); });
      continue;
    }
    FGraveyard.clear();
    if (FStepEvent->links.empty()) {
      fatal("engine", std::string("No component subscribes to the ") + ENGINE_STEP_EVENT +
                          " event: nothing drives the simulation (is the sequencer missing?)");
      break;
    }
    step.id = nextID();
    routeStep(step);
  }
}

void TSimEngine::onPublish(Message& m) {
  Comp* pub = m.from;
  Entity* e = entity(pub, cPublished, m.p1);
  if (!e) [[unlikely]] {
    unregistered(pub, "Publication of unregistered event ", m.p1);
  } else {
    if (e->clock && m.val.size() >= 16) noteClock(m.val.data());
    // A published error goes to the error log like an error message; a fatal one ends the run
    // as failed, even though the publisher then ends the simulation itself.
    if (e->error && m.val.size() >= 5) [[unlikely]]
      logPublishedError(pub, m);
    // Once the run has ended nothing more is delivered: the step unwinds.
    if (running() && !e->links.empty()) {
      // A lone subscriber is its own copy of the list. Given the event in one call while the
      // publisher waits, it reads a passed publication where the publisher holds it, as a
      // requester reads a value reply; several get copies made before the first has it, so that
      // each gets it as it was sent, whatever the ones before it do meanwhile.
      if (e->links.size() == 1) {
        const auto size = static_cast<uint32_t>(m.val.size());
        deliverEvent(e->links.front(), *e, m, m.toAck ? 1 : 0, size, 0, false);
      } else {
        if (m.borrowed) keepOwnCopies(m);
        deliverEvents(*e, m);
      }
    }
  }
  if (m.toAck) deliverComplete(pub, m.id);
}

void TSimEngine::traceEvent(uint32_t msgID, const Entity& e, uint32_t to, uint32_t eventID) {
  traceLine("  event #" + std::to_string(msgID) + " " + e.name + " -> " + who(to) + " [" +
            std::to_string(eventID) + "]");
}

void TSimEngine::traceComplete(uint32_t msgID, uint32_t to) {
  traceLine("  complete #" + std::to_string(msgID) + " -> " + who(to));
}

void TSimEngine::traceQuery(uint32_t q, const Entity& provider, const Entity& driver) {
  traceLine("  queryValue #" + std::to_string(q) + " " + who(provider.owner->id) + "." +
            provider.name + " for " + who(driver.owner->id) + "." + driver.name);
}

void TSimEngine::logPublishedError(const Comp* pub, const Message& m) {
  const bool isFatal = m.val[0] != 0;
  int32_t len = 0;
  std::memcpy(&len, m.val.data() + 1, 4);
  if (len >= 0 && static_cast<std::size_t>(len) <= m.val.size() - 5) {
    FErrors.write(today(), isFatal, pub->fqn,
                  std::string_view(reinterpret_cast<const char*>(m.val.data()) + 5,
                                   static_cast<std::size_t>(len)));
    if (isFatal) end(3);
  } else {
    FErrors.write(today(), true, pub->fqn,
                  "An error event with a broken message text was published");
    end(3);
  }
}

void TSimEngine::unregistered(const Comp* from, const char* what, int32_t id) {
  FErrors.write(today(), false, from->fqn, what + std::to_string(id));
}

void TSimEngine::onQueryInfo(Message& m) {
  Comp* r = m.from;
  const std::string pattern = asciiLowerCase(m.t1);
  auto want = [&](const Entity& e) {
    switch (m.p1) {
      case 1:
        return e.cls == cDriver;
      case 2:
        return e.cls == cProperty;
      case 3:
        return e.cls == cProperty && (e.kind == 3 || e.kind == 4);
      case 4:
        return e.cls == cProperty && e.kind == 4;
      case 5:
        return e.cls == cPublished;
      case 6:
        return e.cls == cSubscribed;
      case 9:
        return e.cls == cSetter;
      default:
        return false;
    }
  };
  auto& found = scratch();
  for (std::size_t i = ROOT_ID + 1; i < FComps.size(); ++i) {
    Comp* c = FComps[i].get();
    if (c == r) continue;
    for (const auto& list : c->entities)
      for (const auto& e : list)
        if (e && !e->dead && want(*e) && patternMatches(pattern, *r, *e)) found.push_back(e.get());
  }
  if (r->inst && r->lib->returnInfo) {
    for (Entity* e : found) {
      if (e->dead) continue;
      const std::string full = e->owner->fqn + "." + e->name;
      const uint32_t q = m.id, owner = e->owner->id, eid = e->regID;
      const int32_t kind = e->kind;
      if (tracing())
        traceLine("  returnInfo #" + std::to_string(q) + " " + full + " -> " + who(r->id));
      VDN_CALL(r,
               r->lib->returnInfo(r->inst, &q, &owner, &eid, full.c_str(), e->type.c_str(), &kind),
               "onReturnInfo");
    }
  }
  releaseScratch();
  if (m.toAck) deliverComplete(r, m.id);
}

void TSimEngine::onSetRequest(Message& m) {
  Comp* r = m.from;
  Entity* s = entity(r, cSetter, m.p1);
  if (!s) {
    FErrors.write(today(), false, r->fqn,
                  "Set request through unregistered setter " + std::to_string(m.p1));
    return;
  }
  bool asked = false;
  const auto size = static_cast<uint32_t>(m.val.size());
  {
    const LinkSnapshot targets(*this, s->links);
    for (Entity* p : targets) {
      if (p->dead) continue;
      Comp* owner = p->owner;
      if (!owner->inst || !owner->lib->setValue) continue;
      asked = true;
      const uint32_t q = nextID();
      pushFrame(q, kSetRequest, r, s->regID);
      if (tracing())
        traceLine("  setValue #" + std::to_string(q) + " " + who(owner->id) + "." + p->name +
                  " from " + who(r->id));
      const uint32_t sz = size;
      VDN_CALL(
          owner,
          owner->lib->setValue(owner->inst, q, r->id, p->regID, m.t1.c_str(), m.val.data(), &sz),
          "onSetValue");
      --FFrameCount;
    }
  }
  // No writeable property by that name: the request is refused rather than left unanswered.
  if (!asked && r->inst && r->lib->setSuccess) {
    const uint32_t regID = s->regID;
    VDN_CALL(r, r->lib->setSuccess(r->inst, ROOT_ID, regID, 0), "onSetSuccess");
  }
}

void TSimEngine::onSetReply(Message& m) {
  Frame* f = findFrame(static_cast<uint32_t>(m.p1), kSetRequest);
  if (!f) {
    FErrors.write(today(), false, m.from->fqn,
                  "Set reply to an unknown request " + std::to_string(m.p1));
    return;
  }
  Comp* r = f->requester;
  if (!r->inst || !r->lib->setSuccess) return;
  const uint32_t regID = f->regID;
  VDN_CALL(r, r->lib->setSuccess(r->inst, m.from->id, regID, m.p2 != 0 ? 1 : 0), "onSetSuccess");
}

}  // namespace vdn
