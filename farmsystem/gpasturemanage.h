// A pasture management rule: days on which the pastures of given paddocks are reset, and an
// irrigation schedule for a list of paddocks. It keeps copies of the paddocks it applies to.
#pragma once

#include "farmsystem/gobject.h"
#include "farmsystem/gpaddock.h"

#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TGProperty;

class TGPastureManage : public TSownfieldObject {
 public:
  TGPastureManage();

  const std::vector<std::unique_ptr<TGPaddock>>& GrazePaddocks() const { return FGrazePaddocks; }
  // Copies of the given paddocks replace the rule's; nullptr leaves it without copies.
  void setGrazePaddocks(const std::vector<const TGPaddock*>* paddocks);
  void clearPaddockCopies();
  int InitWithPaddocks(const TSownfieldObject& propertyObj);
  void reConfigIrrigPaddocks();

  int ReSowCount() const;
  void setReSowCount(int n);
  // Day of reset entry i (1-based); 0 outside 1..ReSowCount.
  int reSowDate(int i) const;
  std::string reSowPaddockID(int i) const;

  int Irrig_Paddocks() const;
  void setIrrig_Paddocks(int n);
  std::string irrigPaddockID(int i) const;
  void setIrrigPaddockID(int i, const std::string& id);
  int Irrig_StartDOY() const { return getDateValue(irrig("start_doy")); }
  void setIrrig_StartDOY(int d) { setDateValue(irrig("start_doy"), d); }
  int Irrig_EndDOY() const { return getDateValue(irrig("end_doy")); }
  void setIrrig_EndDOY(int d) { setDateValue(irrig("end_doy"), d); }
  int Irrig_Trigger() const { return static_cast<int>(getIntValue(irrig("trigger"))); }
  void setIrrig_Trigger(int t) { setIntValue(irrig("trigger"), t); }
  int Irrig_Interval() const { return static_cast<int>(getIntValue(irrig("interval"))); }
  void setIrrig_Interval(int n) { setIntValue(irrig("interval"), n); }
  double Irrig_ThresholdDeficit() const { return getRealValue(irrig("thres_def")); }
  void setIrrig_ThresholdDeficit(double v) { setRealValue(irrig("thres_def"), v); }
  double Irrig_Amount() const { return getRealValue(irrig("amount")); }
  void setIrrig_Amount(double v) { setRealValue(irrig("amount"), v); }
  double Irrig_ASWPropn() const { return getRealValue(irrig("asw_propn")); }
  void setIrrig_ASWPropn(double v) { setRealValue(irrig("asw_propn"), v); }
  double Irrig_PumpRate() const { return getRealValue(irrig("pump_rate")); }
  void setIrrig_PumpRate(double v) { setRealValue(irrig("pump_rate"), v); }

  std::string description() const override;
  std::string asHTML(bool bRecurse) const override;
  bool edit() override { return false; }

 protected:
  std::string GetObjectType() const override { return "pasture rule"; }

 private:
  TTypedValue* irrig(std::string_view name) const;
  TTypedValue* reSowEntry(int i) const;

  std::vector<std::unique_ptr<TGPaddock>> FGrazePaddocks;
};

}  // namespace vdn
