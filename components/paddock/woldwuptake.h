// The day's water uptake of several plants rooting in the same soil: how much each takes from
// each layer, and which share of each layer's soil volume its roots occupy. Model 1 is a broken
// stick of relative water content, model 2 solves for the potential at each plant's root
// surfaces, model 3 allocates by demand and maximum supply with the roots' KL and LL.
#pragma once

#include "components/paddock/woldwaterprm.h"
#include "components/soil/woldtype.h"

#include <array>
#include <span>
#include <vector>

namespace vdn {

class TWaterAllocator {
 public:
  explicit TWaterAllocator(const TSoilWaterParams& soilParams);
  virtual ~TWaterAllocator();
  TWaterAllocator(const TWaterAllocator&) = delete;
  TWaterAllocator& operator=(const TWaterAllocator&) = delete;

  virtual void setPlantCount(int count);
  // Zeroes every plant record and result; the plant count stays.
  virtual void initTimeStep();
  // Setters take plants in index order: an index equal to the count adds a plant, a larger one
  // raises "TWaterAllocator: invalid plant index = " + index.
  virtual void setPlantParams(int idx, std::span<const float> values);
  virtual void setPlantDemand(int idx, double waterDemand);
  virtual void setPlantSupply(int idx, const LayerArray& supply);
  virtual void setPlantRLD(int idx, const LayerArray& rld);
  virtual void setPlantRootR(int idx, const LayerArray& rootRadius);
  void setPlantInfo(int idx, std::span<const float> values, double waterDemand,
                    const LayerArray& rld, const LayerArray& rootRadius);
  // The model; on failure nothing of the last results changes.
  virtual void computeWaterUptake(double potentialET, const LayerArray& theta);
  void returnWaterUptake(int idx, LayerArray& uptake) const;
  void returnSoilPropn(int idx, LayerArray& soilPropn) const;

  int plantCount() const { return FNoPlants; }
  int layerCount() const { return FNoLayers; }
  int plantParamCount() const { return FNoPlantParams; }

 protected:
  struct TPlantInfo {
    std::array<double, 10> UptakeK{};
    LayerArray RootRadius;
    LayerArray RootLengthD;
    double Demand = 0;
    LayerArray Supply;
  };

  void checkPlantIndex(int idx);
  void checkResultIndex(int idx) const;

  int FNoLayers = 0;
  LayerArray FLayerDepth_M;
  int FNoPlantParams = 0;
  int FNoPlants = 0;
  std::vector<TPlantInfo> FPlantInfo;
  std::vector<LayerArray> FWaterUptake;
  std::vector<LayerArray> FSoilFract;
};

class TWaterAllocator1 : public TWaterAllocator {
 public:
  // Refuses a layer without DUL > WP.
  explicit TWaterAllocator1(const TSoilWaterParams& soilParams);
  void computeWaterUptake(double potentialET, const LayerArray& theta) override;

 private:
  LayerArray FTheta_WP;
  LayerArray FTheta_Avail;
};

class TWaterAllocator2 : public TWaterAllocator {
 public:
  // Refuses layers without DUL > WP > 0, positive conductivity, a conductivity at 1 kPa of at
  // least 1e-10, and a conductivity exponent above 1.
  explicit TWaterAllocator2(const TSoilWaterParams& soilParams);
  void setPlantCount(int count) override;
  void initTimeStep() override;
  void computeWaterUptake(double potentialET, const LayerArray& theta) override;

  // Soil water potential (kPa) of layer i at content theta, and conductivity at potential psi.
  double fPsi(int i, double theta) const;
  double fConductivity(int i, double psi) const;
  double psiEntry(int i) const { return FPsi_Entry[i]; }
  // The uptake that a total supply S gives at demand D (the smooth limit of the supply).
  static double demandLimitedUptake(double S, double D);
  // The last computation's maximum supply of a plant per layer.
  void returnWaterSupply(int idx, LayerArray& supply) const;
  // LU solves done since creation (for measuring).
  long luSolveCount() const { return FLUSolves; }

 protected:
  struct SoilOnly {};
  TWaterAllocator2(const TSoilWaterParams& soilParams, SoilOnly);
  virtual void checkSoilParams(int i) const;

  LayerArray FTheta_DRY;
  LayerArray FTheta_SAT;
  LayerArray FPsi_Entry;
  LayerArray FPsi_B;
  LayerArray FCond_1KPA;
  LayerArray FCond_N;
  std::vector<LayerArray> FWaterSupply;
  long FLUSolves = 0;
  // The soil's own limits, kept for the checks.
  SoilArray soilDUL, soilWP, soilKs;

 private:
  void solveLayer(int i, double theta, double PET, std::vector<LayerArray>& supply,
                  std::vector<LayerArray>& fract);
};

// Share of a layer's soil that the roots of a plant with rate a hold against one with rate b.
double overlapShare(double a, double b);

class TWaterAllocator3 : public TWaterAllocator2 {
 public:
  // Refuses layers without DUL > WP > 0 or with a conductivity exponent not above 1.
  explicit TWaterAllocator3(const TSoilWaterParams& soilParams);
  void setPlantCount(int count) override;
  void initTimeStep() override;
  void setRootParams(int idx, const LayerArray& KL, const LayerArray& LL);
  // Refuses LL <= 0 in a layer where a plant with demand has supply.
  void computeWaterUptake(double potentialET, const LayerArray& theta) override;

  // Whether the last computation converged before the pass limit (100 x plants^2), and the
  // passes it took; a stop at the limit keeps the last iterate.
  bool converged() const { return FConverged; }
  int passCount() const { return FPasses; }

 protected:
  void checkSoilParams(int i) const override;

 private:
  struct TRootData {
    LayerArray fLL, fKL, fPsi_min, fPsi_max, fGamma, fLambda;
    double fRel_Psi = 0;
    LayerArray fMonoSupply, fQ;
    double fPrev_Rel_Psi = 0;
    LayerArray fPrev_Fract;
  };
  void partitionRoots(const LayerArray& theta, std::vector<TRootData>& roots,
                      std::vector<LayerArray>& fract);
  std::vector<TRootData> FRootData;
  bool FConverged = true;
  int FPasses = 0;
};

}  // namespace vdn
