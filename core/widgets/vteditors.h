// In-cell editors of the tree containers: a combo box, colour box or edit box over one cell.
// Return and Down end the edit and move to the next visible row, Up to the previous one (for a
// combo box only while its list is closed); losing the focus ends the edit too. The text goes
// back through the model, whose container decides what it means. The init-value tree also has
// keys of its own (TInitTreeKeys).
#pragma once

#include <QObject>
#include <QStringList>
#include <QStyledItemDelegate>

class QTreeView;

namespace vdn {

class TVTInitsContainer;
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
// the container with a message; the value stays as it was. Tab and Shift+Tab end the edit and
// move to the next or previous value at the same level.
class TInitCellEditDelegate : public TVTEditDelegate {
  Q_OBJECT
 public:
  using TVTEditDelegate::TVTEditDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override;
};

// Keys of an init-value tree outside an edit, watched on its view: Tab and Shift+Tab in the
// value column move to the next or previous value at the same level (staying put at either
// end, and taking the key); F2 edits the value; Ctrl+C and Ctrl+X put the selected rows on the
// clipboard as text (cutting removes nothing: the values belong to the component); Space,
// Right, Left and Delete go to the container.
class TInitTreeKeys : public QObject {
  Q_OBJECT
 public:
  TInitTreeKeys(QTreeView& view, TVTTreeModel& model, TVTInitsContainer& container);

  // The selected rows (the current row when none is selected) in tree order, one line each:
  // its cells joined by tabs without the empty ones at its end, indented by a tab per level.
  QString selectionText() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeView& FView;
  TVTTreeModel& FModel;
  TVTInitsContainer& FContainer;
};

}  // namespace vdn
