// What the Simulation Results window needs from the program around it: the simulations of the
// open simulation and batch windows, the existence test of an outputs database, and the
// per-user settings it keeps. The main window implements these; the window never sees the
// window classes themselves.
#pragma once

#include <functional>
#include <string>
#include <vector>

class QObject;

namespace vdn {

class TDXLSimulation;

// One factor run of a simulation.
struct TResultRun {
  int runID = 1;
  std::string descr;
  // The run's factor value names in order (empty names allowed).
  std::vector<std::string> valueNames;
};

// A simulation as the window lists it.
struct TResultSimulation {
  // The window it belongs to (node data); never owned.
  QObject* window = nullptr;
  // Valid only while the visit's callback runs.
  const TDXLSimulation* document = nullptr;
  // The document's file; empty for one never saved. Shown when two listed share a name.
  std::string file;
  // Where a run of the document wrote an output's database ("dbname"); as named when unset.
  std::function<std::string(const std::string& dbname)> databasePath;
  // With factors: one entry per run, in run order. Empty for a simulation without factors.
  std::vector<TResultRun> runs;
};

class TResultSources {
 public:
  virtual ~TResultSources() = default;
  // Calls add for each listed simulation: those of simulation windows that are not running,
  // and the members of batch windows whose files are not open in a simulation window.
  // Returns the number of simulations: a batch window counts all its members.
  virtual int visitSimulations(const std::function<void(const TResultSimulation&)>& add) = 0;
  // The outputs database existence test; it reports a missing database or a bad kind itself.
  virtual bool outputDBExists(const std::string& dbName, const std::string& kind) = 0;
  // The password the data provider opens a database with, given the one the document holds
  // (which may be a mask standing for the user's stored password).
  virtual std::string databasePassword(const std::string& host, const std::string& dbName,
                                       const std::string& stored) {
    (void)host;
    (void)dbName;
    return stored;
  }
};

class TResultsSettings {
 public:
  virtual ~TResultsSettings() = default;
  // The full names of the variables ticked when the window was last closed.
  virtual std::vector<std::string> selectedVariables() const = 0;
  virtual void saveSelectedVariables(const std::vector<std::string>& names) = 0;
  // Width, height and the width of the tree panel; 0 when never stored.
  virtual void windowSize(int& width, int& height, int& treeWidth) const = 0;
  virtual void saveWindowSize(int width, int height, int treeWidth) = 0;
};

}  // namespace vdn
