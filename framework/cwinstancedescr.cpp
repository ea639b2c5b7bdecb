// The component base class: the events manager's view of the instance, its description and
// checkpoints.
#include "framework/cwinstance.h"

#include "core/osinterface.h"
#include "core/sdmlvalue.h"
#include "framework/cwinstanceimpl.h"

#include <cctype>
#include <cstdio>

namespace vdn {

using namespace cwinstanceimpl;

namespace {

std::string descriptionElement(const std::string& text) {
  return text.empty() ? "<description/>" : "<description>" + esc(text) + "</description>";
}

}  // namespace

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
  // Builds the component's describecomp XML in a fixed order: executable, class, version and
  // author, an optional system flag, then every non-null property, driver and event in list order.
  // Each name and text value passes through esc.
  std::string t = "<describecomp><executable>" + esc(FModulePathName) + "</executable><class>" +
                  esc(FType) + "</class><version>" + esc(FVersion) + "</version><author>" +
                  esc(FAuthor) + "</author>";
  if (FSystem) t += "<system/>";
  // Returns a fragment that closes the previous attribute's quote and opens a descr attribute; the
  // caller's next literal supplies the closing quote. An empty description yields nothing, so the
  // tag then has no descr attribute at all.
  auto descrAttr = [](const std::string& d) {
    return d.empty() ? std::string() : "\" descr=\"" + esc(d);
  };
  for (const auto& p : propertyList) {
    if (!p) continue;
    // Maps the read and write flags to an access word; a property with neither flag is described
    // as "none".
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
    // The minsrc and maxsrc attributes come straight from the driver's iMinConn and iMaxConn
    // counts.
    t += "<driver name=\"" + esc(d->name()) + descrAttr(d->szDescr) + "\" minsrc=\"" +
         num(d->iMinConn) + "\" maxsrc=\"" + num(d->iMaxConn) + "\">" + typeDescription(*d) +
         descriptionElement(d->szDescription) + "</driver>";
  }
  for (const auto& e : eventList) {
    if (!e) continue;
    t += "<event name=\"" + esc(e->name());
    // The typename attribute appears only when a DDML type name is set; it uses the same quote
    // chaining as descrAttr.
    if (!e->szDDMLTypeName.empty()) t += "\" typename=\"" + esc(e->szDDMLTypeName);
    t += descrAttr(e->szDescr) + "\" kind=\"" +
         (e->iKind == ekSubscribedEvent ? "subscribed" : "published") + "\">";
    // A scalar event is described as one field carrying the event's own name; a structured event
    // gets one field per member. The text from writeTypeBody is appended straight after the empty
    // descr attribute.
    if (e->isScalar()) {
      t += "<field name=\"" + esc(e->name()) + "\" descr=\"\"" + writeTypeBody(*e) + "</field>";
    } else {
      // Members are fetched with 1-based indices, from 1 up to memberCount inclusive.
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

// Renders every non-null property flagged bInit as SDML text in an initsection. The section is
// wrapped in a CDATA block inside initdata, after an executable element.
std::string TCropwellInstance::writeInitSection() {
  std::string body = "<initsection>" + std::string(CRLF);
  for (size_t i = 0; i < propertyList.size(); ++i) {
    TPropertyInfo* p = propertyList[i].get();
    if (!p || !p->bInit) continue;
    // readFromPropertyList is called on the property before its SDML text is taken, so the text
    // follows that call's result.
    readFromPropertyList(static_cast<int>(i), 0, *p);
    TSDMLValue value(*p);
    body += value.getText(value, 2, 2) + CRLF;
  }
  body += "</initsection>" + std::string(CRLF);
  // A "]]>" inside a value would end the section early.
  std::string safe;
  // Each "]]>" becomes "]]]]><![CDATA[>", which closes the CDATA after "]]" and reopens it before
  // ">". For example, "a]]>b" becomes "a]]]]><![CDATA[>b". The i += 2 plus the loop's ++i steps
  // past all three characters.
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
  // An empty name becomes "component". Otherwise each disallowed character is replaced one for
  // one, so "my crop.1" becomes "my_crop_1".
  std::string r = name.empty() ? std::string("component") : name;
  for (auto& c : r)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') c = '_';
  return r;
}
}  // namespace

std::string TCropwellInstance::checkpointLogPath() const {
  // The run log folder comes from the environment. If the variable is unset, the temporary files
  // folder is used and a notice is printed and flushed at once.
  std::string folder = TOSInterface::getEnvVariable(RUN_LOG_DIR_VARIABLE);
  if (folder.empty()) {
    folder = TOSInterface::getTempFilesDir();
    std::printf("%s: %s is not set; the checkpoint goes to %s\n", FName.c_str(),
                RUN_LOG_DIR_VARIABLE, folder.c_str());
    std::fflush(stdout);
  }
  // With folder "/tmp" and name "wheat", the path is the folder with a delimiter appended, then
  // "wheat.checkpoint.log".
  return TOSInterface::AppendPathDelim(folder) + fileSafe(FName) + ".checkpoint.log";
}

// Builds an acknowledged mkRegister message carrying the entity kind, its ID, its name and its
// DDML type text. It returns the message ID from link.build and leaves the message in msg for the
// caller to send.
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
// Builds an acknowledged pause request addressed to component 1. It throws if no message ID or no
// message is produced, so callers never log or send an empty exchange.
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
  // The restore value is stored in the tracer record so that continueRestore can read it back when
  // the pause completes.
  checkPointTracer.logCheckPointRestore(id, mkPauseSim, propertyName, value);
  link.send(msg);
  return id;
}

// Advances a checkpoint by one step each time a completion arrives, keyed by the message type the
// tracer record awaits. A finished pause leads to registering or requesting a driver, a finished
// registration leads to the value request, and a received value is stored before the simulation
// resumes. Each updateMsg moves the record onto the new message ID so that the next completion
// finds it.
void TCropwellInstance::continueCheckpoint(uint32_t msgID) {
  const int16_t awaited = checkPointTracer.getMsgType(msgID);
  const std::string name = checkPointTracer.getDriver(msgID);
  void* msg = nullptr;
  if (awaited == mkPauseSim || awaited == mkRegister) {
    int driverID = -1;
    if (awaited == mkRegister) {
      // After a registration completes, the driver ID saved with updateMsg is read back.
      driverID = static_cast<int>(checkPointTracer.getDriverID(msgID));
    } else if (!findDriver(name, driverID)) {
      // A record only: its registration is built here so that its completion can be awaited.
      driverID = static_cast<int>(driverList.size());
      // bRegisterNow is cleared around addDriver and restored afterwards. The registration whose
      // completion is awaited is the one built below.
      const bool live = bRegisterNow;
      bRegisterNow = false;
      addDriver(name, driverID, 1, 1, "", false, "string", "", "", 0);
      bRegisterNow = live;
      const uint32_t regMsg =
          buildRegistration(name, getDriverInfo(driverID)->szDDML, driverID, ekDriver, msg);
      // Marks the driver as added by this exchange, so it is deleted once the value has been
      // stored.
      checkPointTracer.setOwnEntity(msgID, true);
      checkPointTracer.updateMsg(msgID, regMsg, mkRegister, static_cast<uint32_t>(driverID));
      link.send(msg);
      return;
    }
    const uint32_t reqMsg = buildDriverRequest(driverID, msg);
    // FCheckPointDriverID names the driver whose value is awaited. It is reset to -1 when the
    // exchange finishes.
    FCheckPointDriverID = driverID;
    checkPointTracer.updateMsg(msgID, reqMsg, mkGetValue, static_cast<uint32_t>(driverID));
    link.send(msg);
  } else if (awaited == mkGetValue) {
    const int driverID = static_cast<int>(checkPointTracer.getDriverID(msgID));
    // A driver the component had before the exchange (a system's child state driver, say) stays.
    const bool own = checkPointTracer.ownsEntity(msgID);
    // The record is cleared before storing, so a failure in storeCheckpoint leaves no stale
    // exchange behind.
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

// Advances a restore on each completion. After the pause, an existing setter gets the value and
// the set request is sent at once. A new setter is added, given the value, registered, and the set
// is requested only when that registration completes. Any other awaited type is ignored.
void TCropwellInstance::continueRestore(uint32_t msgID) {
  const int16_t awaited = checkPointTracer.getMsgType(msgID);
  const std::string name = checkPointTracer.getDriver(msgID);
  void* msg = nullptr;
  int setterID = -1;
  if (awaited == mkPauseSim) {
    if (!findSetterProperty(name, setterID)) {
      // A new setter takes the next free index, equal to the current size of setPropertyList.
      setterID = static_cast<int>(setPropertyList.size());
      const bool live = bRegisterNow;
      bRegisterNow = false;
      addSetterProperty(name, setterID, name, 0, "", false, "string");
      bRegisterNow = live;
      TSetterProperty* setter = getSetterInfo(setterID);
      if (!setter) throw ComponentError("Cannot add the setter " + name);
      // The value is placed in the setter before registration, so it is ready when the
      // registration completes.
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
  // Both paths look the setter up again here, and an unknown ID throws before any set request is
  // built.
  TSetterProperty* setter = getSetterInfo(setterID);
  if (!setter)
    throw ComponentError("Attempt to set an undefined property (ID: " + num(setterID) + ")");
  const uint32_t reqMsg = buildReqSetValue(setterID, *setter, msg);
  checkPointTracer.updateMsg(msgID, reqMsg, mkRequestSetValue, static_cast<uint32_t>(setterID));
  link.send(msg);
}

}  // namespace vdn
