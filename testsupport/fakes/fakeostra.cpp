// fakeostra.so: stands in for the Ostra modules a translator hosts. The first init value,
// "kind", says which: plant5, plant7, tarnel5, tarnel7, quelvin5, quelvin7, residue or stock. Each
// kind registers the events and properties the translator looks for, with its encoded
// parameter records where Ostra modules use them. Values come from init values of the same
// name (0 otherwise); any other init value becomes a readable property of its own. What
// reaches the module is readable afterwards: sum_X and sets_X for each settable X (the sum of
// all elements written and the number of writes), got_E for each subscribed event E,
// sum_fom_wt over incorporations and sum_residue_weight over residues. plant5 answers its
// harvest with an encoded "crop_chopped"; the soil-water kinds publish "new_profile" on their
// event "announce". The plant kinds sum the dry matter removed from them per pool
// (sum_removed_<pool>; an unknown pool name is an error), and plant7 sums every field of the
// harvest it gets (sum_harvest). The stock kind stands in for a grazing animal: on its event
// "graze" it reads "plant2stock" (offered_dm, the dry matter offered over all classes) and then
// publishes "remove_herbage" with its init values "herbage_removed" and "seed_removed".
#include "core/ddmlvalue.h"
#include "framework/cwinstance.h"
#include "framework/dxlexports.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vdn {
namespace {

// Type text of a scalar: scalarType("single", "mm") gives <type kind="single" unit="mm"/>, and an
// empty unit leaves the unit attribute out.
std::string scalarType(const char* kind, const char* unit = "") {
  return std::string("<type kind=\"") + kind + "\"" +
         (*unit ? std::string(" unit=\"") + unit + "\"" : "") + "/>";
}
// Same as scalarType, with array="T" added.
std::string arrayType(const char* kind, const char* unit = "") {
  return std::string("<type kind=\"") + kind + "\" array=\"T\"" +
         (*unit ? std::string(" unit=\"") + unit + "\"" : "") + "/>";
}

// One encoded parameter: the five fields of prefix p, the last of the given field body.
std::string group(const std::string& p, const std::string& valueBody) {
  // group("param1", " kind=\"string\">") gives the fields param1_name, param1_numbytes,
  // param1_code, param1_isarray and param1_value. The body must end with ">" because it finishes
  // the opening tag of the _value field, which is closed here.
  return "<field name=\"" + p + "_name\" kind=\"string\"/><field name=\"" + p +
         "_numbytes\" kind=\"integer4\"/><field name=\"" + p +
         "_code\" kind=\"integer4\"/><field name=\"" + p +
         "_isarray\" kind=\"boolean\"/><field name=\"" + p + "_value\"" + valueBody + "</field>";
}
// Value bodies for group, each ending in ">" as group needs.
const char* const SINGLE_ARRAY_KGHA = " kind=\"single\" array=\"T\" unit=\"kg/ha\">";
const char* const SINGLE_ARRAY = " kind=\"single\" array=\"T\">";

// Six encoded parameters whose _value fields publishChopped fills: a text, the part names, three
// kg/ha arrays and a plain array.
std::string cropChoppedType() {
  return "<type name=\"crop_chopped\">" + group("param1", " kind=\"string\">") +
         group("param2", " kind=\"string\" array=\"T\">") + group("param3", SINGLE_ARRAY_KGHA) +
         group("param4", SINGLE_ARRAY_KGHA) + group("param5", SINGLE_ARRAY_KGHA) +
         group("param6", SINGLE_ARRAY) + "</type>";
}
// The harvest a plant7 takes: one encoded single, summed in full into sum_harvest.
std::string harvest7Type() {
  return "<type name=\"harvest\">" + group("param1", " kind=\"single\">") + "</type>";
}
// The order matters. publishProfile takes entry 0 as the layer thicknesses and entries 1 to 3 as
// the depths made from ll15, dul and sat.
const char* const PROFILE_FIELDS[] = {"dlayer", "ll15_dep", "dul_dep", "sat_dep", "bd"};
// Encoded, each field becomes a group whose data sit in <name>_value; publishProfile tells the two
// forms apart by looking for dlayer_value.
std::string newProfileType(bool encoded) {
  std::string t = "<type name=\"new_profile\">";
  for (const char* f : PROFILE_FIELDS)
    t += encoded ? group(f, SINGLE_ARRAY)
                 : std::string("<field name=\"") + f + "\"" + SINGLE_ARRAY + "</field>";
  return t + "</type>";
}
// Encoded incorporation for quelvin5; processEventState sums the elements of dlt_fom_wt_value.
std::string incorp5Type() {
  return "<type name=\"incorp_fom\">" + group("dlt_fom_type", " kind=\"string\">") +
         group("dlt_fom_wt", SINGLE_ARRAY_KGHA) + group("dlt_fom_n", SINGLE_ARRAY_KGHA) +
         group("dlt_fom_p", SINGLE_ARRAY_KGHA) + "</type>";
}
// Plain record for quelvin7: an array of layers whose FOM amount is summed into sum_fom_wt.
const char* const INCORP7_TYPE =
    "<type name=\"IncorpFom\"><field name=\"Type\" kind=\"string\"/><field name=\"Layer\" "
    "array=\"T\"><element>"
    "<field name=\"FOM\"><field name=\"amount\" kind=\"single\" unit=\"kg/ha\"/><field name=\"C\" "
    "kind=\"single\" "
    "unit=\"kg/ha\"/><field name=\"N\" kind=\"single\" unit=\"kg/ha\"/><field name=\"P\" "
    "kind=\"single\" "
    "unit=\"kg/ha\"/><field name=\"AshAlk\" kind=\"single\" unit=\"kg/ha\"/></field>"
    "<field name=\"CNR\" kind=\"single\"/><field name=\"LabileP\" "
    "kind=\"single\"/></element></field></type>";
// Only weight is read, into sum_residue_weight.
const char* const ADD_RESIDUE_TYPE =
    "<type name=\"add_residue\"><field name=\"name\" kind=\"string\"/><field name=\"standing\" "
    "kind=\"boolean\"/>"
    "<field name=\"part\" kind=\"string\"/><field name=\"weight\" kind=\"double\" unit=\"kg/ha\"/>"
    "<field name=\"n\" kind=\"double\" unit=\"kg/ha\"/><field name=\"p\" kind=\"double\" "
    "unit=\"kg/ha\"/>"
    "<field name=\"s\" kind=\"double\" unit=\"kg/ha\"/><field name=\"ash_alk\" kind=\"double\" "
    "unit=\"mol/ha\"/>"
    "<field name=\"dmd\" kind=\"double\" unit=\"-\"/></type>";
// dm holds one record per pool. The pool name picks the sum_removed_ counter, and every element of
// dlt is added to it.
const char* const REMOVE_CROP_BIOMASS_TYPE =
    "<type name=\"remove_crop_biomass\"><field name=\"dm\" array=\"T\"><element>"
    "<field name=\"pool\" kind=\"string\"/><field name=\"part\" kind=\"string\" array=\"T\"/>"
    "<field name=\"dlt\" kind=\"double\" unit=\"g/m^2\" array=\"T\"/></element></field></type>";
// Filled from the stock kind's properties herbage_removed and seed_removed.
const char* const REMOVE_HERBAGE_TYPE =
    "<type name=\"remove_herbage\"><field name=\"herbage\" kind=\"double\" unit=\"kg/ha\" "
    "array=\"T\"/><field name=\"seed\" kind=\"double\" unit=\"kg/ha\" array=\"T\"/></type>";
// What a grazing animal is offered: six digestibility classes and two seed pools.
std::string herbageElements(const char* name) {
  // An array of records with eight double fields each, used for both herbage and seed.
  std::string t = std::string("<field name=\"") + name + "\" array=\"T\"><element>";
  const char* const fields[][2] = {
      {"dm", "kg/ha"},     {"dmd", "-"},         {"cp_conc", "kg/kg"},  {"p_conc", "kg/kg"},
      {"s_conc", "kg/kg"}, {"prot_dg", "kg/kg"}, {"ash_alk", "mol/kg"}, {"height_ratio", "-"}};
  for (const auto& f : fields)
    t += std::string("<field name=\"") + f[0] + "\" kind=\"double\" unit=\"" + f[1] + "\"/>";
  return t + "</element></field>";
}
// assignDriver reads only the dm of each herbage element; seed and the scalar fields are ignored.
std::string plant2stockType() {
  return "<type name=\"plant2stock\">" + herbageElements("herbage") +
         "<field name=\"propn_green\" kind=\"double\" unit=\"-\"/>"
         "<field name=\"legume\" kind=\"double\" unit=\"-\"/>"
         "<field name=\"select_factor\" kind=\"double\" unit=\"-\"/>" +
         herbageElements("seed") +
         "<field name=\"seed_class\" kind=\"integer4\" array=\"T\"/></type>";
}

// Adds up every numeric scalar under v, recursing through records and arrays, with text counting
// 0. An array [1, 2, 3] gives 6, and a record {name: "x", w: 4} gives 4.
double sumOf(const TTypedValue& v) {
  if (v.isScalar())
    return v.baseType() == btyString || v.baseType() == btyWString ? 0.0 : v.asDouble();
  double s = 0;
  for (int i = 1; i <= v.memberCount(); ++i) s += sumOf(*v.getMember(i));
  return s;
}

// Registers only the kind property until its init value arrives; registerKind then adds the
// properties, counters and events of that kind. Counters are doubles kept apart from the stored
// values and are read as properties.
class TFakeOstra : public TCropwellInstance {
 public:
  // P_KIND lies below 10, where FNextProperty starts, so no registered property takes its ID.
  enum : int { P_KIND = 9, D_PLANT2STOCK = 1 };

