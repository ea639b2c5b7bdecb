// What the simulation window's model tree decides without a window: which drops a node takes,
// the names components get when they are added or renamed, how a component moves among its
// siblings, which popup-menu items show and work, and how an array-resize answer reads.
#pragma once

#include <string>
#include <vector>

namespace vdn {

// -- drops ----------------------------------------------------------------------------------

enum class TSimDragSource {
  None,
  ThisTree,     // a component of this window's model tree (a move)
  OtherWindow,  // a component of another simulation window (or another copy of the program)
  Repository,   // an item of a repository tree
  Palette,      // a button of the main window's component palette
};

// The node a drop would land on.
struct TSimDropTarget {
  bool isRoot = false;
  std::string compClass;
  bool isSystem = false;
  bool isManager = false;
};

struct TSimDragInfo {
  TSimDragSource source = TSimDragSource::None;
  // The dragged component's class, or the repository item's class.
  std::string compClass;
  // The repository item's kind ("component", "folder", ...).
  std::string reposKind;
  // Within this tree: the dragged node is the root, the target is the dragged node, or lies
  // below it.
  bool draggedIsRoot = false;
  bool targetIsDragged = false;
  bool targetInDragged = false;
};

bool simAcceptsDrop(const TSimDropTarget& target, const TSimDragInfo& drag);

// What a drop of a component text onto a node does.
enum class TSimDropAction {
  AddUnder,   // a copy is added below the node
  Overwrite,  // the node's component is re-initialised from the text (after asking)
};
TSimDropAction simDropAction(const TSimDropTarget& target, const std::string& droppedClass);

// -- names ----------------------------------------------------------------------------------

// ".", ":", "[", "]", " " and "-" become "_".
std::string cleanComponentName(const std::string& text);
// A palette button's hint as a node name: every blank becomes "_".
std::string paletteNodeName(const std::string& hint);
// True when no sibling has the name, ignoring case.
bool isUniqueSiblingName(const std::vector<std::string>& siblings, const std::string& name);
// The name itself when unique, else name + "_" + n for the smallest n from 1 that is unique.
std::string uniqueSiblingName(const std::vector<std::string>& siblings, const std::string& name);

struct TSimRename {
  bool accepted = false;
  std::string name;  // the cleaned text
};
// A node's edited text: cleaned; refused when empty, and for a component when a sibling already
// has it (the root's text becomes the document's name).
TSimRename simRename(bool isRoot, const std::string& text,
                     const std::vector<std::string>& siblings);

// -- moves among siblings -------------------------------------------------------------------

// The position a node at `index` of `count` siblings takes for Ctrl+Up or Ctrl+Down; its own
// index when it cannot move.
int siblingMoveIndex(int index, int count, bool down);

// -- the popup menu -------------------------------------------------------------------------

struct TSimPopupNode {
  bool isRoot = false;
  bool hasChildren = false;
  std::string compClass;
  bool hasProperties = false;
  bool isSystem = false;
  bool isOutput = false;
  bool isTextOutput = false;
  bool outputsEmpty = true;
};

struct TSimPopupClipboard {
  bool hasComponent = false;
  std::string compClass;
};

struct TSimPopupItem {
  bool visible = true;
  bool enabled = false;
  bool operator==(const TSimPopupItem&) const = default;
};

struct TSimPopupState {
  TSimPopupItem collapse, expand, initialise, sequence, viewText, copyToHDF, clearOutputs,
      addFactor, addSystemFactor, cut, copy, paste, del, rename, help;
  bool expandSeparator = false, outputSeparator = false, factorSeparator = false;
  bool operator==(const TSimPopupState&) const = default;
};

TSimPopupState simPopupState(const TSimPopupNode& node, const TSimPopupClipboard& clip);

// -- array sizes ----------------------------------------------------------------------------

// The most elements an array resize may ask for, counting every level.
inline constexpr long long kMaxArrayElements = 1000000;

// The element counts an answer such as "5,2" asks for, one per nesting level from the array
// down: a part that is not a whole number of at least 0 keeps that level's count, parts past
// the nesting depth are ignored. `current` holds each level's count (size = nesting depth).
// False (and nothing changed) when the total element count would exceed kMaxArrayElements.
bool arrayResizeCounts(const std::string& text, const std::vector<int>& current,
                       std::vector<int>& counts);

}  // namespace vdn
