// The XML document wrapper every reader of the system goes through, the reader of one value
// element (type, init, field, element) and the two escaping routines of the text writers.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vdn {

// Node, attribute and text handles over a document held by XMLDocument or TXMLParser. They are
// small values (one pointer), cheap to copy, and a default-constructed one stands for "none".
// The method names follow the usual DOM-walker names so a walk reads the same everywhere.
class XMLNode;
class XMLNodeRange;
struct XMLAccess;

// Node kinds, numbered as the document object model numbers them.
enum XMLNodeType : int {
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

// Parse options (combine with |).
inline constexpr unsigned XML_PARSE_MINIMAL = 0x0000;
inline constexpr unsigned XML_PARSE_PI = 0x0001;
inline constexpr unsigned XML_PARSE_COMMENTS = 0x0002;
inline constexpr unsigned XML_PARSE_CDATA = 0x0004;
inline constexpr unsigned XML_PARSE_WS_PCDATA = 0x0008;  // keep white-space-only text nodes
inline constexpr unsigned XML_PARSE_ESCAPES = 0x0010;
inline constexpr unsigned XML_PARSE_EOL = 0x0020;
inline constexpr unsigned XML_PARSE_WCONV_ATTRIBUTE = 0x0040;
inline constexpr unsigned XML_PARSE_DEFAULT =
    XML_PARSE_CDATA | XML_PARSE_ESCAPES | XML_PARSE_WCONV_ATTRIBUTE | XML_PARSE_EOL;

// Output options (combine with |).
inline constexpr unsigned XML_FORMAT_INDENT = 0x01;
inline constexpr unsigned XML_FORMAT_WRITE_BOM = 0x02;
inline constexpr unsigned XML_FORMAT_RAW = 0x04;
inline constexpr unsigned XML_FORMAT_NO_DECLARATION = 0x08;
inline constexpr unsigned XML_FORMAT_NO_ESCAPES = 0x10;
inline constexpr unsigned XML_FORMAT_DEFAULT = XML_FORMAT_INDENT;

enum class XMLEncoding { Auto, UTF8 };

class XMLAttribute {
 public:
  XMLAttribute() = default;

  bool empty() const { return handle_ == nullptr; }
  explicit operator bool() const { return handle_ != nullptr; }
  bool operator==(const XMLAttribute& other) const { return handle_ == other.handle_; }

  // "" for none, never null.
  const char* name() const;
  const char* value() const;
  bool set_value(const char* value);
  bool set_name(const char* name);

  XMLAttribute next_attribute() const;
  XMLAttribute previous_attribute() const;

