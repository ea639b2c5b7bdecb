/*
 * Implements the component proxy, which loads a component's shared library by path, asks it for
 * its description through exported C calls and turns that into property, driver and event lists.
 * The filename constructors run loadLibrary, then getComponentDescription, then
 * buildFromDescription; initComponent and initFromInitSection then route each init value through
 * applyInit onto those lists. Saving runs writeToSDML, then writeInitData, then getInitSection,
 * which may call getNativeInitSection; that creates, fills, reads and deletes a named init script
 * inside the library. Messages go to one process-wide sink guarded by a mutex, and library names
 * resolve against one process-wide folder. TDXLModelComponent adapts a proxy to the model
 * registry, and TDXLDescriber describes a library and then frees it.
 */
#include "core/dxlcomp.h"

#include "core/componentabi.h"
#include "core/compparser.h"
#include "core/ddmlvalue.h"
#include "core/dotnet.h"
#include "core/dynlib.h"
#include "core/osinterface.h"
#include "core/sdmlvalue.h"
#include "core/stdstrng.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <iostream>
#include <mutex>

namespace vdn {

namespace {

const char* const CRLF = "\r\n";

// A negative count gives an empty string, so the compact form (indent -1) adds no blanks.
std::string blanks(int n) {
  return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string();
}

// The mutex guards only the sink slot below; the library folder slot has no lock.
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
TMessageSink& sinkSlot() {
  static TMessageSink sink;
  return sink;
}
// An empty folder means the program folder is used, as libraryFolder decides.
std::string& libraryFolderSlot() {
  static std::string folder;
  return folder;
}

// The writers of the two XML value forms; shared and only read.
const TSDMLValue& sdmlWriter() {
  static const TSDMLValue w;
  return w;
}
const TDDMLValue& ddmlWriter() {
  static const TDDMLValue w;
  return w;
}

// Gives an empty string when the value is not a record or has no such field, so callers can look
// up by name without checking first.
std::string fieldText(const TTypedValue& rec, const char* field) {
  if (!rec.isRecord()) return {};
  const TTypedValue* f = rec.getFieldByName(field);
  return f ? f->asString() : std::string();
}

// Template for the sequenced-events property: an array whose element records hold name, include
// and order. sequencedEventsText sizes and fills it.
const char* const kSeqEventsProperty =
    "<property name=\"sequenced_events\" access=\"\" init=\"T\"><type array=\"T\">"
    "<element><field name=\"name\" kind=\"string\"/><field name=\"include\" kind=\"boolean\"/>"
    "<field name=\"order\" kind=\"integer4\"/></element></type></property>";

// Init-script and editor exports: plain C calls, looked up by name.
using CreateInitScriptFn = VdnCreateInitScript*;
using DeleteInitScriptFn = VdnDeleteInitScript*;
using InitScriptLengthFn = VdnInitScriptLength*;
using TextFromInitScriptFn = VdnTextFromInitScript*;
using ValueToInitScriptFn = VdnValueToInitScript*;
using DescrLengthFn = VdnGetDescriptionLength*;
using DescrFn = VdnGetDescription*;
using EditComponentSDMLFn = VdnEditComponentSDML*;
using GetEditedSDMLFn = VdnGetEditedSDML*;

// A text of `length` bytes (checked) that `fill` writes into a buffer of length + 1 bytes.
template <class Fill>
std::string fetchText(std::int32_t length, const std::string& what, Fill fill) {
  // A negative length, or one above MAX_LIBRARY_TEXT, is taken as a broken library and raised
  // before any buffer is allocated.
  if (length < 0 || length > MAX_LIBRARY_TEXT) {
    throw DXLCompError("Invalid text length " + std::to_string(length) + " from " + what);
  }
  // One extra byte holds the terminator that the library's C call writes after the text.
  std::string buf(static_cast<std::size_t>(length) + 1, '\0');
  fill(buf.data());
  // Forces a terminator at the announced length, even if the library wrote none there.
  buf[static_cast<std::size_t>(length)] = '\0';
  // Cuts the text at its first NUL. With a length of 5 and a library that writes "abc\0", the
  // result is "abc".
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

// Local time as HH:MM:SS. It makes init-script names unique within a second; the 16-byte buffer
// holds the eight characters and the terminator.
std::string timeOfDayText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
  return buf;
}

}  // namespace

// -- messages ---------------------------------------------------------------------------------

std::string messageLine(const std::string& text) {
  // Runs of CR and LF of any length collapse to one blank: "a\r\n\nb" becomes "a b". A trailing
  // break leaves a trailing blank.
  std::string out;
  bool inBreak = false;
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!inBreak) out += ' ';
      inBreak = true;
    } else {
      out += c;
      inBreak = false;
    }
  }
  return out;
}

