#include "outputcomp.h"

#include "accessdb.h"

#include "core/initvalue.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "framework/messages.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>

namespace vdn {

namespace {

const char* const REMOTE_ONLY = "Only required when the database is on a remote server";

// A bare file name goes to the user's own results folder; a path is kept, with "/" for "\".
std::string databaseFileName(const std::string& name) { return outputsDatabasePath(name); }

std::string textOf(const TTypedValue* v) { return v ? v->asString() : std::string(); }

// One name for one database however the document spells it: a local file by the real path of
// its folder, a server database by its host and name.
std::string databaseIdentity(const TDBReporter& r) {
  const std::string host = asciiLowerCase(r.FHostname);
  const bool remote =
      sameTextIgnoringCase(r.FDBKind, "interbase") && !host.empty() && host != "localhost";
  if (remote) return host + ":" + r.FDBName;
  std::string path = r.FDBName;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  std::unique_ptr<char, void (*)(void*)> real(::realpath(folder.c_str(), nullptr), std::free);
  return real ? std::string(real.get()) + "/" + leaf : path;
}

// The databases held by the output components of this process, with the component holding
// each. A database connection is exclusive, so a second component on it could only destroy
// or block the first one's rows.
std::mutex gClaimsLock;
std::map<std::string, std::string>& claims() {
  static std::map<std::string, std::string> m;
  return m;
}

// Whether another program holds the local database file. A Firebird file is tried by opening
// it: the engine refuses a file that another engine has open.
bool heldByAnotherProgram(const TDBReporter& r) {
  if (!sameTextIgnoringCase(r.FDBKind, "interbase"))
    return classifyOutputsFile(r.FDBName) == OutputsFileState::InUse;
  const std::string host = asciiLowerCase(r.FHostname);
  struct stat st;
  if ((!host.empty() && host != "localhost") || ::stat(r.FDBName.c_str(), &st) != 0) return false;
  try {
    auto probe =
        makeDataModule(r.FDBKind, r.FDBName, DbConnectInfo{r.FHostname, r.FUser, r.FPassword});
    const bool opened = probe->OpenDatabase();
    probe->Close();
    return !opened && probe->inUse();
  } catch (const std::exception&) {
    return false;  // any other fault is reported when the run opens the database
  }
}

}  // namespace

TDB_OutInstance::TDB_OutInstance(void* pWrap)
    : TClockedInstance(pWrap, "Output", "1.1", "Halvo Tarvell", D_TIME, "") {
  auto initOnly = [this](const char* name, int id, const char* type, const char* descr,
                         const char* description) {
    addProperty(name, id, false, false, true, "-", false, type, descr, description);
  };
  initOnly("dbname", P_DBNAME, "string", "Name of the database file", "");
  initOnly("title", P_TITLE, "string", "Title", "");
  initOnly("cwsnam", P_CWSNAM, "string", "Simulation name", "");
  initOnly("rundescr", P_RUNDESCR, "string", "Description of the run", "");
  initOnly("runid", P_RUNID, "integer4", "The id of the run", "");
  initOnly("tactical", P_TACTICAL, "boolean", "True if it is a tactical run", "");
  initOnly("hostname", P_HOSTNAME, "string", "Database server hostname", REMOTE_ONLY);
  initOnly("username", P_USERNAME, "string", "Username for access to the database", REMOTE_ONLY);
  initOnly("password", P_PASSWORD, "string", "Password for access to the database", REMOTE_ONLY);
  // Only the kinds a database is written for: any other ends the run naming it.
  initOnly("kind", P_KIND, "string", "The kind of database", "MS Access (default), Interbase");
  initOnly("interval", P_INTERVAL, "integer4", "Logging interval", "");
  initOnly("intervalunit", P_INTERVALUNIT, "string", "Unit of interval", "Hour, Day, Month");
  initOnly("outputs", P_OUTPUTS, OUTPUT_OUTPUTS_TYPE, "Selected output variables", "");

  setIntegerLimits(P_RUNID, 1, NO_INTEGER_LIMIT, NO_INTEGER_LIMIT);
  setIntegerLimits(P_INTERVAL, 1, 1, NO_INTEGER_LIMIT);
  getPropertyInfo(P_TACTICAL)->setDefault(false);
  getPropertyInfo(P_HOSTNAME)->setDefault("localhost");
  getPropertyInfo(P_USERNAME)->setDefault("SYSDBA");
  // The built-in password is the reporter's setting; descriptions only ever show the mask.
  getPropertyInfo(P_PASSWORD)->setDefault(OUTPUT_PASSWORD_MASK);
  getPropertyInfo(P_KIND)->setDefault("MS Access");
  getPropertyInfo(P_INTERVALUNIT)->setDefault("day");
  if (TTypedValue* element = getPropertyInfo(P_OUTPUTS)->elementTemplate())
    if (auto* decPl = dynamic_cast<TInitValue*>(element->getFieldByName("decplaces"))) {
      decPl->setDefault(2);
      decPl->setValue(2);
    }

  const char* const retrieve = "Trigger the retrieval of all selected output values";
  addEvent("update_outputs", E_UPDATE_OUTPUTS, ekSubscribedEvent, "<type/>", retrieve, "", 0);
  addEvent(
      "update_outputs_timestamp", E_UPDATE_OUTPUTS_TIMESTAMP, ekSubscribedEvent, TIMESTEP_TYPE,
      retrieve,
      "The 'update_outputs_timestamp' event is identical to the 'update_outputs' event, except "
      "that it expects a time stamp to be passed. The passed timestamp is used to date the "
      "output record, rather than querying the time server for the time.",
      0);
  // Both events run through the same three states.
  for (const int e : {E_UPDATE_OUTPUTS, E_UPDATE_OUTPUTS_TIMESTAMP}) {
    defineEventState(e, 1, 0);
    defineEventState(e, 2, 0);
    defineEventState(e, 3, 1);
    defineEventTransition(e, 1, 0, 2);
    defineEventTransition(e, 2, 0, 3);
    defineEventTransition(e, 3, 0, -1);
  }
}

TDB_OutInstance::~TDB_OutInstance() {
  if (FClaim.empty()) return;
  std::lock_guard<std::mutex> lock(gClaimsLock);
  auto it = claims().find(FClaim);
  if (it != claims().end() && it->second == name()) claims().erase(it);
}

void TDB_OutInstance::Initialise(int iStage) {
  TCropwellInstance::Initialise(iStage);
  if (iStage != 2 || FReporter.FDBName.empty()) return;
  // Refused before anything is written, naming both components.
  const std::string id = databaseIdentity(FReporter);
  std::lock_guard<std::mutex> lock(gClaimsLock);
  auto [it, fresh] = claims().emplace(id, name());
  if (!fresh && it->second != name())
    throw std::runtime_error("The outputs database " + FReporter.FDBName +
                             " is already used by the output component " + it->second +
                             "; the output component " + name() +
                             " cannot use it too (a database is held by one component only)");
  FClaim = id;
  // Another program writing to the file: refused now, before anything of it could be touched.
  if (heldByAnotherProgram(FReporter))
    throw std::runtime_error("Cannot open output file: " + FReporter.FDBName +
                             ": in use by another program");
}

void TDB_OutInstance::Terminate() {
  // The last interval and the run's dates are written here; a failure is the run's failure.
  try {
    FReporter.endWriting();
  } catch (const std::exception& e) {
    // A failure already reported during the run is the same one again.
    if (!FDbProblemSent) sendError(std::string("Problem with output DB: ") + e.what(), true);
    FDbProblemSent = true;
  }
}

void TDB_OutInstance::assignDriver(int driverID, uint32_t provider, TTypedValue& value) {
  // The outputs' values first: all but one of an update's values are theirs. The reporter reads
  // the driver's own value object; it lives as long as this component. An ID below the outputs'
  // wraps round to no request's index.
  if (FReporter.storeRequestValue(static_cast<std::uint32_t>(driverID) - D_FIRST_OUTPUT, &value))
      [[likely]]
    return;
  if (driverID >= D_FIRST_OUTPUT) {
    FReporter.storeVariable(driverID - D_FIRST_OUTPUT, &value);  // raises
  } else if (driverID == timeDriverID()) {
    TClockedInstance::assignDriver(driverID, provider, value);
  }
}

namespace {

// Texts kept in a column of 255 characters: a longer one would be cut or refused there, after
// the run has started.
void checkColumnText(const char* name, const std::string& text) {
  const auto length = std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  });
  if (length > 255)
    throw std::runtime_error(std::string("Output: ") + name + " is " + std::to_string(length) +
                             " characters long; the outputs database holds at most 255");
}

}  // namespace