 private:
  friend struct XMLAccess;
  explicit XMLAttribute(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// The text of an element: its first text or CDATA child.
class XMLText {
 public:
  XMLText() = default;

  bool empty() const;
  explicit operator bool() const { return !empty(); }
  // "" when there is none.
  const char* get() const;
  // Makes a text child when the element has none.
  bool set(const char* text);

 private:
  friend struct XMLAccess;
  explicit XMLText(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;  // the element
};

class XMLNode {
 public:
  XMLNode() = default;

  bool empty() const { return handle_ == nullptr; }
  explicit operator bool() const { return handle_ != nullptr; }
  bool operator==(const XMLNode& other) const { return handle_ == other.handle_; }

  XMLNodeType type() const;
  // "" for none and for nodes without a name or value, never null.
  const char* name() const;
  const char* value() const;
  bool set_name(const char* name);
  bool set_value(const char* value);

  XMLNode parent() const;
  // The document node of the tree this node is in.
  XMLNode root() const;
  XMLNode first_child() const;
  XMLNode last_child() const;
  XMLNode next_sibling() const;
  XMLNode previous_sibling() const;
  // The first child element, or next sibling element, of this exact name.
  XMLNode child(const char* name) const;
  XMLNode next_sibling(const char* name) const;
  XMLNode find_child_by_attribute(const char* name, const char* attr, const char* value) const;
  XMLNode find_child_by_attribute(const char* attr, const char* value) const;
  // Every child; or every child element of this exact name.
  XMLNodeRange children() const;
  XMLNodeRange children(const char* name) const;

  XMLAttribute attribute(const char* name) const;
  XMLAttribute first_attribute() const;
  XMLAttribute last_attribute() const;
  XMLAttribute append_attribute(const char* name);
  bool remove_attribute(const char* name);

  XMLText text() const;
  // The value of the first text child; of the named child element's first text child.
  const char* child_value() const;
  const char* child_value(const char* name) const;

  XMLNode append_child(const char* name);
  XMLNode append_child(XMLNodeType type);
  XMLNode insert_child_before(const char* name, const XMLNode& node);
  // Copies a node (of this document or another) in; moves one of this document.
  XMLNode append_copy(const XMLNode& proto);
  XMLNode insert_copy_before(const XMLNode& proto, const XMLNode& node);
  XMLNode insert_move_before(const XMLNode& moved, const XMLNode& node);
  bool remove_child(const XMLNode& node);

  // Where the node starts in the text it was parsed from; -1 when unknown.
  std::ptrdiff_t offset_debug() const;

  // The node's XML text, appended to out or written to the stream.
  void print(std::string& out, const char* indent = "\t", unsigned flags = XML_FORMAT_DEFAULT,
             unsigned depth = 0) const;
  void print(std::ostream& out, const char* indent = "\t", unsigned flags = XML_FORMAT_DEFAULT,
             unsigned depth = 0) const;

 private:
  friend struct XMLAccess;
  explicit XMLNode(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// The children of a node, all or those elements of one name, for range-for.
class XMLNodeRange {
 public:
  class iterator {
   public:
    using value_type = XMLNode;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(XMLNode node, const char* name) : node_(node), name_(name) {}
    XMLNode operator*() const { return node_; }
    const XMLNode* operator->() const { return &node_; }
    iterator& operator++() {
      node_ = name_ ? node_.next_sibling(name_) : node_.next_sibling();
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const iterator& other) const { return node_ == other.node_; }

   private:
    XMLNode node_;
    const char* name_ = nullptr;
  };

  XMLNodeRange(XMLNode first, const char* name) : first_(first), name_(name) {}
  iterator begin() const { return iterator(first_, name_); }
  iterator end() const { return iterator(XMLNode(), name_); }

 private:
  XMLNode first_;
  const char* name_;
};

// The outcome of XMLDocument's loads: true when the text parsed.
class XMLParseResult {
 public:
  XMLParseResult() = default;
  XMLParseResult(bool ok, std::ptrdiff_t offset, std::string description)
      : ok_(ok), offset_(offset), description_(std::move(description)) {}
  explicit operator bool() const { return ok_; }
  // Where in the text parsing stopped.
  std::ptrdiff_t offset() const { return offset_; }
  // "No error" when it parsed, else what went wrong.
  const std::string& description() const { return description_; }

 private:
  bool ok_ = false;
  std::ptrdiff_t offset_ = 0;
  std::string description_;
};

// An XML document the caller owns. A load replaces what the document held; the handles into the
// old tree are then dead. Nothing more than the parser's own checks is done here (TXMLParser adds
// the well-formedness checks the system's readers need).
class XMLDocument {
 public:
  XMLDocument();
  ~XMLDocument();
  XMLDocument(const XMLDocument&) = delete;
  XMLDocument& operator=(const XMLDocument&) = delete;
  XMLDocument(XMLDocument&&) noexcept;
  XMLDocument& operator=(XMLDocument&&) noexcept;

  // A text up to its first NUL, read as UTF-8.
  XMLParseResult load_string(const char* text, unsigned options = XML_PARSE_DEFAULT);
  // Auto: a byte-order mark or an encoding declaration chooses, plain texts are UTF-8.
  XMLParseResult load_buffer(const void* data, std::size_t size,
                             unsigned options = XML_PARSE_DEFAULT,
                             XMLEncoding encoding = XMLEncoding::Auto);
  XMLParseResult load(std::string_view text, unsigned options = XML_PARSE_DEFAULT) {
    return load_buffer(text.data(), text.size(), options);
  }
  // Drops the tree, leaving an empty document.
  void reset();

  // The document node (none only for a moved-from document).
  XMLNode node() const;
  XMLNode document_element() const;
  XMLNode first_child() const { return node().first_child(); }
  XMLNode child(const char* name) const { return node().child(name); }
  XMLNode append_child(const char* name) { return node().append_child(name); }
  XMLNode append_copy(const XMLNode& proto) { return node().append_copy(proto); }

  // The whole document as text, with an XML declaration unless XML_FORMAT_NO_DECLARATION.
  std::string save(const char* indent = "\t", unsigned flags = XML_FORMAT_DEFAULT) const;

 private:
  friend struct XMLAccess;
  struct Impl;
  std::unique_ptr<Impl> impl_;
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
  std::optional<XMLDocument> doc_;      // owned only for a parsed text
  std::optional<XMLDocument> scratch_;  // holds elements created without a parent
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

// What escapeXML writes as references besides '&', '<' and '>'.
enum class TXMLEscape {
  Basic,      // '"' too; everything else is copied
  Content,    // element content that reads back exactly: every control character but tab and
              // LF; '"' is copied
  Attribute,  // a double-quoted attribute that reads back exactly: '"' and every control
              // character
};
// The escaped text; the apostrophe is always copied. Content and Attribute leave out the
// character 0, which no XML document can hold (an empty text reads back as 0).
std::string escapeXML(std::string_view text, TXMLEscape how);

// Replaces '"', '&', '<' and '>' by their entities; the apostrophe is copied.
inline std::string escapeXMLBasic(std::string_view text) {
  return escapeXML(text, TXMLEscape::Basic);
}
// The same for texts shown in HTML pages: object names, titles and values come from other
// people's files and must show as they stand.
inline std::string htmlEscape(std::string_view text) { return escapeXMLBasic(text); }

// Escapes the characters of `chars` (code points; only those below 256 count) in a UTF-8 text
// and writes every character from U+20AC up as a decimal character reference. An empty set
// means '&', '<', '>' and U+00BA. An '&' that begins a real reference (&amp; &lt; &gt; &quot;
// &apos; or a numeric one naming a valid character) is kept; any other '&' becomes "&amp;".
std::string escapeXMLKeepEntities(std::string_view text, std::u32string_view chars = {});

}  // namespace vdn
