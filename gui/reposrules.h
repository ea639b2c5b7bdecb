// The repository pane's rules without a window: the pop-up menu, drop acceptance, editor lines,
// item kinds, images and pages, what a page shows of an item and takes back from it, the
// management-script template, the Report page and the pane's texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vdn {

class TCompItem;
class TReposItem;
class TTypedValue;

enum class TReposNodeKind { None, StdRoot, CustRoot, Folder, Component, Report, Code };

struct TReposNodeInfo {
  TReposNodeKind kind = TReposNodeKind::None;
  // The node's repository may be changed: the custom one, or the standard one when writable.
  bool writableRepository = false;
  // A component holding (or able to hold) sub-components.
  bool system = false;
  std::string compClass;

  bool isRoot() const {
    return kind == TReposNodeKind::StdRoot || kind == TReposNodeKind::CustRoot;
  }
  bool isItem() const { return kind != TReposNodeKind::None && !isRoot(); }
  // A root itself is never editable.
  bool editable() const { return writableRepository && isItem(); }
};

// What the clipboard holds, as the rules see it.
struct TReposClipboardKinds {
  bool component = false;
  bool folder = false;
  bool report = false;
  bool code = false;
  bool text = false;
};

// The enabled (and visible) state of each command of the tree's pop-up menu.
struct TReposPopupState {
  bool openFileVisible = false;
  bool saveVisible = false;
  bool saveEnabled = false;
  bool cut = false;
  bool copy = false;
  bool paste = false;
  bool pasteAsScriptVisible = false;
  bool rename = false;
  bool del = false;
  bool newFolder = false;
  bool newCode = false;

  bool operator==(const TReposPopupState&) const = default;
};

TReposPopupState reposPopupState(const TReposNodeInfo& node, const TReposClipboardKinds& clip);

// The commands of the tree's pop-up menu in their order: the object name, the caption, the key
// shown (portable text, "" for none) and whether a separator comes first.
struct TReposCommand {
  const char* name;
  const char* caption;
  const char* shortcut;
  bool separatorBefore;
};
const std::vector<TReposCommand>& reposTreeCommands();
// Each command's visible and enabled state for a pop-up state, in the menu's order.
struct TReposCommandState {
  std::string name;
  bool visible = true;
  bool enabled = true;
  bool operator==(const TReposCommandState&) const = default;
};
std::vector<TReposCommandState> reposCommandStates(const TReposPopupState& s);
// The script editor's Cut1, Copy1 and Paste1: cut and copy with a selection, paste with text on
// the clipboard.
std::vector<TReposCommandState> reposScriptCommandStates(bool selection, bool clipboardText);

enum class TReposDragKind { None, SimComponent, SimReport, ReposItem };

struct TReposDragInfo {
  TReposDragKind kind = TReposDragKind::None;
  // For a repository item: its kind; a root cannot be dragged.
  TReposNodeKind itemKind = TReposNodeKind::None;
  // For a simulation component: its class.
  std::string compClass;
  // The drag comes from this window's own tree...
  bool sameTree = false;
  // ... and the target is the dragged node or lies below it.
  bool targetInDragged = false;
};

bool reposAcceptsDrop(const TReposNodeInfo& target, const TReposDragInfo& drag);

// The text of a multi-line editor as its lines: none for an empty text, a final line break
// does not start another line; CR LF and the paragraph separator (U+2029) end lines too.
std::vector<std::string> reposEditorLines(std::string_view text);
// Lines joined with LF, and with the CR LF line ends the repository's files use.
std::string joinLines(const std::vector<std::string>& lines);
std::string joinLinesCRLF(const std::vector<std::string>& lines);

// The kind of a repository item type ("folder", "component", "report", "code"), and the
// clipboard format its text goes in.
TReposNodeKind reposKindOfType(std::string_view itemType);
const char* reposMimeOfType(std::string_view itemType);

