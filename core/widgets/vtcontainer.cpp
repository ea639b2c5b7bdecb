/*
 * Puts a tree of TVTNode records behind Qt's model and view classes. TVTTreeModel owns the nodes
 * through each parent's children vector, under a hidden root that is never given an index. A
 * TVTContainer registers itself with the model on construction, and the model asks it for each
 * cell's text, icon, whether it can be edited, new text and check changes. TVTFilterProxy hides
 * nodes whose visible flag is cleared. The subclasses build particular trees: init values that can
 * be edited, outputs whose checkboxes feed parent and child state and whose ticked nodes are
 * collected by full name, the outputs of an output component, and chart trees of TDBOutInfo and
 * TOutVar records. A node's pData points at the object behind it but does not own it, so that
 * object must live as long as the node.
 */
#include "core/widgets/vtcontainer.h"
#include "core/stdstrng.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/initvalue.h"
#include "core/sdmlvalue.h"
#include "core/typeval.h"
#include "core/widgets/typeicons.h"

#include <QApplication>
#include <QCursor>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace vdn {

namespace {

bool isTextType(TBaseType t) { return t == btyString || t == btyWString; }

TTypedValue* fieldOf(const TTypedValue* rec, const char* name) {
  if (!rec || !rec->isRecord()) return nullptr;
  return rec->getFieldByName(name);
}

template <class T>
T* dataAs(const TVTNode* node) {
  if (!node) return nullptr;
  // pData holds one of several pointer types; get_if yields null when it holds another one, so
  // each typed accessor below returns null for nodes of the other kinds.
  if (auto p = std::get_if<T*>(&node->rec.pData)) return *p;
  return nullptr;
}

}  // namespace

// -- nodes and the model --------------------------------------------------------------------------

int TVTNode::row() const {
  if (!parent) return 0;
  // This is a linear search of the parent's children. The root, or a node missing from its parent,
  // gets row 0.
  for (int i = 0; i < parent->childCount(); ++i)
    if (parent->child(i) == this) return i;
  return 0;
}

TVTTreeModel::TVTTreeModel(QObject* parent)
    : QAbstractItemModel(parent), FRoot(std::make_unique<TVTNode>()) {
  loadTypeIcons(FImages);
}

TVTTreeModel::~TVTTreeModel() = default;

void TVTTreeModel::setColumns(const QStringList& headers) {
  beginResetModel();
  FHeaders = headers;
  endResetModel();
}

TVTNode* TVTTreeModel::addNode(TVTNode* parent, const std::string& name, int iconIndex) {
  if (!parent) parent = FRoot.get();
  int row = parent->childCount();
  // The children of the hidden root hang under the invalid index, as Qt expects for top-level
  // rows.
  beginInsertRows(parent == FRoot.get() ? QModelIndex() : indexOf(parent), row, row);
  auto node = std::make_unique<TVTNode>();
  node->parent = parent;
  node->rec.varName = name;
  // The node is appended as the last row; the returned pointer stays owned by the parent's
  // children vector.
  node->rec.ImageIndex = iconIndex;
  node->initialised = true;
  TVTNode* raw = node.get();
  parent->children.push_back(std::move(node));
  endInsertRows();
  return raw;
}

void TVTTreeModel::deleteNode(TVTNode* node) {
  if (!node || node == FRoot.get() || !node->parent) return;
  TVTNode* parent = node->parent;
  int row = node->row();
  beginRemoveRows(parent == FRoot.get() ? QModelIndex() : indexOf(parent), row, row);
  // Erasing the unique_ptr destroys the node's whole subtree. The row was found before the
  // removal, so it is still correct here.
  parent->children.erase(parent->children.begin() + row);
  endRemoveRows();
}

void TVTTreeModel::clear() {
  beginResetModel();
  FRoot->children.clear();
  endResetModel();
}

TVTNode* TVTTreeModel::nodeOf(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  return static_cast<TVTNode*>(index.internalPointer());
}

QModelIndex TVTTreeModel::indexOf(const TVTNode* node, int column) const {
  // The root maps to the invalid index, which is how Qt names the parent of top-level rows.
  if (!node || node == FRoot.get()) return {};
  return createIndex(node->row(), column, const_cast<TVTNode*>(node));
}

void TVTTreeModel::repaint(TVTNode* node, bool withChildren) {
  if (!node || node == FRoot.get()) return;
  // With no headers the range is just column 0; with eight headers it is columns 0 to 7.
  int last = std::max(0, static_cast<int>(FHeaders.size()) - 1);
  emit dataChanged(indexOf(node, 0), indexOf(node, last));
  if (withChildren)
    for (auto& c : node->children) repaint(c.get(), true);
}

void TVTTreeModel::setExpanded(TVTNode* node, bool expanded) {
  if (!node || node == FRoot.get()) return;
  // The model only records the flag and emits the signal; the view connected to expansionRequested
  // does the expanding.
  node->expanded = expanded;
  emit expansionRequested(indexOf(node), expanded);
}

void TVTTreeModel::notifyVisibility() { emit visibilityChanged(); }

void TVTTreeModel::forEach(const std::function<void(TVTNode*)>& fn) const {
  std::vector<TVTNode*> stack;
  // Children are pushed in reverse, so popping visits them in display order. For a tree A(A1, A2),
  // B the order is A, A1, A2, B, and the root is never visited.
  for (auto it = FRoot->children.rbegin(); it != FRoot->children.rend(); ++it)
    stack.push_back(it->get());
  while (!stack.empty()) {
    TVTNode* n = stack.back();
    stack.pop_back();
    fn(n);
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
  }
}

