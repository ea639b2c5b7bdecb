/*
 * Computes each plant's water uptake per soil layer, and the share of each layer's soil its roots
 * hold, for several plants rooting in one soil. The base class keeps per-plant records that
 * callers set by index after initTimeStep clears them; computeWaterUptake then fills the per-plant
 * result vectors, which the return methods read. Model 1 weights demand by root length and cuts it
 * in dry layers. Model 2 derives power-law potential and conductivity per layer, solves each layer
 * by Newton iteration for every plant's root-surface potential, then limits uptake by demand and
 * available water. Model 3 reuses model 2's soil functions and iterates each plant's relative
 * potential against overlap-based soil shares weighted by KL. Uptake and soil-fraction results are
 * built in locals and moved into the members only at the end, after every check and solve has
 * passed.
 */
#include "components/paddock/woldwuptake.h"

#include "components/paddock/extmath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace vdn {

namespace {

constexpr double PI = std::numbers::pi;
// Steady-state flux factor of the root-scale supply.
constexpr double FLUX_FACTOR = 0.6410759419630228;
// Newton passes stop when every plant's |Q - F| is within this fraction of its Qmax; a trial step
// is also refused when the rate falls short of the soil supply by this fraction.
constexpr double TOLERANCE = 1e-6;
// Cap on Newton passes per layer in model 2; going past it throws the numerical-failure SoilError.
constexpr int MAX_NEWTON_PASSES = 10000;

std::string num(int i) { return std::to_string(i); }

[[noreturn]] void numericalFailure() { throw SoilError("Numerical failure in water uptake model"); }

// Sums entries 1..n, the layer indexing every loop in this file uses.
double layerSum(const LayerArray& a, int n) {
  double s = 0;
  for (int i = 1; i <= n; ++i) s += a[i];
  return s;
}

}  // namespace

// ---- base --------------------------------------------------------------------------------------

TWaterAllocator::TWaterAllocator(const TSoilWaterParams& soilParams)
    : FNoLayers(soilParams.LastLayer) {
  // Checked before the copy loop, which indexes layers 1..FNoLayers.
  if (FNoLayers < 0 || FNoLayers > MAX_SOIL_LAYERS)
    throw SoilError("Soil layer count must lie in 0..50: " + num(FNoLayers));
  // Depths are kept in metres: a 150 mm layer becomes 0.15.
  for (int i = 1; i <= FNoLayers; ++i)
    FLayerDepth_M[i] = static_cast<float>(soilParams.Layer_MM[i] * 0.001);
}

TWaterAllocator::~TWaterAllocator() = default;

// All per-plant vectors are resized together, so plant p's record and results share index p.
void TWaterAllocator::setPlantCount(int count) {
  if (count < 0) throw SoilError("TWaterAllocator: invalid plant index = " + num(count));
  FNoPlants = count;
  const auto n = static_cast<std::size_t>(count);
  FPlantInfo.resize(n);
  FWaterUptake.resize(n);
  FSoilFract.resize(n);
}

// Records go back to defaults, so demand, root data and supply must be set again each step before
// computing.
void TWaterAllocator::initTimeStep() {
  for (auto& p : FPlantInfo) p = TPlantInfo{};
  for (auto& u : FWaterUptake) u.clear();
  for (auto& f : FSoilFract) f.clear();
}

// An index equal to the count grows the plant list by one through the virtual setPlantCount, so
// derived vectors grow too; with 2 plants, index 2 adds a third and index 3 throws.
void TWaterAllocator::checkPlantIndex(int idx) {
  if (idx < 0 || idx > FNoPlants)
    throw SoilError("TWaterAllocator: invalid plant index = " + num(idx));
  if (idx == FNoPlants) setPlantCount(FNoPlants + 1);
}

// Unlike checkPlantIndex, this never adds a plant.
void TWaterAllocator::checkResultIndex(int idx) const {
  if (idx < 0 || idx >= FNoPlants)
    throw SoilError("TWaterAllocator: invalid plant index = " + num(idx));
}

void TWaterAllocator::setPlantParams(int idx, std::span<const float> values) {
  checkPlantIndex(idx);
  TPlantInfo& p = FPlantInfo[static_cast<std::size_t>(idx)];
  // Copies at most FNoPlantParams values (2 in model 1, 4 in model 2, 0 in model 3); extra values
  // are ignored and the rest keep what they held, zero after initTimeStep.
  const std::size_t n =
      std::min<std::size_t>(values.size(), static_cast<std::size_t>(FNoPlantParams));
  for (std::size_t j = 0; j < n; ++j) p.UptakeK[j] = values[j];
}

