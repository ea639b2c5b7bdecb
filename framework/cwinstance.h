// The base class of every component: its registrations (properties, drivers, setters, events),
// the messages it sends through the wrapper library, the handlers of what the engine delivers,
// and its description.
#pragma once

#include "core/componentabi.h"
#include "core/ddmlvalue.h"
#include "core/initvalue.h"
#include "core/typeval.h"
#include "framework/checkpoint.h"
#include "framework/comptrace.h"
#include "framework/eventsm.h"
#include "framework/messages.h"
#include "framework/msgdirector.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vdn {

// Raised by the framework's checks; the handlers turn it (and any other exception) into a fatal
// error message.
class ComponentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A type text as the engine delivers it: a NUL-ended text is measured only where its length is
// needed, so that the usual exact match with the text kept from before is one pass. A null
// text is the empty one, taken so only where it is read: a value matched by its type's serial
// never reads it.
class TTypeText {
 public:
  TTypeText(const char* s) : FData(s), FSize(UNMEASURED) {}
  TTypeText(std::string_view v) : FData(v.data()), FSize(v.size()) {}
  TTypeText(const std::string& s) : FData(s.data()), FSize(s.size()) {}
  std::string_view view() const {
    if (FSize != UNMEASURED) return std::string_view(FData, FSize);
    return FData ? std::string_view(FData) : std::string_view();
  }
  // Exactly the text t (which may hold NULs; a NUL-ended text holds none).
  bool equals(const std::string& t, bool tHoldsNul) const {
    if (FSize != UNMEASURED) return std::string_view(FData, FSize) == t;
    return !tHoldsNul && std::strcmp(t.c_str(), FData ? FData : "") == 0;
  }

 private:
  static constexpr std::size_t UNMEASURED = static_cast<std::size_t>(-1);
  const char* FData;
  std::size_t FSize;
};

// A value reply not sent but given back to the engine: where its type text and value are.
struct TReplyBlock {
  const char* typeText = "";
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  bool asRegistered = false;  // typeText is the one the property was last registered with
};

// A registration whose value arrives from other components: one value per source, each of the
// source's own type when that type needs a conversion.
class TSourcedInfo : public TDDMLValue {
 public:
  TSourcedInfo(std::string_view typeText);

  // Whether a value of the passed type from iSource can be taken. Each source is examined once
  // per type text; a source that changes its type text is examined again.
  bool checkCompatibility(uint32_t iSource, std::string_view szPassedDDML);
  // The value that receives the source's data: this info itself, or a value of its own type.
  TTypedValue* sourceValue(uint32_t iSource);
  // Both at once: the value that takes a value of the passed type from iSource, or null when
  // that type cannot be taken. Inline for the usual case, the source and type text of the value
  // before. typeSerial: the engine's serial of the passed text (0: none), which stands for the
  // text the source's value last came with when it came with the same serial.
  [[gnu::always_inline]] TTypedValue* acceptFrom(uint32_t iSource, TTypeText szPassedDDML,
                                                 uint64_t typeSerial = 0) {
    if (TTypedValue* value = acceptAsBefore(iSource, szPassedDDML, typeSerial)) [[likely]]
      return value;
    return acceptOther(iSource, szPassedDDML.view(), typeSerial);
  }
  // acceptFrom's usual case alone: null, having changed nothing, for a value of another source
  // or type than the one before.
  [[gnu::always_inline]] TTypedValue* acceptAsBefore(uint32_t iSource, TTypeText szPassedDDML,
                                                     uint64_t typeSerial) {
    if (TTypedValue* value = acceptBySerial(iSource, typeSerial)) [[likely]]
      return value;
    if (FLast && FLastID == iSource && szPassedDDML.equals(FLast->ddml, FLast->holdsNul)) {
      // FLast->serial is FLastSerial already: only a new serial changes either.
      if (FLastSerial != typeSerial) [[unlikely]] {
        FLast->serial = FLastSerial = typeSerial;
        keepLean();
      }
      return FLastValue;
    }
    return nullptr;
  }
  // The same for a value matched by its serial alone (0: none), with its serial kept beside the
  // record's: no load of the record itself.
  [[gnu::always_inline]] TTypedValue* acceptBySerial(uint32_t iSource, uint64_t typeSerial) const {
    return lastSerialIs(iSource, typeSerial) ? FLastValue : nullptr;
  }
  // Whether acceptBySerial takes such a value; lastValue() then takes its data (never null).
  bool lastSerialIs(uint32_t iSource, uint64_t typeSerial) const {
    return typeSerial != 0 && FLastSerial == typeSerial && FLastID == iSource;
  }
  TTypedValue& lastValue() const { return *FLastValue; }
  // For the requester's lean entry: whether lastSerialIs takes the value and its value is still
  // the double it was when the source was last matched, whose bytes leanBytes() then are. One
  // test of the shape count stands for the value's layout checks: FLeanShape is 0, a count no
  // value has, unless the value was such a double of a serial (FLastValue is never null).
  bool leanMatches(uint32_t iSource, uint64_t typeSerial) const {
    return FLastSerial == typeSerial && FLastID == iSource &&
           FLastValue->shapeCount() == FLeanShape;
  }
  uint8_t* leanBytes() const { return FLeanDouble; }
  // Keeps the value's double bytes and shape count for leanMatches, or none; called wherever the
  // source last matched, its serial or its value change, and by a take that finds them unkept.
  void keepLean();

