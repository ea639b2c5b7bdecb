/*
 * Supplies the in-cell editors of the tree views and the extra keys of the init-value tree. Every
 * delegate maps the view's index back through any proxy models to a TVTNode of the model. It fills
 * the editor from that node and sends the edited text back with setData, leaving the text's
 * meaning to the model. The shared key filter commits and closes an editor before it moves the
 * current row. This order matters because closing the editor can change the view's current index,
 * so the index is taken first. TInitTreeKeys watches the view itself for Tab, F2, copy, cut and
 * the keys it hands to TVTInitsContainer::keyDown. It also keeps the view's expansion in step with
 * the model.
 */
#include "core/widgets/vteditors.h"

#include "core/vtcontainerrules.h"
#include "core/vtoutputrules.h"
#include "core/widgets/vtcontainer.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>

#include <algorithm>
#include <string>
#include <vector>

namespace vdn {

namespace {

// Caps the text taken from a line edit before it reaches the model. Text beyond 1024 characters is
// dropped silently.
constexpr int MAX_CELL_TEXT = 1024;

QStringList texts(const std::vector<std::string>& list) {
  QStringList r;
  for (const std::string& s : list) r.append(QString::fromStdString(s));
  return r;
}

// The box is not editable, so its text is always one of the given choices.
QComboBox* aggregationBox(QWidget* parent, const QStringList& choices) {
  auto* box = new QComboBox(parent);
  box->setEditable(false);
  box->addItems(choices);
  return box;
}

void selectAggregation(QComboBox* box, const QString& text) {
  // If no choice matches, the box keeps the item it already shows, which is the first one after
  // addItems.
  int i = box->findText(text, Qt::MatchFixedString);  // ignores case
  if (i >= 0) box->setCurrentIndex(i);
}

// The standard colours offered for a series, with their names.
QComboBox* colourBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
  // Sixteen colours are offered. Each item shows a swatch and the colour's name, and keeps the
  // QColor as item data for findData.
  const Qt::GlobalColor colours[] = {Qt::black,    Qt::darkRed,     Qt::darkGreen, Qt::darkYellow,
                                     Qt::darkBlue, Qt::darkMagenta, Qt::darkCyan,  Qt::gray,
                                     Qt::darkGray, Qt::red,         Qt::green,     Qt::yellow,
                                     Qt::blue,     Qt::magenta,     Qt::cyan,      Qt::white};
  for (Qt::GlobalColor g : colours) {
    QColor c(g);
    QPixmap swatch(12, 12);
    swatch.fill(c);
    box->addItem(QIcon(swatch), c.name(), c);
  }
  return box;
}

void selectColour(QComboBox* box, const QColor& colour) {
  int i = box->findData(colour);
  // A colour that is not among the standard ones is appended, so the current setting still shows
  // and can be kept.
  if (i < 0) {
    QPixmap swatch(12, 12);
    swatch.fill(colour);
    box->addItem(QIcon(swatch), colour.name(), colour);
    i = box->count() - 1;
  }
  box->setCurrentIndex(i);
}

QString editText(QWidget* editor) {
  // A colour box gives its item text, the colour name, so that name is what reaches the model.
  if (auto* box = qobject_cast<QComboBox*>(editor)) return box->currentText();
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text().left(MAX_CELL_TEXT);
  return {};
}

// The node behind an index of the view, which may show the model through the filter proxy.
TVTNode* nodeOfViewIndex(const TVTTreeModel& model, const QModelIndex& index) {
  QModelIndex i = index;
  // Steps down through a chain of proxies until the index belongs to the given model. Any other
  // model on the way gives null.
  while (i.isValid() && i.model() != &model) {
    auto* proxy = qobject_cast<const QAbstractProxyModel*>(i.model());
    if (!proxy) return nullptr;
    i = proxy->mapToSource(i);
  }
  return model.nodeOf(i);
}

bool isTab(const QKeyEvent& key) {
  // Shift is allowed because Shift+Tab means backwards, but Ctrl or Alt with Tab is left alone.
  const Qt::KeyboardModifiers others = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
  return others == 0 && (key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab);
}

bool isBackwards(const QKeyEvent& key) {
  return key.key() == Qt::Key_Backtab || (key.modifiers() & Qt::ShiftModifier);
}

// Tab and Shift+Tab in the value column: the value next to `from` at the same level becomes
// current and selected; at either end the current row stays.
void moveToSibling(QTreeView& view, const QModelIndex& from, bool backwards) {
  // The target is column 1 of the neighbouring row under the same parent. A row of -1 or past the
  // end gives an invalid index, so the current row stays.
  const QModelIndex target = from.sibling(from.row() + (backwards ? -1 : 1), 1);
  if (!target.isValid()) return;
  view.setCurrentIndex(target);
  if (QItemSelectionModel* sel = view.selectionModel())
    sel->select(target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int depthOf(QModelIndex index) {
  int depth = 0;
  // A top-level row has depth 0, and each parent above it adds one.
  for (index = index.parent(); index.isValid(); index = index.parent()) ++depth;
  return depth;
}

// Tree order of two indexes of one model: by the rows on the way down from the root.
bool treeOrderLess(const QModelIndex& a, const QModelIndex& b) {
  auto path = [](QModelIndex i) {
    std::vector<int> rows;
    // Rows are collected from the index upwards and then reversed, so the path reads from the top
    // down.
    for (; i.isValid(); i = i.parent()) rows.push_back(i.row());
    std::reverse(rows.begin(), rows.end());
    return rows;
  };
  // Vectors compare element by element. For example, path [0,2] comes before [1], and [1] comes
  // before its child [1,0], so a parent precedes its children.
  return path(a) < path(b);
}

}  // namespace

QStringList cellAggregations() { return texts(outputTreeAggregations()); }
QStringList outputAggregations() { return texts(chosenListAggregations()); }

TVTEditDelegate::TVTEditDelegate(TVTTreeModel& model, QTreeView& view)
    : QStyledItemDelegate(&view), FModel(model), FView(view) {}

TVTNode* TVTEditDelegate::nodeAt(const QModelIndex& index) const {
  return nodeOfViewIndex(FModel, index);
}

void TVTEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const {
  // The editor covers the cell between the column's left and right edges.
  editor->setGeometry(option.rect);
}

bool TVTEditDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(object);
  // Plain Return, Enter, Up and Down move the row. While a combo box's list is open, these keys go
  // to the list instead.
  if (editor && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool plain =
        (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    bool move = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    auto* box = qobject_cast<QComboBox*>(editor);
    bool listOpen = box && box->view() && box->view()->isVisible();
    if (plain && move && !listOpen) {
      // The current index is read before closing, because the move starts from the row that was
      // being edited.
      QModelIndex current = FView.currentIndex();
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      // Up goes to the visible row above and the others go below. The new current cell is in
      // column 0 of that row.
      QModelIndex next =
          key->key() == Qt::Key_Up ? FView.indexAbove(current) : FView.indexBelow(current);
      if (next.isValid()) {
        next = next.sibling(next.row(), 0);
        FView.setCurrentIndex(next);
      }
      // The key is taken even at the first or last row, where the editor closes and the row stays.
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(object, event);
}

// -- outputs trees
// ------------------------------------------------------------------------------------

QWidget* TCellEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
  TVTNode* n = nodeAt(index);
  // Only ticked nodes can be edited. Returning null means no editor opens.
  if (!n || n->checkState != Qt::Checked) return nullptr;
  switch (index.column()) {
    case 1:
      return aggregationBox(parent, cellAggregations());
    case 2:
    case 3:
      return new QLineEdit(parent);
    default:
      return nullptr;
  }
}

void TCellEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  TVTNode* n = nodeAt(index);
  if (!n) return;
  if (auto* box = qobject_cast<QComboBox*>(editor))
    selectAggregation(box, QString::fromStdString(n->rec.aggreg));
  else if (auto* line = qobject_cast<QLineEdit*>(editor))
    line->setText(index.column() == 2 ? QString::number(n->rec.decPlaces)
                                      : QString::fromStdString(n->rec.alias));
}

void TCellEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
  model->setData(index, editText(editor), Qt::EditRole);
}

// -- chosen variables
// ---------------------------------------------------------------------------------

QWidget* TOutputCellEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const {
  // These columns open for any row. No tick is required here, unlike in the outputs trees.
  switch (index.column()) {
    case 2:
      return aggregationBox(parent, outputAggregations());
    case 3:
      return colourBox(parent);
    default:
      return nullptr;
  }
}

void TOutputCellEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  TVTNode* n = nodeAt(index);
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!n || !box) return;
  // Column 2 holds the aggregation, and the other combo-box column holds the series colour.
  if (index.column() == 2)
    selectAggregation(box, QString::fromStdString(n->rec.aggreg));
  else
    selectColour(box, n->rec.colour);
}

void TOutputCellEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                           const QModelIndex& index) const {
  model->setData(index, editText(editor), Qt::EditRole);
}

// -- init values
// ----------------------------------------------------------------------------------------

QWidget* TInitCellEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex& index) const {
  if (index.column() != 1) return nullptr;
  return new QLineEdit(parent);
}

void TInitCellEditDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    QString t = index.data(Qt::DisplayRole).toString();
    line->setText(t.isEmpty() ? QStringLiteral("<none>") : t);
  }
}

void TInitCellEditDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                         const QModelIndex& index) const {
  model->setData(index, editText(editor), Qt::EditRole);
}

bool TInitCellEditDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(object);
  // Tab ends the edit here instead of moving the focus. Other keys go on to the shared row
  // navigation.
  if (editor && event->type() == QEvent::KeyPress && isTab(*static_cast<QKeyEvent*>(event))) {
    const QModelIndex current = FView.currentIndex();
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    moveToSibling(FView, current, isBackwards(*static_cast<QKeyEvent*>(event)));
    return true;
  }
  return TVTEditDelegate::eventFilter(object, event);
}

// -- keys of the init-value tree
// ----------------------------------------------------------------------------

TInitTreeKeys::TInitTreeKeys(QTreeView& view, TVTTreeModel& model, TVTInitsContainer& container)
    : QObject(&view), FView(view), FModel(model), FContainer(container) {
  // The filter sits on the view itself, so it sees keys only while no in-cell editor has the
  // focus.
  FView.installEventFilter(this);
  // The container expands and collapses through the model; the view follows.
  connect(&FModel, &TVTTreeModel::expansionRequested, this,
          [this](const QModelIndex& source, bool expanded) {
            QModelIndex shown = source;
            // The model sends source indexes. When the view shows a proxy, the index is mapped
            // once through that proxy before expanding.
            if (auto* proxy = qobject_cast<QAbstractProxyModel*>(FView.model()))
              shown = proxy->mapFromSource(source);
            if (shown.isValid()) FView.setExpanded(shown, expanded);
          });
}

