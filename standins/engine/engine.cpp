// The engine's public face and the run: the document read into the component tree, the
// libraries loaded, the instances created, initialised, stepped and terminated.
#include "standins/engine/engine.h"

#include "core/compparser.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "core/xmlparser.h"
#include "standins/engine/engineimpl.h"

#include <algorithm>

namespace vdn {

using namespace engineimpl;

namespace {

// The size of the buffer a library's wrapperDLL export writes the wrapper path into.
constexpr std::size_t WRAPPER_PATH_BUFFER = VDN_WRAPPER_PATH_BUFFER;

}  // namespace

// FComps is sized to 2 so that the root's slot, ROOT_ID, exists. Each component that buildTree
// adds takes the current size as its id, so a component's id is also its index in FComps.
TSimEngine::TSimEngine() {
  FFrames.resize(64);
  FFrameRoom = FFrames.size();
  addMessage();
  auto root = std::make_unique<Comp>();
  root->engine = this;
  root->id = ROOT_ID;
  root->name = "engine";
  FComps.resize(2);
  FComps[ROOT_ID] = std::move(root);
}

TSimEngine::~TSimEngine() { shutdown(); }

// Settings are taken only before begin; once the worker has started, later calls change nothing.
void TSimEngine::configureTrace(TTraceSettings s) {
  if (!FBegun) FTrace.configure(std::move(s));
}

void TSimEngine::configureLog(std::string fileName, bool isOn) {
  if (!FBegun) FErrors.configure(std::move(fileName), isOn);
}

// Only the first call starts a run, and never after shutdown. The script is kept for the worker
// thread, which does the whole run in work().
bool TSimEngine::begin(std::string script) {
  if (FBegun || FShutDown) return false;
  FBegun = true;
  FScript = std::move(script);
  FWorker = std::thread([this] { work(); });
  return true;
}

// The status stays 0 while the worker runs. After that it holds the end reason: 2 when the run
// ended without error, 3 after a fatal error.
int TSimEngine::status(double& jd) const {
  jd = FToday.load();
  return FStatus.load();
}

// FStop is set under the mutex before the notify, so a worker waiting on FWake cannot miss it.
void TSimEngine::requestEnd() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
  }
  FWake.notify_all();
}

// Repeat calls do nothing. The worker is joined first, so nothing below runs alongside it. A run
// that never began reports 0, and a begun run whose worker left no status reports 2.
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
  FErrors.open();
  FTrace.open();
  // Each stage runs only when the one before it succeeded: parse, create, initialise stage 1, then
  // stage 2, then the step loop.
  if (setUp() && createInstances() && initialise(1) && initialise(2)) stepLoop();
  // No recorded reason means the run ended without error.
  if (FEndReason == 0) FEndReason = 2;
  // Components write their last results while they terminate; a fatal error they report then
  // must still fail the run, so the status is published only after every instance has gone.
  terminateAll();
  FRouted = FMessageCount;
  // Published last: a status other than 0 means the worker calls no component any more.
  FStatus = FEndReason;
}

// Every fatal error is written to the error log, marked as fatal, and ends the run with reason 3.
void TSimEngine::fatal(const std::string& sender, const std::string& text) {
  FErrors.write(today(), true, sender, text);
  if (tracing()) traceLine("fatal error from " + sender + ": " + text);
  end(3);
}

void TSimEngine::escaped(const Comp* c, const char* exportName, const char* what) {
  fatal(c->fqn, std::string("Exception escaped ") + exportName + ": " + what);
}

void TSimEngine::end(int reason) {
  // A fatal error outranks any other ending, even one that came first.
  if (FEndReason == 0 || reason == 3) FEndReason = reason;
}

bool TSimEngine::setUp() {
  std::unique_ptr<TSimulationParser> doc;
  try {
    // A parser that throws is reported like a document that fails to parse, so setUp never throws.
    doc = std::make_unique<TSimulationParser>(FScript, "given to the engine");
  } catch (const std::exception& e) {
    fatal("engine", e.what());
    return false;
  }
  if (!doc->parseOK()) {
    fatal("engine", "The simulation document is not XML: " + doc->parseError());
    return false;
  }
  // A document without a root element gives an empty name, which is reported in its own words.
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
  // False when buildTree reported an unnamed or duplicate component.
  return running();
}

