// The production-feeding rule: one class of stock fed over part of the year, a fixed amount,
// to a target weight or at will while pasture is short; the feed is the supplement child.
#pragma once

#include "farmsystem/gobjectclass.h"

#include <string>

namespace vdn {

class TGProdFeed : public TGObjectClass {
 public:
  TGProdFeed();

  TProdnFeedingType Kind() const;
  void setKind(TProdnFeedingType k) { setIntValue(field("kind"), static_cast<int>(k) + 1); }
  TFeedLoc Place() const;
  void setPlace(TFeedLoc p) { setIntValue(field("feedlot"), p); }
  TFeedClass StockClass() const;
  void setStockClass(TFeedClass c) { setIntValue(field("stock_class"), c); }
  TPackedDate StartDate() const { return getDateValue(field("start")); }
  void setStartDate(TPackedDate d) { setDateValue(field("start"), d); }
  std::string StartDateStr() const { return getStrValue(field("start")); }
  TPackedDate FinishDate() const { return getDateValue(field("finish")); }
  void setFinishDate(TPackedDate d) { setDateValue(field("finish"), d); }
  std::string FinishDateStr() const { return getStrValue(field("finish")); }
  double AmountOrWeight() const { return getRealValue(field("value")); }
  void setAmountOrWeight(double v) { setRealValue(field("value"), v); }
  double FeedingDM() const { return getRealValue(field("feeding_dm")); }
  void setFeedingDM(double v) { setRealValue(field("feeding_dm"), v); }
  double ReturnDM() const { return getRealValue(field("return_dm")); }
  void setReturnDM(double v) { setRealValue(field("return_dm"), v); }
  bool FeedingGreen() const { return getBoolValue(field("feeding_green")); }
  void setFeedingGreen(bool b) { setBoolValue(field("feeding_green"), b); }
  bool ReturnGreen() const { return getBoolValue(field("return_green")); }
  void setReturnGreen(bool b) { setBoolValue(field("return_green"), b); }

  // The "Feeding rule" text of the HTML table; "none" when nothing is fed.
  std::string ruleText() const;

  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;
  bool canContain(int iItemType) const override { return iItemType == ikSupplement; }
  TypeSet shouldContain() const override;
  bool edit() override { return false; }
  std::string description() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;
  void setToDefault() override;

 protected:
  std::string GetObjectType() const override { return "production feeding rule"; }

 private:
  std::string placeName() const;
  std::string stockName() const;
};

}  // namespace vdn
