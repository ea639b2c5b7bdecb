/*
 * Builds, edits, writes and runs a simulation made of component proxies. A simulation document is
 * parsed either with each component's library loaded, through createComponent, or only as written,
 * through createSimpleSDMLComponent. Each proxy goes into the flat owning compList, and the tree
 * is held only by each proxy's parent pointer. The time server's dates and the sequencer's event
 * list are read from the document when it loads and written back by updateDefaultComponents before
 * every document is produced. A run writes the document, binds the engine library, creates a
 * process and starts it; endRun tears all of that down again.
 */
#include "core/dxlsim.h"

#include "core/compparser.h"
#include "core/dotnet.h"
#include "core/dynlib.h"
#include "core/osinterface.h"
#include "core/runfiles.h"
#include "core/sdmlvalue.h"
#include "core/stddate.h"
#include "core/stdstrng.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace vdn {

namespace {

const char* const CRLF = "\r\n";

std::string blanks(int n) {
  // A zero or negative width, such as the -1 indent of an unformatted document, gives no blanks.
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

// An empty executable and the literal "none" both mean the component has no library.
bool isNoLibrary(const std::string& exe) { return exe.empty() || exe == "none"; }

// XML readers hand every line end over as LF; the system's texts use CR LF.
std::string withCRLF(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An LF already preceded by CR is left alone, so "a\r\nb" stays as it is while "a\nb" becomes
    // "a\r\nb".
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// A component element's init text as a whole init-data element.
std::string wholeInitData(const std::string& initText) {
  // Text that already carries either init-data tag is taken to be whole and is returned untouched.
  if (initText.find("<initdata>") != std::string::npos ||
      initText.find("</initdata>") != std::string::npos) {
    return initText;
  }
  // Blank init text becomes an empty init section, so a component always writes one init-data
  // element.
  std::string text =
      blanksTrimmed(initText).empty() ? std::string("<initsection/>") : withCRLF(initText);
  return "<initdata><![CDATA[" + text + "]]></initdata>";
}

// The sequenced events of a component element as the writer gives them: only entries with a
// name, an order and an include of exactly "true".
std::string keptSequencedEvents(XMLNode seq) {
  if (!seq) return {};
  std::vector<TSeqEventEntry> entries;
  for (XMLNode el = seq.child("element"); el; el = el.next_sibling("element")) {
    std::string name, order, include;
    for (XMLNode f = el.child("field"); f; f = f.next_sibling("field")) {
      std::string fname = TXMLParser::getAttrValue(f, "name");
      std::string val = TXMLParser::getText(f.child("val"));
      if (fname == "name")
        name = val;
      else if (fname == "order")
        order = val;
      else if (fname == "include")
        include = val;
    }
    // The order must parse fully as a 32-bit integer: "3" is kept, while "3x" or "" drops the
    // entry.
    std::int32_t n = 0;
    auto [p, ec] = std::from_chars(order.data(), order.data() + order.size(), n);
    if (name.empty() || include != "true" || ec != std::errc() || p != order.data() + order.size())
      continue;
    entries.push_back({name, true, n});
  }
  return sequencedEventsText(entries);
}

// "start" and "finish" of a time server's init section text, when present.
void readInitDates(const std::string& initText, std::string& start, std::string& finish) {
  TInitParser parser(initText);
  // Init nodes are numbered from 1. When a name occurs more than once, the last one wins.
  for (int i = 1; i <= parser.initCount(); ++i) {
    XMLNode n = parser.initNode(i);
    std::string name = TXMLParser::getAttrValue(n, "name");
    if (name == "start")
      start = TXMLParser::getText(n.child("val"));
    else if (name == "finish")
      finish = TXMLParser::getText(n.child("val"));
  }
}

}  // namespace

// -- dates -------------------------------------------------------------------------------------

std::string sdmlDateText(double dateTime) {
  // The whole-day part is packed separately from the fraction that carries the time of day.
  TPackedDate d = dateTimeToPacked(std::floor(dateTime));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", static_cast<int>(packedYear(d)), packedMonth(d),
                packedDay(d));
  // A time of day the document gave is written back, not dropped.
  const long minutes = std::lround((dateTime - std::floor(dateTime)) * 1440.0);
  // Midnight (0) and a fraction that rounds up to a full day (1440) both write the date alone. The
  // time goes at offset 10, right after the ten characters of "YYYY/MM/DD".
  if (minutes > 0 && minutes < 1440)
    std::snprintf(buf + 10, sizeof buf - 10, " %02ld:%02ld", minutes / 60, minutes % 60);
  return buf;
}

namespace {

// The document's own form: year, month and day separated by "/" or ".", blanks ignored.
bool parseStrictDate(const std::string& text, double& result) {
  std::string s;
  for (char c : text) {
    // Blanks are removed first, so "2020 / 1 / 5" reads as "2020/1/5".
    if (c != ' ' && c != '\t') s += c;
  }
  int parts[3] = {0, 0, 0};
  std::size_t from = 0;
  for (int i = 0; i < 3; ++i) {
    // The first two parts end at the next "." or "/", and the third runs to the end. "2020/1"
    // fails at the second part, and "2020/1/5/7" fails because "5/7" does not parse fully.
    std::size_t to = i < 2 ? s.find_first_of("./", from) : s.size();
    if (to == std::string::npos) return false;
    const char* b = s.data() + from;
    const char* e = s.data() + to;
    auto [p, ec] = std::from_chars(b, e, parts[i]);
    if (b == e || ec != std::errc() || p != e) return false;
    from = to + 1;
  }
  // The day is checked against the real length of its month, so 2021/2/29 is refused.
  if (parts[0] < 1 || parts[0] > 9999 || parts[1] < 1 || parts[1] > 12 || parts[2] < 1 ||
      parts[2] > daysInMonth(parts[1], parts[0]))
    return false;
  result = packedToDateTime(packDate(parts[2], parts[1], parts[0]));
  return true;
}

// The time server's form: up to five parts (year, month, day, hour, minute), each ended by a
// blank, ".", "/" or ":"; an empty part or one that is not a number is 0. Raises the time
// server's own messages for what it would refuse too.
double parseClockDate(const std::string& text) {
  // Only leading blanks are skipped. Every later separator starts a new part, so two blanks in a
  // row make an empty part, which counts as 0.
  std::size_t i = text.find_first_not_of(' ');
  const std::string s = i == std::string::npos ? std::string() : text.substr(i);
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == ' ' || c == '.' || c == '/' || c == ':') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  // "2020/01/15 08:30" has exactly five parts. The same text with a trailing blank has six and is
  // refused.
  if (parts.size() > 5) throw std::invalid_argument("more than five parts");
  auto number = [&](std::size_t k) {
    if (k >= parts.size() || parts[k].empty()) return 0;
    int v = 0;
    const char* b = parts[k].data();
    const char* e = b + parts[k].size();
    auto [p, ec] = std::from_chars(b, e, v);
    return ec == std::errc() && p == e ? v : 0;
  };
  const int y = number(0), m = number(1), d = number(2), h = number(3), n = number(4);
  // Year 0 has no date-time value, so it is refused here although the time server takes it.
  if (y < 1 || y > 9999)
    throw std::invalid_argument("Invalid year in date string " + std::to_string(y));
  if (m < 1 || m > 12)
    throw std::invalid_argument("Invalid month in date string " + std::to_string(m));
  if (d < 0 || d > daysInMonth(m, y))
    throw std::invalid_argument("Invalid day in date string " + std::to_string(d));
  if (h < 0 || h > 23)
    throw std::invalid_argument("Invalid hour in date string " + std::to_string(h));
  if (n < 0 || n > 59)
    throw std::invalid_argument("Invalid minute in date string " + std::to_string(n));
  // Day 0 is the last day of the month before, as the time server reads it.
  const double day = packedToDateTime(packDate(1, m, y)) + (d - 1);
  // A result before this bound is refused with the day message.
  if (day < -693593) throw std::invalid_argument("Invalid day in date string " + std::to_string(d));
  // Hours and minutes are added as a fraction of a day: 08:30 adds 510/1440.
  return day + (h * 60 + n) / 1440.0;
}

}  // namespace