namespace {
bool shown(const TVTNode* n) {
  // The loop stops before the hidden root. Every real ancestor must be both expanded and visible
  // for the node to be shown.
  for (const TVTNode* p = n->parent; p && p->parent; p = p->parent)
    if (!p->expanded || !p->visible) return false;
  return n->visible;
}
}  // namespace

TVTNode* TVTTreeModel::nextVisible(TVTNode* node) const {
  // The order of shown nodes is rebuilt on every call, so each step costs a walk of the whole
  // tree.
  std::vector<TVTNode*> order;
  forEach([&](TVTNode* n) {
    if (shown(n)) order.push_back(n);
  });
  auto it = std::find(order.begin(), order.end(), node);
  // Returns null for a node that is not shown or is the last one shown.
  if (it == order.end() || ++it == order.end()) return nullptr;
  return *it;
}

TVTNode* TVTTreeModel::previousVisible(TVTNode* node) const {
  std::vector<TVTNode*> order;
  forEach([&](TVTNode* n) {
    if (shown(n)) order.push_back(n);
  });
  auto it = std::find(order.begin(), order.end(), node);
  if (it == order.end() || it == order.begin()) return nullptr;
  return *(it - 1);
}

QModelIndex TVTTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // An invalid parent means the top-level rows, which are the root's children.
  TVTNode* p = parent.isValid() ? nodeOf(parent) : FRoot.get();
  if (!p || row < 0 || row >= p->childCount() || column < 0 || column >= columnCount()) return {};
  return createIndex(row, column, p->child(row));
}

QModelIndex TVTTreeModel::parent(const QModelIndex& child) const {
  TVTNode* n = nodeOf(child);
  if (!n || !n->parent || n->parent == FRoot.get()) return {};
  return createIndex(n->parent->row(), 0, n->parent);
}

int TVTTreeModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 carries children, as tree views expect.
  if (parent.isValid() && parent.column() != 0) return 0;
  TVTNode* p = parent.isValid() ? nodeOf(parent) : FRoot.get();
  return p ? p->childCount() : 0;
}

int TVTTreeModel::columnCount(const QModelIndex&) const {
  // There is at least one column even before setColumns is called.
  return std::max<int>(1, static_cast<int>(FHeaders.size()));
}

bool TVTTreeModel::hasChildren(const QModelIndex& parent) const {
  if (parent.isValid() && parent.column() != 0) return false;
  TVTNode* p = parent.isValid() ? nodeOf(parent) : FRoot.get();
  // hasChildrenFlag lets a node show an expander before any children are added.
  return p && (p->childCount() > 0 || p->hasChildrenFlag);
}

QVariant TVTTreeModel::data(const QModelIndex& index, int role) const {
  TVTNode* n = nodeOf(index);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // Without a container, every column shows the node's name.
      return FContainer ? FContainer->getText(n, index.column())
                        : QString::fromStdString(n->rec.varName);
    case Qt::DecorationRole: {
      int i = FContainer ? FContainer->getImageIndex(n, index.column()) : -1;
      if (i >= 0 && i < FImages.size()) return FImages[i];
      return {};
    }
    case Qt::CheckStateRole:
      // The check state appears only in column 0, and only for nodes that have a check type.
      if (index.column() == 0 && n->checkType != TCheckType::None)
        return static_cast<int>(n->checkState);
      return {};
    default:
      return {};
  }
}

bool TVTTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TVTNode* n = nodeOf(index);
  if (!n || !FContainer) return false;
  if (role == Qt::CheckStateRole && index.column() == 0 && n->checkType != TCheckType::None) {
    // The container's userCheck may change other nodes as well, e.g. the parents and children of
    // this one.
    FContainer->userCheck(n, static_cast<Qt::CheckState>(value.toInt()));
    return true;
  }
  if (role == Qt::EditRole) {
    bool changed = FContainer->newText(n, index.column(), value.toString());
    // The node's subtree is repainted too, as well as the node itself.
    if (changed) repaint(n, true);
    return changed;
  }
  return false;
}

Qt::ItemFlags TVTTreeModel::flags(const QModelIndex& index) const {
  TVTNode* n = nodeOf(index);
  if (!n) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == 0 && n->checkType != TCheckType::None) f |= Qt::ItemIsUserCheckable;
  if (FContainer && FContainer->canEdit(n, index.column())) f |= Qt::ItemIsEditable;
  return f;
}

QVariant TVTTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < FHeaders.size())
    return FHeaders[section];
  return {};
}

TVTFilterProxy::TVTFilterProxy(TVTTreeModel* source, QObject* parent)
    : QSortFilterProxyModel(parent) {
  // Recursive filtering also keeps a row when any row below it passes.
  setRecursiveFilteringEnabled(true);
  setSourceModel(source);
  // invalidateFilter makes the proxy filter every row again after any visible flag changes.
  connect(source, &TVTTreeModel::visibilityChanged, this, [this] { invalidateFilter(); });
}

bool TVTFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  auto* m = static_cast<TVTTreeModel*>(sourceModel());
  TVTNode* n = m->nodeOf(m->index(sourceRow, 0, sourceParent));
  // Only the visible flag counts; the proxy does no text matching itself.
  return n && n->visible;
}

// -- base container -------------------------------------------------------------------------------

TVTContainer::TVTContainer(TVTTreeModel& tree) : FTree(tree) { FTree.setContainer(this); }

