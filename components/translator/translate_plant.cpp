/*
 * Carries a plant model's state to and from records for soil water and nitrogen, light, livestock
 * grazing and residues. TPlantTranslator holds per-layer soil state and forage masses by pool and
 * part. The store methods take in incoming values, and the compute and make methods build outgoing
 * TDDMLValue records. Forage parameters, read for the plant kind into FParams, give staged
 * digestibility and the defoliation horizons. makeHerbageSummary, which makePlant2Stock calls,
 * fills FHerbageDMDFract and FSeedPoolFract, and computePlantRemoval uses the fractions it last
 * left. computeResidueAdded fills FHarvestMass, which AddedResidueCount and getAddedResidue then
 * read in a shared order.
 */
#include "components/translator/translate_plant.h"

#include <algorithm>
#include <cmath>

#include "core/stdstrng.h"
#include "farmsystem/params/woldprmread.h"

namespace vdn {

namespace {

// Indexes for the nitrate and ammonium rows of the nitrogen arrays and of fNutrientK.
constexpr int NO3 = 0, NH4 = 1;
// Slot 0 is empty so that the index equals the PART_ number; these names are written out in
// removal and residue records.
const std::array<const char*, FORAGE_PARTS + 1> kPartNames = {"",    "root", "leaf", "stem",
                                                              "pod", "meal", "oil"};

float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }

// Blanks are stripped and case is ignored. An unknown or empty name gives 0, which every caller
// skips.
int partNumber(std::string name) {
  stripBlanks(name);
  for (int q = 1; q <= FORAGE_PARTS; ++q)
    if (asciiLowerCase(name) == kPartNames[static_cast<std::size_t>(q)]) return q;
  return 0;
}

// The layers of every element of a population entry, added into `target` on the target
// profile; a different layering is mapped keeping amounts (summed) or means (averaged).
void addElementLayers(const TTypedValue& entry, std::string_view field, const LayerArray& tgtThick,
                      int tgtCount, bool summed, LayerArray& target) {
  // For each element, reads its layers, maps them onto the target thicknesses and adds the mapped
  // values into target. Callers clear target first. Summed mapping keeps layer totals, as for
  // water amounts, and averaged mapping keeps means, as for fractions.
  const TTypedValue& elements = requireField(entry, "element");
  for (int e = 1; e <= elements.memberCount(); ++e) {
    LayerArray thick, vals, mapped;
    const int n =
        readLayerRecords(requireField(requireElement(elements, e), "layer"), field, thick, vals);
    if (summed)
      mapLayersSummed(thick, n, vals, tgtThick, tgtCount, mapped);
    else
      mapLayersAveraged(thick, n, vals, tgtThick, tgtCount, mapped);
    for (int k = 1; k <= tgtCount; ++k) target[k] += mapped[k];
  }
}

void setField(TTypedValue& rec, std::string_view name, double v) {
  requireField(rec, name).setValue(v);
}

void writeHerbageElement(TTypedValue& e, const THerbageElement& h) {
  setField(e, "dm", h.dryMatter);
  setField(e, "dmd", h.digestibility);
  setField(e, "cp_conc", h.crudeProtein);
  setField(e, "p_conc", h.phosphorus);
  setField(e, "s_conc", h.sulphur);
  setField(e, "prot_dg", h.protDegradability);
  setField(e, "ash_alk", h.ashAlkalinity);
  setField(e, "height_ratio", h.heightRatio);
}

}  // namespace

// Piecewise-linear lookup over the first n points, 1-based, with n capped at MAX_STAGE_POINTS, and
// 0 when no points exist. A stage past x[n] gives y[n], and a segment that does not rise gives its
// left value. Example: x = 0, 1, 2 and y = 0.8, 0.7, 0.5 with n = 3 and stage 1.5 select segment
// 2, giving 0.7 - 0.2 × 0.5 = 0.6.
float interpolateStage(const std::array<float, MAX_STAGE_POINTS + 1>& x,
                       const std::array<float, MAX_STAGE_POINTS + 1>& y, int n, float stage) {
  n = std::min(n, MAX_STAGE_POINTS);
  if (n <= 0) return 0.0f;
  int i = n;
  for (int j = 1; j < n; ++j)
    if (stage <= x[static_cast<std::size_t>(j) + 1]) {
      i = j;
      break;
    }
  const auto u = static_cast<std::size_t>(i);
  if (i == n || x[u] >= x[u + 1]) return y[u];
  return y[u] + (y[u + 1] - y[u]) * (stage - x[u]) / (x[u + 1] - x[u]);
}

