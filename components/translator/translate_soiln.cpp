/*
 * Turns uptake profiles, "add_fom" values, excreta and fertiliser into the layer changes and
 * incorporation records of the soil-nitrogen child. Faeces do not go straight into the soil:
 * AddExcreta adds them to two surface pools (organic and inorganic), and each later
 * FaecalBreakdown or FaecalBreakdown7 call moves a share of both pools out as one day's
 * incorporation and ammonium change. So pools only hold something to break down after AddExcreta
 * has run, and the rates used come from ExcreteK, which setExcreteParams can replace.
 */
#include "components/translator/translate_soiln.h"

#include <algorithm>
#include <cmath>

namespace vdn {

namespace {

float single(const TTypedValue& record, std::string_view name) {
  return requireField(record, name).asSingle();
}

// The inputs of layer j (from 1) of an "add_fom" value; null when "fom" has no entry for it.
const TTypedValue* layerInputs(const TTypedValue& addFom, int j) {
  // The "fom" array may have fewer entries than "layers"; a missing layer yields null, and callers
  // write 0 for it.
  const TTypedValue& fom = requireField(addFom, "fom");
  if (!fom.isArray()) throw TranslatorError("Translator: field \"fom\" is not an array");
  return j <= fom.memberCount() ? fom.getMember(j) : nullptr;
}

// Entry `input` of layer j, or null when the layer holds fewer inputs.
const TTypedValue* layerInput(const TTypedValue& addFom, int j, int input) {
  const TTypedValue* inputs = layerInputs(addFom, j);
  if (!inputs || !inputs->isArray() || inputs->memberCount() < input) return nullptr;
  return inputs->getMember(input);
}

std::string fomType(const TTypedValue& addFom, int input) {
  return requireElement(requireField(addFom, "fom_types"), input).asString();
}

void setElement(TTypedValue& array, int i, float v) { array.getMember(i)->setValue(v); }

}  // namespace

TSoilNTranslator::TSoilNTranslator() = default;

std::unique_ptr<TDDMLValue> TSoilNTranslator::translateUptakes(const TTypedValue& profile,
                                                               const LayerArray& layers,
                                                               int layerCount) const {
  LayerArray thick, amounts, mapped;
  const int n = readLayerRecords(profile, "amount", thick, amounts);
  mapLayersSummed(thick, n, amounts, layers, layerCount, mapped);
  auto change = makeValue(ddml::layerChange);
  change->setElementCount(layerCount);
  for (int i = 1; i <= layerCount; ++i)
    setElement(*change, i, mapped[i] == 0.0f ? 0.0f : -mapped[i]);
  return change;
}

int TSoilNTranslator::iIncorpCount(const TTypedValue& addFom) {
  // Layers without an entry are skipped, so a value with no inputs at all gives 0.
  const int n = arrayCount(addFom, "layers");
  int count = 0;
  for (int j = 1; j <= n; ++j)
    if (const TTypedValue* inputs = layerInputs(addFom, j))
      count = std::max(count, inputs->memberCount());
  return count;
}

std::unique_ptr<TDDMLValue> TSoilNTranslator::translateOMInput(const TTypedValue& addFom,
                                                               int input) {
  const int n = arrayCount(addFom, "layers");
  auto inc = makeValue(ddml::incorpFom5);
  requireField(*inc, "dlt_fom_type").setValue(fomType(addFom, input));
  TTypedValue& wt = requireField(*inc, "dlt_fom_wt");
  TTypedValue& nn = requireField(*inc, "dlt_fom_n");
  TTypedValue& pp = requireField(*inc, "dlt_fom_p");
  // Each array gets one element per layer in "layers", so a layer without this input still gets an
  // entry, set to 0.
  wt.setElementCount(n);
  nn.setElementCount(n);
  pp.setElementCount(n);
  for (int j = 1; j <= n; ++j) {
    const TTypedValue* e = layerInput(addFom, j, input);
    setElement(wt, j, e ? single(*e, "weight") : 0.0f);
    setElement(nn, j, e ? single(*e, "n") : 0.0f);
    setElement(pp, j, e ? single(*e, "p") : 0.0f);
  }
  return inc;
}

std::unique_ptr<TDDMLValue> TSoilNTranslator::translateOMInput7(const TTypedValue& addFom,
                                                                int input) {
  const int n = arrayCount(addFom, "layers");
  auto inc = makeValue(ddml::incorpFom7);
  requireField(*inc, "Type").setValue(fomType(addFom, input));
  TTypedValue& layer = requireField(*inc, "Layer");
  layer.setElementCount(n);
  for (int j = 1; j <= n; ++j) {
    const TTypedValue* e = layerInput(addFom, j, input);
    TTypedValue& l = *layer.getMember(j);
    TTypedValue& fom = requireField(l, "FOM");
    // Only amount, N, P and AshAlk come from the input; carbon and the layer's CNR are always
    // written as 0.
    requireField(fom, "C").setValue(0.0f);
    requireField(fom, "amount").setValue(e ? single(*e, "weight") : 0.0f);
    requireField(fom, "N").setValue(e ? single(*e, "n") : 0.0f);
    requireField(fom, "P").setValue(e ? single(*e, "p") : 0.0f);
    requireField(fom, "AshAlk").setValue(e ? single(*e, "ash_alk") : 0.0f);
    requireField(l, "CNR").setValue(0.0f);
  }
  return inc;
}

std::unique_ptr<TDDMLValue> TSoilNTranslator::AddExcreta(const TTypedValue& excreta) {
  const TTypedValue& om = requireField(excreta, "faeces_om");
  DM_Pool org;
  org.DM = single(om, "weight");
  org.Nu = {single(om, "n"), single(om, "p"), single(om, "s")};
  org.AshAlk = single(om, "ash_alk");
  // Only the share not lost, 1 - ExcreteK[1], reaches the pool: a faeces weight of 100 with the
  // default 0.30 adds 70.
  AddDMPool(MultDMPool(org, 1.0f - ExcreteK[1]), FaecesOrg);

  const TTypedValue& in = requireField(excreta, "faeces_inorg");
  DM_Pool inorg;
  inorg.Nu = {single(in, "n"), single(in, "p"), single(in, "s")};
  AddDMPool(MultDMPool(inorg, 1.0f - ExcreteK[1]), FaecesInorg);

  const TTypedValue& urine = requireField(excreta, "urine");
  DM_Pool u;
  u.Nu = {single(urine, "urea"), single(urine, "pox"), single(urine, "so4")};
  u.AshAlk = single(urine, "ash_alk");
  // Urine is scaled by 1 - ExcreteK[2] (0.75 by default); of the urine only the urea value goes
  // out as the change, while pox, so4 and ash_alk are kept nowhere.
  u = MultDMPool(u, 1.0f - ExcreteK[2]);
  return oneLayerChange(u.Nu[0]);
}

DM_Pool TSoilNTranslator::takeOrganic(float b) {
  // Subtracting m leaves the pool at (1 - b) of its size: with DM 100 and b 0.0344, m holds 3.44
  // and 96.56 stays.
  const DM_Pool m = MultDMPool(FaecesOrg, b);
  AddDMPool(MultDMPool(m, -1.0f), FaecesOrg);
  return m;
}

TSoilNTranslator::TBreakdown TSoilNTranslator::FaecalBreakdown(float w) {
  TBreakdown r;
  // The daily share grows with wetness: with the default rate 0.035, w = 1 gives b = 1 - e^-0.035
  // ≈ 0.0344, and w = 0 gives b = 0, so nothing is produced.
  const float b = 1.0f - std::exp(-ExcreteK[3] * w);
  if (b > 0.0f && FaecesOrg.DM > 0.0f) {
    const DM_Pool m = takeOrganic(b);
    r.incorporation = makeValue(ddml::incorpFom5);
    requireField(*r.incorporation, "dlt_fom_type").setValue("faeces");
    const std::array<std::pair<const char*, float>, 3> fields = {
        {{"dlt_fom_wt", m.DM}, {"dlt_fom_n", m.Nu[0]}, {"dlt_fom_p", m.Nu[1]}}};
    for (const auto& [name, v] : fields) {
      TTypedValue& a = requireField(*r.incorporation, name);
      a.setElementCount(1);
      setElement(a, 1, v);
    }
  }
  // The inorganic pool breaks down by the same share b, but only its nitrogen goes out, as
  // ammonium in one layer.
  if (b > 0.0f && FaecesInorg.Nu[0] > 0.0f) {
    const DM_Pool m = MultDMPool(FaecesInorg, b);
    AddDMPool(MultDMPool(m, -1.0f), FaecesInorg);
    r.ammonium = oneLayerChange(m.Nu[0]);
  }
  return r;
}

TSoilNTranslator::TBreakdown TSoilNTranslator::FaecalBreakdown7(float w) {
  TBreakdown r;
  const float b = 1.0f - std::exp(-ExcreteK[3] * w);
  // Unlike FaecalBreakdown, the generation 7 record also carries the ash alkalinity of the share
  // taken.
  if (b > 0.0f && FaecesOrg.DM > 0.0f) {
    const DM_Pool m = takeOrganic(b);
    r.incorporation = makeValue(ddml::incorpFom7);
    requireField(*r.incorporation, "Type").setValue("faeces");
    TTypedValue& layer = requireField(*r.incorporation, "Layer");
    layer.setElementCount(1);
    TTypedValue& fom = requireField(*layer.getMember(1), "FOM");
    requireField(fom, "amount").setValue(m.DM);
    requireField(fom, "N").setValue(m.Nu[0]);
    requireField(fom, "P").setValue(m.Nu[1]);
    requireField(fom, "AshAlk").setValue(m.AshAlk);
  }
  if (b > 0.0f && FaecesInorg.Nu[0] > 0.0f) {
    const DM_Pool m = MultDMPool(FaecesInorg, b);
    AddDMPool(MultDMPool(m, -1.0f), FaecesInorg);
    r.ammonium = oneLayerChange(m.Nu[0]);
  }
  return r;
}

std::unique_ptr<TDDMLValue> TSoilNTranslator::doFertilize(float amount) {
  // The negated test also returns null for NaN, not only for zero or negative amounts.
  if (!(amount > 0.0f)) return nullptr;
  return oneLayerChange(amount);
}

void TSoilNTranslator::setExcreteParams(const float* values, int count) {
  // values[0] goes to ExcreteK[1] because index 0 is unused; entries beyond the third are ignored.
  for (int i = 0; i < count && i < 3; ++i) ExcreteK[static_cast<std::size_t>(i) + 1] = values[i];
}

}  // namespace vdn
