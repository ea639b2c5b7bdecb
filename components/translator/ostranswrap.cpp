/*
 * Translates between the simulation and its child components: the constructor registers the fixed
 * properties, drivers and events, Initialise stage 2 asks every child for its events, and
 * processEntityInfo turns each answer into an encoded/plain event pair, a soil-water,
 * soil-nitrogen or plant registration, or a variable-map driver. Property reads and subscribed
 * events run internal event automatons whose state 1 requests drivers and whose later state builds
 * the result from them. assignDriver files each driver value into the layer arrays kept here and
 * into PlantProxy or SoilNProxy. FOstraVersion, set to 7 once a child shows the newer event names,
 * picks entity names, types and formulas, so it must be settled before a plant or soil-nitrogen
 * child is registered. FEventID hands out the ids of pair and residue events.
 */
#include "components/translator/ostranswrap.h"

#include "components/translator/translate_variant.h"
#include "core/stdstrng.h"
#include "core/typeval.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <cmath>

namespace vdn {

namespace {

const char* const TRANSLATOR_TYPE = "Translator";
const char* const TRANSLATOR_VERSION = "1.2";
const char* const TRANSLATOR_AUTHOR = "Halvo Tarvell";

// Each element maps one property owned by this component (name and DDML type text) to the name of
// the source it is read from.
const char* const VARIABLE_MAP_TYPE =
    "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/><field name=\"type_ddml\" "
    "kind=\"string\"/>"
    "<field name=\"source\" kind=\"string\"/></element></type>";
const char* const PSD_TYPE =
    "<type><field name=\"sand\" kind=\"double\" array=\"T\" unit=\"g/g\"/>"
    "<field name=\"clay\" kind=\"double\" array=\"T\" unit=\"g/g\"/></type>";
const char* const HARVEST_TYPE =
    "<type><field name=\"cut_height\" kind=\"double\" unit=\"mm\"/></type>";
const char* const NO_PARAMS = "<type/>";

// Index 0 is empty so that parts are numbered from 1. registerPlant uses only entries 2 to 6 (leaf
// to oil), so no root pools are read.
const char* const PART_NAMES[] = {"", "root", "leaf", "stem", "pod", "meal", "oil"};
// Pool names of the older children, numbered 1 to 3 like the pools loop in registerPlant. POOLS7
// is the same list for generation 7, where the second pool has a different name.
const char* const POOLS5[] = {"", "green", "senesced", "dead"};
const char* const POOLS7[] = {"", "green", "senescing", "senesced"};

const TTypedValue& field(const TTypedValue& record, const char* name) {
  return requireField(record, name);
}

}  // namespace

// Delegates so that a component that derives from this one can give its own type, version and
// author.
TTranslatorInstance::TTranslatorInstance(void* pWrap)
    : TTranslatorInstance(pWrap, TRANSLATOR_TYPE, TRANSLATOR_VERSION, TRANSLATOR_AUTHOR) {}

// The two value holders are built once and reused: FWaterUptakes carries the soil water change,
// and FPhenoReset carries a stage reset.
TTranslatorInstance::TTranslatorInstance(void* pWrap, std::string sType, std::string sVersion,
                                         std::string sAuthor)
    : TCropwellSoilInstance(pWrap, std::move(sType), std::move(sVersion), std::move(sAuthor)),
      FWaterUptakes(
          std::make_unique<TDDMLValue>("<type kind=\"single\" array=\"T\" unit=\"mm\"/>", "")),
      FPhenoReset(std::make_unique<TDDMLValue>("<type kind=\"single\"/>", "")),
      SoilNProxy(std::make_unique<TSoilNTranslator>()),
      PlantProxy(std::make_unique<TPlantTranslator>()) {
  // The fixed entities are registered here, before any child is known. The child-dependent ones
  // are added later from processEntityInfo.
  setSystem(true);
  registerFixed();
}

// Builds a linear automaton. State s moves to s+1 on 0 (the last state ends instead), and to the
// end on -1. The value given to defineEventState is 0 for state 1 of a multi-state automaton, or
// for every state when waitBoth is set, and 1 otherwise. So (2,false) gives 0 then 1, (2,true)
// gives 0 then 0, and (1,false) gives 1.
void TTranslatorInstance::defineAutomaton(int eventID, int states, bool waitBoth) {
  for (int s = 1; s <= states; ++s) {
    const bool last = s == states;
    defineEventState(eventID, s, (s == 1 && states > 1) || waitBoth ? 0 : 1);
    defineEventTransition(eventID, s, 0, last ? -1 : s + 1);
    defineEventTransition(eventID, s, -1, -1);
  }
}

// The init properties accept settings before the children are known; the soil drivers and the
// three automaton events do not depend on any child.
void TTranslatorInstance::registerFixed() {
  addProperty("variable_map", P_VARIABLE_MAP, false, false, true, "", false, VARIABLE_MAP_TYPE,
              "Each member denotes a property to be owned by the module", "");
  addProperty("psd", P_PSD, false, false, true, "", false, PSD_TYPE,
              "Soil particle size distribution", "");
  addProperty("excrete_params", P_EXCRETE_PARAMS, false, false, true, "", true, "single",
              "Excretia parameters",
              "This array has three elements: 1. Proportion of excreta lost to 'camps' (default = "
              "0.30), 2. Proportion "
              "of urine inputs volatilized as ammonia (default = 0.25), 3. Incorporation rate of "
              "faeces on the soil "
              "surface (units d^-1; default = 0.035)");
  addProperty("plant_type", P_PLANT_TYPE, false, false, true, "", false, "string",
              "Kind of a child Ostra-Plant module", "");
  addProperty("forage_params", P_FORAGE_PARAMS, false, false, true, "", false, "string", "", "");
  addProperty(
      "kno3", P_KNO3, false, false, true, "kg/mg/d", false, "single",
      "Rate parameter for nitrate-N uptake",
      "If set to zero, the mass flow/diffusion N uptake model will be used. Default is 0.0.");
  addProperty("knh4", P_KNH4, false, false, true, "kg/mg/d", false, "single",
              "Rate parameter for ammonium-N uptake", "Default is 0.0");
  addProperty("start_nstress", P_START_NSTRESS, false, false, true, "-", false, "single",
              "Phenological stage before which N uptake is maximal", "Default is 4.3");
  // Only start_nstress gets a registered default. kno3 and knh4 take whatever the plant helper
  // already holds when they are never set.
  setPropertyDefault(P_START_NSTRESS, 4.3);

  struct Soil {
    const char* name;
    int id;
    const char* unit;
    const char* descr;
  } const soil[] = {
      {"dlayer", D_DLAYER, "mm",
       "Depths of each soil layer (first layer is the surface soil layer)."},
      {"bd", D_BD, "Mg/m^3", "Dry soil bulk density of each soil layer"},
      {"dul", D_DUL, "m^3/m^3", "Water content at the drained upper limit in each soil layer"},
      {"ll15", D_LL15, "m^3/m^3", "Water content at the wilting point in each soil layer"},
      {"sw", D_SW, "m^3/m^3", "Soil moisture content in each soil layer"},
  };
  for (const Soil& s : soil) addDriver(s.name, s.id, 1, 1, s.unit, true, "single", s.descr, "", 0);

  addEvent("on_getsource", E_GETSOURCE, ekPublishedEvent, NO_PARAMS, "", "", 0);
  // Both states get 0. The lookup started in state 1 must be answered through processEntityInfo
  // before state 2 requests the driver.
  defineAutomaton(E_GETSOURCE, 2, true);
  addEvent("do_plant_uptakes", E_PLANT_UPTAKES, ekSubscribedEvent, NO_PARAMS,
           "Used when translating an Ostra-Plant component",
           "When translating an Ostra-Plant module: Acquires the rate of water uptake from a "
           "resource-allocator "
           "component and computes the rates of nitrogen uptake",
           0);
  defineAutomaton(E_PLANT_UPTAKES, 2, false);
  addEvent("translate_uptakes", E_TRANSLATE_UPTAKES, ekSubscribedEvent, NO_PARAMS, "", "", 0);
  defineAutomaton(E_TRANSLATE_UPTAKES, 2, false);
}

// ---------------------------------------------------------------------------------------------
// Initialisation

void TTranslatorInstance::initProperty(int propertyID, TTypedValue& value) {
  switch (propertyID) {
    // Each call replaces the map. Entry i gets the id FIRST_MAP_ID + i for both its property and
    // its driver, so assignDriver can get back to the entry with driverID - FIRST_MAP_ID - 1. For
    // example, element 2 is stored at index 1.
    case P_VARIABLE_MAP: {
      FVariableMap.clear();
      for (int i = 1; i <= value.Count(); ++i) {
        const TTypedValue& e = requireElement(value, i);
        const std::string name = field(e, "name").asString();
        const std::string type = field(e, "type_ddml").asString();
        // A nameless element is refused here, before any property is added for it.
        if (name.empty())
          throw TranslatorError("Translator: variable_map element " + std::to_string(i) +
                                " has no name");
        const int id = FIRST_MAP_ID + i;
        // A type text that is no type would only show later, as a source "incompatible" with it.
        const TXMLParser parsed(type);
        if (!parsed.parseOK() || parsed.rootNode().name() != std::string("type"))
          throw TranslatorError(
              "Translator: the type_ddml of variable_map element " + std::to_string(i) + " (" +
              name + ") does not parse as a type: " +
              (parsed.parseOK() ? "its element is <" + std::string(parsed.rootNode().name()) + ">"
                                : parsed.parseError()));
        try {
          // Errors from addProperty are rethrown with the element's index and name, so the setting
          // can be found in the input.
          addProperty(name, id, true, false, false, "", false, type, "", "");
        } catch (const std::exception& ex) {
          throw TranslatorError("Translator: variable_map element " + std::to_string(i) + " (" +
                                name + ") has a bad type_ddml: " + ex.what());
        }
        // The entry starts unresolved. Its source is looked up only when the property is first
        // read.
        FVariableMap.push_back({id, field(e, "source").asString(), id, false});
      }
      break;
    }
    // Sand and clay may have different lengths. The layer count is the longer of the two, and each
    // array is padded by repeating its last given layer.
    case P_PSD: {
      const TTypedValue& sand = field(value, "sand");
      const TTypedValue& clay = field(value, "clay");
      const int ns = sand.Count(), nc = clay.Count();
      if (ns > MAX_SOIL_LAYERS || nc > MAX_SOIL_LAYERS)
        throw TranslatorError("Translator: psd has " + std::to_string(std::max(ns, nc)) +
                              " layers; at most " + std::to_string(MAX_SOIL_LAYERS) +
                              " are allowed");
      setLayerCount(std::max(ns, nc));
      // For example, sand given for 3 layers fills layers 4 and up with the layer 3 value. An
      // array with no layers is only cleared.
      auto fill = [](const TTypedValue& v, int n, LayerArray& out) {
        out.clear();
        for (int i = 1; i <= MAX_SOIL_LAYERS; ++i)
          if (n > 0) out[i] = v.getMember(std::min(i, n))->asSingle();
      };
      fill(sand, ns, FSandPropn);
      fill(clay, nc, FClayPropn);
      // Silt is whatever sand and clay leave over. For example, sand 0.4 and clay 0.25 give silt
      // 0.35 in that layer.
      for (int i = 1; i <= MAX_SOIL_LAYERS; ++i)
        FSiltPropn[i] = 1.0f - FSandPropn[i] - FClayPropn[i];
      break;
    }
    // Up to three parameters are read, and unread ones stay 0. n tells the soil-nitrogen helper
    // how many were actually given.
    case P_EXCRETE_PARAMS: {
      float k[3] = {};
      const int n = std::min(3, value.Count());
      for (int i = 1; i <= n; ++i) k[i - 1] = value.getMember(i)->asSingle();
      SoilNProxy->setExcreteParams(k, n);
      break;
    }
    case P_PLANT_TYPE:
      PlantProxy->sPlantKind = value.asString();
      break;
    case P_FORAGE_PARAMS:
      FForageParamSet = value.asString();
      break;
    // Negative rates are clamped to 0.
    case P_KNO3:
      PlantProxy->fNutrientK[0] = std::max(0.0f, value.asSingle());
      break;
    case P_KNH4:
      PlantProxy->fNutrientK[1] = std::max(0.0f, value.asSingle());
      break;
    case P_START_NSTRESS:
      PlantProxy->FNStressEnd = std::max(0.0f, value.asSingle());
      break;
    default:
      throw TranslatorError("Invalid ID code in initProperty");
  }
}

// Only stage 2 does work. For each child, in order until getChildName returns an empty name, both
// its subscribed and published events are queried. The answers arrive through processEntityInfo.
void TTranslatorInstance::Initialise(int iStage) {
  if (iStage != 2) return;
  for (int i = 0;; ++i) {
    const std::string child = getChildName(i);
    if (child.empty()) break;
    sendQueryInfo(child + ".*", ekSubscribedEvent, 0);
    sendQueryInfo(child + ".*", ekPublishedEvent, 0);
  }
}

// ---------------------------------------------------------------------------------------------
// Children

void TTranslatorInstance::processEntityInfo(const std::string& reqName,
                                            const std::string& returnName, uint32_t ownerID,
                                            uint32_t entityID, int kind, const std::string& DDML) {
  // The base class sees every answer first. Everything below only adds registrations on top of it.
  TCropwellSoilInstance::processEntityInfo(reqName, returnName, ownerID, entityID, kind, DDML);
  const std::string S = unqualifiedName(returnName);
  const std::string P = ownerName(returnName);
  const bool isEvent = kind == ekPublishedEvent || kind == ekSubscribedEvent;
  // A variant-encoded event always becomes a translation pair. Its short name then says which kind
  // of child owns it, and the return skips the plain-name checks below.
  if (isEvent && isVariantEncoded(DDML)) {
    const int X = registerPair(returnName, S, kind, DDML, ownerID);
    if (kind == ekSubscribedEvent && S == "incorp_fom") {
      registerSoilN(ownerID, P);
    } else if (kind == ekPublishedEvent && S == "new_profile") {
      registerSoilWater(ownerID, P, X);
    } else if (kind == ekPublishedEvent && S == "crop_chopped") {
      registerPlant(ownerID, P);
      FCropChopped = X;
      FHarvestEvent = E_PLANT_HARVEST;
    } else if (kind == ekSubscribedEvent && S == "harvest") {
      if (hasPlant()) throw TranslatorError("Only one PLANT module can be handled");
      // A subscribed harvest means a generation 7 plant. The version must be set before
      // registerPlant, which picks its driver names from it.
      FOstraVersion = 7;
      registerPlant(ownerID, P);
      // The translator's own subscription X cannot be published: the harvest goes to the child
      // as the pair's encoded response.
      FHarvestEvent = X + 1;
    }
    return;
  }
  // While a variable-map lookup is running, a readable property whose requested name is the
  // current entry's source counts as that entry's answer.
  if (FLookupActive && (kind == ekPropertyRead || kind == ekPropertyReadWrite) && FMapIndex >= 0 &&
      reqName == FVariableMap[static_cast<std::size_t>(FMapIndex)].sSource) {
    mapAnswer(returnName, kind, DDML);
    return;
  }
  // The plain names are compared without case. Each match marks the newer generation, where it is
  // marked at all.
  const std::string s = asciiLowerCase(S);
  if (kind == ekPublishedEvent && s == "new_profile") {
    FOstraVersion = 7;
    registerSoilWater(ownerID, P, 0);
  } else if (kind == ekSubscribedEvent && s == "incorpfom") {
    FOstraVersion = 7;
    registerSoilN(ownerID, P);
  } else if ((kind == ekPropertyRead || kind == ekPropertyWrite || kind == ekPropertyReadWrite) &&
             s == "stage" && reqName == FStageQuery) {
    const bool writeable = kind != ekPropertyRead;
    addSetterProperty(writeable ? "stage" : "phase", S_STAGE, P + (writeable ? ".stage" : ".phase"),
                      ownerID, "", false, "single");
  } else if (kind == ekSubscribedEvent && reqName == "add_residue") {
    // Each owner is kept once, however many times it answers.
    if (std::find(FAddResidues.begin(), FAddResidues.end(), P) == FAddResidues.end())
      FAddResidues.push_back(P);
  }
}

// Takes two consecutive ids. For example, with FEventID at 100 the trigger is 101, the response is
// 102, and FEventID ends at 102. For a child's subscription, the translator subscribes to the
// short name with the decoded type and publishes the encoded type to the child. For a child's
// publication, it subscribes to the child's full name with the encoded type and republishes
// decoded under the short name.
int TTranslatorInstance::registerPair(const std::string& fullName, const std::string& shortName,
                                      int kind, const std::string& declared, uint32_t owner) {
  const std::string decoded = decodedVariantType(declared, shortName);
  const int X = FEventID + 1;
  FEventID += 2;
  if (kind == ekSubscribedEvent) {
    transEventArray.push_back({X, X + 1, owner, TTransEventType::etToVar});
    addEvent(shortName, X, ekSubscribedEvent, decoded, "", "", 0);
    addEvent(shortName, X + 1, ekPublishedEvent, declared, "", "", owner);
  } else {
    transEventArray.push_back({X, X + 1, owner, TTransEventType::etFromVar});
    addEvent(fullName, X, ekSubscribedEvent, declared, "", "", 0);
    addEvent(shortName, X + 1, ekPublishedEvent, decoded, "", "", 0);
  }
  defineAutomaton(X, 1, false);
  return X;
}

// trigger is the pair id of the child's new_profile, or 0 when that event is not encoded.
// translatePair reads the profile only for a nonzero trigger.
void TTranslatorInstance::registerSoilWater(uint32_t owner, const std::string& P, int trigger) {
  if (hasSoilWater()) throw TranslatorError("Only one TARNEL module can be handled");
  FTarnelModule = static_cast<int>(owner);
  FNewProfile = trigger;
  addDriver("water_uptake", D_WATER_UPTAKE, 0, 1, "", false, ddml::waterUptake,
            "Water uptake by plant populations interacting with this module", "", 0);
  addProperty("clay", P_CLAY, true, false, false, "kg/kg", true, "double", "", "");
  addProperty("silt", P_SILT, true, false, false, "kg/kg", true, "double", "", "");
  addProperty("sand", P_SAND, true, false, false, "kg/kg", true, "double", "", "");
  addSetterProperty("dlt_sw_dep", S_DLT_SW_DEP, P + ".dlt_sw_dep", owner, "mm", true, "single");
}

// The incorporation event is published in the child's own form. For generation 7 it uses the plain
// type under incorpfom; otherwise it uses the encoded form of the plain type under incorp_fom.
void TTranslatorInstance::registerSoilN(uint32_t owner, const std::string& P) {
  if (hasSoilN()) throw TranslatorError("Only one QUELVIN module can be handled");
  SoilNProxy->iSoilID = static_cast<int>(owner);
  addDriver("nh4_uptake", D_NH4_UPTAKE, 0, -1, "", false, ddml::uptakeProfile,
            "Ammonium-N uptake from each soil layer by a plant population", "", 0);
  addDriver("no3_uptake", D_NO3_UPTAKE, 0, -1, "", false, ddml::uptakeProfile,
            "Nitrate-N uptake from each soil layer by a plant population", "", 0);
  if (FOstraVersion == 7) {
    addEvent(P + ".incorpfom", E_INCORP_FOM, ekPublishedEvent, ddml::incorpFom7, "", "", 0);
  } else {
    TDDMLValue plain(ddml::incorpFom5, "");
    addEvent(P + ".incorp_fom", E_INCORP_FOM, ekPublishedEvent, encodedVariantType(plain), "", "",
             0);
  }
  addSetterProperty("dlt_nh4", S_DLT_NH4, P + ".dlt_nh4", owner, "kg/ha", true, "single");
  addSetterProperty("dlt_no3", S_DLT_NO3, P + ".dlt_no3", owner, "kg/ha", true, "single");
  addSetterProperty("dlt_urea", S_DLT_UREA, P + ".dlt_urea", owner, "kg/ha", true, "single");
  addEvent("add_fom", E_ADD_FOM, ekSubscribedEvent, ddml::addFom,
           "Denotes the incorporation of organic matter into the soil", "", 0);
  defineAutomaton(E_ADD_FOM, 1, false);
  addEvent("add_excreta", E_ADD_EXCRETA, ekSubscribedEvent, ddml::addExcreta,
           "Denotes the addition of excreta (faeces and urine) to a soil",
           "Faeces are added to a surface pool that is incorporated over time; a proportion of "
           "urine is lost as "
           "ammonia volatilization, and the remainder enters the first soil layer as urea",
           0);
  defineAutomaton(E_ADD_EXCRETA, 1, false);
  addEvent("fertilize", E_FERTILIZE, ekSubscribedEvent, ddml::fertilize,
           "Addition of nitrogen fertilizers. All fertilizer is added to the first soil layer "
           "without any losses",
           "", 0);
  defineAutomaton(E_FERTILIZE, 1, false);
}

// Registers everything the plant and forage translation reads: the plant's own drivers, soil
// drivers, the pools, the read-only plant properties and events, and, when forage parameters are
// set, the forage entities.
void TTranslatorInstance::registerPlant(uint32_t owner, const std::string& P) {
  if (hasPlant()) throw TranslatorError("Only one PLANT module can be handled");
  TPlantTranslator& plant = *PlantProxy;
  plant.iOwnerID = static_cast<int>(myID());
  plant.iPlantID = static_cast<int>(owner);
  plant.sPlantName = unqualifiedName(P);
  plant.iGeneration = FOstraVersion;

  struct Drv {
    int id;
    std::string name;
    const char* unit;
    bool array;
    int min;
    std::string type;
    const char* descr;
  };
  const std::vector<Drv> drivers = {
      {D_KL, P + ".kl", "", true, 1, "single", ""},
      {D_LL, P + ".ll", "", true, 0, "single", ""},
      {D_LAI, P + ".lai", "m^2/m^2", false, 1, "single", ""},
      {D_PAI, P + ".pai", "m^2/m^2", false, 1, "single", ""},
      {D_COVER_GREEN, P + ".cover_green", "m^2/m^2", false, 1, "single", ""},
      {D_COVER_TOT, P + ".cover_tot", "m^2/m^2", false, 1, "single", ""},
      {D_HEIGHT, P + ".height", "mm", false, 1, "single", ""},
      {D_RADN, "radn", "MJ/m^2", false, 1, "single", "Total solar radiation"},
      {D_LIGHT_PROFILE, "light_profile", "", false, 0, ddml::lightProfile, ""},
      {D_SW_DEMAND, P + ".sw_demand", "mm", false, 1, "single", ""},
      {D_N_DEMAND, P + ".n_demand", "g/m^2", false, 1, "single", ""},
      {D_RLV, P + ".rlv", "mm/mm^3", true, 1, "single", ""},
      {D_WATER_UPTAKE, "water_uptake", "", false, 0, ddml::waterUptake, ""},
      {D_SOIL_FRACT, "soil_fract", "", false, 0, ddml::soilFract, ""},
      {D_NO3, "no3", "kg/ha", true, 0, "single",
       "Amount of nitrate-N in each soil layer of a child Ostra-Quelvin module"},
      {D_NH4, "nh4", "kg/ha", true, 0, "single",
       "Amount of ammonium-N in each soil layer of a child Ostra-Quelvin module"},
      {D_STAGE, P + ".stage", "", false, 1, "single", ""},
      {D_DLT_STAGE, P + (FOstraVersion == 7 ? ".deltastage" : ".dlt_stage"), "", false, 1, "single",
       ""},
  };
  for (const Drv& d : drivers)
    addDriver(d.name, d.id, d.min, 1, d.unit, d.array, d.type, d.descr, "", 0);
  // Fifteen dm and fifteen nitrogen drivers, one for each pool and part. For example, p=2 and q=4
  // give offset 7 and part stem. The names are P.stemsenescingwt for generation 7, or
  // P.dm_senesced_stem otherwise. assignDriver inverts the offset with k/5+1 and k%5+2.
  const char* const* pools = FOstraVersion == 7 ? POOLS7 : POOLS5;
  for (int p = 1; p <= 3; ++p)
    for (int q = 2; q <= 6; ++q) {
      const int offset = 5 * (p - 1) + (q - 2);
      const std::string pool = pools[p], part = PART_NAMES[q];
      const std::string dm =
          FOstraVersion == 7 ? P + "." + part + pool + "wt" : P + ".dm_" + pool + "_" + part;
      const std::string n =
          FOstraVersion == 7 ? P + "." + part + pool + "n" : P + ".n_" + pool + "_" + part;
      addDriver(dm, D_DM_FIRST + offset, 1, 1, "g/m^2", false, "single", "", "", 0);
      addDriver(n, D_N_FIRST + offset, 1, 1, "g/m^2", false, "single", "", "", 0);
    }

  addProperty("canopy", P_CANOPY, true, false, false, "", false, ddml::canopy, "", "");
  addProperty("fr_intc_radn_" + plant.sPlantName, P_FR_INTC_RADN, true, false, false, "", false,
              "single", "", "");
  addProperty("water_info", P_WATER_INFO, true, false, false, "", false, ddml::waterInfo, "", "");
  addProperty("kl", P_KL, true, false, false, "/d", true, "single", "", "");
  addProperty("ll", P_LL, true, false, false, "mm/mm", true, "single", "", "");
  // sPlantKind comes from the plant_type init property, so it must be set before the plant child
  // is registered.
  addProperty("uptake_water_" + plant.sPlantKind, P_UPTAKE_WATER, true, false, false, "mm", true,
              "single", "", "");
  addProperty("uptake_no3_" + plant.sPlantKind, P_UPTAKE_NO3, true, false, false, "kg/ha", true,
              "single", "", "");
  addProperty("uptake_nh4_" + plant.sPlantKind, P_UPTAKE_NH4, true, false, false, "kg/ha", true,
              "single", "", "");
  addProperty("nh4_uptake", P_NH4_UPTAKE, true, false, false, "", false, ddml::uptakeProfile, "",
              "");
  addProperty("no3_uptake", P_NO3_UPTAKE, true, false, false, "", false, ddml::uptakeProfile, "",
              "");

  addEvent("on_getwater_info", E_GETWATER_INFO, ekPublishedEvent, NO_PARAMS, "", "", 0);
  defineAutomaton(E_GETWATER_INFO, 2, false);
  addEvent("on_getcanopy", E_GETCANOPY, ekPublishedEvent, NO_PARAMS, "", "", 0);
  defineAutomaton(E_GETCANOPY, 2, false);
  addEvent(FOstraVersion == 7 ? "proxy_harvest" : "harvest", E_HARVEST, ekSubscribedEvent,
           HARVEST_TYPE, "", "", 0);
  defineAutomaton(E_HARVEST, 2, false);
  if (FOstraVersion != 7)
    addEvent(P + ".harvest", E_PLANT_HARVEST, ekPublishedEvent, NO_PARAMS, "", "", 0);
  addEvent(P + ".end_crop", E_END_CROP, ekPublishedEvent, NO_PARAMS, "", "", 0);

  // The forage entities exist only when forage_params was set. resetStage also checks this before
  // it sends a stage.
  if (!FForageParamSet.empty()) {
    plant.readForageParams(FForageParamSet);
    addProperty("plant2stock", P_PLANT2STOCK, true, false, false, "", false, ddml::plant2stock, "",
                "");
    addEvent("on_getplant2stock", E_GETPLANT2STOCK, ekPublishedEvent, NO_PARAMS, "", "", 0);
    defineAutomaton(E_GETPLANT2STOCK, 2, false);
    addEvent("remove_herbage", E_REMOVE_HERBAGE, ekSubscribedEvent, ddml::removeHerbage, "", "", 0);
    defineAutomaton(E_REMOVE_HERBAGE, 1, false);
    addEvent(P + ".remove_crop_biomass", E_REMOVE_BIOMASS, ekPublishedEvent,
             ddml::removeCropBiomass, "", "", 0);
  }
  FStageQuery = P + ".stage";
  // The answer is matched in processEntityInfo by comparing its requested name with FStageQuery.
  sendQueryInfo(FStageQuery, ekPropertyRead, 0);
}

// ---------------------------------------------------------------------------------------------
// The variable map

void TTranslatorInstance::mapAnswer(const std::string& returnName, int, const std::string& DDML) {
  // The entry is the one chosen by readProperty through FMapIndex. After the first failure,
  // further answers are ignored so that the first message is kept.
  TVariableMapEntry& entry = FVariableMap[static_cast<std::size_t>(FMapIndex)];
  const TPropertyInfo* prop = getPropertyInfo(entry.iPropertyID);
  if (!FLookupFailure.empty()) return;
  // A second answer for an entry already resolved in this lookup means that more than one entity
  // carries the source name.
  if (entry.bResolved) {
    FLookupFailure =
        "Translator: Variable \"" + entry.sSource + "\" is ambiguous in this simulation";
    return;
  }
  TDDMLValue source(DDML, "");
  // A canAssignFrom result of 2 is treated as incompatible. Any other result accepts the source
  // and adds a driver with the source's own type.
  if (!prop || prop->canAssignFrom(&source) == 2) {
    FLookupFailure = "Translator: Type of source value " + entry.sSource +
                     " is incompatible with mapped variable " +
                     (prop ? prop->name() : std::string());
    return;
  }
  addDriver(returnName, entry.iDriverID, 1, 1, "", false, DDML, "", "", 0);
  entry.bResolved = true;
}

// ---------------------------------------------------------------------------------------------
// Driver values

void TTranslatorInstance::assignDriver(int driverID, uint32_t provider, TTypedValue& value) {
  // A refused value sets FValueRefused before rethrowing. runInternal then stays silent, so the
  // refusal is the only error reported.
  try {
    checkFinite(value, provider);
  } catch (const std::exception&) {
    FValueRefused = true;
    throw;
  }
  TPlantTranslator& plant = *PlantProxy;
  // The dm ids come first and the nitrogen ids follow. For example, k = 7 gives pool 2 and part 4.
  if (driverID >= D_DM_FIRST && driverID < D_N_FIRST) {
    const int k = driverID - D_DM_FIRST;
    plant.storeForageMass(k / 5 + 1, k % 5 + 2, value.asSingle());
    return;
  }
  if (driverID >= D_N_FIRST && driverID <= D_N_LAST) {
    const int k = driverID - D_N_FIRST;
    plant.storeForageNitrogen(k / 5 + 1, k % 5 + 2, value.asSingle());
    return;
  }
  // The layer arrays of the soil and the plant modules are on the soil's own layers; a short
  // one would leave the deeper layers at 0 and share water and nitrogen as if they were empty.
  switch (driverID) {
    // A profile without layers is always refused, because every other layer array is checked
    // against its count.
    case D_DLAYER:
      if (value.Count() == 0)
        throw TranslatorError("Translator: " + value.name() + " has no layers");
      break;
    case D_LL:
      // An empty ll is accepted. Any other length must match the layer count, like the arrays that
      // follow.
      if (value.Count() == 0) break;  // no limits of its own: the soil's lower limit stands
      [[fallthrough]];
    case D_BD:
    case D_DUL:
    case D_LL15:
    case D_SW:
    case D_RLV:
    case D_NO3:
    case D_NH4:
    case D_KL:
      // Before the depths are known, FNoLayers is 0 and lengths are not checked.
      if (FNoLayers > 0 && value.Count() != FNoLayers) {
        FValueRefused = true;
        throw TranslatorError("Translator: " + value.name() + " has " +
                              std::to_string(value.Count()) +
                              " layer(s) but the soil profile has " + std::to_string(FNoLayers));
      }
      break;
    default:
      break;
  }
  switch (driverID) {
    case D_DLAYER:
      // The plant helper's layer count and thicknesses are refreshed every time the depths arrive.
      setLayerProfile(value);
      plant.iNoLayers = FNoLayers;
      plant.fThickness = FLayerProfile;
      return;
    case D_BD:
      readLayerArray(value, FSoil_BD);
      plant.fBulkDensity = FSoil_BD;
      return;
    case D_DUL:
      readLayerArray(value, FSoil_DUL);
      plant.fDUL = FSoil_DUL;
      return;
    case D_LL15:
      readLayerArray(value, FSoil_LL15);
      plant.fLL15 = FSoil_LL15;
      return;
    case D_SW:
      readLayerArray(value, FTheta);
      plant.fTheta = FTheta;
      return;
    case D_WATER_UPTAKE:
      // The soil-water child is changed only from translate_uptakes; do_plant_uptakes reads the
      // same uptake for the plant, and sending it twice would take the water twice.
      if (hasSoilWater() && (FUptakeEvent == E_TRANSLATE_UPTAKES || !hasPlant()))
        sendSoilWaterChange(value);
      if (hasPlant()) plant.storeWaterUptake(value);
      return;
    case D_NH4_UPTAKE:
    case D_NO3_UPTAKE: {
      // Each uptake profile is mapped onto the soil's layers and sent as a change through the
      // matching setter.
      auto change = SoilNProxy->translateUptakes(value, FLayerProfile, FNoLayers);
      sendReqSetValue(driverID == D_NH4_UPTAKE ? S_DLT_NH4 : S_DLT_NO3, *change);
      return;
    }
    case D_SW_DEMAND:
      plant.fWaterDemand = value.asSingle();
      return;
    case D_RLV:
      readLayerArray(value, plant.fRLD);
      return;
    case D_SOIL_FRACT:
      plant.storeSoilFract(value);
      return;
    case D_N_DEMAND:
      // Converts g/m^2 to kg/ha. For example, 2.5 g/m^2 becomes 25 kg/ha.
      plant.fNitrogenDemand = value.asSingle() * 10.0f;
      return;
    case D_NO3:
      readLayerArray(value, plant.fNitrogenKgHa[0]);
      return;
    case D_NH4:
      readLayerArray(value, plant.fNitrogenKgHa[1]);
      return;
    case D_LAI:
      plant.fLeafAreaIndex = value.asSingle();
      return;
    case D_COVER_GREEN:
      plant.fGreenCover = value.asSingle();
      return;
    case D_COVER_TOT:
      plant.fTotalCover = value.asSingle();
      return;
    case D_HEIGHT:
      plant.fHeight_MM = value.asSingle();
      return;
    case D_RADN:
      plant.fRadiation = value.asSingle();
      return;
    case D_LIGHT_PROFILE:
      plant.storeLightProfile(value);
      return;
    case D_PAI:
      plant.fPodAreaIndex = value.asSingle();
      return;
    case D_KL:
      readLayerArray(value, plant.fRoot_KL);
      return;
    case D_LL:
      readLayerArray(value, plant.fRoot_LL);
      return;
    case D_STAGE:
      plant.storePhenoStage(value.asSingle());
      return;
    case D_DLT_STAGE:
      plant.storeDeltaPhenoStage(value.asSingle());
      return;
    default:
      break;
  }
  // A map driver's value belongs to the entry that owns the driver, whichever entry is being read.
  const int entry = driverID - FIRST_MAP_ID;
  // Any other id in the map's range is stored into the mapped property. A type clash is reported
  // with both names.
  if (entry >= 1 && static_cast<std::size_t>(entry) <= FVariableMap.size()) {
    TPropertyInfo* prop =
        getPropertyInfo(FVariableMap[static_cast<std::size_t>(entry - 1)].iPropertyID);
    if (prop) {
      try {
        prop->setValue(value);
      } catch (const std::exception& e) {
        throw TranslatorError("Translator: Type of source value " + value.name() +
                              " is incompatible with mapped variable " + prop->name() + ": " +
                              e.what());
      }
    }
    return;
  }
  // Ids that neither this method nor the map knows go to the base class.
  TCropwellSoilInstance::assignDriver(driverID, provider, value);
}

// Sums every population's uptake onto the soil layers and negates it. For example, two populations
// taking 1.0 and 0.5 mm from layer 1 give -1.5 mm for that layer. Layers are remapped by thickness
// with mapLayersSummed, so a population's own layering can differ from the soil's.
void TTranslatorInstance::sendSoilWaterChange(const TTypedValue& uptake) {
  FTotalUptake.clear();
  for (int i = 1; i <= uptake.Count(); ++i) {
    const TTypedValue& popn = requireElement(uptake, i);
    const TTypedValue& elements = field(popn, "element");
    for (int j = 1; j <= elements.Count(); ++j) {
      LayerArray thick, amounts, mapped;
      const int n =
          readLayerRecords(field(requireElement(elements, j), "layer"), "amount", thick, amounts);
      mapLayersSummed(thick, n, amounts, FLayerProfile, FNoLayers, mapped);
      // Uptakes are subtracted because the result is sent as a change in soil water.
      for (int k = 1; k <= FNoLayers; ++k) FTotalUptake[k] -= mapped[k];
    }
  }
  writeLayerArray(FTotalUptake, *FWaterUptakes);
  sendReqSetValue(S_DLT_SW_DEP, *FWaterUptakes);
}

// ---------------------------------------------------------------------------------------------
// Property reads

void TTranslatorInstance::runInternal(int eventID, TPropertyInfo& info) {
  // A failed internal event with no earlier refusal means a value the reader needs never came.
  if (!executeInternalEvent(eventID)) {
    // The refusal already ends the run; a second error for what follows from it would only
    // hide the cause. The reader gets nothing to share.
    if (FValueRefused) {
      // An array reader gets zero elements, not stale ones.
      if (info.isArray()) info.setElementCount(0);
      return;
    }
    throw TranslatorError("Translator: no value for " + info.name() +
                          ": the values it needs are not available");
  }
}

void TTranslatorInstance::readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) {
  const TPlantTranslator& plant = *PlantProxy;
  switch (propertyID) {
    case P_CLAY:
      writeLayerArray(FClayPropn, info);
      return;
    case P_SILT:
      writeLayerArray(FSiltPropn, info);
      return;
    case P_SAND:
      writeLayerArray(FSandPropn, info);
      return;
    case P_WATER_INFO:
      runInternal(E_GETWATER_INFO, info);
      return;
    case P_UPTAKE_WATER:
      writeLayerArray(plant.fWaterUptake, info);
      return;
    case P_UPTAKE_NO3:
      writeLayerArray(plant.fNutrUptake(TPlantNutrient::pnNO3), info);
      return;
    case P_UPTAKE_NH4:
      writeLayerArray(plant.fNutrUptake(TPlantNutrient::pnNH4), info);
      return;
    case P_NH4_UPTAKE:
      writeLayerProfile(plant.fNutrUptake(TPlantNutrient::pnNH4), info, 2, true);
      return;
    case P_NO3_UPTAKE:
      writeLayerProfile(plant.fNutrUptake(TPlantNutrient::pnNO3), info, 2, true);
      return;
    case P_CANOPY:
      runInternal(E_GETCANOPY, info);
      return;
    case P_FR_INTC_RADN:
      info.setValue(plant.fLightFract());
      return;
    case P_PLANT2STOCK:
      runInternal(E_GETPLANT2STOCK, info);
      return;
    case P_KL:
      writeLayerArray(plant.fRoot_KL, info);
      return;
    case P_LL:
      writeLayerArray(plant.fRoot_LL, info);
      return;
    default:
      break;
  }
  // A mapped property is read by running E_GETSOURCE for its entry. The lookup resolves the source
  // once, and later reads only request the driver, whose value assignDriver stores into the
  // property.
  for (std::size_t i = 0; i < FVariableMap.size(); ++i) {
    if (FVariableMap[i].iPropertyID != propertyID) continue;
    FMapIndex = static_cast<int>(i);
    FLookupFailure.clear();
    const bool ran = executeInternalEvent(E_GETSOURCE);
    // The active flag is reset here as well, so a lookup that ended early does not keep claiming
    // answers.
    FLookupActive = false;
    // The lookup's own message is kept: it says what is wrong with the source.
    if (!FLookupFailure.empty()) throw TranslatorError(FLookupFailure);
    if (!ran) throw TranslatorError("Translator: no value for " + info.name());
    return;
  }
  TCropwellSoilInstance::readProperty(propertyID, requestor, info);
}

