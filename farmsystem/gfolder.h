// Folders of the library tree: a folder holds objects of one item type (its code is that type
// + 100); the library folder (108) holds anything and the rule folder (123) the rule kinds.
#pragma once

#include "farmsystem/gobject.h"

#include <memory>
#include <string>

namespace vdn {

class TGFolder : public TSownfieldObject {
 public:
  TGFolder() : TGFolder(10) {}
  explicit TGFolder(int iItemCode);

  bool canContain(int iItemType) const override;
  std::unique_ptr<TSownfieldObject> createNewObj(int iItemCode) override;
  std::string description() const override;
  bool edit() override { return false; }
  // The plain folder file: "<library>", the object XML and "</library>", 8-bit, no declaration.
  void saveToFile(const std::string& filename) override;
};

// The folder text of an object as the folder writer stores it (UTF-8, before encoding).
std::string folderFileText(const TSownfieldObject& obj);

}  // namespace vdn
