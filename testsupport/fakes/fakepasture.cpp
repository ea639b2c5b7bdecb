// fakepasture.so: stands in for a plant population inside a paddock in tests. Its init values
// (canopy, water_info, water_params, kl, ll, ...) become readable properties as in fakeprops.
// On read_shares it reads the paddock's light_profile, water_uptake and soil_fract and keeps
// what its own population's entry says; it counts the cultivate, conserve and burn events it
// receives, and keeps the depth of the last cultivation.
#include "framework/dxlexports.h"
#include "testsupport/fakes/initprops.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Type of the light_profile driver. It is a record whose interception list has one entry per
// population. Each entry is split into named elements and then layers that carry amount and
// intensity. A paddock-wide transmission figure sits beside the list.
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

// Builds the type text shared by water_uptake and soil_fract. The top level is a list of
// populations, each with elements and then layers. Each layer has a thickness in mm plus one value
// whose field name and unit are the arguments. So water_uptake layers carry amount in kg/m^2, and
// soil_fract layers carry fract.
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

// Parameter types for the three management events. Of all their fields only the cultivate depth is
// read. Conserve and burn are only counted when they arrive.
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

class TFakePasture : public TInitPropsInstance {
 public:
  // Drivers, properties and events have separate ID spaces, so D_LIGHT and E_READ_SHARES can both
  // be 1. Property IDs 9 to 17 stay below FIRST_INIT_PROPERTY (100), where init-value properties
  // start. The base readProperty therefore never finds them among init values and passes them on
  // to readOwnProperty.
  enum : int {
    D_LIGHT = 1,
    D_UPTAKE,
    D_FRACT,
    P_LIGHT_ABSORBED = 9,
    P_LIGHT_INTENSITY,
    P_WATER_TAKEN,
    P_WATER_LAYERS,
    P_SOIL_SHARE,
    // The three count IDs must stay consecutive and in the same order as E_CULTIVATE, E_CONSERVE
    // and E_BURN, because both map onto the same counts slot. For example, P_CONSERVE_COUNT gives
    // 15 - 14 = 1, and E_CONSERVE gives 3 - 2 = 1.
    P_CULTIVATE_COUNT,
    P_CONSERVE_COUNT,
    P_BURN_COUNT,
    P_CULTIVATE_DEPTH,
    E_READ_SHARES = 1,
    E_CULTIVATE,
    E_CONSERVE,
    E_BURN
  };

  explicit TFakePasture(void* pWrap) : TInitPropsInstance(pWrap, "FakePasture", "1.0", "test") {
    // These drivers are requested only when read_shares arrives. Each delivered value is narrowed
    // to this population's entry in assignDriver.
    addDriver("light_profile", D_LIGHT, 0, 1, "", false, LIGHT_PROFILE_TYPE, "", "", 0);
    addDriver("water_uptake", D_UPTAKE, 0, 1, "", false, soilShareType("amount", "kg/m^2"), "", "",
              0);
    addDriver("soil_fract", D_FRACT, 0, 1, "", false, soilShareType("fract", "-"), "", "", 0);
    struct Prop {
      const char* name;
      int id;
      const char* type;
      bool array;
    } const props[] = {
        {"light_absorbed", P_LIGHT_ABSORBED, "double", false},
        {"light_intensity", P_LIGHT_INTENSITY, "double", false},
        {"water_taken", P_WATER_TAKEN, "double", false},
        {"water_layers", P_WATER_LAYERS, "double", true},
        {"soil_share", P_SOIL_SHARE, "double", false},
        {"cultivate_count", P_CULTIVATE_COUNT, "integer4", false},
        {"conserve_count", P_CONSERVE_COUNT, "integer4", false},
        {"burn_count", P_BURN_COUNT, "integer4", false},
        {"cultivate_depth", P_CULTIVATE_DEPTH, "double", false},
    };
    // Each of these is answered by readOwnProperty from fields filled in assignDriver and
    // processEventState. Only water_layers is an array.
    for (const Prop& p : props)
      addProperty(p.name, p.id, true, false, false, "", p.array, p.type, "", "");
    addEvent("read_shares", E_READ_SHARES, ekSubscribedEvent, "<type/>",
             "Reads the paddock's shares", "", 0);
    addEvent("cultivate", E_CULTIVATE, ekSubscribedEvent, CULTIVATE_TYPE, "", "", 0);
    addEvent("conserve", E_CONSERVE, ekSubscribedEvent, CONSERVE_TYPE, "", "", 0);
    addEvent("burn", E_BURN, ekSubscribedEvent, BURN_TYPE, "", "", 0);
    // Every event gets the same two states. processEventState does the read_shares work in state 1
    // and counts the other events in state 2.
    for (int e = E_READ_SHARES; e <= E_BURN; ++e) {
      defineEventState(e, 1, 0);
      defineEventState(e, 2, 1);
      defineEventTransition(e, 1, 0, 2);
      defineEventTransition(e, 1, -1, -1);
      defineEventTransition(e, 2, 0, -1);
      defineEventTransition(e, 2, -1, -1);
    }
  }

