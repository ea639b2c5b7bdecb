/*
 * Edits and draws the cells of a variables grid. Columns that offer choices get a combo box that
 * commits as soon as an item is activated, and the colour column shows a framed swatch before its
 * text. createEditor builds the box and connects its activation to commitData. setEditorData
 * selects the item matching the cell's text, and setModelData writes back either the chosen item
 * or, for the custom-colour choice, the text stored on the box as a property. initStyleOption
 * gives the grid's current row a pale yellow background.
 */
#include "reports/widgets/vargriddelegate.h"

#include "reports/editreportrules.h"

#include <QComboBox>
#include <QPainter>
#include <QTableWidget>

namespace vdn {

namespace {

const QColor CURRENT_ROW_COLOUR(0xFF, 0xFF, 0xCC);

QColor toQColor(TColour c) { return QColor(colourRed(c), colourGreen(c), colourBlue(c)); }

// Red goes in the low byte, then green, then blue: QColor(0x10, 0x20, 0x30) gives 0x302010, as
// TColour holds it.
TColour fromQColor(const QColor& c) {
  return static_cast<TColour>(c.red()) | static_cast<TColour>(c.green()) << 8 |
         static_cast<TColour>(c.blue()) << 16;
}

}  // namespace

TVarGridDelegate::TVarGridDelegate(QTableWidget* grid, TColourAsk askColour)
    : QStyledItemDelegate(grid), FGrid(grid), FAskColour(std::move(askColour)) {}

QWidget* TVarGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  // Columns without choices keep Qt's default editor.
  const std::optional<TCellChoices> choices = cellChoices(index.column());
  if (!choices) return QStyledItemDelegate::createEditor(parent, option, index);
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromStdString(choices->boxName));
  const bool colour = index.column() == vcColour;
  for (const std::string& it : choices->items) {
    // Each named colour gets a 12-pixel swatch icon; the custom choice names no colour, so it has
    // none.
    if (colour && it != kCustomColourChoice) {
      QPixmap swatch(12, 12);
      swatch.fill(toQColor(stringToColour(it)));
      box->addItem(QIcon(swatch), QString::fromStdString(it));
    } else {
      box->addItem(QString::fromStdString(it));
    }
  }
  // A choice is written at once, as the list closes; "Custom..." first asks for the colour.
  const std::string start = index.data().toString().toStdString();
  // start holds the cell's text when the editor opens, so the colour dialog starts at the cell's
  // current colour and falls back to black when the text names none.
  connect(box, &QComboBox::activated, this, [this, box, start] {
    // commitData and closeEditor are emitted from inside this const member, hence the cast.
    auto* self = const_cast<TVarGridDelegate*>(this);
    if (box->currentText() == kCustomColourChoice) {
      const auto initial = swatchColour(start);
      const QColor chosen = FAskColour(initial ? toQColor(*initial) : QColor(Qt::black));
      // A cancelled dialog closes the editor with RevertModelCache, so the cell keeps its old
      // text.
      if (!chosen.isValid()) {
        emit self->closeEditor(box, QAbstractItemDelegate::RevertModelCache);
        return;
      }
      // The chosen colour's text is stored on the box for setModelData to read, since the item
      // itself only says "Custom...".
      box->setProperty("customColour",
                       QString::fromStdString(customColourText(fromQColor(chosen))));
    }
    emit self->commitData(box);
  });
  return box;
}

void TVarGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!box) return QStyledItemDelegate::setEditorData(editor, index);
  std::vector<std::string> items;
  for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  // choiceIndex maps the cell's text to a position among the box's items.
  box->setCurrentIndex(choiceIndex(items, index.data().toString().toStdString()));
}

void TVarGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
  auto* box = qobject_cast<QComboBox*>(editor);
  if (!box) return QStyledItemDelegate::setModelData(editor, model, index);
  if (box->currentText() == kCustomColourChoice) {
    const QString custom = box->property("customColour").toString();
    // With no custom colour stored, as after a cancel, nothing is written.
    if (!custom.isEmpty()) model->setData(index, custom);
    return;
  }
  // An index of -1 means no current item, and then the cell is left as it was.
  if (box->currentIndex() >= 0) model->setData(index, box->currentText());
}

void TVarGridDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // Worked out again at every paint, so the highlight follows the current row.
  if (index.row() == FGrid->currentRow()) option->backgroundBrush = CURRENT_ROW_COLOUR;
  if (index.column() != vcColour) return;
  const std::string name = index.data().toString().toStdString();
  // The text shown comes from colourCellShown, not from the stored name. A swatch with a 1-pixel
  // black frame is added only when swatchColour recognises the name.
  option->text = QString::fromStdString(colourCellShown(name));
  if (auto c = swatchColour(name)) {
    QPixmap swatch(12, 12);
    swatch.fill(toQColor(*c));
    QPainter p(&swatch);
    p.setPen(Qt::black);
    p.drawRect(0, 0, 11, 11);
    option->icon = QIcon(swatch);
    option->features |= QStyleOptionViewItem::HasDecoration;
  }
}

}  // namespace vdn
