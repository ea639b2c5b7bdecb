/*
 * Holds the simulation document's own behaviour on top of the engine binding: reading a document
 * text, editing its notes, rules and report plans, asking the management library for global
 * properties, and writing the whole document back as XML. Each logging setter hands configTracing
 * or configLog the current value of every other setting, so one switch changes and the rest stay.
 * The registered-library list FModelInfoList is set only while a read runs, through
 * ModelListScope. While a read runs, FCreationProgress rises from 0 to 100 and never goes back.
 * simulationToXML is the reverse of the inner createSimulation: components, notes, binaries,
 * scenarios, reports, then the session block.
 */
#include "gui/cwsim.h"
#include "gui/cwsimparts.h"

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

using cwsimparts::withSlash;

namespace {

// The line end of the formatted form; report plans and the scenarios block get it even in the
// one-line form.
const char* const CRLF = "\r\n";

// Zero or a negative count gives no blanks, so saveLoggingSettings with indent 0 writes no
// indentation.
std::string blanks(int n) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

// Strips trailing blanks, tabs, CR and LF only; leading white space stays.
std::string rtrim(std::string s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.pop_back();
  return s;
}

// The spelling the session block is written with.
std::string boolText(bool b) { return b ? "True" : "False"; }

// Local time now, as days from 30 December 1899.
double currentDateTime() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  const double day = packedToDateTime(packDate(tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900));
  // The seconds since midnight as a fraction of a day: 18:00:00 adds 64800 / 86400 = 0.75 to the
  // day number.
  return day + (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) / 86400.0;
}

// The registered-library list is set only for the length of one read.
class ModelListScope {
 public:
  // Sets the slot on entry and sets it to nullptr on exit, also when an exception leaves the read;
  // it puts back nullptr, not the value it found.
  ModelListScope(const TModelList*& slot, const TModelList* list) : slot_(slot) { slot_ = list; }
  ~ModelListScope() { slot_ = nullptr; }
  ModelListScope(const ModelListScope&) = delete;
  ModelListScope& operator=(const ModelListScope&) = delete;

 private:
  // A reference to the simulation's member, so the scope must end before the simulation does.
  const TModelList*& slot_;
};

}  // namespace

// The process list exists from construction on, so ProcessList() can always dereference it.
TCWSimulation::TCWSimulation() : FProcessList(std::make_unique<TProcessList>()) {}

TCWSimulation::~TCWSimulation() {
  // Runs first: in-memory runs hold copies, script files go with their runs.
  FProcessList->clear();
  Clear();
}

// -- properties ----------------------------------------------------------------------------------

void TCWSimulation::setErrorLog(bool on) { configLog(errorLogName(), on); }
// Keeps the current on/off state and changes only the file.
void TCWSimulation::setErrorFilePath(const std::string& path) { configLog(path, errorLogOn()); }
// Every trace setter passes the seven current settings unchanged and replaces only its own
// argument.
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

// Clamped to 0..100 and never lowered: at 40, a value of 25 leaves 40 and a value of 130 gives
// 100.
void TCWSimulation::setProgress(int value) {
  FCreationProgress = std::max(FCreationProgress, std::clamp(value, 0, 100));
}

// The hook is optional; without one, nothing happens.
void TCWSimulation::pendingEvents() {
  if (FPendingEvents) FPendingEvents();
}

// -- the document ---------------------------------------------------------------------------------

void TCWSimulation::Clear() {
  // The document's own parts go first, then the inherited component tree; the pop_back loops
  // destroy the owned objects from the last one back.
  FSimFolder.clear();
  FProcessList->clear();
  FUpdatedLibs.clear();
  FNotes.clear();
  while (!FCompRefs.empty()) FCompRefs.pop_back();
  while (!FReports.empty()) FReports.pop_back();
  while (!FFactorValues.empty()) FFactorValues.pop_back();
  TDXLSimulation::Clear();
}

// Reports, the saved-library list FCompRefs, the run list and the folder are not taken from b
// here; the factor values are emptied and then copied from b's top level down.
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
  // The folder gets a trailing slash; an empty path stays empty. Versions probed during an earlier
  // read are forgotten.
  FSimFolder = simPath.empty() ? std::string() : withSlash(simPath);
  FProbedVersions.clear();
  // The list is visible to the resolver only during this call; afterwards FModelInfoList is null
  // again.
  ModelListScope scope(FModelInfoList, modelInfoList);
  createSimulation(sdml, true);
  // FReadFailed is set only when the text is not well-formed XML; other errors propagate as
  // exceptions.
  return !FReadFailed;
}