void setMessageSink(TMessageSink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  sinkSlot() = std::move(sink);
}

// The sink is copied under the lock and called after it is released, so a sink that itself calls
// showMessage or setMessageSink does not deadlock on the non-recursive mutex.
void showMessage(const std::string& text, TMessageKind kind) {
  TMessageSink sink;
  {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink = sinkSlot();
  }
  if (sink) {
    sink(kind, text);
  } else {
    std::cout << messageLine(text) << std::endl;
  }
}

// Members are 1-based, so entry i is written to member i + 1 after the element count is set.
std::string sequencedEventsText(const std::vector<TSeqEventEntry>& entries) {
  TCompProperty prop(kSeqEventsProperty);
  prop.setElementCount(static_cast<int>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    TTypedValue* e = prop.getMember(static_cast<int>(i) + 1);
    e->getFieldByName("name")->setValue(entries[i].name);
    e->getFieldByName("include")->setValue(entries[i].include);
    e->getFieldByName("order")->setValue(static_cast<std::int64_t>(entries[i].order));
  }
  return sdmlWriter().getText(prop, 0, 2);
}

// -- construction -------------------------------------------------------------------------------

TDXLComponent::TDXLComponent() = default;

// Makes an undescribed proxy without loading anything; describe it later with
// getComponentDescription and buildFromDescription.
TDXLComponent::TDXLComponent(TDXLComponent* parent, const std::string& strContextFile)
    : parentComp(parent) {
  FOstraContext.setContextFile(strContextFile);
}

// A failure to load or describe is shown as a message, never thrown, so the object is always
// built.
TDXLComponent::TDXLComponent(const std::string& filename, const std::string& strContextFile) {
  FOstraContext.setContextFile(strContextFile);
  loadAndDescribe(filename);
}

TDXLComponent::TDXLComponent(const std::string& filename, TDXLComponent* parent,
                             const std::string& strContextFile, const std::string& strContextText)
    : parentComp(parent) {
  FOstraContext.setContextFile(strContextFile);
  FOstraContext.setContextText(strContextText);
  loadAndDescribe(filename);
}

TDXLComponent::~TDXLComponent() = default;

void TDXLComponent::setLibraryFolder(const std::string& folder) { libraryFolderSlot() = folder; }

// A folder that was set wins. Otherwise the program folder is used, and a failure to find it gives
// an empty folder rather than an exception.
std::string TDXLComponent::libraryFolder() {
  if (!libraryFolderSlot().empty()) return libraryFolderSlot();
  try {
    return TOSInterface::getAppDir(nullptr);
  } catch (const std::exception&) {
    return {};
  }
}

std::string TDXLComponent::libraryPath(const std::string& executable) {
  return resolveLibraryPath(executable, libraryFolder());
}

// Every exception is caught here and shown, which is what lets the constructors above never throw.
// An empty description leaves the lists empty.
void TDXLComponent::loadAndDescribe(const std::string& filename) {
  try {
    if (!loadLibrary(filename)) {
      showMessage("Unable to load DLL " + filename);
      return;
    }
    std::string descr = getComponentDescription(filename);
    if (!descr.empty()) buildFromDescription(descr, filename);
  } catch (const std::exception& e) {
    showMessage(e.what());
  }
}

bool TDXLComponent::loadLibrary(const std::string& filename) {
  // Once a library is loaded, any name returns true and the loaded library is kept.
  if (filename.empty()) return false;
  if (FDll && FDll->isLoaded()) return true;
  // A file named as it stands on disk is taken as it is; other names are mapped.
  const std::string path =
      (filename.find('/') != std::string::npos && TOSInterface::fileExists(filename))
          ? filename
          : libraryPath(filename);
  // A .NET assembly is refused with the layer's message before any load is tried.
  if (isDotNetAssembly(path)) {
    showMessage(dotNetUnavailableText("the .NET component library " + path));
    return false;
  }
  // DynLib raises DynLibError when the file cannot be loaded; that becomes false with no library
  // held.
  try {
    FDll = std::make_unique<DynLib>(path);
  } catch (const DynLibError&) {
    FDll.reset();
    return false;
  }
  return true;
}

bool TDXLComponent::isLoaded() const { return FDll && FDll->isLoaded(); }

void TDXLComponent::FreeDllLibrary() {
  if (FDll) {
    FDll->unload();
    FDll.reset();
  }
}

// With executable "Weather.so" and context file "A.XML" the key is "weather.so:a.xml".
std::string TDXLComponent::Key() const {
  std::string k = asciiLowerCase(FExecutable);
  if (!ContextFile().empty()) k += ":" + asciiLowerCase(ContextFile());
  return k;
}

