// The simulation document of the Verdane program: the engine binding's component tree plus the
// notes, factor values and their treatments, report plans, the libraries the document was saved
// with, its run list and logging settings, and the choice of installed library for each library
// a document names.
//
// No window toolkit: messages go through core's message sink (showMessage), and long steps call
// the document's pending-events hook so that a window can serve its timers meanwhile.
#pragma once

#include "core/dxlsim.h"
#include "core/modelreg.h"
#include "core/proclist.h"
#include "gui/vdcomp.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

class TCompProperty;

// One value name per factor of a treatment.
using TNameArray = std::array<std::string, 20>;
inline constexpr int MAX_FACTORS = 20;

// Failures of the document's own operations (more factors than a treatment can name, an
// analysis without factors, a manager library that answers badly).
class TCWSimError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A report plan of a document, kept as the XML text the farm-system library writes for it.
struct TReportPlanText {
  std::string Name = "Report";
  std::string XML;
};

class TCWSimulation : public TDXLSimulation {
 public:
  TCWSimulation();
  ~TCWSimulation() override;

  // -- properties ----------------------------------------------------------------------------
  double LastSaved() const { return FLastSaved; }
  void setLastSaved(double t) { FLastSaved = t; }
  TProcessList& ProcessList() { return *FProcessList; }
  const std::string& DefaultReport() const { return FDefaultReport; }
  void setDefaultReport(const std::string& r) { FDefaultReport = r; }
  // 0..100, never going down within one read or analysis.
  int CreationProgress() const { return FCreationProgress; }
  bool WarnDLLUpdates() const { return FWarnDLLUpdates; }
  void setWarnDLLUpdates(bool v) { FWarnDLLUpdates = v; }
  // Called after each top-level component read and each treatment built.
  void setPendingEventsHook(std::function<void()> hook) { FPendingEvents = std::move(hook); }
  // True when the last read found no well-formed XML.
  bool readFailed() const { return FReadFailed; }
  const std::string& simulationFolder() const { return FSimFolder; }

  // The logging switches under the document's names.
  bool ErrorLog() const { return errorLogOn(); }
  void setErrorLog(bool on);
  std::string ErrorFilePath() const { return errorLogName(); }
  void setErrorFilePath(const std::string& path);
  bool TraceLog() const { return traceOn(); }
  void setTraceLog(bool on);
  std::string TraceFilePath() const { return traceFileName(); }
  void setTraceFilePath(const std::string& path);
  bool TraceTimes() const { return traceTimes(); }
  void setTraceTimes(bool on);
  bool TraceCompNames() const { return traceUseNames(); }
  void setTraceCompNames(bool on);
  bool TraceMsgDetails() const { return traceFullMsgs(); }
  void setTraceMsgDetails(bool on);
  bool TraceConnect() const { return traceConnections(); }
  void setTraceConnect(bool on);
  double TraceStart() const { return traceStart(); }
  void setTraceStart(double t);
  double TraceEnd() const { return traceEnd(); }
  void setTraceEnd(double t);

  // -- the document ---------------------------------------------------------------------------
  void Clear();
  // The document's own copy: the inherited parts, then notes, LastSaved, the registered-library
  // list, factor values, the updated-library list, DefaultReport and WarnDLLUpdates.
  void copyFrom(const TCWSimulation& bluePrintSim);
  using TDXLSimulation::copyFrom;
  // Reads a document text with library descriptions; false when the text is no XML (the
  // message has been shown and the document stays empty). Conversion errors propagate.
  bool createSimulation(const std::string& sdml, const TModelList* modelInfoList,
                        const std::string& simPath);
  // The document file reader (without descriptions when queryDescr is false).
  void createSimulation(const std::string& sdml, bool queryDescr) override;
  TDXLComponent* createComponent(const std::string& sdml, TDXLComponent* parent,
                                 const TModelList* modelInfoList);
  using TDXLSimulation::createComponent;