std::array<double, DIGESTIBILITY_CLASSES + 1> dmdDistribution(float maxDMD, float minDMD,
                                                              float dmd) {
  // Classes are 0.1 wide counting down from 0.85. maxDMD 0.8 gives trunc(0.50001) + 1 = 1 and
  // minDMD 0.5 gives trunc(3.49999) + 1 = 4, so n = 3. The opposite epsilons push a bound that
  // lies exactly on a class edge inward.
  const int first = static_cast<int>(std::trunc((0.85 - maxDMD + 0.000001) / 0.1)) + 1;
  const int last = static_cast<int>(std::trunc((0.85 - minDMD - 0.000001) / 0.1)) + 1;
  const int n = last - first;
  // A class outside 1..6 has no digestibility to share out.
  if (n < 0 || n > 4 || first < 1 || last > DIGESTIBILITY_CLASSES)
    throw TranslatorError("Error in DMD distribution calculation");
  // x places dmd between the digestibilities of the last and first classes, clamped to 0..1. When
  // the range covers one class, that class takes everything.
  double x = 1.0;
  if (first != last) {
    x = (dmd - classDigestibility(last)) / (classDigestibility(first) - classDigestibility(last));
    x = std::min(1.0, std::max(0.0, x));
  }
  std::array<double, DIGESTIBILITY_CLASSES + 1> f{};
  double binom = 1.0;  // n over k
  // Spreads the mass binomially over classes first..last with weights C(n,k)·x^(n−k)·(1−x)^k,
  // which sum to 1, and binom steps from C(n,k) to C(n,k+1). Example: n = 1 and x = 0.25 give 0.25
  // to first and 0.75 to last.
  for (int k = 0; k <= n; ++k) {
    f[static_cast<std::size_t>(first + k)] = binom * std::pow(x, n - k) * std::pow(1.0 - x, k);
    binom = binom * (n - k) / (k + 1);
  }
  return f;
}

TPlantTranslator::TPlantTranslator() : FParams(std::make_unique<TMarloForageParams>()) {
  // Every layer starts fully available to nitrogen uptake until soil fractions arrive.
  for (int i = 1; i <= MAX_SOIL_LAYERS; ++i) FSoilFract[i] = 1.0f;
}

int TPlantTranslator::layerCount() const {
  return std::min(std::max(iNoLayers, 0), MAX_SOIL_LAYERS);
}

// The water above the root lower limit, times thickness and kl. A layer without positive root
// length density, including NaN, supplies nothing.
float TPlantTranslator::fMaxWaterSupply(int layer) const {
  if (!(fRLD[layer] > 0.0f)) return 0.0f;
  return std::max(0.0f, fTheta[layer] - fRoot_LL[layer]) * fThickness[layer] * fRoot_KL[layer];
}

// Runs one of two schemes. When both nutrient rate constants are zero, only nitrate is taken, by
// mass flow and then diffusion. Otherwise both forms are taken at rate-limited amounts and scaled
// toward demand. Without positive demand every layer stays at zero.
void TPlantTranslator::computeNitrogenUptake() {
  FNitrogenUptake[NO3].clear();
  FNitrogenUptake[NH4].clear();
  if (!(fNitrogenDemand > 0.0f)) return;
  const int n = layerCount();
  const float demand = fNitrogenDemand;

  if (fNutrientK[NO3] == 0.0f && fNutrientK[NH4] == 0.0f) {
    LayerArray massFlow, diffusion;
    double totMass = 0, totDiff = 0;
    for (int i = 1; i <= n; ++i) {
      if (!(fRLD[i] > 0.0f)) continue;
      // A fixed residue, 0.1 × 0.01 × bulk density × thickness, stays unavailable, and the soil
      // fraction limits the rest.
      const float residue = 0.1f * 0.01f * fBulkDensity[i] * fThickness[i];
      const float avail = std::max(0.0f, fNitrogenKgHa[NO3][i] - residue) * FSoilFract[i];
      const float water = fTheta[i] * fThickness[i];
      // Mass flow is the nitrate carried off in proportion to the layer's water taken up, capped
      // by what is available.
      const float mf =
          water > 0.0f ? std::min(avail, fNitrogenKgHa[NO3][i] * fWaterUptake[i] / water) : 0.0f;
      float rw = 0.0f;
      if (fDUL[i] > fRoot_LL[i]) rw = clamp01((fTheta[i] - fLL15[i]) / (fDUL[i] - fRoot_LL[i]));
      massFlow[i] = mf;
      // Diffusion can only add what mass flow leaves available.
      diffusion[i] = std::min(rw * avail, avail - mf);
      totMass += massFlow[i];
      totDiff += diffusion[i];
    }
    for (int i = 1; i <= n; ++i) {
      double u;
      // There are three cases. If mass flow alone covers demand it is scaled down to it, and if
      // everything together falls short all of it is taken. Otherwise mass flow is topped up with
      // the needed share of diffusion, for example demand 10, totMass 6 and totDiff 8 add half of
      // each layer's diffusion. Because demand is positive, each divisor is positive in the branch
      // that uses it.
      if (totMass >= demand)
        u = massFlow[i] * demand / totMass;
      else if (totMass + totDiff < demand)
        u = massFlow[i] + diffusion[i];
      else
        u = massFlow[i] + diffusion[i] * (demand - totMass) / totDiff;
      FNitrogenUptake[NO3][i] = static_cast<float>(u);
    }
    return;
  }

  double total = 0;
  for (int i = 1; i <= n; ++i) {
    const float soilMass = 0.01f * fBulkDensity[i] * fThickness[i];
    // Without soil mass the layer holds nothing to take up (and the rate term would divide by 0).
    if (!(fRLD[i] > 0.0f) || !(soilMass > 0.0f)) continue;
    const float residue = 0.1f * soilMass;
    float rw = 0.0f;
    if (fDUL[i] > fRoot_LL[i]) rw = clamp01((fTheta[i] - fRoot_LL[i]) / (fDUL[i] - fRoot_LL[i]));
    for (int nu : {NO3, NH4}) {
      const float amount = fNitrogenKgHa[static_cast<std::size_t>(nu)][i];
      const float k = fNutrientK[static_cast<std::size_t>(nu)];
      const float avail = std::max(0.0f, amount - residue) * FSoilFract[i];
      // When k is positive and the stage is not past FNStressEnd, the whole available amount is
      // offered; otherwise a rate of relative water × k × concentration applies.
      const float fract =
          (k > 0.0f && !(FPhenoStage > FNStressEnd)) ? 1.0f : rw * k * amount / soilMass;
      const float u = std::min(avail, fract * amount);
      FNitrogenUptake[static_cast<std::size_t>(nu)][i] = u;
      total += u;
    }
  }
  if (total > 0.0) {
    // The scale is always below 1. For example total 20 and demand 5 give 0.25, while total 4 and
    // demand 5 give 0.9999, which keeps the uptake just under the computed amount.
    const double scale = std::min(demand / total, 0.9999);
    for (int nu : {NO3, NH4})
      for (int i = 1; i <= n; ++i) {
        auto& u = FNitrogenUptake[static_cast<std::size_t>(nu)][i];
        u = static_cast<float>(u * scale);
      }
  }
}

