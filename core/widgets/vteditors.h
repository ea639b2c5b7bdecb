// In-cell editors of the tree containers: a combo box, colour box or edit box over one cell.
// Return and Down end the edit and move to the next visible row, Up to the previous one (for a
// combo box only while its list is closed); losing the focus ends the edit too. The text goes
// back through the model, whose container decides what it means.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

class QTreeView;

namespace vdn {

class TVTTreeModel;
struct TVTNode;

// Aggregation choices of the outputs trees and of the chosen-variables list.
QStringList cellAggregations();
QStringList outputAggregations();

// Shared row navigation; the editors themselves come from the subclasses.
class TVTEditDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TVTEditDelegate(TVTTreeModel& model, QTreeView& view);

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override;
  TVTNode* nodeAt(const QModelIndex& index) const;
  TVTTreeModel& FModel;
  QTreeView& FView;
};

// Outputs trees: column 1 aggregation, 2 decimal places, 3 alias; only ticked rows.
class TCellEditDelegate : public TVTEditDelegate {
  Q_OBJECT
 public:
  using TVTEditDelegate::TVTEditDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
};

// Chosen-variables list: column 2 aggregation, column 3 series colour.
class TOutputCellEditDelegate : public TVTEditDelegate {
  Q_OBJECT
 public:
  using TVTEditDelegate::TVTEditDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
};

// Init-value tree: column 1 of a scalar. A number outside the value's range is refused by
// the container with a message; the value stays as it was.
class TInitCellEditDelegate : public TVTEditDelegate {
  Q_OBJECT
 public:
  using TVTEditDelegate::TVTEditDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
};

}  // namespace vdn