// The document's strict form is tried first. Only when it fails is the time server's looser form
// used, and that form's messages are wrapped together with the offending text.
double parseSDMLDate(const std::string& text) {
  double result = 0;
  if (parseStrictDate(text, result)) return result;
  // Whatever the time server itself accepts must not stop the run before it starts.
  try {
    return parseClockDate(text);
  } catch (const std::exception& e) {
    throw std::invalid_argument("'" + text + "' is not a valid date: " + e.what());
  }
}

// -- construction -------------------------------------------------------------------------------

TDXLSimulation::TDXLSimulation() { setProgramDir(TDXLComponent::libraryFolder()); }

// The run is ended and its process destroyed before the components are cleared and the engine
// released, so nothing outlives the engine library it came from.
TDXLSimulation::~TDXLSimulation() {
  // A run still going is ended before its engine library goes away.
  if (engine && runInstance != 0) {
    if (FRunning) engine->endRun(runInstance);
    engine->destroy(runInstance);
  }
  runInstance = 0;
  FRunning = false;
  Clear();
  engine.reset();
}

// A library in the given folder is preferred. Otherwise the shared copy under the common files
// folder is used, and this applies to both the native engine and the .NET engine.
void TDXLSimulation::setProgramDir(const std::string& dir) {
  FProgramDir = dir;
  const std::string here = dir.empty() ? std::string() : dir + "/prot.so";
  FdllName = (!here.empty() && TOSInterface::fileExists(here))
                 ? here
                 : TOSInterface::getCommonFilesDir() + "/Verdane/DXL/prot.so";
  const std::string net = dir.empty() ? std::string() : dir + "/prot_cs.dll";
  netDllName = (!net.empty() && TOSInterface::fileExists(net))
                   ? net
                   : TOSInterface::getCommonFilesDir() + "/Verdane/DXL/prot_cs.dll";
}

void TDXLSimulation::setUseDotNet(bool v) {
  // The choice is frozen while a run is going.
  if (!FRunning) FUseDotNet = v;
}

void TDXLSimulation::resetTracing() {
  FTraceOn = FTraceUseNames = FTraceFullMsgs = FTraceConnections = FTraceTimes = FErrorLog = false;
  FTraceFileName.clear();
  FErrorLogName.clear();
}

// Tracing and error-log settings are reset too, not just the components.
void TDXLSimulation::Clear() {
  resetTracing();
  while (!compList.empty()) compList.pop_back();
}

// -- overridable operations -----------------------------------------------------------------------

