/*
 * Runs a simulation made of components loaded from dynamic libraries, on a worker thread started
 * by begin. The worker parses the script into a tree of components whose IDs are indexes into
 * FComps. It loads each library, creates the instances, runs initialise stages 1 and 2, then
 * publishes the engine's step event from the root until the run ends, and finally terminates and
 * deletes every instance. Components call back through a per-component wrapper table (wMessage,
 * wBuild, wSend, wChild), and route dispatches each message to a handler; handlers may call
 * components again, so routing nests. Registrations become Entities linked by lower-case name, so
 * drivers, setters and published events reach their providers or subscribers. Other threads read
 * progress through status and stop the run with requestEnd or shutdown; trace and log settings
 * must be given before begin.
 */
#include "platform/engine/engine.h"

#include "core/componentabi.h"
#include "core/compparser.h"
#include "core/dynlib.h"
#include "core/osinterface.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <exception>

namespace vdn {

namespace {

// Exports of the component library family, as the engine calls them.
using FnCreate = VdnCreateInstance*;
using FnDelete = VdnDeleteInstance*;
using FnInitialise = VdnOnInitialise*;
using FnEvent = VdnOnEvent*;
using FnQueryValue = VdnOnQueryValue*;
using FnReturnInfo = VdnOnReturnInfo*;
using FnReturnValue = VdnOnReturnValue*;
using FnSetSuccess = VdnOnSetSuccess*;
using FnSetValue = VdnOnSetValue*;
using FnTerminate = VdnOnTerminate*;
using FnComplete = VdnOnComplete*;
// The framework's export naming the wrapper library its components will send through.
using FnWrapperPath = VdnWrapperDLL*;
// Size of the buffer handed to a library's wrapperDLL export; its last byte is forced to a
// terminator after the call.
constexpr std::size_t WRAPPER_PATH_BUFFER = VDN_WRAPPER_PATH_BUFFER;

// Message kinds of the component protocol.
enum : int32_t {
  kError = 3,
  kComplete = 5,
  kDeregister = 8,
  kGetValue = 10,
  kPause = 17,
  kPublish = 18,
  kQueryInfo = 19,
  kRegister = 22,
  kSetReply = 24,
  kValueReply = 25,
  kSetRequest = 27,
  kResume = 28,
  kTerminateSim = 32,
};

// The root component, named "engine", sits at index 1 of FComps; slot 0 stays empty, so ID 0 names
// no component.
constexpr uint32_t ROOT_ID = 1;
// Registration IDs are small list indexes; anything beyond this is a broken message.
constexpr int32_t MAX_REG_ID = 1 << 20;
// Value blocks beyond this are refused as broken messages.
constexpr uint32_t MAX_VALUE_SIZE = 1u << 30;

// Gives the names used only in trace lines.
const char* kindName(int32_t kind) {
  switch (kind) {
    case kError:
      return "error";
    case kComplete:
      return "complete";
    case kDeregister:
      return "deregister";
    case kGetValue:
      return "getValue";
    case kPause:
      return "pause";
    case kPublish:
      return "publishEvent";
    case kQueryInfo:
      return "queryInfo";
    case kRegister:
      return "register";
    case kSetReply:
      return "replySetValueSuccess";
    case kValueReply:
      return "replyValue";
    case kSetRequest:
      return "requestSetValue";
    case kResume:
      return "resume";
    case kTerminateSim:
      return "terminateSimulation";
    default:
      return "unknown";
  }
}

// Lower-cases byte by byte. The unsigned char cast keeps std::tolower defined for bytes above 127,
// which pass through unchanged in the default locale.
std::string lower(std::string_view s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// Glob match with "*" (any run) and "?" (one character); both texts lower-cased already.
bool glob(std::string_view p, std::string_view s) {
  // Backtracks to the last '*' only. Example: "a*c" against "abbc": 'a' matches, '*' records
  // star=1 and mark=1, 'c' fails on both 'b's (each failure retries one byte further on), then
  // matches the final 'c', so the result is true. An empty text matches only a pattern of nothing
  // but stars.
  std::size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
      ++pi;
      ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

// Whether a published event's type is the "timestep" record whose start the engine reports as
// the run's date: startDay (integer4), startSec (integer4), startSecPart (double) first.
bool isTimestepType(std::string_view type) {
  // The substring test skips parsing XML for most types. The root must be <type name="timestep">,
  // and its first three field children must match in order; any further fields are allowed.
  if (type.find("timestep") == std::string_view::npos) return false;
  TXMLParser doc(type);
  XMLNode t = doc.rootNode();
  if (!t || std::string_view(t.name()) != "type" ||
      std::string_view(t.attribute("name").value()) != "timestep")
    return false;
  static const std::array<std::pair<const char*, const char*>, 3> fields = {
      {{"startDay", "integer4"}, {"startSec", "integer4"}, {"startSecPart", "double"}}};
  XMLNode f = t.child("field");
  for (const auto& [name, kind] : fields) {
    if (!f || std::string_view(f.attribute("name").value()) != name ||
        std::string_view(f.attribute("kind").value()) != kind)
      return false;
    f = f.next_sibling("field");
  }
  return true;
}

// Whether a published event is the framework's error event: a record of "fatal" (boolean) and
// "message" (string), in that order.
bool isErrorEventType(std::string_view name, std::string_view type) {
  // The event name is compared without case. The root element must be "type", but its name
  // attribute is not checked, and fields after "message" are allowed.
  if (lower(name) != "error" || type.find("fatal") == std::string_view::npos) return false;
  TXMLParser doc(type);
  XMLNode t = doc.rootNode();
  if (!t || std::string_view(t.name()) != "type") return false;
  XMLNode f = t.child("field");
  if (!f || std::string_view(f.attribute("name").value()) != "fatal" ||
      std::string_view(f.attribute("kind").value()) != "boolean")
    return false;
  f = f.next_sibling("field");
  return f && std::string_view(f.attribute("name").value()) == "message" &&
         std::string_view(f.attribute("kind").value()) == "string";
}

}  // namespace

// One per resolved library path, shared by every component that names it. Only create, destroy and
// initialise are required; the other exports may be null and are checked before each call.
struct TSimEngine::Library {
  std::unique_ptr<DynLib> lib;
  FnCreate create = nullptr;
  FnDelete destroy = nullptr;
  FnInitialise initialise = nullptr;
  FnEvent event = nullptr;
  FnQueryValue queryValue = nullptr;
  FnReturnInfo returnInfo = nullptr;
  FnReturnValue returnValue = nullptr;
  FnSetSuccess setSuccess = nullptr;
  FnSetValue setValue = nullptr;
  FnTerminate terminate = nullptr;
  FnComplete complete = nullptr;
  FnWrapperPath wrapperPath = nullptr;
  bool wrapperChecked = false;
};

// cls groups registration kinds; kind keeps the raw registration kind, which tells property access
// apart. regID indexes the owner's list for cls. A non-zero otherID restricts links to entities of
// the component with that ID. dead is set once removeEntity unlinks the entity.
struct TSimEngine::Entity {
  Comp* owner = nullptr;
  Class cls = cDriver;
  int32_t kind = 0;
  uint32_t regID = 0;
  uint32_t otherID = 0;
  std::string name;       // as registered
  std::string key;        // lower-case entity name, without any owner part
  std::string qualifier;  // lower-case owner part of the name; empty when unqualified
  std::string type;
  bool dead = false;
  bool clock = false;
  bool error = false;
  // Requestors (driver, setter, published event) list their providers or subscribers here,
  // ordered by component and registration ID; the other side lists its requestors.
  std::vector<Entity*> links;
};

// table is handed to createInstance, and its engine field points back at this Comp, so compOf can
// recover the component from what the library passes back. entities holds one list per Class,
// indexed by registration ID, with null slots for unused or removed IDs.
struct TSimEngine::Comp {
  VdnWrapperTable table{};
  TSimEngine* engine = nullptr;
  uint32_t id = 0;
  uint32_t parentID = 0;
  std::string name;
  std::string fqn;
  std::string fqnLower;
  std::string element;
  std::string executable;
  Library* lib = nullptr;
  void* inst = nullptr;
  std::vector<uint32_t> children;
  std::array<std::vector<std::unique_ptr<Entity>>, cCount> entities;
};

// Pooled and reused. owner, inUse and from let wSend reject a message that this engine did not
// build, that is already released, or that another component built.
struct TSimEngine::Message {
  TSimEngine* owner = nullptr;
  bool inUse = false;
  uint32_t id = 0;
  int32_t kind = 0;
  Comp* from = nullptr;
  uint32_t dest = 0;
  int32_t p1 = 0;
  int32_t p2 = 0;
  uint32_t p3 = 0;
  std::string t1;
  std::string t2;
  std::vector<uint8_t> val;
  int32_t toAck = 0;
};

// A request being answered: the replies it expects are matched by the ID given to the provider.
struct TSimEngine::Frame {
  uint32_t id;
  int32_t kind;
  Comp* requester;
  uint32_t regID;
  Comp* provider;
};

namespace {
// Calls an export; an exception that escapes it (it should not) ends the run.
template <class F>
bool guarded(F&& f, std::string& what) {
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "unknown exception";
  }
  return false;
}
}  // namespace

// A failing export call becomes a fatal error under the component's full name, which ends the run
// with reason 3.
#define VDN_CALL(comp, expr, exportName)                                                   \
  do {                                                                                     \
    std::string what_;                                                                     \
    if (!guarded([&] { expr; }, what_))                                                    \
      fatal((comp)->fqn, std::string("Exception escaped ") + (exportName) + ": " + what_); \
  } while (0)

// FComps starts with two slots so the root takes ID 1 and slot 0 stays null; buildTree appends the
// other components after them.
TSimEngine::TSimEngine() {
  FFrames.reserve(64);
  auto root = std::make_unique<Comp>();
  root->engine = this;
  root->id = ROOT_ID;
  root->name = "engine";
  FComps.resize(2);
  FComps[ROOT_ID] = std::move(root);
}

TSimEngine::~TSimEngine() { shutdown(); }

// Settings given after begin are ignored, because the worker has already opened the trace and the
// log.
void TSimEngine::configureTrace(TTraceSettings s) {
  if (!FBegun) FTrace.configure(std::move(s));
}

void TSimEngine::configureLog(std::string fileName, bool isOn) {
  if (!FBegun) FErrors.configure(std::move(fileName), isOn);
}

// Works once: a second call, or a call after shutdown, returns false without starting anything.
bool TSimEngine::begin(std::string script) {
  if (FBegun || FShutDown) return false;
  FBegun = true;
  FScript = std::move(script);
  FWorker = std::thread([this] { work(); });
  return true;
}

// A status of 0 means the run is still going; otherwise it is the end reason: 1 when a component
// asked to terminate, 2 when stopped or ended otherwise, 3 after a fatal error. jd is the latest
// date taken from a clock event.
int TSimEngine::status(double& jd) const {
  jd = FToday.load();
  return FStatus.load();
}

// FStop is set under FMutex so that a worker waiting in stepLoop's paused branch cannot miss the
// change before notify_all wakes it.
void TSimEngine::requestEnd() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
}

// Runs only once, from the destructor if not before. A worker that ran has already published a
// non-zero status; an engine that never began keeps 0. Libraries are unloaded after every instance
// has been deleted.
void TSimEngine::shutdown() {
  if (FShutDown) return;
  FShutDown = true;
  requestEnd();
  if (FWorker.joinable()) FWorker.join();
  if (FStatus.load() == 0) FStatus = FBegun ? 2 : 0;
  terminateAll();  // nothing is left when the worker ran
  // Closed on the caller's thread, last loaded first, once no instance is left.
  while (!FLibraries.empty()) FLibraries.pop_back();
  FErrors.close();
  FTrace.close();
}

// ---------------------------------------------------------------------------------------------
// The run

void TSimEngine::work() {
  // Each step runs only if the ones before it succeeded, so a failed setup skips straight to
  // termination.
  FErrors.open();
  FTrace.open();
  if (setUp() && createInstances() && initialise(1) && initialise(2)) stepLoop();
  // A run that left the loop without another reason counts as ended normally (2).
  if (FEndReason == 0) FEndReason = 2;
  // Components write their last results while they terminate; a fatal error they report then
  // must still fail the run, so the status is published only after every instance has gone.
  terminateAll();
  // Copied once the worker makes no more calls to route.
  FRouted = FMessageCount;
  // Published last: a status other than 0 means the worker calls no component any more.
  FStatus = FEndReason;
}

// Writes the log entry as fatal, traces it, and ends the run with reason 3.
void TSimEngine::fatal(const std::string& sender, const std::string& text) {
  FErrors.write(today(), true, sender, text);
  if (tracing()) traceLine("fatal error from " + sender + ": " + text);
  end(3);
}

void TSimEngine::end(int reason) {
  // A fatal error outranks any other ending, even one that came first.
  if (FEndReason == 0 || reason == 3) FEndReason = reason;
}

// The step event is registered on the root, as published kind 5 with registration ID 1, before any
// component exists, so subscriptions made later link to it. Returning running() makes a fatal
// error from buildTree fail the setup.
bool TSimEngine::setUp() {
  std::unique_ptr<TSimulationParser> doc;
  try {
    doc = std::make_unique<TSimulationParser>(FScript, "given to the engine");
  } catch (const std::exception& e) {
    fatal("engine", e.what());
    return false;
  }
  if (!doc->parseOK()) {
    fatal("engine", "The simulation document is not XML: " + doc->parseError());
    return false;
  }
  const std::string root = doc->rootNode() ? doc->rootNode().name() : "";
  if (root != "simulation") {
    fatal("engine", root.empty()
                        ? std::string("The document holds no simulation element")
                        : "The document's root element is <" + root + ">, not <simulation>");
    return false;
  }
  // The engine's own step event, published by the root.
  FStepEvent = addEntity(FComps[ROOT_ID].get(), cPublished, 5, 1, 0, ENGINE_STEP_EVENT, "<type/>");
  buildTree(doc->rootNode(), ROOT_ID, "");
  return running();
}

// Depth first, so every parent has a lower ID than its children, and each component's ID equals
// its index in FComps. An inactive element is skipped with its whole subtree. Sibling names are
// compared by their lower-cased full names, so "Soil" and "soil" collide.
void TSimEngine::buildTree(XMLNode parent, uint32_t parentID, const std::string& parentFQN) {
  for (XMLNode n = parent.first_child(); n; n = n.next_sibling()) {
    if (!TCompParser::isCompElement(n)) continue;
    if (!TCompParser::getCompActive(n)) continue;  // inactive components and their members
    auto c = std::make_unique<Comp>();
    c->engine = this;
    c->id = static_cast<uint32_t>(FComps.size());
    c->parentID = parentID;
    c->name = TCompParser::getCompName(n);
    // Messages find components by name: an unnamed one, or two of one name side by side,
    // could not be told apart.
    const std::string where = parentFQN.empty() ? "the simulation" : "the system " + parentFQN;
    if (c->name.empty()) {
      fatal("engine", "A component in " + where + " has no name");
      return;
    }
    for (uint32_t sibling : FComps[parentID]->children)
      if (FComps[sibling]->fqnLower ==
          lower(parentFQN.empty() ? c->name : parentFQN + "." + c->name)) {
        fatal("engine", "Two components named " + c->name + " in " + where);
        return;
      }
    c->fqn = parentFQN.empty() ? c->name : parentFQN + "." + c->name;
    c->fqnLower = lower(c->fqn);
    c->element = TXMLParser::getNodeCode(n);
    c->executable = TCompParser::getCompExecutable(n);
    const std::string exeLower = lower(c->executable);
    // The sequencer may stand in a document without a library of its own.
    if ((exeLower.empty() || exeLower == "none") && c->name == "sequencer" &&
        TCompParser::getCompVersion(n) == "1")
      c->executable = "sequencer.dll";
    else if (exeLower == "none")
      c->executable.clear();
    // table.engine is set to the Comp itself below, so compOf can map the table pointer back to
    // the component.
    c->table.abiVersion = VDN_WRAPPER_ABI_VERSION;
    c->table.messageToWrapper = &TSimEngine::wMessage;
    c->table.buildMessage = &TSimEngine::wBuild;
    c->table.sendMessage = &TSimEngine::wSend;
    c->table.getChildComp = &TSimEngine::wChild;
    Comp* raw = c.get();
    raw->table.engine = raw;
    FComps.push_back(std::move(c));
    FComps[parentID]->children.push_back(raw->id);
    buildTree(n, raw->id, raw->fqn);
  }
}

TSimEngine::Library* TSimEngine::loadLibrary(const std::string& executable,
                                             const std::string& compName) {
  // The address of marker is what getAppDir is given; if getAppDir throws, folder stays empty.
  static const int marker = 0;
  std::string folder;
  try {
    folder = TOSInterface::getAppDir(&marker);
  } catch (const std::exception&) {
  }
  const std::string path = resolveLibraryPath(executable, folder);
  // Components whose paths resolve to the same file share one Library.
  for (auto& l : FLibraries)
    if (l->lib->path() == path) return l.get();
  auto lib = std::make_unique<Library>();
  try {
    lib->lib = std::make_unique<DynLib>(path);
  } catch (const std::exception& e) {
    fatal(compName,
          std::string(e.what()) + " (library " + executable + " of component " + compName + ")");
    return nullptr;
  }
  auto bind = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib->lib->findSymbol(name, true));
  };
  bind(lib->create, "createInstance");
  bind(lib->destroy, "deleteInstance");
  bind(lib->initialise, "onInitialise");
  bind(lib->event, "onEvent");
  bind(lib->queryValue, "onQueryValue");
  bind(lib->returnInfo, "onReturnInfo");
  bind(lib->returnValue, "onReturnValue");
  bind(lib->setSuccess, "onSetSuccess");
  bind(lib->setValue, "onSetValue");
  bind(lib->terminate, "onTerminate");
  bind(lib->complete, "onComplete");
  bind(lib->wrapperPath, "wrapperDLL");
  // Only these three exports are required; the others stay null when missing and are checked
  // before use.
  const char* missing = !lib->create       ? "_createInstance"
                        : !lib->destroy    ? "_deleteInstance"
                        : !lib->initialise ? "onInitialise"
                                           : nullptr;
  if (missing) {
    fatal(compName, std::string("Unable to link to function ") + missing + " in DLL " + path);
    return nullptr;
  }
  FLibraries.push_back(std::move(lib));
  return FLibraries.back().get();
}