// Other nutrients give all-zero layers.
LayerArray TPlantTranslator::fNutrUptake(TPlantNutrient nutrient) const {
  if (nutrient == TPlantNutrient::pnNO3) return FNitrogenUptake[NO3];
  if (nutrient == TPlantNutrient::pnNH4) return FNitrogenUptake[NH4];
  return LayerArray{};
}

// Builds one element with a single canopy layer. The height is in mm scaled by 0.001, and the area
// index adds leaf and pod.
std::unique_ptr<TDDMLValue> TPlantTranslator::makeCanopy() const {
  auto v = makeValue(ddml::canopy);
  v->setElementCount(1);
  TTypedValue& e = *v->getMember(1);
  requireField(e, "name").setValue(sPlantName);
  requireField(e, "plant_type").setValue(sPlantKind);
  TTypedValue& layer = requireField(e, "layer");
  layer.setElementCount(1);
  TTypedValue& l = *layer.getMember(1);
  requireField(l, "thickness").setValue(fHeight_MM * 0.001f);
  requireField(l, "area_index").setValue(fLeafAreaIndex + fPodAreaIndex);
  requireField(l, "cover_green").setValue(fGreenCover);
  requireField(l, "cover_total").setValue(fTotalCover);
  return v;
}

// Returns the entry whose population equals iOwnerID, or nullptr when none matches. A value that
// is not an array throws.
const TTypedValue* TPlantTranslator::ownEntry(const TTypedValue& populations) const {
  if (!populations.isArray())
    throw TranslatorError("Translator: \"" + populations.name() + "\" is not an array");
  for (int i = 1; i <= populations.memberCount(); ++i) {
    const TTypedValue& e = requireElement(populations, i);
    if (requireField(e, "population").asInteger() == iOwnerID) return &e;
  }
  return nullptr;
}

// The light fraction is the intercepted amount summed over every element and layer of this plant's
// entry, divided by radiation. Without an entry or positive radiation, green cover stands in for
// it.
void TPlantTranslator::storeLightProfile(const TTypedValue& value) {
  const TTypedValue* entry = ownEntry(requireField(value, "interception"));
  if (!entry || !(fRadiation > 0.0f)) {
    FLightFraction = fGreenCover;
    return;
  }
  double sum = 0;
  const TTypedValue& elements = requireField(*entry, "element");
  for (int e = 1; e <= elements.memberCount(); ++e) {
    const TTypedValue& layers = requireField(requireElement(elements, e), "layer");
    for (int k = 1; k <= layers.memberCount(); ++k)
      sum += requireField(requireElement(layers, k), "amount").asDouble();
  }
  FLightFraction = static_cast<float>(sum / fRadiation);
}

