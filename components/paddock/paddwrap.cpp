/*
 * Wraps TCropwellPaddock as a framework component. The constructor registers drivers, properties
 * and event state machines. processEventState requests drivers in an event's first states,
 * assignDriver routes each answer into FSoilParams or FPaddock, and the last state computes.
 * init_step works only on the first step: it gathers the soil over four states and sets
 * FLightPresent and FWaterPresent, which gate the light and water events from then on. cultivate,
 * conserve and burn are passed on to every child that subscribes to them, with the pass-on list
 * built by processEntityInfo. Properties are read through fillProperty.
 */
#include "components/paddock/paddwrap.h"

#include "core/stdstrng.h"
#include "core/typeval.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace vdn {

namespace {

const char* const PADDOCK_TYPE = "Paddock";
const char* const PADDOCK_VERSION = "1.3";
const char* const PADDOCK_AUTHOR = "Halvo Tarvell";

// A number as a message shows it: shortest form, "nan" and "inf" for what is no number.
std::string numberText(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A record of a layers array in mm and one value array. valueName is "value" for water contents
// and "shc" for conductivity.
std::string profileType(const char* valueName, const char* valueUnit) {
  return std::string(
             "<type><field name=\"layers\" kind=\"double\" array=\"T\" unit=\"mm\"/><field "
             "name=\"") +
         valueName + "\" kind=\"double\" array=\"T\" unit=\"" + valueUnit + "\"/></type>";
}

const char* const CANOPY_TYPE =
    "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/><field name=\"plant_type\" "
    "kind=\"string\"/>"
    "<field name=\"layer\" array=\"T\"><element><field name=\"thickness\" kind=\"single\" "
    "unit=\"m\"/>"
    "<field name=\"area_index\" kind=\"single\" unit=\"m^2/m^2\"/><field name=\"cover_green\" "
    "kind=\"single\" unit=\"-\"/>"
    "<field name=\"cover_total\" kind=\"single\" unit=\"-\"/></element></field></element></type>";

const char* const WATER_INFO_TYPE =
    "<type array=\"T\"><element><field name=\"name\" kind=\"string\"/><field name=\"plant_type\" "
    "kind=\"string\"/>"
    "<field name=\"demand\" kind=\"single\" unit=\"kg/m^2\"/>"
    "<field name=\"layer\" array=\"T\"><element><field name=\"thickness\" kind=\"single\" "
    "unit=\"mm\"/>"
    "<field name=\"max_supply\" kind=\"single\" unit=\"kg/m^2\"/><field name=\"rld\" "
    "kind=\"single\" unit=\"mm/mm^3\"/>"
    "<field name=\"radius\" kind=\"single\" unit=\"mm\"/></element></field></element></type>";

const char* const LIGHT_PROFILE_TYPE =
    "<type><field name=\"interception\" array=\"T\"><element><field name=\"population\" "
    "kind=\"integer4\"/>"
    "<field name=\"element\" array=\"T\"><element><field name=\"name\" kind=\"string\"/>"
    "<field name=\"layer\" array=\"T\"><element><field name=\"thickness\" kind=\"single\" "
    "unit=\"m\"/>"
    "<field name=\"amount\" kind=\"single\" unit=\"MJ/m^2\"/><field name=\"intensity\" "
    "kind=\"single\" unit=\"W/m^2\"/>"
    "</element></field></element></field></element></field>"
    "<field name=\"transmission\" kind=\"single\" unit=\"MJ/m^2\"/></type>";

// soil_fract and water_uptake share this layout and differ only in the last field's name and unit.
std::string soilShareType(const char* field, const char* unit) {
  return std::string(
             "<type array=\"T\"><element><field name=\"population\" kind=\"integer4\"/>"
             "<field name=\"element\" array=\"T\"><element><field name=\"name\" kind=\"string\"/>"
             "<field name=\"layer\" array=\"T\"><element><field name=\"thickness\" kind=\"single\" "
             "unit=\"mm\"/>"
             "<field name=\"") +
         field + "\" kind=\"single\" unit=\"" + unit +
         "\"/></element></field></element></field></element></type>";
}

const char* const CULTIVATE_TYPE =
    "<type><field name=\"depth\" kind=\"double\" unit=\"mm\"/><field name=\"propn_incorp\" "
    "kind=\"double\" unit=\"-\"/>"
    "<field name=\"propn_mixed\" kind=\"double\" unit=\"-\"/></type>";
const char* const CONSERVE_TYPE =
    "<type><field name=\"cut_height\" kind=\"double\" unit=\"mm\"/><field name=\"gathered\" "
    "kind=\"double\" unit=\"-\"/>"
    "<field name=\"dmd_loss\" kind=\"double\" unit=\"-\"/><field name=\"dm_content\" "
    "kind=\"double\" unit=\"kg/kg\"/></type>";
const char* const BURN_TYPE =
    "<type><field name=\"kill_plants\" kind=\"double\" unit=\"-\"/><field name=\"kill_seed\" "
    "kind=\"double\" unit=\"-\"/>"
    "<field name=\"propn_unburnt\" kind=\"double\" unit=\"-\"/></type>";

const TTypedValue& field(const TTypedValue& record, const char* name) {
  // A value that is not a record counts as missing the field, and the message names the value that
  // lacks it.
  const TTypedValue* f = record.isRecord() ? record.getFieldByName(name) : nullptr;
  if (!f)
    throw std::runtime_error(std::string("Field \"") + name + "\" missing from " + record.name());
  return *f;
}

// Unlike field, this does no record check; it is used on values this component laid out itself.
TTypedValue& member(TTypedValue& v, const char* name) {
  TTypedValue* f = v.getFieldByName(name);
  if (!f) throw std::runtime_error(std::string("Field \"") + name + "\" missing");
  return *f;
}

}  // namespace

TPaddockInstance::TPaddockInstance(void* pWrap)
    : TPaddockInstance(pWrap, PADDOCK_TYPE, PADDOCK_VERSION, PADDOCK_AUTHOR) {}

TPaddockInstance::TPaddockInstance(void* pWrap, std::string sType, std::string sVersion,
                                   std::string sAuthor)
    : TCropwellSoilInstance(pWrap, std::move(sType), std::move(sVersion), std::move(sAuthor)),
      FSoilParams(std::make_unique<TSoilWaterParams>()),
      FPaddock(std::make_unique<TCropwellPaddock>()) {
  setSystem(true);
  // Everything is registered in the constructor, before any init value or driver can arrive.
  registerAll();
  // Setting these flags makes the first state 1 of each event query the children once for
  // subscribers. The flags are indexed by event ID.
  FFirstTimeForEvent[E_CULTIVATE] = FFirstTimeForEvent[E_CONSERVE] = FFirstTimeForEvent[E_BURN] =
      true;
}

void TPaddockInstance::registerAll() {
  const std::string first = "Only requested at the first time step";
  // The four _layer profiles are requested only at init_step's first state, so these soil values
  // are read once per run.
  addDriver("sat_layer", D_SAT_LAYER, 0, 1, "", false, profileType("value", "mm/mm"),
            "Profile of water content at saturation. " + first, "", 0);
  addDriver("dul_layer", D_DUL_LAYER, 0, 1, "", false, profileType("value", "mm/mm"),
            "Profile of water content at drained upper limit. " + first, "", 0);
  addDriver("ll15_layer", D_LL15_LAYER, 0, 1, "", false, profileType("value", "mm/mm"),
            "Profile of water content at (soil) lower limit. " + first, "", 0);
  addDriver("shc_layer", D_SHC_LAYER, 0, 1, "", false, profileType("shc", "mm/d"),
            "Profile of saturated hydraulic conductivity. " + first, "", 0);
  addDriver("canopy", D_CANOPY, 0, -1, "", false, CANOPY_TYPE,
            "Canopy characteristics from plant growth modules", "", 0);
  addDriver("radn", D_RADN, 1, 1, "MJ/m^2", false, "double", "", "", 0);
  addDriver("daylength", D_DAYLENGTH, 1, 1, "hr", false, "double", "", "", 0);
  addDriver("sw_layer", D_SW_LAYER, 0, 1, "", false, profileType("value", "mm/mm"), "", "", 0);
  addDriver("eo", D_EO, 1, 1, "mm", false, "double", "", "", 0);
  addDriver("water_info", D_WATER_INFO, 0, -1, "", false, WATER_INFO_TYPE, "", "", 0);
  addDriver("water_params", D_WATER_PARAMS, 0, -1, "", true, "double", "", "", 0);
  addDriver("kl", D_KL, 0, -1, "/d", true, "single", "", "", 0);
  addDriver("ll", D_LL, 0, -1, "mm/mm", true, "single", "", "", 0);
  addDriver("dlayer", D_DLAYER, 0, 1, "mm", true, "single", "", "", 0);
  addDriver("sat", D_SAT, 0, 1, "m^3/m^3", true, "single", "", "", 0);
  addDriver("dul", D_DUL, 0, 1, "m^3/m^3", true, "single", "", "", 0);
  addDriver("ll15", D_LL15, 0, 1, "m^3/m^3", true, "single", "", "", 0);
  addDriver("sw", D_SW, 1, 1, "m^3/m^3", true, "single", "", "", 0);

  struct Prop {
    const char* name;
    int id;
    bool init, write;
    const char* unit;
    std::string type;
    const char* descr;
    const char* note;
  };
  // Only area and slope are writable after init; allocator is set at init only, and the rest are
  // outputs.
  const Prop props[] = {
      {"allocator", P_ALLOCATOR, true, false, "", "integer4",
       "Version of the water uptake submodel",
       "Default is 1. 1 = broken-stick function of relative soil water content; 3 = allocation "
       "based on demand and "
       "maximum supply rate."},
      {"area", P_AREA, true, true, "ha", "double",
       "Area of the piece of land represented by the component instance", "Default value is 1.0"},
      {"slope", P_SLOPE, true, true, "deg", "double", "Average slope of the piece of land",
       "Default value is 0.0"},
      {"light_profile", P_LIGHT_PROFILE, false, false, "", LIGHT_PROFILE_TYPE,
       "Light interception profiles of plant populations interacting with this module", ""},
      {"soil_fract", P_SOIL_FRACT, false, false, "", soilShareType("fract", "-"),
       "Proportion of the soil volume occupied by roots of plant populations interacting with this "
       "module",
       ""},
      {"water_uptake", P_WATER_UPTAKE, false, false, "", soilShareType("amount", "kg/m^2"),
       "Water uptake by plant populations interacting with this module", ""},
      {"cover_green", P_COVER_GREEN, false, false, "m^2/m^2", "double",
       "Green cover of all plant populations in the field", ""},
      {"cover_tot", P_COVER_TOT, false, false, "m^2/m^2", "double",
       "Total cover of all plant populations in the field", ""},
      {"height", P_HEIGHT, false, false, "mm", "double",
       "Average height (weighted by total cover) of all plant populations in the field", ""},
  };
  for (const Prop& p : props)
    addProperty(p.name, p.id, true, p.write, p.init, p.unit, false, p.type, p.descr, p.note);
  setIntegerLimits(P_ALLOCATOR, 1, 1, 3);
  setDoubleLimits(P_AREA, 1.0, 0.0001, NO_DOUBLE_LIMIT);
  setDoubleLimits(P_SLOPE, 0.0, 0.0, 45.0);

  struct Event {
    const char* name;
    int id;
    const char* type;
    const char* descr;
    const char* note;
  };
  const Event events[] = {
      {"init_step", E_INIT_STEP, "<type/>",
       "On the first time step, acquires soil attributes for use by the soil resource allocation "
       "logic",
       ""},
      {"allocate_light", E_ALLOCATE_LIGHT, "<type/>", "Computes the allocation of light",
       "Computes the allocation of light between plant population modules that are members of the "
       "paddock system. "
       "Computes total cover and average height of plants"},
      {"allocate_water", E_ALLOCATE_WATER, "<type/>", "Computes the allocation of soil water",
       "Computes the allocation of soil water and access to the soil volume between plant growth "
       "components that are "
       "members of the paddock system"},
      {"on_mass_change", E_ON_MASS_CHANGE, "<type/>",
       "Signals that one or more plant population components have changed their shoot mass",
       "Signals that one or more plant population components have changed their shoot mass. Light "
       "allocation is "
       "re-computed in response. No parameters"},
      {"cultivate", E_CULTIVATE, CULTIVATE_TYPE,
       "Issues a copy of the cultivate event to each member of the paddock system that subscribes "
       "to it",
       ""},
      {"conserve", E_CONSERVE, CONSERVE_TYPE,
       "Issues a copy of the conserve event to each member of the paddock system that subscribes "
       "to it",
       ""},
      {"burn", E_BURN, BURN_TYPE,
       "Issues a copy of the burn event to each member of the paddock system that subscribes to it",
       ""},
  };
  for (const Event& e : events) {
    addEvent(e.name, e.id, ekSubscribedEvent, e.type, e.descr, e.note, 0);
    // init_step has four states, the others two. Result 0 moves each state to the next, and the
    // last state on to -1. Result -1 ends the event from any state. Only the last state is defined
    // with 1.
    const int last = e.id == E_INIT_STEP ? 4 : 2;
    for (int s = 1; s <= last; ++s) {
      defineEventState(e.id, s, s < last ? 0 : 1);
      defineEventTransition(e.id, s, 0, s < last ? s + 1 : -1);
      defineEventTransition(e.id, s, -1, -1);
    }
  }
}

void TPaddockInstance::assignDriver(int driverID, uint32_t provider, TTypedValue& value) {
  try {
    // A non-finite value is refused. FValueRefused keeps init_step from adding its missing-soil
    // message on top of this error.
    checkFinite(value, provider);
  } catch (const std::exception&) {
    FValueRefused = true;
    throw;
  }
  // Soil arrays are on the paddock's own layers; a short one would read as empty layers.
  const bool layerArray =
      driverID == D_SAT || driverID == D_DUL || driverID == D_LL15 || driverID == D_SW;
  // The count can only be checked once the layers are known. With 5 soil layers, a 4-value sw is
  // refused with a message naming the sender.
  if (layerArray && FNoLayers > 0 && value.Count() != FNoLayers) {
    std::string sender = childNameOf(provider);
    if (sender.empty()) sender = "component " + std::to_string(provider);
    FValueRefused = true;
    throw std::runtime_error("Paddock: " + value.name() + " from " + sender + " has " +
                             std::to_string(value.Count()) + " layer(s) but the soil profile has " +
                             std::to_string(FNoLayers));
  }
  // found() reads these flags. The index assumes the IDs from D_SAT_LAYER to D_LL are consecutive.
  if (driverID >= D_SAT_LAYER && driverID <= D_LL)
    FDriverFound[static_cast<std::size_t>(driverID - D_SAT_LAYER)] = true;
  // The first _layer profile to arrive defines the soil layers from its layers member, which is
  // member 1. Later profiles do not redefine them.
  if (FNoLayers == 0 && driverID >= D_SAT_LAYER && driverID <= D_SHC_LAYER) {
    const TTypedValue& layers = *value.getMember(1);
    setLayerProfile(layers);
    FSoilParams->LastLayer = layers.Count();
    readSoilArray(layers, FSoilParams->Layer_MM);
  }
  const int plant = static_cast<int>(provider);
  switch (driverID) {
    case D_SAT_LAYER:
      readInputProfileToSoil(value, FSoilParams->SW_SAT, 2, false);
      break;
    case D_DUL_LAYER:
      readInputProfileToSoil(value, FSoilParams->SW_DUL, 2, false);
      break;
    case D_LL15_LAYER:
      readInputProfileToSoil(value, FSoilParams->SW_WP, 2, false);
      break;
    case D_SHC_LAYER:
      readInputProfileToSoil(value, FSoilParams->SatCond, 2, false);
      break;
    case D_CANOPY:
      for (int i = 1; i <= value.Count(); ++i) {
        const TTypedValue& e = *value.getMember(i);
        const TTypedValue& layer = field(e, "layer");
        // Each canopy element may have one layer at most; an element with none passes nothing.
        if (layer.Count() > 1) throw std::runtime_error("PADDOCK can only handle simple canopies");
        if (layer.Count() == 1) {
          const TTypedValue& l = *layer.getMember(1);
          // The provider's ID is the plant ID, so all elements from one sender form one
          // population.
          FPaddock->passCanopy(plant, field(e, "name").asString(), field(l, "thickness").asSingle(),
                               field(l, "cover_green").asSingle(),
                               field(l, "cover_total").asSingle());
        }
      }
      break;
    case D_RADN:
      FRadn = value.asSingle();
      break;
    case D_DAYLENGTH:
      FDaylength = value.asSingle();
      break;
    case D_SW_LAYER:
      readInputProfile(value, FTheta, 2, false);
      break;
    case D_EO:
      F_PET = value.asSingle();
      break;
    case D_WATER_INFO:
      for (int i = 1; i <= value.Count(); ++i) {
        const TTypedValue& e = *value.getMember(i);
        const TTypedValue& layer = field(e, "layer");
        // Too many layers are refused before anything is written into the layer arrays.
        if (layer.Count() > MAX_SOIL_LAYERS)
          throw SoilError("water_info of " + field(e, "name").asString() +
                          " has more than 50 layers");
        // The scratch arrays are cleared per element, so a short element does not inherit the
        // previous element's deeper layers.
        for (LayerArray& a : FLayerData) a.clear();
        for (int j = 1; j <= layer.Count(); ++j) {
          const TTypedValue& l = *layer.getMember(j);
          FLayerData[0][j] = field(l, "thickness").asSingle();
          FLayerData[1][j] = field(l, "max_supply").asSingle();
          FLayerData[2][j] = field(l, "rld").asSingle();
          FLayerData[3][j] = field(l, "radius").asSingle();
        }
        FPaddock->passRootZone(plant, field(e, "name").asString(), field(e, "demand").asSingle(),
                               layer.Count(), FLayerData[0], FLayerData[1], FLayerData[2],
                               FLayerData[3]);
      }
      break;
    case D_WATER_PARAMS: {
      std::vector<float> v;
      // The values are narrowed to float; passWaterParams refuses more than MAX_WATER_PARAMS of
      // them.
      for (int i = 1; i <= value.Count(); ++i) v.push_back(value.getMember(i)->asSingle());
      FPaddock->passWaterParams(plant, v);
      break;
    }
    case D_DLAYER:
      // Unlike the _layer profiles, dlayer always resets the layer profile.
      setLayerProfile(value);
      FSoilParams->LastLayer = value.Count();
      readSoilArray(value, FSoilParams->Layer_MM);
      break;
    case D_SAT:
      readSoilArray(value, FSoilParams->SW_SAT);
      break;
    case D_DUL:
      readSoilArray(value, FSoilParams->SW_DUL);
      break;
    case D_LL15:
      readSoilArray(value, FSoilParams->SW_WP);
      break;
    case D_SW:
      readLayerArray(value, FTheta);
      break;
    case D_KL:
      // FLayerData[0] serves as scratch here, the same as for water_info thickness.
      readLayerArray(value, FLayerData[0]);
      FPaddock->passRootKL(plant, FLayerData[0]);
      break;
    case D_LL: {
      // An array shorter than the soil takes the soil's lower limit for the layers it lacks.
      const int n = value.Count();
      LayerArray ll;
      readLayerArray(value, ll);
      // With 3 values and 5 soil layers, layers 4 and 5 take SW_WP.
      for (int i = n + 1; i <= FSoilParams->LastLayer; ++i) ll[i] = FSoilParams->SW_WP[i];
      FLayerData[0] = ll;
      FPaddock->passRootLL(plant, FLayerData[0]);
      break;
    }
    default:
      TCropwellSoilInstance::assignDriver(driverID, provider, value);
  }
}

int TPaddockInstance::processEventState(int eventID, int state, uint32_t publisher,
                                        TTypedValue* params) {
  switch (eventID) {
    case E_INIT_STEP:
      // After the first step, init_step does nothing in any state.
      if (!FFirstStep) return 0;
      if (state == 1) {
        for (int d : {D_SAT_LAYER, D_DUL_LAYER, D_LL15_LAYER, D_SHC_LAYER, D_SW_LAYER, D_CANOPY,
                      D_WATER_PARAMS})
          sendDriverRequest(d, eventID);
      } else if (state == 2) {
        // States 2 and 3 fall back to the single-array drivers only when no sat_layer profile
        // came.
        if (!found(D_SAT_LAYER)) sendDriverRequest(D_DLAYER, eventID);
      } else if (state == 3) {
        if (!found(D_SAT_LAYER)) sendDriverRequest(D_SAT, eventID);
        if (!found(D_DUL_LAYER)) sendDriverRequest(D_DUL, eventID);
        if (!found(D_LL15_LAYER)) sendDriverRequest(D_LL15, eventID);
      } else if (state == 4) {
        FLightPresent = found(D_CANOPY);
        // Each of the three water contents may come in either form. Model 2 also needs the
        // conductivity profile.
        FWaterPresent = (found(D_SAT_LAYER) || found(D_SAT)) &&
                        (found(D_DUL_LAYER) || found(D_DUL)) &&
                        (found(D_LL15_LAYER) || found(D_LL15));
        if (FPaddock->iAllocModel() == 2) FWaterPresent = FWaterPresent && found(D_SHC_LAYER);
        FFirstStep = false;
        // Without a soil the plants of the paddock get no water for the whole run: say so once.
        if (!FWaterPresent && !FValueRefused) {
          std::string missing;
          const std::pair<bool, const char*> needs[] = {
              {found(D_SAT_LAYER) || found(D_SAT), "sat"},
              {found(D_DUL_LAYER) || found(D_DUL), "dul"},
              {found(D_LL15_LAYER) || found(D_LL15), "ll15"},
              {FPaddock->iAllocModel() != 2 || found(D_SHC_LAYER), "shc_layer"}};
          for (const auto& [present, what] : needs)
            if (!present) missing += (missing.empty() ? "" : ", ") + std::string(what);
          sendError("Paddock: no soil gives this paddock " + missing +
                        ", so its plants get no water from it for the whole run",
                    false);
        }
        if (FWaterPresent) {
          // setSoilInfo builds the allocator for the version set at init. Without water, none is
          // built, and allocate_water returns early.
          FSoilParams->deriveParams();
          FPaddock->setSoilInfo(*FSoilParams);
        }
      }
      return 0;
    case E_ALLOCATE_LIGHT:
    case E_ON_MASS_CHANGE:
      if (state == 1) {
        // on_mass_change resets light even when no canopy was found at the first step. Only
        // allocate_light asks again for radiation and day length; on_mass_change reuses the last
        // values.
        if (eventID == E_ON_MASS_CHANGE || FLightPresent) FPaddock->resetLight();
        if (!FLightPresent) return 0;
        if (eventID == E_ALLOCATE_LIGHT) {
          sendDriverRequest(D_RADN, eventID);
          sendDriverRequest(D_DAYLENGTH, eventID);
        }
        sendDriverRequest(D_CANOPY, eventID);
      } else if (FLightPresent) {
        FPaddock->passLight(FRadn, FDaylength);
        FPaddock->computeLight();
      }
      return 0;
    case E_ALLOCATE_WATER:
      if (!FWaterPresent) return 0;
      if (state == 1) {
        FPaddock->resetWater();
        // The profile form is used if it came at the first step; otherwise the single array is
        // used.
        sendDriverRequest(found(D_SW_LAYER) ? D_SW_LAYER : D_SW, eventID);
        sendDriverRequest(D_EO, eventID);
        // kl and ll are requested before water_info for model 3 only, the model that passes them
        // to its allocator.
        if (FPaddock->iAllocModel() == 3) {
          sendDriverRequest(D_KL, eventID);
          sendDriverRequest(D_LL, eventID);
        }
        sendDriverRequest(D_WATER_INFO, eventID);
      } else {
        FPaddock->computeWater(FTheta, F_PET);
      }
      return 0;
    case E_CULTIVATE:
    case E_CONSERVE:
    case E_BURN: {
      // The event ID indexes both FFirstTimeForEvent and FEventPassOn.
      const auto e = static_cast<std::size_t>(eventID);
      if (state == 1) {
        if (FFirstTimeForEvent[e]) {
          // Attached to this event, so the pass-on list is complete before state 2 runs.
          const std::string name = getEventInfo(eventID)->name();
          // Children are listed until an empty name is returned. Each is asked whether it
          // subscribes to this event under its qualified name.
          for (int i = 0;; ++i) {
            const std::string child = getChildName(i);
            if (child.empty()) break;
            sendQueryInfo(child + "." + name, ekSubscribedEvent, eventID);
          }
          FFirstTimeForEvent[e] = false;
        }
      } else {
        // Each subscriber has its own published event; the incoming parameters are copied into it
        // when both exist, and it is sent.
        for (int id : FEventPassOn[e]) {
          TEventInfo* out = getEventInfo(id);
          if (params && out) params->copyDataTo(out);
          sendPublishEvent(id, false);
        }
      }
      return 0;
    }
    default:
      return TCropwellSoilInstance::processEventState(eventID, state, publisher, params);
  }
}

void TPaddockInstance::processEntityInfo(const std::string& reqName, const std::string& returnName,
                                         uint32_t ownerID, uint32_t entityID, int kind,
                                         const std::string& DDML) {
  // The base handles the answer first; only subscribed-event answers matter here.
  TCropwellSoilInstance::processEntityInfo(reqName, returnName, ownerID, entityID, kind, DDML);
  if (kind != ekSubscribedEvent) return;
  // The returned name is stripped of its qualifier and lower-cased before it is compared with this
  // component's event names.
  const std::string name = asciiLowerCase(unqualifiedName(returnName));
  for (int e : {E_CULTIVATE, E_CONSERVE, E_BURN}) {
    TEventInfo* mine = getEventInfo(e);
    if (!mine || name != mine->name()) continue;
    // Each subscriber gets a new published event under its full name with the same DDML type. Its
    // ID joins the pass-on list of the matching event.
    const int id = nextEntityID(ekPublishedEvent);
    FEventPassOn[static_cast<std::size_t>(e)].push_back(id);
    addEvent(returnName, id, ekPublishedEvent, mine->szDDML, "", "", 0);
    return;
  }
}

void TPaddockInstance::initProperty(int propertyID, TTypedValue& value) {
  // A value outside its meaning would run a different paddock than the document describes.
  switch (propertyID) {
    case P_ALLOCATOR: {
      const long long model = value.asInteger();
      if (model < 1 || model > 3)
        throw std::runtime_error("Paddock: allocator " + std::to_string(model) +
                                 " is no water uptake model (1 = broken-stick function of "
                                 "relative soil water, 2 = root-scale model, 3 = allocation by "
                                 "demand and maximum supply)");
      FPaddock->setAllocModel(static_cast<int>(model));
      break;
    }
    case P_AREA: {
      const float area = value.asSingle();
      // NaN, infinity and 0 all fail here, so only a finite positive area is kept.
      if (!(std::isfinite(area) && area > 0))
        throw std::runtime_error("Paddock: area " + numberText(area) +
                                 " ha is not an area (it must be a finite number above 0)");
      FPaddock->setArea(area);
      break;
    }
    case P_SLOPE: {
      const float slope = value.asSingle();
      // NaN fails both comparisons and is refused as well.
      if (!(slope >= 0 && slope < 90))
        throw std::runtime_error("Paddock: slope " + numberText(slope) +
                                 " deg is not a slope (it must be from 0 to below 90 degrees)");
      FPaddock->setSlope(slope);
      break;
    }
    default:
      throw std::runtime_error("Invalid ID code in initProperty");
  }
}

bool TPaddockInstance::writeProperty(int propertyID, TTypedValue& value) {
  if (propertyID != P_AREA && propertyID != P_SLOPE)
    return TCropwellSoilInstance::writeProperty(propertyID, value);
  // Later writes are not range-checked like init values; a negative value is stored as 0.
  const float v = std::max(0.0f, value.asSingle());
  if (propertyID == P_AREA)
    FPaddock->setArea(v);
  else
    FPaddock->setSlope(v);
  return true;
}

void TPaddockInstance::readProperty(int propertyID, uint32_t, TPropertyInfo& info) {
  // This check assumes the property IDs from P_ALLOCATOR to P_HEIGHT are consecutive.
  if (propertyID < P_ALLOCATOR || propertyID > P_HEIGHT)
    throw std::runtime_error("Invalid ID code in readProperty");
  try {
    fillProperty(propertyID, info);
  } catch (const std::exception& e) {
    // Whatever failed while the value was filled, the caller is told the one message, with
    // the property and the cause after it.
    throw std::runtime_error("Invalid ID code in readProperty: " + info.name() + ": " + e.what());
  }
}

void TPaddockInstance::fillProperty(int propertyID, TPropertyInfo& info) {
  const TCropwellPaddock& p = *FPaddock;
  switch (propertyID) {
    case P_ALLOCATOR:
      info.setValue(static_cast<std::int64_t>(p.iAllocModel()));
      break;
    case P_AREA:
      info.setValue(static_cast<double>(p.fArea()));
      break;
    case P_SLOPE:
      info.setValue(static_cast<double>(p.fSlope()));
      break;
    case P_LIGHT_PROFILE: {
      TTypedValue& interception = member(info, "interception");
      // Framework arrays are numbered from 1, the paddock's populations from 0.
      interception.setElementCount(p.iLightPopnCount());
      for (int i = 0; i < p.iLightPopnCount(); ++i) {
        TTypedValue& popn = *interception.getMember(i + 1);
        member(popn, "population").setValue(static_cast<std::int64_t>(p.iLightPopnID(i)));
        TTypedValue& elements = member(popn, "element");
        elements.setElementCount(p.iLightSubPopnCount(i));
        for (int j = 0; j < p.iLightSubPopnCount(i); ++j) {
          TTypedValue& el = *elements.getMember(j + 1);
          member(el, "name").setValue(p.sLightSubPopnName(i, j));
          TTypedValue& layers = member(el, "layer");
          layers.setElementCount(1);
          TTypedValue& l = *layers.getMember(1);
          // The layer argument of 1 is ignored by the paddock's light readers.
          member(l, "thickness").setValue(p.fLightHorizon(i, j, 1));
          member(l, "amount").setValue(p.fLightAbsorbed(i, j, 1));
          member(l, "intensity").setValue(p.fLightIntensity(i, j, 1));
        }
      }
      // Declared in MJ/m^2: the fraction that passes every horizon, times the day's radiation.
      member(info, "transmission").setValue(p.fLightTransmission() * p.fRadn());
      break;
    }
    case P_SOIL_FRACT:
    case P_WATER_UPTAKE: {
      const bool uptake = propertyID == P_WATER_UPTAKE;
      // For these two properties, info itself is the population array.
      info.setElementCount(p.iWaterPopnCount());
      for (int i = 0; i < p.iWaterPopnCount(); ++i) {
        TTypedValue& popn = *info.getMember(i + 1);
        member(popn, "population").setValue(static_cast<std::int64_t>(p.iWaterPopnID(i)));
        TTypedValue& elements = member(popn, "element");
        elements.setElementCount(p.iWaterSubPopnCount(i));
        for (int j = 0; j < p.iWaterSubPopnCount(i); ++j) {
          TTypedValue& el = *elements.getMember(j + 1);
          member(el, "name").setValue(p.sWaterSubPopnName(i, j));
          TTypedValue& layers = member(el, "layer");
          // The layer count is the one the sub-population sent in water_info, which passRootZone
          // checked against the soil.
          const int n = p.iWaterSubPopnLayers(i, j);
          layers.setElementCount(n);
          for (int k = 1; k <= n; ++k) {
            TTypedValue& l = *layers.getMember(k);
            member(l, "thickness").setValue(p.fWaterLayer(i, j, k));
            if (uptake)
              member(l, "amount").setValue(p.fWaterUptake(i, j, k));
            else
              member(l, "fract").setValue(p.fSoilFraction(i, j, k));
          }
        }
      }
      break;
    }
    case P_COVER_GREEN:
      info.setValue(static_cast<double>(p.fCoverGreen_All()));
      break;
    case P_COVER_TOT:
      info.setValue(static_cast<double>(p.fCoverTotal_All()));
      break;
    case P_HEIGHT:
      // Height is kept in m, as canopy thickness arrives, and is reported in mm: 0.45 becomes 450.
      info.setValue(static_cast<double>(p.fHeight_All()) * 1000.0);
      break;
    default:
      throw std::runtime_error("Invalid ID code in readProperty");
  }
}

}  // namespace vdn
