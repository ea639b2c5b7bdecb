/*
 * Window-free helpers of the Manager Script page: word, placeholder and width measures on editor
 * lines, keyword help, tree hints and insert texts, and script text converted between the editor's
 * LF and the library's CR LF. checkScript loads the management library's validateRules for each
 * call and returns a TScriptCheck. leaveNotice, parseNotice and mayLeave turn that result into
 * messages and a leave decision. TScriptTopLines keeps one remembered top line per component. The
 * other functions hold no shared state.
 */
#include "gui/simscriptrules.h"

#include "core/compdescr.h"
#include "core/dxlcomp.h"
#include "core/dxlsim.h"
#include "core/dynlib.h"
#include "core/osinterface.h"
#include "core/stdstrng.h"
#include "gui/comptests.h"
#include "gui/repositem.h"
#include "gui/simrun.h"
#include "rules/codeblock.h"
#include "rules/exprval.h"
#include "standins/manager/managerapi.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vdn {

namespace {

// Holds the same eight keywords as scriptConstructItems. isScriptKeyword matches them ignoring
// case.
constexpr std::array<const char*, 8> kKeywords = {"ON",  "EACH",   "FROM", "IF",
                                                  "FOR", "DEFINE", "SET",  "WHILE"};

// The white space of Unicode, as the editor knows it.
bool isSpace16(char16_t c) {
  // Only single UTF-16 units are tested. placeholderAt rejects any of these between the angle
  // brackets.
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Characters as the editor counts them: one for each code point below U+10000, two above.
int textWidth(std::string_view s) {
  // Counts every byte that is not a UTF-8 continuation byte, and counts one more for a four-byte
  // lead byte. For example "é" (C3 A9) counts 1 and a four-byte character counts 2, matching
  // UTF-16 units.
  int n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if ((c & 0xF8) == 0xF0) ++n;
  }
  return n;
}

std::vector<std::string> eventMembers(const TCompEvent& e) {
  std::vector<std::string> members;
  // Members are indexed from 1 to memberCount inclusive.
  for (int i = 1; i <= e.memberCount(); ++i) members.push_back(e.getMember(i)->name());
  return members;
}

}  // namespace

char32_t asciiFold(char32_t c) { return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c; }