void TDXLSimulation::updateDefaultComponents() {
  TDXLComponent* clock = getFirstCompByClassName("time server");
  if (clock && clock->getPropertyCount() > 0) {
    // An unset date leaves the time server's own value.
    if (startTime != 0) clock->setInitByName("start", sdmlDateText(startTime));
    if (finishTime != 0) clock->setInitByName("finish", sdmlDateText(finishTime));
  }
  TDXLComponent* seq = getFirstCompByClassName("sequencer");
  TCompProperty* sequence = seq ? seq->getInitByName("sequence") : nullptr;
  if (!sequence || !sequence->isArray()) return;
  // Sized once: growing the array one element at a time copies it each time.
  struct Entry {
    const TDXLComponent* comp;
    const TCompEvent* ev;
  };
  std::vector<Entry> entries;
  for (const auto& comp : compList) {
    for (int i = 1; i <= comp->getEventCount(); ++i) {
      const TCompEvent* ev = comp->getEvent(i);
      // Only subscribed events that are marked for the sequence and are empty are listed, in
      // compList order and then by event number.
      if (ev->bIncSequence && ev->sKind == "subscribed" && ev->isEmpty())
        entries.push_back({comp.get(), ev});
    }
  }
  // The array is first emptied and then sized, so no stale element from an earlier sequence
  // survives.
  sequence->setElementCount(0);
  sequence->setElementCount(static_cast<int>(entries.size()));
  const TDXLComponent* last = nullptr;
  std::string fqn;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A component's events are adjacent in the list, so its qualified name is built once for each
    // run of entries.
    if (entries[i].comp != last) {
      fqn = getFQNofComp(entries[i].comp);
      last = entries[i].comp;
    }
    TTypedValue* el = sequence->getMember(static_cast<int>(i) + 1);
    if (!el || !el->isRecord()) continue;
    if (TTypedValue* f = el->getFieldByName("event"))
      f->setValue(fqn + "." + entries[i].ev->name());
    if (TTypedValue* f = el->getFieldByName("order"))
      f->setValue(static_cast<std::int64_t>(entries[i].ev->order));
  }
}

// The reverse of updateDefaultComponents: it marks each event the sequencer's array names and
// gives it the listed order. Events the array does not name are left as they are.
void TDXLSimulation::readEventSequence() {
  TDXLComponent* seq = getFirstCompByClassName("sequencer");
  TCompProperty* sequence = seq ? seq->getInitByName("sequence") : nullptr;
  if (!sequence || !sequence->isArray()) return;
  // Owners by qualified name, built once rather than searched per entry.
  std::unordered_map<std::string, TDXLComponent*> byName;
  // The list is walked backwards, so when two proxies share a qualified name (ignoring case), the
  // one earlier in compList is the one kept.
  for (auto it = compList.rbegin(); it != compList.rend(); ++it)
    byName[asciiLowerCase(getFQNofComp(it->get()))] = it->get();
  for (int i = 1; i <= sequence->memberCount(); ++i) {
    TTypedValue* el = sequence->getMember(i);
    if (!el->isRecord()) continue;
    TTypedValue* evField = el->getFieldByName("event");
    TTypedValue* orderField = el->getFieldByName("order");
    if (!evField) continue;
    std::string text = evField->asString();
    // A missing order field gives 0.
    std::uint32_t order = orderField ? static_cast<std::uint32_t>(orderField->asInteger()) : 0;
    // A bare event name, with no owner, marks that event on every component that has it.
    if (text.find('.') == std::string::npos) {
      for (const auto& comp : compList) {
        if (TCompEvent* ev = comp->getEventByName(text)) {
          ev->bIncSequence = true;
          ev->order = order;
        }
      }
    } else {
      auto owner = byName.find(asciiLowerCase(qualifiedOwnerName(text)));
      if (owner == byName.end()) continue;
      if (TCompEvent* ev = owner->second->getEventByName(unQualifiedName(text))) {
        ev->bIncSequence = true;
        ev->order = order;
      }
    }
  }
}

// Hook for mapping a document's executable to a library. Here the name is returned as given.
std::string TDXLSimulation::resolveExecutable(const std::string& executable,
                                              const std::string& /*version*/) {
  return executable;
}

// Hook for a component's context file. Here there is none.
std::string TDXLSimulation::getContextFile(const std::string& /*compClass*/,
                                           const std::string& /*dllName*/) {
  return {};
}

TDXLComponent* TDXLSimulation::createComponent(const std::string& sdml, TDXLComponent* parent) {
  TCompParser parser(sdml);
  return createComponent(parser, parent);
}