  explicit TFakeOstra(void* pWrap) : TCropwellInstance(pWrap, "FakeOstra", "1.0", "test") {
    // Init-only: neither readable nor writable.
    addProperty("kind", P_KIND, false, false, true, "", false, "string",
                "The Ostra module this stands for", "");
  }

  void initProperty(int propertyID, TTypedValue& value) override {
    // The kind has to come first because registerKind creates the properties that later init
    // values are matched to; a second kind is refused.
    if (propertyID == P_KIND) {
      if (!FKind.empty()) throw ComponentError("fakeostra: kind given twice");
      registerKind(value.asString());
      return;
    }
    if (FKind.empty()) throw ComponentError("fakeostra: init value \"kind\" must come first");
    auto it = FValues.find(propertyID);
    // A registered value is overwritten. A counter has an ID but no stored value, so an init value
    // for one, such as sum_kl, is an error.
    if (propertyID >= 0 && it != FValues.end()) {
      it->second->setValue(value);
      return;
    }
    if (propertyID >= 0)
      throw ComponentError("fakeostra: " + value.name() + " cannot be given an init value");
    // A negative ID is taken as a name not registered yet. The value is kept and exposed as a new
    // readable property with the type text of the value itself.
    auto kept = std::make_unique<TDDMLValue>(value);
    const int id = FNextProperty++;
    addProperty(value.name(), id, true, false, false, "", false, kept->getText(), "", "");
    FValues[id] = std::move(kept);
  }