  std::string resolveExecutable(const std::string& exe, const std::string& version) override;
  std::string getContextFile(const std::string& compClass, const std::string& dllName) override;
  // The sequencer's table from the events, keeping the entries of components kept without
  // their library (they have no events to give them back).
  void updateDefaultComponents() override;
  // The version an installed library stands for: its registered version, else the one its
  // own description gives (entries copied from the machine store may carry none).
  std::string installedVersion(const TModelInfo& lib);
  // The components (and factor values) kept without their library, in document order.
  std::vector<const TDXLComponent*> missingComponents() const;

  // The manager or output library of defaultPath (the program folder when empty), added at the
  // top level; nullptr with the "File not found" message when the file is missing.
  TDXLComponent* installManager(const std::string& defaultPath);
  TDXLComponent* installOutput(const std::string& defaultPath);

  std::vector<std::string>& getNotes() { return FNotes; }
  void setNotes(const std::string& text);
  std::vector<std::string>& getRules(TDXLComponent* comp, std::vector<std::string>& rules) const;
  void setRules(TDXLComponent* comp, const std::vector<std::string>& rules);
  // The management library the program calls (manager.so in the program folder), whether or
  // not it is there.
  std::string managerLibraryPath() const;
  // The global properties the management component's rules declare, through manager.so's
  // getGlobalManagerProperties in the program folder. Nothing for another component.
  std::vector<std::unique_ptr<TCompProperty>>& getManagerProperties(
      TDXLComponent* manager, std::vector<std::unique_ptr<TCompProperty>>& propList);

  TReportPlanText* addReport();
  void delReport(TReportPlanText* report);
  TReportPlanText* getReport(int index) const;
  int reportCount() const { return static_cast<int>(FReports.size()); }

  void initSubscribedEvents();
  std::vector<TDXLComponent*>& getAllChildComponents(TDXLComponent* comp,
                                                     std::vector<TDXLComponent*>& childList) const;
  // Every "varname" and "alias" of the output components' "outputs" that starts with the
  // component path oldFQN (a whole leading segment, case ignored) starts with newFQN instead;
  // the count changed.
  int renameOutputReferences(const std::string& oldFQN, const std::string& newFQN);
  // "paddock1.pasture.x" with paddock1.pasture renamed to paddock1.grass gives
  // "paddock1.grass.x"; "paddock2.pasture.x" and "x.mypasture.y" stay as they are.
  static std::string renamedReference(const std::string& reference, const std::string& oldFQN,
                                      const std::string& newFQN);
  // Puts comp just before `before` in the document's order (at the end when before is null),
  // which is the order of siblings in the tree; false when either is not in the document.
  bool placeCompBefore(TDXLComponent* comp, TDXLComponent* before);
  std::vector<std::string>& getSimulationStats(std::vector<std::string>& descr,
                                               const std::string& filename);

  // The libraries the document was saved with, one per "module" of its "binaries" block.
  const TModelList& componentReferences() const { return FCompRefs; }
  const std::vector<std::string>& updatedLibraries() const { return FUpdatedLibs; }

  // -- the file -----------------------------------------------------------------------------
  std::string simulationToXML(bool formatted);
  std::string saveLoggingSettings(int indent, const std::string& cr) const;
  std::string saveFactors();
  std::string factorCompToSDML(TVDComponent* comp, int indent, bool nativeInitFormat,
                               bool inclSubEvents);

