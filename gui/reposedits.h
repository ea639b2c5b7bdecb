// What the repository pane's commands and drops do to a repository's items, without a window:
// the text an item goes on the clipboard or in a drag as, the format a paste takes, inserting
// an element text as items, and taking in what a simulation window drops.
#pragma once

#include "gui/reposrules.h"

#include <string>

namespace vdn {

class TCWRepository;
class TCWSimulation;
class TCompItem;
class TDXLComponent;
class TReposItem;

// An item as it goes on the clipboard or in a drag: its one-line text in the format of its
// kind, offered as plain text too unless it is a report.
struct TReposClipText {
  std::string text;
  const char* format = nullptr;
  bool plainText = false;
};
TReposClipText reposItemClipText(const TCWRepository& repository, const TReposItem& item);

// What a paste takes: the first of a component, a folder, a report and code that the clipboard
// holds, and the item type it makes; no format when it holds none of them.
struct TReposPasteFormat {
  const char* format = nullptr;
  const char* itemType = nullptr;
};
TReposPasteFormat reposPasteFormat(const TReposClipboardKinds& clip);

// Inserts an element text as an item of `itemType` (with its children) below `parent`
// (nullptr: the top level; a component needs a parent). nullptr when nothing was inserted; on
// a fault the items made before it go again, so that the tree and the repository agree, and
// `error` says what went wrong.
TReposItem* reposInsertItem(TCWRepository& repository, const std::string& text,
                            const std::string& itemType, TReposItem* parent,
                            std::string& error);

// The element text a simulation window puts in kMimeCwComp when one of its components is
// dragged or copied: the component with its sub-components, the subscribed events brought up
// to date first.
std::string simulationComponentText(TCWSimulation& simulation, TDXLComponent* component);

// The class of a component text dropped from a simulation window; false when the text is no
// component.
bool reposDroppedComponentClass(const std::string& text, std::string& compClass);
// Whether a dropped text is a report plan.
bool reposIsReportPlan(const std::string& planXML);
// The repository text of a dropped report plan; "" with `error` set when the plan cannot be
// read.
std::string reposDroppedReportText(const std::string& planXML, std::string& error);
// A component dropped on one of its class gives it its init values; false with `error` set
// when its text cannot be read.
bool reposTakeDroppedValues(TCompItem& comp, const std::string& text, std::string& error);
// The kind of an item dragged from a repository pane: none when the drag lacks the text in
// its kind's format.
TReposNodeKind reposDraggedItemKind(const std::string& itemType, bool holdsItsFormat);
// A component dropped on a component of its class overwrites its values (after asking);
// anywhere else it is inserted.
bool reposDropOverwrites(const TCompItem* target, const std::string& compClass);
// A drop of this pane's own item moves it (the original goes) out of a repository that may be
// changed; out of a read-only standard repository it copies.
bool reposDropRemovesOriginal(bool inserted, bool sameTree, bool sourceWritable);

}  // namespace vdn
