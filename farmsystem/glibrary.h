// The root of a farm-system library tree (item code 8), and the library file it is saved as.
#pragma once

#include "farmsystem/gobject.h"

#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TGLibrary : public TSownfieldObject {
 public:
  TGLibrary();

  bool canContain(int /*iItemType*/) const override { return true; }
  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;
  // The children check themselves in order until one reports a problem.
  int checkStructure(bool doFix, std::string& sMessage) override;
  std::string description() const override;
  std::string descriptionBrief() const override;
  bool edit() override { return false; }
  // Stamps ChangedTime with the save time first, so the file holds it.
  void saveToFile(const std::string& filename) override;
  void loadFromFile(const std::string& filename) override;

  struct TLoadWarning {
    std::string objectPath;
    std::string message;
  };
  // The objects of the last load that were marked Empty, in file order.
  const std::vector<TLoadWarning>& loadWarnings() const { return FLoadWarnings; }
  void reportLoadWarning(const std::string& objectPath, const std::string& message) override;

 protected:
  std::string GetObjectType() const override { return "library"; }

 private:
  std::vector<TLoadWarning> FLoadWarnings;
};

}  // namespace vdn
