// The report designer's variables grid cells: pop-up lists over the Display, Style, Colour,
// Aggreg. and Axis cells (a choice is written at once), a swatch before a colour's name, and
// the current row drawn light yellow.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>

class QTableWidget;

namespace vdn {

class TVarGridDelegate : public QStyledItemDelegate {
 public:
  // Asks for a custom colour starting at the given one; an invalid colour means cancelled.
  using TColourAsk = std::function<QColor(const QColor& initial)>;
  TVarGridDelegate(QTableWidget* grid, TColourAsk askColour);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  QTableWidget* FGrid;
  TColourAsk FAskColour;
};

}  // namespace vdn