void TWaterAllocator::setPlantDemand(int idx, double waterDemand) {
  checkPlantIndex(idx);
  FPlantInfo[static_cast<std::size_t>(idx)].Demand = waterDemand;
}

void TWaterAllocator::setPlantSupply(int idx, const LayerArray& supply) {
  checkPlantIndex(idx);
  FPlantInfo[static_cast<std::size_t>(idx)].Supply = supply;
}

void TWaterAllocator::setPlantRLD(int idx, const LayerArray& rld) {
  checkPlantIndex(idx);
  FPlantInfo[static_cast<std::size_t>(idx)].RootLengthD = rld;
}

void TWaterAllocator::setPlantRootR(int idx, const LayerArray& rootRadius) {
  checkPlantIndex(idx);
  FPlantInfo[static_cast<std::size_t>(idx)].RootRadius = rootRadius;
}

// Supply is not set here; model 3 reads it, so it needs setPlantSupply as well.
void TWaterAllocator::setPlantInfo(int idx, std::span<const float> values, double waterDemand,
                                   const LayerArray& rld, const LayerArray& rootRadius) {
  setPlantParams(idx, values);
  setPlantDemand(idx, waterDemand);
  setPlantRLD(idx, rld);
  setPlantRootR(idx, rootRadius);
}

void TWaterAllocator::computeWaterUptake(double, const LayerArray&) {}

void TWaterAllocator::returnWaterUptake(int idx, LayerArray& uptake) const {
  checkResultIndex(idx);
  uptake = FWaterUptake[static_cast<std::size_t>(idx)];
}

void TWaterAllocator::returnSoilPropn(int idx, LayerArray& soilPropn) const {
  checkResultIndex(idx);
  soilPropn = FSoilFract[static_cast<std::size_t>(idx)];
}

// ---- model 1
// -------------------------------------------------------------------------------------

TWaterAllocator1::TWaterAllocator1(const TSoilWaterParams& soilParams)
    : TWaterAllocator(soilParams) {
  FNoPlantParams = 2;
  for (int i = 1; i <= FNoLayers; ++i) {
    if (!(soilParams.SW_DUL[i] > soilParams.SW_WP[i]))
      throw SoilError("DUL must be strictly greater than WP in layer " + num(i));
    FTheta_WP[i] = soilParams.SW_WP[i];
    FTheta_Avail[i] = soilParams.SW_DUL[i] - soilParams.SW_WP[i];
  }
}

void TWaterAllocator1::computeWaterUptake(double, const LayerArray& theta) {
  LayerArray relative;
  // Relative available water is 0 at WP and 1 at DUL: WP 0.1, DUL 0.3 and theta 0.2 give 0.5. It
  // is not clamped.
  for (int i = 1; i <= FNoLayers; ++i) relative[i] = (theta[i] - FTheta_WP[i]) / FTheta_Avail[i];
  std::vector<LayerArray> uptake(static_cast<std::size_t>(FNoPlants)), fract(uptake.size());
  for (std::size_t p = 0; p < uptake.size(); ++p) {
    const TPlantInfo& pl = FPlantInfo[p];
    // Plants without positive demand keep zero uptake but still count in the root fractions below.
    if (!(pl.Demand > 0)) continue;
    // UptakeK[0] is the relative water below which uptake falls linearly; UptakeK[1] is the share
    // of the unmet demand moved to unlimited layers.
    const double threshold = pl.UptakeK[0], compensation = pl.UptakeK[1];
    std::array<double, MAX_SOIL_LAYERS + 1> w{};
    double wSum = 0;
    // Weights are root length per layer (RLD x depth) normalised to sum 1; an all-zero RLD leaves
    // every weight 0 and so no uptake.
    for (int i = 1; i <= MAX_SOIL_LAYERS; ++i) {
      w[static_cast<std::size_t>(i)] = double(pl.RootLengthD[i]) * FLayerDepth_M[i];
      wSum += w[static_cast<std::size_t>(i)];
    }
    if (wSum > 0)
      for (double& x : w) x /= wSum;
    double remaining = pl.Demand, unlimited = 0;
    std::array<double, MAX_SOIL_LAYERS + 1> u{};
    std::array<bool, MAX_SOIL_LAYERS + 1> free{};
    for (int i = 1; i <= FNoLayers; ++i) {
      const auto s = static_cast<std::size_t>(i);
      // A threshold of zero or below means no limitation.
      const double f = threshold <= 0 ? 1.0 : std::clamp(relative[i] / threshold, 0.0, 1.0);
      u[s] = pl.Demand * w[s] * f;
      remaining -= u[s];
      if (f >= 1) {
        free[s] = true;
        unlimited += w[s];
      }
    }
    // Example: demand 5, two layers of weight 0.5, threshold 0.5, relative 1.0 and 0.25 give f 1
    // and 0.5, u 2.5 and 1.25, remaining 1.25; compensation 0.8 gives extra 1.0, all to layer 1,
    // which ends at 3.5.
    const double extra = compensation * remaining;
    if (extra > 0.0001 && unlimited > 0)
      for (int i = 1; i <= FNoLayers; ++i) {
        const auto s = static_cast<std::size_t>(i);
        if (free[s]) u[s] += w[s] / unlimited * extra;
      }
    for (int i = 1; i <= FNoLayers; ++i)
      uptake[p][i] = static_cast<float>(u[static_cast<std::size_t>(i)]);
  }
  // Each plant's soil fraction is its share of the layer's total RLD over all plants, with demand
  // or not; a layer without roots leaves every share 0.
  for (int i = 1; i <= MAX_SOIL_LAYERS; ++i) {
    double total = 0;
    for (const auto& pl : FPlantInfo) total += pl.RootLengthD[i];
    if (total > 0)
      for (std::size_t p = 0; p < fract.size(); ++p)
        fract[p][i] = static_cast<float>(FPlantInfo[p].RootLengthD[i] / total);
  }
  FWaterUptake = std::move(uptake);
  FSoilFract = std::move(fract);
}

