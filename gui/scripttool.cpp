#include "gui/scripttool.h"

#include "core/stdstrng.h"
#include "core/xmlparser.h"

#include <algorithm>
#include <cctype>

namespace vdn {

namespace {

std::string_view trimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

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
  text = trimBlanks(text);
  if (!text.empty() && TScriptTool::isPathText(text)) out.emplace_back(text);
}

// Init data held in CDATA is XML of its own: every element text and attribute value counts.
void examineInitXML(XMLNode node, std::vector<std::string>& out) {
  for (XMLNode c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != XML_NODE_ELEMENT) continue;
    for (XMLAttribute a = c.first_attribute(); a; a = a.next_attribute())
      addIfPath(a.value(), out);
    addIfPath(ownText(c), out);
    examineInitXML(c, out);
  }
}

void visit(XMLNode node, std::vector<std::string>& out) {
  for (XMLNode c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != XML_NODE_ELEMENT) continue;
    const std::string name = asciiLowerCase(c.name());
    if (name == "executable") {
      const std::string lib = c.attribute("name").value();
      if (!lib.empty()) out.push_back(lib);
    } else if (name == "contextfile") {
      const std::string_view text = trimBlanks(ownText(c));
      if (!text.empty()) out.emplace_back(text);
    } else if (name == "initdata") {
      XMLNode cdata;
      for (XMLNode k = c.first_child(); k && !cdata; k = k.next_sibling())
        if (k.type() == XML_NODE_CDATA) cdata = k;
      if (cdata) {
        TXMLParser init(cdata.value());
        if (init.parseOK()) {
          examineInitXML(init.documentNode(), out);
        } else {
          for (std::string& p : TScriptTool::scanInitText(cdata.value()))
            out.push_back(std::move(p));
        }
      }
    } else {
      addIfPath(ownText(c), out);
    }
    visit(c, out);
  }
}

bool isValueOpen(char c) { return c == '>' || c == '"' || c == '\''; }
bool isValueClose(char c) { return c == '<' || c == '"' || c == '\''; }

// Replaces every occurrence of `from` (ignoring ASCII case) that is a whole value: only blanks
// lie between it and the mark that opens and the mark that closes the value.
std::string replaceWholeValues(const std::string& text, const std::string& from,
                               const std::string& to) {
  if (from.empty()) return text;
  const std::string lowerText = asciiLowerCase(text);
  const std::string lowerFrom = asciiLowerCase(from);
  std::string out;
  std::size_t done = 0;
  for (std::size_t at = lowerText.find(lowerFrom); at != std::string::npos;
       at = lowerText.find(lowerFrom, at + 1)) {
    if (at < done) continue;
    std::size_t b = at;
    while (b > 0 && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    std::size_t e = at + from.size();
    while (e < text.size() && (text[e] == ' ' || text[e] == '\t')) ++e;
    if (b == 0 || e >= text.size() || !isValueOpen(text[b - 1]) || !isValueClose(text[e])) continue;
    out.append(text, done, at - done);
    out += to;
    done = at + from.size();
  }
  out.append(text, done, std::string::npos);
  return out;
}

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
  std::vector<std::string> out;
  const std::size_t L = text.size();
  const auto at = [&](std::size_t i) { return text[i - 1]; };
  std::size_t s = 0;
  while (s < L) {
    std::size_t p = std::max<std::size_t>(s, 1);
    while (p < L && at(p) != '\\') ++p;
    if (p >= L) break;  // a backslash in the last position does not count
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
    const std::string_view path = trimBlanks(text.substr(b, e - b - 1));
    if (!path.empty()) out.emplace_back(path);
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
  for (const std::string& path : scriptPaths(script)) {
    const bool known = std::any_of(list.begin(), list.end(), [&](const TPathSubst& e) {
      return sameTextIgnoringCase(e.original, path);
    });
    if (known) continue;
    TPathSubst entry;
    entry.original = path;
    entry.substitute = fileNameOf(path);
    list.push_back(std::move(entry));
    ++added;
  }
  return added;
}

std::string TScriptTool::modifyScriptPaths(std::string_view script, const TPathList& list) const {
  std::vector<const TPathSubst*> order;
  for (const TPathSubst& e : list)
    if (e.doSubstitute && !e.original.empty()) order.push_back(&e);
  std::stable_sort(order.begin(), order.end(), [](const TPathSubst* a, const TPathSubst* b) {
    return a->original.size() > b->original.size();
  });
  std::string text(script);
  for (const TPathSubst* e : order) {
    text = replaceWholeValues(text, e->original, e->substitute);
    // Inside markup the value stands escaped.
    const std::string escaped = escapeXMLBasic(e->original);
    if (escaped != e->original)
      text = replaceWholeValues(text, escaped, escapeXMLBasic(e->substitute));
  }
  return text;
}

}  // namespace vdn
