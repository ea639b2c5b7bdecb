// The component base class: the messages it sends and the handlers of what the engine delivers.
#include "framework/cwinstance.h"

#include "core/compparser.h"
#include "core/sdmlvalue.h"
#include "core/xmlparser.h"
#include "framework/cwinstanceimpl.h"
#include "framework/cwinstancesteps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <tuple>

namespace vdn {

using namespace cwinstanceimpl;

// ---------------------------------------------------------------------------------------------
// Messages sent

uint8_t* TCropwellInstance::walkToBuffer(const TTypedValue& value, std::size_t& size) {
  size = value.sizeBytes();
  if (size > UINT32_MAX) throw ComponentError("Value of " + value.name() + " is too large to send");
  uint8_t* buf = FMemBuffer.getMemBuffer(size);
  if (size != 0) value.getData(buf);  // an empty block has nothing to write
  return buf;
}

void TCropwellInstance::sendError(const std::string& text, bool fatal) {
  const std::string msg = "[" + FName + "] " + text;
  if (!link.isBound()) {
    std::printf("%s\n", msg.c_str());
    std::fflush(stdout);
  }
  TMsgParams m;
  m.kind = mkError;
  m.param1 = fatal ? 1 : 0;
  m.text1 = msg;
  void* built = nullptr;
  link.build(m, built);
  link.send(built);
}

void TCropwellInstance::deregisterEntity(int kind, int regID) {
  if (kind == ekPublishedEvent)
    if (TEventInfo* e = getEventInfo(regID)) e->bRegistered = false;
  if (kind == ekPropertyRead || kind == ekPropertyWrite || kind == ekPropertyReadWrite)
    dropHeldReads();
  TMsgParams m;
  m.kind = mkDeregister;
  m.param1 = kind;
  m.param2 = regID;
  link.pass(m);
}

namespace {
// The failures of the usual paths, apart so that those paths keep no text of them.
[[noreturn, gnu::noinline]] void undefinedDriverRequest(int driverID) {
  throw ComponentError("Attempt to request undefined driving property (ID: " + num(driverID) +
                       ")");
}
[[noreturn, gnu::noinline]] void nestedDriverRequest(const TDriverInfo& d) {
  throw ComponentError("Attempt to nest requests for driving property " + d.name());
}
}  // namespace

// Both ways of asking for a driver's value, inline in each.
[[gnu::always_inline]] inline uint32_t TCropwellInstance::newDriverRequest(int driverID,
                                                                           int eventID,
                                                                           void*& msg) {
  msg = nullptr;
  TDriverInfo* d = getDriverInfo(driverID);
  if (!d) [[unlikely]]
    undefinedDriverRequest(driverID);
  // Checked before building, so that no message is left built and never sent.
  if (d->bRequestActive) [[unlikely]]
    nestedDriverRequest(*d);
  const uint32_t id = link.build(mkGetValue, 0, driverID, 0, 0, "", "", nullptr, 0, 1, msg);
  d->bRequestActive = true;
  d->iRequestMsg = id;
  d->iConnCount = 0;
  // A request of this driver that never completed is no longer open for the driver; its
  // event still waits for it.
  if (!driverRequests.empty()) [[unlikely]]
    dropDriverRequests(driverID);
  driverRequests.push_back({id, driverID, eventID, eventsManager.registrations()});
  return id;
}

// The same bookkeeping as newDriverRequest's, except that the request is listed once its ID is
// known, when it returns; its values have arrived by then, and its completion is taken here.
// False when the wrapper could not send it so (nothing was sent).
// Inline in sendDriverRequest: one frame for the request.
[[gnu::always_inline]] inline bool TCropwellInstance::requestInOneCall(int driverID, int eventID) {
  TDriverInfo* d = getDriverInfo(driverID);
  if (!d) [[unlikely]]
    undefinedDriverRequest(driverID);
  if (d->bRequestActive) [[unlikely]]
    nestedDriverRequest(*d);
  d->bRequestActive = true;
  d->iRequestMsg = 0;
  d->iConnCount = 0;
  if (!driverRequests.empty()) [[unlikely]]
    dropDriverRequests(driverID);
  const uint32_t sent = eventsManager.registrations();
  const uint32_t changes = FDriverChanges;
  uint32_t id = 0;
  const int due = link.requestValue(driverID, id);
  if (due < 0) [[unlikely]] {
    d->bRequestActive = false;  // nothing was sent: the caller builds and sends it
    return false;
  }
  requestReturned(driverStill(d, driverID, changes), driverID, eventID, sent, id, due != 0, false);
  return true;
}

// After a request sent in one call: its ID noted and its completion taken. settled: nothing that
// would have it listed (queries, a system's state, a fatal error, checkpoints) is known to be
// there.
[[gnu::always_inline]] inline void TCropwellInstance::requestReturned(
    TDriverInfo* now, int driverID, int eventID, uint32_t sent, uint32_t id, bool due,
    bool settled) {
  // The driver may have gone while its values were assigned; one in its place has its own.
  const bool mine = now && now->bRequestActive && now->iRequestMsg == 0;
  if (mine) [[likely]]
    now->iRequestMsg = id;
  if (due && (settled || (queryList.empty() && !FSystem && !bFatalErrorSent &&
                          checkPointTracer.count() == 0))) [[likely]] {
    // Its completion as completeMessage takes it, with nothing else to look for: the request
    // need not be listed only to be found again.
    try {
      // With no request of an event open, taking the completion changes nothing of the driver.
      if (mine && eventsManager.nothingOpen()) [[likely]] {
        now->bRequestActive = false;
        if (!now->connectionsOK()) checkDriverConnections(driverID);
        return;
      }
      eventsManager.completeRequest(id);
      if (now && now->bRequestActive && now->iRequestMsg == id) {
        now->bRequestActive = false;
        if (!now->connectionsOK()) checkDriverConnections(driverID);
      }
    } catch (const std::exception& e) {
      handlerFailed(e.what(), "Error in doComplete()\r\nMsg ID: ", id);
    }
    return;
  }
  driverRequests.push_back({id, driverID, eventID, sent});
  if (due) completeMessage(id);
}

namespace {
// The completions taken of plain requests sent in one call, from the first, while each driver is
// still asked for with no ID and brought exactly one value: as marked (at most one value, at
// least one wanted), its connections are then right. Each is freed (its ID, no longer read, is
// left unnoted); how many were, the rest being left to requestReturned. One freed already
// meanwhile would be left so by requestReturned too (with nothing open, its completion changes
// nothing): that is not looked at. A loop of its own, so that the batch's frame keeps nothing of
// it.
[[gnu::noinline]] std::size_t settlePlain(TDriverInfo* const* ds, const uint8_t* due,
                                          std::size_t count) {
  // The completions due from the first, eight at a time while each of them is due as the
  // engine marks it (1), then one by one.
  constexpr uint64_t ALL_DUE = 0x0101010101010101;
  std::size_t plain = 0;
  for (uint64_t w; plain + 8 <= count; plain += 8) {
    std::memcpy(&w, due + plain, sizeof w);
    if (w != ALL_DUE) break;
  }
  while (plain < count && due[plain]) ++plain;
  std::size_t k = 0;
  // Two a turn: the loop's own count and test then cost half as much.
#pragma GCC unroll 2
  for (; k < plain; ++k) {
    TDriverInfo* d = ds[k];
    if (d->iRequestMsg != 0 || d->iConnCount != 1) [[unlikely]]
      break;
    d->bRequestActive = false;
  }
  return k;
}
}  // namespace

// Inline in sendDriverRequests, its only caller: one frame for the batch.
[[gnu::always_inline]] inline std::size_t TCropwellInstance::requestManyInOneCall(
    std::span<const int> driverIDs, int eventID) {
  // As many as are plain from the first: each defined, not asked for already (nor twice here),
  // and rightly connected by the one value it will bring; none is left open from before.
  if (!driverRequests.empty() || !queryList.empty() || FSystem || bFatalErrorSent ||
      checkPointTracer.count() != 0) [[unlikely]]
    return 0;
  const std::size_t most = std::min(driverIDs.size(), MANY_REQUESTS);
  // The drivers as marked, looked up again only once drivers were added or deleted.
  TDriverInfo* ds[MANY_REQUESTS];
  // The list stays as it is while the drivers are marked: looked at once.
  const std::unique_ptr<TDriverInfo>* const list = driverList.data();
  const std::size_t listed = driverList.size();
  std::size_t n = 0;
  for (; n < most; ++n) {
    const auto id = static_cast<std::size_t>(driverIDs[n]);  // a negative ID is beyond the list
    TDriverInfo* d = id < listed ? list[id].get() : nullptr;
    // One value wanted and one at most, as most drivers have, looked at in one compare.
    if (!d || d->bRequestActive ||
        ((d->iMinConn != 1 || d->iMaxConn != 1) &&
         (d->iMinConn > 1 || d->iMaxConn == 0 || d->iMaxConn < -1))) [[unlikely]]
      break;
    d->bRequestActive = true;
    d->iRequestMsg = 0;
    d->iConnCount = 0;
    ds[n] = d;
  }
  if (n < 2) [[unlikely]] {
    if (n == 1) ds[0]->bRequestActive = false;
    return 0;
  }
  const uint32_t sent = eventsManager.registrations();
  const uint32_t changes = FDriverChanges;
  uint32_t ids[MANY_REQUESTS];
  uint8_t due[MANY_REQUESTS];
  const int r = link.requestValues(driverIDs.data(), static_cast<uint32_t>(n), ids, due);
  // More than were asked for would be an engine's fault: the rest are not its to claim.
  const std::size_t done = r > 0 ? std::min(static_cast<std::size_t>(r), n) : 0;
  // Those not sent are as they were before asked for: sent one by one, they are asked anew.
  for (std::size_t k = done; k < n; ++k)
    if (TDriverInfo* d = driverStill(ds[k], driverIDs[k], changes)) d->bRequestActive = false;
  // Those before the last set nothing off (the engine went on past them), so what was checked
  // before the call still holds for them. While their drivers stay in place, with no request of
  // an event open, each completion taken frees its driver, which brought its one value.
  std::size_t k = 0;
  if (FDriverChanges == changes && eventsManager.nothingOpen() && done > 1) [[likely]]
    k = settlePlain(ds, due, done - 1);
  for (; k < done; ++k)
    requestReturned(driverStill(ds[k], driverIDs[k], changes), driverIDs[k], eventID, sent,
                    ids[k], due[k] != 0, k + 1 < done);
  return done;
}

int TCropwellInstance::hostOpenRequests(int eventID, uint32_t since) {
  int n = 0;
  for (const OpenRequest& r : driverRequests)
    if (r.eventID == eventID && r.sent >= since) ++n;
  return n;
}

int TCropwellInstance::completeUnnumbered() {
  for (std::size_t k = driverRequests.size(); k-- > 0;) {
    OpenRequest& r = driverRequests[k];
    if (r.msgID != 0 || r.driverID == -1) continue;
    const int driverID = r.driverID;
    if (r.eventID != 0) {
      r.driverID = -1;
    } else {
      r = driverRequests.back();
      driverRequests.pop_back();
    }
    return driverID;
  }
  return -1;
}

void TCropwellInstance::dropDriverRequests(int driverID) {
  std::erase_if(driverRequests, [driverID](const OpenRequest& r) {
    return r.driverID == driverID && r.eventID == 0;
  });
  for (OpenRequest& r : driverRequests)
    if (r.driverID == driverID) r.driverID = -1;
}

uint32_t TCropwellInstance::buildDriverRequest(int driverID, void*& msg) {
  return newDriverRequest(driverID, 0, msg);
}

void TCropwellInstance::sendDriverRequest(int driverID, int eventID) {
  // Traced, a request goes as it is built and sent, its trace line between the two.
  if (link.requestsInOneCall() && !traceLog.DoTrace() && requestInOneCall(driverID, eventID))
      [[likely]]
    return;
  void* msg = nullptr;
  newDriverRequest(driverID, eventID, msg);
  if (traceLog.DoTrace()) [[unlikely]]
    traceSent("sendDriverRequest: Driver [", driverID, getDriverInfo(driverID)->name());
  link.send(msg);
}

void TCropwellInstance::sendDriverRequests(std::span<const int> driverIDs, int eventID) {
  // Each call marks its drivers first; after one that stopped short the next asks for fewer,
  // so that drivers the engine sends one by one cost no more than a few marks each.
  std::size_t most = MANY_REQUESTS;
  std::size_t i = 0;
  while (i < driverIDs.size()) {
    // Traced, each goes as sendDriverRequest sends it, with its trace line.
    const std::size_t n = std::min(most, driverIDs.size() - i);
    if (n >= 2 && link.requestsManyInOneCall() && link.requestsInOneCall() &&
        !traceLog.DoTrace()) [[likely]] {
      const std::size_t done = requestManyInOneCall(driverIDs.subspan(i, n), eventID);
      most = done == n ? MANY_REQUESTS : std::max<std::size_t>(2, done);
      if (done != 0) [[likely]] {
        i += done;
        continue;
      }
    }
    sendDriverRequest(driverIDs[i], eventID);
    ++i;
  }
}

void TCropwellInstance::traceSent(const char* what, int id, const std::string& name) {
  traceLine(what + num(id) + "] " + name);
}

void TCropwellInstance::sendPauseSim(bool pause) {
  if (traceLog.DoTrace()) traceLine("sendPauseSim:");
  TMsgParams m;
  m.kind = pause ? mkPauseSim : mkResumeSim;
  m.destComp = 1;
  link.pass(m);
}

namespace {
[[noreturn, gnu::noinline]] void undefinedPublication(int eventID) {
  throw ComponentError("Attempt to publish undefined event (ID: " + num(eventID) + ")");
}
}  // namespace

void TCropwellInstance::sendPublishEvent(int eventID, bool ack) {
  TEventInfo* e = getEventInfo(eventID);
  if (!e) [[unlikely]]
    undefinedPublication(eventID);
  // Nothing needs the ID of a plain publication: of the type it was registered with, it goes in
  // one call without its text, which the engine then stands for by the registration's serial.
  // Only this keeps a frame here; any other way goes through publishAsUsual.
  if (!ack && eventID != ERROR_EVENT_ID && !traceLog.DoTrace() && e->bRegistered &&
      link.publishesTyped()) [[likely]] {
    const uint8_t* buf = e->heldBlock;
    std::size_t size = e->heldSize;
    if (!buf) {
      buf = FMemBuffer.data();
      size = e->getFlatData(FMemBuffer.data(), FMemBuffer.size());
      if (size == TTypedValue::NOT_FLAT) [[unlikely]]
        std::tie(buf, size) = walkedBlock(*e);
    }
    if (link.publishTyped(eventID, buf, static_cast<uint32_t>(size))) [[likely]]
      return;
    // Nothing was sent, nor did anything run: its value is made again as it is.
    publishAsUsual(eventID, false);
    return;
  }
  publishAsUsual(eventID, ack);
}

std::pair<const uint8_t*, std::size_t> TCropwellInstance::walkedBlock(const TTypedValue& value) {
  std::size_t size = 0;
  const uint8_t* buf = walkToBuffer(value, size);
  return {buf, size};
}

void TCropwellInstance::publishAsUsual(int eventID, bool ack) {
  TEventInfo* e = getEventInfo(eventID);
  std::size_t size = e->heldSize;
  const uint8_t* buf = e->heldBlock ? e->heldBlock : valueToBuffer(*e, size);
  // A plain publication goes at once, numbered and routed as the same message built and sent
  // would be. An error event's ID is noted before it is routed, and a traced one is written
  // between the two.
  if (!ack && eventID != ERROR_EVENT_ID && !traceLog.DoTrace()) {
    link.pass(mkPublishEvent, 0, eventID, 0, 0, e->szDDML.c_str(), "", buf,
              static_cast<uint32_t>(size), 0);
    return;
  }
  void* msg = nullptr;
  const uint32_t id = link.build(mkPublishEvent, 0, eventID, ack ? 1 : 0, 0, e->szDDML.c_str(),
                                 "", buf, static_cast<uint32_t>(size), ack ? 1 : 0, msg);
  if (eventID == ERROR_EVENT_ID) [[unlikely]]
    noteErrorPublication(*e, id);
  if (traceLog.DoTrace()) [[unlikely]]
    traceSent("sendPublishEvent: Event [", eventID, e->name());
  link.send(msg);
}

void TCropwellInstance::sendPublishEvents(std::span<const int> eventIDs) {
  constexpr uint32_t MOST = 16;  // published in one call at most; the rest in the next
  int32_t ids[MOST];
  const void* blocks[MOST];
  uint32_t sizes[MOST];
  std::size_t k = 0;
  while (k < eventIDs.size()) {
    // The events from k that sendPublishEvent would publish through publishTyped.
    uint32_t n = 0;
    if (link.publishesSeveral() && link.publishesTyped() && !traceLog.DoTrace())
      for (; n < MOST && k + n < eventIDs.size(); ++n) {
        const int id = eventIDs[k + n];
        const TEventInfo* e = getEventInfo(id);
        if (!e || id == ERROR_EVENT_ID || !e->bRegistered || !e->heldBlock) break;
        ids[n] = id;
        blocks[n] = e->heldBlock;
        sizes[n] = static_cast<uint32_t>(e->heldSize);
      }
    // The first the engine does not take goes as usual, and with it any one left out above.
    const uint32_t sent = n > 1 ? link.publishSeveral(ids, blocks, sizes, n) : 0;
    if (sent == 0)
      sendPublishEvent(eventIDs[k++], false);
    else
      k += sent;
  }
}

bool TCropwellInstance::handOverStepPublications(int subscriptionID,
                                                 std::span<const int> eventIDs) {
  // Only what sendPublishEvents would send in its calls of publishSeveral: the engine makes
  // them as those calls and, any they leave, as sendPublishEvent would send it.
  if (eventIDs.empty() || !link.takesEachStep() || !link.publishesSeveral() ||
      !link.publishesTyped() || traceLog.DoTrace())
    return false;
  std::vector<int32_t> ids;
  std::vector<const void*> blocks;
  std::vector<uint32_t> sizes;
  for (const int id : eventIDs) {
    const TEventInfo* e = getEventInfo(id);
    if (!e || id == ERROR_EVENT_ID || !e->bRegistered || !e->heldBlock) return false;
    ids.push_back(id);
    blocks.push_back(e->heldBlock);
    sizes.push_back(static_cast<uint32_t>(e->heldSize));
  }
  return link.publishEachStep(subscriptionID, ids.data(), blocks.data(), sizes.data(),
                              static_cast<uint32_t>(ids.size()));
}

void TCropwellInstance::withdrawStepPublications(int subscriptionID) {
  if (link.takesEachStep()) link.publishEachStep(subscriptionID, nullptr, nullptr, nullptr, 0);
}

void TCropwellInstance::noteErrorPublication(const TEventInfo& e, uint32_t id) {
  if (e.isRecord() && e.hasField("fatal") && e.getFieldByName("fatal")->asBoolean()) {
    bFatalErrorSent = true;
    iFatalErrorID = id;
  }
}

void TCropwellInstance::sendQueryInfo(const std::string& sName, int kind, int eventID) {
  TMsgParams m;
  m.kind = mkQueryInfo;
  m.param1 = kind;
  m.text1 = sName;
  m.toAck = 1;
  void* msg = nullptr;
  const uint32_t id = link.build(m, msg);
  queryList.push_back({id, sName});
  if (eventID != 0) eventsManager.addRequest(eventID, id);
  if (traceLog.DoTrace())
    traceLine("sendQueryInfo: Kind:" + num(kind) + " [" + num(eventID) + "] " + sName);
  link.send(msg);
}

void TCropwellInstance::registerEntity(const std::string& sName, const std::string& typeText,
                                       int regID, int kind, uint32_t otherID, bool bRead,
                                       bool bWrite, bool toAck) {
  if (kind == ekPropertyRead) {
    if (bRead && bWrite)
      kind = ekPropertyReadWrite;
    else if (bWrite)
      kind = ekPropertyWrite;
    else if (!bRead)
      throw ComponentError("Attempt to register property that is neither readable nor writeable");
  }
  TMsgParams m;
  m.kind = mkRegister;
  m.param1 = kind;
  m.param2 = regID;
  m.param3 = otherID;
  m.text1 = sName;
  m.text2 = typeText;
  // A published event's registration replaces the one before under its ID: its text is the
  // event's own once it has been sent.
  TEventInfo* published = kind == ekPublishedEvent ? getEventInfo(regID) : nullptr;
  if (published) published->bRegistered = false;
  if (toAck) {
    m.toAck = 1;
    void* msg = nullptr;
    link.build(m, msg);
    link.send(msg);
  } else {
    link.pass(m);
  }
  if (published && getEventInfo(regID) == published)
    published->bRegistered = typeText == published->szDDML;
}

void TCropwellInstance::sendSetValueReply(uint32_t reqMsgID, uint32_t replyTo, bool success) {
  TMsgParams m;
  m.kind = mkReplySetValueSuccess;
  m.destComp = replyTo;
  m.param1 = static_cast<int32_t>(reqMsgID);
  m.param2 = success ? 1 : 0;
  link.pass(m);
}

uint32_t TCropwellInstance::buildReqSetValue(int setterID, const TTypedValue& value, void*& msg) {
  msg = nullptr;
  TSetterProperty* s = getSetterInfo(setterID);
  if (!s) throw ComponentError("Attempt to set an undefined property (ID: " + num(setterID) + ")");
  // The data must match the setter's type text, so the value is assigned to the setter first.
  if (&value != s) s->setValue(value);
  std::size_t size = 0;
  uint8_t* buf = valueToBuffer(*s, size);
  TMsgParams m;
  m.kind = mkRequestSetValue;
  m.param1 = setterID;
  m.text1 = s->szDDML;
  m.value = buf;
  m.valueSize = static_cast<uint32_t>(size);
  return link.build(m, msg);
}

void TCropwellInstance::sendReqSetValue(int setterID, const TTypedValue& value) {
  if (traceLog.DoTrace()) traceLine("sendReqSetValue: Local property ID  [" + num(setterID) + "] ");
  void* msg = nullptr;
  buildReqSetValue(setterID, value, msg);
  link.send(msg);
}

void TCropwellInstance::sendTerminateSim() {
  TMsgParams m;
  m.kind = mkTerminateSim;
  link.pass(m);
}

// ---------------------------------------------------------------------------------------------
// Handlers

void TCropwellInstance::sendHandlerError(const std::string& what, const std::string& suffix) {
  ++FHandlerFailures;
  sendError(what + CRLF + suffix, true);
}

void TCropwellInstance::initFromText(const std::string& initText) {
  TSDMLValue value(initText, "");
  const int id = propertyIndex(value.name());
  if (initDefProperty(id, value)) return;
  FInitText = initText;
  try {
    initProperty(id, value);
  } catch (...) {
    FInitText = {};
    throw;
  }
  FInitText = {};
  if (traceLog.DoTrace()) traceLine("Init " + value.name());
}

std::string TCropwellInstance::initValueText() const {
  if (FInitText.empty()) return {};
  TXMLParser parser(FInitText);
  return parser.rootNode() ? TXMLParser::getText(parser.firstElementChild(parser.rootNode(), "val"))
                           : std::string();
}

void TCropwellInstance::initialiseStage1(uint32_t msgFrom, uint32_t msgTo, const std::string& sFQN,
                                         const std::string& sInitData) {
  if (traceLog.DoTrace()) traceLine("Starting Init1");
  FMyID = msgTo;
  FParentID = msgFrom;
  FName = sFQN;
  std::unique_ptr<TCompParser> parser;
  if (!sInitData.empty()) {
    parser = std::make_unique<TCompParser>(sInitData, sFQN);
    FActive = parser->isActive();
  }
  if (traceLog.DoTrace()) traceLine("Initialising properties");
  const int count = parser ? parser->initCount() : 0;
  for (int i = 1; i <= count; ++i) initFromText(parser->initText(i));
  for (size_t i = 0; i < driverList.size(); ++i)
    if (const auto& d = driverList[i]) {
      if (traceLog.DoTrace())
        traceLine("Registering Driver [" + num(static_cast<long long>(i)) + "] " + d->name());
      registerEntity(d->name(), d->szDDML, static_cast<int>(i), ekDriver, d->iSourceID, false,
                     false);
    }
  for (size_t i = 0; i < propertyList.size(); ++i)
    if (const auto& p = propertyList[i]; p && (p->bRead || p->bWrite))
      registerProperty(*p, static_cast<int>(i));
  for (size_t i = 0; i < setPropertyList.size(); ++i)
    if (const auto& s = setPropertyList[i]) {
      if (traceLog.DoTrace())
        traceLine("Registering Setter [" + num(static_cast<long long>(i)) + "] " + s->name());
      // Registered under the destination's name, as a live registration is: the engine routes by
      // it.
      registerEntity(s->destName, s->szDDML, static_cast<int>(i), ekSetter, s->destCompID, false,
                     false);
    }
  for (size_t i = 0; i < eventList.size(); ++i)
    if (const auto& e = eventList[i]) {
      if (traceLog.DoTrace())
        traceLine("Registering Event [" + num(static_cast<long long>(i)) + "] " + e->name());
      registerEntity(e->name(), e->szDDML, static_cast<int>(i), e->iKind, e->iDestID, false, false);
    }
  bRegisterNow = true;
}

void TCropwellInstance::doInitialise(uint32_t msgFrom, uint32_t msgTo, int iStage,
                                     const std::string& sFQN, const std::string& sInitData) {
  if (iStage == 1) {
    FInit1Error.clear();
    try {
      initialiseStage1(msgFrom, msgTo, sFQN, sInitData);
      Initialise(1);
    } catch (const std::exception& e) {
      std::printf("%s Error in doInitialise(1): %s\n", sFQN.c_str(), e.what());
      std::fflush(stdout);
      FInit1Error = e.what();
      if (FInit1Error.empty()) FInit1Error = "Unknown error";
    }
    return;
  }
  if (!FInit1Error.empty()) {
    sendHandlerError(FInit1Error, "Error in doInitialise() at stage 1");
    return;
  }
  try {
    Initialise(iStage);
  } catch (const std::exception& e) {
    std::printf("%s Error in doInitialise(2): %s\n", sFQN.c_str(), e.what());
    std::fflush(stdout);
    sendHandlerError(e.what(), "Error in doInitialise() at stage " + num(iStage));
  }
}

void TCropwellInstance::doEvent(uint32_t msgFrom, uint32_t iPublBy, int iEventID, uint32_t iMsgID,
                                bool requiresAck, TTypeText sPrmDDML, const uint8_t* prmData,
                                std::size_t iPrmSize) {
  deliverEvent(msgFrom, iPublBy, iEventID, iMsgID, requiresAck, sPrmDDML, prmData, iPrmSize);
}

void TCropwellInstance::unknownEvent(int iEventID) {
  throw ComponentError("No event registered for " + num(iEventID));
}

void TCropwellInstance::incompatibleEvent(const TEventInfo& e) {
  throw ComponentError("Type of value passed for subscribed event " + e.name() +
                       " is incompatible");
}

void TCropwellInstance::traceEvent(const TEventInfo& e, int iEventID, uint32_t iPublBy,
                                   TTypeText sPrmDDML) {
  traceLine("doEvent: [" + num(iEventID) + "] " + e.name() + " published by " + num(iPublBy) +
            " " + std::string(sPrmDDML.view()));
}

void TCropwellInstance::eventFailed(const char* what, int iEventID, const TEventInfo* e) {
  sendHandlerError(what, std::string("Error in doEvent()") + CRLF + "Event: " + num(iEventID) +
                             ": " + (e ? e->name() : ""));
}

void TCropwellInstance::doQueryProperty(int iPropertyID, uint32_t requestedByID,
                                        uint32_t queryMsgID, uint32_t replyTo) {
  queryProperty(iPropertyID, requestedByID, queryMsgID, replyTo);
}

void TCropwellInstance::unreadableProperty(int iPropertyID, const TPropertyInfo* p) {
  if (!p)
    throw ComponentError("Attempt to read undefined property (ID: " + num(iPropertyID) + ")");
  throw ComponentError("Attempt to read write-only property \"" + p->name() + "\"");
}

void TCropwellInstance::handlerFailed(const char* what, const char* suffix, long long id) {
  sendHandlerError(what, suffix + num(id));
}

void TCropwellInstance::driverSetFailed(const char* what, int iDriverID) {
  handlerFailed(what, "Error in doSetDriver()\r\nProperty: ", iDriverID);
}

void TCropwellInstance::writeStateProperty(uint32_t iReqMsgID, uint32_t iReplyTo,
                                           const std::string& szDDML, const uint8_t* valPtr,
                                           std::size_t valSize) {
  TDDMLValue incoming(szDDML, "");
  incoming.setData(valPtr, valSize);
  TCompParser parser(incoming.asString(), FName);
  for (int i = 1; i <= parser.initCount(); ++i) initFromText(parser.initText(i));
  if (!FSystem) {
    sendSetValueReply(iReqMsgID, iReplyTo, true);
    return;
  }
  TTrunkMsg& trunk = msgDirector.addMsgTrunk(iReplyTo, iReqMsgID, TRUNK_WRITE, PROP_STATE, 0);
  std::vector<void*> requests;
  for (XMLNode node = parser.firstChildCompNode(); node; node = parser.nextSiblingCompNode()) {
    const std::string elementName = TCompParser::getCompName(node);
    std::string childName;
    bool held = false;
    for (int index = 0; link.childComp(index, childName) != 0; ++index)
      if (childName == elementName) {
        held = true;
        break;
      }
    if (!held) continue;
    const std::string setterName = childName + ".state";
    int setterID = -1;
    if (!findSetterProperty(setterName, setterID)) {
      setterID = static_cast<int>(setPropertyList.size());
      addSetterProperty(setterName, setterID, setterName, 0, "", false, "string");
    }
    TSetterProperty* setter = getSetterInfo(setterID);
    if (!setter) throw ComponentError("Cannot add the setter " + setterName);
    setter->setValue(TXMLParser::getNodeCode(node));
    void* msg = nullptr;
    buildReqSetValue(setterID, *setter, msg);
    msgDirector.addMsgBranch(trunk, FMyID, static_cast<uint32_t>(setterID));
    requests.push_back(msg);
  }
  if (requests.empty()) {
    msgDirector.removeTrunk(iReplyTo, iReqMsgID);
    sendSetValueReply(iReqMsgID, iReplyTo, true);
    return;
  }
  for (void* msg : requests) link.send(msg);
}

void TCropwellInstance::doResetProperty(uint32_t iReqMsgID, uint32_t iReplyTo, int iPropertyID,
                                        const std::string& szDDML, const uint8_t* valPtr,
                                        std::size_t valSize) {
  try {
    TPropertyInfo* p = getPropertyInfo(iPropertyID);
    if (!p)
      throw ComponentError("Attempt to write to undefined property (ID: " + num(iPropertyID) + ")");
    if (iPropertyID == PROP_STATE) {
      writeStateProperty(iReqMsgID, iReplyTo, szDDML, valPtr, valSize);
      return;
    }
    if (!p->bWrite)
      throw ComponentError("Attempt to write to read-only property \"" + p->name() + "\"");
    auto it = resetList.find(iPropertyID);
    // A writer that changes its type text is checked again.
    if (it == resetList.end() || it->second.ddml != szDDML) {
      auto value = std::make_unique<TDDMLValue>(szDDML, "");
      if (p->canAssignFrom(value.get()) == 2)
        throw ComponentError("Attempt to write value of wrong type to property \"" + p->name() +
                             "\"");
      ResetValue& kept = resetList[iPropertyID];
      kept.ddml = szDDML;
      kept.value = std::move(value);
      it = resetList.find(iPropertyID);
    }
    TDDMLValue& value = *it->second.value;
    value.setData(valPtr, valSize);
    const bool ok = writeProperty(iPropertyID, value);
    sendSetValueReply(iReqMsgID, iReplyTo, ok);
  } catch (const std::exception& e) {
    sendHandlerError(e.what(), std::string("Error in doResetProperty()") + CRLF +
                                   "Property: " + num(iPropertyID));
    sendSetValueReply(iReqMsgID, iReplyTo, false);
  }
}

void TCropwellInstance::unknownDriverSet(int driverID) {
  throw ComponentError("Cannot assign driving property " + num(driverID) + " in assignDriver()");
}

void TCropwellInstance::incompatibleDriverValue(const TDriverInfo& d) {
  throw ComponentError("Type of value passed for driving variable " + d.name() +
                       " is incompatible");
}

void TCropwellInstance::traceSetDriver(const TDriverInfo& d, int iDriverID, uint32_t iProvider,
                                       TTypeText szDDML, bool assigned) {
  if (assigned)
    traceLine("Driver [" + num(iDriverID) + "] " + d.name() + " assigned");
  else
    traceLine("doSetDriver: [" + num(iDriverID) + "] provider [" + num(iProvider) + "] " +
              d.name() + " [" + std::string(szDDML.view()) + "] ==> [" + d.szDDML + "]");
}

void TCropwellInstance::traceAssigned(const TDriverInfo& d, int iDriverID) {
  traceSetDriver(d, iDriverID, 0, "", true);
}

void TCropwellInstance::doSetDriver(int iDriverID, uint32_t iProvider, TTypeText szDDML,
                                    const uint8_t* valPtr, std::size_t valSize) {
  setDriverValue(iDriverID, iProvider, szDDML, valPtr, valSize);
}

void TCropwellInstance::doComplete(uint32_t iMsgID) { completeMessage(iMsgID); }

void TCropwellInstance::dropQuery(uint32_t iMsgID) {
  for (auto q = queryList.begin(); q != queryList.end(); ++q)
    if (q->iSentMsgID == iMsgID) {
      queryList.erase(q);
      break;
    }
}

void TCropwellInstance::completeOther(uint32_t iMsgID) {
  TTrunkMsg* trunk = nullptr;
  if (FSystem && msgDirector.getBranch(TRUNK_QUERY, FParentID, iMsgID, trunk) &&
      msgDirector.pruneBranch(TRUNK_QUERY, FParentID, iMsgID) == 0)
    sendSystemState(trunk->returnToCompID, trunk->inMsgID);
  if (bFatalErrorSent && iMsgID == iFatalErrorID) {
    bFatalErrorSent = false;
    sendTerminateSim();
  }
  if (checkPointTracer.count() == 0) return;  // no checkpoint under way: none to continue
  if (checkPointTracer.isCheckPointMsg(iMsgID))
    continueCheckpoint(iMsgID);
  else if (checkPointTracer.isCheckPointRestoreMsg(iMsgID))
    continueRestore(iMsgID);
}

void TCropwellInstance::checkDriverConnections(int driverID) {
  TDriverInfo* d = getDriverInfo(driverID);
  if (!d) return;
  if (d->connectionsOK()) return;
  const int n = d->iConnCount, mn = d->iMinConn, mx = d->iMaxConn;
  std::string text = FName + ": driving property " + d->name() + " ";
  if (n == 0)
    text += "is required but not present";
  else if (n < mn)
    text += "has only " + num(n) + " values, " + num(mn) + " value(s) required";
  else
    text += "is ambiguous (" + num(n) + " values present, " + "max. " + num(mx) +
            " value(s) permitted)";
  sendError(text, true);
}

void TCropwellInstance::doSetSuccess(uint32_t msgFrom, uint32_t regID, bool success) {
  try {
    TTrunkMsg* trunk = nullptr;
    if (FSystem && msgDirector.getBranch(TRUNK_WRITE, FMyID, regID, trunk)) {
      if (msgDirector.pruneBranch(TRUNK_WRITE, FMyID, regID) == 0) {
        const uint32_t replyTo = trunk->returnToCompID, reqMsgID = trunk->inMsgID;
        msgDirector.removeTrunk(replyTo, reqMsgID);
        sendSetValueReply(reqMsgID, replyTo, success);
      }
      return;
    }
    processSetSuccess(msgFrom, regID, success);
  } catch (const std::exception& e) {
    sendHandlerError(e.what(), "Error in doSetSuccess()");
  }
}

void TCropwellInstance::doInfoReturned(uint32_t iQueryMsgID, uint32_t iOwnerID, uint32_t iEntityID,
                                       int iEntityKind, const std::string& szEntityName,
                                       const std::string& szDDML) {
  try {
    auto q = std::find_if(queryList.begin(), queryList.end(), [iQueryMsgID](const TQueryStore& s) {
      return s.iSentMsgID == iQueryMsgID;
    });
    if (q == queryList.end()) {
      sendHandlerError(
          "Stored query information not found.",
          std::string("Error in doInfoReturned()") + CRLF + "Entity: " + num(iEntityID));
      return;
    }
    const std::string reqName = q->sName;
    if (traceLog.DoTrace())
      traceLine("doInfoReturned: entity [" + num(iEntityID) + "] owner [" + num(iOwnerID) + "] " +
                szEntityName + " " + szDDML);
    preProcessEntityInfo(iQueryMsgID, reqName, szEntityName, iOwnerID, iEntityID, iEntityKind,
                         szDDML);
    processEntityInfo(reqName, szEntityName, iOwnerID, iEntityID, iEntityKind, szDDML);
  } catch (const std::exception& e) {
    sendHandlerError(e.what(),
                     std::string("Error in doInfoReturned()") + CRLF + "Entity: " + num(iEntityID));
  }
}

void TCropwellInstance::doTerminate(uint32_t msgFrom, uint32_t msgID) {
  bool now = false;
  try {
    now = eventsManager.reqTerminate(msgFrom, msgID);
  } catch (const std::exception& e) {
    sendHandlerError(e.what(), "Error in doTerminate()");
    now = true;
  }
  if (!now) return;  // completed when the running event ends
  hostTerminate();
  sendComplete(msgFrom, msgID);
}

bool TCropwellInstance::executeInternalEvent(int eventID) {
  try {
    TEventInfo* e = getEventInfo(eventID);
    if (e && e->iKind == ekPublishedEvent && e->szDDML == "<type/>") {
      if (traceLog.DoTrace())
        traceLine("executeInternalEvent: [" + num(eventID) + "] " + e->name());
      if (eventsManager.isToTerminate()) return false;  // nothing runs once a terminate is pending
      const unsigned long failures = FHandlerFailures;
      doEvent(0, 0, eventID, 0, false, "<type/>", nullptr, 0);
      // A failed step was reported by the handler; a request still unanswered means the values
      // it asked for are not in place.
      const TMEvent* machine = eventsManager.getEvent(eventID);
      return FHandlerFailures == failures && !(machine && machine->isWaiting());
    }
  } catch (const std::exception&) {
  }
  sendError("Invalid attempt to generate internal event #" + num(eventID), true);
  return false;
}

}  // namespace vdn