TVTContainer::~TVTContainer() {
  // Only the container that is still registered unregisters itself, because a newer container may
  // have taken its place.
  if (FTree.container() == this) FTree.setContainer(nullptr);
}

TVTNode* TVTContainer::addTreeNode(TVTNode* parent, const std::string& name, int iconIndex) {
  return FTree.addNode(parent, name, iconIndex);
}

TVTNode* TVTContainer::addTypedValueToVT(TVTNode* parent, TTypedValue* value, int varCode,
                                         TDXLComponent* outputComp, bool checkboxes) {
  // A null value adds nothing and gives null, so callers can pass getMember results unchecked.
  if (!value) return nullptr;
  TVTNode* node = addTreeNode(parent, value->name(), typeIconIndex(*value));
  node->rec.units = value->units();
  node->rec.uniqueCode = varCode;
  node->rec.pOwnerDbObject = outputComp;
  node->rec.pData = value;
  if (checkboxes) node->checkType = TCheckType::CheckBox;
  if (!value->isScalar()) {
    // A value that is not scalar gets a tri-state box, because its children can be partly ticked.
    if (checkboxes) node->checkType = TCheckType::TriState;
    for (int i = 1; i <= value->memberCount(); ++i) {
      TVTNode* child = addTypedValueToVT(node, value->getMember(i), -1, outputComp, checkboxes);
      // Array members get their position added to their name, e.g. "[2]" for the second member.
      if (child && value->isArray()) child->rec.varName += "[" + std::to_string(i) + "]";
    }
  }
  return node;
}

TTypedValue* TVTContainer::CompProperty(const TVTNode* node) const {
  return dataAs<TTypedValue>(node);
}
TDXLComponent* TVTContainer::DXLComponent(const TVTNode* node) const {
  return dataAs<TDXLComponent>(node);
}
bool TVTContainer::isDXLComponent(const TVTNode* node) const {
  return DXLComponent(node) != nullptr;
}
bool TVTContainer::isCompProperty(const TVTNode* node) const {
  // True only when the node's value is a component property, not a plain typed value.
  return dynamic_cast<TCompProperty*>(dataAs<TTypedValue>(node)) != nullptr;
}
bool TVTContainer::isTypedValue(const TVTNode* node) const {
  return dataAs<TTypedValue>(node) != nullptr;
}
TTypedValue* TVTContainer::ToTypedValue(const TVTNode* node) const {
  return dataAs<TTypedValue>(node);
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
  // Only column 0 gets an icon, and a node with an empty name gets none.
  if (!node || column > 0) return -1;
  return node->rec.varName.empty() ? -1 : node->rec.ImageIndex;
}

void TVTContainer::expandNode(TVTNode* node) {
  if (!node) return;
  // This expands only the node's ancestors, so the node can be seen; the node itself is not
  // expanded.
  for (TVTNode* p = node->parent; p && p != FTree.root(); p = p->parent) FTree.setExpanded(p, true);
}

void TVTContainer::expandNode(const std::string& name) {
  TVTNode* found = nullptr;
  FTree.forEach([&](TVTNode* n) {
    // The first match in display order wins, compared against the container's column 0 text. If
    // nothing matches, the null result makes expandNode do nothing.
    if (!found && getText(n, 0).toStdString() == name) found = n;
  });
  expandNode(found);
}

void TVTContainer::MakeVisible(TVTNode* node, bool visible) {
  if (!node) return;
  node->visible = visible;
  if (visible)
    for (TVTNode* p = node->parent; p && p != FTree.root(); p = p->parent) p->visible = true;
  FTree.notifyVisibility();
}

void TVTContainer::setVisibleFilter(const std::string& text) {
  std::vector<TVTNode*> keep;
  FTree.forEach([&](TVTNode* n) {
    // Empty text shows every node. Otherwise a node is kept when containsNoCase finds the text in
    // its name.
    n->visible = text.empty() || containsNoCase(n->rec.varName, text);
    if (n->visible) keep.push_back(n);
  });
  // This second pass is needed because forEach sets a parent's flag before its children are seen.
  // A child that matches must therefore turn its ancestors back on afterwards.
  for (TVTNode* n : keep)
    for (TVTNode* p = n->parent; p && p != FTree.root(); p = p->parent) p->visible = true;
  FTree.notifyVisibility();
}

QString TVTContainer::getText(const TVTNode* node, int column) const {
  if (!node || column != 0) return {};
  return QString::fromStdString(node->rec.varName);
}

bool TVTContainer::canEdit(const TVTNode*, int) const { return false; }
bool TVTContainer::newText(TVTNode*, int, const QString&) { return false; }

void TVTContainer::userCheck(TVTNode* node, Qt::CheckState state) {
  // The base container only stores and repaints the state; output containers override this to
  // update the nodes around it.
  node->checkState = state;
  FTree.repaint(node);
}

// -- init values ----------------------------------------------------------------------------------

TVTInitsContainer::TVTInitsContainer(TVTTreeModel& tree) : TVTContainer(tree) {
  // There are eight headers, the last one empty, so the model reports eight columns.
  tree.setColumns({"Variable", "Value", "Type", "Unit", "default", "min", "max", ""});
}

bool TVTInitsContainer::makePropertyVisible(const std::string& name) const {
  return initPropertyVisible(name, FVisibility);
}

