// A list widget filled with the farm-system objects of one item type found in a library tree,
// kept in step with the tree when entries are moved.
#pragma once

#include <QListWidget>

#include <string>

namespace vdn {

class TSownfieldObject;

class TSownfieldListBox {
 public:
  // Neither the list nor the icon source is owned.
  explicit TSownfieldListBox(QListWidget* listBox);

  // Entries for the non-folder children of libObj of the item type (23: every management
  // rule); with recurse, depth first through every child.
  void loadListBox(const TSownfieldObject& libObj, int iItemType, bool recurse);
  void addListObj(TSownfieldObject* listObj);
  // nullptr outside 0..count-1.
  TSownfieldObject* listObject(int index) const;
  std::string description(int index) const;
  bool editItem(int index, bool allowSave);
  bool moveItem(int selIndex, bool up);
  static int imageIdx(int iItemType);

  bool Modified() const { return FDataModified; }
  void setModified(bool b) { FDataModified = b; }

 private:
  QListWidget* FListBox;
  bool FDataModified = false;
};

}  // namespace vdn
