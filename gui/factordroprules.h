// What is dropped onto the factor and analysis trees, without a window: what a drag from the
// repository window carries, and whether the node under a drag takes it.
#pragma once

#include "gui/repositem.h"

#include <memory>
#include <optional>
#include <string>

namespace vdn {

// What is dragged onto a tree node and the node it would land on: a plan lands on the Analysis
// root or another plan, a component on a factor value of its class (`sameClass`).
enum class TFactorDragKind { nothing, plan, component };
struct TFactorDropTarget {
  bool analysisTree = false, root = false, plan = false, value = false;
};
bool dropTaken(TFactorDragKind kind, const TFactorDropTarget& target, bool sameClass);

// What a drag from the repository window carries: a report plan that can be read, or a
// component's text with the class it declares (no text when it cannot be read).
struct TReposDrag {
  std::unique_ptr<TReportItem> report;
  std::string compText, compClass;
};
// From the drag's kind ("report" or "component") and its texts of either format (none where
// the drag has no data of that format).
TReposDrag reposDragOf(const std::string& kind, const std::optional<std::string>& reportText,
                       const std::optional<std::string>& compText);

}  // namespace vdn