void TDB_OutInstance::initProperty(int propertyID, TTypedValue& value) {
  switch (propertyID) {
    case P_DBNAME:
      FReporter.FDBName = databaseFileName(value.asString());
      break;
    case P_INTERVAL: {
      const std::int64_t n = value.asInteger();
      if (n < 1 || n > INT32_MAX) {
        sendError("Logging interval " + std::to_string(n) + " is out of range: 1 is used", false);
        FReporter.FReportInterval = 1;
      } else {
        FReporter.FReportInterval = static_cast<std::int32_t>(n);
      }
      break;
    }
    case P_INTERVALUNIT: {
      const std::string text = value.asString();
      if (!parseIntervalUnit(text, FReporter.FIntervalUnit))
        sendError(unknownIntervalUnitMessage(text), false);
      break;
    }
    case P_OUTPUTS:
      for (int i = 1; i <= value.memberCount(); ++i) {
        const TTypedValue* element = value.getMember(i);
        if (!element || !element->isRecord()) continue;
        const std::string varname = textOf(element->getFieldByName("varname"));
        if (varname.empty()) continue;
        if (varname.front() == ':' || varname.front() == '[')
          throw std::runtime_error("Invalid output variable \"" + varname + "\": no property name");
        const std::string word = textOf(element->getFieldByName("aggreg"));
        AggregType kind = aggNone;
        if (!parseAggregWord(word, kind)) sendError(unknownAggregMessage(word), false);
        const TTypedValue* decPl = element->getFieldByName("decplaces");
        const std::string alias = textOf(element->getFieldByName("alias"));
        // The database's alias column holds 255 characters; a longer one would be cut or refused
        // there, after the run has started.
        const auto length = std::count_if(alias.begin(), alias.end(), [](char c) {
          return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        });
        if (length > 255)
          throw std::runtime_error("Invalid output variable \"" + varname + "\": its alias is " +
                                   std::to_string(length) +
                                   " characters long; the outputs database holds at most 255");
        const std::int64_t places = decPl ? decPl->asInteger() : 2;
        // What a double holds: more places mean nothing, fewer than none round nothing.
        if (places < 0 || places > 15)
          throw std::runtime_error("Invalid output variable \"" + varname + "\": decplaces " +
                                   std::to_string(places) + " is not 0 to 15 decimal places");
        try {
          FReporter.addVariable(varname, alias, static_cast<int>(places), kind);
        } catch (const std::exception& e) {
          throw std::runtime_error("Invalid output variable \"" + varname + "\": " + e.what());
        }
      }
      break;
    case P_TITLE:
      FReporter.FSimulName = value.asString();
      checkColumnText("title", FReporter.FSimulName);
      break;
    case P_CWSNAM:
      FReporter.FSimulFileName = value.asString();
      break;
    case P_RUNID: {
      // true would be stored as run 1 and false as run 0 without a word.
      if (value.baseType() == btyBool)
        throw std::runtime_error("Output: runid must be a whole number, not the boolean " +
                                 value.asString());
      const std::int64_t id = value.asInteger();
      if (id < INT32_MIN || id > INT32_MAX)
        throw std::runtime_error("Run ID out of range: " + std::to_string(id));
      FReporter.FRunID = static_cast<std::int32_t>(id);
      break;
    }
    case P_RUNDESCR:
      FReporter.FRunDescr = value.asString();
      checkColumnText("rundescr", FReporter.FRunDescr);
      break;
    case P_KIND:
      FReporter.FDBKind = value.asString();
      break;
    case P_TACTICAL:
      FReporter.FTactical = value.asBoolean();
      break;
    case P_HOSTNAME:
      FReporter.FHostname = value.asString();
      break;
    case P_USERNAME:
      FReporter.FUser = value.asString();
      break;
    case P_PASSWORD: {
      // The mask comes back from a written-out init section: the password stays as it was.
      std::string text = value.asString();
      if (text != OUTPUT_PASSWORD_MASK) FReporter.FPassword = std::move(text);
      break;
    }
    default:
      throw std::runtime_error("Invalid ID code in initProperty");
  }
}

