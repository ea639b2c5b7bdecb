/*
 * Collects each day's canopy and root-zone data from plant populations and shares light and soil
 * water among them. Populations are found by plant ID and kept in order of first appearance; they
 * persist across days, while their sub-populations are cleared by the reset calls and appended by
 * each pass. computeLight splits the radiation over up to two horizons by exponential absorption.
 * computeWater hands every sub-population with positive demand to the allocator that setSoilInfo
 * built and reads its uptake back. setSoilInfo must therefore run before computeWater, and
 * setAllocModel before setSoilInfo.
 */
#include "components/paddock/paddclass.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace vdn {

namespace {

constexpr double STEEPNESS_SCALE = 3.4279526204408226;
constexpr double INV_STEEPNESS_SCALE = 0.29171931783333793;
constexpr float MAX_GREEN_COVER = 0.999999f;
// Plant and soil layer thicknesses count as equal within this, as the layer mapping does.
constexpr double SAME_THICKNESS = 0.00002;
constexpr double DEG = std::numbers::pi / 180.0;

// Bounds-checked index that raises std::out_of_range naming the list and the index, such as "Light
// population index 3 out of range".
template <class V>
const auto& at(const V& list, int i, const char* what) {
  if (i < 0 || static_cast<std::size_t>(i) >= list.size())
    throw std::out_of_range(std::string(what) + " index " + std::to_string(i) + " out of range");
  return list[static_cast<std::size_t>(i)];
}

}  // namespace

// The slope in degrees is turned to radians for tan, so 0 degrees gives exactly 1.
float steepnessFromSlope(float slope) {
  return static_cast<float>(1.0 + STEEPNESS_SCALE * std::tan(slope * DEG));
}

float slopeFromSteepness(float steepness) {
  // A steepness below 1 is clamped, so it maps to 0 degrees rather than to a negative slope.
  return static_cast<float>(
      std::atan(std::max(0.0, double(steepness) - 1.0) * INV_STEEPNESS_SCALE) / DEG);
}

TCropwellPaddock::~TCropwellPaddock() = default;

void TCropwellPaddock::setAllocModel(int version) {
  FAllocVersion = version;
  FWaterAllocator.reset();
}

void TCropwellPaddock::setSlope(float slope) {
  F_Slope = slope;
  FSteepness = steepnessFromSlope(slope);
}

void TCropwellPaddock::setSoilInfo(const TSoilWaterParams& soilParams) {
  FWaterAllocator.reset();
  // The model is fixed by the version stored at this call; a later setAllocModel discards it until
  // setSoilInfo runs again.
  if (FAllocVersion == 2)
    FWaterAllocator = std::make_unique<TWaterAllocator2>(soilParams);
  else if (FAllocVersion == 3)
    FWaterAllocator = std::make_unique<TWaterAllocator3>(soilParams);
  else
    FWaterAllocator = std::make_unique<TWaterAllocator1>(soilParams);
  FWaterLayerCount = soilParams.LastLayer;
  FWaterLayers.clear();
  // Soil layers are indexed from 1 to LastLayer, the same numbering the plant layer arrays use.
  for (int i = 1; i <= FWaterLayerCount; ++i) FWaterLayers[i] = soilParams.Layer_MM[i];
}

void TCropwellPaddock::initTimeStep() {
  resetLight();
  resetWater();
}

// ---- light --------------------------------------------------------------------------------------

void TCropwellPaddock::resetLight() {
  FHorizonCount = 0;
  // Only sub-populations are dropped, so population indexes reported to readers stay the same from
  // day to day.
  for (CanopyPopn& p : FCanopy) p.SubPopns.clear();
  F_CoverGreenAll = F_CoverTotalAll = F_HeightAll = F_CoverSum = 0;
}

TCropwellPaddock::CanopyPopn& TCropwellPaddock::canopyPopn(int iPlantID) {
  for (CanopyPopn& p : FCanopy)
    if (p.iPlantID == iPlantID) return p;
  // An unknown ID is appended, so its index is its order of first arrival.
  FCanopy.push_back({iPlantID, {}});
  return FCanopy.back();
}

