#include "gui/scripttool.h"

#include "core/stdstrng.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

namespace vdn {

namespace {

std::string fileNameOf(std::string_view path) {
  const std::size_t at = path.find_last_of("\\/");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// The element's own text: its text and CDATA children, not those of its child elements.
std::string ownText(XMLNode node) {
  std::string s;
  for (XMLNode c = node.first_child(); c; c = c.next_sibling())
    if (c.type() == XML_NODE_TEXT) s += c.value();
  return s;
}

void addIfPath(std::string_view text, std::vector<std::string>& out) {
  text = blanksTrimmedView(text);
  if (!text.empty() && TScriptTool::isPathText(text)) out.emplace_back(text);
}

void visit(XMLNode node, std::vector<std::string>& out) {
  for (XMLNode c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != XML_NODE_ELEMENT) continue;
    const std::string name = asciiLowerCase(c.name());
    if (name == "executable") {
      const std::string lib = c.attribute("name").value();
      if (!lib.empty()) out.push_back(lib);
    } else if (name == "contextfile") {
      // The trimmed view must not outlive the element's text it points into.
      const std::string own = ownText(c);
      const std::string_view text = blanksTrimmedView(own);
      if (!text.empty()) out.emplace_back(text);
    } else if (name == "initdata") {
      XMLNode cdata;
      for (XMLNode k = c.first_child(); k && !cdata; k = k.next_sibling())
        if (k.type() == XML_NODE_CDATA) cdata = k;
      // Init data, XML or not, is scanned between its tags and quotes: a rule line holding a
      // quoted path gives the path, not the line.
      if (cdata)
        for (std::string& p : TScriptTool::scanInitText(cdata.value())) out.push_back(std::move(p));
    } else {
      addIfPath(ownText(c), out);
    }
    visit(c, out);
  }
}

bool isValueOpen(char c) { return c == '>' || c == '"' || c == '\''; }
bool isValueClose(char c) { return c == '<' || c == '"' || c == '\''; }

}  // namespace

bool TScriptTool::isPathText(std::string_view text) {
  if (text.find('\\') != std::string_view::npos) return true;
  if (text.find('/') == std::string_view::npos) return false;
  if (text.find_first_of("\r\n=<>|*?") != std::string_view::npos) return false;
  for (std::string_view prefix : {"/", "./", "../", "~/"})
    if (text.starts_with(prefix)) return true;
  const std::string_view last = text.substr(text.find_last_of('/') + 1);
  const std::size_t dot = last.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= last.size()) return false;
  const std::string_view ext = last.substr(dot + 1);
  bool letter = false;
  for (char c : ext) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    letter = letter || std::isalpha(static_cast<unsigned char>(c));
  }
  return letter && ext.size() <= 10;
}

std::vector<std::string> TScriptTool::scanInitText(std::string_view text) {
  // Positions count from 1, as the search is described; at(i) is the character at position i.
  // A "/" starts a value as a "\\" does, so that paths of this machine are found too; such a
  // value counts only when it reads as a path.
  std::vector<std::string> out;
  const std::size_t L = text.size();
  const auto at = [&](std::size_t i) { return text[i - 1]; };
  const auto starts = [](char c) { return c == '\\' || c == '/'; };
  std::size_t s = 0;
  while (s < L) {
    std::size_t p = std::max<std::size_t>(s, 1);
    while (p < L && !starts(at(p))) ++p;
    if (p >= L) break;  // a separator in the last position does not count
    std::size_t b = 0;
    for (std::size_t i = p - 1; i > s; --i) {
      if (isValueOpen(at(i))) {
        b = i;
        break;
      }
    }
    if (b == 0) {
      s = p + 3;
      continue;
    }
    std::size_t e = 0;
    for (std::size_t i = p + 1; i < L; ++i) {
      if (isValueClose(at(i))) {
        e = i;
        break;
      }
    }
    if (e == 0) break;  // no closing mark anywhere after this one
    const std::string_view path = blanksTrimmedView(text.substr(b, e - b - 1));
    if (!path.empty() && (at(p) == '\\' || isPathText(path))) out.emplace_back(path);
    s = e + 2;
  }
  return out;
}

std::vector<std::string> TScriptTool::scriptPaths(std::string_view script) {
  TXMLParser parser(script);
  parser.requireParsed("Invalid simulation script");
  std::vector<std::string> out;
  visit(parser.rootNode(), out);
  return out;
}

int TScriptTool::findUniqueScriptPaths(std::string_view script, TPathList& list) const {
  int added = 0;
  // One look-up a path: a script of thousands of components names each file many times.
  std::unordered_set<std::string> known;
  for (const TPathSubst& e : list) known.insert(asciiLowerCase(e.original));
  for (const std::string& path : scriptPaths(script)) {
    if (!known.insert(asciiLowerCase(path)).second) continue;
    TPathSubst entry;
    entry.original = path;
    entry.substitute = fileNameOf(path);
    list.push_back(std::move(entry));
    ++added;
  }
  return added;
}

std::string TScriptTool::modifyScriptPaths(std::string_view script, const TPathList& list) const {
  // Each original, and its escaped form inside markup, by its lower-case text; the first entry
  // of a text wins.
  std::unordered_map<std::string, std::string> replacement;
  std::size_t longest = 0;
  for (const TPathSubst& e : list) {
    if (!e.doSubstitute || e.original.empty()) continue;
    replacement.emplace(asciiLowerCase(e.original), e.substitute);
    const std::string escaped = escapeXMLBasic(e.original);
    if (escaped != e.original)
      replacement.emplace(asciiLowerCase(escaped), escapeXMLBasic(e.substitute));
    longest = std::max({longest, e.original.size(), escaped.size()});
  }
  if (replacement.empty()) return std::string(script);
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // One pass over the text: after each mark that opens a value, the longest whole value (up to
  // a closing mark, blanks aside) that is an original is replaced. The replaced text is not
  // looked at again, so a substitute is never itself replaced.
  std::string out;
  out.reserve(script.size());
  std::size_t done = 0;
  std::string key;
  for (std::size_t i = 0; i < script.size(); ++i) {
    if (!isValueOpen(script[i])) continue;
    std::size_t b = i + 1;
    while (b < script.size() && blank(script[b])) ++b;
    const std::size_t limit = std::min(script.size(), b + longest + 17);  // blanks before the mark
    std::size_t bestEnd = 0;  // end of the replaced value
    const std::string* bestTo = nullptr;
    for (std::size_t k = b + 1; k < limit; ++k) {
      if (!isValueClose(script[k])) continue;
      std::size_t e = k;
      while (e > b && blank(script[e - 1])) --e;
      if (e == b) continue;
      key.assign(asciiLowerCase(script.substr(b, e - b)));
      const auto hit = replacement.find(key);
      if (hit != replacement.end()) {
        bestEnd = e;
        bestTo = &hit->second;
      }
    }
    if (!bestTo) continue;
    out.append(script, done, b - done);
    out += *bestTo;
    done = bestEnd;
    // The closing mark may open the next value.
    while (i + 1 < script.size() && i + 1 < bestEnd) ++i;
  }
  out.append(script, done, std::string::npos);
  return out;
}

}  // namespace vdn