void TPlantTranslator::storeWaterUptake(const TTypedValue& value) {
  // Cleared first, so a message without this plant's entry leaves zero uptake.
  fWaterUptake.clear();
  if (const TTypedValue* entry = ownEntry(value))
    addElementLayers(*entry, "amount", fThickness, layerCount(), true, fWaterUptake);
}

void TPlantTranslator::storeSoilFract(const TTypedValue& value) {
  // Cleared first, so a message without this plant's entry sets every fraction to 0, not to the
  // constructor's 1.
  FSoilFract.clear();
  if (const TTypedValue* entry = ownEntry(value))
    addElementLayers(*entry, "fract", fThickness, layerCount(), false, FSoilFract);
}

std::unique_ptr<TDDMLValue> TPlantTranslator::computeWaterInfo() {
  // When the first layer's root lower limit is zero, the whole lower-limit profile is taken from
  // LL15 before the supplies are computed.
  if (fRoot_LL[1] == 0.0f) fRoot_LL = fLL15;
  auto v = makeValue(ddml::waterInfo);
  v->setElementCount(1);
  TTypedValue& e = *v->getMember(1);
  requireField(e, "name").setValue(sPlantName);
  requireField(e, "plant_type").setValue(sPlantKind);
  requireField(e, "demand").setValue(fWaterDemand);
  TTypedValue& layer = requireField(e, "layer");
  const int n = layerCount();
  layer.setElementCount(n);
  for (int i = 1; i <= n; ++i) {
    TTypedValue& l = *layer.getMember(i);
    requireField(l, "thickness").setValue(fThickness[i]);
    requireField(l, "max_supply").setValue(fMaxWaterSupply(i));
    requireField(l, "rld").setValue(fRLD[i]);
    requireField(l, "radius").setValue(fRootRadius(i));
  }
  return v;
}

// An empty name keeps the current parameters. Otherwise the whole file is read, the node named by
// the plant kind is chosen, and a new root set is built from it. Read failures and a missing kind
// both become TranslatorError naming the file.
void TPlantTranslator::readForageParams(const std::string& fileName) {
  if (fileName.empty()) return;
  TMarloForageParams tree;
  try {
    ParamXMLFactory().readFromFile(fileName, tree, false);
  } catch (const std::exception&) {
    throw TranslatorError("OSTRANS: Error reading forage parameter file (name=" + fileName + ")");
  }
  const TParameterSet* node = tree.getNode(sPlantKind);
  if (!node)
    throw TranslatorError("OSTRANS: Plant kind " + sPlantKind +
                          " not found in forage parameter file " + fileName);
  FParams = std::make_unique<TMarloForageParams>(nullptr, node);
}

float TPlantTranslator::defolUpper(float stage) const {
  const TForageValues& p = FParams->values();
  return interpolateStage(p.fDefolStagePoints, p.fDefolStageUpper, p.iDefolStageCount, stage);
}

float TPlantTranslator::defolLower(float stage) const {
  const TForageValues& p = FParams->values();
  return interpolateStage(p.fDefolStagePoints, p.fDefolStageLower, p.iDefolStageCount, stage);
}

void TPlantTranslator::storePhenoStage(float value) {
  FPhenoStage = value;
  if (value == 0.0f) {
    // At stage 0 both horizons and their remembered table values restart at the stage-0 table
    // values.
    FUpperHorizon = FPrevDefUpperHorz = defolUpper(0.0f);
    FLowerHorizon = FPrevDefLowerHorz = defolLower(0.0f);
  }
}

void TPlantTranslator::storeForageMass(int pool, int part, float value) {
  // Masses are stored ×10, and computePlantRemoval divides by 10 again.
  FForageMass.at(static_cast<std::size_t>(pool)).at(static_cast<std::size_t>(part)).DM =
      value * 10.0f;
}

void TPlantTranslator::storeForageNitrogen(int pool, int part, float value) {
  FForageMass.at(static_cast<std::size_t>(pool)).at(static_cast<std::size_t>(part)).Nu[0] =
      value * 10.0f;
}

// Moves each horizon by the change in its table value since the last shift, not to the table value
// itself, so a shift made by stageAfterDefoliation persists. A value of -1 means not yet set. The
// upper horizon is clamped to 0..1 and the lower to 0..upper. Example: upper 0.5 with the table
// going from 0.6 to 0.7 gives 0.6.
void TPlantTranslator::shiftPhenologyHorizons() {
  const float u = defolUpper(FPhenoStage);
  const float l = defolLower(FPhenoStage);
  // A horizon not yet set starts at the table value; its remembered value starts there too, so
  // that the first shift adds nothing.
  if (FUpperHorizon == -1.0f) FUpperHorizon = FPrevDefUpperHorz = u;
  if (FLowerHorizon == -1.0f) FLowerHorizon = FPrevDefLowerHorz = l;
  FUpperHorizon = clamp01(FUpperHorizon + u - FPrevDefUpperHorz);
  FPrevDefUpperHorz = u;
  FLowerHorizon = std::min(FUpperHorizon, std::max(0.0f, FLowerHorizon + l - FPrevDefLowerHorz));
  FPrevDefLowerHorz = l;
}

