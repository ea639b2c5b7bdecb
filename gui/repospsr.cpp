/*
 * Walks the top element's children one item at a time. FCurrent remembers the last item returned,
 * so nextSiblingItem carries on after it and firstChildItem starts over. Children that are not
 * item elements, such as text, comments or other elements, are skipped.
 */
#include "gui/repospsr.h"

namespace vdn {

namespace {

constexpr std::string_view kItemElements[] = {"component", "system", "folder", "report", "code"};

bool isItemElement(XMLNode node) {
  if (TXMLParser::getNodeType(node) != XML_NODE_ELEMENT) return false;
  for (std::string_view name : kItemElements)
    if (node.name() == name) return true;
  return false;
}

}  // namespace

TRepositoryParser::TRepositoryParser(std::string_view xml, std::string_view what)
    : TXMLParser(xml) {
  // A text that does not parse fails with "Invalid " and the reader's kind, for example "Invalid
  // code fragment".
  requireParsed(std::string("Invalid ") + std::string(what));
  readName();
}

TRepositoryParser::~TRepositoryParser() = default;

void TRepositoryParser::readName() { FName = getAttrValue(rootNode(), "name"); }

std::string TRepositoryParser::itemFrom(XMLNode node, std::string& itemType) {
  while (node && !isItemElement(node)) node = node.next_sibling();
  FCurrent = node;
  if (!node) {
    itemType.clear();
    return {};
  }
  // A "system" element is reported as a component; every other item element keeps its own name as
  // its kind.
  itemType = node.name() == std::string_view("system") ? "component" : node.name();
  return getNodeCode(node);
}

std::string TRepositoryParser::firstChildItem(std::string& itemType) {
  return itemFrom(rootNode().first_child(), itemType);
}

std::string TRepositoryParser::nextSiblingItem(std::string& itemType) {
  // Before firstChildItem, and after the last item, FCurrent is empty, so the walk yields nothing.
  if (!FCurrent) {
    itemType.clear();
    return {};
  }
  return itemFrom(FCurrent.next_sibling(), itemType);
}

std::string TRepositoryParser::getXML() const { return getNodeCode(rootNode()); }

std::vector<std::string>& TRepositoryParser::linesOf(std::string_view block,
                                                     std::vector<std::string>& lines) {
  XMLNode b = firstElementChild(rootNode(), block);
  // Lines are appended, so any lines already in the vector are kept ahead of them.
  for (XMLNode l = firstElementChild(b, "line"); l; l = nextElementSibling(l, "line"))
    lines.push_back(getText(l));
  return lines;
}

}  // namespace vdn
