// A farm property: paddocks, one weather object and an initial store of hay or silage.
#pragma once

#include "farmsystem/gobject.h"

#include <memory>
#include <string>

namespace vdn {

class TGProperty : public TSownfieldObject {
 public:
  TGProperty();

  double FodderStored() const { return getRealValue(field("fodder")); }
  void setFodderStored(double t) { setRealValue(field("fodder"), t); }
  bool MakeSilage() const { return getBoolValue(field("silage")); }
  void setMakeSilage(bool b) { setBoolValue(field("silage"), b); }

  double totalArea(int& nPaddocks) const;
  int paddockCount() const;
  // Deletes paddocks beyond the count, or adds numbered ones up to it; other children stay.
  void setPaddockCount(int paddocks);

  // The farm system this property belongs to; nothing in the program sets it.
  TSownfieldObject* OwningFarmSystem = nullptr;

  int testValidity(std::string& sMessage, bool bRecurse) override;
  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;
  bool canContain(int iItemType) const override {
    return iItemType == ikWeather || iItemType == ikPaddock;
  }
  TypeSet shouldContain() const override;
  std::string description() const override;
  std::string descriptionBrief() const override;
  std::string asHTML(bool bRecurse) const override;
  bool edit() override { return false; }

 protected:
  std::string GetObjectType() const override { return "property"; }
};

}  // namespace vdn
