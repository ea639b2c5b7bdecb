/*
 * Turns a farm-system description into components of a simulation. importFarmSystem first reserves
 * the names of the simulation's default components, then sets the clock dates and adds, in order,
 * a manager, an output, the weather, one paddock per paddock object (each with child soil-water
 * and pasture components) and the stock. Last it appends a management script built from the
 * policy's stocking-rate, shearing and replacement rules. A per-run Run record carries the
 * registry, simulation, farm system, the report being built, the lower-cased names in use and the
 * script names that the paddock and stock steps fill in. The script step must therefore come after
 * them. Components are made through a replaceable factory, and the output database name is taken
 * from a replaceable clock.
 */
#include "farmsystem/sfimporter.h"

#include "core/compdescr.h"
#include "core/ddmlvalue.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/dynlib.h"
#include "core/modelreg.h"
#include "core/stddate.h"
#include "core/stdmath.h"
#include "core/textformat.h"
#include "farmsystem/gfarmsystem.h"
#include "farmsystem/gmanage.h"
#include "farmsystem/gpaddock.h"
#include "farmsystem/gpasture.h"
#include "farmsystem/greplace.h"
#include "farmsystem/gshearing.h"
#include "farmsystem/gsoil.h"
#include "farmsystem/gstock.h"
#include "farmsystem/gstockrate.h"
#include "farmsystem/gweather.h"
#include "farmsystem/params/woldpastpopn.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>