// A dot is taken as the extension only when it comes after the last slash or backslash: "a.v2/ctx"
// gives false, "a/ctx.XML" gives true.
bool TDXLComponent::usesXMLContextFile() const {
  const std::string& f = FOstraContext.ContextFile();
  std::size_t dot = f.find_last_of('.');
  std::size_t slash = f.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  return asciiLowerCase(f.substr(dot)) == ".xml";
}

// With a context file set, the file is read for the section belonging to FExecutable; otherwise
// the stored text is returned.
std::string TDXLComponent::ContextText() {
  if (FOstraContext.ContextFile().empty()) return FOstraContext.ContextText();
  std::string text;
  FOstraContext.getContextFromFile(text, FExecutable);
  return text;
}

// -- description --------------------------------------------------------------------------------

std::string TDXLComponent::getComponentDescription(const std::string& filename) {
  // An empty name gives an empty description without loading. A library that cannot be loaded or
  // lacks either export is freed before the error is raised.
  if (filename.empty()) return {};
  if (!isLoaded() && !loadLibrary(filename)) {
    FreeDllLibrary();
    throw DXLCompError("Unable to load DLL " + filename);
  }
  std::string context;
  const std::string& ctxFile = FOstraContext.ContextFile();
  // A context file that is set but absent is an error. Only when no file is set is the stored
  // context text passed instead.
  if (!ctxFile.empty()) {
    if (!TOSInterface::fileExists(ctxFile))
      throw DXLCompError("Unable to find context file: " + ctxFile);
    FOstraContext.getContextFromFile(context, filename);
  } else {
    context = FOstraContext.ContextText();
  }
  auto lengthFn = reinterpret_cast<DescrLengthFn>(FDll->findSymbol("getDescriptionLength"));
  if (!lengthFn) {
    FreeDllLibrary();
    throw DXLCompError("Unable to link to function getDescriptionLength() in DLL " + filename);
  }
  std::int32_t length = 0;
  // If the library never writes the length, it stays 0 and the description comes back empty.
  lengthFn(context.data(), &length);
  auto descrFn = reinterpret_cast<DescrFn>(FDll->findSymbol("getDescription"));
  if (!descrFn) {
    FreeDllLibrary();
    throw DXLCompError("Unable to link to function getDescription() in DLL " + filename);
  }
  // The text is cached in FCompDescription and also returned.
  FCompDescription = fetchText(length, "getDescriptionLength() in DLL " + filename,
                               [&](char* buf) { descrFn(context.data(), buf); });
  return FCompDescription;
}

// Only the three lists are emptied; identity fields and cached texts stay.
void TDXLComponent::clearDescription() {
  propertyList.clear();
  driverList.clear();
  eventList.clear();
}

bool TDXLComponent::buildFromDescription(const std::string& descr, const std::string& filepath) {
  TComponentDescrParser parser(descr, filepath);
  FCompClass = parser.sClassName();
  FVersion = parser.sVersion();
  FAuthor = parser.sAuthor();
  FWrapper = parser.sWrapper();
  FSystem = parser.isSystem();
  FExecutable = parser.sExecutable();
  // The name as the document gives it is kept, so that the document stays the same.
  if (!filepath.empty() && TOSInterface::fileExists(libraryPath(filepath))) FExecutable = filepath;
  FActive = true;
  FLocation.clear();
  const bool xmlContext = usesXMLContextFile();
  const std::vector<std::string>& initNames = FOstraContext.InitNames();
  // Parsing stops at the first empty property, driver or event text. In an XML context, properties
  // named in the context's init names become init properties.
  for (std::string p = parser.firstProperty(); !p.empty(); p = parser.nextProperty()) {
    auto prop = std::make_unique<TCompProperty>(p);
    if (xmlContext &&
        std::find(initNames.begin(), initNames.end(), prop->name()) != initNames.end()) {
      prop->bInit = true;
    }
    propertyList.push_back(std::move(prop));
  }
  for (std::string d = parser.firstDriver(); !d.empty(); d = parser.nextDriver()) {
    driverList.push_back(std::make_unique<TCompDriver>(d));
  }
  for (std::string e = parser.firstEvent(); !e.empty(); e = parser.nextEvent()) {
    eventList.push_back(std::make_unique<TCompEvent>(e));
  }
  // With a context file, the native init text is built now. This may call the library's
  // init-script exports and may set FContextInit.
  if (!FOstraContext.ContextFile().empty()) FInitText = getNativeInitSection(0);
  // Keeps the text passed in when no description was cached by getComponentDescription.
  if (FCompDescription.empty()) FCompDescription = descr;
  return true;
}