// ---------------------------------------------------------------------------------------------
// Events

void TTranslatorInstance::requestSoilProfile(int eventID, bool depthOnly) {
  // The depths are asked for once only. After that they are renewed only by a new_profile event
  // read in translatePair.
  if (FFirstTime) {
    sendDriverRequest(D_DLAYER, eventID);
    FFirstTime = false;
  }
  if (depthOnly) return;
  // Asked for the first time they are needed, which a depth-only request is not.
  if (FFirstWaterLimits) {
    sendDriverRequest(D_BD, eventID);
    sendDriverRequest(D_DUL, eventID);
    sendDriverRequest(D_LL15, eventID);
    FFirstWaterLimits = false;
  }
  // The water content is asked for on every full request.
  sendDriverRequest(D_SW, eventID);
}

void TTranslatorInstance::requestPlantPools(int eventID) {
  sendDriverRequest(D_STAGE, eventID);
  for (int d = D_DM_FIRST; d <= D_N_LAST; ++d) sendDriverRequest(d, eventID);
  sendDriverRequest(D_HEIGHT, eventID);
}

// Returns where the surface water lies between wilting point and drained upper limit, clamped to 0
// to 1. For example, DUL 0.3, LL15 0.1 and theta 0.2 give 0.5; theta 0.35 gives 1. A range of zero
// or less, or one that is not a number, gives 0.
float TTranslatorInstance::relativeSurfaceWater() const {
  const float range = FSoil_DUL[1] - FSoil_LL15[1];
  if (!(range > 0.0f)) return 0.0f;
  return std::clamp((FTheta[1] - FSoil_LL15[1]) / range, 0.0f, 1.0f);
}