void TDB_OutInstance::readProperty(int propertyID, uint32_t, TPropertyInfo& info) {
  switch (propertyID) {
    case P_DBNAME:
      info.setValue(FReporter.FDBName);
      break;
    case P_INTERVAL:
      info.setValue(FReporter.FReportInterval);
      break;
    case P_INTERVALUNIT:
      info.setValue(std::string(intervalUnitName(FReporter.FIntervalUnit)));
      break;
    case P_OUTPUTS: {
      info.setElementCount(0);
      for (int i = 0; i < FReporter.outputCount(); ++i) {
        const TMainOutputSpecifier* spec = FReporter.getVariable(i);
        info.setElementCount(i + 1);
        TTypedValue* element = info.getMember(i + 1);
        element->getFieldByName("varname")->setValue(spec->referenceText());
        element->getFieldByName("alias")->setValue(spec->sAlias);
        element->getFieldByName("aggreg")->setValue(std::string(aggregWord(spec->Aggreg)));
        element->getFieldByName("decplaces")->setValue(spec->iDecPl);
      }
      break;
    }
    case P_TITLE:
      info.setValue(FReporter.FSimulName);
      break;
    case P_CWSNAM:
      info.setValue(FReporter.FSimulFileName);
      break;
    case P_RUNID:
      info.setValue(FReporter.FRunID);
      break;
    case P_RUNDESCR:
      info.setValue(FReporter.FRunDescr);
      break;
    case P_KIND:
      info.setValue(FReporter.FDBKind);
      break;
    case P_TACTICAL:
      info.setValue(FReporter.FTactical);
      break;
    case P_HOSTNAME:
      info.setValue(FReporter.FHostname);
      break;
    case P_USERNAME:
      info.setValue(FReporter.FUser);
      break;
    case P_PASSWORD:
      info.setValue(OUTPUT_PASSWORD_MASK);
      break;
    default:
      break;
  }
}

