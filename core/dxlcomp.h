// The in-process proxy of one component of a simulation: the library that implements it, its
// identity, the description the library gives (properties, drivers, events), its init values,
// the SDML element it writes and the native init text its library builds.
//
// Libraries are loaded by absolute path (RTLD_LOCAL), never by changing the current folder;
// their own dependencies resolve through their RPATH. Names such as "C:\x\weather.dll" map to
// "weather.so" in the library folder (the program folder unless set).
#pragma once

#include "core/compdescr.h"
#include "core/modelreg.h"
#include "core/ostracontext.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

class DynLib;
class TCompParser;
class TTypedValue;
class TDXLSimulation;

// Failures of the description and init-text paths; the message is the system's text.
class DXLCompError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the proxy and the simulation object report to the user. Info is a message the design
// program shows in a box; Warning is the box with an OK button.
// FileNotFound: a warning whose box is captioned "File not found" (a library file is missing).
enum class TMessageKind { Info, Warning, FileNotFound };
using TMessageSink = std::function<void(TMessageKind, const std::string&)>;
// An empty sink restores the console sink: each message as one line on standard output.
void setMessageSink(TMessageSink sink);
void showMessage(const std::string& text, TMessageKind kind = TMessageKind::Info);
// The message as one line: every run of CR and LF becomes one blank.
std::string messageLine(const std::string& text);

// Largest description or init text a library may report; a longer one is a broken library.
inline constexpr std::int64_t MAX_LIBRARY_TEXT = 64 * 1024 * 1024;

class TDXLComponent {
 public:
  TDXLComponent();
  TDXLComponent(TDXLComponent* parent, const std::string& strContextFile);
  // Load and describe the library; a failure is shown and the object is still made.
  TDXLComponent(const std::string& filename, const std::string& strContextFile);
  TDXLComponent(const std::string& filename, TDXLComponent* parent,
                const std::string& strContextFile, const std::string& strContextText);
  virtual ~TDXLComponent();
  TDXLComponent(const TDXLComponent&) = delete;
  TDXLComponent& operator=(const TDXLComponent&) = delete;

  // Folder that bare and Windows library names resolve in; the program folder unless set.
  static void setLibraryFolder(const std::string& folder);
  static std::string libraryFolder();
  // The file loaded for a library name.
  static std::string libraryPath(const std::string& executable);

  // -- identity ---------------------------------------------------------------------------------
  std::string Executable() const { return FExecutable; }
  void setExecutable(const std::string& v) { FExecutable = v; }
  // The library as the document named it ("output.dll"), kept so that a save writes it back
  // rather than this machine's path; empty for a component the document did not name.
  const std::string& DocumentExecutable() const { return FDocExecutable; }
  void setDocumentExecutable(const std::string& v) { FDocExecutable = v; }
  const std::string& Location() const { return FLocation; }
  const std::string& Wrapper() const { return FWrapper; }
  void setWrapper(const std::string& v) { FWrapper = v; }
  std::string Name() const { return FName; }
  void setName(const std::string& v) { FName = v; }
  std::string ContextFile() const { return FOstraContext.ContextFile(); }
  // The context file's text for this library when a context file is set, else the stored text.
  std::string ContextText();
  void setContextText(const std::string& v) { FOstraContext.setContextText(v); }
  std::string IconLoc() const { return FIconLoc; }
  void setIconLoc(const std::string& v) { FIconLoc = v; }
  const std::string& InitText() const { return FInitText; }
  void setInitText(const std::string& v) { FInitText = v; }
  std::string CompClass() const { return FCompClass; }
  void setCompClass(const std::string& v) { FCompClass = v; }
  std::string Version() const { return FVersion; }
  void setVersion(const std::string& v) { FVersion = v; }
  std::string Author() const { return FAuthor; }
  bool isSystem() const { return FSystem; }
  void setSystem(bool v) { FSystem = v; }
  bool isActive() const { return FActive; }
  void setActive(bool v) { FActive = v; }
  bool initFromContext() const { return FContextInit; }
  bool IsOstra() const { return FIsOstra; }
  void setIsOstra(bool v) { FIsOstra = v; }
  bool HasDotNetIface() const { return FHasDotNetIface; }
  // Lower-cased executable, plus ":" and the lower-cased context file when one is set.
  std::string Key() const;
  bool isLoaded() const;
  // The library the document names when no installed library stands for it: the component
  // is kept as the document wrote it, and cannot run. Empty for a component that can.
  const std::string& missingLibrary() const { return FMissingLibrary; }
  void setMissingLibrary(const std::string& v) { FMissingLibrary = v; }
  // The sequenced-events element kept from a document by a build without descriptions.
  const std::string& keptSequencedEvents() const { return FSeqEventsText; }
  void setKeptSequencedEvents(const std::string& v) { FSeqEventsText = v; }

  // -- tree ------------------------------------------------------------------------------------
  TDXLComponent* parent() const { return parentComp; }
  TDXLComponent* getParent() const { return parentComp; }
  void setParent(TDXLComponent* parent) { parentComp = parent; }

  // -- description -----------------------------------------------------------------------------
  // Loads the library when needed and asks it for its description, which is cached.
  std::string getComponentDescription(const std::string& filename);
  const std::string& getComponentDescription() const { return FCompDescription; }
  bool buildFromDescription(const std::string& descr, const std::string& filepath);
  void FreeDllLibrary();
  bool usesXMLContextFile() const;

