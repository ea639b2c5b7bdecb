#include "framework/cwinstance.h"

#include "core/compparser.h"
#include "core/osinterface.h"
#include "core/sdmlvalue.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace vdn {

namespace {

const char* const CRLF = "\r\n";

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

std::string num(long long v) { return std::to_string(v); }

std::string lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string esc(std::string_view s) { return escapeXMLBasic(s); }

std::string descriptionElement(const std::string& text) {
  return text.empty() ? "<description/>" : "<description>" + esc(text) + "</description>";
}

template <class T>
T* entry(const std::vector<std::unique_ptr<T>>& list, int id) {
  if (id < 0 || static_cast<size_t>(id) >= list.size()) return nullptr;
  return list[static_cast<size_t>(id)].get();
}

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

bool TSourcedInfo::checkCompatibility(uint32_t iSource, std::string_view szPassedDDML) {
  if (FLast && FLastID == iSource && FLast->ddml == szPassedDDML) return true;
  auto it = SourceValues.find(iSource);
  if (it != SourceValues.end() && it->second.ddml == szPassedDDML) {
    FLast = &it->second;
    FLastID = iSource;
    return true;
  }
  FLast = nullptr;
  auto passed = std::make_unique<TDDMLValue>(szPassedDDML, "");
  const int rule = canAssignFrom(passed.get());
  if (rule == 2) {
    if (it != SourceValues.end()) SourceValues.erase(it);
    return false;
  }
  Source src;
  src.ddml = std::string(szPassedDDML);
  if (rule == 1) src.own = std::move(passed);
  Source& kept = SourceValues[iSource];
  kept = std::move(src);
  FLast = &kept;
  FLastID = iSource;
  return true;
}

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
  link.setOwnerName(FType);
  try {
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
    FGuardProperties = true;
    addStandardProperty(PROP_PUBLISHED_EVENTS, "published_events", TYPE_EVENT_CONNECTS, false, true,
                        "Events that will be manually connected", "");
    addStandardProperty(PROP_SUBSCRIBED_EVENTS, "subscribed_events", TYPE_SUBSCRIBED, false, true,
                        "Events that will be manually connected", "");
    addStandardProperty(PROP_DRIVER_CONNECTIONS, "driver_connections", TYPE_EVENT_CONNECTS, false,
                        true, "Driving properties that will be manually connected", "");
    addEvent("error", ERROR_EVENT_ID, ekPublishedEvent, TYPE_ERROR_EVENT, "Error event", "", 0);
    FModulePathName = TOSInterface::getAppFullName(&moduleMarker);
    const std::string path = wrapperLibraryPath();
    if (traceLog.DoTrace()) traceLine("Wrapper: " + path);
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
  addProperty(name, id, true, write, init, "", false, type, descr, description);
  if (traceLog.DoTrace()) traceLine("Add property: [" + num(id) + "] " + name);
}

void TCropwellInstance::traceLine(const std::string& line) {
  if (traceLog.DoTrace()) traceLog.logText(line);
}

// ---------------------------------------------------------------------------------------------
// Virtual operations: base behaviour

void TCropwellInstance::doDelete(uint32_t msgFrom, uint32_t msgID) { doTerminate(msgFrom, msgID); }
void TCropwellInstance::processSetSuccess(uint32_t, uint32_t regID, bool) {
  if (!checkPointTracer.isRestoreSetter(regID)) return;
  checkPointTracer.clearDriverProcess(regID);
  sendPauseSim(false);
}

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
  if (driverID < 0 || static_cast<size_t>(driverID) >= driverList.size()) {
    sendError("Cannot assign driving property " + num(driverID) + " in assignDriver()", true);
    return;
  }
  TDriverInfo* d = driverList[static_cast<size_t>(driverID)].get();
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
        if (propertyID > PROP_DRIVER_CONNECTIONS) readProperty(propertyID, requestor, info);
    }
  } catch (const std::exception& e) {
    throw ComponentError(std::string(e.what()) + CRLF +
                         "Error in readFromPropertyList(). Property: " + num(propertyID));
  }
}

void TCropwellInstance::readProperty(int, uint32_t, TPropertyInfo&) {}