TDXLComponent* TCWSimulation::createComponent(const std::string& sdml, TDXLComponent* parent,
                                              const TModelList* modelInfoList) {
  ModelListScope scope(FModelInfoList, modelInfoList);
  return TDXLSimulation::createComponent(sdml, parent);
}

void TCWSimulation::createSimulation(const std::string& sdml, bool queryDescr) {
  // Reset for each read; the early return below sets progress to 100 so a waiting window sees the
  // read as ended.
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

  // The nodes are gathered first so the total is known before the progress is computed.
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
    // Components take progress up to 90: with 4 of them it goes 15, 40, 65, 90; with 20 the first
    // gives 5 - 10 = -5, clamped to 0. The last 10 are set at the end of the read. With no
    // components the loop does not run and nothing is divided.
    setProgress((i + 1) * 100 / total - 10);
    pendingEvents();
  }
  // A document read without descriptions is marked generic.
  setIsGenericSDML(!queryDescr);

  FNotes.clear();
  parser->getNotes(FNotes);
  configTracing(parser->traceFile, parser->traceOn, parser->traceUsesNames, parser->fullMsgDetails,
                parser->traceConnections, parser->traceTimes, parser->traceStart, parser->traceEnd);
  configLog(parser->errorFile, parser->errorLog);

  std::vector<std::string> reports;
  parser->getReports(reports);
  FDefaultReport = parser->DefaultReport;
  // Empty plan texts are skipped. The name comes from "text", else "name"; if neither is there or
  // the plan is not XML, it stays "Report" while the XML is kept.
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

  // The stamp text from the file, turned into days.
  FLastSaved = stampTextToDateTime(parser->lastSaved());

  // The scenario texts are collected while the parser lives; it is released before the factor
  // components are built from them.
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

  // Runs after all components and factor values exist.
  readEventSequence();
  FCreationProgress = 100;
}

// -- notes, rules, reports, statistics ------------------------------------------------------------

