// What the translator knows about its Ostra plant child, turned into the values this system's
// paddock and stock components exchange with plant populations: canopy, light interception,
// water information, water and nitrogen uptake, herbage offered to stock, removal by stock
// and harvest residues.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "components/soil/woldtype.h"
#include "components/translator/translate_params.h"
#include "components/translator/translate_values.h"

namespace vdn {

// Points x and values y of a stage table (1-based, count n): linear between points, the first
// two points extrapolated below the first, the last value beyond the last; 0 for no points.
float interpolateStage(const std::array<float, MAX_STAGE_POINTS + 1>& x,
                       const std::array<float, MAX_STAGE_POINTS + 1>& y, int n, float stage);

// Fractions of classes 1..6 (index 0 unused) for a digestibility range and the current
// digestibility; raises "Error in DMD distribution calculation" for a range that does not fit
// the six classes.
std::array<double, DIGESTIBILITY_CLASSES + 1> dmdDistribution(float maxDMD, float minDMD,
                                                              float dmd);

class TPlantTranslator {
 public:
  struct TRemoval {
    bool bRemoved = false;
    float fNewStage = -1;
    std::unique_ptr<TDDMLValue>
        value;  // the "remove_crop_biomass" record; null when nothing removed
  };

  TPlantTranslator();

  float fMaxWaterSupply(int layer) const;
  static float fRootRadius(int) { return 0.1f; }
  void computeNitrogenUptake();
  LayerArray fNutrUptake(TPlantNutrient nutrient) const;
  float fLightFract() const { return FLightFraction; }
  std::unique_ptr<TDDMLValue> makeCanopy() const;
  void storeLightProfile(const TTypedValue& value);
  void storeWaterUptake(const TTypedValue& value);
  void storeSoilFract(const TTypedValue& value);
  std::unique_ptr<TDDMLValue> computeWaterInfo();
  // Replaces the forage parameters by the node of the file named by the plant kind.
  void readForageParams(const std::string& fileName);
  void storePhenoStage(float value);
  void storeDeltaPhenoStage(float value) { FDeltaPhenoStage = value; }
  void storeForageMass(int pool, int part, float value);
  void storeForageNitrogen(int pool, int part, float value);
  void shiftPhenologyHorizons();

  THerbageSummary makeHerbageSummary();
  std::unique_ptr<TDDMLValue> makePlant2Stock();
  TRemoval computePlantRemoval(const TTypedValue& removeHerbage);
  // Stage after removing the fraction r of the green herbage; -1 when unchanged. Moves the
  // defoliation horizons.
  float stageAfterDefoliation(float r);
  // Residues of a decoded "crop_chopped" cut at height cutHeight (mm); returns the new stage.
  float computeResidueAdded(const TTypedValue& cropChopped, float cutHeight);
  int AddedResidueCount() const;
  std::unique_ptr<TDDMLValue> getAddedResidue(int n) const;

  const TMarloForageParams& params() const { return *FParams; }
  void setParams(std::unique_ptr<TMarloForageParams> p) { FParams = std::move(p); }
  float currentDMD(int pool, int part) const;
  const char* poolName(int pool) const;

  template <class T>
  using PoolArr = std::array<T, FORAGE_POOLS + 1>;

  LayerArray FSoilFract;
  std::array<LayerArray, 2> FNitrogenUptake;  // pnNO3, pnNH4
  float FLightFraction = 0;
  float FPhenoStage = 0, FDeltaPhenoStage = 0;
  PoolArr<std::array<DM_Pool, FORAGE_PARTS + 1>> FForageMass{};
  PoolArr<std::array<std::array<float, DIGESTIBILITY_CLASSES + 1>, FORAGE_PARTS + 1>>
      FHerbageDMDFract{};
  PoolArr<std::array<float, FORAGE_PARTS + 1>> FSeedPoolFract{};
  PoolArr<std::array<std::array<DM_Pool, 2>, FORAGE_PARTS + 1>>
      FHarvestMass{};  // [.][.][0 standing, 1 lying]
  PoolArr<std::array<float, FORAGE_PARTS + 1>> FHarvestDMD{};
  float FUpperHorizon = -1, FLowerHorizon = -1;
  float FPrevDefUpperHorz = 0, FPrevDefLowerHorz = 0;
  int iOwnerID = 0;
  int iPlantID = -1;
  int iGeneration = 5;  // interface generation of the plant child: pool names differ
  std::string sPlantName, sPlantKind;
  int iNoLayers = 0;
  LayerArray fThickness, fBulkDensity, fDUL, fLL15, fRoot_KL, fRoot_LL;
  std::array<float, 2> fNutrientK{};  // pnNO3, pnNH4
  float FNStressEnd = 4.3f;
  float fRadiation = 0, fHeight_MM = 0, fLeafAreaIndex = 0, fPodAreaIndex = 0, fGreenCover = 0,
        fTotalCover = 0, fWaterDemand = 0;
  LayerArray fRLD, fTheta, fWaterUptake;
  float fNitrogenDemand = 0;
  std::array<LayerArray, 2> fNitrogenKgHa;

 private:
  int layerCount() const;
  // The entry of this population in an array of {"population", ...}; null when none.
  const TTypedValue* ownEntry(const TTypedValue& populations) const;
  float defolUpper(float stage) const;
  float defolLower(float stage) const;
  std::unique_ptr<TMarloForageParams> FParams;
};

}  // namespace vdn
