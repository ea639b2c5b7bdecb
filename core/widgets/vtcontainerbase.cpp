/*
 * Implements the base container, which binds itself to one TVTTreeModel when constructed and fills
 * it with node records for components and typed values. The class tests read a node's pData
 * variant through nodeDataAs, so each test is null or false for a node holding another kind of
 * object. Expanding and filtering walk parent chains up to the root without touching it, then
 * notify the model once. The model calls back getText, canEdit, newText and userCheck: here only
 * column 0 has text, nothing is editable, and a check click just stores its state.
 */
#include "core/widgets/vtcontainerbase.h"

#include "core/compdescr.h"
#include "core/typeval.h"
#include "core/vtcontainerrules.h"
#include "core/widgets/typeicons.h"

#include <vector>

namespace vdn {

TVTContainer::TVTContainer(TVTTreeModel& tree) : FTree(tree) { FTree.setContainer(this); }

TVTContainer::~TVTContainer() {
  // Clears the link only while the model still points here, so another container set on the same
  // model later keeps its link.
  if (FTree.container() == this) FTree.setContainer(nullptr);
}

TVTNode* TVTContainer::addTreeNode(TVTNode* parent, const std::string& name, int iconIndex) {
  return FTree.addNode(parent, name, iconIndex);
}

TVTNode* TVTContainer::addTypedValueToVT(TVTNode* parent, TTypedValue* value, int varCode,
                                         TDXLComponent* outputComp, bool checkboxes) {
  if (!value) return nullptr;
  TVTNode* node = addTreeNode(parent, value->name(), typeIconIndex(*value));
  node->rec.units = value->units();
  node->rec.uniqueCode = varCode;
  node->rec.pOwnerDbObject = outputComp;
  node->rec.pData = value;
  if (checkboxes) node->checkType = TCheckType::CheckBox;
  // Arrays and records get a tri-state box and one child per member, numbered from 1; a value with
  // 3 members adds children for indices 1, 2 and 3.
  if (!value->isScalar()) {
    if (checkboxes) node->checkType = TCheckType::TriState;
    for (int i = 1; i <= value->memberCount(); ++i) {
      TVTNode* child = addTypedValueToVT(node, value->getMember(i), -1, outputComp, checkboxes);
      // Members carry no variable code of their own (-1), and their name is rewritten from the
      // index and whether the parent is an array.
      if (child) child->rec.varName = memberNodeName(child->rec.varName, value->isArray(), i);
    }
  }
  return node;
}

TTypedValue* TVTContainer::CompProperty(const TVTNode* node) const {
  return nodeDataAs<TTypedValue>(node);
}
TDXLComponent* TVTContainer::DXLComponent(const TVTNode* node) const {
  return nodeDataAs<TDXLComponent>(node);
}
bool TVTContainer::isDXLComponent(const TVTNode* node) const {
  return DXLComponent(node) != nullptr;
}
bool TVTContainer::isCompProperty(const TVTNode* node) const {
  // A typed value counts only when it is also a TCompProperty.
  return dynamic_cast<TCompProperty*>(nodeDataAs<TTypedValue>(node)) != nullptr;
}
bool TVTContainer::isTypedValue(const TVTNode* node) const {
  return nodeDataAs<TTypedValue>(node) != nullptr;
}
TTypedValue* TVTContainer::ToTypedValue(const TVTNode* node) const {
  return nodeDataAs<TTypedValue>(node);
}

bool TVTContainer::isArray(const TVTNode* node) const {
  TTypedValue* v = ToTypedValue(node);
  return v && v->isArray();
}
bool TVTContainer::isRecord(const TVTNode* node) const {
  TTypedValue* v = ToTypedValue(node);
  return v && v->isRecord();
}
bool TVTContainer::isScalar(const TVTNode* node) const {
  TTypedValue* v = ToTypedValue(node);
  return v && v->isScalar();
}
bool TVTContainer::isDBOut(const TVTNode* node) const { return isOutputComp(DXLComponent(node)); }

int TVTContainer::getImageIndex(const TVTNode* node, int column) const {
  if (!node || column > 0) return -1;
  return node->rec.varName.empty() ? -1 : node->rec.ImageIndex;
}

void TVTContainer::expandNode(TVTNode* node) {
  if (!node) return;
  // Starts at the parent, so the node itself keeps its state, and stops before the root.
  for (TVTNode* p = node->parent; p && p != FTree.root(); p = p->parent) FTree.setExpanded(p, true);
}

void TVTContainer::expandNode(const std::string& name) {
  TVTNode* found = nullptr;
  FTree.forEach([&](TVTNode* n) {
    // Keeps the first match in forEach order; with no match the call below does nothing.
    if (!found && getText(n, 0).toStdString() == name) found = n;
  });
  expandNode(found);
}

void TVTContainer::MakeVisible(TVTNode* node, bool visible) {
  if (!node) return;
  node->visible = visible;
  // Hiding a node leaves its ancestors as they are.
  if (visible)
    for (TVTNode* p = node->parent; p && p != FTree.root(); p = p->parent) p->visible = true;
  FTree.notifyVisibility();
}

void TVTContainer::setVisibleFilter(const std::string& text) {
  std::vector<TVTNode*> keep;
  FTree.forEach([&](TVTNode* n) {
    n->visible = filterKeeps(n->rec.varName, text);
    if (n->visible) keep.push_back(n);
  });
  // Ancestors are shown after the first pass, because during that pass a parent visited later
  // would be set back to hidden.
  for (TVTNode* n : keep)
    for (TVTNode* p = n->parent; p && p != FTree.root(); p = p->parent) p->visible = true;
  FTree.notifyVisibility();
  // What was looked for is shown, not left inside collapsed branches.
  if (!text.empty())
    for (TVTNode* n : keep) expandNode(n);
}

QString TVTContainer::getText(const TVTNode* node, int column) const {
  if (!node || column != 0) return {};
  return QString::fromStdString(node->rec.varName);
}

bool TVTContainer::canEdit(const TVTNode*, int) const { return false; }
bool TVTContainer::newText(TVTNode*, int, const QString&) { return false; }

void TVTContainer::userCheck(TVTNode* node, Qt::CheckState state) {
  // The base class applies no parent or child rules and only repaints this node.
  node->checkState = state;
  FTree.repaint(node);
}

}  // namespace vdn
