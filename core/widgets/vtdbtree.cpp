/*
 * Builds and reads a tree of outputs-database records and the variables stored in them, on top of
 * the shared outputs container. A record node keeps its TDBOutInfo in rec.pData, and a variable
 * node is read back as a TOutVar through nodeDataAs. FullName walks up from a node to the root, or
 * to the first record node, and hands the collected steps to fullNameBelow.
 * GetNamesOfSelectedVariables walks down the ticked nodes and asks chosenStoredRow whether a
 * node's own name is taken and whether its children still need a visit.
 */
#include "core/widgets/vtdbtree.h"

#include "core/typeval.h"
#include "core/vtoutputrules.h"
#include "core/widgets/typeicons.h"

namespace vdn {

TVTChartOutputsContainer::TVTChartOutputsContainer(TVTTreeModel& tree)
    : TVTOutputsContainer(tree) {}

TVTNode* TVTChartOutputsContainer::addNodeToVT(TVTNode* parent, const std::string& name) {
  // A null parent means the root. An existing child with the same name is returned, so adding a
  // name twice gives one node, and only the first match counts.
  TVTNode* p = parent ? parent : FTree.root();
  for (auto& c : p->children)
    if (c->rec.varName == name) return c.get();
  return addTreeNode(parent, name, 0);
}

TVTNode* TVTChartOutputsContainer::addDBOutInfoToVT(TVTNode* parent, TDBOutInfo* info) {
  if (!info) return nullptr;
  // Record nodes get the tiSEQEVENT icon, and plain name nodes from addNodeToVT get icon 0.
  TVTNode* n = addTreeNode(parent, info->Name(), tiSEQEVENT);
  n->rec.pData = info;
  return n;
}

TDBOutInfo* TVTChartOutputsContainer::DBOutInfo(const TVTNode* node) const {
  return nodeDataAs<TDBOutInfo>(node);
}
bool TVTChartOutputsContainer::isDBOutInfo(const TVTNode* node) const {
  return DBOutInfo(node) != nullptr;
}
TOutVar* TVTChartOutputsContainer::OutVariable(const TVTNode* node) const {
  return nodeDataAs<TOutVar>(node);
}

std::string TVTChartOutputsContainer::FullName(const TVTNode* node, bool onlyUpToOutputComp) const {
  if (!node) return {};
  // When names stop at the output component, a record node is named by itself alone.
  if (onlyUpToOutputComp && isDBOutInfo(node)) return node->rec.varName;
  std::vector<TNameStep> steps;
  // Steps run from the nearest ancestor outwards, and the root adds none. An ancestor that is not
  // a stored variable counts as TParentKind::other.
  for (const TVTNode* a = node->parent; a && a != FTree.root(); a = a->parent) {
    const TOutVar* v = OutVariable(a);
    steps.push_back({a->rec.varName, v ? storedParentKind(v->TypeCode()) : TParentKind::other});
    // The record's step is pushed before the break, so the record becomes the outermost part of
    // the name.
    if (onlyUpToOutputComp && isDBOutInfo(a)) break;
  }
  return fullNameBelow(node->rec.varName, steps);
}

void TVTChartOutputsContainer::initNode(TVTNode* node) {
  if (!node) return;
  TOutVar* v = OutVariable(node);
  TTypedValue* tv = ToTypedValue(node);
  if (v || tv) {
    node->checkType = TCheckType::CheckBox;
    // A variable is structured when its stored type gives a parent kind. A bare typed value is
    // structured when it is not scalar.
    bool structured = v ? storedParentKind(v->TypeCode()) != TParentKind::other : !tv->isScalar();
    if (structured) node->hasChildrenFlag = true;
  } else {
    node->checkType = TCheckType::None;
  }
}

void TVTChartOutputsContainer::GetNamesOfSelectedVariables(const TVTNode* node,
                                                           std::vector<std::string>& names) const {
  const TVTNode* p = node ? node : FTree.root();
  for (const auto& cp : p->children) {
    const TVTNode* c = cp.get();
    TChosenRow row;
    const TOutVar* v = OutVariable(c);
    // An unticked node, or one without a TOutVar, keeps the default-constructed row. A ticked
    // variable is judged by its type, its child count, how many of those are ticked and whether
    // its icon is a simple one.
    if (c->checkState == Qt::Checked && v)
      row =
          chosenStoredRow(v->TypeCode(), c->childCount(), tickedChildCount(*c), hasSimpleIcon(*c));
    if (row.taken) names.push_back(FullName(c, false));
    // When the row is not whole, the children are searched as well, so one call can add a node's
    // name and names below it.
    if (!row.whole) GetNamesOfSelectedVariables(c, names);
  }
}

}  // namespace vdn