  void assignDriver(int driverID, uint32_t provider, TTypedValue& value) override {
    switch (driverID) {
      case D_LIGHT: {
        // Reset before the lookup, so a delivery without this population's entry reads as zero
        // instead of keeping the previous value.
        lightAbsorbed = lightIntensity = 0;
        // light_profile is a record, so the population list sits in its interception field. The
        // two soil drivers deliver the list itself.
        const TTypedValue* entry = ownEntry(*value.getFieldByName("interception"));
        if (!entry) return;
        const TTypedValue& elements = *entry->getFieldByName("element");
        // Members are 1-based. Absorbed light is the sum of amount over every layer of every
        // element. Intensity comes from the first layer of the first element only.
        for (int i = 1; i <= elements.Count(); ++i) {
          const TTypedValue& layers = *elements.getMember(i)->getFieldByName("layer");
          for (int j = 1; j <= layers.Count(); ++j) {
            lightAbsorbed += layers.getMember(j)->getFieldByName("amount")->asDouble();
            if (i == 1 && j == 1)
              lightIntensity = layers.getMember(j)->getFieldByName("intensity")->asDouble();
          }
        }
        return;
      }
      case D_UPTAKE: {
        // Both totals are cleared first, so a missing entry reads as zero uptake and an empty
        // layer array.
        waterTaken = 0;
        waterLayers.clear();
        const TTypedValue* entry = ownEntry(value);
        if (!entry) return;
        const TTypedValue& elements = *entry->getFieldByName("element");
        for (int i = 1; i <= elements.Count(); ++i) {
          const TTypedValue& layers = *elements.getMember(i)->getFieldByName("layer");
          // The per-layer vector grows to the longest element's layer count and is summed by layer
          // index across elements. For example, elements with layers [1, 2] and [3] give
          // water_layers [4, 2] and water_taken 6.
          if (waterLayers.size() < static_cast<std::size_t>(layers.Count()))
            waterLayers.resize(static_cast<std::size_t>(layers.Count()));
          for (int j = 1; j <= layers.Count(); ++j) {
            const double a = layers.getMember(j)->getFieldByName("amount")->asDouble();
            waterTaken += a;
            waterLayers[static_cast<std::size_t>(j - 1)] += a;
          }
        }
        return;
      }
      case D_FRACT: {
        // Only the first layer of the first element is kept. An empty element or layer list leaves
        // the share at zero.
        soilShare = 0;
        const TTypedValue* entry = ownEntry(value);
        if (!entry) return;
        const TTypedValue& elements = *entry->getFieldByName("element");
        if (elements.Count() > 0) {
          const TTypedValue& layers = *elements.getMember(1)->getFieldByName("layer");
          if (layers.Count() > 0)
            soilShare = layers.getMember(1)->getFieldByName("fract")->asDouble();
        }
        return;
      }
      default:
        TInitPropsInstance::assignDriver(driverID, provider, value);
    }
  }

  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override {
    if (eventID == E_READ_SHARES) {
      // All three drivers are requested when read_shares enters state 1, and their values arrive
      // through assignDriver. In other states read_shares does nothing.
      if (state == 1)
        for (int d : {D_LIGHT, D_UPTAKE, D_FRACT}) sendDriverRequest(d, eventID);
      return 0;
    }
    if (eventID >= E_CULTIVATE && eventID <= E_BURN) {
      // Events are counted in state 2 only. A cultivate without parameters is still counted but
      // leaves the last depth unchanged.
      if (state == 2) {
        ++counts[static_cast<std::size_t>(eventID - E_CULTIVATE)];
        if (eventID == E_CULTIVATE && params)
          cultivateDepth = params->getFieldByName("depth")->asDouble();
      }
      return 0;
    }
    return TInitPropsInstance::processEventState(eventID, state, publisher, params);
  }

 protected:
  void readOwnProperty(int propertyID, uint32_t, TPropertyInfo& info) override {
    switch (propertyID) {
      case P_LIGHT_ABSORBED:
        info.setValue(lightAbsorbed);
        break;
      case P_LIGHT_INTENSITY:
        info.setValue(lightIntensity);
        break;
      case P_WATER_TAKEN:
        info.setValue(waterTaken);
        break;
      case P_WATER_LAYERS:
        // Sized to the vector first, then filled through 1-based members. With no uptake entry it
        // reads as an empty array.
        info.setElementCount(static_cast<int>(waterLayers.size()));
        for (std::size_t i = 0; i < waterLayers.size(); ++i)
          info.getMember(static_cast<int>(i) + 1)->setValue(waterLayers[i]);
        break;
      case P_SOIL_SHARE:
        info.setValue(soilShare);
        break;
      case P_CULTIVATE_COUNT:
      case P_CONSERVE_COUNT:
      case P_BURN_COUNT:
        // Counts are held as int but reported as 64-bit integers.
        info.setValue(static_cast<std::int64_t>(
            counts[static_cast<std::size_t>(propertyID - P_CULTIVATE_COUNT)]));
        break;
      case P_CULTIVATE_DEPTH:
        info.setValue(cultivateDepth);
        break;
      default:
        throw ComponentError("Invalid ID code in readProperty");
    }
  }

 private:
  // Returns the first member of a population list whose population field equals this instance's
  // own ID, or null when none matches.
  const TTypedValue* ownEntry(const TTypedValue& list) const {
    for (int i = 1; i <= list.Count(); ++i) {
      const TTypedValue* e = list.getMember(i);
      if (static_cast<uint32_t>(e->getFieldByName("population")->asInteger()) == myID()) return e;
    }
    return nullptr;
  }

  double lightAbsorbed = 0, lightIntensity = 0, waterTaken = 0, soilShare = 0, cultivateDepth = 0;
  std::vector<double> waterLayers;
  // Counts of cultivate, conserve and burn, in that order, all starting at zero.
  std::array<int, 3> counts{};
};

}  // namespace

std::unique_ptr<TCropwellInstance> createComponentInstance(void* pWrapper) {
  return std::make_unique<TFakePasture>(pWrapper);
}

}  // namespace vdn