void TCropwellPaddock::passCanopy(int iPlantID, const std::string& sSubPopn, float fHeight,
                                  float fGreenCover, float fTotalCover) {
  CanopyPopn& popn = canopyPopn(iPlantID);
  LightSubPopn sub;
  sub.sName = sSubPopn;
  sub.fHeight = fHeight;
  // The sub-population named "seedling" goes to horizon 0, below the plants; any other name goes
  // to horizon 1, and the other horizon's entry stays 0.
  const int h = sSubPopn == "seedling" ? 0 : 1;
  // Cover is turned into an absorbing area as -ln(1 - cover), so cover 0.5 gives about 0.693. The
  // clamp keeps the log finite at cover 1.
  sub.fFPA[static_cast<std::size_t>(h)] = -std::log(1.0f - std::min(fGreenCover, MAX_GREEN_COVER));
  popn.SubPopns.push_back(sub);

  // Covers combine as independent overlaps: 0.5 then 0.4 gives 1 - 0.5 * 0.6 = 0.7.
  F_CoverGreenAll = 1.0f - (1.0f - F_CoverGreenAll) * (1.0f - fGreenCover);
  F_CoverTotalAll = 1.0f - (1.0f - F_CoverTotalAll) * (1.0f - fTotalCover);
  if (fTotalCover > 0) {
    // This is a running mean of height weighted by total cover: heights 0.2 and 0.6, each with
    // cover 0.5, give 0.4. Zero cover is left out, which keeps the division away from 0.
    F_HeightAll = (F_HeightAll * F_CoverSum + fHeight * fTotalCover) / (F_CoverSum + fTotalCover);
    F_CoverSum += fTotalCover;
  }
  // The count is 1 while only seedlings have been passed and 2 once any other sub-population has
  // been.
  FHorizonCount = std::max(FHorizonCount, h + 1);
}

void TCropwellPaddock::passLight(float fRadn, float fDayLength) {
  F_Radn = fRadn;
  F_Daylength = fDayLength;
}

void TCropwellPaddock::computeLight() {
  for (CanopyPopn& p : FCanopy)
    for (LightSubPopn& s : p.SubPopns) s.fLight = 0;
  FTransmission = 1;
  // The top horizon (established plants) is lit first; seedlings get only what passes it.
  for (int h = FHorizonCount - 1; h >= 0; --h) {
    const auto hz = static_cast<std::size_t>(h);
    float S = 0;
    for (const CanopyPopn& p : FCanopy)
      for (const LightSubPopn& s : p.SubPopns) S += s.fFPA[hz];
    // A horizon with no absorbing area, or a NaN sum, absorbs nothing and leaves the transmission
    // unchanged.
    if (!(S > 0)) continue;
    const float T = FTransmission;
    const float A = (1.0f - std::exp(-S)) * T;
    const float I = A > 0 ? A / std::log(T / (T - A)) : T;
    for (CanopyPopn& p : FCanopy)
      for (LightSubPopn& s : p.SubPopns)
        if (s.fFPA[hz] > 0) {
          // The horizon's absorbed fraction is shared in proportion to each sub-population's area
          // in it.
          s.fLight = A * s.fFPA[hz] / S;
          s.fIntensity = I;
        }
    FTransmission -= A;
  }
}

const TCropwellPaddock::LightSubPopn& TCropwellPaddock::lightSub(int iPopn, int iSub) const {
  return at(at(FCanopy, iPopn, "Light population").SubPopns, iSub, "Light sub-population");
}

int TCropwellPaddock::iLightPopnID(int iPopn) const {
  return at(FCanopy, iPopn, "Light population").iPlantID;
}
int TCropwellPaddock::iLightSubPopnCount(int iPopn) const {
  return static_cast<int>(at(FCanopy, iPopn, "Light population").SubPopns.size());
}
std::string TCropwellPaddock::sLightSubPopnName(int iPopn, int iSub) const {
  return lightSub(iPopn, iSub).sName;
}
// The layer argument is ignored because each sub-population has a single light layer.
float TCropwellPaddock::fLightHorizon(int iPopn, int iSub, int) const {
  return lightSub(iPopn, iSub).fHeight;
}
float TCropwellPaddock::fLightAbsorbed(int iPopn, int iSub, int) const {
  return F_Radn * lightSub(iPopn, iSub).fLight;
}
float TCropwellPaddock::fLightFraction(int iPopn, int iSub) const {
  return lightSub(iPopn, iSub).fLight;
}

float TCropwellPaddock::fLightIntensity(int iPopn, int iSub, int) const {
  if (!(F_Daylength > 0)) return 0;
  // This converts the day's MJ/m^2 into W/m^2 over the daylight seconds. With radiation 20,
  // intensity 0.721 and 10 hours, that is 20e6 * 0.721 / 36000 ≈ 400.6. A zero or NaN day length
  // gives 0.
  return static_cast<float>(double(F_Radn) * 1.0e6 * lightSub(iPopn, iSub).fIntensity /
                            (double(F_Daylength) * 3600.0));
}

// ---- water --------------------------------------------------------------------------------------

void TCropwellPaddock::resetWater() {
  for (RootZonePopn& p : FRootZone) p.SubPopns.clear();
  if (FWaterAllocator) FWaterAllocator->initTimeStep();
}

TCropwellPaddock::RootZonePopn& TCropwellPaddock::rootZonePopn(int iPlantID) {
  for (RootZonePopn& p : FRootZone)
    if (p.iPlantID == iPlantID) return p;
  FRootZone.emplace_back();
  FRootZone.back().iPlantID = iPlantID;
  return FRootZone.back();
}

