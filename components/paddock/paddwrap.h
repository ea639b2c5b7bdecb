// The paddock component: a system component whose children are the plant populations of one
// piece of land. It gathers their canopies and root zones and the soil's layers and water limits
// through drivers, shares light and soil water among them once a day, and passes the cultivate,
// conserve and burn events on to the children that subscribe to them.
#pragma once

#include "components/paddock/paddclass.h"
#include "components/paddock/woldwaterprm.h"
#include "components/soil/tlcompsoil.h"

#include <array>
#include <memory>
#include <vector>

namespace vdn {

class TPaddockInstance : public TCropwellSoilInstance {
 public:
  enum : int {
    D_SAT_LAYER = 9,
    D_DUL_LAYER,
    D_LL15_LAYER,
    D_SHC_LAYER,
    D_CANOPY,
    D_RADN,
    D_DAYLENGTH,
    D_SW_LAYER = 18,
    D_EO,
    D_WATER_INFO,
    D_WATER_PARAMS,
    D_DLAYER,
    D_SAT,
    D_DUL,
    D_LL15,
    D_SW,
    D_KL,
    D_LL,
    P_ALLOCATOR = 29,
    P_AREA,
    P_SLOPE,
    P_LIGHT_PROFILE,
    P_SOIL_FRACT,
    P_WATER_UPTAKE,
    P_COVER_GREEN,
    P_COVER_TOT,
    P_HEIGHT,
    E_INIT_STEP = 1,
    E_ALLOCATE_LIGHT,
    E_ALLOCATE_WATER,
    E_CULTIVATE,
    E_CONSERVE,
    E_BURN,
    E_ON_MASS_CHANGE
  };

  explicit TPaddockInstance(void* pWrap);
  TPaddockInstance(void* pWrap, std::string sType, std::string sVersion, std::string sAuthor);

  void assignDriver(int driverID, uint32_t provider, TTypedValue& value) override;
  void initProperty(int propertyID, TTypedValue& value) override;
  void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) override;
  bool writeProperty(int propertyID, TTypedValue& value) override;
  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override;
  void processEntityInfo(const std::string& reqName, const std::string& returnName,
                         uint32_t ownerID, uint32_t entityID, int kind,
                         const std::string& DDML) override;

  const TCropwellPaddock& paddock() const { return *FPaddock; }
  bool lightPresent() const { return FLightPresent; }
  bool waterPresent() const { return FWaterPresent; }

 private:
  void registerAll();
  bool found(int driverID) const {
    return FDriverFound[static_cast<std::size_t>(driverID - D_SAT_LAYER)];
  }
  void fillProperty(int propertyID, TPropertyInfo& info);

  std::unique_ptr<TSoilWaterParams> FSoilParams;
  std::unique_ptr<TCropwellPaddock> FPaddock;
  bool FFirstStep = true;
  std::array<bool, D_LL - D_SAT_LAYER + 1> FDriverFound{};
  bool FLightPresent = false;
  bool FWaterPresent = false;
  bool FValueRefused = false;  // a value from another component was refused: the run is ending
  float FRadn = 0;
  float FDaylength = 0;
  LayerArray FTheta;
  float F_PET = 0;
  std::array<LayerArray, 4> FLayerData;
  std::array<bool, 7> FFirstTimeForEvent{};
  std::array<std::vector<int>, 7> FEventPassOn;
};

}  // namespace vdn