float TPlantTranslator::currentDMD(int pool, int part) const {
  const TForageValues& p = FParams->values();
  return interpolateStage(
      p.fStagePoints,
      p.fStageDMD.at(static_cast<std::size_t>(pool)).at(static_cast<std::size_t>(part)),
      p.iStageCount, FPhenoStage);
}

const char* TPlantTranslator::poolName(int pool) const {
  static const std::array<const char*, 4> gen5 = {"", "green", "senesced", "dead"};
  static const std::array<const char*, 4> gen7 = {"", "green", "senescing", "senesced"};
  // Generation 7 and later name the pools green, senescing and senesced, and earlier generations
  // green, senesced and dead. at() throws for a pool outside 0..3.
  return (iGeneration >= 7 ? gen7 : gen5).at(static_cast<std::size_t>(pool));
}

// Splits leaf and stem of every pool over the six digestibility classes and accumulates
// mass-weighted sums into each class, then turns them into means. Seeds of all pools are lumped
// into one element. The per-class and per-seed shares needed by later removal are left in members.
THerbageSummary TPlantTranslator::makeHerbageSummary() {
  const TForageValues& p = FParams->values();
  THerbageSummary s{};
  s.legume = p.bLegume ? 1.0f : 0.0f;
  s.selectionFactor = p.fSelectFactor;
  s.greenDM = FForageMass[1][PART_LEAF].DM + FForageMass[1][PART_STEM].DM;
  for (int pool = 2; pool <= FORAGE_POOLS; ++pool)
    s.deadDM += FForageMass[static_cast<std::size_t>(pool)][PART_LEAF].DM +
                FForageMass[static_cast<std::size_t>(pool)][PART_STEM].DM;
  const float total = s.greenDM + s.deadDM;
  // For example a height of 300 mm over 1000 total gives 30 / 3 = 10. Without mass the ratio is 1.
  const float heightRatio = total > 0.0f ? 0.1f * fHeight_MM / (0.003f * total) : 1.0f;

  // Reset, because only classes with a non-zero share are written below.
  for (auto& pool : FHerbageDMDFract)
    for (auto& part : pool) part.fill(0.0f);
  for (int pool = 1; pool <= FORAGE_POOLS; ++pool)
    for (int part : {PART_LEAF, PART_STEM}) {
      const auto pl = static_cast<std::size_t>(pool), pt = static_cast<std::size_t>(part);
      const float d = currentDMD(pool, part);
      const auto f = dmdDistribution(p.fMaxDMD[pl][pt], p.fMinDMD[pl][pt], d);
      const DM_Pool& mass = FForageMass[pl][pt];
      for (int k = 1; k <= DIGESTIBILITY_CLASSES; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        if (f[uk] == 0.0) continue;
        const float m = static_cast<float>(f[uk] * mass.DM);
        const float n = static_cast<float>(f[uk] * mass.Nu[0]);
        THerbageElement& h = s.herbage[uk - 1];
        h.dryMatter += m;
        // When one class takes the whole mass, the actual digestibility is used instead of the
        // class value.
        h.digestibility += m * (f[uk] == 1.0 ? d : classDigestibility(k));
        h.crudeProtein += n * p.fCP2N[pt];
        h.phosphorus += n * p.fP2N[pt];
        h.sulphur += n * p.fS2N[pt];
        h.ashAlkalinity += m * p.fAshAlk[pt];
        // This holds the mass for now; the loop further down turns it into each pool and part's
        // share of the class.
        FHerbageDMDFract[pl][pt][uk] = m;
      }
    }
  // Turns the sums into per-dry-matter means and sets protein degradability to digestibility +
  // 0.1, capped at 0.9. Elements without mass stay at zero.
  const auto finish = [](THerbageElement& h, float hr) {
    if (!(h.dryMatter > 0.0f)) return;
    h.digestibility /= h.dryMatter;
    h.crudeProtein /= h.dryMatter;
    h.phosphorus /= h.dryMatter;
    h.sulphur /= h.dryMatter;
    h.ashAlkalinity /= h.dryMatter;
    h.protDegradability = std::min(h.digestibility + 0.1f, 0.9f);
    h.heightRatio = hr;
  };
  for (auto& h : s.herbage) finish(h, heightRatio);

  // Seeds count as ripe at stage 0 or at or after the ripe stage. Only the matching slot (0
  // unripe, 1 ripe) is filled, and iSeedClass is 1-based, hence r + 1.
  const bool ripe = FPhenoStage == 0.0f || !(FPhenoStage < p.fSeedRipeStage);
  const std::size_t r = ripe ? 1 : 0;
  s.seedClasses[r] = static_cast<unsigned char>(p.iSeedClass[r + 1]);
  THerbageElement& seed = s.seeds[r];
  float seedTotal = 0;
  for (int pool = 1; pool <= FORAGE_POOLS; ++pool)
    for (int part = PART_POD; part <= PART_OIL; ++part) {
      const auto pt = static_cast<std::size_t>(part);
      const DM_Pool& mass = FForageMass[static_cast<std::size_t>(pool)][pt];
      seed.dryMatter += mass.DM;
      seed.digestibility += mass.DM * p.fSeedDMD[pt];
      seed.crudeProtein += mass.Nu[0] * p.fCP2N[pt];
      seed.phosphorus += mass.Nu[0] * p.fP2N[pt];
      seed.sulphur += mass.Nu[0] * p.fS2N[pt];
      seed.ashAlkalinity += mass.DM * p.fAshAlk[pt];
      seedTotal += mass.DM;
    }
  finish(seed, 1.0f);

  // Each class is normalised so that its pool and part shares sum to 1, and removal then spreads a
  // class's amount by these shares.
  for (int k = 1; k <= DIGESTIBILITY_CLASSES; ++k) {
    const auto uk = static_cast<std::size_t>(k);
    float sum = 0;
    for (int pool = 1; pool <= FORAGE_POOLS; ++pool)
      for (int part : {PART_LEAF, PART_STEM})
        sum += FHerbageDMDFract[static_cast<std::size_t>(pool)][static_cast<std::size_t>(part)][uk];
    if (sum > 0.0f)
      for (int pool = 1; pool <= FORAGE_POOLS; ++pool)
        for (int part : {PART_LEAF, PART_STEM})
          FHerbageDMDFract[static_cast<std::size_t>(pool)][static_cast<std::size_t>(part)][uk] /=
              sum;
  }
  // A seed part's share is its part of all seed mass; root, leaf and stem get 0.
  for (int pool = 1; pool <= FORAGE_POOLS; ++pool)
    for (int part = 1; part <= FORAGE_PARTS; ++part) {
      const auto pl = static_cast<std::size_t>(pool), pt = static_cast<std::size_t>(part);
      FSeedPoolFract[pl][pt] =
          (part >= PART_POD && seedTotal > 0.0f) ? FForageMass[pl][pt].DM / seedTotal : 0.0f;
    }
  return s;
}