TDXLComponent* TDXLSimulation::createComponent(TCompParser& parser, TDXLComponent* parent) {
  std::string library = resolveExecutable(parser.Executable(), parser.Version());
  // A version-1 sequencer written without a library is given the sequencer library, so it still
  // takes part.
  if (parser.InstanceName() == "sequencer" && isNoLibrary(library) && parser.Version() == "1") {
    library = resolveExecutable("sequencer.dll", parser.Version());
  }
  // A component without a library goes to the unresolvedComponent hook, which here drops it.
  if (isNoLibrary(library)) return unresolvedComponent(parser, parent);
  std::string contextFile = getContextFile(parser.CompClass(), library);
  std::string contextText;
  // For this kind of component, the context is the component element rebuilt around its document
  // init data.
  if (parser.IsOstra()) {
    contextText = "<component name=\"" + escapeXMLBasic(parser.CompClass()) + "\" executable=\"" +
                  escapeXMLBasic(parser.Executable()) + "\">" + parser.InitDataText() +
                  "</component>";
  }
  TDXLComponent* comp = createComponent(library, parent, contextFile, contextText);
  if (!comp) return nullptr;
  comp->setDocumentExecutable(parser.Executable());
  // An empty description means the library did not describe itself, so class, version, executable
  // and wrapper are all taken from the document.
  if (comp->getComponentDescription().empty()) {
    comp->setCompClass(parser.CompClass());
    comp->setIsOstra(parser.IsOstra());
    comp->setVersion(parser.Version());
    comp->setExecutable(library);
    comp->setWrapper(parser.Wrapper());
    // A library that did not load cannot run either.
    if (!comp->isLoaded()) comp->setMissingLibrary(parser.Executable());
  }
  // The document's active flag holds whether or not the library described itself.
  comp->setActive(parser.isActive());
  // Once any component needs .NET, the flag stays set for the rest of the simulation.
  if (comp->HasDotNetIface()) FContainsDotNetComponent = true;
  setUseDotNet(FContainsDotNetComponent);
  comp->initComponent(&parser);
  if (asciiLowerCase(comp->CompClass()) == "time server") {
    std::string start = comp->getInitStringByName("start");
    std::string finish = comp->getInitStringByName("finish");
    // The time server's dates set this object's start and finish. A blank date leaves the earlier
    // value, and a bad date throws out of the load.
    if (!blanksTrimmed(start).empty()) startTime = parseSDMLDate(start);
    if (!blanksTrimmed(finish).empty()) finishTime = parseSDMLDate(finish);
    // A timestep that is zero or negative is raised to 1, and a blank time unit becomes "day".
    if (comp->getInitByName("timestep") && comp->getInitIntByName("timestep") <= 0)
      comp->setInitByName("timestep", 1);
    if (comp->getInitByName("timeunit") &&
        blanksTrimmed(comp->getInitStringByName("timeunit")).empty()) {
      comp->setInitByName("timeunit", std::string("day"));
    }
  }
  for (XMLNode n = parser.firstChildCompNode(parser.rootNode()); n;
       n = parser.nextSiblingCompNode(n)) {
    // Children are created only after their parent has been added, so each child finds its parent
    // already in compList. A child that fails to create is skipped.
    TCompParser child(n);
    createComponent(child, comp);
  }
  return comp;
}

TDXLComponent* TDXLSimulation::unresolvedComponent(TCompParser& /*parser*/,
                                                   TDXLComponent* /*parent*/) {
  return nullptr;
}

// Keeps a component whose library cannot be used, exactly as the document wrote it, so that
// writing the document back preserves it. It is marked missing, with "(no library)" standing in
// when no executable was named.
TDXLComponent* TDXLSimulation::keepAsWritten(TCompParser& parser, TDXLComponent* parent) {
  auto owned = std::make_unique<TDXLComponent>(parent, "");
  TDXLComponent* comp = owned.get();
  addComp(std::move(owned));
  comp->setName(parser.InstanceName());
  comp->setInitText(wholeInitData(parser.InitDataText()));
  comp->setVersion(parser.Version());
  comp->setCompClass(parser.CompClass());
  comp->setExecutable(parser.Executable());
  comp->setDocumentExecutable(parser.Executable());
  comp->setWrapper(parser.Wrapper());
  comp->setActive(parser.isActive());
  comp->setIsOstra(parser.IsOstra());
  comp->setKeptSequencedEvents(keptSequencedEvents(parser.SeqEventNode()));
  comp->setMissingLibrary(isNoLibrary(parser.Executable()) ? std::string("(no library)")
                                                           : parser.Executable());
  for (XMLNode n = parser.firstChildCompNode(parser.rootNode()); n;
       n = parser.nextSiblingCompNode(n)) {
    // Having any child element makes the component a system. The children themselves are loaded
    // with their own libraries.
    comp->setSystem(true);
    TCompParser child(n);
    createComponent(child, comp);
  }
  return comp;
}

TDXLComponent* TDXLSimulation::createComponent(const std::string& executable, TDXLComponent* parent,
                                               const std::string& contextFile,
                                               const std::string& contextText) {
  // An empty executable creates nothing.
  if (executable.empty()) return nullptr;
  std::unique_ptr<TDXLComponent> comp;
  // When an earlier proxy with the same library and context file (ignoring case) already has a
  // description, the new proxy is built from that description instead of from the library.
  for (const auto& other : compList) {
    if (sameTextIgnoringCase(other->Executable(), executable) &&
        sameTextIgnoringCase(other->ContextFile(), contextFile) &&
        !other->getComponentDescription().empty()) {
      comp = std::make_unique<TDXLComponent>(parent, contextFile);
      comp->setContextText(contextText);
      comp->buildFromDescription(other->getComponentDescription(), executable);
      break;
    }
  }
  if (!comp) comp = std::make_unique<TDXLComponent>(executable, parent, contextFile, contextText);
  if (comp->HasDotNetIface()) FContainsDotNetComponent = true;
  setUseDotNet(FContainsDotNetComponent);
  TDXLComponent* raw = comp.get();
  addComp(std::move(comp));
  return raw;
}