// ---- model 2
// -------------------------------------------------------------------------------------

TWaterAllocator2::TWaterAllocator2(const TSoilWaterParams& soilParams, SoilOnly)
    : TWaterAllocator(soilParams) {
  FNoPlantParams = 4;
  for (int i = 1; i <= FNoLayers; ++i) {
    FTheta_DRY[i] = soilParams.fAirDry(i);
    FTheta_SAT[i] = soilParams.SW_SAT[i];
    const double b = soilParams.fCampbellParam(i);
    FPsi_B[i] = static_cast<float>(b);
    // The conductivity exponent is Beta divided by b.
    FCond_N[i] = static_cast<float>(soilParams.Beta[i] / b);
    // Chosen so that fPsi gives -1500 kPa at WP: the factor (WP/SAT)^b here cancels (WP/SAT)^-b in
    // fPsi.
    FPsi_Entry[i] = static_cast<float>(
        -1500.0 * std::pow(double(soilParams.SW_WP[i]) / soilParams.SW_SAT[i], b));
    // Scaled so that fConductivity at the entry potential returns SatCond, and at |psi| = 1 kPa
    // returns this value itself.
    FCond_1KPA[i] = static_cast<float>(soilParams.SatCond[i] *
                                       std::pow(-1.0 / FPsi_Entry[i], -double(FCond_N[i])));
  }
  // The soil itself is checked by the most derived class, against its own needs.
  soilDUL = soilParams.SW_DUL;
  soilWP = soilParams.SW_WP;
  soilKs = soilParams.SatCond;
}

// Delegates to the unchecked constructor, then checks each layer.
TWaterAllocator2::TWaterAllocator2(const TSoilWaterParams& soilParams)
    : TWaterAllocator2(soilParams, SoilOnly{}) {
  for (int i = 1; i <= FNoLayers; ++i) checkSoilParams(i);
}

void TWaterAllocator2::checkSoilParams(int i) const {
  // Each test is written as !(condition), so a NaN also fails it.
  if (!(soilDUL[i] > soilWP[i]))
    throw SoilError("DUL must be strictly greater than WP in layer " + num(i));
  if (!(soilWP[i] > 0)) throw SoilError("WP must be positive in layer " + num(i));
  if (!(soilKs[i] > 0))
    throw SoilError("Saturated conductivity must be positive in layer " + num(i));
  if (!(FCond_1KPA[i] >= 1e-10))
    throw SoilError("DUL and WP are too close together in layer " + num(i));
  if (!(FCond_N[i] > 1) || !std::isfinite(FCond_N[i]))
    throw SoilError("Conductivity exponent must exceed 1 in layer " + num(i));
}

// The base resizes first, so the supply vector matches the other per-plant vectors in length.
void TWaterAllocator2::setPlantCount(int count) {
  TWaterAllocator::setPlantCount(count);
  FWaterSupply.resize(static_cast<std::size_t>(count));
}