std::unique_ptr<TDDMLValue> TPlantTranslator::makePlant2Stock() {
  const THerbageSummary s = makeHerbageSummary();
  auto v = makeValue(ddml::plant2stock);
  TTypedValue& herbage = requireField(*v, "herbage");
  herbage.setElementCount(DIGESTIBILITY_CLASSES);
  for (int k = 1; k <= DIGESTIBILITY_CLASSES; ++k)
    writeHerbageElement(*herbage.getMember(k), s.herbage[static_cast<std::size_t>(k) - 1]);
  // When there is no green mass the proportion is 0, which also avoids dividing by zero.
  setField(*v, "propn_green", s.greenDM > 0.0f ? s.greenDM / (s.greenDM + s.deadDM) : 0.0f);
  setField(*v, "legume", s.legume);
  setField(*v, "select_factor", s.selectionFactor);
  TTypedValue& seed = requireField(*v, "seed");
  seed.setElementCount(2);
  for (int r = 1; r <= 2; ++r)
    writeHerbageElement(*seed.getMember(r), s.seeds[static_cast<std::size_t>(r) - 1]);
  TTypedValue& cls = requireField(*v, "seed_class");
  cls.setElementCount(2);
  for (int r = 1; r <= 2; ++r)
    cls.getMember(r)->setValue(static_cast<int>(s.seedClasses[static_cast<std::size_t>(r) - 1]));
  return v;
}

