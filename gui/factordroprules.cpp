/*
 * Decides whether a tree node accepts a dragged plan or component, and unpacks a repository drag
 * into a report item or a component text with its parsed class.
 */
#include "gui/factordroprules.h"

#include "gui/factorvaluerules.h"

namespace vdn {

bool dropTaken(TFactorDragKind kind, const TFactorDropTarget& target, bool sameClass) {
  switch (kind) {
    case TFactorDragKind::plan:
      return target.analysisTree && (target.plan || target.root);
    case TFactorDragKind::component:
      return target.value && sameClass;
    case TFactorDragKind::nothing:
      break;
  }
  return false;
}

TReposDrag reposDragOf(const std::string& kind, const std::optional<std::string>& reportText,
                       const std::optional<std::string>& compText) {
  TReposDrag d;
  if (kind == "report" && reportText) {
    auto item = std::make_unique<TReportItem>(*reportText, nullptr);
    // A report text that yields no report leaves report null.
    if (item->getReport()) d.report = std::move(item);
  } else if (kind == "component" && compText) {
    d.compText = *compText;
    // The component text is kept only together with its parsed class; text that cannot be parsed
    // leaves both empty.
    if (auto c = componentTextClass(d.compText))
      d.compClass = *c;
    else
      d.compText.clear();
  }
  return d;
}

}  // namespace vdn