// The tree's image of an item: a folder, a management-rule or other component, a report, code.
inline constexpr int kReposImgClosedFolder = 0;
inline constexpr int kReposImgOpenFolder = 1;
inline constexpr int kReposImgManager = 5;
inline constexpr int kReposImgComponent = 7;
inline constexpr int kReposImgReport = 8;
inline constexpr int kReposImgCode = 9;
inline constexpr int kReposImgRoot = 10;
int reposItemImage(TReposNodeKind kind, bool managerComponent);

// The page an item shows on.
enum class TReposPage { repository, report, notes, script, properties };
TReposPage reposPageFor(TReposNodeKind kind, bool managerComponent);

// An item's kind and image; a component of the management-rule library is a manager.
TReposNodeKind reposKindOfItem(const TReposItem* item);
bool reposIsManagerItem(const TReposItem* item);
int reposImageOfItem(const TReposItem* item);
// What the rules know of a node below a root (custom or standard) whose repository may or may
// not be changed: nullptr for the root itself; `hasChildren` makes a component a system.
TReposNodeInfo reposNodeInfo(bool custom, bool writable, const TReposItem* item,
                             bool hasChildren);
// The item is `ancestor` or lies below it.
bool reposItemWithin(const TReposItem* item, const TReposItem* ancestor);

// What the pages show of an item: the page (repository for an item of no known class), its
// text (the notes, the code or script, the native init text or the Report page), read-only
// below a locked repository; a component without native init text shows its values in the
// init tree, an outputs component's identity values fixed there.
struct TReposPageContent {
  TReposPage page = TReposPage::repository;
  std::string text;
  bool readOnly = false;
  bool initText = false;
  bool outputComp = false;
};
TReposPageContent reposPageContent(const TReposItem& item, bool locked);
// The page whose editor an item's edits are taken back from (as reposPageContent's page).
TReposPage reposEditedPage(const TReposItem& item);
// Writes an edited page text back into the item: a folder's notes, a code fragment's code, a
// management component's script, another component's native init text (CR LF line ends).
void reposTakeEditedText(TReposItem& item, std::string_view text);
// An item's caption as edited in the tree; false when it was the same.
bool reposRenameItem(TReposItem& item, const std::string& caption);

// Whether a repository may be changed: the custom one when it was read whole, the standard one
// when it is writable too.
bool reposWritable(bool custom, bool loadFailed, bool stdWritable);

// An outputs component's identity values are never edited in place in the repository.
bool isFixedOutputValue(std::string_view name);
// Whether an init value of a repository component may be edited: never below a read-only
// repository, and an outputs component's identity values (at the top) never.
bool reposInitEditable(bool locked, bool outputComp, bool topLevel, std::string_view name);
// An outputs component's database folder ("dbname" at the top) is chosen, never typed.
bool reposInitChoosesFolder(bool outputComp, bool topLevel, std::string_view name);
// Gives an init value the text chosen; false with `error` set when the value refused it.
bool reposSetInitValue(TTypedValue& value, const std::string& text, std::string& error);

// The texts the pane says and asks.
std::string reposLoadFailedMessage(const std::string& path, const std::string& error);
std::string reposSaveQuestion(bool standard);
std::string reposDeleteQuestion(const std::string& caption);
std::string reposOverwriteQuestion(const std::string& caption);
std::string reposDeleteFailedMessage(const std::string& caption);
// The repository text of a report plan dropped from a simulation window.
std::string reposReportText(const std::string& planName, const std::string& planXML);

// The management-rule component that "Paste as Management script" inserts.
std::string managementScriptTemplate();

// The Report page of a plan: the fixed page head, the plan's HTML description, the page end.
std::string reportPageHtml(const std::string& planHtml);

// Management-rule and output components are known by their library's file name.
bool isManagerLibrary(const std::string& executable);
bool isOutputLibrary(const std::string& executable);

// The script lines of a management-rule component ("rules"), and writing them back (false
// when the component has no "rules" array).
std::vector<std::string> managerScriptLines(const TCompItem& comp);
bool setManagerScriptLines(TCompItem& comp, const std::vector<std::string>& lines);

}  // namespace vdn