void TSimEngine::buildTree(XMLNode parent, uint32_t parentID, const std::string& parentFQN) {
  // Depth first, in document order, so each parent's id is lower than its members' ids. An
  // inactive element is skipped along with everything inside it.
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
    // Only siblings added before this one are checked, comparing lowercased full names: "Soil" and
    // "soil" under one parent clash.
    for (uint32_t sibling : FComps[parentID]->children)
      if (FComps[sibling]->fqnLower ==
          asciiLowerCase(parentFQN.empty() ? c->name : parentFQN + "." + c->name)) {
        fatal("engine", "Two components named " + c->name + " in " + where);
        return;
      }
    c->fqn = parentFQN.empty() ? c->name : parentFQN + "." + c->name;
    c->fqnLower = asciiLowerCase(c->fqn);
    c->element = TXMLParser::getNodeCode(n);
    c->executable = TCompParser::getCompExecutable(n);
    // "none", in any case, means no library. The exception is a version "1" component named
    // "sequencer", which gets sequencer.dll when its executable is empty or "none".
    const bool noLibrary = sameTextIgnoringCase(c->executable, "none");
    // The sequencer may stand in a document without a library of its own.
    if ((c->executable.empty() || noLibrary) && c->name == "sequencer" &&
        TCompParser::getCompVersion(n) == "1")
      c->executable = "sequencer.dll";
    else if (noLibrary)
      c->executable.clear();
    c->table.abiVersion = VDN_WRAPPER_ABI_VERSION;
    c->table.messageToWrapper = &TSimEngine::wMessage;
    c->table.buildMessage = &TSimEngine::wBuild;
    c->table.sendMessage = &TSimEngine::wSend;
    c->table.getChildComp = &TSimEngine::wChild;
    c->table.runEnding = &TSimEngine::wRunEnding;
    c->table.requestValue = &TSimEngine::wRequest;
    c->table.publishUnheard = &TSimEngine::wUnheard;
    c->table.requestValues = &TSimEngine::wRequests;
    c->table.publishTyped = &TSimEngine::wPublish;
    c->table.publishSeveral = &TSimEngine::wPublishSeveral;
    c->table.publishEachStep = &TSimEngine::wPublishEachStep;
    // The pointer is taken before the move. It stays valid because FComps moves its unique_ptrs as
    // it grows, never the Comp objects themselves.
    Comp* raw = c.get();
    // Each callback table points back to its own Comp, which is how callbacks from a library find
    // their component.
    raw->table.engine = raw;
    FComps.push_back(std::move(c));
    FComps[parentID]->children.push_back(raw->id);
    // The recursion comes after the push, so the members' ids follow their parent's id.
    buildTree(n, raw->id, raw->fqn);
  }
}

TSimEngine::Library* TSimEngine::loadLibrary(const std::string& executable,
                                             const std::string& compName) {
  // Only the marker's address is passed to getAppDir. If getAppDir throws, the folder stays empty
  // and the path is resolved without it.
  static const int marker = 0;
  std::string folder;
  try {
    folder = TOSInterface::getAppDir(&marker);
  } catch (const std::exception&) {
  }
  const std::string path = resolveLibraryPath(executable, folder);
  // Libraries are shared by resolved path, so each file is loaded once however many components use
  // it.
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
  // The symbol is cast to the type of the member it fills; a null result is what the
  // required-export check below looks for.
  auto bind = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(lib->lib->findSymbol(name, true));
  };
  bind(lib->create, "createInstance");
  bind(lib->destroy, "deleteInstance");
  bind(lib->initialise, "onInitialise");
  bind(lib->event, "onEvent");
  bind(lib->eventTyped, "onEventTyped");
  bind(lib->queryValue, "onQueryValue");
  bind(lib->queryValueBlock, "onQueryValueBlock");
  // onQueryHeldStanding is preferred, and heldStands records whether it was found; onQueryHeld is
  // tried only when it was not.
  bind(lib->queryHeld, "onQueryHeldStanding");
  lib->heldStands = lib->queryHeld != nullptr;
  if (!lib->heldStands) bind(lib->queryHeld, "onQueryHeld");
  bind(lib->returnInfo, "onReturnInfo");
  bind(lib->returnValue, "onReturnValue");
  bind(lib->returnValueTyped, "onReturnValueTyped");
  bind(lib->takeValue, "onTakeValue");
  bind(lib->setSuccess, "onSetSuccess");
  bind(lib->setValue, "onSetValue");
  bind(lib->terminate, "onTerminate");
  bind(lib->complete, "onComplete");
  bind(lib->wrapperPath, "wrapperDLL");
  // Only these three exports are required; the others may stay null, which is why terminate is
  // checked before it is called.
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

