/*
 * Keeps the check boxes of an output tree in step and turns ticks into output records. A user's
 * click arrives through userCheck, which calls checking, sets the new state and then calls
 * checked. checked pushes a full tick or untick down to every descendant, and
 * updateParentCheckState then recomputes each ancestor. FullName builds a variable's name from its
 * ancestor rows. TickPrevSelectedVariables reads what an output component records, and collect
 * writes what is ticked into the shared varList; both use the name cut off at the output
 * component, while ReselectVariables matches the uncut name.
 */
#include "core/widgets/vtoutputstree.h"

#include "core/dxlcomp.h"
#include "core/typeval.h"
#include "core/vtoutputrules.h"
#include "core/widgets/typeicons.h"

#include <algorithm>
#include <unordered_map>

namespace vdn {

namespace {

// Copies aggregation, alias and decimal places from a recorded output; units and the rest of the
// record stay as they were.
void applyChoice(TOutputVar& rec, const TOutputChoice& c) {
  rec.aggreg = c.aggreg;
  rec.alias = c.alias;
  rec.decPlaces = c.decPlaces;
}

}  // namespace

int tickedChildCount(const TVTNode& node) {
  return static_cast<int>(
      std::count_if(node.children.begin(), node.children.end(),
                    [](const auto& c) { return c->checkState == Qt::Checked; }));
}

bool hasSimpleIcon(const TVTNode& node) {
  const int icon = node.rec.ImageIndex;
  return icon == tiLOGICAL || icon == tiREAL || icon == tiSTRING || icon == tiARRAY;
}

TVTOutputsContainer::TVTOutputsContainer(TVTTreeModel& tree) : TVTContainer(tree) {}
TVTOutputsContainer::~TVTOutputsContainer() = default;

TVTNode* TVTOutputsContainer::addSimulationToVT(TVTNode* parent, QObject* window,
                                                const std::string& name) {
  // Without a window the node has nothing to point at, so no node is made and the caller gets
  // null.
  if (!window) return nullptr;
  TVTNode* n = addTreeNode(parent, name, tiEVENT);
  n->rec.pData = window;
  return n;
}

QObject* TVTOutputsContainer::SimForm(const TVTNode* node) const {
  return nodeDataAs<QObject>(node);
}

// Walks from the parent towards the tree root, nearest ancestor first. Value rows add their name
// and parent kind, component rows add their component name, and rows that are neither (such as a
// simulation window) add nothing. With onlyUpToOutputComp the walk stops at the first component
// for which endsOutputName holds for the node's owning object, so that component and everything
// above it are left out.
std::string TVTOutputsContainer::FullName(const TVTNode* node, bool onlyUpToOutputComp) const {
  if (!node) return {};
  std::vector<TNameStep> steps;
  for (const TVTNode* a = node->parent; a && a != FTree.root(); a = a->parent) {
    TDXLComponent* comp = DXLComponent(a);
    if (onlyUpToOutputComp && comp && endsOutputName(*comp, node->rec.pOwnerDbObject)) break;
    if (TTypedValue* v = ToTypedValue(a))
      steps.push_back({a->rec.varName, valueParentKind(*v)});
    else if (comp)
      steps.push_back({comp->Name(), TParentKind::other});
  }
  return fullNameBelow(node->rec.varName, steps);
}

// Runs before the new state is set: a parent that still has a two-state box becomes tri-state so
// it can later show a partial tick, and it is expanded so its children can be seen.
void TVTOutputsContainer::checking(TVTNode* node) {
  if (node && node->childCount() > 0 && node->checkType == TCheckType::CheckBox) {
    node->checkType = TCheckType::TriState;
    FTree.setExpanded(node, true);
  }
}

void TVTOutputsContainer::checked(TVTNode* node) {
  if (!node) return;
  // A partial state leaves the children alone; only a full tick or untick overwrites the whole
  // sub-tree. Ancestors are recomputed in every case.
  if (node->checkState == Qt::Checked || node->checkState == Qt::Unchecked)
    setChildCheckStates(node, node->checkState);
  updateParentCheckState(node);
}

// Lets the view draw an expander for a node that already has children.
void TVTOutputsContainer::initNode(TVTNode* node) {
  if (node && node->childCount() > 0) node->hasChildrenFlag = true;
}

// The order matters: checking must see the old check type before the state changes, and checked
// then spreads the new state.
void TVTOutputsContainer::userCheck(TVTNode* node, Qt::CheckState state) {
  checking(node);
  node->checkState = state;
  FTree.repaint(node);
  checked(node);
}

// Climbs one level per pass and stops at the root or at the first ancestor without a check box, so
// nodes above it are not touched. parentTick gets three counts for the parent: all its children,
// its fully ticked children, and its children that are ticked or partly ticked.
void TVTOutputsContainer::updateParentCheckState(TVTNode* node) {
  while (node && node != FTree.root()) {
    TVTNode* parent = node->parent;
    if (!parent || parent == FTree.root() || parent->checkType == TCheckType::None) return;
    int any = 0;
    for (auto& c : parent->children)
      if (c->checkState != Qt::Unchecked) ++any;
    switch (parentTick(parent->childCount(), tickedChildCount(*parent), any)) {
      case TTick::ticked:
        parent->checkState = Qt::Checked;
        break;
      case TTick::partly:
        parent->checkState = Qt::PartiallyChecked;
        break;
      case TTick::unticked:
        parent->checkState = Qt::Unchecked;
        break;
    }
    FTree.repaint(parent);
    node = parent;
  }
}

// Recursive: every descendant, not only the direct children, takes the state and is repainted.
void TVTOutputsContainer::setChildCheckStates(TVTNode* node, Qt::CheckState state) {
  if (!node) return;
  for (auto& c : node->children) {
    c->checkState = state;
    FTree.repaint(c.get());
    setChildCheckStates(c.get(), state);
  }
}

// Counts only direct children that are fully ticked; partly ticked children and deeper rows are
// not counted.
int TVTOutputsContainer::NumberOfSelectedElements(const TVTNode* node) const {
  return node ? tickedChildCount(*node) : 0;
}

TTypedValue* TVTOutputsContainer::findVarInOutputComponent(TDXLComponent* outputComp,
                                                           const std::string& name) const {
  return recordedOutput(outputComp, name);
}

int TVTOutputsContainer::findOutputArrayItem(const TTypedValue* outputs, const std::string& name) {
  return outputEntryIndex(outputs, name, false);
}

// Gives the top-level ancestor of node, or null when node is null or already at the top level.
TVTNode* TVTOutputsContainer::getRootNode(TVTNode* node) const {
  if (!node || !node->parent || node->parent == FTree.root()) return nullptr;
  while (node->parent && node->parent != FTree.root()) node = node->parent;
  return node;
}

void TVTOutputsContainer::tickNode(TVTNode* n) {
  n->checkState = Qt::Checked;
  FTree.repaint(n);
  updateParentCheckState(n);
  setChildCheckStates(n, Qt::Checked);
  expandNode(n);
}

// Depth first from node, starting at the tree root when node is null. A value row whose cut name
// is recorded by the output component takes that record's aggregation, alias and decimal places
// and is ticked. A non-scalar row also becomes tri-state and ticks its whole sub-tree. The walk
// still descends into ticked rows, so a member recorded on its own gets its own settings.
void TVTOutputsContainer::TickPrevSelectedVariables(TDXLComponent* outputComp, TVTNode* node) {
  if (!node) node = FTree.root();
  for (auto& cp : node->children) {
    TVTNode* c = cp.get();
    if (TTypedValue* v = ToTypedValue(c)) {
      if (TTypedValue* e = findVarInOutputComponent(outputComp, FullName(c, true))) {
        applyChoice(c->rec, recordedOutputChoice(*e, c->rec.decPlaces));
        c->checkState = Qt::Checked;
        FTree.repaint(c);
        expandNode(c);
        updateParentCheckState(c);
        if (!v->isScalar()) {
          c->checkType = TCheckType::TriState;
          setChildCheckStates(c, Qt::Checked);
        }
      }
    }
    if (c->childCount() > 0) TickPrevSelectedVariables(outputComp, c);
  }
}

// Appends to varList without clearing it; getSelectedVariables clears it first. chosenValueRow is
// called only for ticked value rows. From the row's children and ticks it decides whether the row
// becomes an entry, and whether it stands for its whole sub-tree, in which case the walk does not
// descend.
void TVTOutputsContainer::collect(TVTNode* node) {
  for (auto& cp : node->children) {
    TVTNode* c = cp.get();
    TTypedValue* v = ToTypedValue(c);
    TChosenRow row;
    if (c->checkState == Qt::Checked && v)
      row = chosenValueRow(*v, c->childCount(), tickedChildCount(*c), hasSimpleIcon(*c));
    if (row.taken) {
      // Each entry takes the name cut at the output component, plus the row's own aggregation,
      // decimal places, units and alias.
      auto e = std::make_unique<TOutputVar>();
      e->varName = FullName(c, true);
      e->aggreg = c->rec.aggreg;
      e->decPlaces = c->rec.decPlaces;
      e->units = c->rec.units;
      e->alias = c->rec.alias;
      varList.push_back(std::move(e));
    }
    if (!row.whole) collect(c);
  }
}

const TVTOutputsContainer::TOutputVarList& TVTOutputsContainer::getSelectedVariables(
    TVTNode* node) {
  // Because the list is cleared first, a reference returned earlier changes contents on the next
  // call.
  varList.clear();
  collect(node ? node : FTree.root());
  return varList;
}

// Every node that shares a listed name is ticked, and each tick counts. A name listed twice with
// one matching node adds 2; a name with no node adds 0. Names are matched against the full name up
// to the tree root.
int TVTOutputsContainer::ReselectVariables(const std::vector<std::string>& names) {
  // One walk builds the index by full name; each name is then one lookup.
  std::unordered_map<std::string, std::vector<TVTNode*>> byName;
  FTree.forEach([&](TVTNode* n) { byName[FullName(n, false)].push_back(n); });
  int ticked = 0;
  for (const std::string& name : names) {
    auto it = byName.find(name);
    if (it == byName.end()) continue;
    for (TVTNode* n : it->second) {
      tickNode(n);
      ++ticked;
    }
  }
  return ticked;
}

// Matches by each entry's varName.
int TVTOutputsContainer::ReselectVariables(const TOutputVarList& list) {
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const auto& v : list) names.push_back(v->varName);
  return ReselectVariables(names);
}

}  // namespace vdn
