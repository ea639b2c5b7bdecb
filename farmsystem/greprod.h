// The reproduction rule of a breeding enterprise: mating, conception rates, castration,
// weaning, sires, and the sale of the male and female young by date or by weight.
#pragma once

#include "farmsystem/gobjectclass.h"

#include <string>
#include <string_view>

namespace vdn {

// Each accessor reads or writes a named field of the typed record built in the constructor;
// indexed accessors are 1-based and go through the bounds-checked conception and sale helpers.
class TGReproduction : public TGObjectClass {
 public:
  TGReproduction();

  // Mating day as a packed date, converted to and from the string field mate_day.
  int MateDay() const { return getDateValue(field("mate_day")); }
  void setMateDay(int d) { setDateValue(field("mate_day"), d); }
  // Age in whole years at first mating.
  int MateYears() const { return static_cast<int>(getIntValue(field("mate_age"))); }
  void setMateYears(int n) { setIntValue(field("mate_age"), n); }
  // Length of the conception array, or 0 when the field is missing.
  int ConceptionCount() const;
  void setConceptionCount(int n);
  // Sires per dam; setToDefault stores the inverse of the configured dams per sire, and asHTML
  // shows that inverse.
  double MaleRatio() const { return getRealValue(field("male_ratio")); }
  void setMaleRatio(double v) { setRealValue(field("male_ratio"), v); }
  // Years that sires are kept, shown in asHTML with one decimal.
  double KeepMales() const { return getRealValue(field("keep_males")); }
  void setKeepMales(double v) { setRealValue(field("keep_males"), v); }
  bool Castrate() const { return getBoolValue(field("castrate")); }
  void setCastrate(bool b) { setBoolValue(field("castrate"), b); }
  int WeanDay() const { return getDateValue(field("wean_day")); }
  void setWeanDay(int d) { setDateValue(field("wean_day"), d); }

  // 1-based conception rates as fractions; testValidity rejects a total above 1.0.
  double conception(int i) const;
  void setConception(int i, double v);
  // Young sales: 1 the male young, 2 the female young; 0 or nothing outside the elements.
  int saleFirstDay(int i) const { return getDateValue(sale(i, "first_day")); }
  void setSaleFirstDay(int i, int d) { setDateValue(sale(i, "first_day"), d); }
  int saleFirstYears(int i) const { return static_cast<int>(getIntValue(sale(i, "first_years"))); }
  void setSaleFirstYears(int i, int n) { setIntValue(sale(i, "first_years"), n); }
  int saleLastDay(int i) const { return getDateValue(sale(i, "last_day")); }
  void setSaleLastDay(int i, int d) { setDateValue(sale(i, "last_day"), d); }
  int saleLastYears(int i) const { return static_cast<int>(getIntValue(sale(i, "last_years"))); }
  void setSaleLastYears(int i, int n) { setIntValue(sale(i, "last_years"), n); }
  double saleWeight(int i) const { return getRealValue(sale(i, "weight")); }
  void setSaleWeight(int i, double v) { setRealValue(sale(i, "weight"), v); }
  double saleWeightGain(int i) const { return getRealValue(sale(i, "weight_gain")); }
  void setSaleWeightGain(int i, double v) { setRealValue(sale(i, "weight_gain"), v); }
  int saleGainDays(int i) const { return static_cast<int>(getIntValue(sale(i, "gain_days"))); }
  void setSaleGainDays(int i, int n) { setIntValue(sale(i, "gain_days"), n); }

  // 149 days after mating for sheep, 284 for cattle.
  int birthDate() const;

  // Always returns false and edits nothing.
  bool edit() override { return false; }
  std::string description() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;
  // Fills sMessage and returns a nonzero code on the first class of fault found.
  int testValidity(std::string& sMessage, bool bRecurse) override;
  void setToDefault() override;
  bool copyInit(std::string_view initName, const TTypedValue& source) override;

 protected:
  std::string GetObjectType() const override { return "reproduction rule"; }

 private:
  // Field name of young-sales record i, or nullptr when it does not exist.
  TTypedValue* sale(int i, std::string_view name) const;
};

}  // namespace vdn
