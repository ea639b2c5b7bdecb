// One simulation: a flat list of component proxies forming a tree through their parent links,
// built from and written as an SDML document, with the default time server and sequencer kept
// in step, and run through the outside engine (prot.so) in this process.
#pragma once

#include "core/dxlcomp.h"
#include "core/protbind.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TCompParser;

using TArrDXLComp = std::vector<TDXLComponent*>;

class TDXLSimulation {
 public:
  TDXLSimulation();
  virtual ~TDXLSimulation();
  TDXLSimulation(const TDXLSimulation&) = delete;
  TDXLSimulation& operator=(const TDXLSimulation&) = delete;

  // Folder of the engine and of the default components; TDXLComponent::libraryFolder() unless
  // set. Setting it finds the engine again.
  void setProgramDir(const std::string& dir);
  const std::string& programDir() const { return FProgramDir; }
  const std::string& engineLibrary() const { return FdllName; }

  const std::string& Name() const { return FName; }
  void setName(const std::string& n) { FName = n; }
  const std::string& Version() const { return FVersion; }
  void setVersion(const std::string& v) { FVersion = v; }
  double Start() const { return startTime; }
  double Finish() const { return finishTime; }
  virtual void setStart(double t) { startTime = t; }
  virtual void setFinish(double t) { finishTime = t; }
  bool Running() const { return FRunning; }
  bool UseDotNet() const { return FUseDotNet; }
  // Taken only while no run is going.
  void setUseDotNet(bool v);
  bool IsGenericSDML() const { return FIsGenericSDML; }
  void setIsGenericSDML(bool v) { FIsGenericSDML = v; }
  bool ContainsDotNetComponent() const { return FContainsDotNetComponent; }

  // -- the overridable operations ---------------------------------------------------------------
  virtual void updateDefaultComponents();
  virtual void readEventSequence();
  virtual std::string resolveExecutable(const std::string& executable, const std::string& version);
  virtual std::string getContextFile(const std::string& compClass, const std::string& dllName);
  virtual TDXLComponent* createComponent(const std::string& sdml, TDXLComponent* parent);
  virtual TDXLComponent* createComponent(TCompParser& sdml, TDXLComponent* parent);
  virtual TDXLComponent* createComponent(const std::string& executable, TDXLComponent* parent,
                                         const std::string& contextFile,
                                         const std::string& contextText);
  virtual void installDefaultComponents();
  virtual void copyFrom(const TDXLSimulation& bluePrintSim);
  // Parser and date errors propagate.
  virtual void createSimulation(const std::string& sdml, bool queryDescr);
  virtual std::string writeToSDML(bool formatted, bool nativeInitFormat, bool inclSubEvents);
  virtual bool addComp(std::unique_ptr<TDXLComponent> comp);
  virtual bool moveComp(TDXLComponent* srcComp, TDXLComponent* destComp);
  virtual bool delComp(TDXLComponent* comp);

  // -- components -------------------------------------------------------------------------------
  void Clear();
  void copyComponents(const TDXLComponent* parent, const TDXLSimulation& bluePrintSim,
                      TDXLComponent* newParent);
  TDXLComponent* createSimpleSDMLComponent(const std::string& sdml, TDXLComponent* parent);
  TDXLComponent* createSimpleSDMLComponent(TCompParser& sdml, TDXLComponent* parent);
  std::string componentToSDML(TDXLComponent* comp, int indent, bool nativeInitFormat,
                              bool inclSubEvents);
  std::vector<TDXLComponent*>& getChildComponents(const TDXLComponent* comp,
                                                  std::vector<TDXLComponent*>& childList) const;
  int getChildComps(const TDXLComponent* comp, TArrDXLComp& out) const;
  bool changeCompParent(TDXLComponent* comp, TDXLComponent* newParent);
  int getAllComps(TArrDXLComp& out) const;
  int compCount() const { return static_cast<int>(compList.size()); }
  TDXLComponent* getComp(int index) const;
  int getCompsByClassName(const std::string& compClassName, TArrDXLComp& out) const;
  TDXLComponent* getFirstCompByClassName(const std::string& compClassName) const;
  std::string getFQNofComp(const TDXLComponent* comp) const;
  TDXLComponent* getCompByName(const std::string& FQName) const;
  static std::string qualifiedOwnerName(const std::string& FQName);
  static std::string unQualifiedName(const std::string& FQName);