void TWaterAllocator2::initTimeStep() {
  TWaterAllocator::initTimeStep();
  for (auto& s : FWaterSupply) s.clear();
}

void TWaterAllocator2::returnWaterSupply(int idx, LayerArray& supply) const {
  checkResultIndex(idx);
  supply = FWaterSupply[static_cast<std::size_t>(idx)];
}

// Equals FPsi_Entry at theta = SAT and becomes more negative as theta falls.
double TWaterAllocator2::fPsi(int i, double theta) const {
  return FPsi_Entry[i] * std::pow(theta / FTheta_SAT[i], -double(FPsi_B[i]));
}

// Falls as |psi|^-n: with n = 2, doubling |psi| quarters the conductivity.
double TWaterAllocator2::fConductivity(int i, double psi) const {
  return FCond_1KPA[i] * std::pow(std::fabs(psi), -double(FCond_N[i]));
}

double TWaterAllocator2::demandLimitedUptake(double S, double D) {
  if (!(D > 0) || !(S > 0)) return 0;  // no negative uptake from a negative demand
  // Supply of at least pi/2 times demand meets demand; below that, e runs from 0 to 1 and the
  // result blends from S towards D. Example: D 2 and S 1 give e ≈ 0.206 and uptake ≈ 0.104 + 0.794
  // = 0.898.
  if (PI / 2 * D <= S) return D;
  const double e = 2 / PI * std::asin(2 / PI * S / D);
  return (1 - std::cos(PI / 2 * e)) * D + (1 - e) * S;
}

namespace {

// One plant's unknowns in a layer: psi is its root-surface potential, Q and dQ its rate and
// derivative at psi, R its soil cylinder radius, L = ln(R/r), and F the soil's supply to that
// cylinder.
struct Participant {
  std::size_t plant;
  double Qmax, PsiMax, PsiZero, Curvature, PiRLD, r;
  double psi = 0, Q = 0, dQ = 0, R = 0, L = 0, F = 0;
};

// The rate is Qmax above PsiMax, falls to 0 at PsiZero by a power of psi/PsiMax, and is 0 below.
// dQ is its exact derivative, from d ln Q = 1/(psi - PsiZero) - Curvature/psi.
void rootFlux(Participant& k, double psi) {
  if (psi >= k.PsiMax) {
    k.Q = k.Qmax;
    k.dQ = 0;
  } else if (psi > k.PsiZero) {
    k.Q = k.Qmax * std::pow(psi / k.PsiMax, -k.Curvature) * (psi - k.PsiZero) /
          (k.PsiMax - k.PsiZero);
    k.dQ = -k.Q * (1 / (k.PsiZero - psi) + k.Curvature / psi);
  } else {
    k.Q = 0;
    k.dQ = 0;
  }
}

}  // namespace