  void readProperty(int propertyID, uint32_t, TPropertyInfo& info) override {
    // Values are looked up before counters. The two maps never share an ID, since both take their
    // IDs from FNextProperty.
    if (auto it = FValues.find(propertyID); it != FValues.end()) {
      info.setValue(*it->second);
      return;
    }
    if (auto it = FCounters.find(propertyID); it != FCounters.end()) {
      // Counters are stored as doubles; when the request wants integer4, as for the sets_ and got_
      // counters, the value is given as an integer.
      if (info.baseType() == btyInt4)
        info.setValue(static_cast<std::int64_t>(it->second));
      else
        info.setValue(it->second);
      return;
    }
    throw ComponentError("Invalid ID code in readProperty");
  }

  bool writeProperty(int propertyID, TTypedValue& value) override {
    // Each write to a settable property adds the sum of what was written to its sum_ counter and 1
    // to its sets_ counter, then keeps the value if one is stored. Writing [1, 2, 3] to dlt_sw_dep
    // adds 6 to sum_dlt_sw_dep and 1 to sets_dlt_sw_dep. Any other ID returns false.
    for (Settable& s : FSettables)
      if (s.id == propertyID) {
        FCounters[s.sumID] += sumOf(value);
        FCounters[s.countID] += 1;
        if (auto it = FValues.find(propertyID); it != FValues.end()) it->second->setValue(value);
        return true;
      }
    return false;
  }

  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override {
    auto it = FSubscribed.find(eventID);
    if (it == FSubscribed.end())
      return TCropwellInstance::processEventState(eventID, state, publisher, params);
    const std::string& name = it->second.name;
    // graze runs in two states: state 1 counts the event and asks for plant2stock, and state 2
    // publishes remove_herbage, so got_graze rises once per event.
    if (name == "graze") {
      if (state == 1) {
        FCounters[it->second.countID] += 1;
        sendDriverRequest(D_PLANT2STOCK, eventID);
      } else {
        publishRemoval();
      }
      return 0;
    }
    // Every other subscribed event has a single state and is counted once.
    FCounters[it->second.countID] += 1;
    // plant5's harvest carries no data, so the answer is sent before the check on params below.
    if (name == "harvest" && FKind == "plant5") publishChopped();
    if (name == "announce") publishProfile();
    // The sums below read fields of params, which an event may lack.
    if (!params) return 0;
    if (name == "incorp_fom")
      FCounters[FSumFomWt] += sumOf(*params->getFieldByName("dlt_fom_wt_value"));
    if (name == "incorpfom") {
      const TTypedValue& layers = *params->getFieldByName("Layer");
      for (int i = 1; i <= layers.memberCount(); ++i)
        FCounters[FSumFomWt] +=
            layers.getMember(i)->getFieldByName("FOM")->getFieldByName("amount")->asDouble();
    }
    if (name == "add_residue")
      FCounters[FSumResidue] += params->getFieldByName("weight")->asDouble();
    if (name == "harvest" && FKind == "plant7") FCounters[FSumHarvest] += sumOf(*params);
    if (name == "remove_crop_biomass") {
      const TTypedValue& dm = *params->getFieldByName("dm");
      for (int i = 1; i <= dm.memberCount(); ++i) {
        const TTypedValue& pool = *dm.getMember(i);
        // A pool name not registered for this plant kind throws; "senescing" sent to plant5 is one
        // example.
        auto p = FRemovedPools.find(pool.getFieldByName("pool")->asString());
        if (p == FRemovedPools.end())
          throw ComponentError("fakeostra: dry matter removed from the unknown pool \"" +
                               pool.getFieldByName("pool")->asString() + "\"");
        FCounters[p->second] += sumOf(*pool.getFieldByName("dlt"));
      }
    }
    return 0;
  }

