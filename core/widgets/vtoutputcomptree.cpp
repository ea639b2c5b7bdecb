/*
 * Builds the outputs tree of a simulation. It starts with an optional output-component node and
 * then the components, added recursively. A manager component's variables come from FManagerReader
 * and are kept in FManagerList, which is cleared on each build. Other components contribute the
 * properties offeredAsOutput accepts, and then their own child components. Cells past column 0
 * show only for ticked typed values. Edits pass editOutputChoice on a copy, and a new tick fills
 * in the defaults from newOutputChoice.
 */
#include "core/widgets/vtoutputcomptree.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/typeval.h"
#include "core/vtoutputrules.h"
#include "core/widgets/typeicons.h"

namespace vdn {

TVTOutputCompContainer::TVTOutputCompContainer(TVTTreeModel& tree) : TVTOutputsContainer(tree) {
  tree.setColumns({"Simulation", "Aggregation", "Dec. places", "Alias"});
}

TVTNode* TVTOutputCompContainer::addDXLCompToVT(TVTNode* parent, TDXLComponent* component,
                                                const TModelImageMap* iconList) {
  if (!component) return nullptr;
  int icon = 0;
  if (iconList) {
    auto it = iconList->find(component->Key());
    // A component key missing from the map, or no map at all, gives icon 0. The number is shifted
    // by COMPONENT_ICON_OFFSET.
    if (it != iconList->end()) icon = registeredIconNumber(it->second);
  }
  TVTNode* n = addTreeNode(parent, component->Name(), icon + COMPONENT_ICON_OFFSET);
  n->rec.pData = component;
  // A component can be ticked as a whole; the output component's own node is not.
  n->checkType = TCheckType::CheckBox;
  return n;
}

void TVTOutputCompContainer::addOutputsToVT(const TDXLSimulation& simulation,
                                            TDXLComponent* outputComp,
                                            const TModelImageMap* iconList) {
  TVTNode* top = nullptr;
  if (outputComp) {
    top = addDXLCompToVT(nullptr, outputComp, iconList);
    // The output component's own node loses its check box.
    top->checkType = TCheckType::None;
  }
  // The tree is given raw pointers into these value lists, so each list is kept here after its
  // nodes are made.
  FManagerList.clear();
  std::vector<TDXLComponent*> comps;
  simulation.getChildComponents(nullptr, comps);
  addCompsToOutputTree(simulation, comps, outputComp, top, iconList);
}

void TVTOutputCompContainer::addCompsToOutputTree(const TDXLSimulation& simulation,
                                                  const std::vector<TDXLComponent*>& components,
                                                  TDXLComponent* outputComp, TVTNode* parentNode,
                                                  const TModelImageMap* iconList) {
  for (TDXLComponent* comp : components) {
    if (!listedInOutputTree(comp)) continue;
    TVTNode* node = addDXLCompToVT(parentNode, comp, iconList);
    if (isManagerComp(comp)) {
      try {
        TValueList values;
        // Without a reader, a manager contributes no variables.
        if (FManagerReader) values = FManagerReader(*comp);
        for (auto& v : values) addTypedValueToVT(node, v.get(), -1, outputComp, true);
        FManagerList.push_back(std::move(values));
      } catch (const std::exception& e) {
        while (node->childCount() > 0) FTree.deleteNode(node->child(node->childCount() - 1));
        if (FWarn) FWarn("The variables of " + comp->Name() + " cannot be read: " + e.what());
      }
    } else {
      for (int i = 1; TCompProperty* p = comp->getProperty(i); ++i)
        if (offeredAsOutput(*p)) addTypedValueToVT(node, p, -1, outputComp, true);
      std::vector<TDXLComponent*> children;
      simulation.getChildComponents(comp, children);
      addCompsToOutputTree(simulation, children, outputComp, node, iconList);
    }
    // This runs after the recursion, so a component whose children were all dropped is dropped
    // too, unless empty branches are shown.
    if (!FShowEmptyBranches && node->childCount() == 0) FTree.deleteNode(node);
  }
}

QString TVTOutputCompContainer::getText(const TVTNode* node, int column) const {
  if (!node) return {};
  if (column == 0) return QString::fromStdString(node->rec.varName);
  TTypedValue* v = ToTypedValue(node);
  // Unticked rows, and rows that are not typed values, have empty cells past the name.
  if (!v || node->checkState != Qt::Checked) return {};
  TOutputCell cell;
  cell.aggreg = node->rec.aggreg;
  cell.alias = node->rec.alias;
  cell.decPlaces = node->rec.decPlaces;
  // Only a ticked typed-value parent counts, so a ticked component parent does not.
  cell.parentTicked =
      node->parent && node->parent->checkState == Qt::Checked && isTypedValue(node->parent);
  cell.scalarText = isScalarText(*v);
  cell.belowComponent = node->parent && isDXLComponent(node->parent);
  return QString::fromStdString(outputCellText(cell, column));
}

bool TVTOutputCompContainer::canEdit(const TVTNode* node, int column) const {
  return outputChoiceColumn(column) && isTypedValue(node) && node->checkState == Qt::Checked;
}

bool TVTOutputCompContainer::newText(TVTNode* node, int column, const QString& text) {
  if (!canEdit(node, column)) return false;
  // The edit works on a copy, and the node changes only when editOutputChoice accepts the text.
  TOutputChoice choice{node->rec.aggreg, node->rec.alias, node->rec.decPlaces};
  if (!editOutputChoice(choice, column, text.toStdString())) return false;
  node->rec.aggreg = choice.aggreg;
  node->rec.alias = choice.alias;
  node->rec.decPlaces = choice.decPlaces;
  return true;
}

void TVTOutputCompContainer::newlyTicked(TVTNode* node) {
  TTypedValue* v = ToTypedValue(node);
  // Only values that belong to an output component get defaults.
  if (!v || !node->rec.pOwnerDbObject) return;
  const TOutputChoice choice = newOutputChoice(*v, FullName(node, true));
  node->rec.decPlaces = choice.decPlaces;
  node->rec.alias = choice.alias;
  node->rec.aggreg = choice.aggreg;
}

void TVTOutputCompContainer::checked(TVTNode* node) {
  if (!node) return;
  // A tick on a component (or a record) ticks what lies below it: each variable ticked so
  // gets the settings a tick of its own would give it; those ticked before keep theirs.
  std::vector<TVTNode*> below;
  if (node->checkState == Qt::Checked) {
    std::vector<TVTNode*> stack{node};
    while (!stack.empty()) {
      TVTNode* n = stack.back();
      stack.pop_back();
      for (auto& c : n->children) {
        if (c->checkState != Qt::Checked) below.push_back(c.get());
        stack.push_back(c.get());
      }
    }
    // A component node gives no typed value, so this call only sets defaults when the ticked node
    // is a variable itself.
    newlyTicked(node);
  }
  TVTOutputsContainer::checked(node);
  for (TVTNode* n : below)
    if (n->checkState == Qt::Checked) newlyTicked(n);
  // The parent's branch is repainted because the cells of its children depend on their parent's
  // tick.
  if (node->parent) FTree.repaint(node->parent, true);
}

}  // namespace vdn
