// The component base class: registration records, construction, the base behaviour of the
// virtual operations, registration, look-ups, names and scopes.
#include "framework/cwinstance.h"

#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "framework/cwinstanceimpl.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace vdn {

using namespace cwinstanceimpl;

namespace {

// DDML types of the standard init properties: event connections (also used for driver
// connections), subscribed events, and the error event's payload.
const char* const TYPE_EVENT_CONNECTS =
    "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/>"
    "<field name=\"connects\" kind=\"string\" array=\"T\"/></element></type>";
const char* const TYPE_SUBSCRIBED =
    "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/>"
    "<field name=\"include\" kind=\"boolean\"/><field name=\"order\" kind=\"integer4\"/>"
    "</element></type>";
const char* const TYPE_ERROR_EVENT =
    "<type><field name=\"fatal\" kind=\"boolean\"/><field name=\"message\" "
    "kind=\"string\"/></type>";

// An address inside whichever module this code is linked into.
const int moduleMarker = 0;

// Null for a negative ID, an ID past the end, or an empty slot.
template <class T>
T* entry(const std::vector<std::unique_ptr<T>>& list, int id) {
  if (id < 0 || static_cast<size_t>(id) >= list.size()) return nullptr;
  return list[static_cast<size_t>(id)].get();
}

// Grows the list so the ID is a valid index, filling gaps with nulls. For example, a size of 3
// with id 5 gives a size of 6 with slots 3 and 4 empty. A negative ID raises.
template <class T>
std::unique_ptr<T>& slot(std::vector<std::unique_ptr<T>>& list, int id) {
  if (id < 0) throw ComponentError("Invalid registration ID " + num(id));
  if (static_cast<size_t>(id) >= list.size()) list.resize(static_cast<size_t>(id) + 1);
  return list[static_cast<size_t>(id)];
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Registration records

TSourcedInfo::TSourcedInfo(std::string_view typeText)
    : TDDMLValue(typeText, ""), szDDML(typeText) {}

// Caches the source last used. FLastValue is the source's own converted value when it has one,
// otherwise this record itself; with no source the serial is 0.
void TSourcedInfo::setLast(Source* source, uint32_t iSource) {
  FLast = source;
  FLastID = iSource;
  FLastSerial = source ? source->serial : 0;
  FLastValue = source && source->own ? source->own.get() : this;
  keepLean();
}

// Only a double base type keeps lean bytes; with serial 0 the shape count is left at 0.
void TSourcedInfo::keepLean() {
  // The bytes of an outermost double stay where they are while its shape count is the same.
  uint8_t* bytes = FLastValue->baseType() == btyDouble ? FLastValue->fixedScalarBytes() : nullptr;
  FLeanDouble = bytes;
  FLeanShape = bytes && FLastSerial != 0 ? FLastValue->shapeCount() : 0;
}

// Three paths: the cached last source with the same DDML; a stored record with the same DDML;
// otherwise a fresh check with canAssignFrom. Rule 2 refuses and drops any stale record. Rule 1
// keeps the passed value as the source's own. Any other rule keeps no own value, so sourceValue
// gives this record.
bool TSourcedInfo::checkCompatibility(uint32_t iSource, std::string_view szPassedDDML) {
  if (FLast && FLastID == iSource && FLast->ddml == szPassedDDML) return true;
  auto it = SourceValues.find(iSource);
  if (it != SourceValues.end() && it->second.ddml == szPassedDDML) {
    setLast(&it->second, iSource);
    return true;
  }
  // The cache is cleared before the record it may point to can be erased or replaced, so FLast
  // never dangles.
  setLast(nullptr, FLastID);
  auto passed = std::make_unique<TDDMLValue>(szPassedDDML, "");
  const int rule = canAssignFrom(passed.get());
  if (rule == 2) {
    if (it != SourceValues.end()) SourceValues.erase(it);
    return false;
  }
  Source src;
  src.ddml = std::string(szPassedDDML);
  // Records whether the DDML text holds a NUL byte.
  src.holdsNul = src.ddml.find('\0') != std::string::npos;
  if (rule == 1) src.own = std::move(passed);
  Source& kept = SourceValues[iSource];
  kept = std::move(src);
  setLast(&kept, iSource);
  return true;
}

TTypedValue* TSourcedInfo::acceptOther(uint32_t iSource, std::string_view szPassedDDML,
                                       uint64_t typeSerial) {
  if (!checkCompatibility(iSource, szPassedDDML)) return nullptr;
  // The serial goes into both the source's record and the cache, then the lean view is refreshed.
  FLast->serial = FLastSerial = typeSerial;  // checkCompatibility leaves the source's record last
  keepLean();
  return sourceValue(iSource);
}

// Checks the cache first, then the stored records; an unknown source reads into this record
// itself.
TTypedValue* TSourcedInfo::sourceValue(uint32_t iSource) {
  const Source* source = FLast && FLastID == iSource ? FLast : nullptr;
  if (!source) {
    auto it = SourceValues.find(iSource);
    if (it == SourceValues.end()) return this;
    source = &it->second;
  }
  return source->own ? source->own.get() : this;
}

TPropertyInfo::TPropertyInfo(std::string_view typeText)
    : TInitValue(typeText, ""), szDDML(typeText) {}

TSetterProperty::TSetterProperty(std::string_view typeText)
    : TDDMLValue(typeText, ""), szDDML(typeText) {}

// ---------------------------------------------------------------------------------------------
// Construction

TCropwellInstance::TCropwellInstance(void* pWrap, std::string sType, std::string sVersion,
                                     std::string sAuthor)
    : FType(std::move(sType)),
      FVersion(std::move(sVersion)),
      FAuthor(std::move(sAuthor)),
      eventsManager(*this) {
  // The link gets the owner name before anything below can trace or report.
  link.setOwnerName(FType);
  try {
    // The standard properties take fixed IDs. FGuardProperties is still false here, so addProperty
    // accepts these low IDs.
    addStandardProperty(PROP_NAME, "name", "string", false, false, "Component name",
                        "The name of the component or model");
    addStandardProperty(PROP_TYPE, "type", "string", false, false, "Component class type",
                        "This component belongs to a specific class");
    addStandardProperty(PROP_VERSION, "version", "string", false, false, "Model version",
                        "Version number of the model");
    addStandardProperty(PROP_AUTHOR, "author", "string", false, false,
                        "The component author or maintainer", "");
    addStandardProperty(PROP_ACTIVE, "active", "boolean", false, false, "The component is active",
                        "True if component is active");
    addStandardProperty(PROP_STATE, "state", "string", true, false, "Component state value",
                        "Internal state value of the component");
    propertyList[PROP_NAME]->setDefault(FName);
    propertyList[PROP_TYPE]->setDefault(FType);
    propertyList[PROP_VERSION]->setDefault(FVersion);
    propertyList[PROP_AUTHOR]->setDefault(FAuthor);
    propertyList[PROP_ACTIVE]->setDefault(FActive);
    // From here on addProperty refuses IDs below PROP_PUBLISHED_EVENTS, so later calls cannot
    // replace the standard properties above.
    FGuardProperties = true;
    addStandardProperty(PROP_PUBLISHED_EVENTS, "published_events", TYPE_EVENT_CONNECTS, false, true,
                        "Events that will be manually connected", "");
    addStandardProperty(PROP_SUBSCRIBED_EVENTS, "subscribed_events", TYPE_SUBSCRIBED, false, true,
                        "Events that will be manually connected", "");
    addStandardProperty(PROP_DRIVER_CONNECTIONS, "driver_connections", TYPE_EVENT_CONNECTS, false,
                        true, "Driving properties that will be manually connected", "");
    addEvent("error", ERROR_EVENT_ID, ekPublishedEvent, TYPE_ERROR_EVENT, "Error event", "", 0);
    // The address of moduleMarker identifies the module this code is linked into.
    FModulePathName = TOSInterface::getAppFullName(&moduleMarker);
    const std::string path = wrapperLibraryPath();
    if (traceLog.DoTrace()) traceLine("Wrapper: " + path);
    // A wrapper that fails to load is only printed; construction goes on with the link unloaded.
    if (!link.load(path)) {
      std::printf("%s: TCropwellInstance.Create(): Cannot load  %s\n", FType.c_str(), path.c_str());
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
  }
  link.setWrapperID(pWrap);
}

TCropwellInstance::~TCropwellInstance() = default;

void TCropwellInstance::addStandardProperty(int id, const char* name, const char* type, bool write,
                                            bool init, const char* descr, const char* description) {
  // Standard properties are always readable, have no units and are never arrays.
  addProperty(name, id, true, write, init, "", false, type, descr, description);
  if (traceLog.DoTrace()) traceLine("Add property: [" + num(id) + "] " + name);
}

void TCropwellInstance::traceLine(const std::string& line) {
  if (traceLog.DoTrace()) traceLog.logText(line);
}

// ---------------------------------------------------------------------------------------------
// Virtual operations: base behaviour

void TCropwellInstance::doDelete(uint32_t msgFrom, uint32_t msgID) { doTerminate(msgFrom, msgID); }
// Acts only for a restore waiting on this setter: it removes that record (the first with this
// driver ID) and resumes the simulation.
void TCropwellInstance::processSetSuccess(uint32_t, uint32_t regID, bool) {
  if (!checkPointTracer.isRestoreSetter(regID)) return;
  checkPointTracer.clearDriverProcess(regID);
  sendPauseSim(false);
}

// The file holds only the driver's string form followed by CRLF.
void TCropwellInstance::storeCheckpoint(int driverID) {
  TDriverInfo* d = getDriverInfo(driverID);
  if (!d) throw ComponentError("No checkpoint value for driver " + num(driverID));
  const std::string path = checkpointLogPath();
  const std::string line = d->asStr() + CRLF;
  // Written beside and renamed over, so a failed write never leaves half a checkpoint.
  const std::string part = path + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) throw ComponentError("Cannot write the checkpoint file " + path);
  const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  const bool closed = std::fclose(f) == 0;
  // On any failure the temporary file is removed and an error raised; no rename has happened, so
  // any earlier checkpoint file stays as it was.
  if (!written || !closed || std::rename(part.c_str(), path.c_str()) != 0) {
    std::remove(part.c_str());
    throw ComponentError("Cannot write the checkpoint file " + path);
  }
}
void TCropwellInstance::Initialise(int) {}
void TCropwellInstance::doCommence(uint32_t) {}
void TCropwellInstance::doResume(uint32_t) {}
void TCropwellInstance::doPause(uint32_t, uint32_t) {}
void TCropwellInstance::Terminate() {}

void TCropwellInstance::assignDriver(int driverID, uint32_t, TTypedValue& value) {
  // The usual: the driver took the value itself.
  if (getDriverInfo(driverID) == &value) return;
  // Otherwise the value is copied into the driver's record.
  assignOtherValue(driverID, value);
}

void TCropwellInstance::assignOtherValue(int driverID, TTypedValue& value) {
  if (driverID < 0 || static_cast<size_t>(driverID) >= driverList.size()) {
    sendError("Cannot assign driving property " + num(driverID) + " in assignDriver()", true);
    return;
  }
  TDriverInfo* d = driverList[static_cast<size_t>(driverID)].get();
  // An empty slot, or the record itself, leaves nothing to copy.
  if (!d || &value == d) return;
  try {
    d->setValue(value);
  } catch (const std::exception&) {
    sendError("Cannot copy data for driving property " + num(driverID) + " in assignDriver()",
              true);
  }
}

void TCropwellInstance::initProperty(int, TTypedValue&) {}

bool TCropwellInstance::initDefProperty(int propertyID, TTypedValue& value) {
  // Only the init-only standard properties are handled here. A true result means handled, even
  // when no record exists for the ID; false leaves the property to the subclass.
  if (propertyID < PROP_PUBLISHED_EVENTS || propertyID > PROP_DRIVER_CONNECTIONS) return false;
  if (TPropertyInfo* p = getPropertyInfo(propertyID)) p->setValue(value);
  return true;
}

void TCropwellInstance::readFromPropertyList(int propertyID, uint32_t requestor,
                                             TPropertyInfo& info) {
  try {
    switch (propertyID) {
      case PROP_NAME:
        info.setValue(FName);
        break;
      case PROP_TYPE:
        info.setValue(FType);
        break;
      case PROP_VERSION:
        info.setValue(FVersion);
        break;
      case PROP_AUTHOR:
        info.setValue(FAuthor);
        break;
      case PROP_ACTIVE:
        info.setValue(FActive);
        break;
      default:
        // IDs up to PROP_DRIVER_CONNECTIONS not named above, such as state, are left with whatever
        // info holds; higher IDs go to the subclass.
        if (propertyID > PROP_DRIVER_CONNECTIONS) readProperty(propertyID, requestor, info);
    }
  } catch (const std::exception& e) {
    // Any error is re-raised through readFailed as a ComponentError carrying the property ID.
    readFailed(e.what(), propertyID);
  }
}

void TCropwellInstance::readFailed(const char* what, int propertyID) {
  throw ComponentError(std::string(what) + CRLF + "Error in readFromPropertyList(). Property: " +
                       num(propertyID));
}

void TCropwellInstance::readProperty(int, uint32_t, TPropertyInfo&) {}

// A plain component answers at once with its own state. A system asks each child for its state
// through a driver and answers once all replies are in.
void TCropwellInstance::getStateProperty(uint32_t, uint32_t queryMsgID, uint32_t replyTo) {
  if (!FSystem) {
    // The name is escaped and active is written as T or F before the init section.
    std::string text = "<component name=\"" + esc(FName) + "\" active=\"" + (FActive ? "T" : "F") +
                       "\">" + CRLF + writeInitSection() + "</component>" + CRLF;
    TPropertyInfo* state = getPropertyInfo(PROP_STATE);
    state->setValue(text);
    std::size_t size = 0;
    uint8_t* buf = valueToBuffer(*state, size);
    sendReplyValue(queryMsgID, replyTo, state->szDDML, buf, size);
    return;
  }
  // Reset for each query, so sendSystemState includes only the children asked this time.
  driverIDList.clear();
  TTrunkMsg& trunk = msgDirector.addMsgTrunk(replyTo, queryMsgID, TRUNK_QUERY, 0, 0);
  std::vector<void*> requests;
  std::string childName;
  for (int index = 0;; ++index) {
    // An ID of 0 means there are no more children.
    const uint32_t childID = link.childComp(index, childName);
    if (childID == 0) break;
    const std::string driverName = childName + ".state";
    int driverID = -1;
    // An existing "<child>.state" driver is reused; otherwise a new one is added at the end of the
    // list.
    if (!findDriver(driverName, driverID)) {
      driverID = static_cast<int>(driverList.size());
      addDriver(driverName, driverID, 1, 1, "", false, "string", "", "", 0);
    }
    getDriverInfo(driverID)->iSourceID = childID;
    driverIDList.push_back({childID, driverID, driverName});
    void* msg = nullptr;
    // Requests are only built here and sent after the loop, so every branch is in the trunk before
    // any reply can close it.
    const uint32_t msgID = buildDriverRequest(driverID, msg);
    msgDirector.addMsgBranch(trunk, FParentID, msgID);
    requests.push_back(msg);
  }
  // With no children there is nothing to wait for, so the answer goes at once.
  if (requests.empty()) {
    sendSystemState(replyTo, queryMsgID);
    return;
  }
  // Each child's answer and completion arrive within its send; the last one answers the query.
  for (void* msg : requests) link.send(msg);
}

void TCropwellInstance::sendSystemState(uint32_t replyTo, uint32_t queryMsgID) {
  std::string text = "<system name=\"" + esc(FName) + "\" active=\"" + (FActive ? "T" : "F") +
                     "\">" + CRLF + writeInitSection();
  // Children's states follow in query order; a driver deleted in the meantime is skipped.
  for (const TIDSpec& spec : driverIDList)
    if (TDriverInfo* d = getDriverInfo(spec.itemID)) text += d->asStr();
  text += "</system>" + std::string(CRLF);
  TPropertyInfo* state = getPropertyInfo(PROP_STATE);
  state->setValue(text);
  std::size_t size = 0;
  uint8_t* buf = valueToBuffer(*state, size);
  // The trunk is removed before the reply goes out.
  msgDirector.removeTrunk(replyTo, queryMsgID);
  sendReplyValue(queryMsgID, replyTo, state->szDDML, buf, size);
}

bool TCropwellInstance::writeProperty(int, TTypedValue&) { return false; }

int TCropwellInstance::processEventState(int, int, uint32_t, TTypedValue*) { return 0; }

void TCropwellInstance::preProcessEntityInfo(uint32_t, const std::string&, const std::string&,
                                             uint32_t, uint32_t, int, const std::string&) {}

void TCropwellInstance::processEntityInfo(const std::string&, const std::string&, uint32_t,
                                          uint32_t, int, const std::string&) {}

// ---------------------------------------------------------------------------------------------
// Registration

void TCropwellInstance::registerProperty(TPropertyInfo& p, int id) {
  // Registered under the read kind, with the read and write flags passed along.
  registerEntity(p.name(), p.szDDML, id, ekPropertyRead, 0, p.bRead, p.bWrite);
  // Held answers say whether they are as registered.
  dropHeldReads();
  p.bRegistered = true;
}

void TCropwellInstance::addProperty(const std::string& sName, int iRegID, bool bRead, bool bWrite,
                                    bool bInit, const std::string& sUnits, bool bArray,
                                    const std::string& sType, const std::string& sDescr,
                                    const std::string& sDescription) {
  // Only enforced once the constructor has set the guard.
  if (FGuardProperties && iRegID >= 0 && iRegID < PROP_PUBLISHED_EVENTS)
    throw ComponentError("Cannot override standard property");
  auto info = std::make_unique<TPropertyInfo>(makeDDMLType(sType, bArray, sUnits));
  info->setName(sName);
  info->bRead = bRead;
  info->bWrite = bWrite;
  info->bInit = bInit;
  info->szDescr = sDescr;
  info->szDescription = sDescription;
  // slot may grow the list or raise for a negative ID.
  auto& place = slot(propertyList, iRegID);
  // A held answer of the record replaced would outlive it.
  dropHeldReads();
  // A replaced record is deregistered only if it was registered, which needs it to be readable or
  // writable, and its reset entry is dropped.
  if (place) {
    if (bRegisterNow && (place->bRead || place->bWrite)) deregisterEntity(ekPropertyRead, iRegID);
    place.reset();
    resetList.erase(iRegID);
  }
  place = std::move(info);
  if (bRegisterNow && (bRead || bWrite)) registerProperty(*place, iRegID);
}

void TCropwellInstance::addDriver(const std::string& sName, int iRegID, int iMinConn, int iMaxConn,
                                  const std::string& sUnits, bool bArray, const std::string& sType,
                                  const std::string& sDescr, const std::string& sDescription,
                                  uint32_t iSourceID) {
  auto info = std::make_unique<TDriverInfo>(makeDDMLType(sType, bArray, sUnits));
  info->setName(sName);
  info->iMinConn = iMinConn;
  info->iMaxConn = iMaxConn;
  info->iSourceID = iSourceID;
  info->szDescr = sDescr;
  info->szDescription = sDescription;
  auto& place = slot(driverList, iRegID);
  // Each change counts once, and a replacement counts once more for the removal.
  ++FDriverChanges;
  if (place) {
    if (bRegisterNow) deregisterEntity(ekDriver, iRegID);
    place.reset();
    ++FDriverChanges;
  }
  place = std::move(info);
  if (traceLog.DoTrace()) traceLine("Add Driver: [" + num(iRegID) + "] " + sName);
  // Drivers are registered whenever registration is live, whatever their flags.
  if (bRegisterNow) registerEntity(sName, place->szDDML, iRegID, ekDriver, iSourceID, false, false);
}

void TCropwellInstance::addSetterProperty(const std::string& sName, int iRegID,
                                          const std::string& sDestName, uint32_t iDestCompID,
                                          const std::string& sUnits, bool bArray,
                                          const std::string& sType) {
  // Errors, including a negative ID from slot, are sent as error events rather than raised.
  try {
    auto info = std::make_unique<TSetterProperty>(makeDDMLType(sType, bArray, sUnits));
    info->setName(sName);
    info->destName = sDestName;
    info->destCompID = iDestCompID;
    info->regID = static_cast<uint32_t>(iRegID);
    auto& place = slot(setPropertyList, iRegID);
    if (place) {
      if (bRegisterNow) deregisterEntity(ekSetter, iRegID);
      place.reset();
    }
    place = std::move(info);
    if (bRegisterNow)
      registerEntity(sDestName, place->szDDML, iRegID, ekSetter, iDestCompID, false, false);
  } catch (const std::exception& e) {
    sendError(std::string("addSetterProperty(): ") + e.what(), true);
  }
}

void TCropwellInstance::addEvent(const std::string& sName, int iRegID, int iKind,
                                 const std::string& sType, const std::string& sDescr,
                                 const std::string& sDescription, uint32_t iDestID) {
  // An empty type becomes the bare "<type/>".
  const std::string typeText = sType.empty() ? "<type/>" : makeDDMLType(sType, false, "");
  auto info = std::make_unique<TEventInfo>(typeText);
  // The type's name is read before setName overwrites it, so these two lines must stay in this
  // order.
  info->szDDMLTypeName = info->name();
  info->setName(sName);
  info->iKind = iKind;
  // A destination is kept only for published events; subscribed events get 0.
  info->iDestID = iKind == ekPublishedEvent ? iDestID : 0;
  info->szDescr = sDescr;
  info->szDescription = sDescription;
  auto& place = slot(eventList, iRegID);
  if (place) {
    if (bRegisterNow) deregisterEntity(place->iKind, iRegID);
    // retireEvent keeps the old record alive if a delivery is under way.
    retireEvent(place);
  }
  place = std::move(info);
  eventsManager.addEventType(sName, iRegID);
  // Every event's machine again: a registration made since stands for a machine maybe replaced.
  for (std::size_t id = 0; id < eventList.size(); ++id)
    if (TEventInfo* e = eventList[id].get()) {
      // Each event picks up its machine again, along with the registration count at that moment.
      e->machine = eventsManager.getEvent(static_cast<int>(id));
      e->machineSerial = eventsManager.registrations();
    }
  if (traceLog.DoTrace()) traceLine("addEvent: [" + num(iRegID) + "] " + sName);
  if (bRegisterNow)
    registerEntity(sName, place->szDDML, iRegID, iKind, place->iDestID, false, false);
}

void TCropwellInstance::defineEventState(int iRegID, int iState, int iType) {
  eventsManager.defineEventState(iRegID, iState, iType);
}

void TCropwellInstance::defineEventTransition(int iRegID, int iState, int iResult, int iTo) {
  eventsManager.defineEventTransition(iRegID, iState, iResult, iTo);
}

void TCropwellInstance::deleteDriver(int driverID) {
  // An unknown ID or an empty slot is ignored.
  if (!entry(driverList, driverID)) return;
  if (bRegisterNow) deregisterEntity(ekDriver, driverID);
  ++FDriverChanges;
  // Trailing empty slots are trimmed so nextEntityID does not count them. For example,
  // [d0,d1,d2,null,d4] minus 4 becomes size 3.
  driverList[static_cast<size_t>(driverID)].reset();
  while (!driverList.empty() && !driverList.back()) driverList.pop_back();
}

void TCropwellInstance::clearDrivers() {
  // Drivers are cleared without deregistering them.
  ++FDriverChanges;
  driverList.clear();
}

void TCropwellInstance::clearEvents() {
  for (auto& e : eventList) retireEvent(e);
  eventList.clear();
}

void TCropwellInstance::retireEvent(std::unique_ptr<TEventInfo>& place) {
  // During deliveries the record moves to retiredEvents, so a pointer held by the delivering code
  // stays valid; the slot is left empty.
  if (FEventDepth > 0) {
    if (place) retiredEvents.push_back(std::move(place));
    return;
  }
  // Outside any delivery the record is freed at once.
  place.reset();
  // Those retired during deliveries since ended: the deliveries leave them to this.
  retiredEvents.clear();
}

// ---------------------------------------------------------------------------------------------
// Look-ups

int TCropwellInstance::propertyIndex(std::string_view sName) const {
  // The search runs backwards, so with duplicate names the highest ID wins.
  for (int i = static_cast<int>(propertyList.size()) - 1; i >= 0; --i)
    if (propertyList[static_cast<size_t>(i)] &&
        propertyList[static_cast<size_t>(i)]->name() == sName)
      return i;
  return -1;
}

bool TCropwellInstance::findDriver(std::string_view sName, int& driverID) const {
  // The search runs forwards, so with duplicate names the lowest ID wins.
  for (size_t i = 0; i < driverList.size(); ++i)
    if (driverList[i] && driverList[i]->name() == sName) {
      driverID = static_cast<int>(i);
      return true;
    }
  return false;
}

bool TCropwellInstance::findSetterProperty(std::string_view sName, int& setterID) const {
  for (size_t i = 0; i < setPropertyList.size(); ++i)
    if (setPropertyList[i] && setPropertyList[i]->name() == sName) {
      setterID = static_cast<int>(i);
      return true;
    }
  return false;
}


int TCropwellInstance::nextEntityID(int kind) const {
  // Drivers and properties share one ID range, so the next ID is the larger of the two list sizes;
  // this relies on the kinds from ekDriver to ekPropertyReadWrite being contiguous.
  if (kind >= ekDriver && kind <= ekPropertyReadWrite)
    return static_cast<int>(std::max(driverList.size(), propertyList.size()));
  if (kind == ekPublishedEvent || kind == ekSubscribedEvent)
    return static_cast<int>(eventList.size());
  // Any other kind raises.
  throw ComponentError("Attempt to obtain ID for invalid kind of entity");
}

namespace {
// Raises when the property has no record.
TPropertyInfo& needProperty(TPropertyInfo* p, int id) {
  if (!p) throw ComponentError("Attempt to set limits of undefined property (ID: " + num(id) + ")");
  return *p;
}
}  // namespace

void TCropwellInstance::setDoubleLimits(int propertyID, double dDefault, double dMin, double dMax) {
  TPropertyInfo& p = needProperty(getPropertyInfo(propertyID), propertyID);
  // The NO_DOUBLE_LIMIT sentinel means the value is left unchanged.
  if (dDefault != NO_DOUBLE_LIMIT) p.setDefault(dDefault);
  if (dMin != NO_DOUBLE_LIMIT) p.setMin(dMin);
  if (dMax != NO_DOUBLE_LIMIT) p.setMax(dMax);
}

void TCropwellInstance::setIntegerLimits(int propertyID, int iDefault, int iMin, int iMax) {
  TPropertyInfo& p = needProperty(getPropertyInfo(propertyID), propertyID);
  // The NO_INTEGER_LIMIT sentinel means the value is left unchanged.
  if (iDefault != NO_INTEGER_LIMIT) p.setDefault(iDefault);
  if (iMin != NO_INTEGER_LIMIT) p.setMin(iMin);
  if (iMax != NO_INTEGER_LIMIT) p.setMax(iMax);
}

void TCropwellInstance::setPropertyDefault(int propertyID, double dDefault) {
  TPropertyInfo& p = needProperty(getPropertyInfo(propertyID), propertyID);
  if (dDefault != NO_DOUBLE_LIMIT) p.setDefault(dDefault);
}

// ---------------------------------------------------------------------------------------------
// Names and scopes

std::string TCropwellInstance::getChildName(int index) {
  std::string childName;
  link.childComp(index, childName);
  return childName;
}

// Returns the child's name qualified by this component's name, or "" when compID is not a child.
std::string TCropwellInstance::childNameOf(uint32_t compID) {
  std::string childName;
  for (int index = 0;; ++index) {
    const uint32_t id = link.childComp(index, childName);
    if (id == 0) return {};
    if (id == compID) return FName + "." + childName;
  }
}

std::string TCropwellInstance::unqualifiedName(std::string_view sName) {
  // For example, "a.b.c" gives "c", and a name without a dot is returned whole.
  const size_t dot = sName.rfind('.');
  return std::string(dot == sName.npos ? sName : sName.substr(dot + 1));
}

std::string TCropwellInstance::ownerName(std::string_view sName) {
  // For example, "a.b.c" gives "a.b", and a name without a dot gives "".
  const size_t dot = sName.rfind('.');
  return dot == sName.npos ? std::string() : std::string(sName.substr(0, dot));
}

bool TCropwellInstance::isInScope(std::string_view scope, std::string_view sName) {
  if (scope.empty()) return true;
  // The match ignores case and needs the dot: "farm" contains "Farm.crop" but not "farmer".
  return startsWithIgnoringCase(sName, std::string(scope) + ".");
}

void TCropwellInstance::scopeDistance(std::string_view from, std::string_view to, int& up,
                                      int& down) {
  // Climbs from until to lies within it, then climbs to until the two meet. For example, "a.b.c"
  // to "a.d" gives up 2 and down 1. The up loop always ends, because the empty owner contains
  // everything.
  std::string f = asciiLowerCase(from);
  std::string t = asciiLowerCase(to);
  up = 0;
  while (!isInScope(f, t)) {
    f = ownerName(f);
    ++up;
  }
  down = 0;
  while (t != f && !t.empty()) {
    t = ownerName(t);
    ++down;
  }
}

void TCropwellInstance::keepNearest(std::vector<std::string>& names) const {
  if (names.empty()) return;
  std::vector<std::pair<int, int>> dist(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    scopeDistance(FName, names[i], dist[i].first, dist[i].second);
  // Pairs compare on up first, then down. Every name tied for nearest is kept, in its original
  // order.
  const auto best = *std::min_element(dist.begin(), dist.end());
  std::vector<std::string> kept;
  for (size_t i = 0; i < names.size(); ++i)
    if (dist[i] == best) kept.push_back(std::move(names[i]));
  names = std::move(kept);
}

}  // namespace vdn
