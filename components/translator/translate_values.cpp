/*
 * Defines, at compile time, the DDML type texts of the values the translators exchange, and
 * provides checked readers over TTypedValue trees. Each reader throws TranslatorError, naming the
 * value and the field, instead of returning null, so callers can chain requireField and
 * requireElement without testing each step. makeValue builds an empty value from one of the type
 * texts. oneLayerChange and readLayerRecords use these pieces to build a one-element layer array
 * and to read thickness and value profiles into LayerArrays indexed from 1.
 */
#include "components/translator/translate_values.h"

namespace vdn {

namespace ddml {

// Adjacent string literals concatenate, so each type text below is a single constant fixed at
// compile time and built from these macro expansions with no work at run time.
#define VDN_F(name, kind, unit) "<field name=\"" name "\" kind=\"" kind "\" unit=\"" unit "\"/>"
// String fields are written with no unit attribute, unlike those from VDN_F.
#define VDN_S(name) "<field name=\"" name "\" kind=\"string\"/>"

// Nested arrays are written as a field with array="T" that wraps an element record, here a
// per-plant array whose records each hold a per-layer array.
const char* const canopy = "<type name=\"canopy\" array=\"T\"><element>" VDN_S("name") VDN_S(
    "plant_type") "<field name=\"layer\" array=\"T\"><element>" VDN_F("thickness", "single", "m")
    VDN_F("area_index", "single", "m^2/m^2") VDN_F("cover_green", "single", "-")
        VDN_F("cover_total", "single", "-") "</element></field></element></type>";

const char* const waterInfo =
    "<type name=\"water_info\" array=\"T\"><element>" VDN_S("name") VDN_S("plant_type")
        VDN_F("demand", "single", "kg/m^2") "<field name=\"layer\" array=\"T\"><element>" VDN_F(
            "thickness", "single", "mm") VDN_F("max_supply", "single", "kg/m^2")
            VDN_F("rld", "single", "mm/mm^3")
                VDN_F("radius", "single", "mm") "</element></field></element></type>";

// The herbage and seed arrays of plant2stock share this one element shape, so the two arrays
// always have identical fields.
#define VDN_HERBAGE_ELEMENT                                                      \
  "<element>" VDN_F("dm", "double", "kg/ha") VDN_F("dmd", "double", "-")         \
      VDN_F("cp_conc", "double", "kg/kg") VDN_F("p_conc", "double", "kg/kg")     \
          VDN_F("s_conc", "double", "kg/kg") VDN_F("prot_dg", "double", "kg/kg") \
              VDN_F("ash_alk", "double", "mol/kg")                               \
                  VDN_F("height_ratio", "double", "-") "</element>"

const char* const plant2stock =
    "<type name=\"plant2stock\">"
    "<field name=\"herbage\" array=\"T\">" VDN_HERBAGE_ELEMENT
    "</field>" VDN_F("propn_green", "double", "-") VDN_F("legume", "double", "-")
        VDN_F("select_factor", "double",
              "-") "<field name=\"seed\" array=\"T\">" VDN_HERBAGE_ELEMENT
                   "</field>"
                   "<field name=\"seed_class\" kind=\"integer4\" array=\"T\"/></type>";

const char* const removeCropBiomass =
    "<type name=\"remove_crop_biomass\"><field name=\"dm\" array=\"T\"><element>" VDN_S("pool")
    "<field name=\"part\" kind=\"string\" array=\"T\"/>"
    "<field name=\"dlt\" kind=\"double\" unit=\"g/m^2\" array=\"T\"/>"
    "</element></field></type>";

const char* const addResidue =
    "<type name=\"add_residue\">" VDN_S("name") "<field name=\"standing\" kind=\"boolean\"/>" VDN_S(
        "part") VDN_F("weight", "double", "kg/ha") VDN_F("n", "double", "kg/ha")
        VDN_F("p", "double", "kg/ha") VDN_F("s", "double", "kg/ha")
            VDN_F("ash_alk", "double", "mol/ha") VDN_F("dmd", "double", "-") "</type>";

const char* const incorpFom5 =
    "<type name=\"incorp_fom\">" VDN_S("dlt_fom_type")
    "<field name=\"dlt_fom_wt\" kind=\"single\" unit=\"kg/ha\" array=\"T\"/>"
    "<field name=\"dlt_fom_n\" kind=\"single\" unit=\"kg/ha\" array=\"T\"/>"
    "<field name=\"dlt_fom_p\" kind=\"single\" unit=\"kg/ha\" array=\"T\"/></type>";

// Unlike incorpFom5, which holds flat parallel arrays, this shape keeps one record per layer with
// the FOM amounts nested inside it.
const char* const incorpFom7 = "<type name=\"IncorpFom\">" VDN_S(
    "Type") "<field name=\"Layer\" array=\"T\"><element><field name=\"FOM\">" VDN_F("amount",
                                                                                    "single",
                                                                                    "kg/ha")
    VDN_F("C", "single", "kg/ha") VDN_F("N", "single", "kg/ha") VDN_F("P", "single", "kg/ha")
        VDN_F("AshAlk", "single", "kg/ha") "</field>" VDN_F("CNR", "single", "-")
            VDN_F("LabileP", "single", "-") "</element></field></type>";

// An unnamed array of singles with no fields, so a value of this type is filled by setting its
// element count and then each member, as oneLayerChange does.
const char* const layerChange = "<type kind=\"single\" unit=\"kg/ha\" array=\"T\"/>";

const char* const lightProfile =
    "<type name=\"light_profile\"><field name=\"interception\" array=\"T\"><element>"
    "<field name=\"population\" kind=\"integer4\"/>"
    "<field name=\"element\" array=\"T\"><element>" VDN_S("name")
    "<field name=\"layer\" array=\"T\"><element>" VDN_F("thickness", "single", "m")
    VDN_F("amount", "single", "MJ/m^2") VDN_F("intensity", "single", "W/m^2")
    "</element></field></element></field></element></field>"
    VDN_F("transmission", "single", "MJ/m^2") "</type>";

// Builds a per-population profile in which each element has named layers of thickness plus one
// value field. For example, waterUptake gets the value field "amount" in kg/m^2 beside a thickness
// in mm.
#define VDN_POPULATION_PROFILE(tname, vname, vunit)                                            \
  "<type name=\"" tname                                                                        \
  "\" array=\"T\"><element><field name=\"population\" kind=\"integer4\"/>"                     \
  "<field name=\"element\" array=\"T\"><element>" VDN_S(                                       \
      "name") "<field name=\"layer\" array=\"T\"><element>" VDN_F("thickness", "single", "mm") \
      VDN_F(vname, "single", vunit) "</element></field></element></field></element></type>"

const char* const waterUptake = VDN_POPULATION_PROFILE("water_uptake", "amount", "kg/m^2");
const char* const soilFract = VDN_POPULATION_PROFILE("soil_fract", "fract", "-");

const char* const uptakeProfile = "<type name=\"uptake\" array=\"T\"><element>" VDN_F(
    "thickness", "single", "mm") VDN_F("amount", "single", "kg/ha") "</element></type>";

// The fom field is an array whose elements are themselves arrays of weight, n, p, s and ash_alk
// records.
const char* const addFom =
    "<type name=\"add_fom\"><field name=\"fom_types\" kind=\"string\" array=\"T\"/>"
    "<field name=\"layers\" kind=\"double\" unit=\"mm\" array=\"T\"/>"
    "<field name=\"fom\" array=\"T\"><element array=\"T\"><element>" VDN_F(
        "weight", "double", "kg/ha") VDN_F("n", "double", "kg/ha") VDN_F("p", "double", "kg/ha")
        VDN_F("s", "double", "kg/ha")
            VDN_F("ash_alk", "double", "mol/ha") "</element></element></field></type>";

const char* const addExcreta =
    "<type name=\"add_excreta\"><field name=\"faeces_om\">" VDN_F("weight", "double", "kg/ha")
    VDN_F("n", "double", "kg/ha") VDN_F("p", "double", "kg/ha") VDN_F("s", "double", "kg/ha")
    VDN_F("ash_alk", "double", "mol/ha") "</field>"
    "<field name=\"faeces_inorg\">" VDN_F("n", "double", "kg/ha") VDN_F("p", "double", "kg/ha")
    VDN_F("s", "double", "kg/ha") "</field>"
    "<field name=\"urine\">" VDN_F("volume", "double", "m^3/ha") VDN_F("urea", "double", "kg/ha")
    VDN_F("pox", "double", "kg/ha") VDN_F("so4", "double", "kg/ha")
    VDN_F("ash_alk", "double", "mol/ha") "</field>"
    VDN_F("urine_area", "double", "m^2/m^2") "</type>";

const char* const fertilize = "<type name=\"fertilize\">" VDN_F("no3_n", "single", "kg/ha")
    VDN_F("nh4_n", "single", "kg/ha") VDN_F("urea_n", "single", "kg/ha") "</type>";

const char* const removeHerbage =
    "<type name=\"remove_herbage\"><field name=\"herbage\" kind=\"double\" unit=\"kg/ha\" "
    "array=\"T\"/>"
    "<field name=\"seed\" kind=\"double\" unit=\"kg/ha\" array=\"T\"/></type>";

const char* const cropChopped =
    "<type name=\"crop_chopped\">" VDN_S("crop_type")
    "<field name=\"dm_type\" kind=\"string\" array=\"T\"/>"
    "<field name=\"dlt_crop_dm\" kind=\"single\" unit=\"kg/ha\" array=\"T\"/>"
    "<field name=\"dlt_dm_n\" kind=\"single\" unit=\"kg/ha\" array=\"T\"/>"
    "<field name=\"dlt_dm_p\" kind=\"single\" unit=\"kg/ha\" array=\"T\"/>"
    "<field name=\"fraction_to_residue\" kind=\"single\" unit=\"-\" array=\"T\"/></type>";

#undef VDN_POPULATION_PROFILE
#undef VDN_HERBAGE_ELEMENT
#undef VDN_S
#undef VDN_F

}  // namespace ddml

namespace {

// Gives the quoted name for error messages, or the word value when the value is unnamed. For
// example, a field named dm gives "dm", and an unnamed layerChange gives value.
std::string label(const TTypedValue& v) {
  return v.name().empty() ? std::string("value") : "\"" + v.name() + "\"";
}

}  // namespace

// The caller owns the returned value through the unique_ptr.
std::unique_ptr<TDDMLValue> makeValue(const char* typeText) {
  return std::make_unique<TDDMLValue>(typeText, "");
}

const TTypedValue& requireField(const TTypedValue& record, std::string_view name) {
  // A value that is not a record is handled like a record that lacks the field, so both cases
  // produce the same error.
  const TTypedValue* f = record.isRecord() ? record.getFieldByName(name) : nullptr;
  if (!f)
    throw TranslatorError("Translator: " + label(record) + " has no field \"" + std::string(name) +
                          "\"");
  return *f;
}

TTypedValue& requireField(TTypedValue& record, std::string_view name) {
  // Calls the const overload. The const_cast only removes the const that the cast on this line
  // added, because the caller's argument was non-const.
  return const_cast<TTypedValue&>(requireField(static_cast<const TTypedValue&>(record), name));
}

const TTypedValue& requireElement(const TTypedValue& array, int i) {
  // Indices start at 1. A non-array or i below 1 fails without calling getMember, and an index
  // past the end fails when getMember returns null.
  const TTypedValue* e = array.isArray() && i >= 1 ? array.getMember(i) : nullptr;
  if (!e)
    throw TranslatorError("Translator: " + label(array) + " has no element " + std::to_string(i));
  return *e;
}

int arrayCount(const TTypedValue& record, std::string_view name) {
  // A missing field raises requireField's error, and a field that exists but is not an array
  // raises the error below.
  const TTypedValue& f = requireField(record, name);
  if (!f.isArray())
    throw TranslatorError("Translator: field \"" + std::string(name) + "\" is not an array");
  return f.memberCount();
}

std::unique_ptr<TDDMLValue> oneLayerChange(float amount) {
  auto v = makeValue(ddml::layerChange);
  // The element count must be set before member 1 exists. For example, oneLayerChange(12.5f)
  // yields a one-element array holding 12.5.
  v->setElementCount(1);
  v->getMember(1)->setValue(amount);
  return v;
}

int readLayerRecords(const TTypedValue& layers, std::string_view valueField, LayerArray& thick,
                     LayerArray& values) {
  // Both outputs are cleared first. A throw part-way through therefore leaves the earlier layers
  // filled and the later ones empty.
  thick.clear();
  values.clear();
  if (!layers.isArray())
    throw TranslatorError("Translator: " + label(layers) + " is not a layer profile");
  const int n = layers.memberCount();
  // The count is checked before any element is written, so the loop never writes past index
  // MAX_SOIL_LAYERS.
  if (n > MAX_SOIL_LAYERS)
    throw TranslatorError("Translator: " + label(layers) + " has " + std::to_string(n) +
                          " layers; at most " + std::to_string(MAX_SOIL_LAYERS) + " are allowed");
  for (int i = 1; i <= n; ++i) {
    const TTypedValue& layer = requireElement(layers, i);
    thick[i] = requireField(layer, "thickness").asSingle();
    // The caller names the value field, for example "amount" for uptake profiles. Both fields are
    // read as single, and layer i goes to index i of each array.
    values[i] = requireField(layer, valueField).asSingle();
  }
  return n;
}

}  // namespace vdn