// Adds a library-backed component with no parent and reports any problem through showMessage. A
// missing file returns null, but a component that loads without a description, or without the
// named event, is still returned after the message.
TDXLComponent* TDXLSimulation::addDefaultComponent(const std::string& library,
                                                   const std::string& name,
                                                   const std::string& missingText,
                                                   const std::string& badText,
                                                   const char* sequencedEvent) {
  if (!TOSInterface::fileExists(library)) {
    showMessage(missingText + library);
    return nullptr;
  }
  TDXLComponent* comp = createComponent(library, nullptr, "", "");
  if (!comp) {
    showMessage(badText + library);
    return nullptr;
  }
  comp->setName(name);
  bool good = !comp->getComponentDescription().empty();
  if (good && sequencedEvent) {
    TCompEvent* ev = comp->getEventByName(sequencedEvent);
    if (ev) {
      // The default sequenced event takes part with order 1.
      ev->bIncSequence = true;
      ev->order = 1;
    } else {
      good = false;
    }
  }
  if (!good) showMessage(badText + library);
  return comp;
}

void TDXLSimulation::installDefaultComponents() {
  // The time server comes first, with "update_time" in the sequence; the sequencer is added
  // without one.
  addDefaultComponent(findFileNoCase(FProgramDir, "Horolan.so"), "time server",
                      "Failed to add Time Server component.\r\n\r\nFile doesn't exist:\r\n",
                      "Failed to add Time Server component correctly: ", "update_time");
  addDefaultComponent(findFileNoCase(FProgramDir, "sequencer.so"), "sequencer",
                      "Failed to add Sequencer component.\r\n\r\nFile doesn't exist:\r\n",
                      "Failed to add Sequencer component correctly: ", nullptr);
  // The time server is given a fixed step of one day.
  if (TDXLComponent* clock = getFirstCompByClassName("time server")) {
    clock->setInitByName("timestep", 1);
    clock->setInitByName("timeunit", std::string("day"));
  }
}

void TDXLSimulation::copyFrom(const TDXLSimulation& b) {
  FName = b.FName;
  // The dates are copied before Clear, which leaves them alone.
  setStart(b.startTime);
  setFinish(b.finishTime);
  FVersion = b.FVersion;
  // Clear also resets the tracing settings, so those are copied only after it.
  Clear();
  copyComponents(nullptr, b, nullptr);
  FTraceOn = b.FTraceOn;
  FTraceUseNames = b.FTraceUseNames;
  FTraceFullMsgs = b.FTraceFullMsgs;
  FTraceConnections = b.FTraceConnections;
  FTraceTimes = b.FTraceTimes;
  FErrorLog = b.FErrorLog;
  FTraceFileName = b.FTraceFileName;
  FErrorLogName = b.FErrorLogName;
  FTraceStart = b.FTraceStart;
  FTraceEnd = b.FTraceEnd;
  FIsGenericSDML = b.FIsGenericSDML;
  FRunDocument = b.FRunDocument;
}

// Copies b's subtree under parent, placing it under newParent in this simulation. Each copy is
// added before its own children are, so parents come ahead of children in compList.
void TDXLSimulation::copyComponents(const TDXLComponent* parent, const TDXLSimulation& b,
                                    TDXLComponent* newParent) {
  TArrDXLComp children;
  b.getChildComps(parent, children);
  for (TDXLComponent* child : children) {
    auto copy = std::make_unique<TDXLComponent>();
    copy->copyFrom(*child);
    copy->setParent(newParent);
    TDXLComponent* raw = copy.get();
    addComp(std::move(copy));
    copyComponents(child, b, raw);
  }
}

namespace {

int lineOf(const std::string& text, std::ptrdiff_t offset) {
  if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) return 0;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

// Components are found by their names: an unnamed component, or two of one name (in any case)
// among siblings, could not be told apart, so the document is refused with where they stand.
void checkComponentNames(TCompParser& parser, XMLNode parent, const std::string& parentName,
                         const std::string& text) {
  std::unordered_map<std::string, int> seen;  // lower-cased name -> line
  for (XMLNode n = parser.firstChildCompNode(parent); n; n = parser.nextSiblingCompNode(n)) {
    TCompParser comp(n);
    const std::string name = comp.InstanceName();
    const int line = lineOf(text, n.offset_debug());
    if (blanksTrimmed(name).empty())
      throw std::invalid_argument("The component at line " + std::to_string(line) + " in " +
                                  parentName + " has no name");
    // Names are compared in lower case, so "Wheat" and "wheat" clash. The first line seen is kept
    // for the message.
    auto [it, fresh] = seen.emplace(asciiLowerCase(name), line);
    if (!fresh)
      throw std::invalid_argument("Two components named " + name + " in " + parentName +
                                  ", at lines " + std::to_string(it->second) + " and " +
                                  std::to_string(line));
    // Each system's children are checked as a sibling group of their own.
    checkComponentNames(comp, n, "the system " + name, text);
  }
}

}  // namespace

// The whole tree's names are checked before any proxy is created, so a refused document adds
// nothing. With queryDescr, the component libraries are loaded; without it, the components are
// kept as written and the simulation is marked generic.
void TDXLSimulation::createSimulation(const std::string& sdml, bool queryDescr) {
  TSimulationParser parser(sdml);
  // Any other document would run as an empty simulation, or as one it never meant.
  const std::string root = parser.rootNode() ? parser.rootNode().name() : "";
  if (root != "simulation")
    throw std::invalid_argument(
        root.empty() ? std::string("The document holds no simulation element")
                     : "The document's root element is <" + root + ">, not <simulation>");
  checkComponentNames(parser, parser.rootNode(), "the simulation", sdml);
  FName = TXMLParser::getAttrValue(parser.rootNode(), "name");
  FVersion = parser.Version();
  for (XMLNode n = parser.firstChildCompNode(parser.rootNode()); n;
       n = parser.nextSiblingCompNode(n)) {
    TCompParser comp(n);
    if (queryDescr) {
      createComponent(comp, nullptr);
    } else {
      createSimpleSDMLComponent(comp, nullptr);
    }
  }
  FIsGenericSDML = !queryDescr;
  // The sequence is read last, because it resolves events by qualified name across all components.
  readEventSequence();
}

