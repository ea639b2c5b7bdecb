/*
 * Decisions for the simulation model tree that need no window: whether a drop is accepted and what
 * it does, how component names are cleaned and made unique among siblings, where a sibling moves,
 * which popup items show and work, and how an array-resize answer is read. Each function takes
 * plain values and returns a result, and they share no state. Class and name comparisons ignore
 * case through sameTextIgnoringCase.
 */
#include "gui/simmodel.h"

#include "core/stdstrng.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace vdn {

namespace {

bool sameClass(const std::string& a, const std::string& b) {
  // An empty class never matches, not even another empty class.
  return !a.empty() && sameTextIgnoringCase(a, b);
}

// A whole number of at least 0, or -1.
int countOf(const std::string& part) {
  const std::string t = blanksTrimmed(part);
  int value = -1;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole trimmed text must be read as a number: "3 " gives 3, while "3x", "-2" and "" each
  // give -1.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || value < 0) return -1;
  return value;
}

}  // namespace

bool simAcceptsDrop(const TSimDropTarget& target, const TSimDragInfo& drag) {
  switch (drag.source) {
    case TSimDragSource::ThisTree:
    case TSimDragSource::OtherWindow:
      // The root cannot be dragged and a manager never takes a drop; within this tree a node
      // cannot be dropped onto itself or onto one of its descendants.
      if (drag.draggedIsRoot || target.isManager) return false;
      if (drag.source == TSimDragSource::ThisTree && (drag.targetIsDragged || drag.targetInDragged))
        return false;
      // Otherwise the root or a system takes any component, and another node takes only a
      // component of its own class.
      return target.isRoot || target.isSystem || sameClass(target.compClass, drag.compClass);
    case TSimDragSource::Repository:
      if (drag.reposKind != "component") return false;
      return target.isRoot || target.isSystem || sameClass(target.compClass, drag.compClass);
    case TSimDragSource::Palette:
      // Palette buttons go only onto the root or a system that is not a manager.
      return !target.isManager && (target.isRoot || target.isSystem);
    case TSimDragSource::None:
      break;
  }
  return false;
}

TSimDropAction simDropAction(const TSimDropTarget& target, const std::string& droppedClass) {
  // The root always gets an added copy; a node of the dropped class is overwritten.
  if (!target.isRoot && sameClass(target.compClass, droppedClass)) return TSimDropAction::Overwrite;
  return TSimDropAction::AddUnder;
}

std::string cleanComponentName(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '.' || c == ':' || c == '[' || c == ']' || c == ' ' || c == '-') c = '_';
  return out;
}

std::string paletteNodeName(const std::string& hint) {
  std::string out = hint;
  for (char& c : out)
    if (c == ' ') c = '_';
  return out;
}

bool isUniqueSiblingName(const std::vector<std::string>& siblings, const std::string& name) {
  for (const std::string& s : siblings)
    if (sameTextIgnoringCase(s, name)) return false;
  return true;
}

std::string uniqueSiblingName(const std::vector<std::string>& siblings, const std::string& name) {
  if (isUniqueSiblingName(siblings, name)) return name;
  // At most siblings.size() names are taken, so one of the first size + 1 is free.
  for (std::size_t n = 1;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (isUniqueSiblingName(siblings, candidate)) return candidate;
  }
}

TSimRename simRename(bool isRoot, const std::string& text,
                     const std::vector<std::string>& siblings) {
  TSimRename r;
  r.name = cleanComponentName(text);
  // The root is exempt from the sibling check, so only an empty cleaned name refuses it.
  r.accepted = !r.name.empty() && (isRoot || isUniqueSiblingName(siblings, r.name));
  return r;
}

int siblingMoveIndex(int index, int count, bool down) {
  // An index out of range is returned unchanged; for 3 siblings, index 0 moving up stays 0 and
  // moving down becomes 1.
  if (index < 0 || index >= count) return index;
  if (down) return index + 1 < count ? index + 1 : index;
  return index > 0 ? index - 1 : index;
}

TSimPopupState simPopupState(const TSimPopupNode& node, const TSimPopupClipboard& clip) {
  TSimPopupState s;
  const bool onNode = !node.isRoot;
  // Items start enabled on any node but the root; the lines below then narrow this down item by
  // item.
  for (TSimPopupItem* item :
       {&s.collapse, &s.expand, &s.initialise, &s.sequence, &s.viewText, &s.copyToHDF,
        &s.clearOutputs, &s.cut, &s.copy, &s.paste, &s.del, &s.rename, &s.help})
    item->enabled = onNode;
  s.addFactor = {false, false};
  s.addSystemFactor = {false, false};

  // Collapse and Expand show only when the node has children, and are enabled whenever they show.
  s.collapse = {node.hasChildren, true};
  s.expand = {node.hasChildren, true};
  s.expandSeparator = node.hasChildren;

  const bool outputs = onNode && node.isOutput && node.hasProperties;
  s.copyToHDF.visible = outputs;
  s.clearOutputs.visible = outputs;
  // Clear outputs is disabled only for an output with properties whose outputs are empty.
  s.clearOutputs.enabled = onNode && !(outputs && node.outputsEmpty);
  s.viewText.visible = onNode && node.isTextOutput;
  s.outputSeparator = s.copyToHDF.visible || s.clearOutputs.visible || s.viewText.visible;

  s.paste.enabled = clip.hasComponent &&
                    (node.isRoot || node.isSystem || sameClass(node.compClass, clip.compClass));
  // For the root, only Sequence and Paste are decided further; both factor items stay hidden and
  // disabled.
  if (node.isRoot) {
    s.sequence.enabled = true;
    return s;
  }
  s.sequence.enabled = node.hasProperties;
  s.initialise.enabled = node.hasProperties && !node.isOutput;
  s.addFactor = {!node.isOutput, !node.isOutput};
  s.addSystemFactor = {node.isSystem && !node.isOutput, node.isSystem && !node.isOutput};
  s.factorSeparator = s.addFactor.visible || s.addSystemFactor.visible;
  return s;
}

bool arrayResizeCounts(const std::string& text, const std::vector<int>& current,
                       std::vector<int>& counts) {
  // Starts from the current counts, so missing or unreadable parts, and parts past the nesting
  // depth, keep their level's count.
  std::vector<int> wanted = current;
  std::stringstream parts(text);
  std::string part;
  for (std::size_t d = 0; d < wanted.size() && std::getline(parts, part, ','); ++d) {
    const int n = countOf(part);
    if (n >= 0) wanted[d] = n;
  }
  long long total = 1;
  for (int n : wanted) {
    // A zero count counts as 1 here, so an empty level does not hide the size of the others. The
    // check after each step keeps the running total small: "2000,1000" gives 2,000,000 and is
    // refused.
    total *= std::max(n, 1);
    if (total > kMaxArrayElements) return false;
  }
  counts = std::move(wanted);
  return true;
}

}  // namespace vdn
