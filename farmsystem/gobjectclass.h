// Farm-system objects bound to exactly one enterprise class (farm systems, policies, livestock,
// several rules).
#pragma once

#include "farmsystem/gmulticlass.h"

#include <string>
#include <string_view>

namespace vdn {

class TGObjectClass : public TGMultiClass {
 public:
  TGObjectClass();

  TEnterprise EntClass() const { return enterpriseFromText(GetEntClassStr()); }
  // Through assignEntClass with the reset flag: the defaults follow a new enterprise.
  void setEntClass(TEnterprise e) { assignEntClass(e, true); }
  void assignEntClass(TEnterprise entType, bool resetDefaults);
  void assignEntClassToTree(TEnterprise entType, bool resetDefaults);
  bool IsGrazed() const;

  // The one class stands in for the whole list.
  std::string GetEntClassStr() const override;
  void SetEntClassStr(std::string_view text) override;
  std::string getValidClassStr(int index) const override;
  void setValidClassStr(int index, std::string_view text) override;
  int GetValidClasses() const override { return 1; }
  // A class-bound object has no list to resize.
  bool SetValidClasses(int n) override;

  using TSownfieldObject::createChildObj;
  TSownfieldObject* createChildObj(int iItemType, bool aFolder, std::string_view name,
                                   bool createEmpty) override;
};

}  // namespace vdn