// -- init data -----------------------------------------------------------------------------------

bool TDXLComponent::initComponent(const std::string& SDMLdescr) {
  // Empty text returns false without parsing.
  if (SDMLdescr.empty()) return false;
  TCompParser parser(SDMLdescr);
  return initComponent(&parser);
}

// A null parser gives false. Otherwise the instance name is taken and the init section applied,
// and the result is always true.
bool TDXLComponent::initComponent(TCompParser* sdmlComp) {
  if (!sdmlComp) return false;
  FName = sdmlComp->InstanceName();
  initFromInitSection(*sdmlComp);
  return true;
}

bool TDXLComponent::initFromInitSection(const std::string& initsection) {
  TInitParser parser(initsection);
  // Init elements are 1-based and are applied in document order, so a later value for the same
  // name overwrites an earlier one.
  for (int i = 1; i <= parser.initCount(); ++i) applyInit(parser.initText(i));
  return true;
}

bool TDXLComponent::initFromInitSection(TCompParser& sdmlComp) {
  // With described properties, each init element is applied. Without them, the raw init data is
  // kept so that it can be written back unchanged.
  if (!propertyList.empty()) {
    for (int i = 1; i <= sdmlComp.initCount(); ++i) applyInit(sdmlComp.initText(i));
  } else if (!sdmlComp.InitDataText().empty()) {
    FInitText = sdmlComp.InitDataText();
  }
  // No init elements but raw init data means the native form. The text is kept as is and
  // sequencing is read from the sequenced-events node.
  if (sdmlComp.initCount() == 0 && !sdmlComp.InitDataText().empty()) {
    FInitText = sdmlComp.InitDataText();
    FContextInit = true;
    XMLNode seq = sdmlComp.SeqEventNode();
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
      // Only entries with a name, an order and include exactly "true" are used. Event names
      // compare as written here, not lower-cased.
      if (name.empty() || order.empty() || include != "true") continue;
      if (TCompEvent* ev = getEventByName(name)) {
        try {
          // std::stol reads a leading number, so "12x" gives 12. Text with no leading number is
          // raised as DXLCompError naming the event and component.
          ev->order = static_cast<std::uint32_t>(std::stol(order));
        } catch (const std::exception&) {
          throw DXLCompError("Invalid order \"" + order + "\" of the sequenced event " + name +
                             " in component " + FName);
        }
        ev->bIncSequence = true;
      }
    }
  }
  return true;
}

// The lower-cased name picks special handling of events or drivers first. The value is then also
// assigned to the init property of the same name, which is looked up with its name as written.
void TDXLComponent::applyInit(const std::string& initText) {
  TSDMLValue value(initText, "");
  const std::string lname = asciiLowerCase(value.name());
  if (lname == "subscribed_events") {
    initSubscribedEvents(value);
  } else if (lname == "published_events") {
    // Published events leave sequencing: the include flag is cleared and the order set to 0.
    for (int i = 1; value.isArray() && i <= value.memberCount(); ++i) {
      if (TCompEvent* ev = getEventByName(asciiLowerCase(fieldText(*value.getMember(i), "name")))) {
        ev->sKind = "published";
        ev->bIncSequence = false;
        ev->order = 0;
      }
    }
  } else if (lname == "driver_connections") {
    for (int i = 1; value.isArray() && i <= value.memberCount(); ++i) {
      TTypedValue* el = value.getMember(i);
      TCompDriver* drv = getDriverByName(asciiLowerCase(fieldText(*el, "name")));
      TTypedValue* connects = el->isRecord() ? el->getFieldByName("connects") : nullptr;
      if (!drv || !connects) continue;
      int count = connects->isArray() ? connects->memberCount() : 0;
      // A negative maximum stands for no limit.
      if (drv->iMaxConn >= 0 && count > drv->iMaxConn) {
        count = drv->iMaxConn;
        connects->setElementCount(count);
      }
      drv->iConnCount = count;
    }
  }
  TCompProperty* prop = getInitByName(value.name());
  // A value with no matching init property is reported and skipped; it is not added.
  if (!prop) {
    showMessage("The property \"" + value.name() +
                "\" found in xml description could not be initialised " +
                "because it has not been defined for the component " + FName);
    return;
  }
  try {
    // A value that cannot be assigned is reported as a warning, and the remaining init values are
    // still applied.
    prop->setValue(&value);
  } catch (const std::exception&) {
    showMessage("The property \"" + value.name() + "\" in the " + asciiUpperCase(FName) +
                    " component can not be assigned correctly from the simulation file.",
                TMessageKind::Warning);
  }
}