  // -- factors and treatments ---------------------------------------------------------------
  TVDComponent* addFactorValue(const TDXLComponent* bluePrintComp, const std::string& replaces,
                               TDXLComponent* parentComp, bool recurse);
  TVDComponent* cloneFactorValue(const TDXLComponent* bluePrintComp, const std::string& replaces,
                                 TDXLComponent* parentComp, bool recurse);
  TVDComponent* addFactorComponent(const std::string& compSDML, TVDComponent* parent);
  // The same from the element text alone: no library is resolved or loaded.
  TVDComponent* addSimpleFactorComponent(const std::string& compSDML, TVDComponent* parent);
  void delFactorValue(TVDComponent* comp);
  bool moveFactorComp(TVDComponent* srcComp, TVDComponent* destComp);
  void updateFactorSubst(const std::string& prevSubst, const std::string& newSubst);
  TVDComponent* getFactorValue(int index) const;
  int getFactorValueCount() const { return static_cast<int>(FFactorValues.size()); }
  int getFactorValueCount(const TDXLComponent* bluePrintComp) const;
  std::vector<TVDComponent*>& getFactorList(const TDXLComponent* baseComp,
                                            std::vector<TVDComponent*>& factorList) const;
  std::vector<TVDComponent*>& getChildFactors(const TDXLComponent* comp,
                                              std::vector<TVDComponent*>& childList) const;
  TDXLComponent* getBaseComp(const TVDComponent* comp) const;
  int getFactorCount() const;
  bool hasMultiDimensions() const;
  long long CountTreatments() const;
  void copyFactorComponents(const TDXLComponent* parent, const TCWSimulation& bluePrintSim,
                            TDXLComponent* newParent);
  void copyFactorComp(TDXLSimulation& baseSim, TDXLComponent* dstComp,
                      const TVDComponent* compFactor) const;
  // One run per treatment; an error before any run when there are no factors or more than 20.
  void buildAnalysis(int numLiveSims);

  // -- runs ---------------------------------------------------------------------------------
  // Adds one run built from baseSim with the names 0..dimCount; on disk when the treatment
  // count exceeds numLiveSims, else as an in-memory copy.
  TProcessInst* addSimToProcessList(TDXLSimulation& baseSim, int dimCount,
                                    const TNameArray& dimNames, int numLiveSims);
  // Folder of the run scripts (with a trailing "/"); the process's private temp folder unless set.
  void setRunScriptFolder(const std::string& folder) { FRunFolder = folder; }

  // "2.10" and "2.9" compare as numbers; only the part before a second "." counts; "." in
  // every locale; no number gives 0.
  static double versionNumber(const std::string& text);
  // A run description as a file name: ",", "\", "?", blank and every other character outside
  // [A-Za-z0-9._-] become "_", a leading "." too; at most 100 bytes.
  static std::string runFileForm(const std::string& descr);

 protected:
  // A component the document names but no installed library stands for is kept as written.
  TDXLComponent* unresolvedComponent(TCompParser& parser, TDXLComponent* parent) override;

 private:
  void setProgress(int value);
  void pendingEvents();
  void addFactorChildren(XMLNode element, TVDComponent* value);
  bool libraryAllowed(const std::string& path, bool declared) const;
  TVDComponent* newFactorValue(const TDXLComponent* bluePrintComp, const std::string& replaces,
                               TDXLComponent* parentComp);
  std::vector<const TDXLComponent*> factorComponents() const;
  void walkTreatments(TCWSimulation& work, const std::vector<std::string>& factors, int k,
                      TNameArray& names, int numLiveSims);

  int FTreatmentsBuilt = 0;
  long long FTreatmentCount = 0;
  std::vector<std::string> FNotes;
  double FLastSaved = 0;
  const TModelList* FModelInfoList = nullptr;
  std::vector<std::unique_ptr<TVDComponent>> FFactorValues;
  std::vector<std::string> FUpdatedLibs;
  std::string FDefaultReport;
  int FCreationProgress = 0;
  bool FWarnDLLUpdates = true;
  std::string FSimFolder;
  TModelList FCompRefs;
  std::unique_ptr<TProcessList> FProcessList;
  std::vector<std::unique_ptr<TReportPlanText>> FReports;
  std::function<void()> FPendingEvents;
  bool FReadFailed = false;
  std::string FRunFolder;
  std::map<std::string, std::string> FProbedVersions;
};

}  // namespace vdn