  const std::string szDDML;

 private:
  // acceptFrom for a value of another source or type than the one before.
  [[gnu::noinline]] TTypedValue* acceptOther(uint32_t iSource, std::string_view szPassedDDML,
                                             uint64_t typeSerial);

  struct Source {
    std::string ddml;
    bool holdsNul = false;  // a NUL-ended text never equals it
    uint64_t serial = 0;    // the engine's serial ddml came with last (0: none)
    std::unique_ptr<TDDMLValue> own;  // null: the info itself takes the data
  };
  std::map<uint32_t, Source> SourceValues;
  // The source last examined: a value usually comes from the same source as the one before.
  // Its serial and the value that takes its data are kept here too (0 and the info itself
  // without one), set with it by setLast, so that a value matched by its serial is taken with no
  // other load.
  void setLast(Source* source, uint32_t iSource);
  Source* FLast = nullptr;
  uint32_t FLastID = 0;
  uint64_t FLastSerial = 0;
  TTypedValue* FLastValue = this;
  uint64_t FLeanShape = 0;
  uint8_t* FLeanDouble = nullptr;
};

class TDriverInfo : public TSourcedInfo {
 public:
  using TSourcedInfo::TSourcedInfo;
  // Each pair side by side, first in the record, so that a batch of requests looks at each
  // with one compare (see requestManyInOneCall and settlePlain).
  int iMinConn = 1;
  int iMaxConn = 1;  // -1: no maximum
  // The open request's ID while bRequestActive (0: not known yet); nothing reads it otherwise.
  uint32_t iRequestMsg = 0;
  int iConnCount = 0;
  bool bRequestActive = false;
  uint32_t iSourceID = 0;
  std::string szDescr;
  std::string szDescription;
  // The values the last request brought are as many as the driver allows.
  bool connectionsOK() const {
    return iMinConn <= iConnCount && (iMaxConn == -1 || iConnCount <= iMaxConn);
  }
};

class TPropertyInfo : public TInitValue {
 public:
  explicit TPropertyInfo(std::string_view typeText);
  const std::string szDDML;
  bool bRead = false;
  bool bWrite = false;
  bool bInit = false;
  std::string szDescr;
  std::string szDescription;
  // The value's block as the component keeps it beside the value, sent in place of one made
  // from the value; null: the block is made from the value. A component that sets it keeps it
  // true to the value.
  const uint8_t* heldBlock = nullptr;
  uint32_t heldSize = 0;
  // The engine was given szDDML as this property's type (registerProperty).
  bool bRegistered = false;
  // Set to the instance's heldReads() by a component whose held block stays the value's until
  // it calls dropHeldReads(): a query meanwhile is answered from the block without a read.
  uint64_t heldRead = 0;
  // That answer as onQueryHeld gives it, filled at each such query.
  VdnHeldReply heldReply{};
};

class TSetterProperty : public TDDMLValue {
 public:
  explicit TSetterProperty(std::string_view typeText);
  const std::string szDDML;
  std::string destName;
  uint32_t destCompID = 0;
  uint32_t regID = 0;
};

class TEventInfo : public TSourcedInfo {
 public:
  using TSourcedInfo::TSourcedInfo;
  uint32_t iDestID = 0;
  int iKind = ekPublishedEvent;
  std::string szDDMLTypeName;
  std::string szDescr;
  std::string szDescription;
  // The value's block as the component keeps it beside the value, sent in place of one made
  // from the value; null: the block is made from the value. A component that sets it keeps it
  // true to the value.
  const uint8_t* heldBlock = nullptr;
  uint32_t heldSize = 0;
  // The engine's registration of this event as published is of szDDML: the latest one sent
  // under its ID (registerEntity), not withdrawn since.
  bool bRegistered = false;
  // The events manager's machine of this event, kept so that a delivery need not look it up;
  // it stands while the manager's registrations are still machineSerial.
  TMEvent* machine = nullptr;
  uint32_t machineSerial = 0;
};

