#include "gui/simscriptrules.h"

#include "core/dxlcomp.h"
#include "core/stdstrng.h"
#include "gui/comptests.h"
#include "gui/repositem.h"
#include "rules/codeblock.h"

#include <array>
#include <cmath>

namespace vdn {

namespace {

constexpr std::array<const char*, 8> kKeywords = {"ON",  "EACH",   "FROM", "IF",
                                                  "FOR", "DEFINE", "SET",  "WHILE"};

// The white space of Unicode, as the editor knows it.
bool isSpace16(char16_t c) {
  return (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Characters as the editor counts them: one for each code point below U+10000, two above.
int textWidth(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++n;
    if ((c & 0xF8) == 0xF0) ++n;
  }
  return n;
}

}  // namespace

int gutterDigits(int lineCount) {
  if (lineCount < 1) return 0;
  return static_cast<int>(std::trunc(std::log10(static_cast<double>(lineCount)) + 1));
}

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

bool isScriptKeyword(std::string_view word) {
  for (const char* k : kKeywords)
    if (sameTextIgnoringCase(word, k)) return true;
  return false;
}

int keywordHelpContext(std::string_view word) {
  if (!isScriptKeyword(word)) return 0;
  return codeBlockHelpContext(pageForConstruct(asciiUpperCase(word)));
}

std::string wrapAtBlanks(std::string_view text, int width) {
  std::string out, line;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string_view word = text.substr(at, end - at);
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
    script += (first ? "" : "\r\n") + l;
    first = false;
  }
  return script;
}

bool isScriptComponent(const TDXLComponent* comp) {
  return comp && comp->getPropertyCount() > 0 && isManagerComponent(comp);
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

bool mayLeave(TScriptCheck check) { return check != TScriptCheck::Invalid; }

std::string missingLibraryMessage(const std::string& path) {
  return "The management library " + path + " is not there";
}

std::string managerTabCaption(bool changed) {
  return changed ? "Manager Script *" : "Manager Script";
}

std::string defaultLogFile(const std::string& workingPath, const std::string& componentName) {
  return workingPath + componentName + ".log";
}

std::string scriptFooterPage(int page, int pageCount) {
  return "Page " + std::to_string(page) + " of " + std::to_string(pageCount);
}

std::string scriptPrintTitle(const std::string& docName, const std::string& docFile) {
  return docName + " - file: " + docFile;
}

}  // namespace vdn
