// The per-user registry of installed component libraries ("models"), grouped in palettes.
//
// Entries live in the registry store under <appRootKey>ModLibs\<palette>\<entry>, with the
// values "Path", "Context", "IconLoc", "Author", "Version", "Date" (the library file's DOS
// date-time at registration), "index" (1-based position in the palette) and an "Events"
// subkey holding one numbered subkey ("name", "order", "include") per sequenced event.
// The default sequencing of a newly installed component comes from the read-only
// "sequence.ini" in the program folder.
//
// The registry works on components through TModelComponent, which the library proxy
// implements; questions to the user, reading a library's description and the
// event-sequencing dialog are injected (TModelAsker, TModelDescriber, TSequenceEditor).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TRegistry;

class TModelRegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One event of a component as its description gives it.
struct TModelCompEvent {
  std::string name;
  std::string kind;  // "subscribed" or "published"
  bool isEmpty = true;
  bool bIncSequence = false;
  uint32_t order = 0;
  std::string descr;
};

// Only subscribed events without data take part in the simulation's event sequence.
bool isSequencedEvent(const TModelCompEvent& ev);

// What the registry needs of a component proxy. Events are numbered from 1.
class TModelComponent {
 public:
  virtual ~TModelComponent() = default;
  virtual std::string Name() const = 0;  // instance name
  virtual void setName(const std::string& name) = 0;
  virtual std::string CompClass() const = 0;
  virtual std::string Executable() const = 0;
  virtual std::string ContextFile() const = 0;
  virtual std::string IconLoc() const = 0;
  virtual std::string Version() const = 0;
  virtual std::string Author() const = 0;
  virtual const TModelComponent* getParent() const = 0;
  virtual int eventCount() const = 0;
  virtual TModelCompEvent getEvent(int index) const = 0;
  virtual void setEventSequencing(int index, bool include, uint32_t order) = 0;
};

// A component held as plain data: for components built by hand and for describers.
class TPlainModelComponent : public TModelComponent {
 public:
  std::string FName, FCompClass, FExecutable, FContextFile, FIconLoc, FVersion, FAuthor;
  const TModelComponent* FParent = nullptr;
  std::vector<TModelCompEvent> FEvents;

  std::string Name() const override { return FName; }
  void setName(const std::string& name) override { FName = name; }
  std::string CompClass() const override { return FCompClass; }
  std::string Executable() const override { return FExecutable; }
  std::string ContextFile() const override { return FContextFile; }
  std::string IconLoc() const override { return FIconLoc; }
  std::string Version() const override { return FVersion; }
  std::string Author() const override { return FAuthor; }
  const TModelComponent* getParent() const override { return FParent; }
  int eventCount() const override { return static_cast<int>(FEvents.size()); }
  TModelCompEvent getEvent(int index) const override;
  void setEventSequencing(int index, bool include, uint32_t order) override;
};

// Loads a library with its context file and reads its description (the proxy's
// loading constructor). Failures raise the proxy's errors.
class TModelDescriber {
 public:
  virtual ~TModelDescriber() = default;
  virtual std::unique_ptr<TModelComponent> describe(const std::string& libraryPath,
                                                    const std::string& contextFile) = 0;
};

enum class TModelAnswer { None, Yes, No, NoToAll, YesToAll };
enum class TModelQuestion { YesNo, YesNoToAll };

// Confirmation dialogs: the message and which buttons to offer.
class TModelAsker {
 public:
  virtual ~TModelAsker() = default;
  virtual TModelAnswer ask(const std::string& message, TModelQuestion buttons) = 0;
};

struct TModelEvent {
  bool include = false;
  std::string name;
  int32_t order = 0;  // equal orders form one group
  std::string descr;  // shown as a hint; empty when read from the registry
};

class TModelInfo {
 public:
  std::vector<TModelEvent> eventList;
  std::string Palette;
  int32_t Index = -1;  // 1-based position in the palette, -1 when none
  std::string Name;
  std::string Path;
  std::string Context;
  std::string IconLoc;  // icon file and icon number joined by "::"
  std::string Version;
  std::string Author;
  int32_t Date = 0;       // DOS date-time of the library file when registered
  bool DateValid = true;  // false when the stored entry has no "Date"
  int32_t ImageIndex = 0;
  TModelInfo* parent = nullptr;     // record of the parent component, not owned
  TModelComponent* data = nullptr;  // proxy the record was filled from, not owned

  // Lower-cased Path, plus ":" and the lower-cased Context when there is one; the same
  // rule as the proxy's Key.
  std::string Key() const;
  int addEvent(bool include, const std::string& name, int32_t order, const std::string& descr);
  TModelEvent* event(int index);              // 0-based; nullptr when out of range
  TModelEvent* event(std::string_view name);  // first of that name ignoring case
  void clearEvents() { eventList.clear(); }
};

using TModelList = std::vector<std::unique_ptr<TModelInfo>>;
// Entry Key -> image index (decimal text), with "system" for the simulation root.
using TModelImageMap = std::map<std::string, std::string>;

