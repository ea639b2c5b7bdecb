// The handlers of what a component receives every step (an event, a value asked of it, a value
// it asked for, a completion), inline here so that the library's exports run them without a
// call of their own; the component base class's out-of-line handlers run the same code.
// Their failures are reported by functions apart, so that these paths keep no text of them.
#pragma once

#include "framework/cwinstance.h"

namespace vdn {

[[gnu::always_inline]] inline void TCropwellInstance::deliverEvent(
    uint32_t msgFrom, uint32_t iPublBy, int iEventID, uint32_t iMsgID, bool requiresAck,
    TTypeText sPrmDDML, const uint8_t* prmData, std::size_t iPrmSize, uint64_t typeSerial) {
  // The event's record outlives this delivery even if its handler replaces it (retireEvent).
  struct Delivery {
    TCropwellInstance& c;
    explicit Delivery(TCropwellInstance& inst) : c(inst) { ++c.FEventDepth; }
    ~Delivery() { --c.FEventDepth; }
  } delivery(*this);
  TEventInfo* e = nullptr;
  try {
    e = getEventInfo(iEventID);
    if (!e) [[unlikely]]
      unknownEvent(iEventID);
    if (eventsManager.isToTerminate()) [[unlikely]] {
      // Nothing runs once a terminate is pending, but an asked-for completion is still owed.
      if (requiresAck) sendComplete(msgFrom, iMsgID);
      return;
    }
    TTypedValue* value = e->acceptFrom(iPublBy, sPrmDDML, typeSerial);
    if (!value) [[unlikely]]
      incompatibleEvent(*e);
    // An empty block changes nothing but an array's count, as most events' (of <type/>) are.
    if (iPrmSize != 0 || value->isArray()) value->setData(prmData, iPrmSize);
    if (traceLog.DoTrace()) [[unlikely]]
      traceEvent(*e, iEventID, iPublBy, sPrmDDML);
    // Each step straight to the component's handler, as hostEventState (final) would run it.
    eventsManager.beginEventOn(e->machine, e->machineSerial, iEventID, msgFrom, iPublBy, iMsgID,
                               value, requiresAck,
                               [this](int id, int state, uint32_t publisher, TTypedValue* p) {
                                 return processEventState(id, state, publisher, p);
                               });
  } catch (const std::exception& ex) {
    eventFailed(ex.what(), iEventID, e);
  }
}

// What deliverEvent does past its checks for an event they took as usualEvent takes it.
[[gnu::always_inline]] inline void TCropwellInstance::deliverUsualEvent(
    TEventInfo& e, uint32_t msgFrom, uint32_t iPublBy, int iEventID, uint32_t iMsgID,
    bool requiresAck, const uint8_t* prmData, std::size_t iPrmSize) {
  struct Delivery {
    TCropwellInstance& c;
    explicit Delivery(TCropwellInstance& inst) : c(inst) { ++c.FEventDepth; }
    ~Delivery() { --c.FEventDepth; }
  } delivery(*this);
  // The block's copy runs nothing else: the machine is still as usualEvent found it.
  TMEvent& machine = *e.machine;
  try {
    TTypedValue& value = e.lastValue();
    if (iPrmSize != 0 || value.isArray()) value.setData(prmData, iPrmSize);
    eventsManager.beginCheckedOn(machine, msgFrom, iPublBy, iMsgID, &value, requiresAck,
                                 [this](int id, int state, uint32_t publisher, TTypedValue* p) {
                                   return processEventState(id, state, publisher, p);
                                 });
  } catch (const std::exception& ex) {
    eventFailed(ex.what(), iEventID, &e);
  }
}

[[gnu::always_inline]] inline void TCropwellInstance::readOwnProperty(int propertyID,
                                                                      uint32_t requestor,
                                                                      TPropertyInfo& info) {
  // As readFromPropertyList reads such a property: the same call, the same report.
  static_assert(FIRST_PROPERTY_ID == PROP_DRIVER_CONNECTIONS + 1);
  try {
    readProperty(propertyID, requestor, info);
  } catch (const std::exception& e) {
    readFailed(e.what(), propertyID);
  }
}

[[gnu::always_inline]] inline bool TCropwellInstance::queryPropertyBlock(int iPropertyID,
                                                                         uint32_t requestedByID,
                                                                         uint32_t queryMsgID,
                                                                         uint32_t replyTo,
                                                                         TReplyBlock& reply) {
  try {
    if (iPropertyID == PROP_STATE) [[unlikely]] {
      getStateProperty(requestedByID, queryMsgID, replyTo);
      return false;
    }
    TPropertyInfo* p = getPropertyInfo(iPropertyID);
    if (!p || !p->bRead) [[unlikely]]
      unreadableProperty(iPropertyID, p);
    if (iPropertyID >= FIRST_PROPERTY_ID) [[likely]] {
      // One held in place is not read: its block is its value.
      if (p->heldRead != FHeldReads || !p->heldBlock)
        readOwnProperty(iPropertyID, requestedByID, *p);
    } else
      readFromPropertyList(iPropertyID, requestedByID, *p);
    std::size_t size = p->heldSize;
    if (p->heldBlock) {
      reply.data = p->heldBlock;
    } else if (const uint8_t* bytes = p->scalarBytes();
               bytes && (size = fixedSizeOf(p->baseType())) != 0) [[likely]] {
      // A fixed-size scalar's bytes are its block: given in place, as a copy would read them.
      reply.data = bytes;
    } else {
      reply.data = valueToBuffer(*p, size);
    }
    reply.size = static_cast<uint32_t>(size);
    reply.typeText = p->szDDML.c_str();
    reply.asRegistered = p->bRegistered;
    return true;
  } catch (const std::exception& e) {
    handlerFailed(e.what(), "Error in doQueryProperty(). Property: ", iPropertyID);
  }
  return false;
}

// The reply is sent last, as the query's answer: nothing of the instance runs after it.
[[gnu::always_inline]] inline void TCropwellInstance::queryProperty(int iPropertyID,
                                                                    uint32_t requestedByID,
                                                                    uint32_t queryMsgID,
                                                                    uint32_t replyTo) {
  TReplyBlock reply;
  if (queryPropertyBlock(iPropertyID, requestedByID, queryMsgID, replyTo, reply))
    link.pass(mkReplyValue, replyTo, static_cast<int32_t>(queryMsgID), 0, 0, reply.typeText, "",
              reply.data, reply.size, 0);
}

[[gnu::always_inline]] inline void TCropwellInstance::setDriverValue(
    int iDriverID, uint32_t iProvider, TTypeText szDDML, const uint8_t* valPtr, std::size_t valSize,
    uint64_t typeSerial) {
  try {
    if (iProvider == FMyID && iDriverID != FCheckPointDriverID) return;
    TDriverInfo* d = getDriverInfo(iDriverID);
    if (!d) [[unlikely]]
      unknownDriverSet(iDriverID);
    if (traceLog.DoTrace()) [[unlikely]]
      traceSetDriver(*d, iDriverID, iProvider, szDDML, false);
    TTypedValue* value = d->acceptFrom(iProvider, szDDML, typeSerial);
    if (!value) [[unlikely]]
      incompatibleDriverValue(*d);
    takeDriverData(*value, valPtr, valSize);
    ++d->iConnCount;
    assignDriver(iDriverID, iProvider, *value);
    if (traceLog.DoTrace()) [[unlikely]]
      traceSetDriver(*d, iDriverID, iProvider, szDDML, true);
  } catch (const std::exception& e) {
    driverSetFailed(e.what(), iDriverID);
  }
}

// Every check is made before anything is changed; past them only what setDriverValue does,
// with the same failures. Nothing but the driver, its ID and the instance is kept past
// assignDriver: the line of tracing it turned on names only those.
template <bool bySerial>
[[gnu::always_inline]] inline bool TCropwellInstance::setDriverDouble(
    int iDriverID, uint32_t iProvider, TTypeText szDDML, const uint8_t* valPtr, std::size_t valSize,
    uint64_t typeSerial) {
  if (iProvider == FMyID || traceLog.DoTrace()) [[unlikely]]
    return false;
  TDriverInfo* d = getDriverInfo(iDriverID);
  if (!d) [[unlikely]]
    return false;
  TTypedValue* value;
  if constexpr (bySerial) {
    if (!d->lastSerialIs(iProvider, typeSerial)) [[unlikely]]
      return false;
    value = &d->lastValue();
  } else {
    value = d->acceptAsBefore(iProvider, szDDML, typeSerial);
    if (!value) [[unlikely]]
      return false;
  }
  if (value->baseType() != btyDouble || !value->scalarBytes() || !valPtr ||
      valSize < sizeof(double)) [[unlikely]]
    return false;
  double bits;
  std::memcpy(&bits, valPtr, sizeof bits);
  value->setValue(bits);
  ++d->iConnCount;
  try {
    assignDriver(iDriverID, iProvider, *value);
    if (traceLog.DoTrace()) [[unlikely]]
      traceAssigned(*d, iDriverID);
  } catch (const std::exception& e) {
    driverSetFailed(e.what(), iDriverID);
  }
  return true;
}

[[gnu::always_inline]] inline void TCropwellInstance::completeMessage(uint32_t iMsgID) {
  try {
    // Requests an event listed with the events manager itself (queries, a component's own).
    eventsManager.completeRequest(iMsgID);
    // A plain loop over these few open requests: the library's unrolled search costs more than
    // it saves on lists of one or two.
    int driverID = -1;
    if (iMsgID == 0) [[unlikely]]
      driverID = completeUnnumbered();
    else
      for (std::size_t k = driverRequests.size(); k-- > 0;)
        if (driverRequests[k].msgID == iMsgID) {
          driverID = driverRequests[k].driverID;
          driverRequests[k] = driverRequests.back();
          driverRequests.pop_back();
          break;
        }
    if (!queryList.empty()) [[unlikely]]
      dropQuery(iMsgID);
    if (TDriverInfo* d = getDriverInfo(driverID);
        d && d->bRequestActive && d->iRequestMsg == iMsgID) {
      d->bRequestActive = false;
      if (!d->connectionsOK()) checkDriverConnections(driverID);
    }
    // A system component's forwarded queries, a fatal error's publication and checkpoints.
    if (FSystem || bFatalErrorSent || checkPointTracer.count() != 0) [[unlikely]]
      completeOther(iMsgID);
  } catch (const std::exception& e) {
    handlerFailed(e.what(), "Error in doComplete()\r\nMsg ID: ", iMsgID);
  }
}

}  // namespace vdn