// Runs in ID order, so parents are created before their children, and stops at the first failure.
// A component with an empty executable gets no instance.
bool TSimEngine::createInstances() {
  for (std::size_t i = ROOT_ID + 1; i < FComps.size() && running(); ++i) {
    Comp* c = FComps[i].get();
    if (c->executable.empty()) continue;  // stands for no library: a grouping element only
    c->lib = loadLibrary(c->executable, c->fqn);
    if (!c->lib) return false;
    // The wrapper check runs once per library. It fails only when the export names a file that
    // does not exist; an empty name or a missing export passes.
    if (!c->lib->wrapperChecked) {
      c->lib->wrapperChecked = true;
      // Without its wrapper library a component can send nothing, not even its errors: say so
      // once, before any instance exists, rather than run a simulation that cannot talk.
      if (c->lib->wrapperPath) {
        char buf[WRAPPER_PATH_BUFFER] = {};
        std::string what;
        guarded([&] { c->lib->wrapperPath(buf); }, what);
        buf[WRAPPER_PATH_BUFFER - 1] = '\0';
        const std::string wrapper = buf;
        if (!wrapper.empty() && !TOSInterface::fileExists(wrapper)) {
          const std::string own = c->lib->lib->path().substr(0, c->lib->lib->path().rfind('/'));
          std::string program;
          try {
            program = TOSInterface::getAppDir(nullptr);
          } catch (const std::exception&) {
          }
          const std::string name = wrapper.substr(wrapper.rfind('/') + 1);
          const std::string last = wrapper.substr(0, wrapper.rfind('/'));
          fatal(c->fqn, "The component wrapper library " + name + " was not found for component " +
                            c->fqn + " (library " + c->lib->lib->path() + "); searched " + own +
                            ", " + program + " and " + last);
          return false;
        }
      }
    }
    // 33-byte buffers for the library's type, author and version; byte 32 is forced to a
    // terminator before they are traced.
    char type[33] = {}, author[33] = {}, version[33] = {};
    uint8_t ok = 0;
    void* inst = nullptr;
    VDN_CALL(c, ok = c->lib->create(&c->table, &inst, type, author, version), "_createInstance");
    if (!running()) return false;
    if (!ok || !inst) {
      fatal(c->fqn, "Cannot create an instance of component " + c->fqn + " from " + c->executable);
      return false;
    }
    c->inst = inst;
    if (tracing()) {
      type[32] = author[32] = version[32] = '\0';
      traceLine("created " + c->fqn + " [" + std::to_string(c->id) + "] type \"" + type +
                "\" author \"" + author + "\" version \"" + version + "\"");
    }
  }
  return running();
}

