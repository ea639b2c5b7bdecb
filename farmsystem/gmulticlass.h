// Farm-system objects valid for a list of enterprise classes (costs, prices, issues, some rules).
#pragma once

#include "farmsystem/gobject.h"
#include "farmsystem/sfo_type.h"

#include <string>
#include <string_view>

namespace vdn {

class TGMultiClass : public TSownfieldObject {
 public:
  TGMultiClass();

  bool CanChangeClass() const { return FCanChangeClass; }
  void setCanChangeClass(bool b) { FCanChangeClass = b; }

  // The valid-class texts joined by ", ".
  virtual std::string GetEntClassStr() const;
  // Adds the text as a further valid class unless its enterprise is valid already.
  virtual void SetEntClassStr(std::string_view text);
  // 1-based; "" outside 1..count.
  virtual std::string getValidClassStr(int index) const;
  virtual void setValidClassStr(int index, std::string_view text);
  virtual int GetValidClasses() const;
  // Resizes the list; false when the object has no list to resize.
  virtual bool SetValidClasses(int n);
  virtual std::string descriptionByEnt(TEnterprise entType) const;
  virtual std::string asHTML(bool bRecurse, EnterpriseSet entType) const = 0;

  std::string asHTML(bool bRecurse) const override;
  std::string descriptionBrief() const override;

  bool validForClass(TEnterprise entType) const;
  bool addClass(TEnterprise entType);
  bool removeClass(TEnterprise entType);
  bool IsCattle() const;
  bool IsFemale() const;
  bool IsSheep() const;

 protected:
  bool FCanChangeClass = true;
};

}  // namespace vdn