  void assignDriver(int driverID, uint32_t provider, TTypedValue& value) override {
    // Only plant2stock is handled here; other drivers go to the base class.
    if (driverID != D_PLANT2STOCK)
      return TCropwellInstance::assignDriver(driverID, provider, value);
    const TTypedValue& herbage = *value.getFieldByName("herbage");
    double dm = 0;
    for (int i = 1; i <= herbage.memberCount(); ++i)
      dm += herbage.getMember(i)->getFieldByName("dm")->asDouble();
    // Overwritten, not added: offered_dm holds the dm of the latest offer summed over all herbage
    // classes, so classes of 100 and 250 give 350.
    FCounters[FOfferedDM] = dm;
  }

 private:
  struct Settable {
    int id, sumID, countID;
  };
  struct Subscribed {
    std::string name;
    int countID;
  };

  // Registers a readable, non-writable property of the given type, starting at 0, and returns its
  // ID.
  int counter(const std::string& name, const char* kind) {
    const int id = FNextProperty++;
    addProperty(name, id, true, false, false, "", false, kind, "", "");
    FCounters[id] = 0;
    return id;
  }

  void property(const std::string& name, const std::string& type, bool write = false,
                bool read = true) {
    // IDs run on from FNextProperty. The first property of a kind gets 10, and if it is writable
    // its sum_ and sets_ counters get 11 and 12.
    const int id = FNextProperty++;
    addProperty(name, id, read, write, false, "", false, type, "", "");
    FValues[id] = std::make_unique<TDDMLValue>(type, "");
    FValues[id]->setName(name);
    // Only writable properties get counters and a Settable entry, which writeProperty searches.
    if (write)
      FSettables.push_back(
          {id, counter("sum_" + name, "double"), counter("sets_" + name, "integer4")});
  }

  // With twoStates the first state waits for the driver values it asks for.
  void subscribe(const std::string& name, const std::string& type, bool twoStates = false) {
    // Event IDs come from FNextEvent, counting from 1, not from the property numbering.
    const int id = FNextEvent++;
    addEvent(name, id, ekSubscribedEvent, type, "", "", 0);
    if (twoStates) {
      defineEventState(id, 1, 0);
      defineEventState(id, 2, 1);
      defineEventTransition(id, 1, 0, 2);
      defineEventTransition(id, 1, -1, -1);
      defineEventTransition(id, 2, 0, -1);
      defineEventTransition(id, 2, -1, -1);
    } else {
      // A single state that runs the handler once, with no driver request.
      defineEventState(id, 1, 1);
      defineEventTransition(id, 1, 0, -1);
      defineEventTransition(id, 1, -1, -1);
    }
    // Each subscription gets a got_ counter, raised in processEventState.
    FSubscribed[id] = {name, counter("got_" + name, "integer4")};
  }