  // -- the engine -----------------------------------------------------------------------------
  // The document file this run stands for (the original when a copy runs; "" for none): its
  // folder is where the components' reports and logs go. Published when the run begins.
  void setRunDocument(const std::string& file) { FRunDocument = file; }
  const std::string& runDocument() const { return FRunDocument; }
  // The files the run writes itself: its error log, trace file and outputs databases.
  std::vector<std::string> runOwnFiles() const;
  void configLog(const std::string& szFile, bool isOn);
  void configTracing(const std::string& szFile, bool isOn, bool useNames, bool fullMsgs,
                     bool connections, bool showTimes, double startTrace, double endTrace);
  // Starts a run; the engine process handle, 0 when nothing started (lastError() tells why,
  // and the text goes to the message sink). The script's own errors propagate.
  std::intptr_t beginProcessing();
  // 255 when no run is going; else the engine status (0 running, 1 finished, 2 stopped,
  // 3 fatal error). A status of 1 to 3 releases the engine and every component library.
  std::uint8_t getProcessingTime(double& currentDate);
  bool terminateProcessing();
  bool requestValue(std::uintptr_t context, TProtValueRequestCallback callbackFunc,
                    std::int32_t reqID, double firstTime, std::int32_t interval,
                    std::int32_t intervalType, const std::string& propertyName,
                    const std::string& propertyDDML);
  std::intptr_t processHandle() const { return runInstance; }
  bool engineLoaded() const { return static_cast<bool>(engine); }
  // The failure of the last beginProcessing; empty after a good start.
  const std::string& lastError() const { return FLastError; }

  // The logging settings as configLog and configTracing left them.
  bool errorLogOn() const { return FErrorLog; }
  const std::string& errorLogName() const { return FErrorLogName; }
  bool traceOn() const { return FTraceOn; }
  const std::string& traceFileName() const { return FTraceFileName; }
  bool traceUseNames() const { return FTraceUseNames; }
  bool traceFullMsgs() const { return FTraceFullMsgs; }
  bool traceConnections() const { return FTraceConnections; }
  bool traceTimes() const { return FTraceTimes; }
  double traceStart() const { return FTraceStart; }
  double traceEnd() const { return FTraceEnd; }

 protected:
  // A component element whose library does not resolve: nothing by default (the element and
  // its children are left out); a document that keeps such components says keepAsWritten.
  virtual TDXLComponent* unresolvedComponent(TCompParser& parser, TDXLComponent* parent);
  // The element as the document wrote it (init data, library name, version), marked with the
  // library it misses; its child elements are built as usual.
  TDXLComponent* keepAsWritten(TCompParser& parser, TDXLComponent* parent);

  std::vector<std::unique_ptr<TDXLComponent>> compList;

 private:
  void bindEngine();
  void endRun();
  std::string refusalText() const;
  void resetTracing();
  TDXLComponent* createComponentFrom(TCompParser& parser, TDXLComponent* parent);
  TDXLComponent* addDefaultComponent(const std::string& library, const std::string& name,
                                     const std::string& missingText, const std::string& badText,
                                     const char* sequencedEvent);

  bool FUseDotNet = false;
  std::string netDllName;
  std::intptr_t runInstance = 0;
  std::string FdllName;
  std::unique_ptr<TProtEngine> engine;
  bool FTraceOn = false, FTraceUseNames = false, FTraceFullMsgs = false, FTraceConnections = false,
       FTraceTimes = false, FErrorLog = false;
  std::string FTraceFileName, FErrorLogName;
  double FTraceStart = 0, FTraceEnd = 0;
  bool FRunning = false;
  std::string FLastError;

  bool FContainsDotNetComponent = false;
  std::string FName;
  std::string FVersion;
  double startTime = 0;
  double finishTime = 0;
  bool FIsGenericSDML = false;
  std::string FProgramDir;
  std::string FRunDocument;
};

// "2000/01/31" of a date-time, and the date of a document's date text ("2000/1/31",
// "2000.01.31", blanks ignored). A part that is not a number, or an impossible date, raises
// std::invalid_argument naming the text.
std::string sdmlDateText(double dateTime);
double parseSDMLDate(const std::string& text);

}  // namespace vdn
