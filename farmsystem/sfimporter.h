// Turns one farm system of a farm-system library into a simulation: the clock, the management,
// output, weather, paddock, soil-water, pasture and stock components with their init values,
// and a management script for the stocking, shearing and replacement rules.
//
// Nothing of the component libraries runs here beyond reading their descriptions; whatever
// cannot be carried over is listed in the report rather than dropped silently.
#pragma once

#include "farmsystem/params/woldpastprm.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TDXLComponent;
class TDXLSimulation;
class TGFarmSystem;
class TModelInfo;
class TModelRegistry;
class TSownfieldObject;
class TTypedValue;

struct TImportReport {
  bool done = false;       // a farm system was imported
  bool cancelled = false;  // the user closed the chooser without one
  std::vector<std::string> warnings;
  // Library file names ("stock.so") that are not registered, so their components were not made.
  std::vector<std::string> skippedComponents;
  // Parts of the farm system the simulation does not hold (other rules, costs, prices, CO2).
  std::vector<std::string> notCarriedOver;
};

// Picks a farm system from a library file. The chooser owns the loaded library; the result
// stays valid until the next call or the chooser's end. False when the user cancelled.
class TFarmSystemChooser {
 public:
  virtual ~TFarmSystemChooser() = default;
  virtual bool choose(const std::string& filename, TGFarmSystem*& chosen,
                      std::vector<std::string>& loadWarnings) = 0;
};

// Makes the proxy of a library under a parent and adds it to the simulation.
using TComponentFactory = std::function<TDXLComponent*(TDXLSimulation& sim,
                                                       const std::string& libraryPath,
                                                       TDXLComponent* parent)>;
// Milliseconds since 1 Jan 1970: the output database is named by its seconds and milliseconds.
using TImportClock = std::function<std::int64_t()>;

// Every ".", ":", "[", "]", blank and "-" becomes "_", then every other character outside
// [A-Za-z0-9_] as well: the rule language and the engine read these as names.
std::string safeName(std::string_view name);

// What the management script names; empty names mean the component was not made.
struct TScriptNames {
  std::vector<std::string> paddocks;  // every paddock component, in order; the last is P
  std::string stock;                  // S
  std::string breed;                  // G, the first genotype's name
};

// The script lines for the farm system's management policy (empty without one).
std::vector<std::string> managementScript(const TGFarmSystem& farmSystem,
                                          const TScriptNames& names,
                                          std::vector<std::string>& warnings);

class TSownfieldImporter {
 public:
  TSownfieldImporter();
  ~TSownfieldImporter();
  TSownfieldImporter(const TSownfieldImporter&) = delete;
  TSownfieldImporter& operator=(const TSownfieldImporter&) = delete;

  void setComponentFactory(TComponentFactory factory);
  void setClock(TImportClock clock);

  // Fills the simulation from the farm system. The pasture objects of the farm system are
  // updated as well (root depths, senescing cohorts).
  TImportReport importFarmSystem(TModelRegistry& registry, TDXLSimulation& sim,
                                 TGFarmSystem& farmSystem);
  // Lets the chooser pick a farm system of the file and imports it; a cancelled choice leaves
  // the simulation as it was. Returns the simulation.
  TDXLSimulation& importFromSownfield(TModelRegistry& registry, TDXLSimulation& sim,
                                      const std::string& filename, TFarmSystemChooser& chooser,
                                      TImportReport* report = nullptr);

  // The management component of the last import; owned by the simulation.
  TDXLComponent* manager() const { return FManager; }

 private:
  struct Run;
  TDXLComponent* addComponent(Run& run, const std::string& dllName, const std::string& name,
                              TDXLComponent* parent, TModelInfo*& info);
  void importClock(Run& run);
  TDXLComponent* addManager(Run& run);
  void addOutput(Run& run);
  void addWeather(Run& run);
  TDXLComponent* addPaddocks(Run& run);
  void addSoilWater(Run& run, const TSownfieldObject& paddock, TDXLComponent* paddockComp);
  void addPastures(Run& run, const TSownfieldObject& paddock, TDXLComponent* paddockComp);
  TDXLComponent* addStock(Run& run);
  void addManagementRules(Run& run);
  void noteNotCarriedOver(Run& run);
  void setDeadSpecificArea(TTypedValue& cohort) const;

  TDXLComponent* FManager = nullptr;
  std::unique_ptr<TPastureParamSet> SpeciesParams;
  TPastureParamSet* CurrParams = nullptr;
  TComponentFactory FFactory;
  TImportClock FClock;
};

}  // namespace vdn
