// The supplement ration a feeding rule feeds: ingredients with their proportion of the mix and
// nutritive values, converted to and from supplements, described with their overall mix.
#pragma once

#include "farmsystem/gobject.h"
#include "farmsystem/params/woldsupp.h"

#include <string>

namespace vdn {

class TGSupplement : public TSownfieldObject {
 public:
  TGSupplement();

  int Count() const;
  // Negative counts and the current count change nothing; new ingredients get amount 0.
  void setCount(int n);
  TRationChoice RationChoice() const;
  void setRationChoice(TRationChoice c);

  // 1-based; nullptr for i <= 0 or without a record; std::out_of_range past Count().
  TTypedValue* Ingredient(int i) const;

  std::string IngName(int i) const { return getStrValue(ingField(i, "name")); }
  void setIngName(int i, std::string_view v) { setStrValue(ingField(i, "name"), v); }
  double IngCost(int i) const { return getRealValue(ingField(i, "cost")); }
  void setIngCost(int i, double v) { setRealValue(ingField(i, "cost"), v); }
  double IngAmount(int i) const { return getRealValue(ingField(i, "amount")); }
  void setIngAmount(int i, double v) { setRealValue(ingField(i, "amount"), v); }
  bool IngRoughage(int i) const { return getBoolValue(ingField(i, "roughage")); }
  void setIngRoughage(int i, bool v) { setBoolValue(ingField(i, "roughage"), v); }
  double IngDMContent(int i) const { return getRealValue(ingField(i, "dm_content")); }
  void setIngDMContent(int i, double v) { setRealValue(ingField(i, "dm_content"), v); }
  double IngDMD(int i) const { return getRealValue(ingField(i, "dmd")); }
  void setIngDMD(int i, double v) { setRealValue(ingField(i, "dmd"), v); }
  double IngMEContent(int i) const { return getRealValue(ingField(i, "me_content")); }
  void setIngMEContent(int i, double v) { setRealValue(ingField(i, "me_content"), v); }
  double IngCPConc(int i) const { return getRealValue(ingField(i, "cp_conc")); }
  void setIngCPConc(int i, double v) { setRealValue(ingField(i, "cp_conc"), v); }
  double IngProtDg(int i) const { return getRealValue(ingField(i, "prot_dg")); }
  void setIngProtDg(int i, double v) { setRealValue(ingField(i, "prot_dg"), v); }
  double IngPConc(int i) const { return getRealValue(ingField(i, "p_conc")); }
  void setIngPConc(int i, double v) { setRealValue(ingField(i, "p_conc"), v); }
  double IngSConc(int i) const { return getRealValue(ingField(i, "s_conc")); }
  void setIngSConc(int i, double v) { setRealValue(ingField(i, "s_conc"), v); }
  double IngEEConc(int i) const { return getRealValue(ingField(i, "ee_conc")); }
  void setIngEEConc(int i, double v) { setRealValue(ingField(i, "ee_conc"), v); }
  double IngADIP2CP(int i) const { return getRealValue(ingField(i, "adip2cp")); }
  void setIngADIP2CP(int i, double v) { setRealValue(ingField(i, "adip2cp"), v); }
  double IngAshAlk(int i) const { return getRealValue(ingField(i, "ash_alk")); }
  void setIngAshAlk(int i, double v) { setRealValue(ingField(i, "ash_alk"), v); }
  double IngMaxPassage(int i) const { return getRealValue(ingField(i, "max_passage")); }
  void setIngMaxPassage(int i, double v) { setRealValue(ingField(i, "max_passage"), v); }

  // Name, roughage flag and nutritive values of ingredient idx into gSupp (translations, cost
  // and amount untouched); nullptr gives nullptr.
  TSupplement* copyTo(TSupplement* gSupp, int idx) const;
  void copyFrom(const TSupplement* gSupp, int idx);
  using TSownfieldObject::copyFrom;
  using TSownfieldObject::copyTo;

  // The amount-weighted mixture of the ingredients.
  void overallMix(TSupplement& mix) const;

  bool edit() override { return false; }
  std::string description() const override;
  std::string asHTML(bool bRecurse) const override;
  void setToDefault() override { setCount(0); }

 protected:
  std::string GetObjectType() const override { return "supplement_ration"; }

 private:
  TTypedValue* ingField(int i, const char* name) const;
};

}  // namespace vdn
