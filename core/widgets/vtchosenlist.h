// The list of the variables chosen in the results dialog.
#pragma once

#include "core/widgets/vtoutputstree.h"

#include <QString>

namespace vdn {

// The chosen variables of the results dialog: aggregation in column 2, colour in column 3.
class TVTSelectedOutputsContainer : public TVTOutputsContainer {
 public:
  using TVTOutputsContainer::TVTOutputsContainer;
  QString getText(const TVTNode* node, int column) const override;
  bool canEdit(const TVTNode* node, int column) const override;
  bool newText(TVTNode* node, int column, const QString& text) override;
};

}  // namespace vdn