  // -- init data -------------------------------------------------------------------------------
  bool initComponent(const std::string& SDMLdescr);
  bool initComponent(TCompParser* sdmlComp);
  bool initFromInitSection(const std::string& initsection);
  bool initFromInitSection(TCompParser& sdmlComp);
  void initSubscribedEvents(const TTypedValue& init);
  void rewriteSubEventInitArray(TTypedValue& prop, bool bSeqOnly) const;
  void copyFrom(const TDXLComponent& bluePrintComp);

  // -- SDML ------------------------------------------------------------------------------------
  virtual std::string writeInitData(int indent, int oneIndent, bool nativeInitFormat,
                                    bool inclSubEvents);
  virtual std::string writeOpenTag(const std::string& elementName) const;
  virtual std::string writeToSDML(const std::string& childSDML, int indent, int oneIndent,
                                  bool nativeInitFormat, bool inclSubEvents);
  std::string getInitSection(int indent, bool nativeInitFormat, bool inclSubEvents);
  std::string getSequencedEvents(int indent);
  // The library's own init text (its init-script exports), else the stored init text, else the
  // context's init data; empty when none.
  std::string getNativeInitSection(int indent);
  // Opens the library's init-data editor; true when the init values were changed and read back.
  bool Initialise(TDXLSimulation* simulation, void* mainWindow = nullptr);

  // -- lookups (1-based; names compare exactly) -----------------------------------------------
  int getPropertyCount() const { return static_cast<int>(propertyList.size()); }
  TCompProperty* getProperty(int index) const;
  TCompProperty* getPropertyByName(const std::string& name) const;
  TCompProperty* getInit(int index) const;
  TCompProperty* getInitByName(const std::string& name) const;
  std::string getInitStringByName(const std::string& name) const;
  int getInitIntByName(const std::string& name) const;
  bool getInitBoolByName(const std::string& name) const;
  void setInitByName(const std::string& name, const std::string& value);
  void setInitByName(const std::string& name, const char* value) {
    setInitByName(name, std::string(value));
  }
  void setInitByName(const std::string& name, int value);
  void setInitByName(const std::string& name, bool value);
  int getEventCount() const { return static_cast<int>(eventList.size()); }
  TCompEvent* getEvent(int index) const;
  TCompEvent* getEventByName(const std::string& name) const;
  int getDriverCount() const { return static_cast<int>(driverList.size()); }
  TCompDriver* getDriver(int index) const;
  TCompDriver* getDriverByName(const std::string& name) const;
  void addProperty(std::unique_ptr<TCompProperty> prop);
  void addEvent(std::unique_ptr<TCompEvent> event);

 private:
  bool loadLibrary(const std::string& filename);
  void loadAndDescribe(const std::string& filename);
  std::string loadInitScriptManager();
  std::string buildInitScript(const std::string& scriptName);
  void releaseInitScript(const std::string& scriptName);
  void applyInit(const std::string& initText);
  void clearDescription();

  std::unique_ptr<DynLib> FDll;
  TDXLComponent* parentComp = nullptr;
  std::vector<std::unique_ptr<TCompDriver>> driverList;
  std::vector<std::unique_ptr<TCompProperty>> propertyList;
  std::vector<std::unique_ptr<TCompEvent>> eventList;
  bool FIsOstra = false;
  std::string FExecutable;
  std::string FDocExecutable;
  std::string FName;
  std::string FCompClass;
  std::string FVersion;
  std::string FAuthor;
  std::string FLocation;
  std::string FWrapper;
  bool FSystem = false;
  bool FActive = true;
  std::string FCompDescription;
  std::string FIconLoc;
  std::string FInitText;
  bool FContextInit = false;
  bool FHasDotNetIface = false;
  TOstraContext FOstraContext;
  std::string FSeqEventsText;
  std::string FMissingLibrary;
};

// The model registry's view of a proxy (owned, or borrowed when made from a reference).
class TDXLModelComponent : public TModelComponent {
 public:
  explicit TDXLModelComponent(std::unique_ptr<TDXLComponent> owned);
  explicit TDXLModelComponent(TDXLComponent& borrowed);
  ~TDXLModelComponent() override;
  TDXLComponent& proxy() const { return *comp_; }

  std::string Name() const override { return comp_->Name(); }
  void setName(const std::string& name) override { comp_->setName(name); }
  std::string CompClass() const override { return comp_->CompClass(); }
  std::string Executable() const override { return comp_->Executable(); }
  std::string ContextFile() const override { return comp_->ContextFile(); }
  std::string IconLoc() const override { return comp_->IconLoc(); }
  std::string Version() const override { return comp_->Version(); }
  std::string Author() const override { return comp_->Author(); }
  const TModelComponent* getParent() const override;
  int eventCount() const override { return comp_->getEventCount(); }
  TModelCompEvent getEvent(int index) const override;
  void setEventSequencing(int index, bool include, uint32_t order) override;

 private:
  std::unique_ptr<TDXLComponent> owned_;
  TDXLComponent* comp_;
  mutable std::unique_ptr<TDXLModelComponent> parent_;
};

// The model registry's describer: loads a library through a proxy, reads its description and
// frees the library again. Raises the proxy's errors.
class TDXLDescriber : public TModelDescriber {
 public:
  std::unique_ptr<TModelComponent> describe(const std::string& libraryPath,
                                            const std::string& contextFile) override;
};

// The sequenced-events element of (name, include, order) entries, at indent 0 with step 2.
struct TSeqEventEntry {
  std::string name;
  bool include = false;
  std::int32_t order = 0;
};
std::string sequencedEventsText(const std::vector<TSeqEventEntry>& entries);

}  // namespace vdn