void TCropwellPaddock::passWaterParams(int iPlantID, std::span<const float> values) {
  // The count is checked before copying into the fixed 100-slot array. A shorter list overwrites
  // only its own slots, so later slots keep earlier values.
  if (values.size() > static_cast<std::size_t>(MAX_WATER_PARAMS))
    throw SoilError("Population " + std::to_string(iPlantID) + " sent " +
                    std::to_string(values.size()) + " water parameters; at most 100 are allowed");
  RootZonePopn& p = rootZonePopn(iPlantID);
  std::copy(values.begin(), values.end(), p.fParams.begin());
}

void TCropwellPaddock::passRootKL(int iPlantID, const LayerArray& fKL) {
  rootZonePopn(iPlantID).fKL = fKL;
}
void TCropwellPaddock::passRootLL(int iPlantID, const LayerArray& fLL) {
  rootZonePopn(iPlantID).fLL = fLL;
}

void TCropwellPaddock::passRootZone(int iPlantID, const std::string& sSubPopn, float fDemand,
                                    int iLayerCount, const LayerArray& fLayers,
                                    const LayerArray& fSupply, const LayerArray& fRootDensity,
                                    const LayerArray& fRootRadius) {
  // The layer count and every thickness must match the soil within SAME_THICKNESS; otherwise this
  // throws before anything is stored.
  bool mismatch = iLayerCount != FWaterLayerCount;
  for (int i = 1; !mismatch && i <= iLayerCount; ++i)
    mismatch = std::fabs(double(fLayers[i]) - FWaterLayers[i]) >= SAME_THICKNESS;
  if (mismatch) throw SoilError("Water layer mismatch");
  RootZonePopn& p = rootZonePopn(iPlantID);
  WaterSubPopn s;
  s.sName = sSubPopn;
  s.fDemand = fDemand;
  s.iLayerCount = iLayerCount;
  s.fLayers = fLayers;
  s.fSupply = fSupply;
  s.fRLD = fRootDensity;
  s.fRadius = fRootRadius;
  p.SubPopns.push_back(s);
}

void TCropwellPaddock::computeWater(const LayerArray& fTheta, float fE0) {
  if (!FWaterAllocator) throw SoilError("Soil information not set");
  // Only model 3 takes the population's KL and LL; for the other models the cast gives null.
  auto* model3 = dynamic_cast<TWaterAllocator3*>(FWaterAllocator.get());
  // k numbers the sub-populations with positive demand in population, then sub-population, order.
  // The return loop below uses the same filter and order, so each result lands on the
  // sub-population that was sent.
  int k = 0;
  for (RootZonePopn& p : FRootZone)
    for (WaterSubPopn& s : p.SubPopns) {
      // Zero, negative or NaN demand is skipped, and that sub-population's uptake and soil
      // fraction keep their defaults.
      if (!(s.fDemand > 0)) continue;
      FWaterAllocator->setPlantParams(k, p.fParams);
      FWaterAllocator->setPlantDemand(k, s.fDemand);
      FWaterAllocator->setPlantSupply(k, s.fSupply);
      FWaterAllocator->setPlantRLD(k, s.fRLD);
      FWaterAllocator->setPlantRootR(k, s.fRadius);
      if (model3) model3->setRootParams(k, p.fKL, p.fLL);
      ++k;
    }
  FWaterAllocator->computeWaterUptake(fE0, fTheta);
  k = 0;
  for (RootZonePopn& p : FRootZone)
    for (WaterSubPopn& s : p.SubPopns) {
      if (!(s.fDemand > 0)) continue;
      FWaterAllocator->returnWaterUptake(k, s.fUptake);
      FWaterAllocator->returnSoilPropn(k, s.fSoilFract);
      ++k;
    }
}

const TCropwellPaddock::WaterSubPopn& TCropwellPaddock::waterSub(int iPopn, int iSub) const {
  return at(at(FRootZone, iPopn, "Water population").SubPopns, iSub, "Water sub-population");
}

int TCropwellPaddock::iWaterPopnID(int iPopn) const {
  return at(FRootZone, iPopn, "Water population").iPlantID;
}
int TCropwellPaddock::iWaterSubPopnCount(int iPopn) const {
  return static_cast<int>(at(FRootZone, iPopn, "Water population").SubPopns.size());
}
std::string TCropwellPaddock::sWaterSubPopnName(int iPopn, int iSub) const {
  return waterSub(iPopn, iSub).sName;
}
int TCropwellPaddock::iWaterSubPopnLayers(int iPopn, int iSub) const {
  return waterSub(iPopn, iSub).iLayerCount;
}
float TCropwellPaddock::fWaterLayer(int iPopn, int iSub, int iLayer) const {
  return waterSub(iPopn, iSub).fLayers[iLayer];
}
float TCropwellPaddock::fWaterUptake(int iPopn, int iSub, int iLayer) const {
  return waterSub(iPopn, iSub).fUptake[iLayer];
}
float TCropwellPaddock::fSoilFraction(int iPopn, int iSub, int iLayer) const {
  return waterSub(iPopn, iSub).fSoilFract[iLayer];
}

}  // namespace vdn
