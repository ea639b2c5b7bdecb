// What a paddock learns each day about its plant populations, and their shares of the light and
// of the soil water. Populations are known by the ID of the component that sent their data; each
// has sub-populations known by name. Light is shared in at most two horizons (seedlings below
// established plants); water by one of the uptake models over the paddock's soil layers.
#pragma once

#include "components/paddock/woldwaterprm.h"
#include "components/paddock/woldwuptake.h"
#include "components/soil/woldtype.h"

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vdn {

// Steepness factor of a slope in degrees (1 on level ground, 2 at about 16.26 degrees) and back.
float steepnessFromSlope(float slope);
float slopeFromSteepness(float steepness);

inline constexpr int MAX_WATER_PARAMS = 100;

class TCropwellPaddock {
 public:
  TCropwellPaddock() = default;
  ~TCropwellPaddock();
  TCropwellPaddock(const TCropwellPaddock&) = delete;
  TCropwellPaddock& operator=(const TCropwellPaddock&) = delete;

  // Storing the version discards the allocator; the next setSoilInfo makes a new one.
  int iAllocModel() const { return FAllocVersion; }
  void setAllocModel(int version);
  float fArea() const { return F_Area; }
  void setArea(float area) { F_Area = area; }
  float fSlope() const { return F_Slope; }
  void setSlope(float slope);
  float Steepness() const { return FSteepness; }
  const LayerArray& fSoilLayers() const { return FWaterLayers; }
  int iSoilLayerCount() const { return FWaterLayerCount; }
  bool hasAllocator() const { return FWaterAllocator != nullptr; }

  // Model 2 or 3 by version, model 1 for any other; raises what the model refuses of the soil.
  void setSoilInfo(const TSoilWaterParams& soilParams);
  void initTimeStep();

  // ---- light ----
  void resetLight();
  void passCanopy(int iPlantID, const std::string& sSubPopn, float fHeight, float fGreenCover,
                  float fTotalCover);
  void passLight(float fRadn, float fDayLength);
  void computeLight();

  int iLightPopnCount() const { return static_cast<int>(FCanopy.size()); }
  int iLightPopnID(int iPopn) const;
  int iLightSubPopnCount(int iPopn) const;
  std::string sLightSubPopnName(int iPopn, int iSub) const;
  int iLightSubPopnLayers(int, int) const { return 1; }
  float fLightHorizon(int iPopn, int iSub, int iLayer) const;
  float fLightAbsorbed(int iPopn, int iSub, int iLayer) const;   // MJ/m^2
  float fLightIntensity(int iPopn, int iSub, int iLayer) const;  // W/m^2
  float fLightFraction(int iPopn, int iSub) const;               // of the day's radiation
  float fLightTransmission() const { return FTransmission; }
  float fCoverGreen_All() const { return F_CoverGreenAll; }
  float fCoverTotal_All() const { return F_CoverTotalAll; }
  float fHeight_All() const { return F_HeightAll; }
  float fRadn() const { return F_Radn; }

  // ---- water ----
  void resetWater();
  // More than MAX_WATER_PARAMS values are refused with a message naming the population.
  void passWaterParams(int iPlantID, std::span<const float> values);
  void passRootKL(int iPlantID, const LayerArray& fKL);
  void passRootLL(int iPlantID, const LayerArray& fLL);
  void passRootZone(int iPlantID, const std::string& sSubPopn, float fDemand, int iLayerCount,
                    const LayerArray& fLayers, const LayerArray& fSupply,
                    const LayerArray& fRootDensity, const LayerArray& fRootRadius);
  void computeWater(const LayerArray& fTheta, float fE0);

  int iWaterPopnCount() const { return static_cast<int>(FRootZone.size()); }
  int iWaterPopnID(int iPopn) const;
  int iWaterSubPopnCount(int iPopn) const;
  std::string sWaterSubPopnName(int iPopn, int iSub) const;
  int iWaterSubPopnLayers(int iPopn, int iSub) const;
  float fWaterLayer(int iPopn, int iSub, int iLayer) const;
  float fWaterUptake(int iPopn, int iSub, int iLayer) const;
  float fSoilFraction(int iPopn, int iSub, int iLayer) const;

 private:
  struct LightSubPopn {
    std::string sName;
    float fHeight = 0;
    std::array<float, 2> fFPA{};  // by horizon: 0 seedlings, 1 established plants
    float fLight = 0;
    float fIntensity = 0;
  };
  struct CanopyPopn {
    int iPlantID = 0;
    std::vector<LightSubPopn> SubPopns;
  };
  struct WaterSubPopn {
    std::string sName;
    float fDemand = 0;
    int iLayerCount = 0;
    LayerArray fLayers, fSupply, fRLD, fRadius, fUptake, fSoilFract;
  };
  struct RootZonePopn {
    int iPlantID = 0;
    std::array<float, MAX_WATER_PARAMS> fParams{};
    LayerArray fKL, fLL;
    std::vector<WaterSubPopn> SubPopns;
  };

  CanopyPopn& canopyPopn(int iPlantID);
  RootZonePopn& rootZonePopn(int iPlantID);
  const LightSubPopn& lightSub(int iPopn, int iSub) const;
  const WaterSubPopn& waterSub(int iPopn, int iSub) const;

  float F_Area = 1;
  float F_Slope = 0;
  float FSteepness = 1;
  int FAllocVersion = 1;
  float F_CoverGreenAll = 0;
  float F_CoverTotalAll = 0;
  float F_HeightAll = 0;
  float F_CoverSum = 0;
  int FHorizonCount = 0;
  std::vector<CanopyPopn> FCanopy;
  float FTransmission = 0;
  float F_Radn = 0;
  float F_Daylength = 0;
  int FWaterLayerCount = 0;
  LayerArray FWaterLayers;
  std::vector<RootZonePopn> FRootZone;
  std::unique_ptr<TWaterAllocator> FWaterAllocator;
};

}  // namespace vdn