void TCropwellInstance::getStateProperty(uint32_t, uint32_t queryMsgID, uint32_t replyTo) {
  if (!FSystem) {
    std::string text = "<component name=\"" + esc(FName) + "\" active=\"" + (FActive ? "T" : "F") +
                       "\">" + CRLF + writeInitSection() + "</component>" + CRLF;
    TPropertyInfo* state = getPropertyInfo(PROP_STATE);
    state->setValue(text);
    std::size_t size = 0;
    uint8_t* buf = valueToBuffer(*state, size);
    sendReplyValue(queryMsgID, replyTo, state->szDDML, buf, size);
    return;
  }
  driverIDList.clear();
  TTrunkMsg& trunk = msgDirector.addMsgTrunk(replyTo, queryMsgID, TRUNK_QUERY, 0, 0);
  std::vector<void*> requests;
  std::string childName;
  for (int index = 0;; ++index) {
    const uint32_t childID = link.childComp(index, childName);
    if (childID == 0) break;
    const std::string driverName = childName + ".state";
    int driverID = -1;
    if (!findDriver(driverName, driverID)) {
      driverID = static_cast<int>(driverList.size());
      addDriver(driverName, driverID, 1, 1, "", false, "string", "", "", 0);
    }
    getDriverInfo(driverID)->iSourceID = childID;
    driverIDList.push_back({childID, driverID, driverName});
    void* msg = nullptr;
    const uint32_t msgID = buildDriverRequest(driverID, msg);
    msgDirector.addMsgBranch(trunk, FParentID, msgID);
    requests.push_back(msg);
  }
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
  for (const TIDSpec& spec : driverIDList)
    if (TDriverInfo* d = getDriverInfo(spec.itemID)) text += d->asStr();
  text += "</system>" + std::string(CRLF);
  TPropertyInfo* state = getPropertyInfo(PROP_STATE);
  state->setValue(text);
  std::size_t size = 0;
  uint8_t* buf = valueToBuffer(*state, size);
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

void TCropwellInstance::registerProperty(const TPropertyInfo& p, int id) {
  registerEntity(p.name(), p.szDDML, id, ekPropertyRead, 0, p.bRead, p.bWrite);
}

void TCropwellInstance::addProperty(const std::string& sName, int iRegID, bool bRead, bool bWrite,
                                    bool bInit, const std::string& sUnits, bool bArray,
                                    const std::string& sType, const std::string& sDescr,
                                    const std::string& sDescription) {
  if (FGuardProperties && iRegID >= 0 && iRegID < PROP_PUBLISHED_EVENTS)
    throw ComponentError("Cannot override standard property");
  auto info = std::make_unique<TPropertyInfo>(makeDDMLType(sType, bArray, sUnits));
  info->setName(sName);
  info->bRead = bRead;
  info->bWrite = bWrite;
  info->bInit = bInit;
  info->szDescr = sDescr;
  info->szDescription = sDescription;
  auto& place = slot(propertyList, iRegID);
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
  if (place) {
    if (bRegisterNow) deregisterEntity(ekDriver, iRegID);
    place.reset();
  }
  place = std::move(info);
  if (traceLog.DoTrace()) traceLine("Add Driver: [" + num(iRegID) + "] " + sName);
  if (bRegisterNow) registerEntity(sName, place->szDDML, iRegID, ekDriver, iSourceID, false, false);
}

void TCropwellInstance::addSetterProperty(const std::string& sName, int iRegID,
                                          const std::string& sDestName, uint32_t iDestCompID,
                                          const std::string& sUnits, bool bArray,
                                          const std::string& sType) {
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
  const std::string typeText = sType.empty() ? "<type/>" : makeDDMLType(sType, false, "");
  auto info = std::make_unique<TEventInfo>(typeText);
  info->szDDMLTypeName = info->name();
  info->setName(sName);
  info->iKind = iKind;
  info->iDestID = iKind == ekPublishedEvent ? iDestID : 0;
  info->szDescr = sDescr;
  info->szDescription = sDescription;
  auto& place = slot(eventList, iRegID);
  if (place) {
    if (bRegisterNow) deregisterEntity(place->iKind, iRegID);
    place.reset();
  }
  place = std::move(info);
  eventsManager.addEventType(sName, iRegID);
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
  if (!entry(driverList, driverID)) return;
  if (bRegisterNow) deregisterEntity(ekDriver, driverID);
  driverList[static_cast<size_t>(driverID)].reset();
  while (!driverList.empty() && !driverList.back()) driverList.pop_back();
}

void TCropwellInstance::clearDrivers() { driverList.clear(); }

void TCropwellInstance::clearEvents() { eventList.clear(); }

// ---------------------------------------------------------------------------------------------
// Look-ups

int TCropwellInstance::propertyIndex(std::string_view sName) const {
  for (int i = static_cast<int>(propertyList.size()) - 1; i >= 0; --i)
    if (propertyList[static_cast<size_t>(i)] &&
        propertyList[static_cast<size_t>(i)]->name() == sName)
      return i;
  return -1;
}

bool TCropwellInstance::findDriver(std::string_view sName, int& driverID) const {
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

TPropertyInfo* TCropwellInstance::getPropertyInfo(int id) const { return entry(propertyList, id); }
TDriverInfo* TCropwellInstance::getDriverInfo(int id) const { return entry(driverList, id); }
TSetterProperty* TCropwellInstance::getSetterInfo(int id) const {
  return entry(setPropertyList, id);
}
TEventInfo* TCropwellInstance::getEventInfo(int id) const { return entry(eventList, id); }

int TCropwellInstance::nextEntityID(int kind) const {
  if (kind >= ekDriver && kind <= ekPropertyReadWrite)
    return static_cast<int>(std::max(driverList.size(), propertyList.size()));
  if (kind == ekPublishedEvent || kind == ekSubscribedEvent)
    return static_cast<int>(eventList.size());
  throw ComponentError("Attempt to obtain ID for invalid kind of entity");
}

namespace {
TPropertyInfo& needProperty(TPropertyInfo* p, int id) {
  if (!p) throw ComponentError("Attempt to set limits of undefined property (ID: " + num(id) + ")");
  return *p;
}
}  // namespace

void TCropwellInstance::setDoubleLimits(int propertyID, double dDefault, double dMin, double dMax) {
  TPropertyInfo& p = needProperty(getPropertyInfo(propertyID), propertyID);
  if (dDefault != NO_DOUBLE_LIMIT) p.setDefault(dDefault);
  if (dMin != NO_DOUBLE_LIMIT) p.setMin(dMin);
  if (dMax != NO_DOUBLE_LIMIT) p.setMax(dMax);
}

void TCropwellInstance::setIntegerLimits(int propertyID, int iDefault, int iMin, int iMax) {
  TPropertyInfo& p = needProperty(getPropertyInfo(propertyID), propertyID);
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

std::string TCropwellInstance::unqualifiedName(std::string_view sName) {
  const size_t dot = sName.rfind('.');
  return std::string(dot == sName.npos ? sName : sName.substr(dot + 1));
}

std::string TCropwellInstance::ownerName(std::string_view sName) {
  const size_t dot = sName.rfind('.');
  return dot == sName.npos ? std::string() : std::string(sName.substr(0, dot));
}

bool TCropwellInstance::isInScope(std::string_view scope, std::string_view sName) {
  if (scope.empty()) return true;
  const std::string s = lower(scope) + ".";
  return lower(sName).rfind(s, 0) == 0;
}

void TCropwellInstance::scopeDistance(std::string_view from, std::string_view to, int& up,
                                      int& down) {
  std::string f = lower(from);
  std::string t = lower(to);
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
  const auto best = *std::min_element(dist.begin(), dist.end());
  std::vector<std::string> kept;
  for (size_t i = 0; i < names.size(); ++i)
    if (dist[i] == best) kept.push_back(std::move(names[i]));
  names = std::move(kept);
}

// ---------------------------------------------------------------------------------------------
// Messages sent

uint8_t* TCropwellInstance::valueToBuffer(const TTypedValue& value, std::size_t& size) {
  size = value.sizeBytes();
  if (size > UINT32_MAX) throw ComponentError("Value of " + value.name() + " is too large to send");
  uint8_t* buf = FMemBuffer.getMemBuffer(size);
  value.getData(buf);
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

void TCropwellInstance::sendComplete(uint32_t msgTo, uint32_t msgID) {
  TMsgParams m;
  m.kind = mkComplete;
  m.destComp = msgTo;
  m.param1 = static_cast<int32_t>(msgID);
  link.pass(m);
}

void TCropwellInstance::deregisterEntity(int kind, int regID) {
  TMsgParams m;
  m.kind = mkDeregister;
  m.param1 = kind;
  m.param2 = regID;
  link.pass(m);
}

uint32_t TCropwellInstance::buildDriverRequest(int driverID, void*& msg) {
  msg = nullptr;
  TDriverInfo* d = getDriverInfo(driverID);
  if (!d)
    throw ComponentError("Attempt to request undefined driving property (ID: " + num(driverID) +
                         ")");
  // Checked before building, so that no message is left built and never sent.
  if (d->bRequestActive)
    throw ComponentError("Attempt to nest requests for driving property " + d->name());
  TMsgParams m;
  m.kind = mkGetValue;
  m.param1 = driverID;
  m.toAck = 1;
  const uint32_t id = link.build(m, msg);
  d->bRequestActive = true;
  d->iRequestMsg = id;
  d->iConnCount = 0;
  return id;
}

void TCropwellInstance::sendDriverRequest(int driverID, int eventID) {
  void* msg = nullptr;
  const uint32_t id = buildDriverRequest(driverID, msg);
  if (eventID != 0) eventsManager.addRequest(eventID, id);
  if (traceLog.DoTrace())
    traceLine("sendDriverRequest: Driver [" + num(driverID) + "] " +
              getDriverInfo(driverID)->name());
  link.send(msg);
}

void TCropwellInstance::sendPauseSim(bool pause) {
  if (traceLog.DoTrace()) traceLine("sendPauseSim:");
  TMsgParams m;
  m.kind = pause ? mkPauseSim : mkResumeSim;
  m.destComp = 1;
  link.pass(m);
}

void TCropwellInstance::sendPublishEvent(int eventID, bool ack) {
  TEventInfo* e = getEventInfo(eventID);
  if (!e) throw ComponentError("Attempt to publish undefined event (ID: " + num(eventID) + ")");
  std::size_t size = 0;
  uint8_t* buf = valueToBuffer(*e, size);
  TMsgParams m;
  m.kind = mkPublishEvent;
  m.param1 = eventID;
  m.param2 = ack ? 1 : 0;
  m.toAck = ack ? 1 : 0;
  m.text1 = e->szDDML;
  m.value = buf;
  m.valueSize = static_cast<uint32_t>(size);
  void* msg = nullptr;
  const uint32_t id = link.build(m, msg);
  if (eventID == ERROR_EVENT_ID && e->isRecord() && e->hasField("fatal") &&
      e->getFieldByName("fatal")->asBoolean()) {
    bFatalErrorSent = true;
    iFatalErrorID = id;
  }
  if (traceLog.DoTrace()) traceLine("sendPublishEvent: Event [" + num(eventID) + "] " + e->name());
  link.send(msg);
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
  if (toAck) {
    m.toAck = 1;
    void* msg = nullptr;
    link.build(m, msg);
    link.send(msg);
  } else {
    link.pass(m);
  }
}

void TCropwellInstance::sendSetValueReply(uint32_t reqMsgID, uint32_t replyTo, bool success) {
  TMsgParams m;
  m.kind = mkReplySetValueSuccess;
  m.destComp = replyTo;
  m.param1 = static_cast<int32_t>(reqMsgID);
  m.param2 = success ? 1 : 0;
  link.pass(m);
}

void TCropwellInstance::sendReplyValue(uint32_t queryMsgID, uint32_t replyTo,
                                       const std::string& typeText, const uint8_t* data,
                                       std::size_t size) {
  TMsgParams m;
  m.kind = mkReplyValue;
  m.destComp = replyTo;
  m.param1 = static_cast<int32_t>(queryMsgID);
  m.text1 = typeText;
  m.value = data;
  m.valueSize = static_cast<uint32_t>(size);
  void* msg = nullptr;
  link.build(m, msg);
  link.send(msg);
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
  for (int i = 1; i <= count; ++i) {
    TSDMLValue value(parser->initText(i), "");
    const int id = propertyIndex(value.name());
    if (!initDefProperty(id, value)) {
      initProperty(id, value);
      if (traceLog.DoTrace()) traceLine("Init " + value.name());
    }
  }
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
                                bool requiresAck, std::string_view sPrmDDML, const uint8_t* prmData,
                                std::size_t iPrmSize) {
  std::string eventName;  // kept: the handler may replace the event it runs
  try {
    TEventInfo* e = getEventInfo(iEventID);
    if (!e) throw ComponentError("No event registered for " + num(iEventID));
    eventName = e->name();
    if (eventsManager.isToTerminate()) {
      // Nothing runs once a terminate is pending, but an asked-for completion is still owed.
      if (requiresAck) sendComplete(msgFrom, iMsgID);
      return;
    }
    if (!e->checkCompatibility(iPublBy, sPrmDDML))
      throw ComponentError("Type of value passed for subscribed event " + eventName +
                           " is incompatible");
    TTypedValue* value = e->sourceValue(iPublBy);
    value->setData(prmData, iPrmSize);
    if (traceLog.DoTrace())
      traceLine("doEvent: [" + num(iEventID) + "] " + eventName + " published by " + num(iPublBy) +
                " " + std::string(sPrmDDML));
    eventsManager.beginEvent(iEventID, msgFrom, iPublBy, iMsgID, value, requiresAck);
  } catch (const std::exception& ex) {
    sendHandlerError(ex.what(), std::string("Error in doEvent()") + CRLF +
                                    "Event: " + num(iEventID) + ": " + eventName);
  }
}

void TCropwellInstance::doQueryProperty(int iPropertyID, uint32_t requestedByID,
                                        uint32_t queryMsgID, uint32_t replyTo) {
  try {
    if (iPropertyID == PROP_STATE) {
      getStateProperty(requestedByID, queryMsgID, replyTo);
      return;
    }
    TPropertyInfo* p = getPropertyInfo(iPropertyID);
    if (!p)
      throw ComponentError("Attempt to read undefined property (ID: " + num(iPropertyID) + ")");
    if (!p->bRead)
      throw ComponentError("Attempt to read write-only property \"" + p->name() + "\"");
    readFromPropertyList(iPropertyID, requestedByID, *p);
    std::size_t size = 0;
    uint8_t* buf = valueToBuffer(*p, size);
    sendReplyValue(queryMsgID, replyTo, p->szDDML, buf, size);
  } catch (const std::exception& e) {
    sendHandlerError(e.what(), "Error in doQueryProperty(). Property: " + num(iPropertyID));
  }
}

void TCropwellInstance::writeStateProperty(uint32_t iReqMsgID, uint32_t iReplyTo,
                                           const std::string& szDDML, const uint8_t* valPtr,
                                           std::size_t valSize) {
  TDDMLValue incoming(szDDML, "");
  incoming.setData(valPtr, valSize);
  TCompParser parser(incoming.asString(), FName);
  for (int i = 1; i <= parser.initCount(); ++i) {
    TSDMLValue value(parser.initText(i), "");
    const int id = propertyIndex(value.name());
    if (!initDefProperty(id, value)) initProperty(id, value);
  }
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

void TCropwellInstance::doSetDriver(int iDriverID, uint32_t iProvider, std::string_view szDDML,
                                    const uint8_t* valPtr, std::size_t valSize) {
  try {
    if (iProvider == FMyID && iDriverID != FCheckPointDriverID) return;
    TDriverInfo* d = getDriverInfo(iDriverID);
    if (!d)
      throw ComponentError("Cannot assign driving property " + num(iDriverID) +
                           " in assignDriver()");
    if (traceLog.DoTrace())
      traceLine("doSetDriver: [" + num(iDriverID) + "] provider [" + num(iProvider) + "] " +
                d->name() + " [" + std::string(szDDML) + "] ==> [" + d->szDDML + "]");
    if (!d->checkCompatibility(iProvider, szDDML))
      throw ComponentError("Type of value passed for driving variable " + d->name() +
                           " is incompatible");
    TTypedValue* value = d->sourceValue(iProvider);
    value->setData(valPtr, valSize);
    ++d->iConnCount;
    assignDriver(iDriverID, iProvider, *value);
    if (traceLog.DoTrace()) traceLine("Driver [" + num(iDriverID) + "] " + d->name() + " assigned");
  } catch (const std::exception& e) {
    sendHandlerError(e.what(),
                     std::string("Error in doSetDriver()") + CRLF + "Property: " + num(iDriverID));
  }
}

void TCropwellInstance::doComplete(uint32_t iMsgID) {
  try {
    eventsManager.completeRequest(iMsgID);
    auto q = std::find_if(queryList.begin(), queryList.end(),
                          [iMsgID](const TQueryStore& s) { return s.iSentMsgID == iMsgID; });
    if (q != queryList.end()) queryList.erase(q);
    for (size_t i = 0; i < driverList.size(); ++i) {
      TDriverInfo* d = driverList[i].get();
      if (d && d->bRequestActive && d->iRequestMsg == iMsgID) {
        d->bRequestActive = false;
        checkDriverConnections(static_cast<int>(i));
      }
    }
    TTrunkMsg* trunk = nullptr;
    if (FSystem && msgDirector.getBranch(TRUNK_QUERY, FParentID, iMsgID, trunk) &&
        msgDirector.pruneBranch(TRUNK_QUERY, FParentID, iMsgID) == 0)
      sendSystemState(trunk->returnToCompID, trunk->inMsgID);
    if (bFatalErrorSent && iMsgID == iFatalErrorID) {
      bFatalErrorSent = false;
      sendTerminateSim();
    }
    if (checkPointTracer.isCheckPointMsg(iMsgID))
      continueCheckpoint(iMsgID);
    else if (checkPointTracer.isCheckPointRestoreMsg(iMsgID))
      continueRestore(iMsgID);
  } catch (const std::exception& e) {
    sendHandlerError(e.what(),
                     std::string("Error in doComplete()") + CRLF + "Msg ID: " + num(iMsgID));
  }
}

void TCropwellInstance::checkDriverConnections(int driverID) {
  TDriverInfo* d = getDriverInfo(driverID);
  if (!d) return;
  const int n = d->iConnCount, mn = d->iMinConn, mx = d->iMaxConn;
  if (mn <= n && (mx == -1 || n <= mx)) return;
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

// ---------------------------------------------------------------------------------------------
// The events manager's view of this instance

int TCropwellInstance::hostEventState(int eventID, int state, uint32_t publisher,
                                      TTypedValue* params) {
  return processEventState(eventID, state, publisher, params);
}

void TCropwellInstance::hostSendComplete(uint32_t msgTo, uint32_t msgID) {
  sendComplete(msgTo, msgID);
}

void TCropwellInstance::hostStepFailed(int eventID, const std::string& eventName,
                                       const std::string& what) {
  sendHandlerError(
      what, std::string("Error in doEvent()") + CRLF + "Event: " + num(eventID) + ": " + eventName);
}

void TCropwellInstance::hostTerminate() {
  try {
    Terminate();
  } catch (const std::exception& e) {
    sendHandlerError(e.what(), "Error in doTerminate()");
  }
}

// ---------------------------------------------------------------------------------------------
// Description

std::string TCropwellInstance::description() {
  std::string t = "<describecomp><executable>" + esc(FModulePathName) + "</executable><class>" +
                  esc(FType) + "</class><version>" + esc(FVersion) + "</version><author>" +
                  esc(FAuthor) + "</author>";
  if (FSystem) t += "<system/>";
  auto descrAttr = [](const std::string& d) {
    return d.empty() ? std::string() : "\" descr=\"" + esc(d);
  };
  for (const auto& p : propertyList) {
    if (!p) continue;
    const char* access = p->bRead && p->bWrite ? "both"
                         : p->bWrite           ? "write"
                         : p->bRead            ? "read"
                                               : "none";
    t += "<property name=\"" + esc(p->name()) + descrAttr(p->szDescr) + "\" access=\"" + access +
         "\" init=\"" + (p->bInit ? "T" : "F") + "\">" + typeDescription(*p) +
         descriptionElement(p->szDescription) + "</property>";
  }
  for (const auto& d : driverList) {
    if (!d) continue;
    t += "<driver name=\"" + esc(d->name()) + descrAttr(d->szDescr) + "\" minsrc=\"" +
         num(d->iMinConn) + "\" maxsrc=\"" + num(d->iMaxConn) + "\">" + typeDescription(*d) +
         descriptionElement(d->szDescription) + "</driver>";
  }
  for (const auto& e : eventList) {
    if (!e) continue;
    t += "<event name=\"" + esc(e->name());
    if (!e->szDDMLTypeName.empty()) t += "\" typename=\"" + esc(e->szDDMLTypeName);
    t += descrAttr(e->szDescr) + "\" kind=\"" +
         (e->iKind == ekSubscribedEvent ? "subscribed" : "published") + "\">";
    if (e->isScalar()) {
      t += "<field name=\"" + esc(e->name()) + "\" descr=\"\"" + writeTypeBody(*e) + "</field>";
    } else {
      for (int i = 1; i <= e->memberCount(); ++i) {
        const TTypedValue* m = e->getMember(i);
        t += "<field name=\"" + esc(m->name()) + "\" descr=\"\"" + writeTypeBody(*m) + "</field>";
      }
    }
    t += descriptionElement(e->szDescription) + "</event>";
  }
  t += "</describecomp>";
  return t;
}

std::string TCropwellInstance::writeInitSection() {
  std::string body = "<initsection>" + std::string(CRLF);
  for (size_t i = 0; i < propertyList.size(); ++i) {
    TPropertyInfo* p = propertyList[i].get();
    if (!p || !p->bInit) continue;
    readFromPropertyList(static_cast<int>(i), 0, *p);
    TSDMLValue value(*p);
    body += value.getText(value, 2, 2) + CRLF;
  }
  body += "</initsection>" + std::string(CRLF);
  // A "]]>" inside a value would end the section early.
  std::string safe;
  for (size_t i = 0; i < body.size(); ++i) {
    if (body.compare(i, 3, "]]>") == 0) {
      safe += "]]]]><![CDATA[>";
      i += 2;
    } else {
      safe += body[i];
    }
  }
  return "<executable name=\"" + esc(FModulePathName) + "\" version=\"1.0\"/>" + CRLF +
         "<initdata>" + CRLF + "<![CDATA[" + CRLF + safe + "]]>" + CRLF + "</initdata>" + CRLF;
}

// ---------------------------------------------------------------------------------------------
// Checkpoints

namespace {
// A component name as one file name: anything but letters, digits, "-" and "_" becomes "_".
std::string fileSafe(const std::string& name) {
  std::string r = name.empty() ? std::string("component") : name;
  for (auto& c : r)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  return r;
}
}  // namespace

std::string TCropwellInstance::checkpointLogPath() const {
  std::string folder = TOSInterface::getEnvVariable(RUN_LOG_DIR_VARIABLE);
  if (folder.empty()) {
    folder = TOSInterface::getTempFilesDir();
    std::printf("%s: %s is not set; the checkpoint goes to %s\n", FName.c_str(),
                RUN_LOG_DIR_VARIABLE, folder.c_str());
    std::fflush(stdout);
  }
  return TOSInterface::AppendPathDelim(folder) + fileSafe(FName) + ".checkpoint.log";
}

uint32_t TCropwellInstance::buildRegistration(const std::string& sName, const std::string& typeText,
                                              int regID, int kind, void*& msg) {
  TMsgParams m;
  m.kind = mkRegister;
  m.param1 = kind;
  m.param2 = regID;
  m.text1 = sName;
  m.text2 = typeText;
  m.toAck = 1;
  return link.build(m, msg);
}

namespace {
uint32_t startExchange(TWrapperLink& link, void*& msg) {
  TMsgParams m;
  m.kind = mkPauseSim;
  m.destComp = 1;
  m.toAck = 1;
  const uint32_t id = link.build(m, msg);
  if (id == 0 || !msg) throw ComponentError("Cannot pause the simulation for a checkpoint");
  return id;
}
}  // namespace

uint32_t TCropwellInstance::startCheckpoint(const std::string& propertyName) {
  if (traceLog.DoTrace()) traceLine("startCheckpoint: " + propertyName);
  void* msg = nullptr;
  const uint32_t id = startExchange(link, msg);
  // Logged before the send: the completion arrives within it.
  checkPointTracer.logCheckPoint(id, mkPauseSim, propertyName, false);
  link.send(msg);
  return id;
}

uint32_t TCropwellInstance::startRestore(const std::string& propertyName,
                                         const std::string& value) {
  if (traceLog.DoTrace()) traceLine("startRestore: " + propertyName);
  void* msg = nullptr;
  const uint32_t id = startExchange(link, msg);
  checkPointTracer.logCheckPointRestore(id, mkPauseSim, propertyName, value);
  link.send(msg);
  return id;
}

void TCropwellInstance::continueCheckpoint(uint32_t msgID) {
  const int16_t awaited = checkPointTracer.getMsgType(msgID);
  const std::string name = checkPointTracer.getDriver(msgID);
  void* msg = nullptr;
  if (awaited == mkPauseSim || awaited == mkRegister) {
    int driverID = -1;
    if (awaited == mkRegister) {
      driverID = static_cast<int>(checkPointTracer.getDriverID(msgID));
    } else if (!findDriver(name, driverID)) {
      // A record only: its registration is built here so that its completion can be awaited.
      driverID = static_cast<int>(driverList.size());
      const bool live = bRegisterNow;
      bRegisterNow = false;
      addDriver(name, driverID, 1, 1, "", false, "string", "", "", 0);
      bRegisterNow = live;
      const uint32_t regMsg =
          buildRegistration(name, getDriverInfo(driverID)->szDDML, driverID, ekDriver, msg);
      checkPointTracer.setOwnEntity(msgID, true);
      checkPointTracer.updateMsg(msgID, regMsg, mkRegister, static_cast<uint32_t>(driverID));
      link.send(msg);
      return;
    }
    const uint32_t reqMsg = buildDriverRequest(driverID, msg);
    FCheckPointDriverID = driverID;
    checkPointTracer.updateMsg(msgID, reqMsg, mkGetValue, static_cast<uint32_t>(driverID));
    link.send(msg);
  } else if (awaited == mkGetValue) {
    const int driverID = static_cast<int>(checkPointTracer.getDriverID(msgID));
    // A driver the component had before the exchange (a system's child state driver, say) stays.
    const bool own = checkPointTracer.ownsEntity(msgID);
    checkPointTracer.clearMsgProcess(msgID);
    auto finish = [&] {
      if (own) deleteDriver(driverID);
      FCheckPointDriverID = -1;
      sendPauseSim(false);
    };
    try {
      storeCheckpoint(driverID);
    } catch (...) {
      // The simulation must not stay paused because the value could not be stored.
      finish();
      throw;
    }
    finish();
  }
}

void TCropwellInstance::continueRestore(uint32_t msgID) {
  const int16_t awaited = checkPointTracer.getMsgType(msgID);
  const std::string name = checkPointTracer.getDriver(msgID);
  void* msg = nullptr;
  int setterID = -1;
  if (awaited == mkPauseSim) {
    if (!findSetterProperty(name, setterID)) {
      setterID = static_cast<int>(setPropertyList.size());
      const bool live = bRegisterNow;
      bRegisterNow = false;
      addSetterProperty(name, setterID, name, 0, "", false, "string");
      bRegisterNow = live;
      TSetterProperty* setter = getSetterInfo(setterID);
      if (!setter) throw ComponentError("Cannot add the setter " + name);
      setter->setValue(checkPointTracer.getValue(msgID));
      const uint32_t regMsg = buildRegistration(name, setter->szDDML, setterID, ekSetter, msg);
      checkPointTracer.updateMsg(msgID, regMsg, mkRegister, static_cast<uint32_t>(setterID));
      link.send(msg);
      return;
    }
    getSetterInfo(setterID)->setValue(checkPointTracer.getValue(msgID));
  } else if (awaited == mkRegister) {
    setterID = static_cast<int>(checkPointTracer.getDriverID(msgID));
  } else {
    return;
  }
  TSetterProperty* setter = getSetterInfo(setterID);
  if (!setter)
    throw ComponentError("Attempt to set an undefined property (ID: " + num(setterID) + ")");
  const uint32_t reqMsg = buildReqSetValue(setterID, *setter, msg);
  checkPointTracer.updateMsg(msgID, reqMsg, mkRequestSetValue, static_cast<uint32_t>(setterID));
  link.send(msg);
}

}  // namespace vdn