// Events not found are skipped. A missing include field gives false and a missing order field
// gives 0.
void TDXLComponent::initSubscribedEvents(const TTypedValue& init) {
  for (int i = 1; init.isArray() && i <= init.memberCount(); ++i) {
    const TTypedValue* el = init.getMember(i);
    TCompEvent* ev = getEventByName(asciiLowerCase(fieldText(*el, "name")));
    if (!ev) continue;
    ev->sKind = "subscribed";
    const TTypedValue* inc = el->isRecord() ? el->getFieldByName("include") : nullptr;
    const TTypedValue* ord = el->isRecord() ? el->getFieldByName("order") : nullptr;
    ev->bIncSequence = inc ? inc->asBoolean() : false;
    ev->order = ord ? static_cast<std::uint32_t>(ord->asInteger()) : 0;
  }
}

// Non-arrays are left alone. The array is emptied and grows by one element per subscribed event,
// limited to sequenced ones when bSeqOnly is set.
void TDXLComponent::rewriteSubEventInitArray(TTypedValue& prop, bool bSeqOnly) const {
  if (!prop.isArray()) return;
  prop.setElementCount(0);
  for (const auto& ev : eventList) {
    if (ev->sKind != "subscribed" || (bSeqOnly && !ev->bIncSequence)) continue;
    int n = prop.memberCount() + 1;
    prop.setElementCount(n);
    TTypedValue* el = prop.getMember(n);
    // An element that is not a record is still counted but left unfilled.
    if (!el || !el->isRecord()) continue;
    if (TTypedValue* f = el->getFieldByName("name")) f->setValue(ev->name());
    if (TTypedValue* f = el->getFieldByName("include")) f->setValue(ev->bIncSequence);
    if (TTypedValue* f = el->getFieldByName("order"))
      f->setValue(static_cast<std::int64_t>(ev->order));
  }
}

// Identity, texts and context are copied, and the three lists are deep-copied after being cleared.
// The library handle, parent, FIsOstra and FHasDotNetIface are not copied.
void TDXLComponent::copyFrom(const TDXLComponent& b) {
  FExecutable = b.FExecutable;
  FDocExecutable = b.FDocExecutable;
  FLocation = b.FLocation;
  FWrapper = b.FWrapper;
  FName = b.FName;
  FOstraContext.setContextFile(b.FOstraContext.ContextFile());
  FOstraContext.setContextText(b.FOstraContext.ContextText());
  FIconLoc = b.FIconLoc;
  FInitText = b.FInitText;
  FCompClass = b.FCompClass;
  FVersion = b.FVersion;
  FAuthor = b.FAuthor;
  FSystem = b.FSystem;
  FActive = b.FActive;
  FContextInit = b.FContextInit;
  FCompDescription = b.FCompDescription;
  FSeqEventsText = b.FSeqEventsText;
  FMissingLibrary = b.FMissingLibrary;
  clearDescription();
  for (const auto& p : b.propertyList) propertyList.push_back(std::make_unique<TCompProperty>(*p));
  for (const auto& e : b.eventList) eventList.push_back(std::make_unique<TCompEvent>(*e));
  for (const auto& d : b.driverList) driverList.push_back(std::make_unique<TCompDriver>(*d));
}

// -- SDML -------------------------------------------------------------------------------------

std::string TDXLComponent::writeOpenTag(const std::string& elementName) const {
  // Name and class are XML-escaped; the active flag is written as T or F.
  return "<" + elementName + " name=\"" + escapeXMLBasic(FName) + "\" active=\"" +
         (FActive ? "T" : "F") + "\" class=\"" + escapeXMLBasic(FCompClass) + "\">";
}

std::string TDXLComponent::writeToSDML(const std::string& childSDML, int indent, int oneIndent,
                                       bool nativeInitFormat, bool inclSubEvents) {
  // The element is "system" only for a system component that has children; otherwise it is
  // "component".
  const std::string element = (FSystem && !childSDML.empty()) ? "system" : "component";
  std::string out = blanks(indent) + writeOpenTag(element) + CRLF;
  out += blanks(indent + oneIndent) + "<executable name=\"" + escapeXMLBasic(FExecutable) +
         "\" version=\"" + escapeXMLBasic(FVersion) + "\"/>" + CRLF;
  if (!FWrapper.empty()) {
    out += blanks(indent + oneIndent) + "<componentinterface>" + escapeXMLBasic(FWrapper) +
           "</componentinterface>" + CRLF;
  }
  // A component with no properties writes its stored init text verbatim when that text is longer
  // than one character.
  if (propertyList.empty() && FInitText.size() > 1) {
    out += FInitText + CRLF;
  } else {
    out += writeInitData(indent + oneIndent, oneIndent, nativeInitFormat, inclSubEvents) + CRLF;
  }
  if (inclSubEvents) {
    // FContextInit may have been set during writeInitData just above, so this test must stay after
    // it.
    if (FContextInit) {
      out += getSequencedEvents(indent) + CRLF;
    } else if (!FSeqEventsText.empty()) {
      out += FSeqEventsText + CRLF;
    }
  }
  if (!childSDML.empty()) out += childSDML + CRLF;
  out += blanks(indent) + "</" + element + ">" + CRLF;
  return out;
}

