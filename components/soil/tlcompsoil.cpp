/*
 * Moves per-layer values between typed profile values and the component's own layers. A profile
 * comes as a flat array, an array of records or a record of arrays, and in the two compound shapes
 * field 1 holds the thickness. Readers count and copy into local arrays, run any mapping, and
 * assign members or targets only at the end, so a SoilError leaves the instance and the caller's
 * array as they were. readInputProfile stores the input thicknesses and raw values that
 * mapToLayers later maps, and readInputProfileToSoil builds on it through FLayer2Soil. checkFinite
 * separately searches a received value for a number that is not finite.
 */
#include "components/soil/tlcompsoil.h"

#include "core/typeval.h"

#include <cmath>

namespace vdn {

namespace {

std::string valueName(const TTypedValue& v) {
  return v.name().empty() ? std::string("(unnamed)") : v.name();
}

int checkedCount(const TTypedValue& value, int limit) {
  // Only arrays have a layer count; a record or scalar is refused here.
  if (!value.isArray()) throw SoilError("Profile value " + valueName(value) + " is not an array");
  const int n = value.Count();
  if (n > limit)
    throw SoilError("Profile value " + valueName(value) + " has " + std::to_string(n) +
                    " layers; at most " + std::to_string(limit) + " are allowed");
  return n;
}

// Field `field` (1-based) of a record; SoilError naming the value when it is missing.
TTypedValue& fieldOf(const TTypedValue& record, int field, const TTypedValue& whole) {
  // A member that is not a record has no fields; both that and a missing field raise the error
  // naming the top-level value.
  TTypedValue* f = record.isRecord() ? record.getMember(field) : nullptr;
  if (!f)
    throw SoilError("Profile value " + valueName(whole) + " has no field " + std::to_string(field));
  return *f;
}

}  // namespace

void TCropwellSoilInstance::setLayerCount(int count) {
  if (count < 0 || count > MAX_SOIL_LAYERS)
    throw SoilError("Layer count must lie in 0..50: " + std::to_string(count));
  // Only the count changes; the layer thicknesses keep their old values.
  FNoLayers = count;
}

void TCropwellSoilInstance::readLayerArray(const TTypedValue& value, LayerArray& layers) {
  const int n = checkedCount(value, MAX_SOIL_LAYERS);
  LayerArray out;
  // out starts zeroed, so layers past n end as 0, and layers is untouched if the count check
  // throws.
  for (int i = 1; i <= n; ++i) out[i] = value.getMember(i)->asSingle();
  layers = out;
}

void TCropwellSoilInstance::readSoilArray(const TTypedValue& value, SoilArray& soil) {
  const int n = checkedCount(value, MAX_SOIL_LAYERS);
  SoilArray out;
  for (int i = 1; i <= n; ++i) out[i] = value.getMember(i)->asSingle();
  soil = out;
}

void TCropwellSoilInstance::setLayerProfile(const TTypedValue& value) {
  LayerArray profile;
  readLayerArray(value, profile);
  // Count() equals the n just accepted, and it is stored only after the read succeeded.
  FNoLayers = value.Count();
  FLayerProfile = profile;
}

void TCropwellSoilInstance::setInputProfile(const TTypedValue& value) {
  LayerArray profile;
  readLayerArray(value, profile);
  FNoInputLayers = value.Count();
  FInputProfile = profile;
}

void TCropwellSoilInstance::writeLayerArray(const LayerArray& layers, TTypedValue& value) const {
  // The value is resized to the own layer count; entries of layers past it are never written.
  value.setElementCount(FNoLayers);
  for (int i = 1; i <= FNoLayers; ++i) value.getMember(i)->setValue(static_cast<double>(layers[i]));
}

void TCropwellSoilInstance::writeLayerProfile(const LayerArray& layers, TTypedValue& value,
                                              int field, bool arrayOfRecords) const {
  if (arrayOfRecords) {
    value.setElementCount(FNoLayers);
    for (int i = 1; i <= FNoLayers; ++i) {
      TTypedValue& rec = *value.getMember(i);
      // Only the thickness and the chosen field are written; any other field of the record is left
      // as it was.
      fieldOf(rec, 1, value).setValue(static_cast<double>(FLayerProfile[i]));
      fieldOf(rec, field, value).setValue(static_cast<double>(layers[i]));
    }
    return;
  }
  TTypedValue& thick = fieldOf(value, 1, value);
  TTypedValue& vals = fieldOf(value, field, value);
  thick.setElementCount(FNoLayers);
  vals.setElementCount(FNoLayers);
  for (int i = 1; i <= FNoLayers; ++i) {
    thick.getMember(i)->setValue(static_cast<double>(FLayerProfile[i]));
    vals.getMember(i)->setValue(static_cast<double>(layers[i]));
  }
}

void TCropwellSoilInstance::mapToLayers(const LayerArray& values, bool averaging,
                                        LayerArray& result) const {
  // Uses the input profile from the last setInputProfile or readInputProfile; the summed mapping
  // is not offered here.
  if (averaging)
    mapLayersAveraged(FInputProfile, FNoInputLayers, values, FLayerProfile, FNoLayers, result);
  else
    mapLayersAtBottom(FInputProfile, FNoInputLayers, values, FLayerProfile, FNoLayers, result);
}

void TCropwellSoilInstance::readInputProfile(const TTypedValue& value, LayerArray& result,
                                             int field, bool arrayOfRecords) {
  int n = 0;
  LayerArray thick, vals;
  if (arrayOfRecords) {
    n = checkedCount(value, MAX_SOIL_LAYERS);
    for (int i = 1; i <= n; ++i) {
      const TTypedValue& rec = *value.getMember(i);
      thick[i] = fieldOf(rec, 1, value).asSingle();
      vals[i] = fieldOf(rec, field, value).asSingle();
    }
  } else {
    const TTypedValue& t = fieldOf(value, 1, value);
    const TTypedValue& v = fieldOf(value, field, value);
    n = checkedCount(t, MAX_SOIL_LAYERS);
    // In the arrays shape the count comes from the thickness array, and the value array must match
    // it.
    if (checkedCount(v, MAX_SOIL_LAYERS) != n)
      throw SoilError("Arrays of profile value " + valueName(value) + " differ in length");
    readLayerArray(t, thick);
    readLayerArray(v, vals);
  }
  LayerArray mapped;
  // Mapping before any member is assigned means that a bad thickness, which only the mapping
  // checks, still leaves the stored input unchanged.
  mapLayersAveraged(thick, n, vals, FLayerProfile, FNoLayers, mapped);
  FNoInputLayers = n;
  FInputProfile = thick;
  // The raw input values are kept, not the mapped ones.
  FLayerValues = vals;
  result = mapped;
}

void TCropwellSoilInstance::readInputProfileToSoil(const TTypedValue& value, SoilArray& soil,
                                                   int field, bool arrayOfRecords) {
  readInputProfile(value, FLayer2Soil, field, arrayOfRecords);
  SoilArray out;
  // Surface entry 0 stays 0; layers 1..FNoLayers come from the mapped result.
  for (int i = 1; i <= FNoLayers; ++i) out[i] = FLayer2Soil[i];
  soil = out;
}

namespace {

// The path of the first number in the value that is not finite ("" for none), and that number.
std::string firstNonFinite(const TTypedValue& value, const std::string& path, double& bad) {
  if (value.isScalar()) {
    // Scalars of other base types are skipped and count as finite.
    if (value.baseType() != btySingle && value.baseType() != btyDouble) return {};
    bad = value.asDouble();
    return std::isfinite(bad) ? std::string() : path;
  }
  for (int i = 1; i <= value.memberCount(); ++i) {
    const TTypedValue* m = value.getMember(i);
    if (!m) continue;
    // The path grows as name[i] for array members and name.member for record members.
    const std::string at =
        value.isArray() ? path + "[" + std::to_string(i) + "]" : path + "." + m->name();
    std::string found = firstNonFinite(*m, at, bad);
    if (!found.empty()) return found;
  }
  return {};
}

}  // namespace

void TCropwellSoilInstance::checkFinite(const TTypedValue& value, uint32_t provider) {
  double bad = 0;
  const std::string where = firstNonFinite(value, value.name(), bad);
  if (where.empty()) return;
  // Falls back to the provider's number when it has no child name.
  std::string sender = childNameOf(provider);
  if (sender.empty()) sender = "component " + std::to_string(provider);
  throw SoilError(name() + ": the value " + where + " = " +
                  (std::isnan(bad) ? "nan"
                   : bad < 0       ? "-inf"
                                   : "inf") +
                  " sent by " + sender + " is not a finite number");
}

}  // namespace vdn
