// The run list of a simulation: one run per treatment, each with its script (in memory, in a
// temporary SDML file, or as a simulation object), its dates, status and progress.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TDXLSimulation;

class TProcessInst {
 public:
  TProcessInst();
  // Deletes the script file when it exists, then frees the simulation.
  ~TProcessInst();
  TProcessInst(const TProcessInst&) = delete;
  TProcessInst& operator=(const TProcessInst&) = delete;

  // The script file's text (lines joined, each followed by CR LF) when the file exists; else
  // the stored text, filled from the simulation when empty.
  std::string Script();
  // With a script file and a non-empty text the file is rewritten (CR LF line ends, its mode
  // kept; a new file is made with mode 0600); otherwise the text is kept in memory.
  void setScript(const std::string& text);
  // Gives the run a new, empty script file of its own in the temp folder (mode 0600: the
  // script may hold a database password) and returns its path.
  const std::string& useTempScriptFile();
  double Start() const;
  double Finish() const;
  void setStart(double t) { FStart = t; }
  void setFinish(double t) { FFinish = t; }

  // Starts the run; the engine process handle, 0 when nothing started. A run with a script
  // file and no simulation builds one from the file without loading any component library.
  std::intptr_t beginProcessing(bool useDotNet);
  void freeSim();
  void CopyFromSimulation(const TDXLSimulation& bluePrint);

  std::intptr_t Id = 0;
  int Runid = 0;
  int Status = -1;
  std::string ScriptFilename;
  // The document the run stands for (TDXLSimulation::setRunDocument); set on the simulation
  // when the run begins, as a run from a script file has no simulation before.
  std::string RunDocument;
  std::unique_ptr<TDXLSimulation> Simulation;
  double pcDone = 0;
  bool isComplete = false;
  std::array<std::string, 20> FactorValueNames;

 private:
  std::string FScript;
  double FStart = 0;
  double FFinish = 0;
};

class TProcessList {
 public:
  TProcessList();
  ~TProcessList();
  TProcessList(const TProcessList&) = delete;
  TProcessList& operator=(const TProcessList&) = delete;

  TProcessInst* addProc(std::intptr_t id = 0);
  // The last run with that Id; nullptr when none.
  TProcessInst* findProc(std::intptr_t id) const;
  int procStatus(std::intptr_t id) const;
  void clear();
  void deleteTempFiles();
  void freeSim(int index);
  // Takes the run out of the list (its script file goes with it).
  void removeProc(int index);
  int count() const { return static_cast<int>(FProcList.size()); }
  TProcessInst* getProc(int index) const;

 private:
  std::vector<std::unique_ptr<TProcessInst>> FProcList;
};

}  // namespace vdn