void TWaterAllocator2::solveLayer(int i, double theta, double PET, std::vector<LayerArray>& supply,
                                  std::vector<LayerArray>& fract) {
  const double psiS = fPsi(i, theta);
  const double Ks = fConductivity(i, psiS);
  const double n = FCond_N[i];
  std::vector<Participant> parts;
  for (std::size_t p = 0; p < FPlantInfo.size(); ++p) {
    const TPlantInfo& pl = FPlantInfo[p];
    // A plant joins only if it has roots here and, when PET is positive, a zero-rate potential
    // UptakeK[3]/PET below the soil's. PET is floored at 1e-5 in PsiZero.
    if (!(pl.RootLengthD[i] > 0) || !(PET <= 0 || pl.UptakeK[3] / PET < psiS)) continue;
    Participant k{p,
                  PI * pl.UptakeK[0] * 2 * pl.RootRadius[i],
                  pl.UptakeK[1],
                  pl.UptakeK[3] / std::max(PET, 1e-5),
                  pl.UptakeK[2],
                  PI * pl.RootLengthD[i],
                  pl.RootRadius[i]};
    // Newton starts with every root surface at the bulk soil potential.
    k.psi = psiS;
    parts.push_back(k);
  }
  // Soil supply to one cylinder: the difference of K·psi between root surface and bulk soil, over
  // (n - 1) and L. At the solution F equals Q.
  auto supplyOf = [&](const Participant& k) {
    return FLUX_FACTOR * (fConductivity(i, k.psi) * k.psi - Ks * psiS) / ((n - 1) * k.L);
  };
  TMatrix J;
  TVector B, d;
  for (int pass = 1;; ++pass) {
    if (pass > MAX_NEWTON_PASSES) numericalFailure();
    for (auto& k : parts) {
      rootFlux(k, k.psi);
      if (!std::isfinite(k.Q) || !std::isfinite(k.dQ)) numericalFailure();
    }
    // A plant whose rate has fallen to 0 takes nothing from this layer today.
    std::erase_if(parts, [](const Participant& k) { return k.Q <= 0; });
    if (parts.empty()) return;
    double S2 = 0;
    // Normalising by S makes the sum of PiRLD·R^2 equal 1, so the cylinders split the layer's soil
    // in proportion to PiRLD·Q^2.
    for (const auto& k : parts) S2 += k.PiRLD * k.Q * k.Q;
    const double S = std::sqrt(S2);
    double error = 0;
    for (auto& k : parts) {
      k.R = k.Q / S;
      k.L = std::log(k.R / k.r);
      k.F = supplyOf(k);
      error = std::max(error, std::fabs(k.Q - k.F) / k.Qmax);
    }
    if (!std::isfinite(error)) numericalFailure();
    if (error <= TOLERANCE) break;

    const std::size_t m = parts.size();
    J.assign(m, TVector(m, 0.0));
    B.assign(m, 0.0);
    // Every row couples all plants, because one plant's Q changes every cylinder radius through S.
    for (std::size_t a = 0; a < m; ++a) {
      const Participant& k = parts[a];
      for (std::size_t b = 0; b < m; ++b) J[a][b] = k.PiRLD * k.R * parts[b].R * parts[b].dQ;
      J[a][a] += -FLUX_FACTOR * fConductivity(i, k.psi) - (k.L + 1) * k.dQ;
      B[a] = (k.Q - k.F) * k.L;
    }
    LUSolve(J, d, B);
    ++FLUSolves;
    for (double x : d)
      if (!std::isfinite(x)) numericalFailure();

    // Each plant's step is halved separately until its cylinder is at least its root radius and
    // its rate is not below the soil supply by TOLERANCE·Qmax; a factor under 1e-8 fails.
    std::vector<double> old(m), factor(m, 1.0);
    for (std::size_t a = 0; a < m; ++a) old[a] = parts[a].psi;
    for (bool refused = true; refused;) {
      refused = false;
      double T2 = 0;
      for (std::size_t a = 0; a < m; ++a) {
        parts[a].psi = old[a] + factor[a] * d[a];
        rootFlux(parts[a], parts[a].psi);
        T2 += parts[a].PiRLD * parts[a].Q * parts[a].Q;
      }
      const double T = std::sqrt(T2);
      for (std::size_t a = 0; a < m; ++a) {
        Participant& k = parts[a];
        // If every rate is 0, R is set to 0, which is refused as below r.
        k.R = T > 0 ? k.Q / T : 0;
        bool refuse = k.R < k.r;
        if (!refuse) {
          k.L = std::log(k.R / k.r);
          refuse = (k.Q - supplyOf(k)) / k.Qmax <= -TOLERANCE;
        }
        if (refuse) {
          refused = true;
          factor[a] /= 2;
          if (factor[a] < 1e-8) numericalFailure();
        }
      }
    }
  }
  // Supply is rate × RLD × layer depth; the soil fraction pi·RLD·R^2 sums to 1 over the plants
  // that remain.
  const TPlantInfo* plants = FPlantInfo.data();
  for (const auto& k : parts) {
    const double rld = plants[k.plant].RootLengthD[i];
    supply[k.plant][i] = static_cast<float>(k.Q * rld * FLayerDepth_M[i]);
    fract[k.plant][i] = static_cast<float>(PI * rld * k.R * k.R);
  }
}

void TWaterAllocator2::computeWaterUptake(double potentialET, const LayerArray& theta) {
  const auto np = static_cast<std::size_t>(FNoPlants);
  std::vector<LayerArray> supply(np), fract(np), uptake(np);
  // Dry layers (theta <= 0) are skipped, leaving zero supply and fraction.
  for (int i = 1; i <= FNoLayers; ++i)
    if (theta[i] > 0) solveLayer(i, theta[i], potentialET, supply, fract);
  for (std::size_t p = 0; p < np; ++p) {
    // Each plant's demand-limited total is split over layers in proportion to supply.
    const double S = layerSum(supply[p], FNoLayers);
    const double U = demandLimitedUptake(S, FPlantInfo[p].Demand);
    for (int i = 1; i <= FNoLayers; ++i)
      uptake[p][i] = S > 0 ? static_cast<float>(U * supply[p][i] / S) : 0.0f;
  }
  for (int i = 1; i <= FNoLayers; ++i) {
    // Water in mm above air dry: 0.1 m, theta 0.25 and dry 0.05 give 20 mm. A layer total of 25 mm
    // then scales every plant's uptake there by 0.8.
    const double A = FLayerDepth_M[i] * 1000.0 * std::max(0.0, double(theta[i]) - FTheta_DRY[i]);
    double T = 0;
    for (std::size_t p = 0; p < np; ++p) T += uptake[p][i];
    if (T > A)
      for (std::size_t p = 0; p < np; ++p) uptake[p][i] = static_cast<float>(uptake[p][i] * A / T);
  }
  FWaterSupply = std::move(supply);
  FSoilFract = std::move(fract);
  FWaterUptake = std::move(uptake);
}

