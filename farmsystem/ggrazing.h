// The grazing rule: how each stock class of an enterprise moves between the paddocks through the
// year (phases of fixed rotations or flexible moves), and which paddocks are available for hay in
// which years of a hay cycle. It keeps its own copies of the property's paddocks.
#pragma once

#include "farmsystem/gobjectclass.h"
#include "farmsystem/gpaddock.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

inline constexpr const char* NullPaddockID = "00000000-0000-0000-0000-000000000000";
extern const std::array<const char*, 3> GrazingCriteriaNames;

struct TStockClassEntry {
  const char* name;
  int animalGroup, ageClass;
};
// The stock classes of an enterprise class (entWether..entLamb) in table order; empty otherwise.
std::vector<TStockClassEntry> stockClasses(TEnterprise e);

// The occupancy of one stock class in the year, filled by the farm system.
struct TClassInfo {
  std::int32_t iClassNo = 0;
  std::int32_t iSameAs = -1;
  std::array<std::int32_t, 6> RangeStart{};
  std::array<std::int32_t, 6> RangeEnd{};
  bool bSoldInYear = false;
};
using TClassInfoArray = std::vector<TClassInfo>;

// What a farm system gives the rules linked to it: the occupancy of its stock classes.
class TOccupancySource {
 public:
  virtual ~TOccupancySource() = default;
  virtual void GetOccupancyInfo(TClassInfoArray& info) const = 0;
};

class TGGrazing : public TGObjectClass {
 public:
  TGGrazing();

  int AnimalTypeCount() const;
  void setAnimalTypeCount(int n);
  const std::vector<std::unique_ptr<TGPaddock>>& GrazePaddocks() const { return FGrazePaddocks; }
  void setGrazePaddocks(const std::vector<const TGPaddock*>* paddocks);
  int HayCycleYears() const;
  void setHayCycleYears(int n);
  int HayPaddockCount() const;
  void setHayPaddockCount(int n);
  int ClosedForHay() const { return getDateValue(field("padd_closed")); }
  void setClosedForHay(int d) { setDateValue(field("padd_closed"), d); }
  int EndHayClosure() const { return getDateValue(field("padd_open")); }
  void setEndHayClosure(int d) { setDateValue(field("padd_open"), d); }

  // -- rotations
  // -----------------------------------------------------------------------------------
  int ageClassCount(int animIdx) const;
  void setAgeClassCount(int animIdx, int n);
  TTypedValue* GetRotationField(int animIdx, int ageIdx, std::string_view name) const;
  int phaseCount(int animIdx, int ageIdx) const;
  void setPhaseCount(int animIdx, int ageIdx, int n);
  int phaseStartDay(int animIdx, int ageIdx, int phase) const;
  void setPhaseStartDay(int animIdx, int ageIdx, int phase, int d);
  int stageCount(int animIdx, int ageIdx, int phase) const;
  void setStageCount(int animIdx, int ageIdx, int phase, int n);
  std::string stagePaddockID(int animIdx, int ageIdx, int phase, int stage) const;
  void setStagePaddockID(int animIdx, int ageIdx, int phase, int stage, const std::string& id);
  int stageLength(int animIdx, int ageIdx, int phase, int stage) const;
  void setStageLength(int animIdx, int ageIdx, int phase, int stage, int days);
  int withholdStartDays(int animIdx, int ageIdx, int phase) const;
  int withholdCheckDays(int animIdx, int ageIdx, int phase) const;
  double criteriaDiff(int animIdx, int ageIdx, int phase) const;
  int allowedCount(int animIdx, int ageIdx, int phase) const;
  void setAllowedCount(int animIdx, int ageIdx, int phase, int n);
  std::string allowedPaddockID(int animIdx, int ageIdx, int phase, int idx) const;
  void setAllowedPaddockID(int animIdx, int ageIdx, int phase, int idx, const std::string& id);
  int allowedPaddockIndex(int animIdx, int ageIdx, int phase, int idx) const;
  // "From <start> to <the day before the next phase's start>".
  std::string phasePeriodText(int animIdx, int ageIdx, int phase) const;

  // -- paddock copies
  // ------------------------------------------------------------------------------
  int InitWithPaddocks(const TSownfieldObject& propertyObj);
  void freePaddocks();
  const TGPaddock* getPaddock(int animIdx, int ageIdx, int phase, int stage) const;
  const TGPaddock* flexPaddock(int animIdx, int ageIdx, int phase, int idx) const;
  std::string paddockNameFromID(const std::string& paddockID) const;
  bool reconfigGrazingPaddocks();
  void signalPaddockRemoval(const std::string& deletedID);

  // -- hay cycle
  // -----------------------------------------------------------------------------------
  std::string hayPaddockID(int i) const;
  void InitHayPaddocks(int paddockCount);
  bool AvailableForHay(const std::string& paddockID, int year) const;
  void StoreHayPaddock(int idx, const std::string& paddockID, int year, bool value);
  void StoreHayPaddock(int paddockIdx, int year, bool value);

  // -- days in paddock
  // -----------------------------------------------------------------------------
  double calcDaysInPaddock(int paddNo, const TClassInfoArray& infoArray) const;
  double flexAreaShare(int animIdx, int ageIdx, int phase, int idx) const;

  // The farm system and management policy of the rule; nothing in the program sets them.
  TSownfieldObject* OwningFarmSystem = nullptr;
  TSownfieldObject* OwningManagement = nullptr;

  bool edit() override { return false; }
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;
  void setToDefault() override;
  bool copyInit(std::string_view initName, const TTypedValue& source) override;
  int testValidity(std::string& sMessage, bool bRecurse) override;

 protected:
  std::string GetObjectType() const override { return "grazing"; }

 private:
  TTypedValue* rotation(int animIdx, int ageIdx) const;
  TTypedValue* phaseRecord(int animIdx, int ageIdx, int phase) const;
  TTypedValue* phaseField(int animIdx, int ageIdx, int phase, std::string_view name) const;
  TTypedValue* cycleEntry(int i) const;
  const TGPaddock* copyWithID(const std::string& id, bool last) const;
  bool occupancy(TClassInfoArray& info) const;
  std::string classRows() const;

  std::vector<std::unique_ptr<TGPaddock>> FGrazePaddocks;
};

}  // namespace vdn
