// The translator component: a system component whose children are modules of the Ostra
// framework (one plant, one soil-water and one soil-nitrogen module). It finds out what each
// child is from the events it publishes and subscribes to, re-publishes the children's events
// in plain form (and this system's events to them in their encoded form), answers the
// properties the paddock and stock components read, turns uptakes, fertiliser, organic matter
// and excreta into set requests on the children, and offers other components' variables under
// new names.
#pragma once

#include "components/soil/tlcompsoil.h"
#include "components/translator/translate_plant.h"
#include "components/translator/translate_soiln.h"

#include <memory>
#include <string>
#include <vector>

namespace vdn {

enum class TTransEventType { etToVar, etFromVar };

struct TTransEvent {
  int triggerEventID = 0;
  int responseEventID = 0;
  uint32_t responseCompID = 0;
  TTransEventType eventType = TTransEventType::etFromVar;
};

struct TVariableMapEntry {
  int iPropertyID = 0;
  std::string sSource;
  int iDriverID = 0;
  bool bResolved = false;
};

class TTranslatorInstance : public TCropwellSoilInstance {
 public:
  enum : int {
    // drivers
    D_DLAYER = 9,
    D_BD,
    D_DUL,
    D_LL15,
    D_SW,
    D_WATER_UPTAKE,
    D_NH4_UPTAKE,
    D_NO3_UPTAKE,
    D_SW_DEMAND,
    D_RLV,
    D_SOIL_FRACT,
    D_N_DEMAND,
    D_NO3,
    D_NH4,
    D_LAI,
    D_COVER_GREEN,
    D_COVER_TOT,
    D_HEIGHT,
    D_RADN,
    D_LIGHT_PROFILE,
    D_PAI,
    D_KL,
    D_LL,
    D_STAGE,
    D_DLT_STAGE,
    D_DM_FIRST = 34,
    D_N_FIRST = 49,
    D_N_LAST = 63,
    // properties
    P_VARIABLE_MAP = 39,
    P_PSD,
    P_EXCRETE_PARAMS,
    P_PLANT_TYPE,
    P_FORAGE_PARAMS,
    P_KNO3 = 45,
    P_KNH4,
    P_START_NSTRESS,
    P_CLAY,
    P_SILT,
    P_SAND,
    P_WATER_INFO,
    P_UPTAKE_WATER,
    P_UPTAKE_NO3,
    P_UPTAKE_NH4,
    P_NH4_UPTAKE,
    P_NO3_UPTAKE,
    P_CANOPY,
    P_FR_INTC_RADN,
    P_PLANT2STOCK,
    P_KL,
    P_LL,
    FIRST_MAP_ID = 67,
    // setters
    S_DLT_SW_DEP = 62,
    S_DLT_NH4,
    S_DLT_NO3,
    S_DLT_UREA,
    S_STAGE,
    // events
    E_GETSOURCE = 1,
    E_GETWATER_INFO,
    E_GETCANOPY,
    E_PLANT_UPTAKES,
    E_TRANSLATE_UPTAKES,
    E_ADD_FOM,
    E_FERTILIZE,
    E_INCORP_FOM,
    E_ADD_EXCRETA,
    E_GETPLANT2STOCK,
    E_REMOVE_HERBAGE,
    E_REMOVE_BIOMASS,
    E_HARVEST,
    E_PLANT_HARVEST,
    E_END_CROP,
    LAST_FIXED_EVENT = E_END_CROP
  };

  explicit TTranslatorInstance(void* pWrap);
  TTranslatorInstance(void* pWrap, std::string sType, std::string sVersion, std::string sAuthor);

  void Initialise(int iStage) override;
  void initProperty(int propertyID, TTypedValue& value) override;
  void assignDriver(int driverID, uint32_t provider, TTypedValue& value) override;
  void readProperty(int propertyID, uint32_t requestor, TPropertyInfo& info) override;
  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override;
  void processEntityInfo(const std::string& reqName, const std::string& returnName,
                         uint32_t ownerID, uint32_t entityID, int kind,
                         const std::string& DDML) override;

  // For tests and the description.
  const TPlantTranslator& plant() const { return *PlantProxy; }
  const TSoilNTranslator& soilN() const { return *SoilNProxy; }
  const std::vector<TTransEvent>& transEvents() const { return transEventArray; }
  const std::vector<TVariableMapEntry>& variableMap() const { return FVariableMap; }
  int ostraVersion() const { return FOstraVersion; }
  int lastEventID() const { return FEventID; }
  const LayerArray& sandPropn() const { return FSandPropn; }
  const LayerArray& siltPropn() const { return FSiltPropn; }
  const LayerArray& clayPropn() const { return FClayPropn; }

 private:
  void registerFixed();
  void defineAutomaton(int eventID, int states, bool waitBoth);
  void registerSoilWater(uint32_t owner, const std::string& ownerName, int trigger);
  void registerSoilN(uint32_t owner, const std::string& ownerName);
  void registerPlant(uint32_t owner, const std::string& ownerName);
  int registerPair(const std::string& fullName, const std::string& shortName, int kind,
                   const std::string& declared, uint32_t owner);
  void mapAnswer(const std::string& returnName, int kind, const std::string& DDML);
  void requestSoilProfile(int eventID, bool depthOnly);
  void sendSoilWaterChange(const TTypedValue& uptake);
  void translatePair(int eventID, uint32_t publisher, TTypedValue* params);
  void readNewProfile(const TTypedValue& profile);
  void addResidues(const TTypedValue& cropChopped);
  void resetStage(float stage);
  void publishIncorporation(const TTypedValue& incorporation);
  float relativeSurfaceWater() const;
  void runInternal(int eventID, TPropertyInfo& info);
  void requestPlantPools(int eventID);
  bool hasPlant() const { return PlantProxy->iPlantID != -1; }
  bool hasSoilN() const { return SoilNProxy->iSoilID != -1; }
  bool hasSoilWater() const { return FTarnelModule != -1; }

  int FEventID = LAST_FIXED_EVENT;
  std::vector<TTransEvent> transEventArray;
  std::vector<TVariableMapEntry> FVariableMap;
  int FMapIndex = -1;
  bool FLookupActive = false;
  std::string FLookupFailure;
  bool FValueRefused = false;     // a value from another component was refused: the run is ending
  bool FFirstTime = true;         // dlayer not yet requested
  bool FFirstWaterLimits = true;  // bd, dul and ll15 not yet requested
  int FTarnelModule = -1;
  int FNewProfile = 0;
  int FUptakeEvent = 0;  // event that requested the water uptake now arriving
  LayerArray FTotalUptake;
  std::unique_ptr<TDDMLValue> FWaterUptakes;
  std::unique_ptr<TDDMLValue> FPhenoReset;
  LayerArray FSoil_BD, FSoil_SAT, FSoil_DUL, FSoil_LL15;
  LayerArray FSandPropn, FSiltPropn, FClayPropn;
  LayerArray FTheta;
  std::unique_ptr<TSoilNTranslator> SoilNProxy;
  std::unique_ptr<TPlantTranslator> PlantProxy;
  std::string FForageParamSet;
  int FCropChopped = 0;
  std::vector<std::string> FAddResidues;
  std::vector<int> FResidueEvents;
  int FHarvestEvent = 0;
  float FHarvestHeight = 0;
  bool FFirstHarvest = true;
  bool FResidueQueryDone = false;
  bool FResiduesResolved = false;
  int FOstraVersion = 5;
  std::string FStageQuery;
};

}  // namespace vdn
