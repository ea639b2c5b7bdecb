// The sale prices of a farm for its enterprise classes: for each kind of sale stock the sale
// basis, a price grid by weight and fat score, carcase, skin and wool values and monthly price
// scaling; and a hay price grid by digestibility and crude protein.
#pragma once

#include "farmsystem/gmulticlass.h"

#include <array>
#include <string>

namespace vdn {

// The texts of the stock kinds 1..9 (index 0 unused).
extern const std::array<const char*, 10> StockPriceNames;
// Three entries, unlike the ten of StockPriceNames.
extern const std::array<const char*, 3> SaleBasisNames;
extern const std::array<const char*, 5> PriceLevelNames;

// Every accessor walks the stored value tree: field("stock") is an array with one record per kind
// of sale stock, item picks element iAnimal from it and sub picks a named member of that record.
// Hay values hang off the "hay_prices" record through hayMember. Counts go through countOf, so a
// missing part gives 0, and setters go through resize, which skips missing parts.
class TGPrices : public TGMultiClass {
 public:
  TGPrices();

  // The number of stock records; the setter grows or trims the "stock" array to n, and a negative
  // n changes nothing.
  int StockSalesCount() const { return countOf(field("stock")); }
  void setStockSalesCount(int n) { resize(field("stock"), n); }
  int HayDMDLimitCount() const { return countOf(hayMember("dmd_limits")); }
  void setHayDMDLimitCount(int n) { resize(hayMember("dmd_limits"), n); }
  int HayCPLimitCount() const { return countOf(hayMember("cp_limits")); }
  void setHayCPLimitCount(int n) { resize(hayMember("cp_limits"), n); }
  int HayPricesCount() const { return countOf(hayMember("prices")); }
  void setHayPricesCount(int n) { resize(hayMember("prices"), n); }
  int HayPriceScaleCount() const { return countOf(hayMember("price_scale")); }
  void setHayPriceScaleCount(int n) { resize(hayMember("price_scale"), n); }

  std::string saleBasis(int iAnimal) const {
    return getStrValue(stockField(iAnimal, "sale_basis"));
  }
  std::string priceLevel(int iAnimal) const {
    return getStrValue(stockField(iAnimal, "price_level"));
  }
  double carcaseYield(int iAnimal) const {
    return getRealValue(stockField(iAnimal, "carcase_yield"));
  }
  double skinPrice(int iAnimal) const { return getRealValue(stockField(iAnimal, "skin_price")); }
  double greasyPrice(int iAnimal) const {
    return getRealValue(stockField(iAnimal, "greasy_price"));
  }
  // The weight limits, fat-score limits and price grid are separate arrays, each with its own
  // count; nothing here keeps their lengths in step.
  int weightLimitCount(int iAnimal) const { return countOf(stockField(iAnimal, "weight_limits")); }
  double weightLimit(int iAnimal, int i) const {
    return getRealValue(item(stockField(iAnimal, "weight_limits"), i));
  }
  int fatScoreLimitCount(int iAnimal) const { return countOf(stockField(iAnimal, "fs_limits")); }
  int priceRowCount(int iAnimal) const { return countOf(stockField(iAnimal, "prices")); }
  // Columns are counted per row, so each weight row of the prices grid can hold its own number of
  // fat-score entries.
  int priceColCount(int iAnimal, int iWeight) const {
    return countOf(item(stockField(iAnimal, "prices"), iWeight));
  }
  double salePrice(int iAnimal, int iWeight, int iFatScore) const;
  int priceScaleCount(int iAnimal) const { return countOf(stockField(iAnimal, "price_scale")); }
  double priceScale(int iAnimal, int iMonth) const {
    return getRealValue(item(stockField(iAnimal, "price_scale"), iMonth));
  }
  // The wool record of one stock kind; the accessors below read its micron and prices arrays side
  // by side, entry i of one matching entry i of the other by index only.
  TTypedValue* woolSales(int iAnimal) const { return stockField(iAnimal, "wool_sales"); }
  int woolPriceCount(int iAnimal) const { return countOf(sub(woolSales(iAnimal), "prices")); }
  double woolMicron(int iAnimal, int i) const {
    return getRealValue(item(sub(woolSales(iAnimal), "micron"), i));
  }
  double woolPrice(int iAnimal, int i) const {
    return getRealValue(item(sub(woolSales(iAnimal), "prices"), i));
  }
  double clipToFleece(int iAnimal) const {
    return getRealValue(sub(woolSales(iAnimal), "clip_to_fleece"));
  }
  double woolDeductions(int iAnimal) const {
    return getRealValue(sub(woolSales(iAnimal), "deductions"));
  }
  // The stock element itself (1-based), nullptr when missing.
  TTypedValue* stockElement(int iAnimal) const { return item(field("stock"), iAnimal); }

  // The hay grid is a nested array, prices row d and entry c; each row's length is read and set on
  // its own through hayPriceColCount and setHayPriceColCount.
  double hayDMDLimit(int d) const { return getRealValue(item(hayMember("dmd_limits"), d)); }
  double hayCPLimit(int c) const { return getRealValue(item(hayMember("cp_limits"), c)); }
  double hayPrice(int d, int c) const {
    return getRealValue(item(item(hayMember("prices"), d), c));
  }
  void setHayPrice(int d, int c, double v) {
    setRealValue(item(item(hayMember("prices"), d), c), v);
  }
  int hayPriceColCount(int d) const { return countOf(item(hayMember("prices"), d)); }
  void setHayPriceColCount(int d, int n) { resize(item(hayMember("prices"), d), n); }
  void setHayPricesDim(int idx, int n);

  bool equalWool(int animalIdx1, int animalIdx2) const;
  bool equalPrices(int animalIdx1, int animalIdx2) const;

  // Returns false without opening anything.
  bool edit() override { return false; }
  void setToDefault() override;
  bool copyInit(std::string_view initName, const TTypedValue& source) override;
  int testValidity(std::string& sMessage, bool bRecurse) override;
  std::string description() const override;
  std::string descriptionByEnt(TEnterprise entType) const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;

 protected:
  std::string GetObjectType() const override { return "returns"; }

 private:
  // A missing value counts as zero members, so every count accessor returns 0 when its part is
  // absent.
  static int countOf(const TTypedValue* v) { return v ? v->memberCount() : 0; }
  // Ignores a missing value or a negative count instead of passing them on to setElementCount.
  static void resize(TTypedValue* v, int n) {
    if (v && n >= 0) v->setElementCount(n);
  }
  static TTypedValue* item(TTypedValue* array, int i);
  static TTypedValue* sub(TTypedValue* record, const char* name);
  TTypedValue* hayMember(const char* name) const { return sub(field("hay_prices"), name); }
  // Looks up record iAnimal of the "stock" array and then its named member, the path every
  // per-stock accessor takes.
  TTypedValue* stockField(int iAnimal, const char* name) const {
    return sub(stockElement(iAnimal), name);
  }
  std::string woolText(int k) const;
  std::string saleText(int k) const;
  void woolSection(std::vector<std::string>& lines, int k) const;
  void saleSection(std::vector<std::string>& lines, int k) const;
  void haySection(std::vector<std::string>& lines) const;
};

}  // namespace vdn