std::string TDXLComponent::writeInitData(int indent, int oneIndent, bool nativeInitFormat,
                                         bool inclSubEvents) {
  // A oneIndent of 0 writes the init data with no line breaks.
  const char* nl = oneIndent > 0 ? CRLF : "";
  std::string section = getInitSection(indent + oneIndent, nativeInitFormat, inclSubEvents);
  // getInitSection may set FContextInit through getNativeInitSection, so the test must follow the
  // call. Native text is returned without the initdata and CDATA wrapping.
  if (FContextInit) return section;
  return blanks(indent) + "<initdata>" + nl + blanks(indent + oneIndent) + "<![CDATA[" + nl +
         cdataSafe(section) + blanks(indent + oneIndent) + "]]>" + nl + blanks(indent) +
         "</initdata>";
}

std::string TDXLComponent::getInitSection(int indent, bool nativeInitFormat, bool inclSubEvents) {
  // The subscribed events go out as the events stand now, in the native text as well.
  if (inclSubEvents) {
    for (const auto& prop : propertyList) {
      if (prop->bInit && asciiLowerCase(prop->name()) == "subscribed_events")
        rewriteSubEventInitArray(*prop, false);
    }
  }
  std::string section;
  // The native text is tried when asked for, when the component was initialised from native text,
  // or for one named author; an empty native text falls through to the SDML form.
  if (nativeInitFormat || FContextInit || FAuthor == "Marlo")
    section = getNativeInitSection(indent);
  if (!section.empty()) return section;
  // A negative indent gives step 0 and no line breaks (the compact form). With indent 4, the tag
  // gets 8 blanks and each property starts at 10 with a step of 2.
  const int step = indent >= 0 ? 2 : 0;
  const char* nl = indent >= 0 ? CRLF : "";
  section = blanks(indent + 2 * step) + "<initsection>" + nl;
  for (const auto& prop : propertyList) {
    if (!prop->bInit) continue;
    if (!inclSubEvents && asciiLowerCase(prop->name()) == "subscribed_events") continue;
    section += sdmlWriter().getText(*prop, indent + 3 * step, step) + nl;
  }
  section += blanks(indent + 2 * step) + "</initsection>" + nl;
  return section;
}

std::string TDXLComponent::getSequencedEvents(int /*indent*/) {
  // A component without described events writes back the sequenced-events text it kept from the
  // document.
  if (eventList.empty() && !FSeqEventsText.empty()) return FSeqEventsText;
  std::vector<TSeqEventEntry> entries;
  for (const auto& ev : eventList) {
    if (ev->sKind == "subscribed" && ev->bIncSequence) {
      entries.push_back({ev->name(), ev->bIncSequence, static_cast<std::int32_t>(ev->order)});
    }
  }
  return sequencedEventsText(entries);
}

// -- native init text ---------------------------------------------------------------------------

std::string TDXLComponent::getNativeInitSection(int /*indent*/) {
  // A created script is always deleted, whether building it succeeds or throws. buildInitScript
  // returns at least CRLF, so once a script exists the fallbacks below are not reached.
  std::string script = loadInitScriptManager();
  if (!script.empty()) {
    std::string text;
    try {
      text = buildInitScript(script);
    } catch (...) {
      releaseInitScript(script);
      throw;
    }
    releaseInitScript(script);
    return text;
  }
  // Stored init text is native text, so FContextInit is set and writeInitData will not wrap it.
  if (!FInitText.empty()) {
    FContextInit = true;
    return FInitText;
  }
  // Cuts the context text to its initdata element. "x<initdata>a</initdata>y" gives b = 1 and e =
  // 12, so 22 characters from 1 are kept: "<initdata>a</initdata>". Without both tags, the whole
  // text is used.
  if (!FOstraContext.ContextFile().empty()) {
    std::string text = ContextText();
    std::size_t b = text.find("<initdata>");
    std::size_t e = text.find("</initdata>");
    if (b != std::string::npos && e != std::string::npos && e >= b) {
      text = text.substr(b, e + std::string("</initdata>").size() - b);
    }
    FContextInit = true;
    return text;
  }
  return {};
}