TDXLComponent* TDXLSimulation::createSimpleSDMLComponent(const std::string& sdml,
                                                         TDXLComponent* parent) {
  TCompParser parser(sdml);
  return createSimpleSDMLComponent(parser, parent);
}

// Builds a proxy from the document alone, without loading the library. A component with no library
// is dropped together with its whole subtree.
TDXLComponent* TDXLSimulation::createSimpleSDMLComponent(TCompParser& parser,
                                                         TDXLComponent* parent) {
  std::string exe = parser.Executable();
  // The sequencer element the design program writes without a library stays in the run.
  if (parser.InstanceName() == "sequencer" && isNoLibrary(exe) && parser.Version() == "1") {
    exe = resolveExecutable("sequencer.dll", parser.Version());
  }
  if (isNoLibrary(exe)) return nullptr;
  auto owned = std::make_unique<TDXLComponent>(parent, "");
  TDXLComponent* comp = owned.get();
  addComp(std::move(owned));
  comp->setName(parser.InstanceName());
  comp->setInitText(wholeInitData(parser.InitDataText()));
  comp->setVersion(parser.Version());
  comp->setCompClass(parser.CompClass());
  comp->setExecutable(exe);
  comp->setWrapper(parser.Wrapper());
  comp->setActive(parser.isActive());
  comp->setKeptSequencedEvents(keptSequencedEvents(parser.SeqEventNode()));
  // The dates are read straight from the init text here, since no description is loaded.
  // Components with the IsOstra flag set are not read this way.
  if (asciiLowerCase(comp->CompClass()) == "time server" && !parser.IsOstra()) {
    std::string start, finish;
    readInitDates(parser.InitDataText(), start, finish);
    if (!blanksTrimmed(start).empty()) startTime = parseSDMLDate(start);
    if (!blanksTrimmed(finish).empty()) finishTime = parseSDMLDate(finish);
  }
  for (XMLNode n = parser.firstChildCompNode(parser.rootNode()); n;
       n = parser.nextSiblingCompNode(n)) {
    // The children are kept in this same library-free way.
    comp->setSystem(true);
    TCompParser child(n);
    createSimpleSDMLComponent(child, comp);
  }
  return comp;
}

// -- document writer ------------------------------------------------------------------------------

namespace {

using ChildIndex = std::unordered_map<const TDXLComponent*, std::vector<TDXLComponent*>>;

// Writes comp with its children nested inside it, using each proxy's own writeToSDML. A null comp
// stands for the top level, whose children keep the given indent. An indent of -1 gives a step of
// 0, so an unformatted document has no nesting blanks.
std::string writeTree(const ChildIndex& index, TDXLComponent* comp, int indent,
                      bool nativeInitFormat, bool inclSubEvents) {
  const int step = indent >= 0 ? 2 : 0;
  const int childIndent = comp ? indent + step : indent;
  std::string children;
  auto it = index.find(comp);
  if (it != index.end()) {
    for (TDXLComponent* child : it->second)
      children += writeTree(index, child, childIndent, nativeInitFormat, inclSubEvents);
  }
  std::string out =
      comp ? comp->writeToSDML(children, indent, step, nativeInitFormat, inclSubEvents) : children;
  // Every component's text, and the top level's, ends in CR LF, even when unformatted.
  return out + CRLF;
}

}  // namespace

std::string TDXLSimulation::componentToSDML(TDXLComponent* comp, int indent, bool nativeInitFormat,
                                            bool inclSubEvents) {
  // Children by parent, built once so that the walk is linear in the number of proxies.
  ChildIndex index;
  // Children keep their compList order within each parent.
  for (const auto& c : compList) index[c->parent()].push_back(c.get());
  return writeTree(index, comp, indent, nativeInitFormat, inclSubEvents);
}

// Writes the whole simulation as a document, formatted with an indent of 2 or else flat, after
// first bringing the time server and sequencer up to date.
std::string TDXLSimulation::writeToSDML(bool formatted, bool nativeInitFormat, bool inclSubEvents) {
  const char* nl = formatted ? CRLF : "";
  const int indent = formatted ? 2 : -1;
  std::string out =
      "<simulation name=\"" + escapeXMLKeepEntities(FName, U"&<>\"\u00BA") + "\">" + nl;
  out += blanks(indent) + "<sdmlversion>1.0</sdmlversion>" + nl;
  updateDefaultComponents();
  out += componentToSDML(nullptr, indent, nativeInitFormat, inclSubEvents);
  out += "</simulation>";
  return out;
}

// -- list ------------------------------------------------------------------------------------

bool TDXLSimulation::addComp(std::unique_ptr<TDXLComponent> comp) {
  if (!comp) return false;
  compList.push_back(std::move(comp));
  return true;
}