int TDB_OutInstance::processEventState(int eventID, int state, uint32_t publisher,
                                       TTypedValue* params) {
  if ((eventID != E_UPDATE_OUTPUTS && eventID != E_UPDATE_OUTPUTS_TIMESTAMP) || state < 1 ||
      state > 3)
    return otherEventState(eventID, state, publisher, params);
  // The names are asked for once, at the first update.
  if (state == 1 && !FFirstTime) return 0;
  return collectState(eventID, state, params);
}

int TDB_OutInstance::otherEventState(int eventID, int state, uint32_t publisher,
                                     TTypedValue* params) {
  try {
    return TCropwellInstance::processEventState(eventID, state, publisher, params);
  } catch (const std::exception& e) {
    sendError("Output error on " + timeStep().Start().asDateTimeStr() + ": " + e.what(), true);
    return 0;
  }
}

int TDB_OutInstance::collectState(int eventID, int state, TTypedValue* params) {
  try {
    switch (state) {
      case 1:
        collectState1(eventID);
        break;
      case 2:
        collectState2(eventID, params);
        break;
      case 3:
        collectState3();
        break;
    }
  } catch (const std::exception& e) {
    updateFailed(e);
  }
  return 0;
}

void TDB_OutInstance::updateFailed(const std::exception& e) {
  sendError("Output error on " + timeStep().Start().asDateTimeStr() + ": " + e.what(), true);
}