// ---- model 3
// -------------------------------------------------------------------------------------

double overlapShare(double a, double b) {
  // share(a,b) + share(b,a) = 1, because c at b/a equals 1 - c at a/b. r = 2 gives c ≈ 0.732 and
  // share 0.856; r = 0.5 gives 0.144; equal rates give 0.5.
  if (a == 0) return 0;
  if (b == 0) return 1;
  const double r = a / b;
  if (std::fabs(r - 1) < 1e-7) return 0.5;
  const double c = (std::sqrt(r * r - r + 1) - 1) / (r - 1);
  return c <= 0.5 ? 2 * c * c : 1 - 2 * (1 - c) * (1 - c);
}

TWaterAllocator3::TWaterAllocator3(const TSoilWaterParams& soilParams)
    : TWaterAllocator2(soilParams, SoilOnly{}) {
  // With no plant parameters, setPlantParams copies nothing. Checks run here because, inside the
  // model 2 constructor, a virtual call would reach model 2's version and not this override.
  FNoPlantParams = 0;
  for (int i = 1; i <= FNoLayers; ++i) checkSoilParams(i);
}

// Unlike model 2, conductivity is not checked.
void TWaterAllocator3::checkSoilParams(int i) const {
  if (!(soilDUL[i] > soilWP[i]))
    throw SoilError("DUL must be strictly greater than WP in layer " + num(i));
  if (!(soilWP[i] > 0)) throw SoilError("WP must be positive in layer " + num(i));
  if (!(FCond_N[i] > 1) || !std::isfinite(FCond_N[i]))
    throw SoilError("Conductivity exponent must exceed 1 in layer " + num(i));
}

void TWaterAllocator3::setPlantCount(int count) {
  TWaterAllocator2::setPlantCount(count);
  FRootData.resize(static_cast<std::size_t>(count));
}

// KL and LL survive the step reset; every other root value is cleared.
void TWaterAllocator3::initTimeStep() {
  TWaterAllocator2::initTimeStep();
  for (auto& r : FRootData) {
    TRootData fresh;
    fresh.fKL = r.fKL;
    fresh.fLL = r.fLL;
    r = fresh;
  }
}

void TWaterAllocator3::setRootParams(int idx, const LayerArray& KL, const LayerArray& LL) {
  checkPlantIndex(idx);
  FRootData[static_cast<std::size_t>(idx)].fKL = KL;
  FRootData[static_cast<std::size_t>(idx)].fLL = LL;
}

