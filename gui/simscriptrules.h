// What the Manager Script page decides without a window: the gutter's digits, placeholders,
// keywords and their help, the hint and insert texts of the Variables and Events trees, the
// script's lines as stored and as checked, the check's messages and the page's other texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vdn {

class TDXLComponent;

// Digits the gutter shows for a script of lineCount lines: trunc(log10(n) + 1), 0 for none.
int gutterDigits(int lineCount);
// The placeholder written in angle brackets without blanks (e.g. "<amount>") that the caret at
// column `col` of `line` (UTF-16 units, as the editor counts) stands inside: its first and
// one-past-last column.
std::optional<std::pair<int, int>> placeholderAt(std::u16string_view line, int col);
// A construct keyword of the popup (ignoring case): ON, EACH, FROM, IF, FOR, DEFINE, SET, WHILE.
bool isScriptKeyword(std::string_view word);
// Help topic of a keyword (ignoring case): ON 4096, EACH 4352, ... SET 5888; 0 for any other.
int keywordHelpContext(std::string_view word);
// Words of `text` on lines of at most `width` characters, broken at blanks.
std::string wrapAtBlanks(std::string_view text, int width);

// One node on the way from a tree's top (level 0) down to a leaf.
struct TScriptTreeNode {
  std::string text;
  bool record = false;
};
// A leaf's name as the script writes it: each ancestor below the top in front of it, with ":"
// after a record, "." after anything else and nothing before an array element ("[...]"); then a
// blank. Empty for the top node.
std::string qualifiedNodeName(const std::vector<TScriptTreeNode>& path);
// What an event node inserts: "on_event " + name + the event's type text for a published
// event; for a subscribed one the name followed by each member as "a= , b= ".
std::string publishedEventText(const std::string& qualifiedName, const std::string& typeText);
std::string subscribedEventText(const std::string& qualifiedName,
                                const std::vector<std::string>& members);
// An event's hint: its name and members, then its description wrapped at 45 characters or the
// first line's width.
std::string eventHint(const std::string& name, const std::vector<std::string>& members,
                      const std::string& description);

// The code lines of a repository code item's text, joined by line breaks; none when the text
// is no code item.
std::optional<std::string> codeItemText(std::string_view elementText);
// A construct's block as the editor takes it: tabs as two blanks, every line end a LF.
std::string constructBlockText(std::string block);

// The script as its lines (split at LF), and as the management library checks it (CR LF).
std::vector<std::string> scriptLines(const std::string& text);
std::string scriptForCheck(const std::string& text);

// Components whose script the page shows: management components with properties.
bool isScriptComponent(const TDXLComponent* comp);

enum class TScriptCheck { Valid, Invalid, NoLibrary };
// What the page says after a check: its kind ("info", "warning", "error") and text; leaving
// says nothing when the script is valid, and a missing library only when it was not said before.
struct TScriptNotice {
  std::string kind, text;
  bool operator==(const TScriptNotice&) const = default;
};
std::optional<TScriptNotice> leaveNotice(TScriptCheck check, const std::string& message,
                                         bool warnedBefore);
TScriptNotice parseNotice(TScriptCheck check, const std::string& message);
// Whether a page may be left after the check.
bool mayLeave(TScriptCheck check);
std::string missingLibraryMessage(const std::string& path);

std::string managerTabCaption(bool changed);
// The log file a switched-on log starts with: the working folder + the component's name + ".log".
std::string defaultLogFile(const std::string& workingPath, const std::string& componentName);
std::string scriptFooterPage(int page, int pageCount);
std::string scriptPrintTitle(const std::string& docName, const std::string& docFile);

}  // namespace vdn