void TCWSimulation::setNotes(const std::string& text) {
  // Splits on CR LF, a lone CR or a lone LF: "a\r\nb\nc" gives "a", "b", "c"; "a\n\nb" gives "a",
  // "", "b". A final line break adds no empty line, and empty text gives no notes.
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

// Members are numbered from 1. No component or no "rules" init property gives an empty list.
std::vector<std::string>& TCWSimulation::getRules(TDXLComponent* comp,
                                                  std::vector<std::string>& rules) const {
  rules.clear();
  TCompProperty* prop = comp ? comp->getInitByName("rules") : nullptr;
  if (!prop) return rules;
  for (int i = 1; i <= prop->memberCount(); ++i)
    rules.push_back(rtrim(prop->getMember(i)->asString()));
  return rules;
}

// The element count is set first so that members 1..n exist before they are written; without the
// property nothing changes.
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
  // The list is only appended to, never cleared; another component leaves it as it came.
  if (!isManagerComponent(manager)) return propList;
  std::vector<std::string> lines;
  getRules(manager, lines);
  std::string rules;
  // Lines joined by CR LF with none at the end: "a", "b" gives "a\r\nb".
  for (std::size_t i = 0; i < lines.size(); ++i) rules += (i ? "\r\n" : "") + lines[i];
  const std::string path = managerLibraryPath();
  // Looked up at the call: the program runs without the management library too.
  DynLib lib(path);
  auto fn =
      reinterpret_cast<TGetGlobalManagerPropertiesFn>(lib.symbol("getGlobalManagerProperties"));
  // The start date stays 0 when Start is 0 or its conversion throws.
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
  // One retry only: if the library asks for 6000 bytes, the buffer grows to 6000 and it is called
  // again; a second failure returns the list unchanged.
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
  // The type text describes the data; setData must take exactly the size bytes given.
  TDDMLValue value(std::string_view(typeText), "");
  if (value.setData(data.data(), size) != size)
    throw TCWSimError("The management library " + path + " gave data that does not fit its type");
  // Each member needs an "initxml" field or is skipped. "writeable" is optional and counts as
  // false when missing. Each property is readable and not an init, and its name is lower-cased.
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

// The plan is owned by FReports; the pointer stays valid until delReport or Clear.
TReportPlanText* TCWSimulation::addReport() {
  FReports.push_back(std::make_unique<TReportPlanText>());
  return FReports.back().get();
}

// A pointer that is not one of the document's plans is ignored.
void TCWSimulation::delReport(TReportPlanText* report) {
  auto it = std::find_if(FReports.begin(), FReports.end(),
                         [&](const auto& p) { return p.get() == report; });
  if (it != FReports.end()) FReports.erase(it);
}

// An index outside 0..reportCount()-1 gives nullptr.
TReportPlanText* TCWSimulation::getReport(int index) const {
  if (index < 0 || index >= reportCount()) return nullptr;
  return FReports[static_cast<std::size_t>(index)].get();
}

// Only components that have a "subscribed_events" property are set up.
void TCWSimulation::initSubscribedEvents() {
  for (const auto& comp : compList) {
    if (TCompProperty* p = comp->getPropertyByName("subscribed_events"))
      comp->initSubscribedEvents(*p);
  }
}

// Depth first: each child is followed by all its descendants before the next sibling. childList is
// appended to, not cleared.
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
  // Counted independently, so one component may count as more than one kind; "paddock" is matched
  // with case ignored.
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
  // Three levels of indent * 1, 2 and 3 blanks: indent 2 gives 2, 4 and 6 spaces.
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

// A null component writes every top-level factor value at the same indent. A negative indent makes
// the step 0, so children keep the parent's indent; indent 2 puts the children at 4.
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

// Always the formatted form at indent 2 with CR LF, also inside a one-line document.
std::string TCWSimulation::saveFactors() {
  return std::string("<scenarios>") + CRLF + factorCompToSDML(nullptr, 2, false, true) +
         "</scenarios>";
}

namespace {

// A library's file name without folder and extension, lower-cased: "output" of
// "C:\Programs\Output.DLL" and of "/opt/verdane/output.so".
std::string libraryStem(const std::string& path) {
  // The folder is cut at the last "/" or "\" before the extension, so a dot in a folder name is
  // not taken; a name without a dot is kept whole.
  std::string name =
      path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  if (const auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  return asciiLowerCase(name);
}

// While it lives, every component whose document named its library carries that name again
// (the same library: an upgraded component keeps its new path).
class TDocumentLibraries {
 public:
  // A component is swapped only when its document path differs from its current one but has the
  // same stem: "old/Output.so" against "/opt/lib/output.so" is swapped, "old/report.so" against
  // "/opt/lib/output.so" is not.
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
  // Each swapped component with the path it had, put back by the destructor.
  std::vector<std::pair<TDXLComponent*, std::string>> FSwapped;
};

}  // namespace

// The document names of the libraries hold only while this runs. Each call stamps FLastSaved with
// the current time, so two calls at different times differ in "lastsaved".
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
  // One module per component class, case ignored; the first component of a class in compList gives
  // its values.
  std::vector<std::string> classes;
  for (const auto& c : compList) {
    const std::string cls = asciiLowerCase(c->CompClass());
    if (std::find(classes.begin(), classes.end(), cls) != classes.end()) continue;
    classes.push_back(cls);
    // A component kept without its library names it as the document's own module did.
    const TModelInfo* ref = nullptr;
    // A component kept without its library takes its module data from the saved reference with the
    // same path, case ignored; otherwise, or when none matches, from the component itself.
    if (!c->missingLibrary().empty())
      for (const auto& r : FCompRefs)
        if (sameTextIgnoringCase(r->Path, c->Executable())) {
          ref = r.get();
          break;
        }
    const std::string file = ref ? ref->Path : c->Executable();
    const std::string version = ref ? ref->Version : c->Version();
    const std::string className = ref ? ref->Name : c->CompClass();
    const std::string author = ref ? ref->Author : c->Author();
    const std::string context = ref ? ref->Context : c->ContextFile();
    out += I + I + "<module>" + nl;
    out += I + I + I + "<file>" + escapeXMLBasic(file) + "</file>" + nl;
    out += I + I + I + "<version>" + escapeXMLBasic(version) + "</version>" + nl;
    out += I + I + I + "<class>" + escapeXMLBasic(className) + "</class>" + nl;
    out += I + I + I + "<author>" + escapeXMLBasic(author) + "</author>" + nl;
    // The context file is written only when there is one.
    if (!context.empty())
      out += I + I + I + "<contextfile>" + escapeXMLBasic(context) + "</contextfile>" + nl;
    out += I + I + "</module>" + nl;
  }
  out += I + "</binaries>" + nl;
  // Scenarios and report plans are set apart by an extra line end; each plan's XML is followed by
  // CR LF whatever the form.
  out += nl + saveFactors() + nl;
  out += nl + "<report>" + nl;
  out += I + "<defaultreport>" + escapeXMLBasic(FDefaultReport) + "</defaultreport>" + nl;
  for (const auto& r : FReports) out += r->XML + CRLF;
  out += "</report>" + nl;
  // Indent 2 with CR LF in the formatted form; indent 0 with no line ends in the one-line form.
  out += nl + saveLoggingSettings(formatted ? 2 : 0, nl) + nl;
  out += "</cwsimulation>";
  return out;
}

}  // namespace vdn