// Returns r untouched when no herbage or seed amount is positive. Otherwise it builds a removal
// record per pool from the shares left by the last herbage summary and derives the new stage from
// the green fraction removed.
TPlantTranslator::TRemoval TPlantTranslator::computePlantRemoval(const TTypedValue& removeHerbage) {
  const TTypedValue& herbage = requireField(removeHerbage, "herbage");
  const TTypedValue& seed = requireField(removeHerbage, "seed");
  if (!herbage.isArray() || !seed.isArray())
    throw TranslatorError("Translator: \"remove_herbage\" needs arrays");
  // More than six classes are refused, while fewer are allowed and the missing classes count as
  // zero.
  if (herbage.memberCount() > DIGESTIBILITY_CLASSES)
    throw TranslatorError("Translator: \"remove_herbage\" gives " +
                          std::to_string(herbage.memberCount()) +
                          " digestibility classes; at most 6 are allowed");
  std::array<double, DIGESTIBILITY_CLASSES + 1> amount{};
  bool any = false;
  for (int k = 1; k <= herbage.memberCount(); ++k) {
    // Dividing by 10 matches the ×10 used when masses are stored.
    amount[static_cast<std::size_t>(k)] = herbage.getMember(k)->asDouble() / 10.0;
    any = any || amount[static_cast<std::size_t>(k)] > 0.0;
  }
  double seedTotal = 0;
  for (int i = 1; i <= seed.memberCount(); ++i) seedTotal += seed.getMember(i)->asDouble();
  seedTotal /= 10.0;
  any = any || seedTotal > 0.0;
  TRemoval r;
  if (!any) return r;

  r.value = makeValue(ddml::removeCropBiomass);
  TTypedValue& dm = requireField(*r.value, "dm");
  dm.setElementCount(FORAGE_POOLS);
  double greenRemoved = 0;
  for (int pool = 1; pool <= FORAGE_POOLS; ++pool) {
    const auto pl = static_cast<std::size_t>(pool);
    std::array<double, FORAGE_PARTS + 1> removal{};
    // Leaf and stem removal is the sum, over classes, of the class amount times this pool and
    // part's share.
    for (int part : {PART_LEAF, PART_STEM})
      for (int k = 1; k <= DIGESTIBILITY_CLASSES; ++k)
        removal[static_cast<std::size_t>(part)] +=
            amount[static_cast<std::size_t>(k)] *
            FHerbageDMDFract[pl][static_cast<std::size_t>(part)][static_cast<std::size_t>(k)];
    for (int part = PART_POD; part <= PART_OIL; ++part)
      removal[static_cast<std::size_t>(part)] =
          seedTotal * FSeedPoolFract[pl][static_cast<std::size_t>(part)];
    if (pool == 1) greenRemoved = removal[PART_LEAF] + removal[PART_STEM];
    TTypedValue& e = *dm.getMember(pool);
    requireField(e, "pool").setValue(poolName(pool));
    TTypedValue& parts = requireField(e, "part");
    TTypedValue& dlt = requireField(e, "dlt");
    // Five entries, leaf to oil, with root left out, so part - 1 puts leaf at element 1.
    parts.setElementCount(5);
    dlt.setElementCount(5);
    for (int part = PART_LEAF; part <= PART_OIL; ++part) {
      parts.getMember(part - 1)->setValue(kPartNames[static_cast<std::size_t>(part)]);
      dlt.getMember(part - 1)->setValue(removal[static_cast<std::size_t>(part)]);
    }
  }
  r.bRemoved = true;
  // Without green mass there is no fraction to apply, and the stage is reported as -1.
  const double greenDM = (FForageMass[1][PART_LEAF].DM + FForageMass[1][PART_STEM].DM) / 10.0;
  r.fNewStage =
      greenDM != 0.0 ? stageAfterDefoliation(static_cast<float>(greenRemoved / greenDM)) : -1.0f;
  return r;
}

// Widens both horizons by the factor 1 + r/(1−r), with the upper capped at 1 and the lower at the
// upper. r of 1 or more uses a very large factor. It then moves the stage back within its whole
// stage by g. For example stage 3.6 with g = 0.5 gives 3 + 0.6 × 0.5 = 3.3. It returns -1 when g
// is not positive.
float TPlantTranslator::stageAfterDefoliation(float r) {
  const double q = r < 1.0f ? r / (1.0 - r) : 1000000.0;
  FUpperHorizon = static_cast<float>(std::min(1.0, FUpperHorizon * (1.0 + q)));
  FLowerHorizon = static_cast<float>(std::min<double>(FUpperHorizon, FLowerHorizon * (1.0 + q)));
  const float f = RampValue(r, 1.0f - FLowerHorizon, 1.0f - FUpperHorizon);
  const double g =
      std::pow(static_cast<double>(f), static_cast<double>(FParams->values().fDefolPower));
  if (!(g > 0.0)) return -1.0f;
  const double whole = std::trunc(FPhenoStage);
  return static_cast<float>(whole + (FPhenoStage - whole) * (1.0 - g));
}

