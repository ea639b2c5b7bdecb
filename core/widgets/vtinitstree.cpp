/*
 * Fills a tree with the visible init properties of one component and serves its cells. Column 0 is
 * the node name, and the other cells come from initCellText. An edit passes initCellEditable and
 * is stored through storeInitEntry, and any error text goes to an optional sink. Deleting an array
 * element asks through an optional confirm callback. It removes the node, then the value, and then
 * renames and rebuilds the remaining element nodes in place. keyDown turns Space, Right, Left and
 * Delete into expand, collapse and delete.
 */
#include "core/widgets/vtinitstree.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/typeval.h"
#include "core/widgets/waitcursor.h"

#include <QApplication>
#include <QCursor>

#include <vector>

namespace vdn {

TVTInitsContainer::TVTInitsContainer(TVTTreeModel& tree) : TVTContainer(tree) {
  // Eight columns, the last with an empty heading.
  tree.setColumns({"Variable", "Value", "Type", "Unit", "default", "min", "max", ""});
}

bool TVTInitsContainer::makePropertyVisible(const std::string& name) const {
  return initPropertyVisible(name, FVisibility);
}

void TVTInitsContainer::buildInitTree(TDXLComponent* component) {
  FTree.clear();
  if (!component) return;
  TWaitCursor wait;
  // Init properties are numbered from 1, and the loop stops at the first number that gives none.
  for (int i = 1; TCompProperty* p = component->getInit(i); ++i)
    if (makePropertyVisible(p->name())) addTypedValueToVT(nullptr, p, -1, nullptr, false);
}

QString TVTInitsContainer::getText(const TVTNode* node, int column) const {
  if (!node) return {};
  if (column == 0) return QString::fromStdString(node->rec.varName);
  TTypedValue* v = ToTypedValue(node);
  if (!v) return {};
  return QString::fromStdString(initCellText(*v, column));
}

bool TVTInitsContainer::canEdit(const TVTNode* node, int column) const {
  return initCellEditable(ToTypedValue(node), column);
}

bool TVTInitsContainer::newText(TVTNode* node, int column, const QString& text) {
  TTypedValue* v = ToTypedValue(node);
  if (!initCellEditable(v, column)) return false;
  const std::optional<std::string> error = storeInitEntry(*v, text.toStdString());
  if (!error) return true;
  if (FErrorSink) FErrorSink(QString::fromStdString(*error));
  return false;
}

bool TVTInitsContainer::deleteArrayItem(TVTNode* node) {
  if (!node || !node->parent || node->parent == FTree.root()) return false;
  TTypedValue* array = ToTypedValue(node->parent);
  if (!array || !array->isArray()) return false;
  const QString question = QString::fromStdString(deleteElementQuestion(node->rec.varName));
  // Without a confirm callback, nothing is ever deleted.
  if (!FConfirm || !FConfirm(question)) return false;
  const int number = arrayElementNumber(node->rec.varName, array->memberCount());
  // Number 0 means the node's name gave no element number, and nothing changes.
  if (number == 0) return false;
  TVTNode* parent = node->parent;
  FTree.deleteNode(node);  // before the value goes: the node points at it
  array->deleteElement(number);
  // The nodes of the remaining elements point at values that moved: rebuild them in place.
  std::vector<std::string> names;
  for (auto& c : parent->children) names.push_back(c->rec.varName);
  // Each rename gives a child's position among the remaining nodes, its new name and the member
  // number it now stands for.
  for (const TElementRename& r : renumberedElements(names)) {
    TVTNode* c = parent->child(static_cast<int>(r.position));
    c->rec.varName = r.name;
    TTypedValue* m = array->getMember(r.number);
    if (!m) continue;
    c->rec.pData = m;
    // Members below a moved element may have moved too: their nodes are made again.
    while (c->childCount() > 0) FTree.deleteNode(c->child(c->childCount() - 1));
    for (int i = 1; !m->isScalar() && i <= m->memberCount(); ++i) {
      TVTNode* sub = addTypedValueToVT(c, m->getMember(i), -1, c->rec.pOwnerDbObject, false);
      if (sub) sub->rec.varName = memberNodeName(sub->rec.varName, m->isArray(), i);
    }
  }
  FTree.repaint(parent, true);
  return true;
}

bool TVTInitsContainer::keyDown(TVTNode* node, int key, Qt::KeyboardModifiers) {
  if (!node) return false;
  switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Right:
      FTree.setExpanded(node, true);
      return true;
    case Qt::Key_Left:
      FTree.setExpanded(node, false);
      return true;
    case Qt::Key_Delete:
      // The comma operator makes Delete on an array element always count as used, even when the
      // question is declined.
      if (node->parent && isArray(node->parent)) return deleteArrayItem(node), true;
      return false;
    default:
      return false;
  }
}

}  // namespace vdn