  int publish(const std::string& name, const std::string& type) {
    const int id = FNextEvent++;
    addEvent(name, id, ekPublishedEvent, type, "", "", 0);
    return id;
  }

  void registerKind(const std::string& kind) {
    FKind = kind;
    // The generation comes from the last character: "tarnel7" counts as 7, and "residue" does not.
    const bool gen7 = kind.size() > 1 && kind.back() == '7';
    if (kind == "plant5" || kind == "plant7") {
      for (const char* a : {"kl", "ll", "rlv"}) property(a, arrayType("single"));
      for (const char* s :
           {"lai", "pai", "cover_green", "cover_tot", "height", "sw_demand", "n_demand"})
        property(s, scalarType("single"));
      if (gen7) {
        property("stage", scalarType("single"));
        // plant7's phase is writable but not readable, while plant5's stage is both.
        property("phase", scalarType("single"), true, false);
        property("deltastage", scalarType("single"));
      } else {
        property("stage", scalarType("single"), true);
        property("dlt_stage", scalarType("single"));
      }
      const char* const pools5[] = {"green", "senesced", "dead"};
      const char* const pools7[] = {"green", "senescing", "senesced"};
      // Five parts in three pools. plant5 names them like dm_green_leaf and n_green_leaf, plant7
      // like leafgreenwt and leafgreenn.
      for (int p = 0; p < 3; ++p)
        for (const char* part : {"leaf", "stem", "pod", "meal", "oil"}) {
          if (gen7) {
            property(std::string(part) + pools7[p] + "wt", scalarType("single"));
            property(std::string(part) + pools7[p] + "n", scalarType("single"));
          } else {
            property(std::string("dm_") + pools5[p] + "_" + part, scalarType("single"));
            property(std::string("n_") + pools5[p] + "_" + part, scalarType("single"));
          }
        }
      for (const char* chop : {"chop_dm", "chop_n", "chop_fraction"})
        property(chop, arrayType("single"));
      subscribe("end_crop", "<type/>");
      subscribe("remove_crop_biomass", REMOVE_CROP_BIOMASS_TYPE);
      // These pool names are the keys that processEventState matches remove_crop_biomass against.
      for (int p = 0; p < 3; ++p) {
        const std::string pool = gen7 ? pools7[p] : pools5[p];
        FRemovedPools[pool] = counter("sum_removed_" + pool, "double");
      }
      if (gen7) {
        subscribe("harvest", harvest7Type());
        FSumHarvest = counter("sum_harvest", "double");
      } else {
        subscribe("harvest", "<type/>");
        // plant5 answers harvest by publishing crop_chopped.
        FChopped = publish("crop_chopped", cropChoppedType());
      }
    } else if (kind == "tarnel5" || kind == "tarnel7") {
      property("dlt_sw_dep", arrayType("single", "mm"), true, false);
      for (const char* a : {"dlayer", "bd", "dul", "ll15", "sw", "sat"})
        property(a, arrayType("single"));
      // tarnel5 gets the encoded form and tarnel7 the plain one.
      FProfile = publish("new_profile", newProfileType(!gen7));
      subscribe("announce", "<type/>");
    } else if (kind == "quelvin5" || kind == "quelvin7") {
      for (const char* s : {"dlt_nh4", "dlt_no3", "dlt_urea"})
        property(s, arrayType("single", "kg/ha"), true, false);
      for (const char* a : {"no3", "nh4"}) property(a, arrayType("single", "kg/ha"));
      if (gen7)
        subscribe("incorpfom", INCORP7_TYPE);
      else
        subscribe("incorp_fom", incorp5Type());
      FSumFomWt = counter("sum_fom_wt", "double");
    } else if (kind == "residue") {
      subscribe("add_residue", ADD_RESIDUE_TYPE);
      FSumResidue = counter("sum_residue_weight", "double");
    } else if (kind == "stock") {
      property("herbage_removed", arrayType("double", "kg/ha"));
      property("seed_removed", arrayType("double", "kg/ha"));
      // The driver that graze asks for in its first state.
      addDriver("plant2stock", D_PLANT2STOCK, 1, 1, "", false, plant2stockType(), "", "", 0);
      subscribe("graze", "<type/>", true);
      FRemoveHerbage = publish("remove_herbage", REMOVE_HERBAGE_TYPE);
      FOfferedDM = counter("offered_dm", "double");
    } else {
      // Any other kind name is refused.
      throw ComponentError("fakeostra: unknown kind \"" + kind + "\"");
    }
  }