// Moves srcComp to the position destComp held. Because the erase shifts later entries down, A in A
// B C D moved to C gives B C A D (after C), while D moved to B gives A D B C (before B).
bool TDXLSimulation::moveComp(TDXLComponent* srcComp, TDXLComponent* destComp) {
  auto find = [this](TDXLComponent* c) {
    return std::find_if(compList.begin(), compList.end(),
                        [c](const auto& p) { return p.get() == c; });
  };
  auto src = find(srcComp), dest = find(destComp);
  if (src == compList.end() || dest == compList.end() || src == dest) return false;
  std::ptrdiff_t from = src - compList.begin(), to = dest - compList.begin();
  std::unique_ptr<TDXLComponent> moving = std::move(*src);
  compList.erase(compList.begin() + from);
  compList.insert(compList.begin() + to, std::move(moving));
  return true;
}

// Removes a proxy and, depth first, everything under it. Children are removed from the last one
// back.
bool TDXLSimulation::delComp(TDXLComponent* comp) {
  auto it = std::find_if(compList.begin(), compList.end(),
                         [comp](const auto& p) { return p.get() == comp; });
  if (it == compList.end()) return false;
  TArrDXLComp children;
  getChildComps(comp, children);
  for (auto c = children.rbegin(); c != children.rend(); ++c) delComp(*c);
  // The recursive removals shift the vector, so the proxy is looked up again before it is erased.
  it = std::find_if(compList.begin(), compList.end(),
                    [comp](const auto& p) { return p.get() == comp; });
  compList.erase(it);
  return true;
}

std::vector<TDXLComponent*>& TDXLSimulation::getChildComponents(
    const TDXLComponent* comp, std::vector<TDXLComponent*>& childList) const {
  // A linear scan in compList order. Passing null gives the top-level components.
  childList.clear();
  for (const auto& c : compList) {
    if (c->parent() == comp) childList.push_back(c.get());
  }
  return childList;
}

int TDXLSimulation::getChildComps(const TDXLComponent* comp, TArrDXLComp& out) const {
  getChildComponents(comp, out);
  return static_cast<int>(out.size());
}

bool TDXLSimulation::changeCompParent(TDXLComponent* comp, TDXLComponent* newParent) {
  // Only the pointer changes; the proxy's place in compList stays the same.
  comp->setParent(newParent);
  return true;
}

int TDXLSimulation::getAllComps(TArrDXLComp& out) const {
  out.clear();
  for (const auto& c : compList) out.push_back(c.get());
  return static_cast<int>(out.size());
}

TDXLComponent* TDXLSimulation::getComp(int index) const {
  // A 0-based index; anything out of range gives null.
  if (index < 0 || index >= compCount()) return nullptr;
  return compList[static_cast<std::size_t>(index)].get();
}

int TDXLSimulation::getCompsByClassName(const std::string& compClassName, TArrDXLComp& out) const {
  out.clear();
  for (const auto& c : compList) {
    if (sameTextIgnoringCase(c->CompClass(), compClassName)) out.push_back(c.get());
  }
  return static_cast<int>(out.size());
}

TDXLComponent* TDXLSimulation::getFirstCompByClassName(const std::string& compClassName) const {
  const std::string wanted = asciiLowerCase(compClassName);
  for (const auto& c : compList) {
    if (asciiLowerCase(c->CompClass()) == wanted) return c.get();
  }
  return nullptr;
}

std::string TDXLSimulation::getFQNofComp(const TDXLComponent* comp) const {
  if (!comp) return {};
  std::string fqn = comp->Name();
  // The names are joined from the root down, giving "sys.sub.comp".
  for (const TDXLComponent* p = comp->parent(); p; p = p->parent()) fqn = p->Name() + "." + fqn;
  return fqn;
}

TDXLComponent* TDXLSimulation::getCompByName(const std::string& FQName) const {
  const std::string wanted = asciiLowerCase(FQName);
  for (const auto& c : compList) {
    // Each proxy's qualified name is rebuilt and compared ignoring case, so a lookup costs the
    // whole list.
    if (asciiLowerCase(getFQNofComp(c.get())) == wanted) return c.get();
  }
  return nullptr;
}

std::string TDXLSimulation::qualifiedOwnerName(const std::string& FQName) {
  std::size_t dot = FQName.rfind('.');
  // "a.b.c" gives "a.b". "x" and ".x" give an empty owner.
  if (dot == std::string::npos || dot < 1) return {};
  return FQName.substr(0, dot);
}

std::string TDXLSimulation::unQualifiedName(const std::string& FQName) {
  std::size_t dot = FQName.rfind('.');
  // "a.b.c" gives "c". A name with no dot is returned whole.
  return dot == std::string::npos ? FQName : FQName.substr(dot + 1);
}

// -- engine ------------------------------------------------------------------------------------

void TDXLSimulation::configLog(const std::string& szFile, bool isOn) {
  // Only stored here. beginProcessing passes it to the engine.
  FErrorLogName = szFile;
  FErrorLog = isOn;
}

void TDXLSimulation::configTracing(const std::string& szFile, bool isOn, bool useNames,
                                   bool fullMsgs, bool connections, bool showTimes,
                                   double startTrace, double endTrace) {
  // Only stored here. beginProcessing passes all of these to the engine.
  FTraceFileName = szFile;
  FTraceOn = isOn;
  FTraceUseNames = useNames;
  FTraceFullMsgs = fullMsgs;
  FTraceConnections = connections;
  FTraceTimes = showTimes;
  FTraceStart = startTrace;
  FTraceEnd = endTrace;
}