void TVTInitsContainer::buildInitTree(TDXLComponent* component) {
  FTree.clear();
  if (!component) return;
  // The wait cursor is used only under a QApplication. The Restore object removes it on every way
  // out of this method, exceptions included.
  bool cursor = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (cursor) QApplication::setOverrideCursor(Qt::WaitCursor);
  struct Restore {
    bool on;
    ~Restore() {
      if (on) QApplication::restoreOverrideCursor();
    }
  } restore{cursor};
  // Init values are numbered from 1, and the loop stops at the first null. Each value that is kept
  // becomes a top-level node without checkboxes.
  for (int i = 1; TCompProperty* p = component->getInit(i); ++i)
    if (makePropertyVisible(p->name())) addTypedValueToVT(nullptr, p, -1, nullptr, false);
}

QString TVTInitsContainer::getText(const TVTNode* node, int column) const {
  if (!node) return {};
  if (column == 0) return QString::fromStdString(node->rec.varName);
  TTypedValue* v = ToTypedValue(node);
  if (!v) return {};
  // Every column after the name comes from initCellText for that column.
  return QString::fromStdString(initCellText(*v, column));
}

bool TVTInitsContainer::canEdit(const TVTNode* node, int column) const {
  // Only scalar values, in column 1, can be edited.
  return column == 1 && isScalar(node);
}

