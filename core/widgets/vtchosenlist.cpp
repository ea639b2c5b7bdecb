/*
 * Shows and edits the chosen output variables: column 0 is the name, column 1 the owner, column 2
 * the aggregation text and column 3 the colour's name. Only columns 2 and 3 can be edited, and
 * newText changes a node only for those columns.
 */
#include "core/widgets/vtchosenlist.h"

#include <QColor>

namespace vdn {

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
  return node && (column == 2 || column == 3);
}

bool TVTSelectedOutputsContainer::newText(TVTNode* node, int column, const QString& text) {
  if (!canEdit(node, column)) return false;
  if (column == 2) {
    node->rec.aggreg = text.toStdString();
    return true;
  }
  // Colour text that QColor cannot parse is rejected, and the node's colour stays as it was.
  QColor c = QColor::fromString(text);
  if (!c.isValid()) return false;
  node->rec.colour = c;
  return true;
}

}  // namespace vdn