QString TInitTreeKeys::selectionText() const {
  QModelIndexList rows;
  // Only column 0 is asked for, so each selected row appears once.
  if (QItemSelectionModel* sel = FView.selectionModel()) rows = sel->selectedRows(0);
  if (rows.isEmpty() && FView.currentIndex().isValid())
    rows.append(FView.currentIndex().sibling(FView.currentIndex().row(), 0));
  // The selection keeps the order in which rows were picked, so the rows are sorted into tree
  // order.
  std::sort(rows.begin(), rows.end(), treeOrderLess);
  const QAbstractItemModel* model = FView.model();
  QStringList lines;
  for (const QModelIndex& row : rows) {
    std::vector<std::string> cells;
    // Hidden columns are left out of the copied text.
    for (int c = 0; c < model->columnCount(row.parent()); ++c)
      if (!FView.isColumnHidden(c))
        cells.push_back(row.sibling(row.row(), c).data().toString().toStdString());
    lines.append(QString::fromStdString(copiedRowText(depthOf(row), std::move(cells))));
  }
  return lines.join(QLatin1Char('\n'));
}

bool TInitTreeKeys::eventFilter(QObject* watched, QEvent* event) {
  if (watched != &FView || event->type() != QEvent::KeyPress)
    return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QModelIndex current = FView.currentIndex();
  if (isTab(*key)) {
    // Only in the value column; elsewhere Tab leaves the tree as usual.
    if (current.column() != 1) return false;
    moveToSibling(FView, current, isBackwards(*key));
    return true;
  }
  if (key->key() == Qt::Key_F2 && key->modifiers() == Qt::NoModifier) {
    // F2 is taken even without a current row, or when the value is not editable. In that case the
    // current cell still moves to the value column.
    if (!current.isValid()) return true;
    const QModelIndex value = current.sibling(current.row(), 1);
    FView.setCurrentIndex(value);
    if (value.flags() & Qt::ItemIsEditable) FView.edit(value);
    return true;
  }
  if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
    // Cut copies only, the same as Copy.
    if (QClipboard* clip = QApplication::clipboard()) clip->setText(selectionText());
    return true;
  }
  const int k = key->key();
  if (k == Qt::Key_Space || k == Qt::Key_Right || k == Qt::Key_Left || k == Qt::Key_Delete)
    return FContainer.keyDown(nodeOfViewIndex(FModel, current), k, key->modifiers());
  return false;
}

}  // namespace vdn
