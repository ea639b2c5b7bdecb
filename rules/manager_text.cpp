/*
 * Holds a script as a deque of lines, each paired with its source line number, and supplies the
 * operations the rule parsers use to consume it. PreProcess normalises the raw text once. After
 * that, NextLine takes statements from the front, ReplaceLine pushes an unparsed remainder back to
 * the front, and getSubScript moves a nested block into a second script. The free routines cut a
 * statement at a keyword or at a character outside quotes and brackets, and reset a typed value in
 * place.
 */
#include "rules/manager_text.h"

#include <algorithm>
#include <stdexcept>

#include "core/stdstrng.h"
#include "rules/exprval.h"

namespace vdn {

// Splitting "a\r\nb" gives "a" and "b". A single final LF adds no empty line, because the loop
// ends once start reaches the size, but "a\n\n" gives "a" and "". An empty text gives no lines.
TManagementScript::TManagementScript(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Add(line);
    // When no LF was found, end equals the size, so start passes it and the loop ends.
    start = end + 1;
  }
}

// at throws std::out_of_range for a bad index, including a negative one, which becomes huge when
// cast. iLineNumber answers 0 instead.
const std::string& TManagementScript::Strings(int iLineIndex) const {
  return FLines.at(static_cast<std::size_t>(iLineIndex)).text;
}

int TManagementScript::iLineNumber(int iLineIndex) const {
  if (iLineIndex < 0 || iLineIndex >= Count()) return 0;
  return FLines[static_cast<std::size_t>(iLineIndex)].number;
}

void TManagementScript::Add(std::string_view sLine, int iLine) {
  FLines.push_back({std::string(sLine), iLine});
}

// An index outside the lines is ignored.
void TManagementScript::Delete(int iLineIndex) {
  if (iLineIndex < 0 || iLineIndex >= Count()) return;
  FLines.erase(FLines.begin() + iLineIndex);
}

std::string TManagementScript::Text() const {
  std::string out;
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    if (i > 0) out += '\n';
    out += FLines[i].text;
  }
  return out;
}