void TDXLSimulation::bindEngine() {
  // The .NET engine is not available in this build, so choosing it fails the run. The native
  // engine is loaded only once.
  if (FUseDotNet) throw DotNetError(dotNetUnavailableText("the .NET engine " + netDllName));
  if (!engine) engine = std::make_unique<TProtEngine>(FdllName);
}

// Gathers the files a run writes: the error log, the trace file when tracing is on, and each
// output component's database.
std::vector<std::string> TDXLSimulation::runOwnFiles() const {
  std::vector<std::string> files;
  if (!FErrorLogName.empty()) files.push_back(FErrorLogName);
  if (FTraceOn && !FTraceFileName.empty()) files.push_back(FTraceFileName);
  for (const auto& c : compList) {
    if (!c || !sameTextIgnoringCase(c->CompClass(), "output")) continue;
    try {
      std::string db = c->getInitStringByName("dbname");
      if (db.empty() && !c->getInitByName("dbname")) {
        // Not described (a console run reads no descriptions): the value in the init text.
        const std::string& t = c->InitText();
        // The value is the trimmed text between the first "<val>" after the dbname attribute and
        // the next "</val>". The 5 skips "<val>" itself.
        const std::size_t at = t.find("name=\"dbname\"");
        const std::size_t val = at == std::string::npos ? at : t.find("<val>", at);
        const std::size_t end = val == std::string::npos ? val : t.find("</val>", val);
        if (end != std::string::npos) db = blanksTrimmed(t.substr(val + 5, end - val - 5));
      }
      if (!db.empty()) files.push_back(outputsDatabasePath(db));
    } catch (const std::exception&) {
      // No value, or no folder for it: the output component says so itself.
    }
  }
  return files;
}

// Starts a run from a flat document that has native init data and sub-events. On success it
// returns the process handle; on any failure it returns 0 after showing the reason and storing it
// in FLastError.
std::intptr_t TDXLSimulation::beginProcessing() {
  FLastError.clear();
  if (FRunning) {
    FLastError = "A run of the simulation " + FName + " is going already";
    showMessage(FLastError);
    return 0;
  }
  const std::string script = writeToSDML(false, true, true);
  try {
    publishRunFiles(FRunDocument, runOwnFiles());
    bindEngine();
    // An existing process is reused. A new one is created only when there is none.
    if (runInstance == 0) runInstance = engine->createProcess();
    if (runInstance == 0) throw EngineError("The engine " + FdllName + " did not create a process");
    // Tracing and logging have to be configured before beginRun, so they apply to the run from its
    // start.
    engine->traceConfig(runInstance, FTraceFileName, FTraceOn, FTraceUseNames, FTraceFullMsgs,
                        FTraceConnections, FTraceTimes, FTraceStart, FTraceEnd);
    engine->logConfig(runInstance, FErrorLogName, FErrorLog);
    if (engine->beginRun(runInstance, script) == 0) throw EngineError(refusalText());
    FRunning = true;
  } catch (const std::exception& e) {
    FLastError = e.what();
    // A refused run leaves nothing behind: no process, no engine library, no component library.
    endRun();
    showMessage(FLastError);
  }
  return runInstance;
}

// The engine says why only in its error log; its last line, when there is one, is the reason.
std::string TDXLSimulation::refusalText() const {
  std::string text = "The engine " + FdllName + " refused to start the run";
  if (!FErrorLogName.empty()) {
    std::ifstream in(FErrorLogName, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
      // Lines ending in CR LF are trimmed, so the reason carries no stray CR.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!blanksTrimmed(line).empty()) last = blanksTrimmed(line);
    }
    if (!last.empty()) text += ": " + last;
  }
  return text;
}

// Tears the run down: the process is destroyed, every component's library is freed, and the engine
// is released. It does not ask the engine to end the run first.
void TDXLSimulation::endRun() {
  FRunning = false;
  if (engine && runInstance != 0) engine->destroy(runInstance);
  for (const auto& c : compList) c->FreeDllLibrary();
  engine.reset();
  runInstance = 0;
}

std::uint8_t TDXLSimulation::getProcessingTime(double& currentDate) {
  // A simulation that is not running reports 255.
  if (!FRunning || runInstance == 0 || !engine) return 255;
  double today = 0;
  std::int32_t status = engine->getToday(runInstance, &today);
  // The date is changed only when the engine gives a positive day, which is converted from a
  // Julian day.
  if (today > 0) currentDate = julianToDateTime(today);
  // Statuses 1 to 3 tear the run down right here, so the next call reports 255.
  if (status >= 1 && status <= 3) endRun();
  return static_cast<std::uint8_t>(status);
}

bool TDXLSimulation::terminateProcessing() {
  // This only asks the engine to end the run. FRunning, the process and the engine all stay until
  // endRun.
  if (!FRunning || !engine || runInstance == 0) return false;
  engine->endRun(runInstance);
  return true;
}

bool TDXLSimulation::requestValue(std::uintptr_t context, TProtValueRequestCallback callbackFunc,
                                  std::int32_t reqID, double firstTime, std::int32_t interval,
                                  std::int32_t intervalType, const std::string& propertyName,
                                  const std::string& propertyDDML) {
  // The request is forwarded only during a run, and only when the engine offers value requests;
  // otherwise the answer is false.
  if (!FRunning || !engine || runInstance == 0 || !engine->hasRequestValue()) return false;
  return engine->requestValue(runInstance, context, callbackFunc, reqID, firstTime, interval,
                              intervalType, propertyName, propertyDDML);
}

}  // namespace vdn