// The event-ordering dialog: edits the records' events in place, true on OK.
class TSequenceEditor {
 public:
  virtual ~TSequenceEditor() = default;
  virtual bool editSequence(const std::string& title, TModelList& models,
                            const TModelImageMap* modPaths, const TModelList* defaults) = 0;
};

// First record of list whose Path and Context equal the given ones ignoring case.
TModelInfo* lookupModel(const TModelList& list, const std::string& path,
                        const std::string& context);

// The file's modification time in local time as a DOS date-time; -1 when the file cannot be
// read or its date lies outside 1980-2107.
int32_t standardFileAge(const std::string& fileName);
// Date-times count days from 30 December 1899, the fraction being the time of day.
std::string dateTimeToStampText(double dateTime);     // "YYYY/MM/DD HH:MM:SS"
double stampTextToDateTime(const std::string& text);  // 0 when not a valid stamp
// "dd/mm/yyyy hh:nn" of a DOS date-time; empty when it is not a valid one.
std::string dosDateTimeText(int32_t dosDateTime);

class TModelRegistry {
 public:
  // appRootKey is the application's key, e.g. "SOFTWARE\Halvo\Verdane\"; modPaths (borrowed,
  // may be null) gives the image index of each entry. storeFile empty: the user's store.
  explicit TModelRegistry(std::string appRootKey, const TModelImageMap* modPaths = nullptr,
                          const std::string& storeFile = "");
  ~TModelRegistry();
  TModelRegistry(const TModelRegistry&) = delete;
  TModelRegistry& operator=(const TModelRegistry&) = delete;

  // Borrowed collaborators; without an asker every question is answered No, without an
  // editor the sequencing is accepted as it stands.
  void setAsker(TModelAsker* asker) { FAsker = asker; }
  void setDescriber(TModelDescriber* describer) { FDescriber = describer; }
  void setSequenceEditor(TSequenceEditor* editor) { FEditor = editor; }
  // Folder of "sequence.ini"; the program's folder unless set.
  void setProgramDir(const std::string& dir) { FProgramDir = dir; }

  const std::string& appRootKey() const { return FAppRootKey; }
  const std::string& modelRootKey() const { return FModelRootKey; }

  // Lists are the registry's own and stay valid until the next listing call.
  TModelList& getAllModels();
  TModelList& getAllModels(const std::string& palette, bool bVerify);
  std::vector<std::string> getAllPalettes();
  TModelInfo& getModelInfo(const std::string& palette, const std::string& modelName,
                           TModelInfo& theModel);
  void getModelEvents(const std::string& palette, const std::string& modelName,
                      TModelInfo& modelInfo);
  TModelInfo* findModel(const std::string& modelExe);
  std::string getContextFile(const std::string& modelPath);

  void registerModel(const TModelComponent& comp, const std::string& palette, int32_t fileDate);
  void registerModel(const TModelInfo& theModel);
  void storeModelSettings(const TModelInfo& info);
  void removeModel(const std::string& palette, const std::string& modelName);
  void moveModel(const std::string& modelName, const std::string& fromPalette,
                 const std::string& toPalette);
  void moveModel(const std::string& palette, int32_t oldIndex, int32_t newIndex);
  void copySettingsToComp(const TModelInfo& modelInfo, TModelComponent& comp);
  // The sequencing of a component being added to a simulation: each sequenced event takes the
  // record of its name in `entry` (the component's registry entry, may be null), else the
  // "sequence.ini" section of its class and name, else stays as it is. Entries copied from the
  // machine store carry no event records, so their components still get a sequence.
  void applyDefaultSequence(const TModelInfo* entry, TModelComponent& comp);
  void getModelSettings(const std::string& palette, TModelComponent& comp);
  void fillFromComponent(TModelComponent& comp, TModelInfo& info) const;

  // Compares the entry with its library file and, when it changed and the user agrees,
  // re-reads the library and rewrites the entry. Returns the answer to carry forward.
  TModelAnswer checkModelChange(const std::string& palette, TModelInfo& info, TModelAnswer answer);

  bool EditEventOrdering(TModelComponent& comp, const std::string& palette);
  bool EditEventOrdering(TModelComponent& comp, bool showDefaults);
  bool EditEventOrdering(const std::vector<TModelComponent*>& compList);
  // The registered defaults. An entry that records no events (one copied from the machine
  // store) shows its library's sequenced events with the "sequence.ini" defaults, read through
  // the describer when one is set.
  void EditDefaultEventOrdering();
  void EditDefaultEventOrdering(TModelInfo& modelInfo);

 private:
  std::string entryKey(const std::string& palette, const std::string& name) const;
  void readModelInfo(const std::string& palette, const std::string& name, TModelInfo& info);
  void renumberPalette();
  void fillUnrecordedEvents(TModelInfo& info);
  std::string sequenceIniPath() const;
  std::string programDir() const;

  const TModelImageMap* FModPaths;
  std::unique_ptr<TRegistry> modReg;
  TModelList modelList;
  std::string FAppRootKey;
  std::string FModelRootKey;
  std::string FProgramDir;
  TModelAsker* FAsker = nullptr;
  TModelDescriber* FDescriber = nullptr;
  TSequenceEditor* FEditor = nullptr;
};

}  // namespace vdn