// No executable, no library or no createInitScript export gives an empty name, and the caller then
// uses its fallbacks.
std::string TDXLComponent::loadInitScriptManager() {
  if (FExecutable.empty()) return {};
  if (!loadLibrary(FExecutable)) {
    showMessage("loadInitScriptManager(): Unable to load DLL " + FExecutable);
    return {};
  }
  auto create = reinterpret_cast<CreateInitScriptFn>(FDll->findSymbol("createInitScript"));
  if (!create) return {};
  // The name for instance "wheat" at 14:03:09 is "scriptwheat14:03:09".
  std::string name = "script" + FName + timeOfDayText();
  try {
    create(name.c_str());
  } catch (...) {
    throw DXLCompError(
        "loadInitScriptManager(): Unable to link to function createInitScript() in DLL " +
        FExecutable);
  }
  return name;
}

// Each init property's compact DDML type and raw data are handed to valueToInitScript when
// exported. The text is read only when both length and text exports exist.
std::string TDXLComponent::buildInitScript(const std::string& scriptName) {
  if (!isLoaded()) return {};
  try {
    auto toScript = reinterpret_cast<ValueToInitScriptFn>(FDll->findSymbol("valueToInitScript"));
    for (const auto& prop : propertyList) {
      if (!prop->bInit) continue;
      std::string type = ddmlWriter().getText(*prop, -1, 2);
      if (toScript) {
        std::vector<std::uint8_t> block = prop->getData();
        toScript(scriptName.c_str(), prop->name().c_str(), type.c_str(), block.data());
      }
    }
    std::string text;
    auto lengthFn = reinterpret_cast<InitScriptLengthFn>(FDll->findSymbol("initScriptLength"));
    auto textFn = reinterpret_cast<TextFromInitScriptFn>(FDll->findSymbol("textFromInitScript"));
    if (lengthFn && textFn) {
      std::int32_t length = 0;
      lengthFn(scriptName.c_str(), &length);
      text = fetchText(length, "initScriptLength()",
                       [&](char* buf) { textFn(scriptName.c_str(), buf); });
    }
    return text + CRLF;
  } catch (const std::exception&) {
    throw DXLCompError("buildInitScript(): Unable to build init script in DLL " + FExecutable);
  }
}

// Does nothing when the library is gone or does not export deleteInitScript.
void TDXLComponent::releaseInitScript(const std::string& scriptName) {
  if (!isLoaded()) return;
  if (auto del = reinterpret_cast<DeleteInitScriptFn>(FDll->findSymbol("deleteInitScript")))
    del(scriptName.c_str());
}

// The editor gets the compact SDML init section without subscribed events. A nonzero return means
// the values changed, and the length it reports sizes the edited text read back.
bool TDXLComponent::Initialise(TDXLSimulation* simulation, void* mainWindow) {
  bool result = false;
  auto systemError = [this](const std::string& what) {
    showMessage(what + " in DLL " + FExecutable);
  };
  try {
    if (!loadLibrary(FExecutable)) {
      systemError("Unable to load the init-data editor");
      return false;
    }
    auto edit = reinterpret_cast<EditComponentSDMLFn>(FDll->findSymbol("editComponentSDML"));
    if (!edit) {
      systemError("Unable to link to function editComponentSDML()");
      return false;
    }
    std::string section = getInitSection(-1, false, false);
    std::int32_t length = 0;
    bool changed = edit(section.c_str(), mainWindow, &length, simulation) != 0;
    if (changed) {
      result = true;
      auto edited = reinterpret_cast<GetEditedSDMLFn>(FDll->findSymbol("getEditedSDML"));
      if (!edited) {
        systemError("Unable to link to function getEditedSDML()");
        return true;
      }
      std::string text = fetchText(length, "editComponentSDML()", [&](char* buf) { edited(buf); });
      result = initFromInitSection(text);
    }
  } catch (const std::exception&) {
    // Any exception unloads the library and returns the result reached so far.
    FreeDllLibrary();
  }
  return result;
}

// -- lookups ----------------------------------------------------------------------------------

TCompProperty* TDXLComponent::getProperty(int index) const {
  // Indexes are 1-based; 0 or past the end gives null.
  if (index < 1 || index > getPropertyCount()) return nullptr;
  return propertyList[static_cast<std::size_t>(index - 1)].get();
}

TCompProperty* TDXLComponent::getPropertyByName(const std::string& name) const {
  for (const auto& p : propertyList) {
    if (p->name() == name) return p.get();
  }
  return nullptr;
}

// Counts init properties only: with [a(init), b, c(init)], getInit(2) is c.
TCompProperty* TDXLComponent::getInit(int index) const {
  int n = 0;
  for (const auto& p : propertyList) {
    if (p->bInit && ++n == index) return p.get();
  }
  return nullptr;
}