bool isAsciiLetterOrNumber(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

int gutterDigits(int lineCount) {
  if (lineCount < 1) return 0;
  // For example, 9 lines: log10 is 0.95, plus 1 truncates to 1; 10 lines give 2; 250 lines give 3.
  return static_cast<int>(std::trunc(std::log10(static_cast<double>(lineCount)) + 1));
}

int gutterWidth(int lineCount, int digitWidth) {
  const int digits = gutterDigits(lineCount);
  // For example, 250 lines with 7-pixel digits: 12 + 7*3 = 33.
  return digits == 0 ? 0 : 12 + digitWidth * digits;
}

// col is a caret position between units. Searching back from unit col-1 means a caret just after
// '<' counts, and '>' may sit at col, so a caret just before it counts too. For example "x
// <amount> y" with col 5: lt 2, gt 9, and the result is (2, 10). With col 2 no '<' is found.
std::optional<std::pair<int, int>> placeholderAt(std::u16string_view line, int col) {
  if (col <= 0 || col > static_cast<int>(line.size())) return std::nullopt;
  const auto lt = line.rfind(u'<', static_cast<std::size_t>(col - 1));
  if (lt == std::u16string_view::npos) return std::nullopt;
  const auto gt = line.find(u'>', lt + 1);
  if (gt == std::u16string_view::npos || static_cast<int>(gt) < col) return std::nullopt;
  for (std::size_t i = lt + 1; i < gt; ++i)
    if (isSpace16(line[i]) || line[i] == u'<') return std::nullopt;
  return std::make_pair(static_cast<int>(lt), static_cast<int>(gt) + 1);
}

std::u16string scriptWordAt(std::u16string_view line, int col, const TScriptChars& chars) {
  const auto wordChar = [&](char16_t c) { return chars.isLetterOrNumber(c) || c == u'_'; };
  const int size = static_cast<int>(line.size());
  col = std::clamp(col, 0, size);
  // Grows both ways over word characters. In "SET x", col 2 gives "SET", but col 3 (just after the
  // word) gives end 3, so col >= end and the result is empty.
  int start = col, end = col;
  while (start > 0 && wordChar(line[std::size_t(start - 1)])) --start;
  while (end < size && wordChar(line[std::size_t(end)])) ++end;
  if (start == end || col >= end) return {};
  return std::u16string(line.substr(std::size_t(start), std::size_t(end - start)));
}

bool isScriptKeyword(std::string_view word) {
  for (const char* k : kKeywords)
    if (sameTextIgnoringCase(word, k)) return true;
  return false;
}

int keywordHelpContext(std::string_view word) {
  if (!isScriptKeyword(word)) return 0;
  // The word is upper-cased before the construct page is looked up; a non-keyword gives 0.
  return codeBlockHelpContext(pageForConstruct(asciiUpperCase(word)));
}

std::optional<std::string> keywordHelpCaption(const std::string& upperWord) {
  if (!isScriptKeyword(upperWord)) return std::nullopt;
  // For example, "ON" gives "Help for on".
  return "Help for " + asciiLowerCase(upperWord);
}

const std::vector<TConstructItem>& scriptConstructItems() {
  // Built once. The separators after FROM, FOR, SET and WHILE split the menu into groups.
  static const std::vector<TConstructItem> items = {
      {"On...", "ON", false},  {"Each...", "EACH", false},  {"From...", "FROM", true},
      {"If...", "IF", false},  {"For...", "FOR", true},     {"Define...", "DEFINE", false},
      {"Set...", "SET", true}, {"While...", "WHILE", true},
  };
  return items;
}

// Splits at single blanks, so repeated blanks give empty words, which are skipped. A word wider
// than `width` stands alone and is never split. For example, "aa bb cc" with width 5 gives "aa
// bb", then "cc".
std::string wrapAtBlanks(std::string_view text, int width) {
  std::string out, line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
    // Steps past the blank. At the text's end this makes at = size + 1, which ends the loop.
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && textWidth(line) + 1 + textWidth(word) > width) {
      out += (out.empty() ? "" : "\n") + line;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
  return out;
}

std::string qualifiedNodeName(const std::vector<TScriptTreeNode>& path) {
  if (path.size() < 2) return {};
  std::string name = path.back().text;
  // Ancestors from the leaf's parent up to (not with) the top.
  for (std::size_t i = path.size() - 1; i-- > 1;) {
    const std::string& inner = path[i + 1].text;
    if (inner.find('[') != std::string::npos && inner.find(']') != std::string::npos)
      name = path[i].text + name;
    else if (path[i].record)
      name = path[i].text + ":" + name;
    else
      name = path[i].text + "." + name;
  }
  return name + " ";
}

std::string publishedEventText(const std::string& qualifiedName, const std::string& typeText) {
  return "on_event " + qualifiedName + typeText;
}

std::string subscribedEventText(const std::string& qualifiedName,
                                const std::vector<std::string>& members) {
  // An event without members keeps its whole name.
  if (members.empty()) return qualifiedName;
  // For example, "ev " with members a and b builds "ev a= , b= , ", and cutting the last two
  // characters leaves "ev a= , b= ".
  std::string text = qualifiedName;
  for (const std::string& m : members) text += m + "= , ";
  text.resize(text.size() - 2);
  return text;
}

std::string eventHint(const std::string& name, const std::vector<std::string>& members,
                      const std::string& description) {
  std::string hint = name + " (";
  for (std::size_t i = 0; i < members.size(); ++i) hint += (i ? ", " : "") + members[i];
  hint += ")";
  if (!description.empty())
    hint += "\n\n" + wrapAtBlanks(description, std::max(45, textWidth(hint)));
  return hint;
}

std::optional<std::string> propertyHint(const TDXLComponent& owner, const std::string& name) {
  const TCompProperty* p = owner.getPropertyByName(name);
  if (!p || p->sDescr.empty()) return std::nullopt;
  return wrapAtBlanks(p->sDescr, 45);
}

std::optional<std::string> eventNodeHint(const TDXLComponent& owner, const std::string& name) {
  const TCompEvent* e = owner.getEventByName(name);
  if (!e) return std::nullopt;
  return eventHint(name, eventMembers(*e), e->sDescr);
}

std::optional<std::string> eventNodeText(const TDXLComponent* owner, const std::string& name,
                                         const std::string& qualifiedName, bool published) {
  const TCompEvent* e = owner ? owner->getEventByName(name) : nullptr;
  if (!e) return std::nullopt;
  // A published event appends its type text as TExpressionValue renders it; a subscribed one lists
  // its members to fill in.
  if (published) return publishedEventText(qualifiedName, TExpressionValue(*e).getText(-2, 0));
  return subscribedEventText(qualifiedName, eventMembers(*e));
}

// A text TCodeItem rejects by throwing gives nothing. An item with no code lines gives an empty
// string. Lines are joined without a trailing LF.
std::optional<std::string> codeItemText(std::string_view elementText) {
  try {
    const TCodeItem item(elementText, nullptr);
    std::string text;
    bool first = true;
    for (const std::string& l : item.getCode()) {
      text += (first ? "" : "\n") + l;
      first = false;
    }
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// A lone CR and a CR LF pair both become one LF, and a lone LF is kept. For example "a\r\n\tb"
// gives "a\n  b".
std::string constructBlockText(std::string block) {
  std::string out;
  out.reserve(block.size());
  for (std::size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    if (c == '\t') {
      out += "  ";
    } else if (c == '\r') {
      out += '\n';
      if (i + 1 < block.size() && block[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

// Always at least one line: "" gives {""}, and "a\nb\n" gives {"a", "b", ""}.
std::vector<std::string> scriptLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (true) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

std::string scriptForCheck(const std::string& text) {
  std::string script;
  bool first = true;
  for (const std::string& l : scriptLines(text)) {
    // For example, "a\nb" becomes "a\r\nb" with no trailing line end.
    script += (first ? "" : "\r\n") + l;
    first = false;
  }
  return script;
}

bool isScriptComponent(const TDXLComponent* comp) {
  // A null component or one without properties is never shown.
  return comp && comp->getPropertyCount() > 0 && isManagerComponent(comp);
}

bool componentInDocument(const TDXLSimulation& doc, const TDXLComponent* comp) {
  if (!comp) return false;
  // Compares pointers against a fresh list of all the document's components on every call.
  TArrDXLComp all;
  doc.getAllComps(all);
  return std::find(all.begin(), all.end(), comp) != all.end();
}

TPackedDate documentStartDate(const TDXLSimulation& doc) {
  try {
    // A start of 0 and a conversion that throws both give 0.
    if (doc.Start() != 0) return dateTimeToPacked(doc.Start());
  } catch (const std::exception&) {
  }
  return 0;
}

int TScriptTopLines::topOf(const TDXLComponent* comp) const {
  int top = 0;
  // Linear search; 0 for a component never remembered.
  for (const auto& [c, line] : FLines)
    if (c == comp) top = line;
  return top;
}

void TScriptTopLines::remember(const TDXLComponent* comp, int line) {
  // Updates the component's entry in place, or appends one, so each component has at most one
  // entry.
  for (auto& [c, top] : FLines) {
    if (c == comp) {
      top = line;
      return;
    }
  }
  FLines.emplace_back(comp, line);
}

TManagerLog readManagerLog(const TDXLComponent& comp) {
  return {comp.getInitBoolByName("log_set"), comp.getInitStringByName("logfile")};
}

std::string storeManagerLog(TDXLComponent& comp, const TManagerLog& log, const std::string& docFile,
                            const std::string& tempFolder) {
  comp.setInitByName("log_set", log.logSet);
  // The path actually written (writablePath's result) is returned so the caller can show it.
  const std::string file = writablePath(log.logFile, docFile, tempFolder);
  comp.setInitByName("logfile", file);
  return file;
}

std::optional<std::string> logFileAfterSwitch(bool on, const std::string& current,
                                              const std::string& workingPath,
                                              const TDXLComponent* comp) {
  // For example, workingPath "w/" and component "Mgr" give "w/Mgr.log". No separator is added, and
  // a null component names the file "manager".
  if (on && current.empty())
    return defaultLogFile(workingPath, comp ? comp->Name() : std::string("manager"));
  // Switched off, the box is emptied. Switched on over existing text, nothing is returned and the
  // box keeps its text.
  if (!on) return std::string();
  return std::nullopt;
}

bool startManagerLog(TDXLComponent& comp, bool loggingOn, const std::string& workingPath) {
  // Changes the component only when logging is on, it is a script component, it has a "logfile"
  // value and that value is empty.
  if (!loggingOn || !isScriptComponent(&comp) || !comp.getInitByName("logfile") ||
      !comp.getInitStringByName("logfile").empty())
    return false;
  comp.setInitByName("logfile", defaultLogFile(workingPath, comp.Name()));
  return true;
}

TScriptCheck checkScript(const std::string& libraryPath, const std::string& text, TPackedDate start,
                         std::string& message) {
  // The message is cleared first, so a valid script leaves it empty unless the library writes one.
  message.clear();
  if (libraryPath.empty() || !TOSInterface::fileExists(libraryPath)) {
    message = missingLibraryMessage(libraryPath);
    return TScriptCheck::NoLibrary;
  }
  try {
    // The library is opened on each call. A missing library or missing validateRules throws
    // DynLibError, which reports NoLibrary with its text.
    DynLib lib(libraryPath);
    auto validate = lib.function<TValidateRulesFn>("validateRules");
    const std::string script = scriptForCheck(text);
    // 250 bytes for the library, and a last zero it cannot touch.
    std::array<char, 251> buffer{};
    const bool ok = validate(script.c_str(), start, buffer.data(), 250);
    buffer.back() = '\0';
    message = buffer.data();
    return ok ? TScriptCheck::Valid : TScriptCheck::Invalid;
  } catch (const DynLibError& e) {
    message = e.what();
    return TScriptCheck::NoLibrary;
  }
}

std::optional<TScriptNotice> leaveNotice(TScriptCheck check, const std::string& message,
                                         bool warnedBefore) {
  switch (check) {
    case TScriptCheck::Valid:
      return std::nullopt;
    case TScriptCheck::Invalid:
      return TScriptNotice{"error", "Manager script errors: " + message};
    case TScriptCheck::NoLibrary:
      // Without the library nothing can be checked; the user is told once and not held.
      if (warnedBefore) return std::nullopt;
      return TScriptNotice{"warning", "The manager script cannot be checked: " + message};
  }
  return std::nullopt;
}

// Unlike leaveNotice, it always returns a notice, and a missing library is warned every time.
TScriptNotice parseNotice(TScriptCheck check, const std::string& message) {
  switch (check) {
    case TScriptCheck::Valid:
      return {"info", "Basic script parsing succeeded."};
    case TScriptCheck::Invalid:
      return {"error", "Script parsing failed: " + message};
    case TScriptCheck::NoLibrary:
      break;
  }
  return {"warning", "The manager script cannot be checked: " + message};
}

// A missing library does not keep the user on the page; only an invalid script does.
bool mayLeave(TScriptCheck check) { return check != TScriptCheck::Invalid; }

bool checksOnLeftTabSwitch(bool fromShownTab, bool scriptTabsShown, bool componentShown) {
  return fromShownTab && scriptTabsShown && componentShown;
}

std::string missingLibraryMessage(const std::string& path) {
  return "The management library " + path + " is not there";
}

std::string managerTabCaption(bool changed) {
  return changed ? "Manager Script *" : "Manager Script";
}

std::string defaultLogFile(const std::string& workingPath, const std::string& componentName) {
  // Plain concatenation, so workingPath must already end with its separator.
  return workingPath + componentName + ".log";
}

std::string scriptFooterPage(int page, int pageCount) {
  // For example, page 2 of 5 gives "Page 2 of 5".
  return "Page " + std::to_string(page) + " of " + std::to_string(pageCount);
}

std::string scriptPrintTitle(const std::string& docName, const std::string& docFile) {
  return docName + " - file: " + docFile;
}

}  // namespace vdn
