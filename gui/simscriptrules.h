// What the Manager Script page decides without a window: the gutter's digits, placeholders,
// words, keywords and their help, the popup's constructs, the hint and insert texts of the
// Variables and Events trees, the script's lines as stored and as checked, the check itself and
// its messages, the log switches as the component keeps them and the page's other texts.
#pragma once

#include "core/stddate.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vdn {

class TDXLComponent;
class TDXLSimulation;

char32_t asciiFold(char32_t c);
bool isAsciiLetterOrNumber(char32_t c);
// What letters are, for the words of the script and whole-word search: the editor gives its
// own (Unicode) classes; the defaults know ASCII only.
struct TScriptChars {
  // The character folded for a comparison that ignores case.
  char32_t (*fold)(char32_t) = asciiFold;
  bool (*isLetterOrNumber)(char32_t) = isAsciiLetterOrNumber;
};

// Digits the gutter shows for a script of lineCount lines: trunc(log10(n) + 1), 0 for none.
int gutterDigits(int lineCount);
// The gutter's width in pixels: 12 + the width of the digits; 0 for no lines.
int gutterWidth(int lineCount, int digitWidth);
// The placeholder written in angle brackets without blanks (e.g. "<amount>") that the caret at
// column `col` of `line` (UTF-16 units, as the editor counts) stands inside: its first and
// one-past-last column.
std::optional<std::pair<int, int>> placeholderAt(std::u16string_view line, int col);
// The word (letters, digits and "_") the caret at `col` stands in or before; empty when it
// stands after its end.
std::u16string scriptWordAt(std::u16string_view line, int col, const TScriptChars& chars = {});
// A construct keyword of the popup (ignoring case): ON, EACH, FROM, IF, FOR, DEFINE, SET, WHILE.
bool isScriptKeyword(std::string_view word);
// Help topic of a keyword (ignoring case): ON 4096, EACH 4352, ... SET 5888; 0 for any other.
int keywordHelpContext(std::string_view word);
// The popup's first item for the word at the caret (upper-cased): "Help for on" for a keyword,
// nothing (the constructs show instead) for any other word.
std::optional<std::string> keywordHelpCaption(const std::string& upperWord);
// The construct items of the popup in their order: caption, the keyword it asks for, and
// whether a separator follows it.
struct TConstructItem {
  const char* caption;
  const char* keyword;
  bool separatorAfter;
};
const std::vector<TConstructItem>& scriptConstructItems();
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

// The hint of a value node of the Variables tree: the description of the owner's property of
// that name wrapped at 45 characters; nothing without one.
std::optional<std::string> propertyHint(const TDXLComponent& owner, const std::string& name);
// The hint of an event node of the Events tree (eventHint); nothing when the owner has no such
// event.
std::optional<std::string> eventNodeHint(const TDXLComponent& owner, const std::string& name);
// What an event node inserts (publishedEventText or subscribedEventText); nothing when the
// owner has no such event, and the node's name is inserted instead.
std::optional<std::string> eventNodeText(const TDXLComponent* owner, const std::string& name,
                                         const std::string& qualifiedName, bool published);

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
// Whether `comp` is (still) one of the document's components.
bool componentInDocument(const TDXLSimulation& doc, const TDXLComponent* comp);
// The date the script is checked against: the document's start, 0 when it has none.
TPackedDate documentStartDate(const TDXLSimulation& doc);

// The first line each component's script showed at the top, for showing it there again.
class TScriptTopLines {
 public:
  int topOf(const TDXLComponent* comp) const;
  void remember(const TDXLComponent* comp, int line);

 private:
  std::vector<std::pair<const TDXLComponent*, int>> FLines;
};

// The log switches as the management component keeps them: "log_set" and "logfile".
struct TManagerLog {
  bool logSet = false;
  std::string logFile;
  bool operator==(const TManagerLog&) const = default;
};
TManagerLog readManagerLog(const TDXLComponent& comp);
// Writes the switches, the log file made writable beside the document (writablePath, with
// `tempFolder` for a folder that cannot be written); the log file as written.
std::string storeManagerLog(TDXLComponent& comp, const TManagerLog& log, const std::string& docFile,
                            const std::string& tempFolder);
// The log box's text after "Log Manager output" is switched: on, an empty box gets
// defaultLogFile (named after the component, "manager" without one); off, it is emptied;
// nothing when it stays as it is.
std::optional<std::string> logFileAfterSwitch(bool on, const std::string& current,
                                              const std::string& workingPath,
                                              const TDXLComponent* comp);

// A management component just added to a document logs its output to defaultLogFile when the
// user last switched manager logging on; false (nothing changed) for any other component or
// one that names its log file already.
bool startManagerLog(TDXLComponent& comp, bool loggingOn, const std::string& workingPath);

enum class TScriptCheck { Valid, Invalid, NoLibrary };
// Checks the editor's text with the management library at `libraryPath` ("validateRules") for
// a run starting on `start`: its message (at most 250 bytes) for an invalid script, why it
// could not be checked for NoLibrary.
TScriptCheck checkScript(const std::string& libraryPath, const std::string& text, TPackedDate start,
                         std::string& message);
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
// Whether switching the window's left tabs checks the script: only from a tab that was shown,
// while the script's trees are shown and a component's script is on the page.
bool checksOnLeftTabSwitch(bool fromShownTab, bool scriptTabsShown, bool componentShown);
std::string missingLibraryMessage(const std::string& path);

std::string managerTabCaption(bool changed);
// The log file a switched-on log starts with: the working folder + the component's name + ".log".
std::string defaultLogFile(const std::string& workingPath, const std::string& componentName);
std::string scriptFooterPage(int page, int pageCount);
std::string scriptPrintTitle(const std::string& docName, const std::string& docFile);

}  // namespace vdn