// The passes run in this order for two reasons: lines are numbered before any is erased, so
// numbers refer to source lines, and empty lines are gone before joining, so a continuation joins
// the next line that has text.
void TManagementScript::PreProcess() {
  for (std::size_t i = 0; i < FLines.size(); ++i) {
    FLines[i].number = static_cast<int>(i) + 1;
    // A control character (a NUL above all) would cut or hide part of a statement.
    for (const char c : FLines[i].text) {
      const auto u = static_cast<unsigned char>(c);
      // Tab and CR pass; any other code below 0x20 stops the whole script with the 1-based line
      // number.
      if (u < 0x20 && c != '\t' && c != '\r')
        throw RuleScriptError("Error at line " + std::to_string(i + 1) +
                              ": control character " + std::to_string(u) +
                              " in the script text");
    }
    // Comments are cut without regard to quotes, as stored scripts expect.
    const std::size_t bang = FLines[i].text.find('!');
    if (bang != std::string::npos) FLines[i].text.erase(bang);
  }
  // Walking backwards means erasing index i never shifts a line not yet visited.
  for (std::size_t i = FLines.size(); i-- > 0;) {
    stripBlanks(FLines[i].text);
    if (FLines[i].text.empty()) FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::size_t i = 0;
  // After a join, i stays on the same line, so a chain merges: "a,", "b," and "c" become "a, b,
  // c", numbered as the first line. "x _" then "y" gives "x y": only the underscore is removed. A
  // continuation mark on the last line stays as it is.
  while (i + 1 < FLines.size()) {
    std::string& s = FLines[i].text;
    const std::size_t n = s.size();
    if (n > 0 && s[n - 1] == ',') {
      s += ' ';
      s += FLines[i + 1].text;
      FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else if (n >= 2 && s[n - 1] == '_' && (s[n - 2] == ' ' || s[n - 2] == '\t')) {
      s.pop_back();
      s += FLines[i + 1].text;
      FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    } else {
      ++i;
    }
  }
}

std::string TManagementScript::NextLine(std::string_view sKeyword, bool bDeleteLine, int& iLine) {
  std::string result;
  iLine = 0;
  while (!FLines.empty()) {
    // The returned text is a trimmed copy; a line that is kept stays in the script untrimmed.
    result = blanksTrimmed(FLines.front().text);
    if (!result.empty()) break;
    FLines.pop_front();
  }
  if (!FLines.empty()) {
    iLine = FLines.front().number;
    if (bDeleteLine) FLines.pop_front();
  }
  // With a keyword and an empty script, result is "", so the keyword check throws.
  if (!sKeyword.empty()) {
    const std::string key = asciiUpperCase(sKeyword);
    if (asciiUpperCase(result).compare(0, key.size(), key) != 0)
      throw ExpressionError("\"" + blanksTrimmed(sKeyword) + "\" expected and not found");
    // As many characters as sKeyword holds are removed, so "IF" on "if x > 1" leaves " x > 1".
    result.erase(0, sKeyword.size());
  }
  return result;
}

void TManagementScript::ReplaceLine(std::string_view sLine, int iLine) {
  std::string s = blanksTrimmed(sLine);
  // A remainder that is only blanks is dropped rather than left as an empty line.
  if (!s.empty()) FLines.push_front({std::move(s), iLine});
}

void TManagementScript::getSubScript(std::string_view sStartKey, std::string_view sEndKey,
                                     TManagementScript& subScript) {
  subScript.Clear();
  if (FLines.empty()) return;
  // A count of 1 means the block is open before the first line. With a start key, a first line
  // without one is moved alone, since the count stays 0.
  int count = sStartKey.empty() ? 1 : 0;
  std::string text;
  int line = 0;
  bool closed = false;
  do {
    text = NextLine("", true, line);
    // subScript receives each taken line whole, including its keys and any text after the closing
    // key.
    subScript.Add(text, line);
    // Each line is scanned at least once, so that the first line can open the block.
    do {
      if (text.empty()) break;
      // Keys are found case-sensitively, and whichever comes first in the remaining text is
      // consumed. For "{", "}" and the lines "if x {", "a", "} else b", the count goes 1, 1, 0,
      // and "else b" is pushed back.
      const std::size_t ps = sStartKey.empty() ? std::string::npos : text.find(sStartKey);
      const std::size_t pe = sEndKey.empty() ? std::string::npos : text.find(sEndKey);
      if (ps != std::string::npos && (pe == std::string::npos || ps < pe)) {
        text.erase(0, ps + sStartKey.size());
        ++count;
      } else if (pe == std::string::npos) {
        break;
      } else {
        text.erase(0, pe + sEndKey.size());
        --count;
        if (count == 0) closed = true;
      }
    } while (count != 0);
  } while (!FLines.empty() && count != 0);
  // Only the text after a closing key goes back: a block that never closed, or a one-line
  // block without keys, is wholly in subScript and must not run a second time.
  if (closed) ReplaceLine(text, line);
}

// The search runs on an upper-cased copy, so sub must be upper-case, and p is used in the original
// text on the assumption that both have the same length. An empty sub counts as not found. Unlike
// splitAtChar, the rest is not trimmed.
std::string cutAtText(std::string& text, std::string_view sub, bool bDrop) {
  const std::size_t p = asciiUpperCase(text).find(sub);
  if (p == std::string::npos || sub.empty()) {
    std::string head = std::move(text);
    text.clear();
    return head;
  }
  std::string head = text.substr(0, p);
  text.erase(0, bDrop ? p + sub.size() : p);
  return head;
}

// ch is tested before the quote toggles, so ch '\'' finds the first quote, and ch '(' finds the
// first opening bracket. Depths of zero or below count as outside. For "f(a,b),c" and ',' the
// result is 6.
std::size_t findCharOutside(std::string_view text, char ch) {
  bool inQuotes = false;
  int round = 0;
  int square = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ch && !inQuotes && round <= 0 && square <= 0) return i;
    if (c == '\'') {
      inQuotes = !inQuotes;
    } else if (!inQuotes) {
      if (c == '(')
        ++round;
      else if (c == ')')
        --round;
      else if (c == '[')
        ++square;
      else if (c == ']')
        --square;
    }
  }
  return std::string_view::npos;
}

std::string splitAtChar(std::string& text, char ch, bool bDrop) {
  const std::size_t p = findCharOutside(text, ch);
  if (p == std::string::npos) {
    std::string head = std::move(text);
    text.clear();
    return head;
  }
  std::string head = text.substr(0, p);
  text = blanksTrimmed(std::string_view(text).substr(bDrop ? p + 1 : p));
  return head;
}

void clearValue(TTypedValue& value) {
  // Record members are numbered from 1, and a null member is skipped. Nested arrays and records
  // are emptied recursively.
  if (value.isArray()) {
    value.setElementCount(0);
  } else if (value.isRecord()) {
    for (int i = 1; i <= value.memberCount(); ++i)
      if (TTypedValue* field = value.getMember(i)) clearValue(*field);
  } else {
    switch (value.baseType()) {
      case btyNull:
      case btyDefined:
        break;
      case btyChar:
      case btyWChar:
      case btyString:
      case btyWString:
        value.setValue(std::string_view());
        break;
      case btyBool:
        value.setValue(false);
        break;
      default:
        value.setValue(std::int64_t{0});
        break;
    }
  }
}

}  // namespace vdn
