// The shearing rule of a sheep enterprise: the shearing days of the main flock, the weaners and
// the wethers, with defaults from the configuration of the enterprise class.
#pragma once

#include "farmsystem/gobjectclass.h"

#include <string>

namespace vdn {

class TGShearing : public TGObjectClass {
 public:
  TGShearing();

  TPackedDate ShearingDate() const { return getDateValue(field("shearing_day")); }
  void setShearingDate(TPackedDate d) { setDateValue(field("shearing_day"), d); }
  TPackedDate WeanerShearing() const { return getDateValue(field("weaner_shearing_day")); }
  void setWeanerShearing(TPackedDate d) { setDateValue(field("weaner_shearing_day"), d); }
  TPackedDate WetherShearing() const { return getDateValue(field("wether_shearing_day")); }
  void setWetherShearing(TPackedDate d) { setDateValue(field("wether_shearing_day"), d); }

  bool copyInit(std::string_view initName, const TTypedValue& source) override;
  bool edit() override { return false; }
  std::string description() const override;
  using TGMultiClass::asHTML;
  std::string asHTML(bool bRecurse, EnterpriseSet entType) const override;
  void setToDefault() override;

 protected:
  std::string GetObjectType() const override { return "shearing rule"; }
};

}  // namespace vdn
