#include "gui/cwsim.h"

#include "core/compdescr.h"
#include "core/compparser.h"
#include "core/ddmlvalue.h"
#include "core/dynlib.h"
#include "core/initvalue.h"
#include "core/osinterface.h"
#include "core/stddate.h"
#include "core/stdstrng.h"
#include "core/xmlparser.h"
#include "gui/comptests.h"
#include "gui/cwsimpsr.h"
#include "standins/manager/managerapi.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>

namespace vdn {

namespace {

const char* const CRLF = "\r\n";

std::string blanks(int n) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

std::string rtrim(std::string s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.pop_back();
  return s;
}

std::string boolText(bool b) { return b ? "True" : "False"; }

// The folder a path stands in, as the file system names it; empty when it has none.
std::string folderKey(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p(path);
  if (!p.has_parent_path()) return {};
  auto c = std::filesystem::weakly_canonical(p.parent_path(), ec);
  return ec ? p.parent_path().string() : c.string();
}

std::string withSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// Local time now, as days from 30 December 1899.
double currentDateTime() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  const double day = packedToDateTime(packDate(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900));
  return day + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

// The registered-library list is set only for the length of one read.
class ModelListScope {
 public:
  ModelListScope(const TModelList*& slot, const TModelList* list) : slot_(slot) { slot_ = list; }
  ~ModelListScope() { slot_ = nullptr; }
  ModelListScope(const ModelListScope&) = delete;
  ModelListScope& operator=(const ModelListScope&) = delete;