// Does nothing when no soil-nitrogen child registered the incorporation event.
void TTranslatorInstance::publishIncorporation(const TTypedValue& incorporation) {
  TEventInfo* out = getEventInfo(E_INCORP_FOM);
  if (!out) return;
  if (FOstraVersion == 7)
    out->setValue(incorporation);
  else
    plainToVariant(incorporation, *out, FOstraVersion);
  sendPublishEvent(E_INCORP_FOM, false);
}

void TTranslatorInstance::resetStage(float stage) {
  // A stage of -1 means no reset. A reset is also skipped without forage parameters or without the
  // stage setter found by the stage query.
  if (stage == -1.0f || FForageParamSet.empty() || !getSetterInfo(S_STAGE)) return;
  FPhenoReset->setValue(stage);
  sendReqSetValue(S_STAGE, *FPhenoReset);
}

int TTranslatorInstance::processEventState(int eventID, int state, uint32_t publisher,
                                           TTypedValue* params) {
  TPlantTranslator& plant = *PlantProxy;
  switch (eventID) {
    case E_GETSOURCE: {
      // Without a current map entry, for example when not started from readProperty, both states
      // do nothing.
      if (FMapIndex < 0 || static_cast<std::size_t>(FMapIndex) >= FVariableMap.size()) return 0;
      TVariableMapEntry& entry = FVariableMap[static_cast<std::size_t>(FMapIndex)];
      if (state == 1) {
        // A resolved entry skips the query. State 2 then goes straight to the driver request.
        if (!entry.bResolved) {
          FLookupActive = true;
          sendQueryInfo(entry.sSource, ekPropertyRead, E_GETSOURCE);
        }
      } else {
        FLookupActive = false;
        if (!FLookupFailure.empty()) return 0;
        if (!entry.bResolved) {
          const TPropertyInfo* prop = getPropertyInfo(entry.iPropertyID);
          FLookupFailure =
              "Translator: source not found for " + (prop ? prop->name() : entry.sSource);
          return 0;
        }
        sendDriverRequest(entry.iDriverID, E_GETSOURCE);
      }
      return 0;
    }
    // State 1 requests every driver the water info is computed from. State 2 stores the result in
    // the property that runInternal's reader asked for.
    case E_GETWATER_INFO:
      if (state == 1) {
        requestSoilProfile(eventID, false);
        for (int d : {D_KL, D_LL, D_SW_DEMAND, D_RLV}) sendDriverRequest(d, eventID);
      } else {
        getPropertyInfo(P_WATER_INFO)->setValue(*plant.computeWaterInfo());
      }
      return 0;
    case E_GETCANOPY:
      if (state == 1) {
        for (int d : {D_RADN, D_LAI, D_PAI, D_COVER_GREEN, D_COVER_TOT, D_HEIGHT})
          sendDriverRequest(d, eventID);
      } else {
        getPropertyInfo(P_CANOPY)->setValue(*plant.makeCanopy());
      }
      return 0;
    case E_PLANT_UPTAKES:
      if (!hasPlant()) return 0;
      if (state == 1) {
        sendDriverRequest(D_LIGHT_PROFILE, eventID);
        requestSoilProfile(eventID, false);
        // FUptakeEvent marks that these requests come from do_plant_uptakes, so assignDriver
        // stores the water uptake for the plant without changing the soil water.
        FUptakeEvent = eventID;
        for (int d : {D_WATER_UPTAKE, D_SOIL_FRACT, D_N_DEMAND, D_NO3, D_NH4})
          sendDriverRequest(d, eventID);
        FUptakeEvent = 0;
      } else {
        plant.computeNitrogenUptake();
      }
      return 0;
    case E_TRANSLATE_UPTAKES:
      if (state == 1) {
        if (hasSoilWater()) {
          // Only the depths are needed to map the water uptake, not the water limits.
          requestSoilProfile(eventID, true);
          FUptakeEvent = eventID;
          sendDriverRequest(D_WATER_UPTAKE, eventID);
          FUptakeEvent = 0;
        }
        if (hasSoilN()) {
          requestSoilProfile(eventID, false);
          sendDriverRequest(D_NH4_UPTAKE, eventID);
          sendDriverRequest(D_NO3_UPTAKE, eventID);
        }
        if (hasPlant()) {
          sendDriverRequest(D_STAGE, eventID);
          sendDriverRequest(D_DLT_STAGE, eventID);
        }
      } else {
        // The faecal breakdown depends on how wet the surface layer is. Its incorporation and
        // ammonium parts are sent only when present.
        if (hasSoilN()) {
          const float w = relativeSurfaceWater();
          TSoilNTranslator::TBreakdown b =
              FOstraVersion == 7 ? SoilNProxy->FaecalBreakdown7(w) : SoilNProxy->FaecalBreakdown(w);
          if (b.incorporation) publishIncorporation(*b.incorporation);
          if (b.ammonium) sendReqSetValue(S_DLT_NH4, *b.ammonium);
        }
        if (hasPlant()) plant.shiftPhenologyHorizons();
      }
      return 0;
    case E_ADD_FOM:
      if (hasSoilN() && params) {
        // One incorporation is published per entry that iIncorpCount finds in the event.
        const int n = TSoilNTranslator::iIncorpCount(*params);
        for (int i = 1; i <= n; ++i) {
          auto inc = FOstraVersion == 7 ? TSoilNTranslator::translateOMInput7(*params, i)
                                        : TSoilNTranslator::translateOMInput(*params, i);
          publishIncorporation(*inc);
        }
      }
      return 0;
    case E_FERTILIZE:
      if (hasSoilN() && params) {
        const struct {
          const char* name;
          int setter;
        } amounts[] = {{"no3_n", S_DLT_NO3}, {"nh4_n", S_DLT_NH4}, {"urea_n", S_DLT_UREA}};
        // Each nitrogen form is sent to its own setter, only when doFertilize returns a change for
        // it.
        for (const auto& a : amounts)
          if (auto change = TSoilNTranslator::doFertilize(field(*params, a.name).asSingle()))
            sendReqSetValue(a.setter, *change);
      }
      return 0;
    case E_ADD_EXCRETA:
      if (hasSoilN() && params) sendReqSetValue(S_DLT_UREA, *SoilNProxy->AddExcreta(*params));
      return 0;
    case E_GETPLANT2STOCK:
      if (state == 1)
        requestPlantPools(eventID);
      else
        getPropertyInfo(P_PLANT2STOCK)->setValue(*plant.makePlant2Stock());
      return 0;
    case E_REMOVE_HERBAGE:
      if (hasPlant() && params) {
        TPlantTranslator::TRemoval r = plant.computePlantRemoval(*params);
        // The biomass removal and the stage reset follow only a removal that actually happened and
        // has a value.
        if (r.bRemoved && r.value) {
          getEventInfo(E_REMOVE_BIOMASS)->setValue(*r.value);
          sendPublishEvent(E_REMOVE_BIOMASS, false);
          resetStage(r.fNewStage);
        }
      }
      return 0;
    case E_HARVEST:
      if (state == 1) {
        requestPlantPools(eventID);
        // The add_residue query is made only on the first harvest.
        if (FFirstHarvest) {
          // Waited for, so that the residue components are known before the plant answers.
          sendQueryInfo("add_residue", ekSubscribedEvent, eventID);
          FFirstHarvest = false;
        }
      } else {
        // From here addResidues may resolve the residue components. The cut height is kept for the
        // residue computation when crop_chopped arrives.
        FResidueQueryDone = true;
        FHarvestHeight = params ? field(*params, "cut_height").asSingle() : 0.0f;
        // For generation 7 the harvest is the pair's response; otherwise it is the plant's harvest
        // event. Nothing is sent when neither is registered.
        if (getEventInfo(FHarvestEvent)) sendPublishEvent(FHarvestEvent, true);
        sendPublishEvent(E_END_CROP, false);
      }
      return 0;
    default:
      // Every id above the fixed ones belongs to a pair or a residue event. The translator's own
      // publications are not translated again.
      if (eventID > LAST_FIXED_EVENT && publisher != myID())
        translatePair(eventID, publisher, params);
      return 0;
  }
}

