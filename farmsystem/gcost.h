// The costs of a farm for its enterprise classes: stock purchase, husbandry, shearing and sale
// costs, pasture costs by fertility, hay costs and a dated price history of supplement
// ingredients; with the mixtures each feeding strategy feeds, stored by the farm system.
#pragma once

#include "farmsystem/gmulticlass.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vdn {

struct TValuePoint {
  TPackedDate timepoint = 0;
  double value = 0.0;
};
using TValueArray = std::vector<TValuePoint>;

struct TIngredFed {
  std::string name;
  double amount = 0.0;  // proportion of the ingredient in the mixture
};
using TSuppFedArray = std::vector<TIngredFed>;

// Interpolates linearly by date; before the first point the first value, after the last the
// last. A zero interval takes the later point's value.
double interpolateByDate(const TValueArray& points, TPackedDate buyDate);

class TGCost : public TGMultiClass {
 public:
  TGCost();

  // The source of "the current year" (PresentYear with no year stored); empty: the clock.
  static void setYearSource(std::function<int()> source);

#define VDN_COST_PROP(Name, path)                            \
  double Name() const { return getRealValue(member(path)); } \
  void set##Name(double v) { setRealValue(member(path), v); }
  VDN_COST_PROP(EwePurchase, "purchase.ewes")
  VDN_COST_PROP(WetherPurchase, "purchase.wethers")
  VDN_COST_PROP(SteerPurchase, "purchase.steers")
  VDN_COST_PROP(CowPurchase, "purchase.cows")
  VDN_COST_PROP(LambPurchase, "purchase.lambs")
  VDN_COST_PROP(CalfPurchase, "purchase.calves")
  VDN_COST_PROP(RamPurchase, "purchase.rams")
  VDN_COST_PROP(BullPurchase, "purchase.bulls")
  VDN_COST_PROP(EweHusbandry, "husbandry.ewes")
  VDN_COST_PROP(WetherHusbandry, "husbandry.wethers")
  VDN_COST_PROP(SteerHusbandry, "husbandry.steers")
  VDN_COST_PROP(CowHusbandry, "husbandry.cows")
  VDN_COST_PROP(LambHusbandry, "husbandry.lambs")
  VDN_COST_PROP(CalfHusbandry, "husbandry.calves")
  VDN_COST_PROP(StockCommission, "salecommission")
  VDN_COST_PROP(CattleSaleCost, "sales.cattle")
  VDN_COST_PROP(SheepSaleCost, "sales.sheep")
  VDN_COST_PROP(ShearingAdults, "shearing.adults")
  VDN_COST_PROP(ShearingLambs, "shearing.lambs")
  VDN_COST_PROP(ShearingVar, "shearing.variable")
  VDN_COST_PROP(HayFixed, "hay_cutting.fixed")
  VDN_COST_PROP(HayVariable, "hay_cutting.variable")
#undef VDN_COST_PROP

  int PastureCount() const;
  void setPastureCount(int n);
  int SuppHistCount() const;
  void setSuppHistCount(int n);
  int SuppIngredCount() const;
  void setSuppIngredCount(int n);
  int PresentYear() const;
  void setPresentYear(int y) { setIntValue(field("present_yr"), y); }
  double MeanPastureCost() const { return FMeanPastureCost; }
  void setMeanPastureCost(double v) { FMeanPastureCost = v; }

  double pastureFertility(int i) const { return getRealValue(pastureField(i, "fertility")); }
  void setPastureFertility(int i, double v) { setRealValue(pastureField(i, "fertility"), v); }
  double pastureCost(int i) const { return getRealValue(pastureField(i, "cost")); }
  void setPastureCost(int i, double v) { setRealValue(pastureField(i, "cost"), v); }
  TPackedDate suppHistTime(int iHist) const;
  void setSuppHistTime(int iHist, TPackedDate d);
  std::string suppIngredName(int iHist, int iIngred) const {
    return getStrValue(ingredField(iHist, iIngred, "name"));
  }
  void setSuppIngredName(int iHist, int iIngred, std::string_view n) {
    setStrValue(ingredField(iHist, iIngred, "name"), n);
  }
  double suppIngredCost(int iHist, int iIngred) const {
    return getRealValue(ingredField(iHist, iIngred, "cost"));
  }
  void setSuppIngredCost(int iHist, int iIngred, double c) {
    setRealValue(ingredField(iHist, iIngred, "cost"), c);
  }
  // -1 when absent.
  int suppIngredIndex(int iHist, const std::string& name) const;
  // The missing value when the name is not there.
  double suppCostByName(int iHist, const std::string& name) const;

  double PastureCostFunc(double dFertScalar) const;
  double SuppIngredValue(TPackedDate buyDate, const std::string& suppName) const;
  double SuppIngredValue(TPackedDate buyDate, int ingrd) const;
  void deleteSuppIngred(const std::string& suppName);

  // Mixtures by feeding strategy (1 the maintenance supplement, 2 on the production ones);
  // strategies below 1 are not stored.
  void addSuppMixUsed(int strategy, const TSuppFedArray& suppMix);
  const TSuppFedArray* suppMixUsed(int strategy) const;
  double getSuppMixtureCost(int strategy, TPackedDate buyDate, bool ignoreFirstIngr) const;
  double amountPurchased(int strategy, double totalSupp) const;

  bool edit() override { return false; }
  using TSownfieldObject::copyFrom;
  void copyFrom(const TSownfieldObject& source) override;
  bool copyInit(std::string_view initName, const TTypedValue& source) override;
  int testValidity(std::string& sMessage, bool bRecurse) override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;

 protected:
  std::string GetObjectType() const override { return "costs"; }

 private:
  TTypedValue* member(std::string_view path) const;
  TTypedValue* pastureField(int i, const char* name) const;
  TTypedValue* histEntry(int iHist) const;
  TTypedValue* ingredField(int iHist, int iIngred, const char* name) const;
  double FMeanPastureCost = 0.0;
  std::map<int, TSuppFedArray> FSuppMix;
};

}  // namespace vdn
