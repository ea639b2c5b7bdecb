#include "core/widgets/vteditors.h"

#include "core/widgets/vtcontainer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTreeView>

namespace vdn {

namespace {

constexpr int MAX_CELL_TEXT = 1024;

QComboBox* aggregationBox(QWidget* parent, const QStringList& choices) {
  auto* box = new QComboBox(parent);
  box->setEditable(false);
  box->addItems(choices);
  return box;
}

void selectAggregation(QComboBox* box, const QString& text) {
  int i = box->findText(text, Qt::MatchFixedString);  // ignores case
  if (i >= 0) box->setCurrentIndex(i);
}

// The standard colours offered for a series, with their names.
QComboBox* colourBox(QWidget* parent) {
  auto* box = new QComboBox(parent);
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
  if (i < 0) {
    QPixmap swatch(12, 12);
    swatch.fill(colour);
    box->addItem(QIcon(swatch), colour.name(), colour);
    i = box->count() - 1;
  }
  box->setCurrentIndex(i);
}

QString editText(QWidget* editor) {
  if (auto* box = qobject_cast<QComboBox*>(editor)) return box->currentText();
  if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text().left(MAX_CELL_TEXT);
  return {};
}

}  // namespace

QStringList cellAggregations() { return {"None", "Sum", "Average", "Maximum", "Minimum", "Count"}; }
QStringList outputAggregations() {
  return {"None", "Sum", "Average", "Maximum", "Minimum", "Std Dev.", "Median", "Count"};
}

TVTEditDelegate::TVTEditDelegate(TVTTreeModel& model, QTreeView& view)
    : QStyledItemDelegate(&view), FModel(model), FView(view) {}

TVTNode* TVTEditDelegate::nodeAt(const QModelIndex& index) const {
  QModelIndex i = index;
  // The view may show the model through the filter proxy.
  while (i.isValid() && i.model() != &FModel) {
    auto* proxy = qobject_cast<const QAbstractProxyModel*>(i.model());
    if (!proxy) return nullptr;
    i = proxy->mapToSource(i);
  }
  return FModel.nodeOf(i);
}

void TVTEditDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const {
  // The editor covers the cell between the column's left and right edges.
  editor->setGeometry(option.rect);
}

bool TVTEditDelegate::eventFilter(QObject* object, QEvent* event) {
  auto* editor = qobject_cast<QWidget*>(object);
  if (editor && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool plain =
        (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
    bool move = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    auto* box = qobject_cast<QComboBox*>(editor);
    bool listOpen = box && box->view() && box->view()->isVisible();
    if (plain && move && !listOpen) {
      QModelIndex current = FView.currentIndex();
      emit commitData(editor);
      emit closeEditor(editor, QAbstractItemDelegate::NoHint);
      QModelIndex next =
          key->key() == Qt::Key_Up ? FView.indexAbove(current) : FView.indexBelow(current);
      if (next.isValid()) {
        next = next.sibling(next.row(), 0);
        FView.setCurrentIndex(next);
      }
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

}  // namespace vdn
