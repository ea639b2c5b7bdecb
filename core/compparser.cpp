/*
 * Reads one component or system element into fields. Each constructor leaves the text unchanged
 * but checks that it parsed, then calls readComponent, which takes the element's own attributes
 * and children and ends by calling initData. initData picks the init text and parses it with a
 * second parser, InitParser, whose "init" children are kept in FInits for initNode and initText.
 * The no-argument child walks start from rootNode or currentNode, so they share the wrapper's
 * position. TSimulationParser runs the same reading over a whole document and then takes the
 * version from "sdmlversion".
 */
#include "core/compparser.h"
#include "core/stdstrng.h"

#include <algorithm>
#include <cctype>

namespace vdn {

namespace {

// Only direct children are searched. Each caller passes the result straight to getAttrValue or
// getText, even when no such child exists.
XMLNode firstNamedChild(XMLNode node, std::string_view name) {
  for (XMLNode c = node.first_child(); c; c = c.next_sibling()) {
    if (TXMLParser::isElement(c, name)) {
      return c;
    }
  }
  return {};
}

// This decides which form the init data takes: script text held in CDATA, or native XML.
bool hasCDATAChild(XMLNode node) {
  for (XMLNode c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == XML_NODE_CDATA) {
      return true;
    }
  }
  return false;
}

std::string quotedName(std::string_view name) { return "\"" + std::string(name) + "\""; }

}  // namespace

TCompParser::TCompParser(std::string_view xml, std::string_view source)
    : TCompParser(xml, source, "component element") {}

TCompParser::TCompParser(std::string_view xml, std::string_view source, std::string_view what)
    : TXMLParser(xml) {
  checkParsed(what, source);
  readComponent();
}

TCompParser::TCompParser(XMLNode domNode) : TXMLParser(domNode) { readComponent(); }

TCompParser::~TCompParser() = default;

void TCompParser::checkParsed(std::string_view what, std::string_view source) const {
  if (!parseOK()) {
    std::string msg = "Invalid " + std::string(what);
    if (!source.empty()) {
      msg += " " + std::string(source);
    }
    throw XMLError(msg + ": " + parseError());
  }
}

bool TCompParser::isCompElement(XMLNode node) {
  return isElement(node, componentElement) || isElement(node, systemElement);
}

std::string TCompParser::getCompName(XMLNode compNode) { return getAttrValue(compNode, "name"); }

std::string TCompParser::getCompClass(XMLNode compNode) {
  return isCompElement(compNode) ? getAttrValue(compNode, "class") : std::string();
}

std::string TCompParser::getCompReplaces(XMLNode compNode) {
  return isCompElement(compNode) ? getAttrValue(compNode, "replaces") : std::string();
}

// The value is lowercased and must then equal "t" exactly. "T" gives true, but "true" or "yes"
// give false.
bool TCompParser::getCompActive(XMLNode compNode) {
  return asciiLowerCase(getAttrValue(compNode, "active")) == "t";
}

std::string TCompParser::getCompExecutable(XMLNode compNode) {
  // Kept as written: the library resolver accepts "\" and "/" and Linux paths stay whole.
  return getAttrValue(firstNamedChild(compNode, "executable"), "name");
}

std::string TCompParser::getCompVersion(XMLNode compNode) {
  return getAttrValue(firstNamedChild(compNode, "executable"), "version");
}

// FIsSystem depends on direct component children, not on the element's name. A "system" element
// with no child components reads as not a system.
void TCompParser::readComponent() {
  XMLNode top = rootNode();
  FName = getCompName(top);
  FReplaces = getCompReplaces(top);
  FClass = getCompClass(top);
  FIsActive = getCompActive(top);
  FExecutable = getCompExecutable(top);
  FVersion = getCompVersion(top);
  FLocation = getText(firstNamedChild(top, "location"));
  FWrapper = getText(firstNamedChild(top, "componentinterface"));
  FCompCount = 0;
  for (XMLNode c = top.first_child(); c; c = c.next_sibling()) {
    if (isCompElement(c)) {
      ++FCompCount;
    }
  }
  FIsSystem = FCompCount > 0;
  initData();
}