void TTranslatorInstance::translatePair(int eventID, uint32_t, TTypedValue* params) {
  auto pair = std::find_if(transEventArray.begin(), transEventArray.end(),
                           [eventID](const TTransEvent& t) { return t.triggerEventID == eventID; });
  // Only triggers of a registered pair are translated, and only with parameters.
  if (pair == transEventArray.end() || !params) return;
  TEventInfo* trigger = getEventInfo(pair->triggerEventID);
  TEventInfo* response = getEventInfo(pair->responseEventID);
  if (!trigger || !response) return;
  if (pair->eventType == TTransEventType::etFromVar) {
    variantToPlain(*params, *response);
  } else {
    // The trigger is copied first when the parameters are another object, because plainToVariant
    // encodes from the trigger.
    if (params != trigger) trigger->setValue(*params);
    plainToVariant(*trigger, *response, FOstraVersion);
  }
  // A chopped crop is turned into residue events instead of being republished.
  if (eventID == FCropChopped) {
    addResidues(*response);
    return;
  }
  // The profile is stored before the response is published, so drivers read later in the same step
  // see the new layers.
  if (FNewProfile != 0 && eventID == FNewProfile) readNewProfile(*response);
  sendPublishEvent(pair->responseEventID, false);
}

void TTranslatorInstance::readNewProfile(const TTypedValue& profile) {
  setLayerProfile(field(profile, "dlayer"));
  readLayerArray(field(profile, "ll15_dep"), FSoil_LL15);
  readLayerArray(field(profile, "dul_dep"), FSoil_DUL);
  readLayerArray(field(profile, "sat_dep"), FSoil_SAT);
  readLayerArray(field(profile, "bd"), FSoil_BD);
  // Depths in mm are divided by the layer thickness to give volumetric contents. For example, a
  // dul_dep of 45 mm in a 150 mm layer gives 0.3. Layers of zero thickness keep their depth
  // values.
  for (int i = 1; i <= FNoLayers; ++i)
    if (FLayerProfile[i] > 0.0f) {
      FSoil_LL15[i] /= FLayerProfile[i];
      FSoil_DUL[i] /= FLayerProfile[i];
      FSoil_SAT[i] /= FLayerProfile[i];
    }
  TPlantTranslator& plant = *PlantProxy;
  plant.iNoLayers = FNoLayers;
  plant.fThickness = FLayerProfile;
  plant.fBulkDensity = FSoil_BD;
  plant.fDUL = FSoil_DUL;
  plant.fLL15 = FSoil_LL15;
}

void TTranslatorInstance::addResidues(const TTypedValue& cropChopped) {
  // The residue components are known only once the harvest's query has been answered.
  if (!FResiduesResolved && FResidueQueryDone) {
    // keepNearest narrows the owners first. Each remaining owner then gets one new event id taken
    // from FEventID, so later pair ids come after these.
    keepNearest(FAddResidues);
    for (const std::string& owner : FAddResidues) {
      const int id = ++FEventID;
      addEvent(owner + ".add_residue", id, ekPublishedEvent, ddml::addResidue, "", "", 0);
      FResidueEvents.push_back(id);
    }
    FResiduesResolved = true;
  }
  TPlantTranslator& plant = *PlantProxy;
  // Every residue computed for the harvest is published to every residue component. The stage
  // returned then goes to resetStage.
  const float stage = plant.computeResidueAdded(cropChopped, FHarvestHeight);
  for (int id : FResidueEvents) {
    TEventInfo* e = getEventInfo(id);
    for (int n = 0; n < plant.AddedResidueCount(); ++n) {
      e->setValue(*plant.getAddedResidue(n));
      sendPublishEvent(id, true);
    }
  }
  resetStage(stage);
}

}  // namespace vdn