struct TQueryStore {
  uint32_t iSentMsgID = 0;
  std::string sName;
};

// A child asked for its state in the current forwarded query, and the driver that receives it.
struct TIDSpec {
  uint32_t compID = 0;
  int itemID = 0;
  std::string name;
};

// Environment variable naming the run's log folder, where checkpoints are written; the engine
// or runner sets it before the run's components are created.
inline constexpr const char* RUN_LOG_DIR_VARIABLE = "VDN_RUN_LOG_DIR";

// Markers of "not given" for the limit setters.
inline constexpr double NO_DOUBLE_LIMIT = -9.9999E+307;
inline constexpr int NO_INTEGER_LIMIT = -2147483647;

class TCropwellInstance : private TEventHost {
 public:
  // Standard property IDs; components number their own from 9, their events from 1.
  enum : int {
    PROP_NAME = 0,
    PROP_TYPE,
    PROP_VERSION,
    PROP_AUTHOR,
    PROP_ACTIVE,
    PROP_STATE,
    PROP_PUBLISHED_EVENTS,
    PROP_SUBSCRIBED_EVENTS,
    PROP_DRIVER_CONNECTIONS,
    FIRST_PROPERTY_ID = 9,
    ERROR_EVENT_ID = 0
  };

  // Registers the standard properties and event 0 and binds the wrapper library. A failure is
  // written to the standard output and leaves an instance without callbacks.
  TCropwellInstance(void* pWrap, std::string sType, std::string sVersion, std::string sAuthor);
  ~TCropwellInstance() override;
  TCropwellInstance(const TCropwellInstance&) = delete;
  TCropwellInstance& operator=(const TCropwellInstance&) = delete;

  const std::string& name() const { return FName; }
  const std::string& modelType() const { return FType; }
  const std::string& author() const { return FAuthor; }
  const std::string& version() const { return FVersion; }
  bool isActive() const { return FActive; }
  uint32_t myID() const { return FMyID; }
  uint32_t parentID() const { return FParentID; }
  bool isSystem() const { return FSystem; }
  bool hasWrapper() const { return link.isBound(); }
  // Path of the component library holding this code.
  const std::string& modulePath() const { return FModulePathName; }
  TTraceLog& trace() { return traceLog; }
  TEventsManager& events() { return eventsManager; }