  const TTypedValue& value(const std::string& name) const {
    // Throws unless name is registered with a stored value; counters have none.
    const int id = propertyIndex(name);
    auto it = FValues.find(id);
    if (it == FValues.end()) throw ComponentError("fakeostra: no value " + name);
    return *it->second;
  }

  void publishChopped() {
    TEventInfo* e = getEventInfo(FChopped);
    e->getFieldByName("param1_value")->setValue("plant");
    TTypedValue& types = *e->getFieldByName("param2_value");
    const int n = value("chop_dm").memberCount();
    // The part names follow chop_dm's length, cycling through leaf, stem and pod: 4 elements give
    // leaf, stem, pod, leaf.
    types.setElementCount(n);
    const char* const parts[] = {"leaf", "stem", "pod"};
    for (int i = 1; i <= n; ++i) types.getMember(i)->setValue(parts[(i - 1) % 3]);
    e->getFieldByName("param3_value")->setValue(value("chop_dm"));
    e->getFieldByName("param4_value")->setValue(value("chop_n"));
    // Only the length of param5_value is set here.
    e->getFieldByName("param5_value")->setElementCount(n);
    e->getFieldByName("param6_value")->setValue(value("chop_fraction"));
    sendPublishEvent(FChopped, false);
  }

  void publishRemoval() {
    TEventInfo* e = getEventInfo(FRemoveHerbage);
    e->getFieldByName("herbage")->setValue(value("herbage_removed"));
    e->getFieldByName("seed")->setValue(value("seed_removed"));
    sendPublishEvent(FRemoveHerbage, false);
  }

  void publishProfile() {
    TEventInfo* e = getEventInfo(FProfile);
    const TTypedValue& thick = value("dlayer");
    // The form was fixed by newProfileType at registration: tarnel5 has the encoded fields,
    // tarnel7 the plain ones.
    const bool encoded = e->hasField("dlayer_value");
    auto out = [&](const char* f) -> TTypedValue& {
      return *e->getFieldByName(encoded ? std::string(f) + "_value" : std::string(f));
    };
    out("dlayer").setValue(thick);
    const char* const vols[] = {"ll15", "dul", "sat"};
    for (int k = 0; k < 3; ++k) {
      TTypedValue& dep = out(PROFILE_FIELDS[k + 1]);
      const TTypedValue& vol = value(vols[k]);
      // Each depth is the volumetric value times the layer thickness, with as many elements as
      // dlayer: 0.3 over a layer of 150 gives 45. Layers missing from the volumetric array are
      // sized but not set.
      dep.setElementCount(thick.memberCount());
      for (int i = 1; i <= thick.memberCount() && i <= vol.memberCount(); ++i)
        dep.getMember(i)->setValue(vol.getMember(i)->asDouble() * thick.getMember(i)->asDouble());
    }
    out("bd").setValue(value("bd"));
    sendPublishEvent(FProfile, false);
  }

  std::string FKind;
  // Starts above P_KIND.
  int FNextProperty = 10;
  int FNextEvent = 1;
  // Event IDs stay 0, and counter IDs -1, when the kind registers no such event or counter.
  int FChopped = 0, FProfile = 0, FSumFomWt = -1, FSumResidue = -1, FSumHarvest = -1;
  int FRemoveHerbage = 0, FOfferedDM = -1;
  std::map<std::string, int> FRemovedPools;  // pool name -> its sum_removed_ counter
  std::map<int, std::unique_ptr<TDDMLValue>> FValues;
  std::map<int, double> FCounters;
  std::vector<Settable> FSettables;
  std::map<int, Subscribed> FSubscribed;
};

}  // namespace

std::unique_ptr<TCropwellInstance> createComponentInstance(void* pWrapper) {
  return std::make_unique<TFakeOstra>(pWrapper);
}

}  // namespace vdn