// All init state is cleared first, so a repeated call does not keep old results. InitParser and
// FInits are cleared together because FInits holds nodes of InitParser's document.
std::string TCompParser::initData() {
  XMLNode top = rootNode();
  FInitText.clear();
  FSeqEventNode = XMLNode();
  FIsOstra = false;
  InitParser.reset();
  FInits.clear();

  XMLNode initdata = firstNamedChild(top, "initdata");
  bool inCDATA = !initdata.empty() && hasCDATAChild(initdata);
  if (inCDATA) {
    FInitText = getCDATA(initdata);
  } else {
    // "sequenced_events" is looked for only when the init data is not CDATA.
    XMLNode init = firstNamedChild(top, "init");
    if (getAttrValue(init, "name") == "sequenced_events") {
      FSeqEventNode = init;
    }
    if (!initdata.empty()) {
      FInitText = getNodeCode(initdata);
      FIsOstra = true;
      if (asciiLowerCase(FClass) == "asmanager") {
        // The serialiser writes tabs only inside text, never inside tags, so dropping them
        // cannot join two attributes.
        std::erase(FInitText, '\t');
      }
    }
  }

  if (!FInitText.empty()) {
    InitParser = std::make_unique<TXMLParser>(FInitText);
    // An error is raised only for CDATA text that starts with "<initsection". Any other text that
    // fails to parse is still kept as FInitText.
    if (!InitParser->parseOK() && inCDATA &&
        blanksTrimmedView(FInitText).starts_with("<initsection")) {
      // An init section that is not XML would read as a component without init values.
      throw XMLError("Invalid init data of component " + quotedName(FName) + ": " +
                     InitParser->parseError());
    }
    XMLNode root = InitParser->rootNode();
    for (XMLNode c = root.first_child(); c; c = c.next_sibling()) {
      if (isElement(c, "init")) {
        FInits.push_back(c);
      }
    }
  }
  return FInitText;
}

int TCompParser::initCount() const { return static_cast<int>(FInits.size()); }

// Indexes are 1-based and values below 1 are taken as 1. With 3 inits, index 0 gives FInits[0],
// index 3 gives FInits[2], and index 4 gives an empty node.
XMLNode TCompParser::initNode(int initIndex) const {
  if (FInits.empty() || initIndex > static_cast<int>(FInits.size())) {
    return {};
  }
  return FInits[static_cast<size_t>(std::max(initIndex, 1) - 1)];
}

std::string TCompParser::initText(int initIndex) const { return getNodeCode(initNode(initIndex)); }

XMLNode TCompParser::firstChildCompNode() { return firstChildCompNode(rootNode()); }

// Non-component siblings, such as "initdata" or "executable", are skipped until a component or
// system element is found.
XMLNode TCompParser::firstChildCompNode(XMLNode domNode) {
  XMLNode node = firstChild(domNode);
  while (!node.empty() && !isCompElement(node)) {
    node = nextSibling(node);
  }
  return node;
}

XMLNode TCompParser::nextSiblingCompNode() { return nextSiblingCompNode(currentNode()); }

XMLNode TCompParser::nextSiblingCompNode(XMLNode domNode) {
  XMLNode node = nextSibling(domNode);
  while (!node.empty() && !isCompElement(node)) {
    node = nextSibling(node);
  }
  return node;
}

std::string TCompParser::firstChildComp() { return getNodeCode(firstChildCompNode()); }

std::string TCompParser::nextSiblingComp() { return getNodeCode(nextSiblingCompNode()); }

std::string TCompParser::getXML() const { return getNodeCode(rootNode()); }

// The text is written into xml and also returned.
std::string TCompParser::getXML(std::string& xml) const {
  xml = getXML();
  return xml;
}

// The version read from the executable's "version" attribute is replaced only when a "sdmlversion"
// child exists.
TSimulationParser::TSimulationParser(std::string_view xml, std::string_view source)
    : TCompParser(xml, source, "simulation document") {
  XMLNode version = rootNode().child("sdmlversion");
  if (!version.empty()) {
    FVersion = getText(version);
  }
}

}  // namespace vdn