namespace vdn {

namespace {

// Milliseconds since the epoch by the system clock; this is the default clock behind the output
// database name.
std::int64_t systemMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Default factory: creates the component from the model's path under parent, passing two empty
// strings as the remaining arguments.
TDXLComponent* defaultFactory(TDXLSimulation& sim, const std::string& path, TDXLComponent* parent) {
  return sim.createComponent(path, parent, "", "");
}

// Only ASCII letters, digits and underscore count; each byte of a multi-byte UTF-8 character does
// not.
bool isNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Paths in the simulation are written with "/".
std::string slashed(std::string s) {
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// Only A–Z change, so name comparisons in addComponent ignore ASCII case only.
std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Doubles each apostrophe so the text can sit inside a single-quoted script string: "ram's"
// becomes "ram''s".
std::string doubledApostrophes(std::string_view s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// nullptr when rec is null or not a record; otherwise whatever getFieldByName gives.
TTypedValue* fieldOf(TTypedValue* rec, std::string_view name) {
  return rec && rec->isRecord() ? rec->getFieldByName(name) : nullptr;
}

// Nearest multiple of step, ties to even.
double roundToStep(double x, double step) { return std::nearbyint(x / step) * step; }

std::string dateText(TPackedDate d) { return dateToText(d); }

}  // namespace

// Replaces byte by byte and keeps the length: "Paddock 1" becomes "Paddock_1", and a two-byte
// UTF-8 character becomes "__". An empty name stays empty.
std::string safeName(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    if (!isNameChar(c)) c = '_';
  }
  return s;
}

// -------------------------------------------------------------------------------------------
// The management script

std::vector<std::string> managementScript(const TGFarmSystem& farmSystem,
                                          const TScriptNames& names,
                                          std::vector<std::string>& warnings) {
  // The result is empty when there is no management policy. Only the first rule of each kind under
  // the policy is read.
  std::vector<std::string> lines;
  const TSownfieldObject* policy = farmSystem.findFirstObjectOfType(ikManagementPolicy, false);
  if (!policy) return lines;
  // dynamic_cast gives null when the first object of that type is not of the expected class, and
  // the rule is then treated as absent.
  const auto* rate =
      dynamic_cast<const TGStockRate*>(policy->findFirstObjectOfType(ikStockingRateRule, false));
  const auto* shearing =
      dynamic_cast<const TGShearing*>(policy->findFirstObjectOfType(ikShearingRule, false));
  const auto* repl =
      dynamic_cast<const TGReplacement*>(policy->findFirstObjectOfType(ikReplacementRule, false));
  const std::string& S = names.stock;

  if (rate) {
    // One decimal place, so a peak stocking of 12.34 is written as 12.3.
    lines.push_back("define real stocking_rate = " + formatReal("2.1f", rate->PeakStocking()) +
                    "  ! animals/ha");
    lines.push_back(" ");
  }

  // Shearing needs both a day and a stock component; otherwise a warning replaces the script
  // lines.
  if (shearing) {
    if (shearing->ShearingDate() == 0) {
      warnings.push_back("The shearing rule has no shearing day; no shearing was scheduled.");
    } else if (S.empty()) {
      warnings.push_back("No stock component was made; the shearing rule was not carried over.");
    } else {
      lines.push_back("! Shearing");
      lines.push_back("each " + dateText(shearing->ShearingDate()));
      lines.push_back("   " + S + ".shear");
      lines.push_back(" ");
    }
  }

  // The buy line uses stocking_rate and the paddock and stock names, so each of these must exist.
  // Only the first failing condition is reported.
  if (!repl) return lines;
  std::string why;
  if (!rate) why = "there is no stocking rate rule";
  else if (names.paddocks.empty()) why = "no paddock component was made";
  else if (S.empty()) why = "no stock component was made";
  else if (repl->replaceDay(1) == 0) why = "the first replacement group has no replacement day";
  if (!why.empty()) {
    warnings.push_back("The replacement rule was not carried over: " + why + ".");
    return lines;
  }
  // Moved animals all go to the last paddock made, while the target area sums every paddock:
  // paddocks A and B give "stocking_rate * (A.area + B.area)".
  const std::string& P = names.paddocks.back();
  std::string area = "stocking_rate * " + P + ".area";
  if (names.paddocks.size() > 1) {
    area = "stocking_rate * (";
    for (std::size_t i = 0; i < names.paddocks.size(); ++i)
      area += (i ? " + " : "") + names.paddocks[i] + ".area";
    area += ")";
  }
  // The number to buy is the target head count less the current head count.
  const std::string noToBuy = "set no_to_buy = " + area + " - " + S + ".number_all";
  // The rule language ends a statement at these even inside quotes.
  const bool breedSafe = names.breed.find_first_of("!;}") == std::string::npos;
  // For an unusable breed name the buy lines are left out below, but the tag and move lines stay.
  if (!breedSafe)
    warnings.push_back("The breed name \"" + names.breed +
                       "\" cannot be written in the script; no stock is bought.");
  const std::string G = doubledApostrophes(names.breed);
  // Defaults stand in when group 1 lacks values: an empty sex gives "wethers", an age of 0 gives
  // 18 and a weight of 0 gives 55.
  std::string sex = lowerAscii(repl->replaceSex(1));
  if (sex.empty()) sex = "wethers";
  const int age = repl->replaceAge(1) > 0 ? repl->replaceAge(1) : 18;
  const double weight = repl->replaceWeight(1) > 0 ? repl->replaceWeight(1) : 55.0;
  // Example: stock "Sheep", breed "Merino", sex "ewes", age 18, weight 55 give "Sheep.buy
  // genotype='Merino', number=no_to_buy, sex='ewes', age=18, weight=55".
  const std::string buy = S + ".buy genotype='" + G + "', number=no_to_buy, sex='" + sex +
                          "', age=" + std::to_string(age) + ", weight=" + formatGeneral(weight);
  const std::string tag = S + ".tag group=i, value=i+1";
  const std::string move = S + ".move group=i, paddock='" + P + "'";

  // The variables are declared ahead of both the start block and the replacement block that use
  // them.
  lines.insert(lines.end(), {"define real no_to_buy", "define integer i", " "});
  lines.push_back("! Initialise the stocking");
  lines.push_back("on start {");
  // The start loop runs once per replacement group; each pass tags group i with value i+1 and
  // moves it to the last paddock.
  lines.push_back("   for i = 1 to " + std::to_string(repl->iReplaceGroups()) + " {");
  if (breedSafe) {
    lines.push_back("      " + noToBuy);
    lines.push_back("      " + buy);
  }
  lines.push_back("      " + tag);
  lines.push_back("      " + move);
  lines.push_back("   }");
  lines.push_back("}");

  lines.push_back("! Replacement");
  lines.push_back(" ");
  // The replacement block runs on group 1's replacement day.
  lines.push_back("each " + dateText(repl->replaceDay(1)));
  lines.push_back("{");
  lines.push_back("   for i = 1 to " + S + ".no_groups");
  // Sells a quarter of a group's numbers, e.g. 50 of 200 head, before topping up to the target.
  lines.push_back("   " + S + ".sell group=i, number=0.25*" + S + ".number[i]");
  lines.push_back(" ");
  if (breedSafe) {
    lines.push_back("   " + noToBuy);
    lines.push_back("   " + buy);
  }
  lines.push_back("   " + tag);
  lines.push_back("   " + move);
  lines.push_back("}");
  lines.push_back(" ");
  return lines;
}

// -------------------------------------------------------------------------------------------
// The importer

struct TSownfieldImporter::Run {
  // Per-import state: usedNames holds lower-cased names already given out, and names collects the
  // paddock, stock and breed names for the script.
  TModelRegistry& registry;
  TDXLSimulation& sim;
  TGFarmSystem& farmSystem;
  TImportReport report;
  std::vector<std::string> usedNames;
  TScriptNames names;
};

// The global pasture parameters are copied into the importer's own set, which addPastures matches
// species against.
TSownfieldImporter::TSownfieldImporter()
    : SpeciesParams(std::make_unique<TPastureParamSet>()),
      FFactory(defaultFactory),
      FClock(systemMillis) {
  SpeciesParams->CopyAll(globalPastureParams());
}

TSownfieldImporter::~TSownfieldImporter() = default;

// A null factory or clock puts the default back, so FFactory and FClock are never empty.
void TSownfieldImporter::setComponentFactory(TComponentFactory factory) {
  FFactory = factory ? std::move(factory) : TComponentFactory(defaultFactory);
}

void TSownfieldImporter::setClock(TImportClock clock) {
  FClock = clock ? std::move(clock) : TImportClock(systemMillis);
}

namespace {

// Copies each registered event's include flag and order onto the component's event of the same
// name; events the component lacks are skipped.
void applyEventOrder(TDXLComponent& comp, const TModelInfo& info) {
  for (const TModelEvent& ev : info.eventList) {
    if (TCompEvent* e = comp.getEventByName(ev.name)) {
      e->bIncSequence = ev.include;
      e->order = static_cast<std::uint32_t>(ev.order);
    }
  }
}

// Sets one init value; a missing init value or a failing assignment goes into the report.
template <typename Fn>
bool setInit(TImportReport& report, TDXLComponent& comp, const std::string& name, Fn&& fn) {
  // fn gets the init property; the result is true only when the property exists and fn throws no
  // std::exception.
  TCompProperty* p = comp.getInitByName(name);
  if (!p) {
    report.warnings.push_back("Component \"" + comp.Name() + "\" has no init value \"" + name +
                              "\"; it was not set.");
    return false;
  }
  try {
    fn(*p);
    return true;
  } catch (const std::exception& e) {
    report.warnings.push_back("Init value \"" + name + "\" of component \"" + comp.Name() +
                              "\" could not be set: " + e.what());
    return false;
  }
}

// Resizes to the vector's length and fills members 1-based.
void setReals(TTypedValue& v, const std::vector<double>& xs) {
  v.setElementCount(static_cast<int>(xs.size()));
  for (std::size_t i = 0; i < xs.size(); ++i)
    v.getMember(static_cast<int>(i) + 1)->setValue(xs[i]);
}

// Throws so that the enclosing setInit reports "could not be set: it has no field ...".
void setField(TTypedValue& rec, std::string_view name, double x) {
  TTypedValue* f = fieldOf(&rec, name);
  if (!f) throw std::runtime_error("it has no field \"" + std::string(name) + "\"");
  f->setValue(x);
}

void setField(TTypedValue& rec, std::string_view name, const std::string& s) {
  TTypedValue* f = fieldOf(&rec, name);
  if (!f) throw std::runtime_error("it has no field \"" + std::string(name) + "\"");
  f->setValue(s);
}

// Only non-empty paths are checked; with the error_code overload, a failing check returns false
// and so also gives a warning.
void warnMissingPath(TImportReport& report, const std::string& what, const std::string& path) {
  std::error_code ec;
  if (!path.empty() && !std::filesystem::exists(path, ec))
    report.warnings.push_back("The " + what + " \"" + path + "\" does not exist.");
}

}  // namespace

TDXLComponent* TSownfieldImporter::addComponent(Run& run, const std::string& dllName,
                                                const std::string& name, TDXLComponent* parent,
                                                TModelInfo*& info) {
  // The registry is searched by library file name. An unknown model or a failed factory call adds
  // the file name to skippedComponents and returns nullptr; info is set even when only the factory
  // fails.
  const std::string fileName = libraryFileName(dllName);
  info = run.registry.findModel(fileName);
  if (!info) {
    run.report.skippedComponents.push_back(fileName);
    return nullptr;
  }
  TDXLComponent* comp = FFactory(run.sim, info->Path, parent);
  if (!comp) {
    run.report.skippedComponents.push_back(fileName);
    return nullptr;
  }
  // Two objects of the same name would become one name in the engine.
  std::string unique = name;
  // The suffix always goes onto the original name: if "paddock" and "paddock_2" are taken,
  // "Paddock" becomes "Paddock_3". The check compares lower case, so "Paddock" clashes with
  // "paddock".
  for (int n = 2; std::find(run.usedNames.begin(), run.usedNames.end(), lowerAscii(unique)) !=
                  run.usedNames.end();
       ++n)
    unique = name + "_" + std::to_string(n);
  run.usedNames.push_back(lowerAscii(unique));
  comp->setName(unique);
  comp->setVersion(info->Version);
  return comp;
}

void TSownfieldImporter::importClock(Run& run) {
  // Relies on the "time server" component that installDefaultComponents adds.
  TDXLComponent* clock = run.sim.getCompByName("time server");
  if (!clock) {
    run.report.warnings.push_back("The simulation has no time server; its dates were not set.");
    return;
  }
  const std::pair<const char*, TPackedDate> dates[] = {{"start", run.farmSystem.Start()},
                                                       {"finish", run.farmSystem.Finish()}};
  // Each date is converted on its own, so an invalid start date is warned about while the finish
  // date is still set.
  for (const auto& [what, d] : dates) {
    try {
      const double t = packedToDateTime(d);
      if (std::string(what) == "start") run.sim.setStart(t);
      else run.sim.setFinish(t);
    } catch (const std::exception&) {
      run.report.warnings.push_back(std::string("The farm system's ") + what + " date \"" +
                                    dateToText(d) + "\" is not a valid date; it was not set.");
    }
  }
  // The clock's update_time event is included in the sequence with order 1.
  if (TCompEvent* e = clock->getEventByName("update_time")) {
    e->bIncSequence = true;
    e->order = 1;
  }
}

// The component is kept in FManager, which addManagementRules falls back on when no component is
// named "Manager".
TDXLComponent* TSownfieldImporter::addManager(Run& run) {
  TModelInfo* info = nullptr;
  TDXLComponent* comp = addComponent(run, "manager.dll", "Manager", nullptr, info);
  if (comp) applyEventOrder(*comp, *info);
  return comp;
}

void TSownfieldImporter::addOutput(Run& run) {
  TModelInfo* info = nullptr;
  TDXLComponent* comp = addComponent(run, "output.dll", "Output", nullptr, info);
  if (!comp) return;
  const std::int64_t ms = FClock();
  // Milliseconds within the current minute, kept non-negative even for a negative clock value.
  const std::int64_t msOfMinute = ((ms % 60000) + 60000) % 60000;
  // The seconds part is unpadded and the milliseconds are padded to three digits: 23 045 ms gives
  // "23045", so the database is "output23045.mdb", and 5 007 ms gives "5007".
  const std::string stamp = std::to_string(msOfMinute / 1000) + formatInteger("03d", msOfMinute % 1000);
  setInit(run.report, *comp, "dbname",
          [&](TTypedValue& v) { v.setValue("output" + stamp + ".mdb"); });
  applyEventOrder(*comp, *info);
}

void TSownfieldImporter::addWeather(Run& run) {
  // The weather is searched for throughout the farm system's tree (second argument true).
  auto* weather = dynamic_cast<TGWeather*>(run.farmSystem.findFirstObjectOfType(ikWeather, true));
  if (!weather) return;
  TModelInfo* info = nullptr;
  TDXLComponent* comp = addComponent(run, "weather.dll", safeName(weather->Name()), nullptr, info);
  if (!comp) return;
  TImportReport& r = run.report;
  auto setText = [&](const char* name, const std::string& s) {
    setInit(r, *comp, name, [&](TTypedValue& v) { v.setValue(s); });
  };
  // When isSILOLocality throws, the warning is recorded and the locality-set branch is used.
  bool silo = false;
  try {
    silo = weather->isSILOLocality();
  } catch (const std::exception& e) {
    r.warnings.push_back("The locality \"" + weather->Location() + "\" could not be read: " +
                         e.what());
  }
  if (silo) {
    setText("source", "silo");
    const std::string path = slashed(weather->SILOPath());
    if (path.empty())
      r.warnings.push_back("The SILO locality \"" + weather->Location() +
                           "\" names no weather file; the run will stop without one.");
    warnMissingPath(r, "SILO weather file", path);
    setText("filename", path);
    setInit(r, *comp, "elevation", [&](TTypedValue& v) { v.setValue(weather->Elevation()); });
    // -1 marks "no wind": a throwing call and a negative wind speed both leave the component's own
    // value, with a warning.
    double wind = -1;
    try {
      wind = weather->SILOWindSpeed();
    } catch (const std::exception&) {
    }
    if (wind < 0)
      r.warnings.push_back("The SILO locality \"" + weather->Location() +
                           "\" has no wind speed; the weather component's own is used.");
    else
      setInit(r, *comp, "wind", [&](TTypedValue& v) { v.setValue(wind); });
  } else {
    // Locality-set branch: the set file, locality name, weather folder and database are each
    // passed on, and each path is checked for existence first.
    setText("source", "locality_set");
    const std::string set = slashed(weather->LocSetFile());
    warnMissingPath(r, "locality set", set);
    setText("filename", set);
    setText("locality", weather->Location());
    const std::string aux = slashed(weather->AuxWeatherPath());
    warnMissingPath(r, "weather folder", aux);
    setText("weatherpath", aux);
    const std::string db = slashed(weather->WeatherDB());
    warnMissingPath(r, "weather database", db);
    setText("weather_db", db);
  }
  applyEventOrder(*comp, *info);
}

TDXLComponent* TSownfieldImporter::addPaddocks(Run& run) {
  // Only direct children of the first property object are taken, and only those that are TGPaddock
  // with item type ikPaddock. The result is the last paddock component made, or nullptr.
  const TSownfieldObject* property = run.farmSystem.findFirstObjectOfType(ikProperty, false);
  if (!property) return nullptr;
  TDXLComponent* last = nullptr;
  // Steepness codes 0–4 index this table, so code 2 gives 15; any other code gives slope 0.
  static const double SLOPES[] = {0, 10, 15, 20, 40};
  for (int i = 0; i < property->childCount(); ++i) {
    auto* paddock = dynamic_cast<TGPaddock*>(property->getChildComponent(i));
    if (!paddock || paddock->ItemType() != ikPaddock) continue;
    TModelInfo* info = nullptr;
    TDXLComponent* comp = addComponent(run, "paddock.dll", safeName(paddock->Name()), nullptr, info);
    if (!comp) continue;
    const int code = paddock->SteepCode();
    const double slope = code >= 0 && code <= 4 ? SLOPES[code] : 0;
    setInit(run.report, *comp, "allocator", [](TTypedValue& v) { v.setValue(1); });
    setInit(run.report, *comp, "area", [&](TTypedValue& v) { v.setValue(paddock->Area()); });
    setInit(run.report, *comp, "slope", [&](TTypedValue& v) { v.setValue(slope); });
    applyEventOrder(*comp, *info);
    // The name is recorded after uniquing, so the script refers to the component's actual name.
    run.names.paddocks.push_back(comp->Name());
    addSoilWater(run, *paddock, comp);
    addPastures(run, *paddock, comp);
    last = comp;
  }
  return last;
}

void TSownfieldImporter::addSoilWater(Run& run, const TSownfieldObject& paddock,
                                      TDXLComponent* paddockComp) {
  const auto* soil = dynamic_cast<const TGSoil*>(paddock.findFirstObjectOfType(ikSoil, false));
  if (!soil) return;
  TModelInfo* info = nullptr;
  TDXLComponent* comp = addComponent(run, "soilwater.dll", safeName(soil->Name()), paddockComp, info);
  if (!comp) return;
  TImportReport& r = run.report;

  // Thicknesses come from successive depths: depths 100, 300, 600 give 100, 200, 300. Zero layers,
  // or a depth that does not increase, stop the loop.
  const int nLayers = soil->LayerCount();
  std::vector<double> thickness;
  bool increasing = nLayers > 0;
  for (int i = 1; i <= nLayers && increasing; ++i) {
    const double t = soil->layerDepth(i) - (i > 1 ? soil->layerDepth(i - 1) : 0.0);
    if (!(t > 0)) increasing = false;
    thickness.push_back(t);
  }
  // Without valid thicknesses no layers, horizons, params or sw are set, but evaporation and
  // albedo below still are.
  if (!increasing) {
    r.warnings.push_back("The layer depths of soil \"" + soil->Name() +
                         "\" do not increase; the soil water component \"" + comp->Name() +
                         "\" keeps its own values.");
  } else {
    setInit(r, *comp, "layers", [&](TTypedValue& v) { setReals(v, thickness); });
    std::vector<double> horizons;
    for (int i = 1; i <= nLayers; ++i)
      horizons.push_back(static_cast<double>(
          TSownfieldObject::getIntValue(soil->getLayerHorizon(i), std::min(i, soil->HorizonCount()))));
    setInit(r, *comp, "horizons", [&](TTypedValue& v) {
      v.setElementCount(nLayers);
      for (int i = 1; i <= nLayers; ++i)
        v.getMember(i)->setValue(static_cast<std::int64_t>(horizons[i - 1]));
    });
    // The params property is flagged as read and as an init value before it is written.
    if (TCompProperty* p = comp->getPropertyByName("params")) {
      p->bRead = true;
      p->bInit = true;
    }
    setInit(r, *comp, "params", [&](TTypedValue& v) {
      const int nh = soil->HorizonCount();
      v.setElementCount(nh);
      for (int h = 1; h <= nh; ++h) {
        TTypedValue& e = *v.getMember(h);
        const double bd = soil->horizonBD(h);
        setField(e, "bd", bd);
        // Saturation derived from bulk density and rounded to 0.001: bd 1.3 gives (1 − 1.3/2.65) ×
        // 0.93 ≈ 0.4738, stored as 0.474.
        setField(e, "sat", roundToStep((1.0 - bd / 2.65) * 0.93, 0.001));
        setField(e, "shc", soil->horizonSHC(h));
        setField(e, "dul", soil->horizonDUL(h));
        setField(e, "ll15", soil->horizonLL15(h));
        setField(e, "sand", soil->horizonSand(h));
        setField(e, "clay", soil->horizonClay(h));
      }
    });
    setInit(r, *comp, "sw", [&](TTypedValue& v) {
      v.setElementCount(nLayers);
      for (int i = 1; i <= nLayers; ++i) {
        v.getMember(i)->setValue(soil->initialSW(i));
        // Each layer's initial water is given in mm/mm.
        v.getMember(i)->setUnits("mm/mm");
      }
    });
  }
  setInit(r, *comp, "evap_alpha", [&](TTypedValue& v) { v.setValue(soil->SoilEvaporation()); });
  setInit(r, *comp, "soil_albedo", [&](TTypedValue& v) { v.setValue(soil->SoilAlbedo()); });
  applyEventOrder(*comp, *info);
}

void TSownfieldImporter::setDeadSpecificArea(TTypedValue& cohort) const {
  TTypedValue* herbage = fieldOf(&cohort, "herbage");
  // Only the first two herbage members are set, and none when the cohort has no herbage array.
  if (!herbage || !herbage->isArray()) return;
  for (int p = 1; p <= 2 && p <= herbage->memberCount(); ++p) {
    // 0.01 is kept when no species parameters matched or K[3] equals -10.
    float a = 0.01f;
    if (CurrParams) {
      const auto& K = CurrParams->LightK;
      if (K[3] != -10.0f) {
        const float r = ramp(10.0f, 0.0f, K[5]);
        a = (K[4] + r * (1.0f - K[4])) * (K[3] + 20.0f) * K[p] / (K[3] + 10.0f);
      }
    }
    // Scaled by 10000 and rounded to the nearest multiple of 5: a = 0.01234 gives 123.4, then 125.
    // All twelve spec_area entries take that value.
    const double v = std::nearbyint(static_cast<double>(a * 10000.0f / 5.0f)) * 5.0;
    TTypedValue* area = fieldOf(herbage->getMember(p), "spec_area");
    if (!area) continue;
    area->setElementCount(12);
    for (int k = 1; k <= 12; ++k) area->getMember(k)->setValue(v);
  }
}

void TSownfieldImporter::addPastures(Run& run, const TSownfieldObject& paddock,
                                     TDXLComponent* paddockComp) {
  // Reset so that a paddock without a pasture, or a species without a match, never uses the
  // previous paddock's parameters.
  CurrParams = nullptr;
  auto* pasture = dynamic_cast<TGPasture*>(paddock.findFirstObjectOfType(ikPasture, false));
  if (!pasture) {
    run.report.warnings.push_back("Paddock \"" + paddock.Name() + "\" holds no pasture.");
    return;
  }
  const auto* pdk = dynamic_cast<const TGPaddock*>(&paddock);
  TImportReport& r = run.report;
  // One pasture component per population, named after its species; a repeated species gets a
  // numbered suffix from addComponent.
  for (int i = 1; i <= pasture->iPopnCount(); ++i) {
    TModelInfo* info = nullptr;
    const std::string species = pasture->popnSpecies(i);
    TDXLComponent* comp = addComponent(run, "pasture.dll", safeName(species), paddockComp, info);
    if (!comp) continue;
    setInit(r, *comp, "species", [&](TTypedValue& v) { v.setValue(species); });
    // Set before the dry cohorts are copied, since setDeadSpecificArea reads CurrParams.
    CurrParams = SpeciesParams->Match(species);
    // Fertility is 0 when the paddock object is not a TGPaddock.
    setInit(r, *comp, "fertility",
            [&](TTypedValue& v) { v.setValue(pdk ? pdk->Fertility() : 0.0); });
    setInit(r, *comp, "max_rtdep", [&](TTypedValue& v) { v.setValue(pasture->popnMaxRootDepth(i)); });
    setInit(r, *comp, "lagged_day_t", [](TTypedValue& v) { v.setValue(-999.9); });
    setInit(r, *comp, "phenology", [&](TTypedValue& v) { v.setValue(pasture->popnPhenology(i)); });
    setInit(r, *comp, "flower_time",
            [&](TTypedValue& v) { v.setValue(pasture->popnFlowerTime(i)); });
    setInit(r, *comp, "extinct_coeff", [&](TTypedValue& v) {
      setReals(v, {pasture->popnExtinctCoeff(i, 1), pasture->popnExtinctCoeff(i, 2),
                   pasture->popnExtinctCoeff(i, 3)});
    });

    pasture->setPopnMaxRootDepth(i, pasture->popnMaxRootDepth(i));
    unsigned char stage = 0;
    float progress = 0;
    decodeStageCode(static_cast<float>(pasture->popnPhenology(i)), stage, progress);
    TTypedValue* green = pasture->getPopnField(i, "green");
    // For stage codes 3–6 every green cohort with a status is marked senescing in the farm
    // system's own pasture, not only in the copy.
    if (green && stage >= 3 && stage <= 6) {
      for (int c = 1; c <= green->memberCount(); ++c) {
        TTypedValue* status = fieldOf(green->getMember(c), "status");
        if (status && !status->asString().empty()) status->setValue("senescing");
      }
    }
    if (green) {
      // The copy drops cohorts with no or empty status. It walks backwards so that deleting one
      // does not shift members still to be visited.
      TDDMLValue copy(*green);
      for (int c = copy.memberCount(); c >= 1; --c) {
        TTypedValue* status = fieldOf(copy.getMember(c), "status");
        if (!status || status->asString().empty()) copy.deleteElement(c);
      }
      setInit(r, *comp, "green", [&](TTypedValue& v) { v.setValue(copy); });
    }
    if (TTypedValue* dry = pasture->getPopnField(i, "dry")) {
      TDDMLValue copy(*dry);
      // The dry cohorts are copied before their specific area is set, so the farm system's pasture
      // is left unchanged.
      for (int c = 1; c <= copy.memberCount(); ++c) setDeadSpecificArea(*copy.getMember(c));
      setInit(r, *comp, "dry", [&](TTypedValue& v) { v.setValue(copy); });
    }
    if (TTypedValue* seeds = pasture->getPopnField(i, "seeds"))
      setInit(r, *comp, "seeds", [&](TTypedValue& v) { v.setValue(*seeds); });
    setInit(r, *comp, "seed_dorm_time",
            [&](TTypedValue& v) { v.setValue(pasture->popnSeedDormTime(i)); });
    setInit(r, *comp, "germ_index", [&](TTypedValue& v) { v.setValue(pasture->popnGermIndex(i)); });
    applyEventOrder(*comp, *info);
  }
}

TDXLComponent* TSownfieldImporter::addStock(Run& run) {
  // An ungrazed enterprise gets no stock component, and so no shearing or replacement script.
  if (run.farmSystem.EntClass() == entUngrazed) return nullptr;
  const auto* stock =
      dynamic_cast<const TGStock*>(run.farmSystem.findFirstObjectOfType(ikLivestock, true));
  if (!stock) return nullptr;
  TModelInfo* info = nullptr;
  TDXLComponent* comp = addComponent(run, "stock.dll", safeName(stock->Name()), nullptr, info);
  if (!comp) return nullptr;
  const bool female = stock->IsFemale();
  setInit(run.report, *comp, "genotypes", [&](TTypedValue& v) {
    // A female flock gets a second genotype from the male breed and SRW; the death rates and
    // fleece values are the same for both.
    v.setElementCount(female ? 2 : 1);
    for (int g = 1; g <= v.memberCount(); ++g) {
      TTypedValue& e = *v.getMember(g);
      setField(e, "name", g == 1 ? stock->Breed() : stock->MaleBreed());
      setField(e, "srw", g == 1 ? stock->SRW() : stock->MaleSRW());
      setField(e, "death_rate", stock->AdultDeathRate());
      setField(e, "wnr_death_rate", stock->WeanerDeathRate());
      setField(e, "max_fibre_diam", stock->MaxFibreDia());
      setField(e, "fleece_yield", stock->FleeceYield());
    }
  });
  applyEventOrder(*comp, *info);
  // The names are recorded for the management script only once the stock component exists.
  run.names.stock = comp->Name();
  run.names.breed = stock->Breed();
  return comp;
}

void TSownfieldImporter::addManagementRules(Run& run) {
  // Looks up "Manager" by name first; when uniquing renamed the manager, the one kept in FManager
  // is used.
  TDXLComponent* manager = run.sim.getCompByName("Manager");
  if (!manager) manager = FManager;
  if (!manager) return;
  std::vector<std::string> lines = managementScript(run.farmSystem, run.names, run.report.warnings);
  if (lines.empty()) return;
  setInit(run.report, *manager, "rules", [&](TTypedValue& v) {
    // Script lines are appended after the existing rules: 3 existing rules and 10 lines give
    // members 4 to 13.
    const int old = v.memberCount();
    v.setElementCount(old + static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i)
      v.getMember(old + static_cast<int>(i) + 1)->setValue(lines[i]);
  });
}

void TSownfieldImporter::noteNotCarriedOver(Run& run) {
  TImportReport& r = run.report;
  if (const TSownfieldObject* policy =
          run.farmSystem.findFirstObjectOfType(ikManagementPolicy, false)) {
    // Indexed by item type. The first rule of each scripted kind counts as carried over even when
    // the script skipped it with a warning; every other rule is listed.
    bool firstSeen[30] = {};
    for (int i = 0; i < policy->childCount(); ++i) {
      const TSownfieldObject* rule = policy->getChildComponent(i);
      const int t = rule->ItemType();
      const bool scripted =
          t == ikStockingRateRule || t == ikShearingRule || t == ikReplacementRule;
      if (scripted && !firstSeen[t]) {
        firstSeen[t] = true;
        continue;
      }
      r.notCarriedOver.push_back(itemTypeName(t) + " \"" + rule->Name() + "\"");
    }
  }
  std::vector<TSownfieldObject*> found;
  // Every cost and price object found is listed as not carried over.
  for (int t : {ikCosts, ikPrices}) {
    found.clear();
    for (TSownfieldObject* o : run.farmSystem.findAllChildObjectsOfType(t, found))
      r.notCarriedOver.push_back(itemTypeName(t) + " \"" + o->Name() + "\"");
  }
  // The first weather object's CO2 coefficients have no counterpart and are noted.
  if (auto* w = dynamic_cast<TGWeather*>(run.farmSystem.findFirstObjectOfType(ikWeather, true)))
    if (w->CO2CoeffCount() > 0)
      r.notCarriedOver.push_back("CO2 trajectory of weather \"" + w->Name() + "\"");
}

TImportReport TSownfieldImporter::importFarmSystem(TModelRegistry& registry, TDXLSimulation& sim,
                                                   TGFarmSystem& farmSystem) {
  Run run{registry, sim, farmSystem, {}, {}, {}};
  // The registry's models are loaded before any lookup by addComponent.
  registry.getAllModels();
  sim.setName(farmSystem.Name());
  // The default components are installed first and their names reserved, so imported components
  // cannot take them.
  sim.installDefaultComponents();
  for (int i = 0; i < sim.compCount(); ++i)
    if (TDXLComponent* c = sim.getComp(i)) run.usedNames.push_back(lowerAscii(c->Name()));
  importClock(run);
  // Order matters: addManagementRules needs FManager and the names gathered by addPaddocks and
  // addStock.
  FManager = addManager(run);
  addOutput(run);
  addWeather(run);
  addPaddocks(run);
  addStock(run);
  addManagementRules(run);
  noteNotCarriedOver(run);
  run.report.done = true;
  return std::move(run.report);
}

TDXLSimulation& TSownfieldImporter::importFromSownfield(TModelRegistry& registry,
                                                        TDXLSimulation& sim,
                                                        const std::string& filename,
                                                        TFarmSystemChooser& chooser,
                                                        TImportReport* report) {
  TImportReport r;
  TGFarmSystem* chosen = nullptr;
  std::vector<std::string> loadWarnings;
  // cancelled is set when the chooser declines or gives no farm system; load warnings go ahead of
  // the import warnings in both cases.
  if (!chooser.choose(filename, chosen, loadWarnings) || !chosen) {
    r.cancelled = true;
  } else {
    r = importFarmSystem(registry, sim, *chosen);
  }
  r.warnings.insert(r.warnings.begin(), loadWarnings.begin(), loadWarnings.end());
  // The report is optional; the simulation is returned whether or not the import ran.
  if (report) *report = std::move(r);
  return sim;
}

}  // namespace vdn