// c is the share of the height above the cut. The residue of each leaf, stem or pod entry is
// shared among pools by their current mass, splitting leaf and stem between lying (share c) and
// standing, while pods always stand. The stage is then reset as if c had been removed.
float TPlantTranslator::computeResidueAdded(const TTypedValue& cropChopped, float cutHeight) {
  const TForageValues& p = FParams->values();
  const float c = fHeight_MM > 0.0f ? std::max(0.0f, 1.0f - cutHeight / fHeight_MM) : 0.0f;
  // Reset, so that the residue count and entries reflect this chop only.
  for (auto& pool : FHarvestMass)
    for (auto& part : pool) part = {};
  const TTypedValue& types = requireField(cropChopped, "dm_type");
  const int n = arrayCount(cropChopped, "dm_type");
  // Every companion array must have at least as many elements as dm_type, because the loop below
  // reads them by the same index.
  for (const char* f : {"dlt_crop_dm", "dlt_dm_n", "dlt_dm_p", "fraction_to_residue"})
    if (arrayCount(cropChopped, f) < n)
      throw TranslatorError("Translator: \"crop_chopped\" field \"" + std::string(f) +
                            "\" has fewer elements than \"dm_type\"");
  const auto at = [&](const char* f, int i) {
    return requireField(cropChopped, f).getMember(i)->asSingle();
  };
  for (int i = 1; i <= n; ++i) {
    const int part = partNumber(types.getMember(i)->asString());
    if (part != PART_LEAF && part != PART_STEM && part != PART_POD) continue;
    const float dlt = at("dlt_crop_dm", i);
    if (!(dlt > 0.0f)) continue;
    const auto pt = static_cast<std::size_t>(part);
    const float fr = at("fraction_to_residue", i);
    DM_Pool res;
    res.DM = fr * dlt;
    res.Nu = {fr * at("dlt_dm_n", i), fr * at("dlt_dm_p", i), 0.0f};
    // Phosphorus defaults to the N ratio when none is given, while sulphur is always derived from
    // N.
    if (res.DM > 0.0f && res.Nu[1] == 0.0f) res.Nu[1] = res.Nu[0] * p.fP2N[pt];
    res.Nu[2] = res.Nu[0] * p.fS2N[pt];
    res.AshAlk = res.DM * p.fAshAlk[pt];
    const float lying = part == PART_POD ? 0.0f : c;
    float partDM = 0;
    for (int pool = 1; pool <= FORAGE_POOLS; ++pool)
      partDM += FForageMass[static_cast<std::size_t>(pool)][pt].DM;
    for (int pool = 1; pool <= FORAGE_POOLS; ++pool) {
      const auto pl = static_cast<std::size_t>(pool);
      const float share = partDM > 0.0f ? FForageMass[pl][pt].DM / partDM : 0.0f;
      AddDMPool(MultDMPool(res, share * lying), FHarvestMass[pl][pt][1]);
      AddDMPool(MultDMPool(res, share * (1.0f - lying)), FHarvestMass[pl][pt][0]);
      // Pods have no digestibility table of their own: they carry the pod's seed digestibility.
      FHarvestDMD[pl][pt] = part == PART_POD ? p.fSeedDMD[PART_POD] : currentDMD(pool, part);
    }
  }
  return stageAfterDefoliation(c);
}

// Counts entries with positive mass, in the order pool, then part (leaf, stem, pod), then
// position.
int TPlantTranslator::AddedResidueCount() const {
  int n = 0;
  for (int pool = 1; pool <= FORAGE_POOLS; ++pool)
    for (int part : {PART_LEAF, PART_STEM, PART_POD})
      for (int pos = 0; pos < 2; ++pos)
        if (FHarvestMass[static_cast<std::size_t>(pool)][static_cast<std::size_t>(part)]
                        [static_cast<std::size_t>(pos)]
                            .DM > 0.0f)
          ++n;
  return n;
}

// n is 0-based in the same order and over the same entries as AddedResidueCount, so 0..count-1 are
// valid and others throw. Position 0 is reported as standing.
std::unique_ptr<TDDMLValue> TPlantTranslator::getAddedResidue(int n) const {
  int idx = 0;
  for (int pool = 1; pool <= FORAGE_POOLS; ++pool)
    for (int part : {PART_LEAF, PART_STEM, PART_POD})
      for (int pos = 0; pos < 2; ++pos) {
        const auto pl = static_cast<std::size_t>(pool), pt = static_cast<std::size_t>(part);
        const DM_Pool& m = FHarvestMass[pl][pt][static_cast<std::size_t>(pos)];
        // idx advances only on entries with positive mass, so empty entries do not use up an
        // index.
        if (!(m.DM > 0.0f) || idx++ != n) continue;
        auto v = makeValue(ddml::addResidue);
        requireField(*v, "name").setValue(sPlantKind);
        requireField(*v, "standing").setValue(pos == 0);
        requireField(*v, "part").setValue(kPartNames[pt]);
        setField(*v, "weight", m.DM);
        setField(*v, "n", m.Nu[0]);
        setField(*v, "p", m.Nu[1]);
        setField(*v, "s", m.Nu[2]);
        setField(*v, "ash_alk", m.AshAlk);
        setField(*v, "dmd", FHarvestDMD[pl][pt]);
        return v;
      }
  throw TranslatorError("Translator: residue entry " + std::to_string(n) + " does not exist");
}

}  // namespace vdn