bool TVTInitsContainer::newText(TVTNode* node, int column, const QString& text) {
  TTypedValue* v = ToTypedValue(node);
  if (column != 1 || !v || !v->isScalar()) return false;
  const std::string s = initEntryText(text.toStdString());
  std::string error = initTextError(*v, s);
  if (error.empty()) {
    try {
      v->setValue(std::u16string_view(text == QStringLiteral("<none>")
                                          ? std::u16string()
                                          : QString::fromStdString(s).toStdU16String()));
      return true;
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  // An error from initTextError or from setValue goes to the error sink. The false result leaves
  // the old value in place.
  if (FErrorSink) FErrorSink(QString::fromStdString(error));
  return false;
}

bool TVTInitsContainer::deleteArrayItem(TVTNode* node) {
  if (!node || !node->parent || node->parent == FTree.root()) return false;
  TTypedValue* array = ToTypedValue(node->parent);
  if (!array || !array->isArray()) return false;
  const QString question = QString::fromStdString(deleteElementQuestion(node->rec.varName));
  // Without a confirm callback, or when the user declines, nothing is deleted.
  if (!FConfirm || !FConfirm(question)) return false;
  if (array->memberCount() == 0) return false;
  const int number = arrayElementNumber(node->rec.varName, array->memberCount());
  // A name from which arrayElementNumber finds no number gives 0, and the element is kept.
  if (number == 0) return false;
  TVTNode* parent = node->parent;
  FTree.deleteNode(node);  // before the value goes: the node points at it
  array->deleteElement(number);
  // The nodes of the remaining elements point at values that moved: rebuild them in place.
  int n = 0;
  for (auto& c : parent->children) {
    if (auto renamed = renumberedElement(c->rec.varName, n + 1)) {
      // Only children whose names renumberedElement accepts are counted, so the k-th such child
      // gets number k and points at member k.
      ++n;
      c->rec.varName = *renamed;
      if (TTypedValue* m = array->getMember(n)) {
        c->rec.pData = m;
        // Members below a moved element may have moved too: their nodes are made again.
        while (c->childCount() > 0) FTree.deleteNode(c->child(c->childCount() - 1));
        for (int i = 1; !m->isScalar() && i <= m->memberCount(); ++i) {
          TVTNode* sub =
              addTypedValueToVT(c.get(), m->getMember(i), -1, c->rec.pOwnerDbObject, false);
          if (sub && m->isArray()) sub->rec.varName += "[" + std::to_string(i) + "]";
        }
      }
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
      // When the node's parent is an array, the Delete key counts as handled even when the
      // deletion is refused or declined.
      if (node->parent && isArray(node->parent)) return deleteArrayItem(node), true;
      return false;
    default:
      return false;
  }
}

// -- output trees ---------------------------------------------------------------------------------

TVTOutputsContainer::TVTOutputsContainer(TVTTreeModel& tree) : TVTContainer(tree) {}
TVTOutputsContainer::~TVTOutputsContainer() = default;

TVTNode* TVTOutputsContainer::addSimulationToVT(TVTNode* parent, QObject* window,
                                                const std::string& name) {
  if (!window) return nullptr;
  TVTNode* n = addTreeNode(parent, name, tiEVENT);
  n->rec.pData = window;
  return n;
}

QObject* TVTOutputsContainer::SimForm(const TVTNode* node) const { return dataAs<QObject>(node); }

std::string TVTOutputsContainer::FullName(const TVTNode* node, bool onlyUpToOutputComp) const {
  if (!node) return {};
  std::string name = node->rec.varName;
  // Walks up from the node and puts each ancestor's name in front of the name built so far.
  for (const TVTNode* a = node->parent; a && a != FTree.root(); a = a->parent) {
    TDXLComponent* comp = DXLComponent(a);
    // With onlyUpToOutputComp, the walk stops at the node's owning output component, or at any
    // output component, before its name is added.
    if (onlyUpToOutputComp && comp && (comp == node->rec.pOwnerDbObject || isOutputComp(comp)))
      break;
    if (TTypedValue* v = ToTypedValue(a)) {
      const TParentKind kind = v->isRecord()  ? TParentKind::record
                               : v->isArray() ? TParentKind::array
                                              : TParentKind::other;
      // Typed ancestors are joined by childFullName according to whether they are a record, an
      // array or neither; component ancestors are joined with ".".
      name = childFullName(a->rec.varName, kind, name);
    } else if (comp) {
      name = comp->Name() + "." + name;
    }
  }
  return name;
}

void TVTOutputsContainer::checking(TVTNode* node) {
  if (node && node->childCount() > 0 && node->checkType == TCheckType::CheckBox) {
    // Before its state changes, a plain checkbox with children becomes tri-state and is expanded,
    // so its children's ticks can be seen.
    node->checkType = TCheckType::TriState;
    FTree.setExpanded(node, true);
  }
}

void TVTOutputsContainer::checked(TVTNode* node) {
  if (!node) return;
  // A full tick or untick is copied to the whole subtree; a partial state leaves the children as
  // they are.
  if (node->checkState == Qt::Checked || node->checkState == Qt::Unchecked)
    setChildCheckStates(node, node->checkState);
  updateParentCheckState(node);
}

void TVTOutputsContainer::initNode(TVTNode* node) {
  // Only nodes that already have children get the flag here.
  if (node && node->childCount() > 0) node->hasChildrenFlag = true;
}

void TVTOutputsContainer::userCheck(TVTNode* node, Qt::CheckState state) {
  // checking runs before the new state is stored and checked runs after it, so the type change and
  // the expansion come before the subtree is updated.
  checking(node);
  node->checkState = state;
  FTree.repaint(node);
  checked(node);
}

void TVTOutputsContainer::updateParentCheckState(TVTNode* node) {
  while (node && node != FTree.root()) {
    TVTNode* parent = node->parent;
    // The walk stops at the top-level nodes or at a parent without a check box.
    if (!parent || parent == FTree.root() || parent->checkType == TCheckType::None) return;
    int on = 0, any = 0;
    for (auto& c : parent->children) {
      if (c->checkState == Qt::Checked) ++on;
      // any counts partly ticked children as well as fully ticked ones, so parentTick can tell a
      // partial state from an empty one.
      if (c->checkState != Qt::Unchecked) ++any;
    }
    switch (parentTick(parent->childCount(), on, any)) {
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
    // Each ancestor is recomputed in turn from its own children, up to the top.
    node = parent;
  }
}

void TVTOutputsContainer::setChildCheckStates(TVTNode* node, Qt::CheckState state) {
  if (!node) return;
  for (auto& c : node->children) {
    // Every descendant gets the state, whatever its check type.
    c->checkState = state;
    FTree.repaint(c.get());
    setChildCheckStates(c.get(), state);
  }
}

int TVTOutputsContainer::NumberOfSelectedElements(const TVTNode* node) const {
  if (!node) return 0;
  return static_cast<int>(
      std::count_if(node->children.begin(), node->children.end(),
                    [](const auto& c) { return c->checkState == Qt::Checked; }));
}

TTypedValue* TVTOutputsContainer::findVarInOutputComponent(TDXLComponent* outputComp,
                                                           const std::string& name) const {
  if (!outputComp) return nullptr;
  TTypedValue* outputs = outputComp->getInitByName("outputs");
  // The outputs list is taken from the init values if there is one, otherwise from the properties.
  if (!outputs) outputs = outputComp->getPropertyByName("outputs");
  const int at = outputEntryIndex(outputs, name, true);
  // Entries are numbered from 1, so a result of 0 or less means the name was not found.
  return at > 0 ? outputs->getMember(at) : nullptr;
}

int TVTOutputsContainer::findOutputArrayItem(const TTypedValue* outputs, const std::string& name) {
  return outputEntryIndex(outputs, name, false);
}

TVTNode* TVTOutputsContainer::getRootNode(TVTNode* node) const {
  // A top-level node, or one that has no parent, gives null rather than itself.
  if (!node || !node->parent || node->parent == FTree.root()) return nullptr;
  while (node->parent && node->parent != FTree.root()) node = node->parent;
  return node;
}

void TVTOutputsContainer::tickNode(TVTNode* n) {
  n->checkState = Qt::Checked;
  FTree.repaint(n);
  // The parents are updated before the children are ticked, then the ancestors are expanded so the
  // node shows.
  updateParentCheckState(n);
  setChildCheckStates(n, Qt::Checked);
  expandNode(n);
}

void TVTOutputsContainer::TickPrevSelectedVariables(TDXLComponent* outputComp, TVTNode* node) {
  if (!node) node = FTree.root();
  for (auto& cp : node->children) {
    TVTNode* c = cp.get();
    if (TTypedValue* v = ToTypedValue(c)) {
      // The node's name, taken up to the output component, is looked up in that component's saved
      // outputs list.
      if (TTypedValue* e = findVarInOutputComponent(outputComp, FullName(c, true))) {
        c->rec.alias = outputEntryField(e, "alias");
        c->rec.aggreg = outputEntryField(e, "aggreg");
        TTypedValue* dp = fieldOf(e, "decplaces");
        try {
          // A decplaces value that cannot be read as an integer leaves the node's current value.
          c->rec.decPlaces = dp ? static_cast<int>(dp->asInteger()) : c->rec.decPlaces;
        } catch (const std::exception&) {
        }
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
    // The walk goes into every node with children, ticked or not, so entries deeper down are found
    // too.
    if (c->childCount() > 0) TickPrevSelectedVariables(outputComp, c);
  }
}

void TVTOutputsContainer::collect(TVTNode* node) {
  for (auto& cp : node->children) {
    TVTNode* c = cp.get();
    TTypedValue* v = ToTypedValue(c);
    bool on = c->checkState == Qt::Checked;
    bool whole = false;
    if (on && v) {
      // A node counts as whole when it is scalar, or when it is a non-empty array or record whose
      // child nodes are all ticked. A whole node gives one entry and its children are skipped.
      whole = v->isScalar() ||
              ((v->isArray() || v->isRecord()) && v->memberCount() > 0 && c->childCount() > 0 &&
               std::all_of(c->children.begin(), c->children.end(),
                           [](const auto& e) { return e->checkState == Qt::Checked; }));
    }
    int icon = c->rec.ImageIndex;
    bool iconTaken = icon == tiLOGICAL || icon == tiREAL || icon == tiSTRING || icon == tiARRAY;
    // Empty arrays, and ticked nodes whose icon is LOGICAL, REAL, STRING or ARRAY, also give an
    // entry even when they are not whole. For example, a ticked record r with both children a and
    // b ticked gives "r" alone, while with only a ticked r is partial and gives "a" through the
    // recursion.
    if (on && v && (whole || (v->isArray() && v->memberCount() == 0) || iconTaken)) {
      auto e = std::make_unique<TOutputVar>();
      e->varName = FullName(c, true);
      e->aggreg = c->rec.aggreg;
      e->decPlaces = c->rec.decPlaces;
      e->units = c->rec.units;
      e->alias = c->rec.alias;
      varList.push_back(std::move(e));
    }
    if (!whole) collect(c);
  }
}

const TVTOutputsContainer::TOutputVarList& TVTOutputsContainer::getSelectedVariables(
    TVTNode* node) {
  // varList is reused, so the returned reference stays valid only until the next call.
  varList.clear();
  collect(node ? node : FTree.root());
  return varList;
}

int TVTOutputsContainer::ReselectVariables(const std::vector<std::string>& names) {
  // One walk builds the index by full name; each name is then one lookup.
  std::unordered_map<std::string, std::vector<TVTNode*>> byName;
  FTree.forEach([&](TVTNode* n) { byName[FullName(n, false)].push_back(n); });
  int ticked = 0;
  for (const std::string& name : names) {
    auto it = byName.find(name);
    if (it == byName.end()) continue;
    // Every node that shares the name is ticked and counted, so the result can be larger than the
    // number of names.
    for (TVTNode* n : it->second) {
      tickNode(n);
      ++ticked;
    }
  }
  return ticked;
}

int TVTOutputsContainer::ReselectVariables(const TOutputVarList& list) {
  std::vector<std::string> names;
  names.reserve(list.size());
  for (const auto& v : list) names.push_back(v->varName);
  return ReselectVariables(names);
}

// -- outputs tree of an output component ----------------------------------------------------------

TVTOutputCompContainer::TVTOutputCompContainer(TVTTreeModel& tree) : TVTOutputsContainer(tree) {
  // There are four headers, so the model reports four columns.
  tree.setColumns({"Simulation", "Aggregation", "Dec. places", "Alias"});
}

TVTNode* TVTOutputCompContainer::addDXLCompToVT(TVTNode* parent, TDXLComponent* component,
                                                const TModelImageMap* iconList) {
  if (!component) return nullptr;
  int icon = 0;
  if (iconList) {
    auto it = iconList->find(component->Key());
    // Text that is not an integer gives icon 0.
    if (it != iconList->end()) icon = QString::fromStdString(it->second).toInt();
  }
  // Component icons start after the type icons in the model's image list.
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
    // The output component's own node has no checkbox.
    top->checkType = TCheckType::None;
  }
  // FManagerList holds the manager values that the manager's child nodes point at, and it is
  // refilled on every build.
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
    // The clock's day, month and year are recorded like any other variable.
    if (isSequencerComp(comp) || isOutputComp(comp)) continue;
    TVTNode* node = addDXLCompToVT(parentNode, comp, iconList);
    if (isManagerComp(comp)) {
      try {
        TValueList values;
        if (FManagerReader) values = FManagerReader(*comp);
        for (auto& v : values) addTypedValueToVT(node, v.get(), -1, outputComp, true);
        // Moving the vector keeps each value where it is, so the nodes' pointers to the values
        // stay valid while the list holds them.
        FManagerList.push_back(std::move(values));
      } catch (const std::exception& e) {
        while (node->childCount() > 0) FTree.deleteNode(node->child(node->childCount() - 1));
        if (FWarn) FWarn("The variables of " + comp->Name() + " cannot be read: " + e.what());
      }
      // The child components of a manager are not added.
      continue;
    }
    for (int i = 1; TCompProperty* p = comp->getProperty(i); ++i) {
      // Unreadable properties, and those isHiddenOutputProperty names, are left out.
      if (!p->bRead) continue;
      if (isHiddenOutputProperty(p->name())) continue;
      addTypedValueToVT(node, p, -1, outputComp, true);
    }
    std::vector<TDXLComponent*> children;
    simulation.getChildComponents(comp, children);
    addCompsToOutputTree(simulation, children, outputComp, node, iconList);
  }
}

QString TVTOutputCompContainer::getText(const TVTNode* node, int column) const {
  if (!node) return {};
  if (column == 0) return QString::fromStdString(node->rec.varName);
  TTypedValue* v = ToTypedValue(node);
  // Columns after the name are filled only for ticked typed values.
  if (!v || node->checkState != Qt::Checked) return {};
  TOutputCell cell;
  cell.aggreg = node->rec.aggreg;
  cell.alias = node->rec.alias;
  cell.decPlaces = node->rec.decPlaces;
  cell.parentTicked =
      node->parent && node->parent->checkState == Qt::Checked && isTypedValue(node->parent);
  cell.scalarText = v->isScalar() && isTextType(v->baseType());
  cell.belowComponent = node->parent && isDXLComponent(node->parent);
  return QString::fromStdString(outputCellText(cell, column));
}

bool TVTOutputCompContainer::canEdit(const TVTNode* node, int column) const {
  // Aggregation, decimal places and alias can be edited only on ticked typed values.
  return column >= 1 && column <= 3 && isTypedValue(node) && node->checkState == Qt::Checked;
}

bool TVTOutputCompContainer::newText(TVTNode* node, int column, const QString& text) {
  if (!canEdit(node, column)) return false;
  switch (column) {
    case 1:
      node->rec.aggreg = text.toStdString();
      return true;
    case 2: {
      const std::optional<int> d = decPlacesEntry(text.toStdString());
      // An entry that decPlacesEntry rejects leaves the old value.
      if (!d) return false;
      node->rec.decPlaces = *d;
      return true;
    }
    default:
      node->rec.alias = text.toStdString();
      return true;
  }
}

void TVTOutputCompContainer::checked(TVTNode* node) {
  TTypedValue* v = ToTypedValue(node);
  // Ticking a variable that has an owning output component resets its output settings: decimal
  // places from its first element, the alias from its full name, and aggregation "none".
  if (v && node->checkState == Qt::Checked && node->rec.pOwnerDbObject) {
    const TTypedValue* first =
        v->isScalar() ? v : (v->isArray() ? v->getMember(0) : v->getMember(1));
    node->rec.decPlaces = defaultDecPlaces(first);
    node->rec.alias = FullName(node, true);
    node->rec.aggreg = "none";
  }
  TVTOutputsContainer::checked(node);
  // Siblings are repainted too, because their cells depend on whether their parent is ticked.
  if (node && node->parent) FTree.repaint(node->parent, true);
}

// -- outputs databases ----------------------------------------------------------------------------

TOutVar::TOutVar(TDBOutInfo* owner, std::string units, int typeCode, int decplaces, int parent,
                 int index, int id, std::string name)
    : FName(std::move(name)),
      FID(id),
      FAttrIndex(index),
      FParent(parent),
      FDecplaces(decplaces),
      FUnits(std::move(units)),
      FTypeCode(typeCode),
      FOwnerComp(owner) {
  FVarName = FName;
  // The part after the last "." is the variable and the part before it is the component. For
  // example "Comp.sub.var[3]" gives var "var[3]" and component "Comp.sub".
  std::size_t dot = FName.rfind('.');
  if (dot != std::string::npos) {
    FVarName = FName.substr(dot + 1);
    FCompName = FName.substr(0, dot);
  }
  // The short name is the last index, kept with its "[", or whatever follows the last ":".
  // "var[3]" gives "[3]" and "a:b" gives "b".
  std::size_t cut = FVarName.find_last_of("[:");
  if (cut == std::string::npos)
    FShortName = FVarName;
  else if (FVarName[cut] == '[')
    FShortName = FVarName.substr(cut);
  else
    FShortName = FVarName.substr(cut + 1);
}

namespace {
// The init value `name` of the init data as the document holds it: a document read without the
// library's description (a bare SDML script) has its init data only as text.
std::unique_ptr<TSDMLValue> scriptInit(const TDXLComponent& comp, const std::string& name) {
  std::string text = comp.InitText();
  if (text.empty()) return nullptr;
  // A bare script's init data is kept whole, in its CDATA wrapping.
  const std::size_t open = text.find("<![CDATA[");
  // The end marker is looked for only when an opening marker was found.
  const std::size_t close = open == std::string::npos ? open : text.rfind("]]>");
  // "<![CDATA[" has nine characters, so for "<![CDATA[abc]]>" open is 0, close is 12 and the text
  // kept is "abc".
  if (close != std::string::npos && close > open) text = text.substr(open + 9, close - open - 9);
  try {
    TInitParser parser(text);
    for (int i = 1; i <= parser.initCount(); ++i) {
      auto v = std::make_unique<TSDMLValue>(parser.initText(i), "");
      // Names are matched ignoring ASCII case, and the first init value that matches wins.
      if (asciiLowerCase(v->name()) == asciiLowerCase(name)) return v;
    }
  } catch (const std::exception&) {
  }
  return nullptr;
}

std::string propertyText(const TDXLComponent& comp, const char* name) {
  TTypedValue* p = comp.getPropertyByName(name);
  if (!p) p = comp.getInitByName(name);
  // A value that is not scalar gives empty text. The script's init text is read only when neither
  // a property nor an init value has the name.
  if (p) return p->isScalar() ? valueText(p) : std::string();
  const std::unique_ptr<TSDMLValue> v = scriptInit(comp, name);
  return v && v->isScalar() ? valueText(v.get()) : std::string();
}
}  // namespace

std::string outputSetting(const TDXLComponent& outputComp, const char* name) {
  return propertyText(outputComp, name);
}

TDBOutInfo::TDBOutInfo(const TDXLComponent& outputComp)
    : FCompName(outputComp.Name()),
      FDBName(propertyText(outputComp, "dbname")),
      FHostname(propertyText(outputComp, "hostname")),
      FUser(propertyText(outputComp, "username")),
      FPassword(propertyText(outputComp, "password")),
      FTitle(propertyText(outputComp, "title")),
      FKind(asciiLowerCase(propertyText(outputComp, "kind"))) {
  TTypedValue* outputs = outputComp.getInitByName("outputs");
  if (!outputs) outputs = outputComp.getPropertyByName("outputs");
  std::unique_ptr<TSDMLValue> script;
  if (!outputs && (script = scriptInit(outputComp, "outputs"))) outputs = script.get();
  // The outputs are copied into the object, so a value parsed from the script can be freed when
  // the constructor returns.
  if (outputs) FOutputs = std::make_unique<TInitValue>(*outputs);
}

TDBOutInfo::~TDBOutInfo() = default;

TVTChartOutputsContainer::TVTChartOutputsContainer(TVTTreeModel& tree)
    : TVTOutputsContainer(tree) {}

TVTNode* TVTChartOutputsContainer::addNodeToVT(TVTNode* parent, const std::string& name) {
  TVTNode* p = parent ? parent : FTree.root();
  // A child that already has this name is returned instead of adding a second one, so adding the
  // same path twice gives one branch.
  for (auto& c : p->children)
    if (c->rec.varName == name) return c.get();
  return addTreeNode(parent, name, 0);
}

TVTNode* TVTChartOutputsContainer::addDBOutInfoToVT(TVTNode* parent, TDBOutInfo* info) {
  if (!info) return nullptr;
  TVTNode* n = addTreeNode(parent, info->Name(), tiSEQEVENT);
  n->rec.pData = info;
  return n;
}

TDBOutInfo* TVTChartOutputsContainer::DBOutInfo(const TVTNode* node) const {
  return dataAs<TDBOutInfo>(node);
}
bool TVTChartOutputsContainer::isDBOutInfo(const TVTNode* node) const {
  return DBOutInfo(node) != nullptr;
}
TOutVar* TVTChartOutputsContainer::OutVariable(const TVTNode* node) const {
  return dataAs<TOutVar>(node);
}

std::string TVTChartOutputsContainer::FullName(const TVTNode* node, bool onlyUpToOutputComp) const {
  if (!node) return {};
  std::string name = node->rec.varName;
  // An output database node's full name is just its own name.
  if (onlyUpToOutputComp && isDBOutInfo(node)) return name;
  for (const TVTNode* a = node->parent; a && a != FTree.root(); a = a->parent) {
    const char* join = ".";
    if (TOutVar* v = OutVariable(a)) {
      // A parent whose type code is 99 joins with nothing, one with 999 joins with ":", and any
      // other joins with ".". For example db > r (code 999) > x gives "db.r:x".
      if (v->TypeCode() == 99)
        join = "";
      else if (v->TypeCode() == 999)
        join = ":";
    }
    name = a->rec.varName + join + name;
    // The output database node's name is included, and the walk then stops.
    if (onlyUpToOutputComp && isDBOutInfo(a)) break;
  }
  return name;
}

void TVTChartOutputsContainer::initNode(TVTNode* node) {
  if (!node) return;
  TOutVar* v = OutVariable(node);
  TTypedValue* tv = ToTypedValue(node);
  if (v || tv) {
    node->checkType = TCheckType::CheckBox;
    // OutVars with code 99 or 999, and non-scalar typed values, get an expander before they have
    // children.
    bool structured = v ? (v->TypeCode() == 99 || v->TypeCode() == 999) : !tv->isScalar();
    if (structured) node->hasChildrenFlag = true;
  } else {
    // Nodes that are neither an OutVar nor a typed value get no checkbox.
    node->checkType = TCheckType::None;
  }
}

void TVTChartOutputsContainer::GetNamesOfSelectedVariables(const TVTNode* node,
                                                           std::vector<std::string>& names) const {
  const TVTNode* p = node ? node : FTree.root();
  for (const auto& cp : p->children) {
    const TVTNode* c = cp.get();
    bool whole = false;
    TOutVar* v = OutVariable(c);
    if (c->checkState == Qt::Checked && v) {
      // As in collect, a ticked structured node with all its children ticked gives its own name,
      // and its subtree is not visited.
      whole = (v->TypeCode() == 99 || v->TypeCode() == 999) && c->childCount() > 0 &&
              std::all_of(c->children.begin(), c->children.end(),
                          [](const auto& e) { return e->checkState == Qt::Checked; });
      int icon = c->rec.ImageIndex;
      if (whole || icon == tiLOGICAL || icon == tiREAL || icon == tiSTRING || icon == tiARRAY)
        names.push_back(FullName(c, false));
    }
    // Nodes that are not OutVars, and unticked ones, are always searched below.
    if (!whole) GetNamesOfSelectedVariables(c, names);
  }
}

// -- chosen variables -----------------------------------------------------------------------------

QString TVTSelectedOutputsContainer::getText(const TVTNode* node, int column) const {
  if (!node) return {};
  switch (column) {
    case 0:
      return QString::fromStdString(node->rec.varName);
    case 1:
      return QString::fromStdString(node->rec.ownerName);
    case 2:
      return QString::fromStdString(node->rec.aggreg);
    case 3:
      return node->rec.colour.name();
    default:
      return {};
  }
}

bool TVTSelectedOutputsContainer::canEdit(const TVTNode* node, int column) const {
  // Only the aggregation and colour columns can be edited.
  return node && (column == 2 || column == 3);
}

bool TVTSelectedOutputsContainer::newText(TVTNode* node, int column, const QString& text) {
  if (!canEdit(node, column)) return false;
  if (column == 2) {
    node->rec.aggreg = text.toStdString();
    return true;
  }
  // Text that is not a valid colour leaves the node's colour as it was.
  QColor c = QColor::fromString(text);
  if (!c.isValid()) return false;
  node->rec.colour = c;
  return true;
}

}  // namespace vdn
