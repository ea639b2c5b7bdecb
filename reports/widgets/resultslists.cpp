/*
 * Connects the two lists of the Simulation Results window to Qt's views and to the chosen-list
 * rules. The chosen view asks its canDrop callback about each drag and passes an accepted drop to
 * dropped. The available model lets checkable nodes be dragged and gets the drag's data from
 * dragData. The containers decide what each list shows, and a tick runs onChecked between the
 * tree's checking and checked steps. TResultsAvailVariables reads the tree's nodes for the rules,
 * and TResultsChosenEntries changes the chosen list for them, leaving new entries to the window's
 * add callback.
 */
#include "reports/widgets/resultslists.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace vdn {

// -- the chosen view ---------------------------------------------------------------------------

TResultsChosenView::TResultsChosenView(QWidget* parent) : QTreeView(parent) {
  // Drops only, so the list never starts a drag of its own. A QAbstractScrollArea gets drag events
  // through its viewport, so the viewport must accept drops too. The indicator is off because a
  // drop is taken whole and its position is not passed on.
  setDragDropMode(QAbstractItemView::DropOnly);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
}

// Both entering and every move ask canDrop again. Without a canDrop callback, every drag is
// refused.
void TResultsChosenView::dragEnterEvent(QDragEnterEvent* event) {
  if (canDrop && canDrop(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TResultsChosenView::dragMoveEvent(QDragMoveEvent* event) {
  if (canDrop && canDrop(event->mimeData()))
    event->acceptProposedAction();
  else
    event->ignore();
}

// The test runs once more at the drop, so dropped only ever sees data canDrop accepts. The action
// is accepted even when no dropped callback is set.
void TResultsChosenView::dropEvent(QDropEvent* event) {
  if (!canDrop || !canDrop(event->mimeData())) {
    event->ignore();
    return;
  }
  if (dropped) dropped(event->mimeData());
  event->acceptProposedAction();
}

void TResultsChosenView::endEditing() {
  // Outside an edit this does nothing. The editor is taken to be the focused widget inside the
  // viewport. commitData writes its text to the model before closeEditor removes it, which is how
  // the typed text is kept.
  if (state() != QAbstractItemView::EditingState) return;
  QWidget* editor = QApplication::focusWidget();
  if (editor && viewport()->isAncestorOf(editor)) {
    commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
  }
}

// -- the containers ------------------------------------------------------------------------------

void TResultsTreeContainer::userCheck(TVTNode* node, Qt::CheckState state) {
  // A null node is ignored. onChecked is called before checked(node), so the entry rules see the
  // tick before the tree's own check rules act on it. It is called only for a full tick or untick,
  // never for a partly checked state.
  if (!node) return;
  checking(node);
  node->checkState = state;
  FTree.repaint(node);
  if ((state == Qt::Checked || state == Qt::Unchecked) && onChecked) onChecked(node);
  checked(node);
}

// Columns 0 to 2 come from the record. The colour column and any other column have no text.
QString TResultsChosenContainer::getText(const TVTNode* node, int column) const {
  if (!node) return {};
  switch (column) {
    case 0:
      return QString::fromStdString(node->rec.ownerName);
    case 1:
      return QString::fromStdString(node->rec.varName);
    case 2:
      return QString::fromStdString(storedAggregText(node->rec.aggreg));
    default:
      return {};
  }
}

bool TResultsChosenContainer::newText(TVTNode* node, int column, const QString& text) {
  if (!TVTSelectedOutputsContainer::newText(node, column, text)) return false;
  // Runs only after the base has accepted the text. Passing the aggregation through
  // storedAggregText makes the record hold the same text the list shows.
  if (column == 2) node->rec.aggreg = storedAggregText(node->rec.aggreg);
  return true;
}

int TResultsChosenContainer::getImageIndex(const TVTNode* node, int column) const {
  // Only the owner column carries an icon; -1 gives none.
  return column == 0 ? TVTSelectedOutputsContainer::getImageIndex(node, column) : -1;
}

// -- the models ----------------------------------------------------------------------------------

Qt::ItemFlags TResultsAvailModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = TVTTreeModel::flags(index);
  TVTNode* n = nodeOf(index);
  // Only a node that has a check type can be dragged, and these are the same nodes the rules count
  // as checkable.
  if (n && n->checkType != TCheckType::None) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList TResultsAvailModel::mimeTypes() const { return {kResultsNodeMime}; }

QMimeData* TResultsAvailModel::mimeData(const QModelIndexList& indexes) const {
  // Only the first index's node is carried, so a drag takes one node however many cells are given.
  // Without dragData there is no drag.
  if (indexes.isEmpty() || !dragData) return nullptr;
  return dragData(nodeOf(indexes.first()));
}

QVariant TResultsChosenModel::data(const QModelIndex& index, int role) const {
  // The colour column shows the node's colour as its decoration, drawn as a square, and an empty
  // text. Every other role and column goes to the base model.
  if (index.column() == 3) {
    TVTNode* n = nodeOf(index);
    if (n && role == Qt::DecorationRole) return n->rec.colour;
    if (role == Qt::DisplayRole) return QString();
  }
  return TVTTreeModel::data(index, role);
}

bool TResultsChosenModel::moveTop(int from, int to) {
  auto& kids = root()->children;
  if (!chosenMoveAllowed(from, to, static_cast<int>(kids.size()))) return false;
  // beginMoveRows wants the row the item lands before, counted before the move, so a move down
  // adds one. Moving row 1 to 3 passes 4, while moving row 3 to 1 passes 1. Erasing first and then
  // inserting leaves the item at index to. The result is false if the rules or Qt refuse the move.
  if (!beginMoveRows({}, from, from, {}, to > from ? to + 1 : to)) return false;
  auto item = std::move(kids[static_cast<std::size_t>(from)]);
  kids.erase(kids.begin() + from);
  kids.insert(kids.begin() + to, std::move(item));
  endMoveRows();
  return true;
}

// -- the lists as the rules see them -------------------------------------------------------------

TVTNode* TResultsAvailVariables::node(TAvailNode n) {
  // The rules hand back the tree's own nodes, which the window may change.
  return const_cast<TVTNode*>(static_cast<const TVTNode*>(n));
}

// Each reader goes straight to the tree node behind n, so n must be a node of this tree.
TAvailNode TResultsAvailVariables::parentOf(TAvailNode n) const { return node(n)->parent; }

int TResultsAvailVariables::childCount(TAvailNode n) const { return node(n)->childCount(); }

TAvailNode TResultsAvailVariables::childOf(TAvailNode n, int i) const { return node(n)->child(i); }

const std::string* TResultsAvailVariables::variableName(TAvailNode n) const {
  // A node without an output variable gives null here, and typeCode gives 0 for it.
  const TOutVar* v = FTree.OutVariable(node(n));
  return v ? &v->Name() : nullptr;
}

int TResultsAvailVariables::typeCode(TAvailNode n) const {
  const TOutVar* v = FTree.OutVariable(node(n));
  return v ? v->TypeCode() : 0;
}

bool TResultsAvailVariables::checkable(TAvailNode n) const {
  return node(n)->checkType != TCheckType::None;
}

bool TResultsAvailVariables::ticked(TAvailNode n) const {
  // Only a full tick counts, so a partly checked node is not ticked.
  return node(n)->checkState == Qt::Checked;
}

TAvailNode TResultsAvailVariables::databaseOf(TAvailNode n) const {
  return node(n)->rec.pOwnerDbNode;
}

// Entries are the chosen list's top-level nodes in list order, and an entry number indexes them.
int TResultsChosenEntries::count() const { return FList.root()->childCount(); }

TAvailNode TResultsChosenEntries::databaseOf(int entry) const {
  return FList.root()->child(entry)->rec.pOwnerDbNode;
}

const std::string& TResultsChosenEntries::variableName(int entry) const {
  return FList.root()->child(entry)->rec.varName;
}

void TResultsChosenEntries::remove(int entry) { FList.deleteNode(FList.root()->child(entry)); }

void TResultsChosenEntries::add(TAvailNode n) {
  // The rules' node goes back to the tree's node for the window's callback. Without a callback,
  // nothing is added.
  if (FAdd) FAdd(TResultsAvailVariables::node(n));
}

// v must not be null. The record keeps v itself in pData and the database node in pOwnerDbNode.
void setVariableRec(TOutputVar& rec, TOutVar* v, TVTNode* dbNode) {
  rec.typeCode = v->TypeCode();
  rec.uniqueCode = v->ID();
  rec.decPlaces = v->Decplaces();
  rec.units = v->Units();
  rec.pOwnerDbNode = dbNode;
  rec.pData = v;
}

// Only red, green and blue pass in either direction, so any alpha of a QColor is dropped.
QColor entryQColor(TColour c) { return QColor(colourRed(c), colourGreen(c), colourBlue(c)); }

TColour entryColour(const QColor& c) {
  return colourFromRGB(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                       static_cast<std::uint8_t>(c.blue()));
}

}  // namespace vdn