// Each call gets a fresh ID on FAwaited. The component is expected to send a complete message
// carrying that ID while the call runs; onComplete removes it. If the ID is still there
// afterwards, a non-fatal entry is logged and the next component is initialised anyway.
bool TSimEngine::initialise(int stage) {
  for (std::size_t i = ROOT_ID + 1; i < FComps.size() && running(); ++i) {
    Comp* c = FComps[i].get();
    if (!c->inst) continue;
    const uint32_t id = nextID();
    FAwaited.push_back(id);
    if (tracing())
      traceLine("#" + std::to_string(id) + " initialise stage " + std::to_string(stage) + " -> " +
                c->fqn);
    VDN_CALL(c,
             c->lib->initialise(c->inst, c->parentID, c->id, id, stage, c->fqn.c_str(),
                                c->element.c_str()),
             "onInitialise");
    auto it = std::find(FAwaited.begin(), FAwaited.end(), id);
    if (it != FAwaited.end()) {
      FAwaited.erase(it);
      FErrors.write(today(), false, c->fqn,
                    "Initialisation stage " + std::to_string(stage) + " was not completed");
    }
  }
  return running();
}

// Each pass publishes the step event from the root; subscribers run during route, and the pass
// ends when every delivery has returned. While paused, the loop waits on FWake until FStop is set.
void TSimEngine::stepLoop() {
  const uint32_t root = ROOT_ID;
  const uint32_t stepEventID = FStepEvent->regID;
  while (running()) {
    if (FStop.load()) {
      end(2);
      break;
    }
    if (FPaused) {
      std::unique_lock<std::mutex> lock(FMutex);
      FWake.wait(lock, [this] { return FStop.load(); });
      continue;
    }
    // Entities removed during the previous step are freed only now, when no delivery can still
    // hold them.
    FGraveyard.clear();
    if (FStepEvent->links.empty()) {
      fatal("engine", std::string("No component subscribes to the ") + ENGINE_STEP_EVENT +
                          " event: nothing drives the simulation (is the sequencer missing?)");
      break;
    }
    Message* m = acquire(FComps[root].get(), kPublish, 0, static_cast<int32_t>(stepEventID), 0, 0,
                         "<type/>", nullptr, nullptr, 0, 0);
    route(*m);
    release(m);
  }
}

