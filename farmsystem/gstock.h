// The livestock of one enterprise class: breeds of the main stock and the sires, reference
// weights, wool characteristics, death rates, and optionally initial weights per sex and age.
#pragma once

#include "farmsystem/gobjectclass.h"

#include <array>
#include <string>
#include <string_view>

namespace vdn {

struct TGridShape {
  int rows, columns;
};
// Shape of the initial-value grids per enterprise class when the breed defaults are not used.
extern const std::array<TGridShape, ENTERPRISE_COUNT> InitGridShape;

// Resizes an array of arrays; the cells of the new rows in the new columns become -1.
void resizeGrid(TTypedValue* value, int rows, int columns);

class TGStock : public TGObjectClass {
 public:
  TGStock();

  std::string Breed() const { return getStrValue(field("breed")); }
  void setBreed(std::string_view s) { setStrValue(field("breed"), s); }
  double SRW() const { return getRealValue(field("srw")); }
  void setSRW(double v) { setRealValue(field("srw"), v); }
  std::string MaleBreed() const { return getStrValue(field("male_breed")); }
  void setMaleBreed(std::string_view s) { setStrValue(field("male_breed"), s); }
  double MaleSRW() const { return getRealValue(field("male_srw")); }
  void setMaleSRW(double v) { setRealValue(field("male_srw"), v); }
  double RefFleeceWt() const { return getRealValue(field("ref_fleece_wt")); }
  void setRefFleeceWt(double v) { setRealValue(field("ref_fleece_wt"), v); }
  double MaxFibreDia() const { return getRealValue(field("max_fibre_diam")); }
  void setMaxFibreDia(double v) { setRealValue(field("max_fibre_diam"), v); }
  double FleeceYield() const { return getRealValue(field("fleece_yield")); }
  void setFleeceYield(double v) { setRealValue(field("fleece_yield"), v); }
  double AdultDeathRate() const { return getRealValue(field("death_rate")); }
  void setAdultDeathRate(double v) { setRealValue(field("death_rate"), v); }
  double WeanerDeathRate() const { return getRealValue(field("wnr_death_rate")); }
  void setWeanerDeathRate(double v) { setRealValue(field("wnr_death_rate"), v); }
  bool UseDefaultStock() const { return getBoolValue(field("use_defaults")); }
  void setUseDefaultStock(bool b);

  // A cell of a grid; -1 outside it. For lambs sex 2 reads sex 1.
  double initValue(std::string_view fieldName, int iSex, int iAge) const;
  double initLiveWt(int iSex, int iAge) const { return initValue("live_wt", iSex, iAge); }
  double initFleeceWt(int iSex, int iAge) const { return initValue("fleece_wt", iSex, iAge); }
  double initFibreDiam(int iSex, int iAge) const { return initValue("micron", iSex, iAge); }
  void setInitValue(std::string_view fieldName, int iSex, int iAge, double v);
  void sizeInitArrays();
  bool bIsInFarmSystem() const;

  bool edit() override { return false; }
  std::string description() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;
  void setToDefault() override;
  bool copyInit(std::string_view initName, const TTypedValue& source) override;

 protected:
  std::string GetObjectType() const override { return "stock"; }

 private:
  std::string sireText() const;
  std::string initValueRows() const;
};

}  // namespace vdn
