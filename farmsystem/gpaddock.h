// A paddock: area, steepness, relative fertility and a wind factor; it holds a soil and a pasture.
#pragma once

#include "farmsystem/gobject.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

enum ESteepness : int { Level = 0, Gentle, Undulating, Moderate, Steep };
extern const std::array<const char*, 5> SteepnessNames;

class TGPaddock : public TSownfieldObject {
 public:
  TGPaddock();

  double Area() const { return getRealValue(field("area")); }
  void setArea(double v) { setRealValue(field("area"), v); }
  // -1 for a steepness text that is none of the words.
  int SteepCode() const;
  void setSteepCode(int code);
  std::string SteepStr() const { return getStrValue(field("steepness")); }
  void setSteepStr(std::string_view s) { setStrValue(field("steepness"), s); }
  double Fertility() const { return getRealValue(field("fertility")); }
  void setFertility(double v) { setRealValue(field("fertility"), v); }
  double WindScale() const { return getRealValue(field("windscale")); }
  void setWindScale(double v) { setRealValue(field("windscale"), v); }

  int testValidity(std::string& sMessage, bool bRecurse) override;
  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;
  bool canContain(int iItemType) const override {
    return iItemType == ikPasture || iItemType == ikSoil;
  }
  TypeSet shouldContain() const override { return TypeSet().set(ikPasture).set(ikSoil); }
  std::string description() const override;
  std::string descriptionBrief() const override;
  std::string asHTML(bool bRecurse) const override;
  bool edit() override { return false; }
  void setToDefault() override;

 protected:
  std::string GetObjectType() const override { return "paddock"; }
};

// Owned copies of the paddocks given (null entries skipped), their IDs and names kept: the
// grazing and pasture rules work on copies of the property's paddocks.
std::vector<std::unique_ptr<TGPaddock>> copyPaddocks(const std::vector<const TGPaddock*>& paddocks);
// The paddock children of an object (a property), in order.
std::vector<const TGPaddock*> paddocksOf(const TSownfieldObject& owner);

}  // namespace vdn