// Instances are terminated in ID order, then deleted in reverse order, so children go before their
// parents. The registrations are dropped afterwards; the libraries stay loaded until shutdown.
void TSimEngine::terminateAll() {
  // Once the run has ended: every instance is asked to terminate, then deleted.
  for (std::size_t i = ROOT_ID + 1; i < FComps.size(); ++i) {
    Comp* c = FComps[i].get();
    if (!c->inst || !c->lib->terminate) continue;
    const uint32_t id = nextID();
    if (tracing()) traceLine("#" + std::to_string(id) + " terminate -> " + c->fqn);
    VDN_CALL(c, c->lib->terminate(c->inst, ROOT_ID, id), "onTerminate");
  }
  for (std::size_t i = FComps.size(); i-- > ROOT_ID + 1;) {
    Comp* c = FComps[i].get();
    if (!c->inst) continue;
    void* inst = c->inst;
    VDN_CALL(c, c->lib->destroy(&inst), "_deleteInstance");
    c->inst = nullptr;
  }
  FByName.clear();
  FGraveyard.clear();
  for (auto& c : FComps)
    if (c)
      for (auto& list : c->entities) list.clear();
  FStepEvent = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Wrapper table

namespace {
// The id a library passes back is its wrapper table. A null pointer or a different ABI version
// gives null, and every wrapper entry point then does nothing.
TSimEngine::Comp* compOf(void* id) {
  auto* t = static_cast<VdnWrapperTable*>(id);
  if (!t || t->abiVersion != VDN_WRAPPER_ABI_VERSION) return nullptr;
  return static_cast<TSimEngine::Comp*>(t->engine);
}
}  // namespace

// Builds, routes and releases in one call. Returns the message ID, or 0 when the message could not
// be built.
uint32_t TSimEngine::wMessage(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2,
                              uint32_t p3, const char* t1, const char* t2, const void* val,
                              uint32_t size, int32_t toAck) {
  Comp* c = compOf(id);
  if (!c) return 0;
  TSimEngine* e = c->engine;
  Message* m = e->acquire(c, kind, dest, p1, p2, p3, t1, t2, val, size, toAck);
  if (!m) return 0;
  const uint32_t msgID = m->id;
  e->route(*m);
  e->release(m);
  return msgID;
}

// The message stays checked out until wSend routes and releases it. On failure *msg is null and
// the result is 0.
uint32_t TSimEngine::wBuild(void* id, int32_t kind, uint32_t dest, int32_t p1, int32_t p2,
                            uint32_t p3, const char* t1, const char* t2, const void* val,
                            uint32_t size, int32_t toAck, void** msg) {
  if (msg) *msg = nullptr;
  Comp* c = compOf(id);
  if (!c || !msg) return 0;
  Message* m = c->engine->acquire(c, kind, dest, p1, p2, p3, t1, t2, val, size, toAck);
  if (!m) return 0;
  *msg = m;
  return m->id;
}

// release clears inUse, so a second wSend of the same message is logged and ignored.
void TSimEngine::wSend(void* id, void* msg) {
  Comp* c = compOf(id);
  if (!c || !msg) return;
  TSimEngine* e = c->engine;
  auto* m = static_cast<Message*>(msg);
  if (m->owner != e || !m->inUse || m->from != c) {
    e->FErrors.write(e->today(), false, c->fqn,
                     "A message was sent that was not built for it, or sent twice");
    return;
  }
  e->route(*m);
  e->release(m);
}

// The name is truncated to size - 1 bytes and terminated. Example: size 4 and child "paddock" give
// "pad". The result is the child's ID, or 0 for a bad index.
uint32_t TSimEngine::wChild(void* id, int32_t index, char* name, uint32_t size) {
  if (name && size > 0) name[0] = '\0';
  Comp* c = compOf(id);
  if (!c || index < 0 || static_cast<std::size_t>(index) >= c->children.size()) return 0;
  const Comp* child = c->engine->comp(c->children[static_cast<std::size_t>(index)]);
  if (!child) return 0;
  if (name && size > 0) {
    const std::size_t n = std::min<std::size_t>(child->name.size(), size - 1);
    std::memcpy(name, child->name.data(), n);
    name[n] = '\0';
  }
  return child->id;
}

// ---------------------------------------------------------------------------------------------
// Routing

uint32_t TSimEngine::nextID() {
  // Skips 0 when the counter wraps, because callers treat 0 as failure.
  if (++FLastID == 0) ++FLastID;
  return FLastID;
}

TSimEngine::Comp* TSimEngine::comp(uint32_t id) const {
  return id < FComps.size() ? FComps[id].get() : nullptr;
}

TSimEngine::Message* TSimEngine::acquire(Comp* from, int32_t kind, uint32_t dest, int32_t p1,
                                         int32_t p2, uint32_t p3, const char* t1, const char* t2,
                                         const void* val, uint32_t size, int32_t toAck) {
  // A block over MAX_VALUE_SIZE, or a non-zero size without data, is a fatal error and gives null,
  // so nothing is routed.
  if (size > MAX_VALUE_SIZE || (size > 0 && !val)) {
    FErrors.write(today(), true, from->fqn,
                  "A message of kind " + std::to_string(kind) + " carries a broken value block (" +
                      std::to_string(size) + " bytes)");
    end(3);
    return nullptr;
  }
  Message* m = nullptr;
  // Freed messages are reused; a new one is made only when the free list is empty, and FMessages
  // owns them all.
  if (FFreeMessages.empty()) {
    FMessages.push_back(std::make_unique<Message>());
    m = FMessages.back().get();
    m->owner = this;
  } else {
    m = FFreeMessages.back();
    FFreeMessages.pop_back();
  }
  m->inUse = true;
  m->id = nextID();
  m->kind = kind;
  m->from = from;
  m->dest = dest;
  m->p1 = p1;
  m->p2 = p2;
  m->p3 = p3;
  m->t1.assign(t1 ? t1 : "");
  m->t2.assign(t2 ? t2 : "");
  const auto* bytes = static_cast<const uint8_t*>(val);
  m->val.assign(bytes, bytes + (bytes ? size : 0));
  m->toAck = toAck;
  return m;
}

void TSimEngine::release(Message* m) {
  m->inUse = false;
  FFreeMessages.push_back(m);
}

// Handlers call components that send further messages, so each nesting level needs its own list;
// FScratchDepth indexes the next free one. Copying links into it also keeps iteration steady while
// registrations made during the calls change those links. Each call is paired with releaseScratch.
std::vector<TSimEngine::Entity*>& TSimEngine::scratch() {
  if (FScratchDepth == static_cast<int>(FScratch.size()))
    FScratch.push_back(std::make_unique<std::vector<Entity*>>());
  auto& v = *FScratch[static_cast<std::size_t>(FScratchDepth++)];
  v.clear();
  return v;
}

TSimEngine::Frame* TSimEngine::findFrame(uint32_t id, int32_t kind) {
  // Searches newest first, so a reply matches the innermost open request with that ID.
  for (std::size_t i = FFrames.size(); i-- > 0;)
    if (FFrames[i].id == id && FFrames[i].kind == kind) return &FFrames[i];
  return nullptr;
}

void TSimEngine::route(Message& m) {
  // Depth counts nested routing; past MAX_MESSAGE_DEPTH the message is dropped with a fatal error.
  if (FDepth >= MAX_MESSAGE_DEPTH) {
    fatal(m.from->fqn, "Messages nested deeper than " + std::to_string(MAX_MESSAGE_DEPTH) +
                           " levels (a component answers its own messages?)");
    return;
  }
  ++FDepth;
  ++FMessageCount;
  if (tracing()) traceMessage(m);
  switch (m.kind) {
    case kError:
      onError(m);
      break;
    case kComplete:
      onComplete(m);
      break;
    case kDeregister:
      onDeregister(m);
      break;
    case kGetValue:
      onDriverRequest(m);
      break;
    case kPause:
      FPaused = true;
      break;
    case kResume:
      FPaused = false;
      break;
    case kPublish:
      onPublish(m);
      break;
    case kQueryInfo:
      onQueryInfo(m);
      break;
    case kRegister:
      onRegister(m);
      break;
    case kSetReply:
      onSetReply(m);
      break;
    case kValueReply:
      onValueReply(m);
      break;
    case kSetRequest:
      onSetRequest(m);
      break;
    case kTerminateSim:
      end(1);
      break;
    default:
      FErrors.write(today(), false, m.from->fqn,
                    "Message of unknown kind " + std::to_string(m.kind) + " ignored");
  }
  // Requests that asked for it get their completion once every answer has been delivered.
  if (m.toAck && (m.kind == kPause || m.kind == kResume || m.kind == kRegister ||
                  m.kind == kDeregister || m.kind == kSetRequest || m.kind == kError))
    deliverComplete(m.from, m.id);
  --FDepth;
}

void TSimEngine::deliverComplete(Comp* to, uint32_t msgID) {
  // Skipped for a deleted instance or a library without onComplete.
  if (!to->inst || !to->lib->complete) return;
  if (tracing()) traceLine("  complete #" + std::to_string(msgID) + " -> " + who(to->id));
  const uint32_t id = msgID;
  VDN_CALL(to, to->lib->complete(to->inst, &id), "onComplete");
}

void TSimEngine::onError(Message& m) {
  // A non-zero p1 makes the error fatal; t1 carries the text.
  const bool isFatal = m.p1 != 0;
  FErrors.write(today(), isFatal, m.from->fqn, m.t1);
  if (isFatal) end(3);
}

void TSimEngine::onComplete(Message& m) {
  // p1 is the ID being completed; an ID that is not awaited is ignored.
  const auto id = static_cast<uint32_t>(m.p1);
  auto it = std::find(FAwaited.begin(), FAwaited.end(), id);
  if (it != FAwaited.end()) FAwaited.erase(it);
}

void TSimEngine::onRegister(Message& m) {
  Class cls;
  // Kinds 2 to 4 are all properties. connectNew lets kinds 2 and 4 answer drivers and kinds 3 and
  // 4 answer setters. p2 is the registration ID, p3 the optional otherID, t1 the name and t2 the
  // type.
  switch (m.p1) {
    case 1:
      cls = cDriver;
      break;
    case 2:
    case 3:
    case 4:
      cls = cProperty;
      break;
    case 5:
      cls = cPublished;
      break;
    case 6:
      cls = cSubscribed;
      break;
    case 9:
      cls = cSetter;
      break;
    default:
      FErrors.write(
          today(), true, m.from->fqn,
          "Registration of " + m.t1 + " with an unknown entity kind " + std::to_string(m.p1));
      end(3);
      return;
  }
  if (m.p2 < 0 || m.p2 >= MAX_REG_ID) {
    FErrors.write(today(), true, m.from->fqn,
                  "Registration of " + m.t1 + " with an invalid ID " + std::to_string(m.p2));
    end(3);
    return;
  }
  if (m.t1.empty()) {
    FErrors.write(today(), true, m.from->fqn,
                  "Registration without a name (ID " + std::to_string(m.p2) + ")");
    end(3);
    return;
  }
  addEntity(m.from, cls, m.p1, static_cast<uint32_t>(m.p2), m.p3, m.t1, m.t2);
}

void TSimEngine::onDeregister(Message& m) {
  Class cls;
  // Unknown kinds and unregistered IDs are ignored without a log entry.
  switch (m.p1) {
    case 1:
      cls = cDriver;
      break;
    case 2:
    case 3:
    case 4:
      cls = cProperty;
      break;
    case 5:
      cls = cPublished;
      break;
    case 6:
      cls = cSubscribed;
      break;
    case 9:
      cls = cSetter;
      break;
    default:
      return;
  }
  if (Entity* e = entity(m.from, cls, m.p2)) removeEntity(e);
}

// Gives null for an out-of-range ID or a removed entity, whose slot removeEntity has emptied.
TSimEngine::Entity* TSimEngine::entity(Comp* owner, Class cls, int32_t regID) const {
  const auto& list = owner->entities[cls];
  if (regID < 0 || static_cast<std::size_t>(regID) >= list.size()) return nullptr;
  return list[static_cast<std::size_t>(regID)].get();
}

// For each live provider a Frame is pushed under a fresh ID and queryValue is called with it. The
// provider answers with a value reply during that call, and findFrame routes the answer to the
// requester. The frame is popped when the call returns.
void TSimEngine::onDriverRequest(Message& m) {
  Comp* r = m.from;
  Entity* d = entity(r, cDriver, m.p1);
  if (!d) {
    FErrors.write(today(), false, r->fqn,
                  "Value requested for unregistered driver " + std::to_string(m.p1));
  } else {
    auto& providers = scratch();
    providers.assign(d->links.begin(), d->links.end());
    for (Entity* p : providers) {
      if (p->dead) continue;
      Comp* owner = p->owner;
      if (!owner->inst || !owner->lib->queryValue) continue;
      const uint32_t q = nextID();
      FFrames.push_back({q, kGetValue, r, d->regID, owner});
      if (tracing())
        traceLine("  queryValue #" + std::to_string(q) + " " + who(owner->id) + "." + p->name +
                  " for " + who(r->id) + "." + d->name);
      VDN_CALL(owner, owner->lib->queryValue(owner->inst, p->regID, r->id, q, r->id),
               "onQueryValue");
      FFrames.pop_back();
    }
    releaseScratch();
  }
  if (m.toAck) deliverComplete(r, m.id);
}

// The requester receives its driver's registration ID, the replying component's ID, the type text
// from t1 and the value bytes.
void TSimEngine::onValueReply(Message& m) {
  Frame* f = findFrame(static_cast<uint32_t>(m.p1), kGetValue);
  if (!f) {
    FErrors.write(today(), false, m.from->fqn,
                  "Value reply to an unknown query " + std::to_string(m.p1));
    return;
  }
  Comp* r = f->requester;
  if (!r->inst || !r->lib->returnValue) return;
  const uint32_t driverID = f->regID, provider = m.from->id;
  const auto size = static_cast<uint32_t>(m.val.size());
  VDN_CALL(r, r->lib->returnValue(r->inst, &driverID, &provider, m.t1.c_str(), m.val.data(), &size),
           "onReturnValue");
}

void TSimEngine::onPublish(Message& m) {
  Comp* pub = m.from;
  Entity* e = entity(pub, cPublished, m.p1);
  if (!e) {
    FErrors.write(today(), false, pub->fqn,
                  "Publication of unregistered event " + std::to_string(m.p1));
  } else {
    // The block starts with day (int32), seconds (int32) and a fraction (double). The date is day
    // - 0.5 + (sec + part) / 86400; for example day 2451545, sec 43200 and part 0 give 2451545.0.
    // A day of 0 or less leaves the date alone.
    if (e->clock && m.val.size() >= 16) {
      int32_t day = 0, sec = 0;
      double part = 0;
      std::memcpy(&day, m.val.data(), 4);
      std::memcpy(&sec, m.val.data() + 4, 4);
      std::memcpy(&part, m.val.data() + 8, 8);
      if (day > 0) FToday.store(day - 0.5 + (sec + part) / 86400.0, std::memory_order_relaxed);
    }
    // A published error goes to the error log like an error message; a fatal one ends the run
    // as failed, even though the publisher then ends the simulation itself.
    if (e->error && m.val.size() >= 5) {
      // Layout: byte 0 is the fatal flag, bytes 1 to 4 the text length, then the text. The length
      // must fit within size - 5.
      const bool isFatal = m.val[0] != 0;
      int32_t len = 0;
      std::memcpy(&len, m.val.data() + 1, 4);
      if (len >= 0 && static_cast<std::size_t>(len) <= m.val.size() - 5) {
        FErrors.write(today(), isFatal, pub->fqn,
                      std::string_view(reinterpret_cast<const char*>(m.val.data()) + 5,
                                       static_cast<std::size_t>(len)));
        if (isFatal) end(3);
      } else {
        FErrors.write(today(), true, pub->fqn,
                      "An error event with a broken message text was published");
        end(3);
      }
    }
    // Once the run has ended nothing more is delivered: the step unwinds.
    if (running()) {
      auto& subs = scratch();
      subs.assign(e->links.begin(), e->links.end());
      const int32_t ack = m.toAck ? 1 : 0;
      const auto size = static_cast<uint32_t>(m.val.size());
      for (Entity* s : subs) {
        if (s->dead) continue;
        Comp* c = s->owner;
        if (!c->inst || !c->lib->event) continue;
        const uint32_t eventID = s->regID, msgID = nextID();
        if (tracing())
          traceLine("  event #" + std::to_string(msgID) + " " + e->name + " -> " + who(c->id) +
                    " [" + std::to_string(eventID) + "]");
        VDN_CALL(c,
                 c->lib->event(c->inst, pub->id, pub->id, &eventID, &msgID, ack, m.t1.c_str(),
                               m.val.data(), &size),
                 "onEvent");
        // Stops at once if a subscriber ended the run.
        if (!running()) break;
      }
      releaseScratch();
    }
  }
  if (m.toAck) deliverComplete(pub, m.id);
}

// p1 picks the entity class, and for properties also the access kind. Entities of the asking
// component are left out. Each match is returned under the query's own message ID, with the
// owner's full name and the entity name joined by a dot.
void TSimEngine::onQueryInfo(Message& m) {
  Comp* r = m.from;
  const std::string pattern = lower(m.t1);
  auto want = [&](const Entity& e) {
    switch (m.p1) {
      case 1:
        return e.cls == cDriver;
      case 2:
        return e.cls == cProperty;
      case 3:
        return e.cls == cProperty && (e.kind == 3 || e.kind == 4);
      case 4:
        return e.cls == cProperty && e.kind == 4;
      case 5:
        return e.cls == cPublished;
      case 6:
        return e.cls == cSubscribed;
      case 9:
        return e.cls == cSetter;
      default:
        return false;
    }
  };
  auto& found = scratch();
  for (std::size_t i = ROOT_ID + 1; i < FComps.size(); ++i) {
    Comp* c = FComps[i].get();
    if (c == r) continue;
    for (const auto& list : c->entities)
      for (const auto& e : list)
        if (e && !e->dead && want(*e) && patternMatches(pattern, *r, *e)) found.push_back(e.get());
  }
  if (r->inst && r->lib->returnInfo) {
    for (Entity* e : found) {
      if (e->dead) continue;
      const std::string full = e->owner->fqn + "." + e->name;
      const uint32_t q = m.id, owner = e->owner->id, eid = e->regID;
      const int32_t kind = e->kind;
      if (tracing())
        traceLine("  returnInfo #" + std::to_string(q) + " " + full + " -> " + who(r->id));
      VDN_CALL(r,
               r->lib->returnInfo(r->inst, &q, &owner, &eid, full.c_str(), e->type.c_str(), &kind),
               "onReturnInfo");
    }
  }
  releaseScratch();
  if (m.toAck) deliverComplete(r, m.id);
}

// Works like a driver request, with frames matched by onSetReply. If no live provider with a
// setValue export was asked, the requester gets setSuccess with the root as source and 0 as
// result.
void TSimEngine::onSetRequest(Message& m) {
  Comp* r = m.from;
  Entity* s = entity(r, cSetter, m.p1);
  if (!s) {
    FErrors.write(today(), false, r->fqn,
                  "Set request through unregistered setter " + std::to_string(m.p1));
    return;
  }
  auto& targets = scratch();
  targets.assign(s->links.begin(), s->links.end());
  bool asked = false;
  const auto size = static_cast<uint32_t>(m.val.size());
  for (Entity* p : targets) {
    if (p->dead) continue;
    Comp* owner = p->owner;
    if (!owner->inst || !owner->lib->setValue) continue;
    asked = true;
    const uint32_t q = nextID();
    FFrames.push_back({q, kSetRequest, r, s->regID, owner});
    if (tracing())
      traceLine("  setValue #" + std::to_string(q) + " " + who(owner->id) + "." + p->name +
                " from " + who(r->id));
    const uint32_t sz = size;
    VDN_CALL(owner,
             owner->lib->setValue(owner->inst, q, r->id, p->regID, m.t1.c_str(), m.val.data(), &sz),
             "onSetValue");
    FFrames.pop_back();
  }
  releaseScratch();
  // No writeable property by that name: the request is refused rather than left unanswered.
  if (!asked && r->inst && r->lib->setSuccess) {
    const uint32_t regID = s->regID;
    VDN_CALL(r, r->lib->setSuccess(r->inst, ROOT_ID, regID, 0), "onSetSuccess");
  }
}

// p1 names the request and p2 is its success flag, passed on to the requester as 1 or 0.
void TSimEngine::onSetReply(Message& m) {
  Frame* f = findFrame(static_cast<uint32_t>(m.p1), kSetRequest);
  if (!f) {
    FErrors.write(today(), false, m.from->fqn,
                  "Set reply to an unknown request " + std::to_string(m.p1));
    return;
  }
  Comp* r = f->requester;
  if (!r->inst || !r->lib->setSuccess) return;
  const uint32_t regID = f->regID;
  VDN_CALL(r, r->lib->setSuccess(r->inst, m.from->id, regID, m.p2 != 0 ? 1 : 0), "onSetSuccess");
}

// ---------------------------------------------------------------------------------------------
// Registrations and name resolution

TSimEngine::Entity* TSimEngine::addEntity(Comp* owner, Class cls, int32_t kind, uint32_t regID,
                                          uint32_t otherID, std::string_view name,
                                          std::string_view type) {
  // A repeated registration ID replaces the old entity and its links. For kinds other than
  // properties, a dotted name splits at its last dot: "clock.tick" gives qualifier "clock" and key
  // "tick". connectNew runs before the entity joins FByName, so it never links to itself.
  auto& list = owner->entities[cls];
  if (regID >= list.size()) list.resize(regID + 1);
  if (list[regID]) removeEntity(list[regID].get());
  auto e = std::make_unique<Entity>();
  e->owner = owner;
  e->cls = cls;
  e->kind = kind;
  e->regID = regID;
  e->otherID = otherID;
  e->name = std::string(name);
  e->type = std::string(type);
  const std::size_t dot = name.rfind('.');
  // Property names are the owner's own; the other kinds may name their counterpart's owner.
  if (cls != cProperty && dot != std::string_view::npos) {
    e->qualifier = lower(name.substr(0, dot));
    e->key = lower(name.substr(dot + 1));
  } else {
    e->key = lower(name);
  }
  e->clock = cls == cPublished && isTimestepType(type);
  e->error = cls == cPublished && isErrorEventType(name, type);
  Entity* raw = e.get();
  list[regID] = std::move(e);
  connectNew(raw);
  FByName[raw->key].push_back(raw);
  return raw;
}

// Unlinks both sides and drops the entity from FByName. It then moves ownership to FGraveyard, so
// the slot becomes null and entity() returns null for it.
void TSimEngine::removeEntity(Entity* e) {
  for (Entity* other : e->links) {
    auto& l = other->links;
    l.erase(std::remove(l.begin(), l.end(), e), l.end());
  }
  e->links.clear();
  auto it = FByName.find(e->key);
  if (it != FByName.end()) {
    auto& l = it->second;
    l.erase(std::remove(l.begin(), l.end(), e), l.end());
  }
  e->dead = true;
  // Kept until the step ends: a delivery in progress may still hold it.
  auto& slot = e->owner->entities[e->cls][e->regID];
  FGraveyard.push_back(std::move(slot));
}

// The qualifier matches the owner's full name, or its name relative to the requestor or to any
// system above it. Example: requestor "farm.p1.crop", qualifier "soil", owner "farm.p1.soil": at
// base "farm.p1" the sizes give 7+1+4=12, so it matches.
bool TSimEngine::qualifierMatches(const std::string& q, const Comp& requestor,
                                  const Comp& owner) const {
  if (q.empty()) return true;
  if (owner.fqnLower == q) return true;
  // Relative to the requestor itself and to each system holding it.
  for (const Comp* s = &requestor; s && s->id != ROOT_ID; s = comp(s->parentID)) {
    const std::string& base = s->fqnLower;
    if (owner.fqnLower.size() == base.size() + 1 + q.size() &&
        owner.fqnLower.compare(0, base.size(), base) == 0 && owner.fqnLower[base.size()] == '.' &&
        owner.fqnLower.compare(base.size() + 1, q.size(), q) == 0)
      return true;
  }
  return false;
}

// The part after the last dot is globbed against the entity key. The owner part is globbed against
// the owner's full name, or against that name relative to the requestor or to any system holding
// it.
bool TSimEngine::patternMatches(const std::string& pattern, const Comp& requestor,
                                const Entity& e) const {
  const std::size_t dot = pattern.rfind('.');
  if (dot == std::string::npos) return glob(pattern, e.key);
  if (!glob(std::string_view(pattern).substr(dot + 1), e.key)) return false;
  const std::string_view ownerPattern = std::string_view(pattern).substr(0, dot);
  const std::string& fqn = e.owner->fqnLower;
  if (glob(ownerPattern, fqn)) return true;
  for (const Comp* s = &requestor; s && s->id != ROOT_ID; s = comp(s->parentID)) {
    const std::string& base = s->fqnLower;
    if (fqn.size() > base.size() + 1 && fqn.compare(0, base.size(), base) == 0 &&
        fqn[base.size()] == '.' &&
        glob(ownerPattern, std::string_view(fqn).substr(base.size() + 1)))
      return true;
  }
  return false;
}

// Only entities with the same key are candidates, and the new entity may be the requestor or the
// provider. A published event also checks the subscriber's qualifier against the publisher.
void TSimEngine::connectNew(Entity* e) {
  auto it = FByName.find(e->key);
  if (it == FByName.end()) return;
  // Whether requestor r (driver, setter or published event) takes provider p.
  auto takes = [this](const Entity& r, const Entity& p) {
    if (r.owner == p.owner) return false;
    switch (r.cls) {
      case cDriver:
        if (p.cls != cProperty || !(p.kind == 2 || p.kind == 4)) return false;
        break;
      case cSetter:
        if (p.cls != cProperty || !(p.kind == 3 || p.kind == 4)) return false;
        break;
      case cPublished:
        if (p.cls != cSubscribed) return false;
        if (!qualifierMatches(p.qualifier, *p.owner, *r.owner)) return false;
        break;
      default:
        return false;
    }
    if (r.otherID != 0 && p.owner->id != r.otherID) return false;
    return qualifierMatches(r.qualifier, *r.owner, *p.owner);
  };
  auto link = [this](Entity* r, Entity* p) {
    auto before = [](const Entity* a, const Entity* b) {
      return a->owner->id != b->owner->id ? a->owner->id < b->owner->id : a->regID < b->regID;
    };
    // Requestor links stay sorted by owner ID, then registration ID, so deliveries follow that
    // order; provider links are appended.
    r->links.insert(std::upper_bound(r->links.begin(), r->links.end(), p, before), p);
    p->links.push_back(r);
    if (FTrace.connections() && tracing())
      traceLine("connect " + r->owner->fqn + "." + r->name + " [" + std::to_string(r->regID) +
                "] -> " + p->owner->fqn + "." + p->name + " [" + std::to_string(p->regID) + "]");
  };
  // An unqualified requestor takes only the providers of the smallest subtree around it that
  // has any (its own, then its parent system's, up to the root), so each paddock sees its own
  // children; providers found twice in that subtree stay ambiguous.
  auto scoped = [](const Entity& r) { return r.qualifier.empty() && r.otherID == 0; };
  auto linkScoped = [&](Entity* r, Entity* p) {
    if (!scoped(*r) || r->links.empty()) {
      link(r, p);
      return;
    }
    // Example: for an unqualified driver in "farm.p1.crop", a provider in "farm.p1.soil" has level
    // 1 and one in "farm.p2.soil" level 2. A closer provider replaces the farther links, a farther
    // one is ignored, and providers at the same level are all kept.
    const int level = scopeLevel(*r->owner, *p->owner);
    const int current = scopeLevel(*r->owner, *r->links.front()->owner);
    if (level > current) return;
    if (level < current) {
      for (Entity* old : r->links)
        old->links.erase(std::remove(old->links.begin(), old->links.end(), r), old->links.end());
      r->links.clear();
    }
    link(r, p);
  };
  for (Entity* other : it->second) {
    if (other->dead) continue;
    if (takes(*e, *other))
      linkScoped(e, other);
    else if (takes(*other, *e))
      linkScoped(other, e);
  }
}

// Counts the steps up from the requestor to the first component or system whose subtree holds the
// owner. If none does, the result is the number of steps to the root.
int TSimEngine::scopeLevel(const Comp& requestor, const Comp& owner) const {
  int level = 0;
  for (const Comp* s = &requestor; s && s->id != ROOT_ID; s = comp(s->parentID), ++level) {
    const std::string& base = s->fqnLower;
    const std::string& fqn = owner.fqnLower;
    if (fqn == base || (fqn.size() > base.size() && fqn.compare(0, base.size(), base) == 0 &&
                        fqn[base.size()] == '.'))
      return level;
  }
  return level;
}

// ---------------------------------------------------------------------------------------------
// Trace

std::string TSimEngine::who(uint32_t id) const {
  // Without the names option, or for an unknown ID, the numeric ID is printed.
  if (!FTrace.useNames()) return std::to_string(id);
  const Comp* c = comp(id);
  if (!c) return std::to_string(id);
  return c->id == ROOT_ID ? c->name : c->fqn;
}

// With full messages on, every field is added, plus at most the first 64 value bytes in hex,
// followed by "..." when there are more.
void TSimEngine::traceMessage(const Message& m) {
  std::string s = "#" + std::to_string(m.id) + " " + kindName(m.kind) + " from " + who(m.from->id);
  if (m.dest) s += " to " + who(m.dest);
  switch (m.kind) {
    case kRegister:
    case kDeregister:
    case kQueryInfo:
      s += " kind " + std::to_string(m.p1);
      break;
    default:
      break;
  }
  if (!m.t1.empty() && (m.kind == kRegister || m.kind == kQueryInfo || m.kind == kError))
    s += " \"" + m.t1 + "\"";
  if (FTrace.fullMsgs()) {
    s += " p1=" + std::to_string(m.p1) + " p2=" + std::to_string(m.p2) +
         " p3=" + std::to_string(m.p3) + " text1=\"" + m.t1 + "\" text2=\"" + m.t2 +
         "\" bytes=" + std::to_string(m.val.size()) + " ack=" + std::to_string(m.toAck);
    if (!m.val.empty()) {
      static const char hex[] = "0123456789abcdef";
      s += " data=";
      const std::size_t n = std::min<std::size_t>(m.val.size(), 64);
      for (std::size_t i = 0; i < n; ++i) {
        s += hex[m.val[i] >> 4];
        s += hex[m.val[i] & 15];
      }
      if (n < m.val.size()) s += "...";
    }
  }
  traceLine(s);
}

}  // namespace vdn