bool TSimEngine::createInstances() {
  // Instances are created in id order, parents before their members, and creation stops at the
  // first failure.
  for (std::size_t i = ROOT_ID + 1; i < FComps.size() && running(); ++i) {
    Comp* c = FComps[i].get();
    if (c->executable.empty()) continue;  // stands for no library: a grouping element only
    c->lib = loadLibrary(c->executable, c->fqn);
    if (!c->lib) return false;
    // The wrapper is checked once per library, not once per component that uses it.
    if (!c->lib->wrapperChecked) {
      c->lib->wrapperChecked = true;
      // Without its wrapper library a component can send nothing, not even its errors: say so
      // once, before any instance exists, rather than run a simulation that cannot talk.
      if (c->lib->wrapperPath) {
        char buf[WRAPPER_PATH_BUFFER] = {};
        std::string what;
        // The export's output is terminated by hand in case it filled the buffer without a final
        // zero.
        guarded([&] { c->lib->wrapperPath(buf); }, what);
        buf[WRAPPER_PATH_BUFFER - 1] = '\0';
        const std::string wrapper = buf;
        if (!wrapper.empty() && !TOSInterface::fileExists(wrapper)) {
          // The error message lists the folders searched: the library's own folder, the program's
          // folder and the folder of the path the library gave.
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
    // 32 characters plus a terminator, forced at the trace below in case a library fills all 33
    // bytes.
    char type[33] = {}, author[33] = {}, version[33] = {};
    uint8_t ok = 0;
    void* inst = nullptr;
    VDN_CALL(c, ok = c->lib->create(&c->table, &inst, type, author, version), "_createInstance");
    // Creation itself may have reported a fatal error.
    if (!running()) return false;
    if (!ok || !inst) {
      fatal(c->fqn, "Cannot create an instance of component " + c->fqn + " from " + c->executable);
      return false;
    }
    c->inst = inst;
    c->typedEvent = c->lib->eventTyped;
    ++FRouteChanges;
    if (tracing()) {
      type[32] = author[32] = version[32] = '\0';
      traceLine("created " + c->fqn + " [" + std::to_string(c->id) + "] type \"" + type +
                "\" author \"" + author + "\" version \"" + version + "\"");
    }
  }
  return running();
}

bool TSimEngine::initialise(int stage) {
  for (std::size_t i = ROOT_ID + 1; i < FComps.size() && running(); ++i) {
    Comp* c = FComps[i].get();
    if (!c->inst) continue;
    // Each stage call gets a fresh id placed in FAwaited. If that id is still there once the call
    // returns, the component did not report the stage complete, which is logged as a non-fatal
    // error.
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

void TSimEngine::terminateAll() {
  // Once the run has ended: every instance is asked to terminate, then deleted.
  for (std::size_t i = ROOT_ID + 1; i < FComps.size(); ++i) {
    Comp* c = FComps[i].get();
    // Instances whose library has no onTerminate are deleted without being asked to terminate.
    if (!c->inst || !c->lib->terminate) continue;
    const uint32_t id = nextID();
    if (tracing()) traceLine("#" + std::to_string(id) + " terminate -> " + c->fqn);
    VDN_CALL(c, c->lib->terminate(c->inst, ROOT_ID, id), "onTerminate");
  }
  // Instances are deleted in reverse id order, so members go before their parents.
  for (std::size_t i = FComps.size(); i-- > ROOT_ID + 1;) {
    Comp* c = FComps[i].get();
    if (!c->inst) continue;
    void* inst = c->inst;
    VDN_CALL(c, c->lib->destroy(&inst), "_deleteInstance");
    c->inst = nullptr;
    c->typedEvent = nullptr;
    ++FRouteChanges;
  }
  // With every instance gone, the name index, the per-component entity lists and the step event
  // are all cleared; FStepEvent would otherwise point into the root's entities, which were just
  // cleared.
  FByName.clear();
  FGraveyard.clear();
  for (auto& c : FComps)
    if (c)
      for (auto& list : c->entities) list.clear();
  ++FRouteChanges;
  FStepEvent = nullptr;
  FStepPlan = {};
}

}  // namespace vdn