  // ---- virtual operations a component may replace ----------------------------------------
  virtual void doDelete(uint32_t msgFrom, uint32_t msgID);
  virtual void processSetSuccess(uint32_t msgFrom, uint32_t regID, bool success);
  virtual void storeCheckpoint(int driverID);
  virtual void Initialise(int iStage);
  virtual void doCommence(uint32_t msgID);
  virtual void doResume(uint32_t msgID);
  virtual void doPause(uint32_t msgFrom, uint32_t msgID);
  virtual void Terminate();
  virtual void assignDriver(int driverID, uint32_t provider, TTypedValue& value);
  // ID -1 for an init value that names no property.
  virtual void initProperty(int propertyID, TTypedValue& value);
  virtual bool initDefProperty(int propertyID, TTypedValue& value);
  // The standard properties' values, else readProperty's. Not virtual: components answer in
  // readProperty, which a query of a component's own property calls directly.
  void readFromPropertyList(int propertyID, uint32_t requestor, TPropertyInfo& info);
  virtual void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info);
  virtual void getStateProperty(uint32_t requestedByID, uint32_t queryMsgID, uint32_t replyTo);
  virtual bool writeProperty(int propertyID, TTypedValue& value);
  virtual int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params);
  virtual void preProcessEntityInfo(uint32_t queryMsgID, const std::string& reqName,
                                    const std::string& returnName, uint32_t ownerID,
                                    uint32_t entityID, int kind, const std::string& DDML);
  virtual void processEntityInfo(const std::string& reqName, const std::string& returnName,
                                 uint32_t ownerID, uint32_t entityID, int kind,
                                 const std::string& DDML);

  // ---- registration ------------------------------------------------------------------------
  // A property neither readable nor writeable is an init value only: it is kept, described and
  // initialised, but never registered with the engine.
  void addProperty(const std::string& sName, int iRegID, bool bRead, bool bWrite, bool bInit,
                   const std::string& sUnits, bool bArray, const std::string& sType,
                   const std::string& sDescr, const std::string& sDescription);
  void addDriver(const std::string& sName, int iRegID, int iMinConn, int iMaxConn,
                 const std::string& sUnits, bool bArray, const std::string& sType,
                 const std::string& sDescr, const std::string& sDescription, uint32_t iSourceID);
  void addSetterProperty(const std::string& sName, int iRegID, const std::string& sDestName,
                         uint32_t iDestCompID, const std::string& sUnits, bool bArray,
                         const std::string& sType);
  void addEvent(const std::string& sName, int iRegID, int iKind, const std::string& sType,
                const std::string& sDescr, const std::string& sDescription, uint32_t iDestID);
  void defineEventState(int iRegID, int iState, int iType);
  void defineEventTransition(int iRegID, int iState, int iResult, int iTo);
  void deleteDriver(int driverID);
  void clearDrivers();
  void clearEvents();

  // ---- look-ups ------------------------------------------------------------------------------
  int propertyIndex(std::string_view sName) const;
  bool findDriver(std::string_view sName, int& driverID) const;
  bool findSetterProperty(std::string_view sName, int& setterID) const;
  // Inline: every message handled looks one or two of these up. Null for an unknown ID.
  TPropertyInfo* getPropertyInfo(int propertyID) const { return listEntry(propertyList, propertyID); }
  TDriverInfo* getDriverInfo(int driverID) const { return listEntry(driverList, driverID); }
  TSetterProperty* getSetterInfo(int setterID) const { return listEntry(setPropertyList, setterID); }
  TEventInfo* getEventInfo(int eventID) const { return listEntry(eventList, eventID); }
  int nextEntityID(int kind) const;
  void setDoubleLimits(int propertyID, double dDefault, double dMin, double dMax);
  void setIntegerLimits(int propertyID, int iDefault, int iMin, int iMax);
  void setPropertyDefault(int propertyID, double dDefault);
  // The mark of properties held in place (TPropertyInfo::heldRead), and its end: a component
  // drops them whenever what such a property shows may have changed.
  // It moves whenever a held property's answer (its block's address or size, its type text,
  // readability or registration, its record) may change, and never goes back: an answer given
  // while it has a value stands while it keeps it (onQueryHeldStanding).
  uint64_t heldReads() const { return FHeldReads; }
  const uint64_t* heldReadsCount() const { return &FHeldReads; }
  void dropHeldReads() { ++FHeldReads; }
  // The component's own readable property of that ID when it is held in place, so that a query
  // of it is answered from its block alone; null for any other. Inline: every query asks it.
  TPropertyInfo* heldProperty(int propertyID) const {
    TPropertyInfo* p = getPropertyInfo(propertyID);
    return propertyID >= FIRST_PROPERTY_ID && p && p->bRead && p->heldRead == FHeldReads &&
                   p->heldBlock
               ? p
               : nullptr;
  }

  // ---- names and scopes ---------------------------------------------------------------------
  std::string getChildName(int index);
  // The qualified name of the child with that component ID; "" when it is none of the children.
  std::string childNameOf(uint32_t compID);
  static std::string unqualifiedName(std::string_view sName);
  static std::string ownerName(std::string_view sName);
  static bool isInScope(std::string_view scope, std::string_view sName);
  static void scopeDistance(std::string_view from, std::string_view to, int& up, int& down);
  void keepNearest(std::vector<std::string>& names) const;
  // The run has been asked to end (an interrupt or a stop request): long work may stop early.
  bool runEnding() const { return link.runEnding(); }

  // ---- messages sent -----------------------------------------------------------------------
  void sendError(const std::string& text, bool fatal);
  // Inline: the end of nearly every event sends one.
  void sendComplete(uint32_t msgTo, uint32_t msgID) {
    link.pass(mkComplete, msgTo, static_cast<int32_t>(msgID), 0, 0, "", "", nullptr, 0, 0);
  }
  void deregisterEntity(int kind, int regID);
  uint32_t buildDriverRequest(int driverID, void*& msg);
  void sendDriverRequest(int driverID, int eventID);
  // The same for each driver in turn, in as few calls as the wrapper allows: the same requests,
  // values, completions and messages as sendDriverRequest sent for each, except that the drivers
  // sent in one call are marked as asked for together, before the first of them is sent.
  void sendDriverRequests(std::span<const int> driverIDs, int eventID);
  void sendPauseSim(bool pause);
  void sendPublishEvent(int eventID, bool ack);
  // Publishes each event in turn as sendPublishEvent(id, false) would, in as few calls as the
  // wrapper allows: those of blocks held beside their values go together, as held at the call.
  void sendPublishEvents(std::span<const int> eventIDs);
  // For a component whose handling of each later step of the engine's step event, which it
  // handles through subscriptionID, is only sendPublishEvents(eventIDs) with the blocks held now:
  // hands those publications to the engine, where the wrapper allows it, to be made there in
  // place of delivering the step while it would go plainly. True when taken.
  bool handOverStepPublications(int subscriptionID, std::span<const int> eventIDs);
  // Takes them back: every step is delivered again.
  void withdrawStepPublications(int subscriptionID);
  // Asked before a publication's value is made: true when a publication of eventID asking no
  // completion would be given to nobody and has been taken as sent, so that nothing is to be
  // made or sent. clock: the start of the time step record (16 bytes or more), for the time
  // step. A traced instance and the error event always send theirs. Inline: asked every step.
  bool publicationUnheard(int eventID, const void* clock = nullptr, uint32_t clockSize = 0) {
    return link.givesUpUnheard() && eventID != ERROR_EVENT_ID && !traceLog.DoTrace() &&
           link.publishUnheard(eventID, clock, clockSize);
  }
  void sendQueryInfo(const std::string& sName, int kind, int eventID);
  void registerEntity(const std::string& sName, const std::string& typeText, int regID, int kind,
                      uint32_t otherID, bool bRead, bool bWrite, bool toAck = false);
  void sendSetValueReply(uint32_t reqMsgID, uint32_t replyTo, bool success);
  // Passed at once: the reply is delivered while its text and data are still here, so the
  // engine need not copy them. Inline: every value asked of a component sends one.
  void sendReplyValue(uint32_t queryMsgID, uint32_t replyTo, const std::string& typeText,
                      const uint8_t* data, std::size_t size) {
    link.pass(mkReplyValue, replyTo, static_cast<int32_t>(queryMsgID), 0, 0, typeText.c_str(), "",
              data, static_cast<uint32_t>(size), 0);
  }
  uint32_t buildReqSetValue(int setterID, const TTypedValue& value, void*& msg);
  void sendReqSetValue(int setterID, const TTypedValue& value);
  void sendTerminateSim();
  // The state of a system component with the states gathered from its children.
  void sendSystemState(uint32_t replyTo, uint32_t queryMsgID);

  // ---- checkpoints ---------------------------------------------------------------------------
  // Pause the simulation (a kind 17 message built with toAck 1, whose completion the engine
  // reports) and read the text value of the named property into storeCheckpoint, or write
  // value into it; the simulation resumes when the exchange ends. Returns the pause's ID.
  uint32_t startCheckpoint(const std::string& propertyName);
  uint32_t startRestore(const std::string& propertyName, const std::string& value);
  void continueCheckpoint(uint32_t msgID);
  void continueRestore(uint32_t msgID);
  TCheckPointTracer& checkpoints() { return checkPointTracer; }
  // The file storeCheckpoint writes: one per component, in the run's log folder (the folder
  // named by VDN_RUN_LOG_DIR, else the temp folder, which is then said on the standard output).
  std::string checkpointLogPath() const;

  // ---- handlers of delivered messages (each reports its own failures) ---------------------
  void doInitialise(uint32_t msgFrom, uint32_t msgTo, int iStage, const std::string& sFQN,
                    const std::string& sInitData);
  void doEvent(uint32_t msgFrom, uint32_t iPublBy, int iEventID, uint32_t iMsgID, bool requiresAck,
               TTypeText sPrmDDML, const uint8_t* prmData, std::size_t iPrmSize);
  void doQueryProperty(int iPropertyID, uint32_t requestedByID, uint32_t queryMsgID,
                       uint32_t replyTo);
  void doResetProperty(uint32_t iReqMsgID, uint32_t iReplyTo, int iPropertyID,
                       const std::string& szDDML, const uint8_t* valPtr, std::size_t valSize);
  void doSetDriver(int iDriverID, uint32_t iProvider, TTypeText szDDML,
                   const uint8_t* valPtr, std::size_t valSize);
  void doComplete(uint32_t iMsgID);
  // The same four, inline where framework/cwinstancesteps.h is included (the library's exports).
  // typeSerial: as TSourcedInfo::acceptFrom takes it.
  void deliverEvent(uint32_t msgFrom, uint32_t iPublBy, int iEventID, uint32_t iMsgID,
                    bool requiresAck, TTypeText sPrmDDML, const uint8_t* prmData,
                    std::size_t iPrmSize, uint64_t typeSerial = 0);
  // deliverEvent's usual case apart, untraced and with no terminate pending: the event known,
  // its value from the source and of the type of the one before, matched by its serial, and its
  // machine the manager's, idle. Null, having changed nothing, for any other delivery
  // (deliverEvent then takes it).
  TEventInfo* usualEvent(int iEventID, uint32_t iPublBy, uint64_t typeSerial) const {
    TEventInfo* e = getEventInfo(iEventID);
    return e && !eventsManager.isToTerminate() && !traceLog.DoTrace() &&
                   e->lastSerialIs(iPublBy, typeSerial) &&
                   eventsManager.beginsOn(e->machine, e->machineSerial)
               ? e
               : nullptr;
  }
  // Delivers as deliverEvent does an event usualEvent gave, nothing having run since.
  void deliverUsualEvent(TEventInfo& e, uint32_t msgFrom, uint32_t iPublBy, int iEventID,
                         uint32_t iMsgID, bool requiresAck, const uint8_t* prmData,
                         std::size_t iPrmSize);
  void queryProperty(int iPropertyID, uint32_t requestedByID, uint32_t queryMsgID,
                     uint32_t replyTo);
  // The same with the value reply it would send given back instead; false when the query was
  // answered otherwise (the state property's replies, a failure reported).
  bool queryPropertyBlock(int iPropertyID, uint32_t requestedByID, uint32_t queryMsgID,
                          uint32_t replyTo, TReplyBlock& reply);
  // typeSerial: as TSourcedInfo::acceptFrom takes it.
  void setDriverValue(int iDriverID, uint32_t iProvider, TTypeText szDDML, const uint8_t* valPtr,
                      std::size_t valSize, uint64_t typeSerial = 0);
  // setDriverValue's usual case, untraced, apart: a double from the source and of the type of
  // the driver's value before, matched by its serial alone (bySerial) or by its serial or text.
  // False, having done nothing, for any other value (setDriverValue then takes it); true once
  // taken as setDriverValue takes it.
  template <bool bySerial>
  bool setDriverDouble(int iDriverID, uint32_t iProvider, TTypeText szDDML, const uint8_t* valPtr,
                       std::size_t valSize, uint64_t typeSerial);
  // setDriverDouble<true>'s value, as the lean entry takes it: matched by TSourcedInfo::
  // leanMatches alone. False, having done nothing, for any other.
  bool takeLeanDouble(uint32_t iDriverID, uint32_t iProvider, const void* valPtr,
                      uint32_t valSize, uint64_t typeSerial);
  void completeMessage(uint32_t iMsgID);
  void checkDriverConnections(int driverID);
  void doSetSuccess(uint32_t msgFrom, uint32_t regID, bool success);
  void doInfoReturned(uint32_t iQueryMsgID, uint32_t iOwnerID, uint32_t iEntityID, int iEntityKind,
                      const std::string& szEntityName, const std::string& szDDML);
  void doTerminate(uint32_t msgFrom, uint32_t msgID);
  // Runs a registered published event of type "<type/>" here, as if the engine had delivered it.
  // True when the event ran to its end within the call: false when it failed (already reported)
  // or a request it sent is still unanswered, so that a property read relying on it can fail
  // instead of answering with values not yet filled.
  bool executeInternalEvent(int eventID);

  // ---- description --------------------------------------------------------------------------
  std::string description();
  std::string description(std::string& text) { return text = description(); }
  // The executable line and the init data block (CR LF line ends).
  std::string writeInitSection();

 protected:
  // The component library's own path (e.g. for a component that reads files beside it).
  void setSystem(bool isSystem) { FSystem = isSystem; }
  // While initProperty runs for a scalar init value: the text of its "val" as the document
  // wrote it, before the value's own conversion (which reads any word but "true" as false).
  std::string initValueText() const;

  std::string FInit1Error;
  int FCheckPointDriverID = -1;
  bool bRegisterNow = false;

 private:
  // TEventHost
  int hostEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) final;
  void hostSendComplete(uint32_t msgTo, uint32_t msgID) override;
  void hostStepFailed(int eventID, const std::string& eventName, const std::string& what) override;
  void hostTerminate() override;
  int hostOpenRequests(int eventID, uint32_t since) override;

  void addStandardProperty(int id, const char* name, const char* type, bool write, bool init,
                           const char* descr, const char* description);
  void registerProperty(TPropertyInfo& p, int id);
  void initialiseStage1(uint32_t msgFrom, uint32_t msgTo, const std::string& sFQN,
                        const std::string& sInitData);
  void sendHandlerError(const std::string& what, const std::string& suffix);
  void traceLine(const std::string& line);
  // The value's block in the instance's buffer. Inline for a value of fixed-size parts that fits
  // the buffer as it is, as nearly every value sent does.
  uint8_t* valueToBuffer(const TTypedValue& value, std::size_t& size) {
    uint8_t* held = FMemBuffer.data();
    size = value.getFlatData(held, FMemBuffer.size());
    return size != TTypedValue::NOT_FLAT ? held : walkToBuffer(value, size);
  }
  uint8_t* walkToBuffer(const TTypedValue& value, std::size_t& size);
  // A publication of the error event: a fatal one ends the run once it has been delivered.
  [[gnu::noinline]] void noteErrorPublication(const TEventInfo& e, uint32_t id);
  // sendPublishEvent's publication of a defined event other than in one call of its type.
  [[gnu::noinline]] void publishAsUsual(int eventID, bool ack);
  // walkToBuffer's block and size, returned in registers: its caller keeps nothing in memory.
  [[gnu::noinline]] std::pair<const uint8_t*, std::size_t> walkedBlock(const TTypedValue& value);
  uint32_t newDriverRequest(int driverID, int eventID, void*& msg);
  // sendDriverRequest through a wrapper that sends a driver request in one call; false when it
  // could not (nothing was sent).
  bool requestInOneCall(int driverID, int eventID);
  // now: the driver in driverID's place after the call (null: none).
  void requestReturned(TDriverInfo* now, int driverID, int eventID, uint32_t sent, uint32_t id,
                       bool due, bool settled);
  // The drivers from the first that go plainly, sent in one call; how many were sent (0: none).
  std::size_t requestManyInOneCall(std::span<const int> driverIDs, int eventID);
  // The most sent in one such call (the rest go in the next).
  static constexpr std::size_t MANY_REQUESTS = 64;
  // Entries of the driver's earlier requests: dropped, or kept only for their event.
  [[gnu::noinline]] void dropDriverRequests(int driverID);
  // A completion of ID 0 (a request built without a wrapper): the driver of the latest such
  // request, or -1. Its event is never done with it.
  [[gnu::noinline]] int completeUnnumbered();
  // The trace line of a message sent: what, the ID, "] " and the name.
  [[gnu::noinline]] void traceSent(const char* what, int id, const std::string& name);
  // assignDriver of a value the driver did not take itself.
  [[gnu::noinline]] void assignOtherValue(int driverID, TTypedValue& value);
  [[noreturn, gnu::noinline]] static void readFailed(const char* what, int propertyID);
  // readProperty of a property numbered from FIRST_PROPERTY_ID, its failure reported as
  // readFromPropertyList reports it.
  void readOwnProperty(int propertyID, uint32_t requestor, TPropertyInfo& info);

  // The failures of the step handlers' bodies, apart.
  [[noreturn, gnu::noinline]] static void unknownEvent(int iEventID);
  [[noreturn, gnu::noinline]] static void incompatibleEvent(const TEventInfo& e);
  [[gnu::noinline]] void traceEvent(const TEventInfo& e, int iEventID, uint32_t iPublBy,
                                    TTypeText sPrmDDML);
  [[gnu::noinline]] void eventFailed(const char* what, int iEventID, const TEventInfo* e);
  [[noreturn, gnu::noinline]] static void unreadableProperty(int iPropertyID,
                                                             const TPropertyInfo* p);
  [[noreturn, gnu::noinline]] static void unknownDriverSet(int driverID);
  [[noreturn, gnu::noinline]] static void incompatibleDriverValue(const TDriverInfo& d);
  [[gnu::noinline]] void traceSetDriver(const TDriverInfo& d, int iDriverID, uint32_t iProvider,
                                        TTypeText szDDML, bool assigned);
  // Its line once assigned, which names neither provider nor type: fewer arguments to pass.
  [[gnu::noinline]] void traceAssigned(const TDriverInfo& d, int iDriverID);
  // The value taken from a provider takes its block. A double, as most driver values are, takes
  // its 8 bytes as setData would, without looking up its size: copied as they are, never
  // converted.
  static void takeDriverData(TTypedValue& value, const uint8_t* valPtr, std::size_t valSize) {
    if (value.baseType() == btyDouble && value.scalarBytes() && valPtr &&
        valSize >= sizeof(double)) [[likely]] {
      double bits;
      std::memcpy(&bits, valPtr, sizeof bits);
      value.setValue(bits);
    } else {
      value.setData(valPtr, valSize);
    }
  }
  [[gnu::noinline]] void dropQuery(uint32_t iMsgID);
  [[gnu::noinline]] void completeOther(uint32_t iMsgID);
  // A handler's failure reported as sendHandlerError(what, suffix + id).
  [[gnu::noinline]] void handlerFailed(const char* what, const char* suffix, long long id);
  // setDriverValue's failure, so reported.
  [[gnu::noinline]] void driverSetFailed(const char* what, int iDriverID);
  uint32_t buildRegistration(const std::string& sName, const std::string& typeText, int regID,
                             int kind, void*& msg);
  void writeStateProperty(uint32_t iReqMsgID, uint32_t iReplyTo, const std::string& szDDML,
                          const uint8_t* valPtr, std::size_t valSize);

  // initValueText's source, set only around each initProperty call.
  std::string_view FInitText;
  void initFromText(const std::string& initText);

  std::string FName;
  std::string FType;
  std::string FVersion;
  std::string FAuthor;
  bool FActive = false;
  bool FGuardProperties = false;
  uint32_t FMyID = 0;
  uint32_t FParentID = 0;
  TWrapperLink link;
  template <class T>
  static T* listEntry(const std::vector<std::unique_ptr<T>>& list, int id) {
    // A negative ID, widened, is beyond any list: one comparison for both.
    return static_cast<std::size_t>(id) < list.size() ? list[static_cast<std::size_t>(id)].get()
                                                      : nullptr;
  }
  // getDriverInfo of an ID as the engine passes it, by one comparison of addresses: an ID
  // beyond the list (or a negative one, as int) lands past its end.
  TDriverInfo* driverAt(uint32_t driverID) const {
    const auto first = reinterpret_cast<uintptr_t>(driverList.data());
    const uintptr_t at = first + uintptr_t{driverID} * sizeof(driverList[0]);
    if (at >= reinterpret_cast<uintptr_t>(driverList.data() + driverList.size())) return nullptr;
    return reinterpret_cast<const std::unique_ptr<TDriverInfo>*>(at)->get();
  }
  std::vector<std::unique_ptr<TDriverInfo>> driverList;
  // Changes of driverList: a driver found before a call that may add or delete drivers is still
  // in its place while the count stays.
  uint32_t FDriverChanges = 0;
  TDriverInfo* driverStill(TDriverInfo* d, int driverID, uint32_t changes) const {
    return FDriverChanges == changes ? d : getDriverInfo(driverID);
  }
  // The value requests still open, newest last: a completion finds its driver among these few
  // instead of scanning every driver, and the event it was sent for is waiting while it is here
  // (the event's machine asks, see hostOpenRequests). The driver is checked against the driver
  // itself, so an entry left by a deleted or replaced driver does no harm.
  struct OpenRequest {
    uint32_t msgID;
    int driverID;   // -1: none (the driver has a newer request); kept for the event
    int eventID;    // 0: sent outside an event
    uint32_t sent;  // the events manager's registrations when it was sent
  };
  std::vector<OpenRequest> driverRequests;
  std::vector<std::unique_ptr<TPropertyInfo>> propertyList;
  uint64_t FHeldReads = 1;  // never 0: a property not held has heldRead 0
  std::vector<std::unique_ptr<TSetterProperty>> setPropertyList;
  // The incoming value kept per property for run-time writes, with the type text it came in.
  struct ResetValue {
    std::string ddml;
    std::unique_ptr<TDDMLValue> value;
  };
  std::map<int, ResetValue> resetList;
  std::vector<std::unique_ptr<TEventInfo>> eventList;
  // Events replaced or cleared while a delivered event runs, so that the running one's record
  // and parameters stay in place: freed by the first retirement after the deliveries end.
  std::vector<std::unique_ptr<TEventInfo>> retiredEvents;
  int FEventDepth = 0;
  void retireEvent(std::unique_ptr<TEventInfo>& place);
  std::vector<TQueryStore> queryList;
  TEventsManager eventsManager;
  TMsgBuffer FMemBuffer;
  bool bFatalErrorSent = false;
  unsigned long FHandlerFailures =
      0;  // failures reported by the handlers, for executeInternalEvent
  uint32_t iFatalErrorID = 0;
  TTraceLog traceLog;
  std::string FModulePathName;
  bool FSystem = false;
  TMsgDirector msgDirector;
  std::vector<TIDSpec> driverIDList;
  TCheckPointTracer checkPointTracer;
};

}  // namespace vdn