void TWaterAllocator3::partitionRoots(const LayerArray& theta, std::vector<TRootData>& roots,
                                      std::vector<LayerArray>& fract) {
  const auto np = roots.size();
  const int N = FNoLayers;
  // A layer without water supplies nothing (its potential would be infinite).
  std::array<double, MAX_SOIL_LAYERS + 1> psiS{};
  std::array<bool, MAX_SOIL_LAYERS + 1> wet{};
  for (int i = 1; i <= N; ++i) {
    wet[static_cast<std::size_t>(i)] = theta[i] > 0;
    psiS[static_cast<std::size_t>(i)] = theta[i] > 0 ? fPsi(i, theta[i]) : 0.0;
  }
  // A plant supplies from a layer only where it has positive supply and the layer holds water.
  auto supplies = [&](std::size_t p, int i) {
    return FPlantInfo[p].Supply[i] > 0 && wet[static_cast<std::size_t>(i)];
  };

  for (std::size_t p = 0; p < np; ++p) {
    TRootData& rd = roots[p];
    const double D = FPlantInfo[p].Demand;
    // Plants without demand get zero potentials and gamma, and no step below.
    if (!(D > 0)) {
      rd.fPsi_min.clear();
      rd.fPsi_max.clear();
      rd.fGamma.clear();
      continue;
    }
    double S = 0;
    for (int i = 1; i <= N; ++i)
      if (supplies(p, i)) S += FPlantInfo[p].Supply[i];
    for (int i = 1; i <= N; ++i) {
      const double ps = psiS[static_cast<std::size_t>(i)];
      if (!supplies(p, i)) {
        rd.fPsi_min[i] = rd.fPsi_max[i] = static_cast<float>(ps);
        rd.fGamma[i] = 0;
        continue;
      }
      const double n = FCond_N[i];
      const double psiMin = fPsi(i, rd.fLL[i]);
      // gamma and psi_max make the single-plant supply (1 - (psi/ps)^(1-n))·gamma equal Supply at
      // psiMin (from LL) and (D/S)·Supply at psi_max; summed over layers, that is S at relative
      // potential 0 and D at 1. Demand at or above S puts psi_max at psiMin.
      const double t = 1 - std::pow(psiMin / ps, 1 - n);
      rd.fPsi_min[i] = static_cast<float>(psiMin);
      rd.fPsi_max[i] =
          static_cast<float>(D < S ? ps * std::pow(1 - (D / S) * t, 1 / (1 - n)) : psiMin);
      rd.fGamma[i] = ps <= psiMin ? 0.0f : static_cast<float>(FPlantInfo[p].Supply[i] / t);
    }
  }
  // Lambda is each plant's KL share among the plants that supply from the layer; it is also the
  // starting soil fraction.
  for (int i = 1; i <= N; ++i) {
    double K = 0;
    for (std::size_t p = 0; p < np; ++p)
      if (supplies(p, i)) K += roots[p].fKL[i];
    for (std::size_t p = 0; p < np; ++p)
      roots[p].fLambda[i] =
          (supplies(p, i) && K != 0) ? static_cast<float>(roots[p].fKL[i] / K) : 0.0f;
  }
  for (std::size_t p = 0; p < np; ++p) {
    roots[p].fRel_Psi = 0;
    fract[p] = roots[p].fLambda;
  }

  std::vector<LayerArray> supply(np);
  std::vector<std::array<double, MAX_SOIL_LAYERS + 1>> psiOf(np);
  // The pass limit grows with the square of the plant count: 3 plants allow 900 passes. With no
  // plants no pass runs and the result counts as converged.
  const long limit = 100L * static_cast<long>(np) * static_cast<long>(np);
  FConverged = np == 0;
  FPasses = 0;
  while (FPasses < limit) {
    ++FPasses;
    for (std::size_t p = 0; p < np; ++p) {
      roots[p].fPrev_Rel_Psi = roots[p].fRel_Psi;
      roots[p].fPrev_Fract = fract[p];
    }
    for (std::size_t p = 0; p < np; ++p) {
      TRootData& rd = roots[p];
      for (int i = 1; i <= N; ++i) {
        const auto s = static_cast<std::size_t>(i);
        // Relative potential 0 puts psi at psiMin and 1 puts it at psi_max.
        const double psi = (double(rd.fPsi_max[i]) - rd.fPsi_min[i]) * rd.fRel_Psi + rd.fPsi_min[i];
        psiOf[p][s] = psi;
        rd.fMonoSupply[i] =
            psiS[s] <= psi
                ? 0.0f
                : static_cast<float>((1 - std::pow(psi / psiS[s], 1 - double(FCond_N[i]))) *
                                     rd.fGamma[i]);
      }
    }
    for (std::size_t p = 0; p < np; ++p) {
      TRootData& rd = roots[p];
      const double D = FPlantInfo[p].Demand;
      double T = 0;
      for (int i = 1; i <= N; ++i) {
        supply[p][i] = fract[p][i] * rd.fMonoSupply[i];
        T += supply[p][i];
      }
      // fQ is supply per unit lambda, scaled down to demand when supply exceeds it; it is the rate
      // compared between plants in the overlap shares.
      for (int i = 1; i <= N; ++i) {
        if (rd.fLambda[i] == 0 || T == 0)
          rd.fQ[i] = 0;
        else if (D <= T)
          rd.fQ[i] = static_cast<float>((supply[p][i] / T * D) / rd.fLambda[i]);
        else
          rd.fQ[i] = supply[p][i] / rd.fLambda[i];
      }
    }
    // The fraction is 2·lambda_p·Σ_q share(Q_p, Q_q)·lambda_q. Since a pair's shares sum to 1 and
    // a plant's own share is 0.5, fractions sum to (Σ lambda)^2, which is 1 in a layer with
    // suppliers.
    for (int i = 1; i <= N; ++i)
      for (std::size_t p = 0; p < np; ++p) {
        if (!(roots[p].fLambda[i] > 0)) continue;
        double sum = 0;
        for (std::size_t q = 0; q < np; ++q)
          sum += overlapShare(roots[p].fQ[i], roots[q].fQ[i]) * roots[q].fLambda[i];
        fract[p][i] = static_cast<float>(2 * roots[p].fLambda[i] * sum);
      }
    for (std::size_t p = 0; p < np; ++p) {
      TRootData& rd = roots[p];
      const double D = FPlantInfo[p].Demand;
      if (!(D > 0)) continue;
      // G is d(total supply)/d(rel_psi), using (psi/ps)^(1-n) = 1 - supply/(fract·gamma); the step
      // is a Newton step towards supply = demand.
      double T = 0, G = 0;
      for (int i = 1; i <= N; ++i) {
        supply[p][i] = fract[p][i] * rd.fMonoSupply[i];
        T += supply[p][i];
        const double psi = psiOf[p][static_cast<std::size_t>(i)];
        if (psi < 0)
          G += (double(rd.fPsi_max[i]) - rd.fPsi_min[i]) * (FCond_N[i] - 1.0) *
               (double(fract[p][i]) * rd.fGamma[i] - supply[p][i]) / psi;
      }
      const double step = G == 0 ? 0 : (D - T) / G;
      // A step that would reach 1 instead moves three quarters of the remaining way, so rel_psi
      // stays below 1; it is also held at 0 or above.
      if (rd.fRel_Psi + step < 1)
        rd.fRel_Psi = std::max(0.0, rd.fRel_Psi + step);
      else
        rd.fRel_Psi += 0.75 * (1 - rd.fRel_Psi);
    }
    bool done = true;
    // Converged once every plant's rel_psi and each fraction moved less than 1e-5 in this pass.
    for (std::size_t p = 0; p < np && done; ++p) {
      if (!(std::fabs(roots[p].fPrev_Rel_Psi - roots[p].fRel_Psi) < 1e-5)) done = false;
      for (int i = 1; i <= N && done; ++i)
        if (!(std::fabs(roots[p].fPrev_Fract[i] - fract[p][i]) < 1e-5)) done = false;
    }
    if (done) {
      FConverged = true;
      break;
    }
  }
  // Fractions are rescaled to sum 1 in each layer; a stop at the pass limit keeps the last
  // iterate.
  for (int i = 1; i <= N; ++i) {
    double sum = 0;
    for (std::size_t p = 0; p < np; ++p) sum += fract[p][i];
    if (sum > 0)
      for (std::size_t p = 0; p < np; ++p) fract[p][i] = static_cast<float>(fract[p][i] / sum);
  }
  FWaterSupply = std::move(supply);
}

