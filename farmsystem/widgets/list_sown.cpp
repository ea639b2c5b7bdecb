/*
 * Fills a QListWidget with objects taken from a library tree and keeps a raw object pointer in
 * each row, so a row index leads back to its object. loadListBox walks the tree and adds rows
 * through addListObj. listObject recovers an object, and description, editItem and moveItem all go
 * through it. moveItem asks the object's parent to move it first and only then moves the row, so
 * list order follows the tree. FDataModified records that the list or tree changed.
 */
#include "farmsystem/widgets/list_sown.h"

#include "farmsystem/gobject.h"

#include <QVariant>

namespace vdn {

namespace {

// The item data role that holds each row's object pointer; addListObj writes it and listObject
// reads it.
constexpr int OBJECT_ROLE = Qt::UserRole + 1;

// The rules of a management policy: the replacement to the hay-cutting rule, shearing, husbandry
// and pasture rules.
bool isManagementRule(int t) {
  // Relies on the item kinds from ikReplacementRule to ikHayCuttingRule being numbered in one
  // unbroken run.
  return (t >= ikReplacementRule && t <= ikHayCuttingRule) || t == ikShearingRule ||
         t == ikAnimalHusbandry || t == ikPastureRule;
}

}  // namespace

TSownfieldListBox::TSownfieldListBox(QListWidget* listBox) : FListBox(listBox) {}

void TSownfieldListBox::loadListBox(const TSownfieldObject& libObj, int iItemType, bool recurse) {
  // The walk is pre-order: a matching child is listed before any of its descendants.
  for (int i = 0; i < libObj.childCount(); ++i) {
    TSownfieldObject* child = libObj.getChildComponent(i);
    const int t = child->ItemType();
    // Folders are never listed, but with recurse they are still descended into.
    if (!child->isFolder() &&
        (t == iItemType || (iItemType == ikManagementRule && isManagementRule(t))))
      addListObj(child);
    if (recurse) loadListBox(*child, iItemType, true);
    // Set for each child visited, whether or not it was listed.
    FDataModified = true;
  }
}

void TSownfieldListBox::addListObj(TSownfieldObject* listObj) {
  if (!listObj) return;
  // The QListWidget takes ownership of the item once it is added.
  auto* item = new QListWidgetItem(QString::fromStdString(listObj->Name()));  // the list owns it
  // Stored as void* so that no QVariant type registration is needed. The list does not own the
  // object, so the object must outlive its row.
  item->setData(OBJECT_ROLE, QVariant::fromValue(static_cast<void*>(listObj)));
  FListBox->addItem(item);
  FDataModified = true;
}

TSownfieldObject* TSownfieldListBox::listObject(int index) const {
  // item() of a bad index would be null and its data() would crash, so the range is checked first.
  if (index < 0 || index >= FListBox->count()) return nullptr;
  return static_cast<TSownfieldObject*>(FListBox->item(index)->data(OBJECT_ROLE).value<void*>());
}

std::string TSownfieldListBox::description(int index) const {
  TSownfieldObject* o = listObject(index);
  return o ? o->description() : std::string();
}

bool TSownfieldListBox::editItem(int index, bool allowSave) {
  TSownfieldObject* o = listObject(index);
  if (!o) return false;
  o->setAllowSave(allowSave);
  return o->edit();
}

bool TSownfieldListBox::moveItem(int selIndex, bool up) {
  TSownfieldObject* o = listObject(selIndex);
  // The move is carried out by the parent, so an object without one cannot move.
  if (!o || !o->Parent()) return false;
  int step = 0;
  // Up gives -1 and down gives +1; at either end step stays 0. For example, with 3 rows, row 2
  // moving down keeps step 0 and nothing changes.
  if (up && selIndex > 0) step = -1;
  if (!up && selIndex < FListBox->count() - 1) step = 1;
  if (step == 0) return false;
  // The tree moves first; if the parent refuses, the list is left as it was.
  if (!o->Parent()->moveChild(o, step)) return false;
  // takeItem detaches without deleting, and reinserting at selIndex + step swaps the row with its
  // neighbour.
  QListWidgetItem* item = FListBox->takeItem(selIndex);
  FListBox->insertItem(selIndex + step, item);
  FListBox->setCurrentRow(selIndex + step);
  FDataModified = true;
  return true;
}

int TSownfieldListBox::imageIdx(int iItemType) {
  // Every item type from 100 up shows image 12; types 0 to 29 go through the table; any other,
  // including negatives, gives 0.
  if (iItemType >= 100) return 12;
  static const int ICONS[30] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 12, 13, 14, 35, 16,
                                17, 18, 19, 20, 29, 31, 23, 30, 12, 32, 33, 0,  21, 22, 37};
  return iItemType >= 0 && iItemType < 30 ? ICONS[iItemType] : 0;
}

}  // namespace vdn