 private:
  const TModelList*& slot_;
};

}  // namespace

TCWSimulation::TCWSimulation() : FProcessList(std::make_unique<TProcessList>()) {}

TCWSimulation::~TCWSimulation() {
  // Runs first: in-memory runs hold copies, script files go with their runs.
  FProcessList->clear();
  Clear();
}

// -- properties ----------------------------------------------------------------------------------

void TCWSimulation::setErrorLog(bool on) { configLog(errorLogName(), on); }
void TCWSimulation::setErrorFilePath(const std::string& path) { configLog(path, errorLogOn()); }
void TCWSimulation::setTraceLog(bool on) {
  configTracing(traceFileName(), on, traceUseNames(), traceFullMsgs(), traceConnections(),
                traceTimes(), traceStart(), traceEnd());
}
void TCWSimulation::setTraceFilePath(const std::string& path) {
  configTracing(path, traceOn(), traceUseNames(), traceFullMsgs(), traceConnections(), traceTimes(),
                traceStart(), traceEnd());
}
void TCWSimulation::setTraceTimes(bool on) {
  configTracing(traceFileName(), traceOn(), traceUseNames(), traceFullMsgs(), traceConnections(),
                on, traceStart(), traceEnd());
}
void TCWSimulation::setTraceCompNames(bool on) {
  configTracing(traceFileName(), traceOn(), on, traceFullMsgs(), traceConnections(), traceTimes(),
                traceStart(), traceEnd());
}
void TCWSimulation::setTraceMsgDetails(bool on) {
  configTracing(traceFileName(), traceOn(), traceUseNames(), on, traceConnections(), traceTimes(),
                traceStart(), traceEnd());
}
void TCWSimulation::setTraceConnect(bool on) {
  configTracing(traceFileName(), traceOn(), traceUseNames(), traceFullMsgs(), on, traceTimes(),
                traceStart(), traceEnd());
}
void TCWSimulation::setTraceStart(double t) {
  configTracing(traceFileName(), traceOn(), traceUseNames(), traceFullMsgs(), traceConnections(),
                traceTimes(), t, traceEnd());
}
void TCWSimulation::setTraceEnd(double t) {
  configTracing(traceFileName(), traceOn(), traceUseNames(), traceFullMsgs(), traceConnections(),
                traceTimes(), traceStart(), t);
}

void TCWSimulation::setProgress(int value) {
  FCreationProgress = std::max(FCreationProgress, std::clamp(value, 0, 100));
}

void TCWSimulation::pendingEvents() {
  if (FPendingEvents) FPendingEvents();
}

// -- the document ---------------------------------------------------------------------------------

void TCWSimulation::Clear() {
  FSimFolder.clear();
  FProcessList->clear();
  FUpdatedLibs.clear();
  FNotes.clear();
  while (!FCompRefs.empty()) FCompRefs.pop_back();
  while (!FReports.empty()) FReports.pop_back();
  while (!FFactorValues.empty()) FFactorValues.pop_back();
  TDXLSimulation::Clear();
}

void TCWSimulation::copyFrom(const TCWSimulation& b) {
  TDXLSimulation::copyFrom(b);
  FNotes = b.FNotes;
  FLastSaved = b.FLastSaved;
  FModelInfoList = b.FModelInfoList;
  while (!FFactorValues.empty()) FFactorValues.pop_back();
  copyFactorComponents(nullptr, b, nullptr);
  FUpdatedLibs = b.FUpdatedLibs;
  FDefaultReport = b.FDefaultReport;
  FWarnDLLUpdates = b.FWarnDLLUpdates;
}

bool TCWSimulation::createSimulation(const std::string& sdml, const TModelList* modelInfoList,
                                     const std::string& simPath) {
  FSimFolder = simPath.empty() ? std::string() : withSlash(simPath);
  ModelListScope scope(FModelInfoList, modelInfoList);
  createSimulation(sdml, true);
  return !FReadFailed;
}

TDXLComponent* TCWSimulation::createComponent(const std::string& sdml, TDXLComponent* parent,
                                              const TModelList* modelInfoList) {
  ModelListScope scope(FModelInfoList, modelInfoList);
  return TDXLSimulation::createComponent(sdml, parent);
}

void TCWSimulation::createSimulation(const std::string& sdml, bool queryDescr) {
  FCreationProgress = 0;
  FReadFailed = false;
  std::unique_ptr<TCWSimulationParser> parser;
  try {
    parser = std::make_unique<TCWSimulationParser>(sdml);
  } catch (const XMLError&) {
    FReadFailed = true;
    FCreationProgress = 100;
    showMessage("The simulation file appears to be corrupt.\rIt does not contain well-formed XML.",
                TMessageKind::Warning);
    return;
  }
  XMLNode root = parser->rootNode();
  setName(TXMLParser::getAttrValue(root, "name"));
  setVersion(parser->Version());
  parser->getModelReferences(FCompRefs);

  std::vector<XMLNode> comps;
  for (XMLNode n = parser->firstChildCompNode(root); n; n = parser->nextSiblingCompNode(n))
    comps.push_back(n);
  const int total = static_cast<int>(comps.size());
  for (int i = 0; i < total; ++i) {
    TCompParser comp(comps[static_cast<std::size_t>(i)]);
    if (queryDescr) {
      TDXLSimulation::createComponent(comp, nullptr);
    } else {
      createSimpleSDMLComponent(comp, nullptr);
    }
    setProgress((i + 1) * 100 / total - 10);
    pendingEvents();
  }
  setIsGenericSDML(!queryDescr);

  FNotes.clear();
  parser->getNotes(FNotes);
  configTracing(parser->traceFile, parser->traceOn, parser->traceUsesNames, parser->fullMsgDetails,
                parser->traceConnections, parser->traceTimes, parser->traceStart, parser->traceEnd);
  configLog(parser->errorFile, parser->errorLog);

  std::vector<std::string> reports;
  parser->getReports(reports);
  FDefaultReport = parser->DefaultReport;
  for (const std::string& r : reports) {
    if (r.empty()) continue;
    TReportPlanText* plan = addReport();
    plan->XML = r;
    TXMLParser node(r);
    // A plan is kept as its library object's node, which names it in "text".
    std::string name =
        node.parseOK() ? TXMLParser::getAttrValue(node.rootNode(), "text") : std::string();
    if (name.empty() && node.parseOK()) name = TXMLParser::getAttrValue(node.rootNode(), "name");
    if (!name.empty()) plan->Name = name;
  }

  FLastSaved = stampTextToDateTime(parser->lastSaved());

  std::vector<std::string> scenarios;
  for (std::string s = parser->firstScenarioComp(); !s.empty();
       s = parser->nextSiblingScenarioComp())
    scenarios.push_back(s);
  parser.reset();
  for (const std::string& s : scenarios) {
    if (queryDescr)
      addFactorComponent(s, nullptr);
    else
      addSimpleFactorComponent(s, nullptr);
  }

  readEventSequence();
  FCreationProgress = 100;
}

// -- resolving libraries -------------------------------------------------------------------------

double TCWSimulation::versionNumber(const std::string& text) {
  std::string t = text;
  std::size_t first = t.find('.');
  if (first != std::string::npos) {
    std::size_t second = t.find('.', first + 1);
    if (second != std::string::npos) t = t.substr(0, second);
  }
  std::size_t b = t.find_first_not_of(" \t");
  std::size_t e = t.find_last_not_of(" \t");
  if (b == std::string::npos) return 0;
  t = t.substr(b, e - b + 1);
  double v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return 0;
  return v;
}

bool TCWSimulation::libraryAllowed(const std::string& path, bool declared) const {
  if (declared) return true;
  const std::string folder = folderKey(path);
  if (folder.empty()) return false;
  if (!programDir().empty() && folder == folderKey(withSlash(programDir()) + "x")) return true;
  if (FModelInfoList) {
    for (const auto& lib : *FModelInfoList) {
      if (folder == folderKey(lib->Path)) return true;
    }
  }
  return false;
}

std::string TCWSimulation::resolveExecutable(const std::string& exe, const std::string& version) {
  if (FCompRefs.empty()) return exe;
  std::string result = "none";
  if (exe.size() <= 1) return result;
  if (!FModelInfoList)
    throw TCWSimError("File error! Cannot determine an alternate name for " + exe);

  const TModelInfo* ref = nullptr;
  for (const auto& r : FCompRefs) {
    if (sameTextIgnoringCase(r->Path, exe)) {
      ref = r.get();
      break;
    }
  }
  const std::string wanted = ref ? ref->Version : version;
  const std::string key = ref ? asciiLowerCase(ref->Name) : asciiLowerCase(libraryFileName(exe));
  double best = 999.0;
  const TModelInfo* chosen = nullptr;
  for (const auto& lib : *FModelInfoList) {
    if (best == 0) break;
    const std::string libKey =
        ref ? asciiLowerCase(lib->Name) : asciiLowerCase(libraryFileName(lib->Path));
    if (libKey != key) continue;
    const double diff = versionNumber(lib->Version) - versionNumber(wanted);
    if (diff >= 0 && diff <= best) {
      best = diff;
      result = lib->Path;
      chosen = lib.get();
    }
  }
  if (chosen && best > 0 && FWarnDLLUpdates &&
      std::none_of(FUpdatedLibs.begin(), FUpdatedLibs.end(),
                   [&](const std::string& s) { return sameTextIgnoringCase(s, exe); })) {
    showMessage("You have a newer version (" + chosen->Version + " vs. " + wanted +
                    ") of the component \"" +
                    std::filesystem::path(chosen->Path).filename().string() +
                    "\"\r\ninstalled in Verdane!",
                TMessageKind::Warning);
    FUpdatedLibs.push_back(exe);
  }

  if (best == 999.0) {
    // A document path that names a file here, and is declared by the document.
    auto exeHere = [&]() {
      return exe.find('/') != std::string::npos && TOSInterface::fileExists(exe);
    };
    std::string standard;
    if (ref) {
      const std::string cls = asciiLowerCase(ref->Name);
      if (cls == "manager")
        standard = "manager.dll";
      else if (cls == "time server")
        standard = "Horolan.dll";
      else if (cls == "sequencer")
        standard = "sequencer.dll";
    }
    if (!standard.empty()) {
      const std::string inProgram = findFileNoCase(programDir(), libraryFileName(standard));
      if (!programDir().empty() && TOSInterface::fileExists(inProgram))
        result = inProgram;
      else if (exeHere())
        result = exe;
      if (result != "none") {
        TDXLComponent probe(result, "");
        const double diff = versionNumber(probe.Version()) - versionNumber(wanted);
        if (diff >= 0 && diff <= best) best = diff;
      }
    } else if (ref) {
      // Only a library the document declares is looked for beside the document.
      const std::string beside =
          FSimFolder.empty()
              ? std::string()
              : findFileNoCase(FSimFolder.substr(0, FSimFolder.size() - 1), libraryFileName(exe));
      if (!beside.empty() && TOSInterface::fileExists(beside))
        result = beside;
      else if (exeHere())
        result = exe;
    } else if (exeHere() && libraryAllowed(exe, false)) {
      result = exe;
    }
  }
  if (result == "none" && best == 999.0) {
    showMessage("You do not have a version of this component (" + exe + " [" + key +
                    "]  ) that\r\n" + "is the same or newer installed in Verdane!",
                TMessageKind::Warning);
  }
  return result;
}

std::string TCWSimulation::getContextFile(const std::string& compClass,
                                          const std::string& dllName) {
  if (!FModelInfoList) return {};
  std::string cls = compClass;
  if (cls.empty()) {
    for (const auto& lib : *FModelInfoList) {
      if (sameTextIgnoringCase(lib->Path, dllName)) {
        cls = lib->Name;
        break;
      }
    }
  }
  if (cls.empty()) return {};
  std::string context;
  for (const auto& r : FCompRefs) {
    if (sameTextIgnoringCase(r->Name, cls)) {
      context = r->Context;
      break;
    }
  }
  if (context.empty()) {
    for (const auto& lib : *FModelInfoList) {
      if (sameTextIgnoringCase(lib->Name, cls)) {
        context = lib->Context;
        break;
      }
    }
  }
  return context;
}

// -- standard components ----------------------------------------------------------------------

namespace {

struct StandardLibrary {
  const char* file;
  const char* name;
  const char* event;
  std::uint32_t order;
  const char* missing;
};

TDXLComponent* installStandard(TCWSimulation& sim, const std::string& defaultPath,
                               const TModelList* models, const StandardLibrary& lib) {
  const std::string folder = withSlash(defaultPath.empty() ? sim.programDir() : defaultPath);
  const std::string file =
      findFileNoCase(folder.empty() ? std::string() : folder.substr(0, folder.size() - 1),
                     libraryFileName(lib.file));
  if (folder.empty() || !TOSInterface::fileExists(file)) {
    showMessage(std::string(lib.missing) + folder + lib.file, TMessageKind::FileNotFound);
    return nullptr;
  }
  TDXLComponent* comp = sim.createComponent(file, nullptr, "", "");
  if (!comp) return nullptr;
  comp->setName(lib.name);
  const TModelInfo* entry = nullptr;
  if (models) {
    for (const auto& m : *models) {
      if (asciiLowerCase(libraryFileName(m->Path)) == asciiLowerCase(libraryFileName(lib.file))) {
        entry = m.get();
        break;
      }
    }
  }
  if (entry) {
    for (const TModelEvent& ev : entry->eventList) {
      if (TCompEvent* ce = comp->getEventByName(ev.name)) {
        ce->bIncSequence = ev.include;
        ce->order = static_cast<std::uint32_t>(ev.order);
      }
    }
  } else if (TCompEvent* ev = comp->getEventByName(lib.event)) {
    ev->bIncSequence = true;
    ev->order = lib.order;
  }
  return comp;
}

}  // namespace

TDXLComponent* TCWSimulation::installManager(const std::string& defaultPath) {
  return installStandard(*this, defaultPath, FModelInfoList,
                         {"manager.dll", "Manager", "do_management", 2000,
                          "Failed to add Manager component.\r\n\r\nFile doesn't exist:\r\n"});
}

TDXLComponent* TCWSimulation::installOutput(const std::string& defaultPath) {
  return installStandard(*this, defaultPath, FModelInfoList,
                         {"output.dll", "output", "update_outputs", 9999,
                          "Failed to add Output component.\r\n\r\nFile doesn't exist:\r\n"});
}

// -- notes, rules, reports, statistics ------------------------------------------------------------

void TCWSimulation::setNotes(const std::string& text) {
  FNotes.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t e = text.find_first_of("\r\n", i);
    if (e == std::string::npos) {
      FNotes.push_back(text.substr(i));
      break;
    }
    FNotes.push_back(text.substr(i, e - i));
    i = (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n') ? e + 2 : e + 1;
  }
}

std::vector<std::string>& TCWSimulation::getRules(TDXLComponent* comp,
                                                  std::vector<std::string>& rules) const {
  rules.clear();
  TCompProperty* prop = comp ? comp->getInitByName("rules") : nullptr;
  if (!prop) return rules;
  for (int i = 1; i <= prop->memberCount(); ++i)
    rules.push_back(rtrim(prop->getMember(i)->asString()));
  return rules;
}

void TCWSimulation::setRules(TDXLComponent* comp, const std::vector<std::string>& rules) {
  TCompProperty* prop = comp ? comp->getInitByName("rules") : nullptr;
  if (!prop) return;
  prop->setElementCount(static_cast<int>(rules.size()));
  for (std::size_t i = 0; i < rules.size(); ++i)
    prop->getMember(static_cast<int>(i) + 1)->setValue(rules[i]);
}

std::string TCWSimulation::managerLibraryPath() const {
  return findFileNoCase(programDir(), "manager.so");
}

std::vector<std::unique_ptr<TCompProperty>>& TCWSimulation::getManagerProperties(
    TDXLComponent* manager, std::vector<std::unique_ptr<TCompProperty>>& propList) {
  if (!isManagerComponent(manager)) return propList;
  std::vector<std::string> lines;
  getRules(manager, lines);
  std::string rules;
  for (std::size_t i = 0; i < lines.size(); ++i) rules += (i ? "\r\n" : "") + lines[i];
  const std::string path = managerLibraryPath();
  // Looked up at the call: the program runs without the management library too.
  DynLib lib(path);
  auto fn =
      reinterpret_cast<TGetGlobalManagerPropertiesFn>(lib.symbol("getGlobalManagerProperties"));
  TPackedDate start = 0;
  try {
    if (Start() != 0) start = dateTimeToPacked(Start());
  } catch (const std::exception&) {
  }
  char typeText[201] = {};
  std::uint32_t size = 0;
  std::vector<std::uint8_t> data(4096);
  bool good = fn(rules.c_str(), start, typeText, sizeof typeText, data.data(),
                 static_cast<std::uint32_t>(data.size()), &size);
  if (!good && size > data.size()) {
    // Too small: once more with the size the library asked for.
    data.assign(size, 0);
    good = fn(rules.c_str(), start, typeText, sizeof typeText, data.data(),
              static_cast<std::uint32_t>(data.size()), &size);
  }
  if (!good) return propList;
  // The type text must end inside the buffer it came in.
  if (std::memchr(typeText, '\0', sizeof typeText) == nullptr)
    throw TCWSimError("The management library " + path +
                      " gave a type text longer than its buffer");
  if (size > data.size())
    throw TCWSimError("The management library " + path +
                      " gave more data than it was given room for");
  TDDMLValue value(std::string_view(typeText), "");
  if (value.setData(data.data(), size) != size)
    throw TCWSimError("The management library " + path + " gave data that does not fit its type");
  for (int i = 1; i <= value.memberCount(); ++i) {
    TTypedValue* el = value.getMember(i);
    TTypedValue* xml = el ? el->getFieldByName("initxml") : nullptr;
    TTypedValue* writeable = el ? el->getFieldByName("writeable") : nullptr;
    if (!xml) continue;
    TInitValue init(xml->asString(), "");
    auto prop = std::make_unique<TCompProperty>(init);
    prop->bInit = false;
    prop->bRead = true;
    prop->bWrite = writeable && writeable->asBoolean();
    prop->setName(asciiLowerCase(prop->name()));
    propList.push_back(std::move(prop));
  }
  return propList;
}

TReportPlanText* TCWSimulation::addReport() {
  FReports.push_back(std::make_unique<TReportPlanText>());
  return FReports.back().get();
}

void TCWSimulation::delReport(TReportPlanText* report) {
  auto it = std::find_if(FReports.begin(), FReports.end(),
                         [&](const auto& p) { return p.get() == report; });
  if (it != FReports.end()) FReports.erase(it);
}

TReportPlanText* TCWSimulation::getReport(int index) const {
  if (index < 0 || index >= reportCount()) return nullptr;
  return FReports[static_cast<std::size_t>(index)].get();
}

void TCWSimulation::initSubscribedEvents() {
  for (const auto& comp : compList) {
    if (TCompProperty* p = comp->getPropertyByName("subscribed_events"))
      comp->initSubscribedEvents(*p);
  }
}

std::vector<TDXLComponent*>& TCWSimulation::getAllChildComponents(
    TDXLComponent* comp, std::vector<TDXLComponent*>& childList) const {
  std::vector<TDXLComponent*> children;
  getChildComponents(comp, children);
  for (TDXLComponent* c : children) {
    childList.push_back(c);
    getAllChildComponents(c, childList);
  }
  return childList;
}

std::vector<std::string>& TCWSimulation::getSimulationStats(std::vector<std::string>& descr,
                                                            const std::string& filename) {
  int paddocks = 0, managers = 0, systems = 0;
  for (const auto& c : compList) {
    if (asciiLowerCase(c->CompClass()) == "paddock") ++paddocks;
    if (isManagerComponent(c.get())) ++managers;
    if (c->isSystem()) ++systems;
  }
  descr.push_back("Simulation details for: " + Name());
  descr.push_back("Simulation file: " + filename);
  descr.push_back("");
  descr.push_back("  Components: " + std::to_string(compCount()));
  descr.push_back("  Paddocks: " + std::to_string(paddocks));
  descr.push_back("  Managers: " + std::to_string(managers));
  descr.push_back("  Systems : " + std::to_string(systems));
  descr.push_back("  Error file path: " + ErrorFilePath());
  descr.push_back("  Trace file path: " + TraceFilePath());
  descr.push_back("");
  descr.push_back("Analysis");
  descr.push_back("  Factors   : " + std::to_string(getFactorCount()));
  descr.push_back("  Treatments: " + std::to_string(CountTreatments()));
  descr.push_back("");
  return descr;
}

// -- the file -------------------------------------------------------------------------------------

std::string TCWSimulation::saveLoggingSettings(int indent, const std::string& cr) const {
  const std::string i1 = blanks(indent), i2 = blanks(2 * indent), i3 = blanks(3 * indent);
  std::string out = i1 + "<session>" + cr;
  out += i2 + "<trace on=\"" + boolText(traceOn()) + "\">" + cr;
  out += i3 + "<file>" + escapeXMLBasic(traceFileName()) + "</file>" + cr;
  out += i3 + "<start>" + doubleToText(traceStart()) + "</start>" + cr;
  out += i3 + "<end>" + doubleToText(traceEnd()) + "</end>" + cr;
  out += i3 + "<names>" + boolText(traceUseNames()) + "</names>" + cr;
  out += i3 + "<connect>" + boolText(traceConnections()) + "</connect>" + cr;
  out += i3 + "<times>" + boolText(traceTimes()) + "</times>" + cr;
  out += i3 + "<msgdetail>" + boolText(traceFullMsgs()) + "</msgdetail>" + cr;
  out += i2 + "</trace>" + cr;
  out += i2 + "<errors on=\"" + boolText(errorLogOn()) + "\">" + cr;
  out += i3 + "<file>" + escapeXMLBasic(errorLogName()) + "</file>" + cr;
  out += i2 + "</errors>" + cr;
  out += i1 + "</session>";
  return out;
}

std::string TCWSimulation::factorCompToSDML(TVDComponent* comp, int indent, bool nativeInitFormat,
                                            bool inclSubEvents) {
  std::vector<TVDComponent*> children;
  if (!comp) {
    std::string out;
    for (TVDComponent* v : getChildFactors(nullptr, children))
      out += factorCompToSDML(v, indent, nativeInitFormat, inclSubEvents);
    return out;
  }
  const int step = indent >= 0 ? 2 : 0;
  std::string inner;
  getChildFactors(comp, children);
  for (TVDComponent* c : children)
    inner +=
        factorCompToSDML(c, indent >= 0 ? indent + step : indent, nativeInitFormat, inclSubEvents);
  // The element writer ends every element with a line break of its own.
  return comp->writeToSDML(inner, indent, step, nativeInitFormat, inclSubEvents);
}

std::string TCWSimulation::saveFactors() {
  return std::string("<scenarios>") + CRLF + factorCompToSDML(nullptr, 2, false, true) +
         "</scenarios>";
}

namespace {

// A library's file name without folder and extension, lower-cased: "output" of
// "C:\Programs\Output.DLL" and of "/opt/verdane/output.so".
std::string libraryStem(const std::string& path) {
  std::string name = path.substr(path.find_last_of("/\\") == std::string::npos
                                     ? 0
                                     : path.find_last_of("/\\") + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return asciiLowerCase(name);
}

// While it lives, every component whose document named its library carries that name again
// (the same library: an upgraded component keeps its new path).
class TDocumentLibraries {
 public:
  explicit TDocumentLibraries(const TArrDXLComp& comps) {
    for (TDXLComponent* c : comps) {
      const std::string& given = c->DocumentExecutable();
      if (given.empty() || given == c->Executable() ||
          libraryStem(given) != libraryStem(c->Executable()))
        continue;
      FSwapped.emplace_back(c, c->Executable());
      c->setExecutable(given);
    }
  }
  ~TDocumentLibraries() {
    for (auto& [c, path] : FSwapped) c->setExecutable(path);
  }
  TDocumentLibraries(const TDocumentLibraries&) = delete;
  TDocumentLibraries& operator=(const TDocumentLibraries&) = delete;

 private:
  std::vector<std::pair<TDXLComponent*, std::string>> FSwapped;
};

}  // namespace

std::string TCWSimulation::simulationToXML(bool formatted) {
  updateDefaultComponents();
  TArrDXLComp comps;
  getAllComps(comps);
  const TDocumentLibraries documentNames(comps);
  FLastSaved = currentDateTime();
  const std::string nl = formatted ? CRLF : "";
  const std::string I = formatted ? "  " : "";
  std::string out = "<?xml version=\"1.0\"?>" + nl;
  out += "<cwsimulation name=\"" + escapeXMLBasic(Name()) + "\">" + nl;
  out += I + "<cwsversion>1.0</cwsversion>" + nl;
  out += I + "<lastsaved>" + dateTimeToStampText(FLastSaved) + "</lastsaved>" + nl;
  std::string tree = componentToSDML(nullptr, formatted ? 2 : 0, false, false);
  // The tree writer closes the whole list with one more line break than the blocks around need.
  if (tree.size() >= 2 && tree.compare(tree.size() - 2, 2, CRLF) == 0) tree.resize(tree.size() - 2);
  out += tree;
  out += I + "<notes>" + nl;
  for (const std::string& line : FNotes)
    out += I + I + "<line>" + escapeXMLKeepEntities(line) + "</line>" + nl;
  out += I + "</notes>" + nl;
  out += I + "<binaries>" + nl;
  std::vector<std::string> classes;
  for (const auto& c : compList) {
    const std::string cls = asciiLowerCase(c->CompClass());
    if (std::find(classes.begin(), classes.end(), cls) != classes.end()) continue;
    classes.push_back(cls);
    out += I + I + "<module>" + nl;
    out += I + I + I + "<file>" + escapeXMLBasic(c->Executable()) + "</file>" + nl;
    out += I + I + I + "<version>" + escapeXMLBasic(c->Version()) + "</version>" + nl;
    out += I + I + I + "<class>" + escapeXMLBasic(c->CompClass()) + "</class>" + nl;
    out += I + I + I + "<author>" + escapeXMLBasic(c->Author()) + "</author>" + nl;
    if (!c->ContextFile().empty())
      out += I + I + I + "<contextfile>" + escapeXMLBasic(c->ContextFile()) + "</contextfile>" + nl;
    out += I + I + "</module>" + nl;
  }
  out += I + "</binaries>" + nl;
  out += nl + saveFactors() + nl;
  out += nl + "<report>" + nl;
  out += I + "<defaultreport>" + escapeXMLBasic(FDefaultReport) + "</defaultreport>" + nl;
  for (const auto& r : FReports) out += r->XML + CRLF;
  out += "</report>" + nl;
  out += nl + saveLoggingSettings(formatted ? 2 : 0, nl) + nl;
  out += "</cwsimulation>";
  return out;
}

// -- factors
// ----------------------------------------------------------------------------------------

TVDComponent* TCWSimulation::newFactorValue(const TDXLComponent* bluePrintComp,
                                            const std::string& replaces,
                                            TDXLComponent* parentComp) {
  auto v = std::make_unique<TVDComponent>();
  if (bluePrintComp) v->copyFrom(*bluePrintComp);
  v->replaces = replaces;
  v->setParent(parentComp);
  TVDComponent* raw = v.get();
  FFactorValues.push_back(std::move(v));
  return raw;
}

TVDComponent* TCWSimulation::addFactorValue(const TDXLComponent* bluePrintComp,
                                            const std::string& replaces, TDXLComponent* parentComp,
                                            bool recurse) {
  TVDComponent* v = newFactorValue(bluePrintComp, replaces, parentComp);
  if (recurse && bluePrintComp) {
    std::vector<TDXLComponent*> children;
    getChildComponents(bluePrintComp, children);
    for (TDXLComponent* c : children) addFactorValue(c, "", v, true);
  }
  return v;
}

TVDComponent* TCWSimulation::cloneFactorValue(const TDXLComponent* bluePrintComp,
                                              const std::string& replaces,
                                              TDXLComponent* parentComp, bool recurse) {
  TVDComponent* v = newFactorValue(bluePrintComp, replaces, parentComp);
  if (recurse && bluePrintComp) {
    std::vector<TVDComponent*> children;
    getChildFactors(bluePrintComp, children);
    for (TVDComponent* c : children) cloneFactorValue(c, "", v, true);
  }
  return v;
}

TVDComponent* TCWSimulation::addSimpleFactorComponent(const std::string& compSDML,
                                                      TVDComponent* parent) {
  TCompParser p(compSDML);
  // The element as a plain proxy, built the way the simulation builds one without a library.
  TDXLSimulation scratch;
  TDXLComponent* plain = scratch.createSimpleSDMLComponent(p, nullptr);
  if (!plain) return nullptr;
  TVDComponent* raw = newFactorValue(plain, p.Replaces(), parent);
  raw->setSystem(false);
  std::vector<std::string> children;
  for (XMLNode n = p.firstChildCompNode(p.rootNode()); n; n = p.nextSiblingCompNode(n))
    children.push_back(TXMLParser::getNodeCode(n));
  for (const std::string& c : children) {
    raw->setSystem(true);
    addSimpleFactorComponent(c, raw);
  }
  return raw;
}

TVDComponent* TCWSimulation::addFactorComponent(const std::string& compSDML, TVDComponent* parent) {
  TCompParser p(compSDML);
  const std::string library = resolveExecutable(p.Executable(), p.Version());
  if (library.empty() || library == "none") return nullptr;
  const std::string context = getContextFile(p.CompClass(), library);
  std::unique_ptr<TVDComponent> v;
  // A library already described in this document is not loaded again.
  auto described = [&](const TDXLComponent& other) {
    return sameTextIgnoringCase(other.Executable(), library) &&
           sameTextIgnoringCase(other.ContextFile(), context) &&
           !other.getComponentDescription().empty();
  };
  const TDXLComponent* twin = nullptr;
  for (const auto& c : compList) {
    if (described(*c)) {
      twin = c.get();
      break;
    }
  }
  for (const auto& c : FFactorValues) {
    if (!twin && described(*c)) twin = c.get();
  }
  if (twin) {
    v = std::make_unique<TVDComponent>(parent, context);
    v->buildFromDescription(twin->getComponentDescription(), library);
  } else {
    v = std::make_unique<TVDComponent>(library, parent, context, "");
  }
  if (v->getComponentDescription().empty()) {
    v->setCompClass(p.CompClass());
    v->setIsOstra(p.IsOstra());
    v->setVersion(p.Version());
    v->setExecutable(library);
    v->setWrapper(p.Wrapper());
  }
  v->FreeDllLibrary();
  v->replaces = p.Replaces();
  v->setParent(parent);
  v->setActive(p.isActive());
  TVDComponent* raw = v.get();
  FFactorValues.push_back(std::move(v));
  raw->initComponent(&p);
  // The value's own sequencing, as the file gives it in its subscribed events.
  if (TCompProperty* sub = raw->getPropertyByName("subscribed_events"))
    raw->initSubscribedEvents(*sub);
  std::vector<std::string> children;
  for (XMLNode n = p.firstChildCompNode(p.rootNode()); n; n = p.nextSiblingCompNode(n))
    children.push_back(TXMLParser::getNodeCode(n));
  for (const std::string& c : children) {
    raw->setSystem(true);
    addFactorComponent(c, raw);
  }
  return raw;
}

void TCWSimulation::delFactorValue(TVDComponent* comp) {
  std::vector<TVDComponent*> children;
  getChildFactors(comp, children);
  for (auto it = children.rbegin(); it != children.rend(); ++it) delFactorValue(*it);
  for (auto it = FFactorValues.end(); it != FFactorValues.begin();) {
    --it;
    if (it->get() == comp) {
      FFactorValues.erase(it);
      break;
    }
  }
}

bool TCWSimulation::moveFactorComp(TVDComponent* srcComp, TVDComponent* destComp) {
  auto find = [this](TVDComponent* c) {
    return std::find_if(FFactorValues.begin(), FFactorValues.end(),
                        [c](const auto& p) { return p.get() == c; });
  };
  auto src = find(srcComp), dest = find(destComp);
  if (src == FFactorValues.end() || dest == FFactorValues.end() || src == dest) return false;
  const std::ptrdiff_t from = src - FFactorValues.begin(), to = dest - FFactorValues.begin();
  std::unique_ptr<TVDComponent> moving = std::move(*src);
  FFactorValues.erase(FFactorValues.begin() + from);
  FFactorValues.insert(FFactorValues.begin() + to, std::move(moving));
  return true;
}

void TCWSimulation::updateFactorSubst(const std::string& prevSubst, const std::string& newSubst) {
  for (const auto& v : FFactorValues) {
    if (v->replaces == prevSubst) v->replaces = newSubst;
  }
}

std::string TCWSimulation::renamedReference(const std::string& reference, const std::string& oldFQN,
                                            const std::string& newFQN) {
  if (oldFQN.empty() || reference.size() < oldFQN.size()) return reference;
  if (!sameTextIgnoringCase(std::string_view(reference).substr(0, oldFQN.size()), oldFQN))
    return reference;
  if (reference.size() > oldFQN.size() && reference[oldFQN.size()] != '.') return reference;
  return newFQN + reference.substr(oldFQN.size());
}

int TCWSimulation::renameOutputReferences(const std::string& oldFQN, const std::string& newFQN) {
  int changed = 0;
  for (const auto& c : compList) {
    if (!isOutputComponent(c.get()) || c->getPropertyCount() == 0) continue;
    TCompProperty* outputs = c->getInitByName("outputs");
    if (!outputs || !outputs->isArray()) continue;
    for (int i = 1; i <= outputs->memberCount(); ++i) {
      TTypedValue* element = outputs->getMember(i);
      if (!element) continue;
      for (const char* field : {"varname", "alias"}) {
        TTypedValue* f = element->getFieldByName(field);
        if (!f) continue;
        const std::string before = f->asStr();
        const std::string after = renamedReference(before, oldFQN, newFQN);
        if (after == before) continue;
        f->setValue(after);
        ++changed;
      }
    }
  }
  return changed;
}

bool TCWSimulation::placeCompBefore(TDXLComponent* comp, TDXLComponent* before) {
  const auto find = [this](const TDXLComponent* c) {
    return std::find_if(compList.begin(), compList.end(),
                        [c](const auto& p) { return p.get() == c; });
  };
  auto from = find(comp);
  if (from == compList.end() || comp == before) return false;
  if (before && find(before) == compList.end()) return false;
  std::unique_ptr<TDXLComponent> moving = std::move(*from);
  compList.erase(from);
  compList.insert(before ? find(before) : compList.end(), std::move(moving));
  return true;
}

TVDComponent* TCWSimulation::getFactorValue(int index) const {
  if (index < 0 || index >= getFactorValueCount()) return nullptr;
  return FFactorValues[static_cast<std::size_t>(index)].get();
}

int TCWSimulation::getFactorValueCount(const TDXLComponent* bluePrintComp) const {
  if (!bluePrintComp) return 0;
  const std::string fqn = getFQNofComp(bluePrintComp);
  return static_cast<int>(
      std::count_if(FFactorValues.begin(), FFactorValues.end(),
                    [&](const auto& v) { return v->parent() == nullptr && v->replaces == fqn; }));
}

std::vector<TVDComponent*>& TCWSimulation::getFactorList(
    const TDXLComponent* baseComp, std::vector<TVDComponent*>& factorList) const {
  if (!baseComp) return factorList;
  const std::string fqn = getFQNofComp(baseComp);
  for (const auto& v : FFactorValues) {
    if (v->parent() == nullptr && v->replaces == fqn) factorList.push_back(v.get());
  }
  return factorList;
}

std::vector<TVDComponent*>& TCWSimulation::getChildFactors(
    const TDXLComponent* comp, std::vector<TVDComponent*>& childList) const {
  childList.clear();
  for (const auto& v : FFactorValues) {
    if (v->parent() == comp) childList.push_back(v.get());
  }
  return childList;
}

TDXLComponent* TCWSimulation::getBaseComp(const TVDComponent* comp) const {
  if (!comp) return nullptr;
  for (const auto& c : compList) {
    if (getFQNofComp(c.get()) == comp->replaces) return c.get();
  }
  return nullptr;
}

std::vector<const TDXLComponent*> TCWSimulation::factorComponents() const {
  std::vector<const TDXLComponent*> out;
  std::vector<TDXLComponent*> order;
  getAllChildComponents(nullptr, order);
  for (const TDXLComponent* c : order) {
    if (getFactorValueCount(c) > 0) out.push_back(c);
  }
  return out;
}

int TCWSimulation::getFactorCount() const {
  int n = 0;
  for (const auto& c : compList) {
    if (getFactorValueCount(c.get()) > 0) ++n;
  }
  return n;
}

bool TCWSimulation::hasMultiDimensions() const { return getFactorCount() > 0; }

long long TCWSimulation::CountTreatments() const {
  long long n = 1;
  for (const auto& c : compList) {
    const int k = getFactorValueCount(c.get());
    if (k > 0) n *= k;
  }
  return n;
}

void TCWSimulation::copyFactorComponents(const TDXLComponent* parent, const TCWSimulation& b,
                                         TDXLComponent* newParent) {
  std::vector<TVDComponent*> values;
  b.getChildFactors(parent, values);
  for (TVDComponent* v : values) {
    TVDComponent* copy = newFactorValue(v, v->replaces, newParent);
    copyFactorComponents(v, b, copy);
  }
}

void TCWSimulation::copyFactorComp(TDXLSimulation& baseSim, TDXLComponent* dstComp,
                                   const TVDComponent* compFactor) const {
  std::vector<TVDComponent*> values;
  getChildFactors(compFactor, values);
  std::vector<TDXLComponent*> current;
  if (!values.empty()) {
    baseSim.getChildComponents(dstComp, current);
    for (auto it = current.rbegin(); it != current.rend(); ++it) baseSim.delComp(*it);
    for (TVDComponent* cv : values) {
      auto fresh = std::make_unique<TDXLComponent>();
      fresh->setParent(dstComp);
      fresh->setName(cv->Name());
      TDXLComponent* raw = fresh.get();
      baseSim.addComp(std::move(fresh));
      copyFactorComp(baseSim, raw, cv);
    }
  } else if (compFactor->parent() == nullptr) {
    // A value without children of its own runs with the base component's children, whatever
    // an earlier treatment left in the working copy.
    if (const TDXLComponent* base = getBaseComp(compFactor)) {
      baseSim.getChildComponents(dstComp, current);
      for (auto it = current.rbegin(); it != current.rend(); ++it) baseSim.delComp(*it);
      baseSim.copyComponents(base, *this, dstComp);
    }
  }
  const std::string name = dstComp->Name();
  TDXLComponent* parent = dstComp->parent();
  dstComp->copyFrom(*compFactor);
  dstComp->setName(name);
  dstComp->setParent(parent);
}

void TCWSimulation::walkTreatments(TCWSimulation& work, const std::vector<std::string>& factors,
                                   int k, TNameArray& names, int numLiveSims) {
  TDXLComponent* target = work.getCompByName(factors[static_cast<std::size_t>(k)]);
  if (!target)
    throw TCWSimError("The factor " + factors[static_cast<std::size_t>(k)] +
                      " is not in the simulation");
  std::vector<TVDComponent*> values;
  getFactorList(getCompByName(factors[static_cast<std::size_t>(k)]), values);
  const int last = static_cast<int>(factors.size()) - 1;
  for (TVDComponent* v : values) {
    copyFactorComp(work, target, v);
    names[static_cast<std::size_t>(k)] = v->Name();
    if (k < last) {
      walkTreatments(work, factors, k + 1, names, numLiveSims);
    } else {
      ++FTreatmentsBuilt;
      if (FTreatmentCount == 0) FTreatmentCount = CountTreatments();
      setProgress(static_cast<int>(FTreatmentsBuilt * 100 / FTreatmentCount));
      pendingEvents();
      addSimToProcessList(work, k, names, numLiveSims);
    }
  }
}

void TCWSimulation::buildAnalysis(int numLiveSims) {
  FProcessList->clear();
  auto work = std::make_unique<TCWSimulation>();
  work->setProgramDir(programDir());
  work->copyFrom(*this);
  FTreatmentsBuilt = 0;
  FCreationProgress = 0;
  FTreatmentCount = CountTreatments();
  try {
    std::vector<std::string> factors;
    for (const TDXLComponent* c : factorComponents()) factors.push_back(getFQNofComp(c));
    if (factors.empty())
      throw TCWSimError("The simulation " + Name() + " has no factors to build an analysis from");
    if (static_cast<int>(factors.size()) > MAX_FACTORS)
      throw TCWSimError("The simulation " + Name() + " has " + std::to_string(factors.size()) +
                        " factors; an analysis takes at most " + std::to_string(MAX_FACTORS));
    TNameArray names;
    walkTreatments(*work, factors, 0, names, numLiveSims);
  } catch (...) {
    FCreationProgress = 100;
    throw;
  }
  FCreationProgress = 100;
}

// -- runs -----------------------------------------------------------------------------------------

std::string TCWSimulation::runFileForm(const std::string& descr) {
  std::string out;
  for (std::size_t i = 0; i < descr.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(descr[i]);
    // A character of several bytes becomes one "_".
    if (c >= 0x80) {
      while (i + 1 < descr.size() && (static_cast<unsigned char>(descr[i + 1]) & 0xC0) == 0x80) ++i;
      out += '_';
      continue;
    }
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-';
    out += keep ? static_cast<char>(c) : '_';
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';
  if (out.size() > 100) out.resize(100);
  return out;
}

namespace {

// A new file of that name, made by this call only (mode 0600); false when the name is taken.
bool createExclusive(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw std::runtime_error("Unable to create the run script " + path + ": " +
                             std::strerror(errno));
  }
  ::close(fd);
  return true;
}

}  // namespace

TProcessInst* TCWSimulation::addSimToProcessList(TDXLSimulation& baseSim, int dimCount,
                                                 const TNameArray& dimNames, int numLiveSims) {
  if (dimCount < 0 || dimCount >= MAX_FACTORS)
    throw TCWSimError("A run takes 1 to 20 factor value names");
  TProcessInst* run = FProcessList->addProc();
  run->FactorValueNames.fill("");
  run->Runid = FProcessList->count();
  std::string descr;
  for (int i = 0; i <= dimCount; ++i) {
    run->FactorValueNames[static_cast<std::size_t>(i)] = dimNames[static_cast<std::size_t>(i)];
    descr += dimNames[static_cast<std::size_t>(i)];
    if (i < dimCount) descr += ", ";
  }
  TArrDXLComp all;
  baseSim.getAllComps(all);
  for (TDXLComponent* c : all) {
    if (asciiLowerCase(c->CompClass()) != "output") continue;
    if (c->getPropertyByName("runid")) c->setInitByName("runid", run->Runid);
    if (c->getPropertyByName("rundescr"))
      c->setInitByName("rundescr", baseSim.Name() + ":" + descr);
  }
  try {
    if (FTreatmentCount > numLiveSims) {
      const std::string folder = FRunFolder.empty() ? privateTempFolder() : withSlash(FRunFolder);
      const std::string form = runFileForm(descr);
      std::string path = folder + form + ".sdml";
      int tries = 0;
      while (!createExclusive(path)) {
        // Seeded only when a name is taken: most runs never need it.
        static std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<int> pick(0, 999998);
        if (++tries > 1000) throw std::runtime_error("Unable to create a run script in " + folder);
        path = folder + form + std::to_string(pick(random)) + ".sdml";
      }
      run->ScriptFilename = path;
      run->setScript(baseSim.writeToSDML(false, true, true));
      run->setStart(baseSim.Start());
      run->setFinish(baseSim.Finish());
    } else {
      run->Simulation = std::make_unique<TDXLSimulation>();
      run->Simulation->setProgramDir(baseSim.programDir());
      run->CopyFromSimulation(baseSim);
    }
  } catch (...) {
    // The run that could not be made does not stay (its script file goes with it); earlier runs do.
    FProcessList->removeProc(FProcessList->count() - 1);
    throw;
  }
  run->Status = -1;
  return run;
}

}  // namespace vdn
