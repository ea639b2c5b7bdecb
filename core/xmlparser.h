// The XML document wrapper every reader of the system goes through, the reader of one value
// element (type, init, field, element) and the two escaping routines of the text writers.
#pragma once

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vdn {

// A node handle; a default-constructed (null) handle stands for "none".
using XMLNode = pugi::xml_node;

// Node type numbers as the document object model numbers them.
enum : int {
  XML_NODE_NONE = 0,
  XML_NODE_ELEMENT = 1,
  XML_NODE_TEXT = 3,
  XML_NODE_CDATA = 4,
  XML_NODE_ENTITY_REFERENCE = 5,
  XML_NODE_PROCESSING_INSTRUCTION = 7,
  XML_NODE_COMMENT = 8,
  XML_NODE_DOCUMENT = 9,
  XML_NODE_DOCTYPE = 10,
};

// Raised by readers that must not go on with a document that did not parse.
class XMLError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TXMLParser {
 public:
  // Parses a text into a document the wrapper owns, white space kept. A text that does not parse
  // leaves rootNode() none; parseOK()/parseError() tell why and where. No DTD is processed and no
  // entity other than the predefined ones and character references is ever expanded.
  explicit TXMLParser(std::string_view xml);
  // Wraps a node of a document that is already parsed; nothing is copied, and that document
  // must outlive this wrapper.
  explicit TXMLParser(XMLNode domNode);
  virtual ~TXMLParser();

  TXMLParser(const TXMLParser&) = delete;
  TXMLParser& operator=(const TXMLParser&) = delete;
  TXMLParser(TXMLParser&&) noexcept;
  TXMLParser& operator=(TXMLParser&&) noexcept;

  // True when the wrapper has a top element (always, for a wrapper made from a non-null node).
  bool parseOK() const { return !topElement_.empty(); }
  // "" when the text parsed; otherwise e.g. "XML parse error at line 3, column 7: ...".
  const std::string& parseError() const { return parseError_; }
  // Raises XMLError("<what>: <parseError>") when there is no top element.
  void requireParsed(std::string_view what) const;

  XMLNode rootNode() const { return topElement_; }
  void setTopNode(XMLNode anode) { topElement_ = anode; }
  XMLNode currentNode() const { return currNode_; }
  // The document node the top element belongs to (none when there is no document).
  XMLNode documentNode() const;

  // The single child-and-sibling walk: each of these moves the current node to its result.
  XMLNode firstChild(XMLNode domNode);
  // None when domNode is none or is the top element, so a walk never leaves the top element.
  XMLNode nextSibling(XMLNode domNode);
  // Element names compare exactly, case included.
  XMLNode firstElementChild(XMLNode rootNode, std::string_view elementName);
  XMLNode nextElementSibling(XMLNode startNode, std::string_view elementName);

  // An element node whose name equals elementName exactly.
  static bool isElement(XMLNode node, std::string_view elementName);

  static int getNodeType(XMLNode domNode);
  // "#text", "#cdata-section", "#comment", "#document" for the nodes without a tag name.
  static std::string getNodeName(XMLNode domNode);
  static std::string getNodeName(XMLNode domNode, std::string& nameValue);
  static std::string getNodeValue(XMLNode domNode);

  static std::string getAttrValue(XMLNode domNode, std::string_view attr);
  static std::string getAttrValue(XMLNode domNode, std::string_view attr, std::string& attrValue);
  static void setAttrValue(XMLNode domNode, std::string_view attr, std::string_view attrValue);

  // The element's leading text: its text children up to the first child of another kind.
  static std::string getText(XMLNode domNode);
  static std::string getText(XMLNode domNode, std::string& text);
  // Sets the text of the element's first child (a new text node when it has none); nothing when
  // the first child is not text. The text is stored unescaped and escaped when written out.
  static void setText(XMLNode domNode, std::string_view text);
  // The value of the first CDATA-section child.
  static std::string getCDATA(XMLNode domNode);
  static std::string getCDATA(XMLNode domNode, std::string& cdata);

  // The node's XML text with its own tags, as it stands in the document (no indenting added).
  static std::string getNodeCode(XMLNode anode);
  // The XML text of every child, joined in order.
  static std::string InnerXML(XMLNode domNode);

  // A new element appended to parentNode; with no parent the element is kept apart, in a
  // scratch document of this wrapper, until replaceChild() puts a copy of it in place.
  XMLNode createElement(XMLNode parentNode, std::string_view name);
  static XMLNode createTextNode(XMLNode domNode);
  // Puts newNode in the place of oldNode and removes oldNode. A node of another document is
  // copied in. Returns the node now in the tree (a removed node has no handle left to return);
  // none when oldNode is not a child of parentNode.
  static XMLNode replaceChild(XMLNode parentNode, XMLNode newNode, XMLNode oldNode);
  static bool removeChild(XMLNode parentNode, XMLNode oldNode);
  static void setNodeValue(XMLNode domNode, std::string_view value);

 protected:
  void setCurrent(XMLNode node) { currNode_ = node; }

 private:
  std::unique_ptr<pugi::xml_document> doc_;      // owned only for a parsed text
  std::unique_ptr<pugi::xml_document> scratch_;  // holds elements created without a parent
  XMLNode topElement_;
  XMLNode currNode_;
  std::string parseError_;
};

// The reader of one value element: attributes name, unit, kind, array and count, and its
// "field" and "element" members.
class TSDMLParser : public TXMLParser {
 public:
  explicit TSDMLParser(std::string_view xml);
  explicit TSDMLParser(XMLNode domNode);

  // Reads the top element's attributes into the description; never raises.
  void getDescription();

  const std::string& Name() const { return name_; }
  const std::string& Units() const { return unit_; }
  const std::string& Kind() const { return kind_; }
  bool IsScalar() const { return isScalar_; }
  bool IsRecord() const { return isRecord_; }
  bool IsArray() const { return isArray_; }
  int ArrayCount() const { return arrayCount_; }

  // The first "field" or "element" child of startNode.
  XMLNode firstMember(XMLNode startNode);
  // The text form works on the top element: the member's XML text, also stored in sSDML.
  std::string firstMember(std::string& sSDML);
  // The next "field" or "element" sibling after startNode.
  XMLNode nextMember(XMLNode startNode);
  // After the current node.
  std::string nextMember(std::string& sSDML);

 private:
  std::string name_;
  std::string unit_;
  std::string kind_;
  bool isScalar_ = false;
  bool isArray_ = false;
  bool isRecord_ = false;
  int arrayCount_ = 0;
};

// A text to put inside one CDATA section: each "]]>" is split across two sections, so the
// section never ends early and a reader gets the text back whole.
std::string cdataSafe(std::string_view text);

// Replaces '"', '&', '<' and '>' by their entities; the apostrophe is copied.
std::string escapeXMLBasic(std::string_view text);
// The same for texts shown in HTML pages: object names, titles and values come from other
// people's files and must show as they stand.
inline std::string htmlEscape(std::string_view text) { return escapeXMLBasic(text); }

// Escapes the characters of `chars` (code points; only those below 256 count) in a UTF-8 text
// and writes every character from U+20AC up as a decimal character reference. An empty set
// means '&', '<', '>' and U+00BA. An '&' that begins a real reference (&amp; &lt; &gt; &quot;
// &apos; or a numeric one naming a valid character) is kept; any other '&' becomes "&amp;".
std::string escapeXMLKeepEntities(std::string_view text, std::u32string_view chars = {});

}  // namespace vdn
