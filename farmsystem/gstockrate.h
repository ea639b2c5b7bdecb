// The stocking-rate rule: the peak stocking rate per hectare, with its own rate for the wethers of
// a ewe-and-wether enterprise; valid for a list of enterprise classes.
#pragma once

#include "farmsystem/gmulticlass.h"

#include <string>

namespace vdn {

class TGStockRate : public TGMultiClass {
 public:
  TGStockRate();

  double PeakStocking() const { return getRealValue(field("stock_rate")); }
  void setPeakStocking(double v) { setRealValue(field("stock_rate"), v); }
  // The ewe rate when the record has no wether rate.
  double PeakWetherStocking() const;
  void setPeakWetherStocking(double v) { setRealValue(field("stock_rate_wthr"), v); }

  bool edit() override { return false; }
  std::string description() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;
  void setToDefault() override;
  int testValidity(std::string& sMessage, bool bRecurse) override;

 protected:
  std::string GetObjectType() const override { return "stocking rate rule"; }
};

}  // namespace vdn
