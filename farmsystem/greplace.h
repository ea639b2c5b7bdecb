// The replacement rule of an enterprise: when replacements join, whether they are bought (and
// as what) or bred, when old stock is cast for age, and the sale weight and weight-gain test of
// steers and lambs. Group 1 is the record itself; groups 2.. are elements of "replaceable".
#pragma once

#include "farmsystem/gobjectclass.h"
#include "farmsystem/params/animprm.h"

#include <memory>
#include <string>
#include <string_view>

namespace vdn {

class TGReplacement : public TGObjectClass {
 public:
  TGReplacement();

  int iReplaceGroups() const;
  void setReplaceGroups(int n);
  bool deleteReplaceGroup(int iReplaceNo);

  TTypedValue* groupRecord(int iGroup) const;
  TTypedValue* groupField(int iGroup, std::string_view name) const;

  int sellFirstDay(int g) const { return getDateValue(groupField(g, "sell_first_day")); }
  void setSellFirstDay(int g, int d) { setDateValue(groupField(g, "sell_first_day"), d); }
  int sellFirstYears(int g) const {
    return static_cast<int>(getIntValue(groupField(g, "sell_first_years")));
  }
  void setSellFirstYears(int g, int n) { setIntValue(groupField(g, "sell_first_years"), n); }
  int sellLastDay(int g) const { return getDateValue(groupField(g, "sell_last_day")); }
  void setSellLastDay(int g, int d) { setDateValue(groupField(g, "sell_last_day"), d); }
  int sellLastYears(int g) const {
    return static_cast<int>(getIntValue(groupField(g, "sell_last_years")));
  }
  void setSellLastYears(int g, int n) { setIntValue(groupField(g, "sell_last_years"), n); }
  double sellWeight(int g) const { return getRealValue(groupField(g, "sell_weight")); }
  void setSellWeight(int g, double v) { setRealValue(groupField(g, "sell_weight"), v); }
  int gainDays(int g) const { return static_cast<int>(getIntValue(groupField(g, "gain_days"))); }
  void setGainDays(int g, int n) { setIntValue(groupField(g, "gain_days"), n); }
  double weightGain(int g) const { return getRealValue(groupField(g, "weight_gain")); }
  void setWeightGain(int g, double v) { setRealValue(groupField(g, "weight_gain"), v); }
  int replaceDay(int g) const { return getDateValue(groupField(g, "replace_day")); }
  void setReplaceDay(int g, int d) { setDateValue(groupField(g, "replace_day"), d); }
  bool purchase(int g) const { return getBoolValue(stockField(g, "purchase")); }
  void setPurchase(int g, bool b) { setBoolValue(stockField(g, "purchase"), b); }
  std::string replaceSex(int g) const { return getStrValue(stockField(g, "sex")); }
  void setReplaceSex(int g, std::string_view s) { setStrValue(stockField(g, "sex"), s); }
  int replaceAge(int g) const { return static_cast<int>(getIntValue(stockField(g, "age"))); }
  void setReplaceAge(int g, int months) { setIntValue(stockField(g, "age"), months); }
  double replaceWeight(int g) const { return getRealValue(stockField(g, "weight")); }
  void setReplaceWeight(int g, double v) { setRealValue(stockField(g, "weight"), v); }
  double replaceCondition(int g) const { return getRealValue(stockField(g, "condition")); }
  void setReplaceCondition(int g, double v) { setRealValue(stockField(g, "condition"), v); }
  bool replaceMated(int g) const { return getBoolValue(stockField(g, "mated")); }
  void setReplaceMated(int g, bool b) { setBoolValue(stockField(g, "mated"), b); }

  ReproType ReplaceSex2ReproType(const std::string& sSexType) const;
  static double Cond2CS(double cond) { return (cond - 1.0) / 0.15 + 3.0; }
  // A purchase age in months as days: months of 30.5 days, a half going to the even neighbour.
  static int purchaseAgeDays(int months);
  // The breed parameters bounding a purchase weight: the farm's own livestock (a set made here,
  // kept in owned) or the lightest and heaviest breeds of the kind. Raises for a livestock breed
  // the ruminant parameters do not know.
  bool getMinMaxAnimParams(const TAnimalParamSet*& minParams, const TAnimalParamSet*& maxParams,
                           std::unique_ptr<TAnimalParamSet>& owned) const;
  void ValidWeightRange(int iAgeDays, double fCondScore, bool bMated,
                        const TAnimalParamSet& minParams, const TAnimalParamSet& maxParams,
                        double& LowWt, double& HighWt) const;

  bool edit() override { return false; }
  std::string description() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;
  int testValidity(std::string& sMessage, bool bRecurse) override;
  void setToDefault() override;
  bool copyInit(std::string_view initName, const TTypedValue& source) override;

 protected:
  std::string GetObjectType() const override { return "replacement rule"; }
  void afterLoad() override;

 private:
  TTypedValue* stockField(int iGroup, std::string_view name) const;
};

}  // namespace vdn