void TWaterAllocator3::computeWaterUptake(double, const LayerArray& theta) {
  for (std::size_t p = 0; p < FPlantInfo.size(); ++p) {
    if (!(FPlantInfo[p].Demand > 0)) continue;
    for (int i = 1; i <= FNoLayers; ++i)
      if (FPlantInfo[p].Supply[i] > 0 && !(FRootData[p].fLL[i] > 0))
        throw SoilError("LL must be positive in layer " + num(i));
  }
  const auto np = static_cast<std::size_t>(FNoPlants);
  // Works on a copy, and FRootData takes the new values only at the end.
  std::vector<TRootData> roots = FRootData;
  std::vector<LayerArray> fract(np), uptake(np);
  partitionRoots(theta, roots, fract);
  for (std::size_t p = 0; p < np; ++p) {
    const double D = FPlantInfo[p].Demand;
    if (!(D > 0)) continue;  // no demand, no uptake (and never a negative one)
    double W = 0;
    LayerArray w;
    for (int i = 1; i <= FNoLayers; ++i) {
      w[i] = fract[p][i] * FPlantInfo[p].Supply[i];
      W += w[i];
    }
    // Uptake is fraction × supply, scaled down to demand when it exceeds demand: w of 3 and 1 with
    // demand 2 give 1.5 and 0.5.
    for (int i = 1; i <= FNoLayers; ++i)
      uptake[p][i] = W >= D ? (W > 0 ? static_cast<float>(D * w[i] / W) : 0.0f) : w[i];
  }
  FRootData = std::move(roots);
  FSoilFract = std::move(fract);
  FWaterUptake = std::move(uptake);
}

}  // namespace vdn