TCompProperty* TDXLComponent::getInitByName(const std::string& name) const {
  for (const auto& p : propertyList) {
    if (p->bInit && p->name() == name) return p.get();
  }
  return nullptr;
}

std::string TDXLComponent::getInitStringByName(const std::string& name) const {
  TCompProperty* p = getInitByName(name);
  return p ? p->asString() : std::string();
}

// A missing init property reads as 0 here, as false and as an empty string in the siblings.
int TDXLComponent::getInitIntByName(const std::string& name) const {
  TCompProperty* p = getInitByName(name);
  return p ? static_cast<int>(p->asInteger()) : 0;
}

bool TDXLComponent::getInitBoolByName(const std::string& name) const {
  TCompProperty* p = getInitByName(name);
  return p ? p->asBoolean() : false;
}

// The setters do nothing when no init property has that name.
void TDXLComponent::setInitByName(const std::string& name, const std::string& value) {
  if (TCompProperty* p = getInitByName(name)) p->setValue(value);
}
void TDXLComponent::setInitByName(const std::string& name, int value) {
  if (TCompProperty* p = getInitByName(name)) p->setValue(static_cast<std::int64_t>(value));
}
void TDXLComponent::setInitByName(const std::string& name, bool value) {
  if (TCompProperty* p = getInitByName(name)) p->setValue(value);
}

TCompEvent* TDXLComponent::getEvent(int index) const {
  if (index < 1 || index > getEventCount()) return nullptr;
  return eventList[static_cast<std::size_t>(index - 1)].get();
}

TCompEvent* TDXLComponent::getEventByName(const std::string& name) const {
  for (const auto& e : eventList) {
    if (e->name() == name) return e.get();
  }
  return nullptr;
}

TCompDriver* TDXLComponent::getDriver(int index) const {
  if (index < 1 || index > getDriverCount()) return nullptr;
  return driverList[static_cast<std::size_t>(index - 1)].get();
}

TCompDriver* TDXLComponent::getDriverByName(const std::string& name) const {
  for (const auto& d : driverList) {
    if (d->name() == name) return d.get();
  }
  return nullptr;
}

// Null pointers are ignored.
void TDXLComponent::addProperty(std::unique_ptr<TCompProperty> prop) {
  if (prop) propertyList.push_back(std::move(prop));
}

void TDXLComponent::addEvent(std::unique_ptr<TCompEvent> event) {
  if (event) eventList.push_back(std::move(event));
}

// comp_ is initialised from owned_, which must be declared before comp_ in the class for this to
// see the owned object.
TDXLModelComponent::TDXLModelComponent(std::unique_ptr<TDXLComponent> owned)
    : owned_(std::move(owned)), comp_(owned_.get()) {}
TDXLModelComponent::TDXLModelComponent(TDXLComponent& borrowed) : comp_(&borrowed) {}
TDXLModelComponent::~TDXLModelComponent() = default;

// The parent's wrapper is a borrowed view, rebuilt only when the proxy's parent has changed. The
// returned pointer stays valid until then.
const TModelComponent* TDXLModelComponent::getParent() const {
  TDXLComponent* p = comp_->parent();
  if (!p) return nullptr;
  if (!parent_ || &parent_->proxy() != p) parent_ = std::make_unique<TDXLModelComponent>(*p);
  return parent_.get();
}

// An index out of range gives a default-built event.
TModelCompEvent TDXLModelComponent::getEvent(int index) const {
  TModelCompEvent out;
  if (const TCompEvent* e = comp_->getEvent(index)) {
    out.name = e->name();
    out.kind = e->sKind;
    out.isEmpty = e->isEmpty();
    out.bIncSequence = e->bIncSequence;
    out.order = e->order;
    out.descr = e->sDescr;
  }
  return out;
}

void TDXLModelComponent::setEventSequencing(int index, bool include, uint32_t order) {
  if (TCompEvent* e = comp_->getEvent(index)) {
    e->bIncSequence = include;
    e->order = order;
  }
}

// Errors from the description path are raised to the caller, not shown. The library is freed
// before returning, so the result holds no loaded library.
std::unique_ptr<TModelComponent> TDXLDescriber::describe(const std::string& libraryPath,
                                                         const std::string& contextFile) {
  auto comp = std::make_unique<TDXLComponent>(nullptr, contextFile);
  std::string descr = comp->getComponentDescription(libraryPath);
  if (!descr.empty()) comp->buildFromDescription(descr, libraryPath);
  comp->FreeDllLibrary();
  return std::make_unique<TDXLModelComponent>(std::move(comp));
}

}  // namespace vdn