void TDB_OutInstance::collectState1(int eventID) {
  if (!FFirstTime) return;
  FRequests.clear();
  for (const auto& request : FReporter.getRequestNames()) FRequests.push_back(request.first);
  // Copied: an answer arrives (and empties its entry) while the query is being sent.
  const std::vector<std::string> names = FRequests;
  for (const std::string& name : names) sendQueryInfo(name, ekPropertyRead, eventID);
}

void TDB_OutInstance::collectState2(int eventID, TTypedValue* params) {
  if (FFirstTime || !FValueDriversKnown) [[unlikely]] {
    if (!knowDrivers()) return;
  }
  std::span<const int> drivers(FUpdateDrivers);
  if (eventID == E_UPDATE_OUTPUTS_TIMESTAMP) {
    takeTimeStamp(params);
    drivers = drivers.subspan(1);
  }
  // All of an update's values in as few calls as the wrapper allows.
  sendDriverRequests(drivers, eventID);
}

bool TDB_OutInstance::knowDrivers() {
  if (FFirstTime) {
    auto missing = std::find_if(FRequests.begin(), FRequests.end(),
                                [](const std::string& n) { return !n.empty(); });
    if (missing != FRequests.end()) {
      FFirstTime = false;
      sendError("Requested property \"" + *missing + "\" not found", true);
      return false;
    }
  }
  if (!FValueDriversKnown) {
    // A name that was never found has no driver; its value is reported missing when aggregated.
    // The time driver leads: an update asks for it first unless the event brought the time.
    FUpdateDrivers.assign(1, D_TIME);
    for (std::size_t i = 0; i < FRequests.size(); ++i)
      if (const int driverID = D_FIRST_OUTPUT + static_cast<int>(i); getDriverInfo(driverID))
        FUpdateDrivers.push_back(driverID);
    FValueDriversKnown = true;
  }
  return true;
}

void TDB_OutInstance::takeTimeStamp(TTypedValue* params) {
  if (!params) throw std::runtime_error("update_outputs_timestamp came without a time stamp");
  currentStep().setValue(*params);
}

void TDB_OutInstance::collectState3() {
  const double now = timeStep().Start().asJulianDate();
  if (FFirstTime) {
    FFirstTime = false;
    // Without a name the database would be an anonymous file that nobody finds again.
    if (FReporter.FDBName.empty())
      throw std::runtime_error("Cannot open output file: the init value dbname gives no name");
    FReporter.FStartTime = now;
    FReporter.beginWriting();
    checkDatabase();
  }
  FReporter.writeVariables(now);
  checkDatabase();
}

void TDB_OutInstance::databaseFailed() {
  // Once is enough: the error is fatal and every later write would fail the same way.
  FDbProblemSent = true;
  sendError("Problem with output DB: " + FReporter.lastError(), true);
}

void TDB_OutInstance::processEntityInfo(const std::string& reqName, const std::string&, uint32_t,
                                        uint32_t, int kind, const std::string& DDML) {
  if (kind != ekPropertyRead && kind != ekPropertyReadWrite) return;
  auto it = std::find_if(FRequests.begin(), FRequests.end(), [&reqName](const std::string& n) {
    return sameTextIgnoringCase(n, reqName);
  });
  if (it == FRequests.end()) {
    sendError("Ambiguous output name \"" + reqName + "\"", true);
    return;
  }
  const int driverID = D_FIRST_OUTPUT + static_cast<int>(it - FRequests.begin());
  addDriver(reqName, driverID, 1, 1, "", false, DDML, "", "", 0);
  FValueDriversKnown = false;
  it->clear();
}

}  // namespace vdn
