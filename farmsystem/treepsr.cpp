#include "farmsystem/treepsr.h"

#include "core/sdmlvalue.h"
#include "farmsystem/gobject.h"

#include <utility>
#include <vector>

namespace vdn {

namespace {

bool isRealKind(std::string_view kind) { return kind == "double" || kind == "single"; }

// A real written as "0,5" by a program running under a comma locale reads as 0.5. Only a text
// with one comma and no point is taken so; anything else is left for the value reader to judge.
void mendDecimalCommas(XMLNode init) {
  std::vector<std::pair<XMLNode, bool>> stack{{init, isRealKind(init.attribute("kind").value())}};
  while (!stack.empty()) {
    auto [node, real] = stack.back();
    stack.pop_back();
    for (XMLNode c = node.first_child(); c; c = c.next_sibling()) {
      if (c.type() != XML_NODE_ELEMENT) continue;
      if (std::string_view(c.name()) == "val") {
        if (!real) continue;
        std::string text = TXMLParser::getText(c);
        std::size_t comma = text.find(',');
        if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos &&
            text.find('.') == std::string::npos) {
          text[comma] = '.';
          c.text().set(text.c_str());
        }
      } else {
        XMLAttribute kind = c.attribute("kind");
        stack.emplace_back(c, kind ? isRealKind(kind.value()) : real);
      }
    }
  }
}

}  // namespace

TTreeParser::TTreeParser(std::string_view xml) : TSDMLParser(xml) {}

TTreeParser::TTreeParser(XMLNode domNode) : TSDMLParser(domNode) {}

void TTreeParser::copyInits(TSownfieldObject& gobject, XMLNode aNode) {
  std::string fault;
  for (XMLNode n = aNode.child("init"); n; n = n.next_sibling("init")) {
    mendDecimalCommas(n);
    std::unique_ptr<TSDMLValue> value;
    try {
      value = std::make_unique<TSDMLValue>(*this, n, "");
    } catch (const TypedValueError&) {
      continue;
    }
    if (gobject.copyInit(value->name(), *value)) continue;
    // A stored value the object's own field refuses: the object cannot be trusted as loaded.
    if (TTypedValue* f = gobject.field(value->name()); f && fault.empty()) {
      try {
        TDDMLValue trial(*f);
        trial.setValue(*value);
      } catch (const std::exception& e) {
        fault = e.what();
      }
    }
  }
  if (!fault.empty()) throw FarmSystemError(fault);
}

std::string TTreeParser::getXML(std::string& xml) {
  xml = getNodeCode(currentNode());
  return xml;
}

std::string TTreeParser::firstChildNode() {
  XMLNode n = firstElementChild(rootNode(), "node");
  return getNodeCode(n);
}

std::string TTreeParser::nextSiblingNode() {
  XMLNode cur = currentNode();
  if (cur.empty()) return {};
  XMLNode n = nextElementSibling(cur, "node");
  return getNodeCode(n);
}

std::string TTreeParser::getLibItem(XMLNode domNode) {
  XMLNode saved = currentNode();
  std::string text = getNodeCode(firstElementChild(domNode, "init"));
  setCurrent(saved);
  return text;
}

}  // namespace vdn
