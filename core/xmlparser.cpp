/*
 * Wraps pugixml behind the project's own node, attribute, text and document handles. On top of
 * them it builds a DOM-style reader (TXMLParser), an SDML type reader (TSDMLParser) and text
 * escaping helpers. The handles are bit copies of pugixml's pointer-sized handles, converted
 * through XMLAccess. Parsing text goes through pugixml first and then through
 * wellFormednessProblem and badCharacter; any problem becomes one error string with a line and
 * column, which requireParsed throws as XMLError. TXMLParser keeps a current node, set by
 * firstChild and nextSibling, which the string forms of TSDMLParser's firstMember and nextMember
 * rely on.
 */
#include "core/xmlparser.h"

#include <pugixml.hpp>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <type_traits>
#include <utility>
#include <vector>

namespace vdn {

namespace {

// White space kept as in the document model's preserve-white-space mode; comments and processing
// instructions kept as nodes so that text and inner XML read as the document has them.
// parse_doctype stays off: a DOCTYPE is skipped, never processed, so no entity is ever defined.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments | pugi::parse_pi;

// Appends each block pugixml writes to the caller's string, which must outlive the writer.
class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    out_.append(static_cast<const char*>(data), size);
  }

 private:
  std::string& out_;
};

std::string positionText(std::string_view text, std::ptrdiff_t offset) {
  size_t end = offset < 0 ? 0 : std::min(static_cast<size_t>(offset), text.size());
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// True for the code points the XML character range allows: tab, LF, CR and the listed blocks. The
// other control characters, the surrogates, and 0xFFFE and 0xFFFF are left out.
bool isXMLChar(unsigned long code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Length of the real XML reference that starts at text[pos] ('&'), or 0 when it is not one.
size_t referenceLength(std::string_view text, size_t pos) {
  // The ';' must come within 12 bytes of the '&'; a longer run is treated as a plain ampersand.
  size_t semi = text.find(';', pos + 1);
  if (semi == std::string_view::npos || semi - pos > 12) {
    return 0;
  }
  std::string_view body = text.substr(pos + 1, semi - pos - 1);
  // The five predefined entity names count as references, so "&amp;" gives 5.
  if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos") {
    return semi - pos + 1;
  }
  if (body.size() < 2 || body[0] != '#') {
    return 0;
  }
  int base = 10;
  std::string_view digits = body.substr(1);
  // Only a lowercase 'x' marks hexadecimal. from_chars must consume every digit, and the value
  // must be an allowed character. So "&#65;" gives 5, while "&#0;" and "&#6z;" give 0.
  if (digits[0] == 'x') {
    base = 16;
    digits = digits.substr(1);
  }
  if (digits.empty()) {
    return 0;
  }
  unsigned long code = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
  if (ec != std::errc() || end != digits.data() + digits.size() || !isXMLChar(code)) {
    return 0;
  }
  return semi - pos + 1;
}

// Decodes one UTF-8 character at text[pos]; returns its length, or 0 for a byte that does not
// begin a well-formed sequence (such a byte is copied as it stands).
size_t decodeUTF8(std::string_view text, size_t pos, char32_t& code) {
  // Reads bytes as unsigned so the lead-byte masks work on values above 0x7F.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  size_t len = 0;
  char32_t min = 0;
  // The lead byte sets the sequence length, its own payload bits and the smallest code point that
  // length may encode. A continuation byte, or any byte from 0xF8 up, is rejected as a lead byte.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    code = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    code = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    code = b0 & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is rejected rather than read past the end.
  if (pos + len > text.size()) {
    return 0;
  }
  for (size_t i = 1; i < len; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      return 0;
    }
    code = (code << 6) | (b & 0x3F);
  }
  // Overlong forms, values past 0x10FFFF and surrogates are rejected. For the bytes C3 A9 the code
  // is (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so 2 is returned. C0 80 decodes to 0,
  // which is below 0x80, so 0 is returned.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return len;
}

// pugixml does not check everything a conforming parser must; what it lets through is checked
// here, so a document that other readers would reject is rejected here too.
std::string wellFormednessProblem(const pugi::xml_document& doc, std::ptrdiff_t& offset) {
  // Counts only element nodes among the document's children, so comments and processing
  // instructions around the root do not count.
  int elements = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() == pugi::node_element && ++elements > 1) {
      offset = n.offset_debug();
      return "More than one document element";
    }
  }
  if (elements == 0) {
    offset = 0;
    return "No document element found";
  }
  // Duplicate attribute names, element by element, without recursion.
  std::vector<std::string_view> names;
  pugi::xml_node node = doc.document_element();
  while (node) {
    // Only an element with two or more attributes can hold a duplicate.
    if (node.type() == pugi::node_element && node.first_attribute() &&
        node.first_attribute().next_attribute()) {
      names.clear();
      for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        names.emplace_back(a.name());
      }
      // After sorting, equal names sit next to each other, so one adjacent_find catches any
      // duplicate. The reported offset points at the element, not at the attribute.
      std::sort(names.begin(), names.end());
      if (std::adjacent_find(names.begin(), names.end()) != names.end()) {
        offset = node.offset_debug();
        return "Duplicate attribute";
      }
    }
    // Moves down to the first child when there is one. Otherwise it climbs until a node with a
    // next sibling is found; climbing past the top yields a null node, which ends the loop, so
    // nesting depth never grows the call stack.
    if (node.first_child()) {
      node = node.first_child();
    } else {
      while (node && !node.next_sibling()) {
        node = node.parent();
      }
      if (node) {
        node = node.next_sibling();
      }
    }
  }
  return {};
}

// The first character reference to a NUL: the parser would take "&#0;" and cut the text
// there without a word, losing what follows. (References to the other control characters
// are kept: the value writers store them so and read them back.) CDATA sections, comments
// and processing instructions hold no references.
std::string badCharacter(std::string_view xml, std::ptrdiff_t& offset) {
  // Texts in 16- or 32-bit units (a byte-order mark, or a zero byte among the first two) are
  // the parser's to judge.
  if (xml.size() >= 2 && (xml[0] == '\0' || xml[1] == '\0' || xml.starts_with("\xFF\xFE") ||
                          xml.starts_with("\xFE\xFF")))
    return {};
  // Gives the index just past the closing marker, or the text's end when the marker never comes,
  // so an unclosed section swallows the rest of the text.
  auto skipTo = [&xml](std::size_t from, std::string_view end) {
    const std::size_t p = xml.find(end, from);
    return p == std::string_view::npos ? xml.size() : p + end.size();
  };
  std::size_t i = 0;
  while (i < xml.size()) {
    const std::size_t p = xml.find_first_of("<&", i);
    if (p == std::string_view::npos) break;
    // A '<' that opens none of the skipped parts is passed over by one byte.
    if (xml[p] == '<') {
      if (xml.compare(p, 9, "<![CDATA[") == 0)
        i = skipTo(p + 9, "]]>");
      else if (xml.compare(p, 4, "<!--") == 0)
        i = skipTo(p + 4, "-->");
      else if (xml.compare(p, 2, "<?") == 0)
        i = skipTo(p + 2, "?>");
      else
        i = p + 1;
      continue;
    }
    i = p + 1;
    // A numeric reference needs '&#' and at least one more byte; anything else, named references
    // included, is left alone.
    if (p + 2 >= xml.size() || xml[p + 1] != '#') continue;
    const bool hex = xml[p + 2] == 'x';
    std::uint32_t code = 0;
    std::size_t q = p + (hex ? 3 : 2);
    bool digits = false;
    for (; q < xml.size() && xml[q] != ';'; ++q) {
      const char c = xml[q];
      int d = -1;
      if (c >= '0' && c <= '9')
        d = c - '0';
      else if (hex && c >= 'a' && c <= 'f')
        d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F')
        d = c - 'A' + 10;
      if (d < 0) break;
      digits = true;
      // The value is capped at 0x110000 so a long run of digits cannot overflow; a capped value is
      // non-zero and is not reported.
      code = std::min<std::uint32_t>(code * (hex ? 16 : 10) + static_cast<std::uint32_t>(d),
                                     0x110000);
    }
    if (!digits || q >= xml.size() || xml[q] != ';') continue;  // the parser judges the rest
    // Leading zeros still give 0, so "&#0000;" and "&#x0;" are reported too, with the offset of
    // their '&'.
    if (code == 0) {
      offset = static_cast<std::ptrdiff_t>(p);
      return "Character reference " + std::string(xml.substr(p, q + 1 - p)) +
             " to a NUL, which no text may hold";
    }
  }
  return {};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Node, attribute and text handles

static_assert(XML_PARSE_PI == pugi::parse_pi && XML_PARSE_COMMENTS == pugi::parse_comments &&
              XML_PARSE_CDATA == pugi::parse_cdata &&
              XML_PARSE_WS_PCDATA == pugi::parse_ws_pcdata &&
              XML_PARSE_ESCAPES == pugi::parse_escapes && XML_PARSE_EOL == pugi::parse_eol &&
              XML_PARSE_WCONV_ATTRIBUTE == pugi::parse_wconv_attribute &&
              XML_PARSE_DEFAULT == pugi::parse_default);
// Like the parse flags, the format flags must equal pugixml's, because callers' options and flags
// are passed to pugixml unchanged.
static_assert(XML_FORMAT_INDENT == pugi::format_indent &&
              XML_FORMAT_WRITE_BOM == pugi::format_write_bom &&
              XML_FORMAT_RAW == pugi::format_raw &&
              XML_FORMAT_NO_DECLARATION == pugi::format_no_declaration &&
              XML_FORMAT_NO_ESCAPES == pugi::format_no_escapes &&
              XML_FORMAT_DEFAULT == pugi::format_default);

// Keeps the pugixml document out of the header; a moved-from XMLDocument holds no Impl, which the
// members below check for.
struct XMLDocument::Impl {
  pugi::xml_document doc;
};

// The handles are pugixml's own node and attribute pointers. They are converted by bit copies
// because pugixml's converting constructors and accessors are calls into its shared library,
// and a walk makes millions of them.
static_assert(sizeof(pugi::xml_node) == sizeof(void*) &&
              std::is_trivially_copyable_v<pugi::xml_node>);
static_assert(sizeof(pugi::xml_attribute) == sizeof(void*) &&
              std::is_trivially_copyable_v<pugi::xml_attribute>);

// Converts between the wrappers and pugixml types. An XMLText holds its element's handle, and its
// text is looked up from that element each time.
struct XMLAccess {
  static pugi::xml_node node(const XMLNode& n) { return std::bit_cast<pugi::xml_node>(n.handle_); }
  static XMLNode wrap(pugi::xml_node n) { return XMLNode(std::bit_cast<void*>(n)); }
  static pugi::xml_attribute attr(const XMLAttribute& a) {
    return std::bit_cast<pugi::xml_attribute>(a.handle_);
  }
  static XMLAttribute wrap(pugi::xml_attribute a) { return XMLAttribute(std::bit_cast<void*>(a)); }
  static pugi::xml_node element(const XMLText& t) {
    return std::bit_cast<pugi::xml_node>(t.handle_);
  }
  static XMLText text(pugi::xml_node element) { return XMLText(std::bit_cast<void*>(element)); }
  static pugi::xml_document& doc(XMLDocument& d) { return d.impl_->doc; }
};

namespace {

// Short names for the conversions, used by the one-line forwarders below.
inline pugi::xml_node P(const XMLNode& n) { return XMLAccess::node(n); }
inline pugi::xml_attribute P(const XMLAttribute& a) { return XMLAccess::attr(a); }
inline XMLNode W(pugi::xml_node n) { return XMLAccess::wrap(n); }
inline XMLAttribute W(pugi::xml_attribute a) { return XMLAccess::wrap(a); }

// A declaration node reads as a processing instruction, and a null node as XML_NODE_NONE.
XMLNodeType kindOf(pugi::xml_node_type type) {
  switch (type) {
    case pugi::node_element:
      return XML_NODE_ELEMENT;
    case pugi::node_pcdata:
      return XML_NODE_TEXT;
    case pugi::node_cdata:
      return XML_NODE_CDATA;
    case pugi::node_comment:
      return XML_NODE_COMMENT;
    case pugi::node_pi:
    case pugi::node_declaration:
      return XML_NODE_PROCESSING_INSTRUCTION;
    case pugi::node_document:
      return XML_NODE_DOCUMENT;
    case pugi::node_doctype:
      return XML_NODE_DOCTYPE;
    case pugi::node_null:
      break;
  }
  return XML_NODE_NONE;
}

// Types pugixml cannot append, such as the document itself, map to node_null, which append_child
// turns into an empty node.
pugi::xml_node_type pugiKindOf(XMLNodeType type) {
  switch (type) {
    case XML_NODE_ELEMENT:
      return pugi::node_element;
    case XML_NODE_TEXT:
      return pugi::node_pcdata;
    case XML_NODE_CDATA:
      return pugi::node_cdata;
    case XML_NODE_COMMENT:
      return pugi::node_comment;
    case XML_NODE_PROCESSING_INSTRUCTION:
      return pugi::node_pi;
    case XML_NODE_DOCTYPE:
      return pugi::node_doctype;
    default:
      return pugi::node_null;
  }
}

// Passes what pugixml writes straight into the ostream; write errors stay in the stream's state.
class StreamWriter : public pugi::xml_writer {
 public:
  explicit StreamWriter(std::ostream& out) : out_(out) {}
  void write(const void* data, size_t size) override {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

 private:
  std::ostream& out_;
};

}  // namespace

const char* XMLAttribute::name() const { return P(*this).name(); }
const char* XMLAttribute::value() const { return P(*this).value(); }
bool XMLAttribute::set_value(const char* value) { return P(*this).set_value(value); }
bool XMLAttribute::set_name(const char* name) { return P(*this).set_name(name); }
XMLAttribute XMLAttribute::next_attribute() const { return W(P(*this).next_attribute()); }
XMLAttribute XMLAttribute::previous_attribute() const { return W(P(*this).previous_attribute()); }

bool XMLText::empty() const { return XMLAccess::element(*this).text().empty(); }
const char* XMLText::get() const { return XMLAccess::element(*this).text().get(); }
bool XMLText::set(const char* text) { return XMLAccess::element(*this).text().set(text); }

XMLNodeType XMLNode::type() const { return kindOf(P(*this).type()); }
const char* XMLNode::name() const { return P(*this).name(); }
const char* XMLNode::value() const { return P(*this).value(); }
bool XMLNode::set_name(const char* name) { return P(*this).set_name(name); }
bool XMLNode::set_value(const char* value) { return P(*this).set_value(value); }

XMLNode XMLNode::parent() const { return W(P(*this).parent()); }
XMLNode XMLNode::root() const { return W(P(*this).root()); }
XMLNode XMLNode::first_child() const { return W(P(*this).first_child()); }
XMLNode XMLNode::last_child() const { return W(P(*this).last_child()); }
XMLNode XMLNode::next_sibling() const { return W(P(*this).next_sibling()); }
XMLNode XMLNode::previous_sibling() const { return W(P(*this).previous_sibling()); }
XMLNode XMLNode::child(const char* name) const { return W(P(*this).child(name)); }
XMLNode XMLNode::next_sibling(const char* name) const { return W(P(*this).next_sibling(name)); }
XMLNode XMLNode::find_child_by_attribute(const char* name, const char* attr,
                                         const char* value) const {
  return W(P(*this).find_child_by_attribute(name, attr, value));
}
XMLNode XMLNode::find_child_by_attribute(const char* attr, const char* value) const {
  return W(P(*this).find_child_by_attribute(attr, value));
}
// Without a name the range walks every child; with a name it starts at the first child of that
// name and carries the name along.
XMLNodeRange XMLNode::children() const { return XMLNodeRange(first_child(), nullptr); }
XMLNodeRange XMLNode::children(const char* name) const { return XMLNodeRange(child(name), name); }

XMLAttribute XMLNode::attribute(const char* name) const { return W(P(*this).attribute(name)); }
XMLAttribute XMLNode::first_attribute() const { return W(P(*this).first_attribute()); }
XMLAttribute XMLNode::last_attribute() const { return W(P(*this).last_attribute()); }
XMLAttribute XMLNode::append_attribute(const char* name) {
  return W(P(*this).append_attribute(name));
}
bool XMLNode::remove_attribute(const char* name) { return P(*this).remove_attribute(name); }

XMLText XMLNode::text() const { return XMLAccess::text(P(*this)); }
const char* XMLNode::child_value() const { return P(*this).child_value(); }
const char* XMLNode::child_value(const char* name) const { return P(*this).child_value(name); }

XMLNode XMLNode::append_child(const char* name) { return W(P(*this).append_child(name)); }
// An unmappable type gives an empty node without calling pugixml.
XMLNode XMLNode::append_child(XMLNodeType type) {
  pugi::xml_node_type kind = pugiKindOf(type);
  return kind == pugi::node_null ? XMLNode() : W(P(*this).append_child(kind));
}
XMLNode XMLNode::insert_child_before(const char* name, const XMLNode& node) {
  return W(P(*this).insert_child_before(name, P(node)));
}
XMLNode XMLNode::append_copy(const XMLNode& proto) { return W(P(*this).append_copy(P(proto))); }
XMLNode XMLNode::insert_copy_before(const XMLNode& proto, const XMLNode& node) {
  return W(P(*this).insert_copy_before(P(proto), P(node)));
}
XMLNode XMLNode::insert_move_before(const XMLNode& moved, const XMLNode& node) {
  return W(P(*this).insert_move_before(P(moved), P(node)));
}
bool XMLNode::remove_child(const XMLNode& node) { return P(*this).remove_child(P(node)); }

std::ptrdiff_t XMLNode::offset_debug() const { return P(*this).offset_debug(); }

// Output is appended after whatever out already holds, always encoded as UTF-8.
void XMLNode::print(std::string& out, const char* indent, unsigned flags, unsigned depth) const {
  StringWriter writer(out);
  P(*this).print(writer, indent, flags, pugi::encoding_utf8, depth);
}

void XMLNode::print(std::ostream& out, const char* indent, unsigned flags, unsigned depth) const {
  StreamWriter writer(out);
  P(*this).print(writer, indent, flags, pugi::encoding_utf8, depth);
}

// ---------------------------------------------------------------------------------------------
// XMLDocument

XMLDocument::XMLDocument() : impl_(std::make_unique<Impl>()) {}
XMLDocument::~XMLDocument() = default;
XMLDocument::XMLDocument(XMLDocument&&) noexcept = default;
XMLDocument& XMLDocument::operator=(XMLDocument&&) noexcept = default;

namespace {

// Keeps pugixml's success flag, error offset and description.
XMLParseResult resultOf(const pugi::xml_parse_result& r) {
  return XMLParseResult(static_cast<bool>(r), r.offset, r.description());
}

}  // namespace

// Recreates the document when a move left it empty, so loading also works on a moved-from object.
XMLParseResult XMLDocument::load_string(const char* text, unsigned options) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  return resultOf(impl_->doc.load_string(text, options));
}

// Any encoding other than UTF8 lets pugixml detect the encoding itself.
XMLParseResult XMLDocument::load_buffer(const void* data, std::size_t size, unsigned options,
                                        XMLEncoding encoding) {
  if (!impl_) impl_ = std::make_unique<Impl>();
  return resultOf(impl_->doc.load_buffer(
      data, size, options,
      encoding == XMLEncoding::UTF8 ? pugi::encoding_utf8 : pugi::encoding_auto));
}

// Empties the document, or gives a moved-from object a fresh one.
void XMLDocument::reset() {
  if (impl_) {
    impl_->doc.reset();
  } else {
    impl_ = std::make_unique<Impl>();
  }
}

// A moved-from document gives empty nodes.
XMLNode XMLDocument::node() const { return impl_ ? W(impl_->doc) : XMLNode(); }

XMLNode XMLDocument::document_element() const {
  return impl_ ? W(impl_->doc.document_element()) : XMLNode();
}

// A moved-from document saves as an empty string.
std::string XMLDocument::save(const char* indent, unsigned flags) const {
  std::string out;
  if (impl_) {
    StringWriter writer(out);
    impl_->doc.save(writer, indent, flags, pugi::encoding_utf8);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// TXMLParser

TXMLParser::TXMLParser(std::string_view xml) : doc_(std::in_place) {
  pugi::xml_document& doc = XMLAccess::doc(*doc_);
  // encoding_auto honours a byte-order mark or an encoding declaration; plain texts are UTF-8.
  pugi::xml_parse_result result =
      doc.load_buffer(xml.data(), xml.size(), kParseOptions, pugi::encoding_auto);
  // Starts from pugixml's error offset; the extra checks overwrite it with their own offset.
  std::ptrdiff_t offset = result.offset;
  std::string problem;
  // The extra checks run only on a document pugixml accepted, and badCharacter runs only when the
  // structure passed, so exactly one problem is reported.
  if (!result) {
    problem = result.description();
  } else {
    problem = wellFormednessProblem(doc, offset);
    if (problem.empty()) problem = badCharacter(xml, offset);
  }
  // topElement_ is set only when every check passed. Otherwise it stays empty, and parseError_
  // carries the position and the problem.
  if (problem.empty()) {
    topElement_ = W(doc.document_element());
  } else {
    parseError_ = "XML parse error at " + positionText(xml, offset) + ": " + problem;
  }
}

// Wraps a node of a document held elsewhere; no document is owned here, so that document must
// outlive the parser. An empty node records an error for requireParsed.
TXMLParser::TXMLParser(XMLNode domNode) : topElement_(domNode) {
  if (domNode.empty()) {
    parseError_ = "XML parse error: no node";
  }
}

TXMLParser::~TXMLParser() = default;
TXMLParser::TXMLParser(TXMLParser&&) noexcept = default;
TXMLParser& TXMLParser::operator=(TXMLParser&&) noexcept = default;

// The message is prefixed with what; what = "read" gives "read: XML parse error ...".
void TXMLParser::requireParsed(std::string_view what) const {
  if (!parseOK()) {
    throw XMLError(std::string(what) + ": " + parseError_);
  }
}

// A parser that only wraps a node reaches the document through that node's root.
XMLNode TXMLParser::documentNode() const {
  if (doc_) {
    return doc_->node();
  }
  return topElement_.root();
}

// firstChild and nextSibling both store their result as the current node; the string form of
// nextMember continues from that node.
XMLNode TXMLParser::firstChild(XMLNode domNode) {
  currNode_ = domNode.first_child();
  return currNode_;
}

// Stops at topElement_ itself, so a walk on the top element never moves to its siblings; an empty
// node also gives empty.
XMLNode TXMLParser::nextSibling(XMLNode domNode) {
  if (domNode.empty() || domNode == topElement_) {
    currNode_ = XMLNode();
  } else {
    currNode_ = domNode.next_sibling();
  }
  return currNode_;
}

// Skips non-elements and elements with other names. Each step moves the current node, which ends
// on the match or on empty.
XMLNode TXMLParser::firstElementChild(XMLNode rootNode, std::string_view elementName) {
  XMLNode node = firstChild(rootNode);
  while (!node.empty() && !isElement(node, elementName)) {
    node = nextSibling(node);
  }
  return node;
}

XMLNode TXMLParser::nextElementSibling(XMLNode startNode, std::string_view elementName) {
  XMLNode node = nextSibling(startNode);
  while (!node.empty() && !isElement(node, elementName)) {
    node = nextSibling(node);
  }
  return node;
}

// The name must match exactly, case included.
bool TXMLParser::isElement(XMLNode node, std::string_view elementName) {
  pugi::xml_node n = P(node);
  return n.type() == pugi::node_element && elementName == n.name();
}

int TXMLParser::getNodeType(XMLNode domNode) { return domNode.type(); }

// Text, CDATA, comment and document nodes get DOM-style names; elements, processing instructions
// and other kinds give pugixml's name.
std::string TXMLParser::getNodeName(XMLNode domNode) {
  pugi::xml_node n = P(domNode);
  switch (n.type()) {
    case pugi::node_pcdata:
      return "#text";
    case pugi::node_cdata:
      return "#cdata-section";
    case pugi::node_comment:
      return "#comment";
    case pugi::node_document:
      return "#document";
    default:
      return n.name();
  }
}

std::string TXMLParser::getNodeName(XMLNode domNode, std::string& nameValue) {
  nameValue = getNodeName(domNode);
  return nameValue;
}

std::string TXMLParser::getNodeValue(XMLNode domNode) { return domNode.value(); }

// Scans the attributes in order and returns the first with that name. A missing attribute, an
// empty one and a non-element all give "".
std::string TXMLParser::getAttrValue(XMLNode domNode, std::string_view attr) {
  pugi::xml_node n = P(domNode);
  if (n.type() != pugi::node_element) {
    return {};
  }
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    if (attr == a.name()) {
      return a.value();
    }
  }
  return {};
}

std::string TXMLParser::getAttrValue(XMLNode domNode, std::string_view attr,
                                     std::string& attrValue) {
  attrValue = getAttrValue(domNode, attr);
  return attrValue;
}

// Non-elements are ignored. Names and values are copied into strings because pugixml takes
// NUL-terminated text. An existing attribute keeps its place and takes the new value; otherwise a
// new attribute is appended last.
void TXMLParser::setAttrValue(XMLNode domNode, std::string_view attr, std::string_view attrValue) {
  pugi::xml_node n = P(domNode);
  if (n.type() != pugi::node_element) {
    return;
  }
  std::string name(attr);
  pugi::xml_attribute a = n.attribute(name.c_str());
  if (!a) {
    a = n.append_attribute(name.c_str());
  }
  a.set_value(std::string(attrValue).c_str());
}

// Joins only the text children that come before the first child of any other kind. Under
// kParseOptions comments are nodes, so <a>x<!--c-->y</a> gives "x".
std::string TXMLParser::getText(XMLNode domNode) {
  std::string text;
  pugi::xml_node n = P(domNode);
  if (n.type() != pugi::node_element) {
    return text;
  }
  // Entity references are already resolved into the text nodes by the parser.
  for (pugi::xml_node child = n.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_pcdata) {
      break;
    }
    text += child.value();
  }
  return text;
}

std::string TXMLParser::getText(XMLNode domNode, std::string& text) {
  text = getText(domNode);
  return text;
}

// Sets the first child when it is text, or adds a text child to an empty element. An element whose
// first child is of any other kind is left as it is; for example, <a><b/></a> stays unchanged.
void TXMLParser::setText(XMLNode domNode, std::string_view text) {
  pugi::xml_node n = P(domNode);
  if (n.type() != pugi::node_element) {
    return;
  }
  pugi::xml_node child = n.first_child();
  if (child.empty()) {
    child = n.append_child(pugi::node_pcdata);
  }
  if (child.type() == pugi::node_pcdata) {
    child.set_value(std::string(text).c_str());
  }
}

// Returns only the first CDATA child; later sections and the text around them are ignored.
std::string TXMLParser::getCDATA(XMLNode domNode) {
  for (pugi::xml_node child = P(domNode).first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_cdata) {
      return child.value();
    }
  }
  return {};
}

std::string TXMLParser::getCDATA(XMLNode domNode, std::string& cdata) {
  cdata = getCDATA(domNode);
  return cdata;
}

// Prints the node itself with format_raw, so no indentation or line breaks are added.
std::string TXMLParser::getNodeCode(XMLNode anode) {
  std::string out;
  if (anode.empty()) {
    return out;
  }
  StringWriter writer(out);
  P(anode).print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return out;
}

// Concatenates the raw print of each child, so the element's own tags are left out.
std::string TXMLParser::InnerXML(XMLNode domNode) {
  std::string out;
  StringWriter writer(out);
  for (pugi::xml_node child = P(domNode).first_child(); child; child = child.next_sibling()) {
    child.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
  }
  return out;
}

// With no parent, the element goes into scratch_, a document created when first needed and kept
// for the parser's lifetime. replaceChild copies such a node in, because its root differs from the
// target's.
XMLNode TXMLParser::createElement(XMLNode parentNode, std::string_view name) {
  std::string n(name);
  if (!parentNode.empty()) {
    return parentNode.append_child(n.c_str());
  }
  if (!scratch_) {
    scratch_.emplace();
  }
  return scratch_->append_child(n.c_str());
}

// Appends an empty text node under domNode.
XMLNode TXMLParser::createTextNode(XMLNode domNode) { return domNode.append_child(XML_NODE_TEXT); }

// oldNode must be a direct child of parentNode. Inserting before oldNode and then removing it
// keeps the position. If the insert fails, nothing is removed and an empty node is returned.
XMLNode TXMLParser::replaceChild(XMLNode parentNode, XMLNode newNode, XMLNode oldNode) {
  if (parentNode.empty() || newNode.empty() || oldNode.parent() != parentNode) {
    return {};
  }
  if (newNode == oldNode) {
    return newNode;
  }
  XMLNode placed;
  // A node of the same document moves; a node of another document (or kept apart) is copied.
  if (newNode.root() == parentNode.root()) {
    placed = parentNode.insert_move_before(newNode, oldNode);
  } else {
    placed = parentNode.insert_copy_before(newNode, oldNode);
  }
  if (placed.empty()) {
    return {};
  }
  parentNode.remove_child(oldNode);
  return placed;
}

// False when oldNode is not a direct child of parentNode.
bool TXMLParser::removeChild(XMLNode parentNode, XMLNode oldNode) {
  if (parentNode.empty() || oldNode.parent() != parentNode) {
    return false;
  }
  return parentNode.remove_child(oldNode);
}

void TXMLParser::setNodeValue(XMLNode domNode, std::string_view value) {
  domNode.set_value(std::string(value).c_str());
}

// ---------------------------------------------------------------------------------------------
// TSDMLParser

TSDMLParser::TSDMLParser(std::string_view xml) : TXMLParser(xml) { getDescription(); }

TSDMLParser::TSDMLParser(XMLNode domNode) : TXMLParser(domNode) { getDescription(); }

// Reads name, unit and kind from the top element. array is compared without regard to case, so "T"
// and "t" both mean an array. Its count is trimmed of white space and may carry one '+': " +3 "
// gives 3, while "-2", "3x" and an empty count give 0.
void TSDMLParser::getDescription() {
  XMLNode top = rootNode();
  name_ = getAttrValue(top, "name");
  unit_ = getAttrValue(top, "unit");
  kind_ = getAttrValue(top, "kind");
  std::string array = getAttrValue(top, "array");
  std::transform(array.begin(), array.end(), array.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (array == "t") {
    isArray_ = true;
    isScalar_ = false;
    isRecord_ = false;
    arrayCount_ = 0;
    std::string count = getAttrValue(top, "count");
    size_t b = count.find_first_not_of(" \t\r\n");
    size_t e = count.find_last_not_of(" \t\r\n");
    if (b != std::string::npos) {
      const char* first = count.data() + b;
      const char* last = count.data() + e + 1;
      if (*first == '+') {
        ++first;
      }
      int n = 0;
      auto [end, ec] = std::from_chars(first, last, n);
      // A negative count would size nothing sensible; it reads as 0 like any bad count.
      if (ec == std::errc() && end == last && n > 0) {
        arrayCount_ = n;
      }
    }
  } else {
    isArray_ = false;
    arrayCount_ = 0;
    // Otherwise, kind "defined" marks a record, any other non-empty kind a scalar, and an empty
    // kind neither.
    isScalar_ = !kind_.empty() && kind_ != "defined";
    isRecord_ = kind_ == "defined";
  }
}

namespace {

// Both field and element children count as members.
bool isMember(XMLNode node) {
  return TXMLParser::isElement(node, "field") || TXMLParser::isElement(node, "element");
}

}  // namespace

XMLNode TSDMLParser::firstMember(XMLNode startNode) {
  XMLNode node = firstChild(startNode);
  while (!node.empty() && !isMember(node)) {
    node = nextSibling(node);
  }
  return node;
}

// Call this first: it sets the current node that the string form of nextMember continues from.
// Both return the member's raw XML, or "" when no member is left.
std::string TSDMLParser::firstMember(std::string& sSDML) {
  sSDML = getNodeCode(firstMember(rootNode()));
  return sSDML;
}

XMLNode TSDMLParser::nextMember(XMLNode startNode) {
  XMLNode node = nextSibling(startNode);
  while (!node.empty() && !isMember(node)) {
    node = nextSibling(node);
  }
  return node;
}

std::string TSDMLParser::nextMember(std::string& sSDML) {
  sSDML = getNodeCode(nextMember(currentNode()));
  return sSDML;
}

// ---------------------------------------------------------------------------------------------
// Escaping

std::string cdataSafe(std::string_view text) {
  // Splits every "]]>" across two CDATA sections so the text fits inside one. "a]]>b" becomes
  // "a]]]]><![CDATA[>b", which reads back as "a]]>b" once wrapped in "<![CDATA[" and "]]>".
  std::string out;
  std::size_t from = 0, at;
  while ((at = text.find("]]>", from)) != std::string_view::npos) {
    out.append(text, from, at - from);
    out += "]]]]><![CDATA[>";
    from = at + 3;
  }
  out.append(text, from, std::string_view::npos);
  return out;
}

// Basic escapes only &, < and > (and the quote) and copies every other byte. Content keeps the
// quote, tab and LF as they are. Attribute turns every control byte into a numeric reference. With
// Content, "a\rb" gives "a&#13;b"; with Attribute, "a\tb" gives "a&#9;b".
std::string escapeXML(std::string_view text, TXMLEscape how) {
  std::string out;
  // Reserves an eighth more room for the references.
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += how == TXMLEscape::Content ? "\"" : "&quot;";
        break;
      default: {
        const auto u = static_cast<unsigned char>(c);
        if (how == TXMLEscape::Basic || u >= 0x20) {
          out += c;
        } else if (u == 0) {
          // No XML document can hold the character 0; an empty text reads back as 0.
        } else if (how == TXMLEscape::Attribute || (c != '\t' && c != '\n')) {
          // A reader normalises CR (and, in attributes, tab and LF); references survive.
          out += "&#" + std::to_string(u) + ";";
        } else {
          out += c;
        }
      }
    }
  }
  return out;
}

// Escapes text that may already hold references. Invalid UTF-8 bytes are copied as they are, code
// points from 0x20AC up always become decimal references, set members are escaped, and everything
// else is copied. An '&' that starts a real reference is kept with it, so "a&lt;b&c" gives
// "a&lt;b&amp;c".
std::string escapeXMLKeepEntities(std::string_view text, std::u32string_view chars) {
  static constexpr char32_t kDefaultSet[] = {U'&', U'<', U'>', 0xBA};
  std::u32string_view set = chars.empty() ? std::u32string_view(kDefaultSet, 4) : chars;
  // A set member of 256 or more never applies; such code points are copied or take the reference
  // branch.
  auto inSet = [&](char32_t c) { return c < 256 && set.find(c) != std::u32string_view::npos; };

  std::string out;
  out.reserve(text.size() + text.size() / 8);
  size_t pos = 0;
  while (pos < text.size()) {
    char32_t code = 0;
    size_t len = decodeUTF8(text, pos, code);
    if (len == 0) {
      out += text[pos];
      ++pos;
      continue;
    }
    // The code point 0x4E2D (bytes E4 B8 AD) becomes "&#20013;" whether or not it is in the set.
    if (code >= 0x20AC) {
      out += "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
    } else if (inSet(code)) {
      switch (code) {
        case U'"':
          out += "&quot;";
          break;
        case U'\'':
          out += "&apos;";
          break;
        case U'<':
          out += "&lt;";
          break;
        case U'>':
          out += "&gt;";
          break;
        case 0xBA:
          out += "&#186;";
          break;
        case U'&': {
          // A real reference is copied whole and skipped, so its '&' is not escaped a second time.
          size_t ref = referenceLength(text, pos);
          if (ref > 0) {
            out.append(text.substr(pos, ref));
            pos += ref;
            continue;
          }
          out += "&amp;";
          break;
        }
        // A set member without a rule of its own, such as 'a' in a custom set, is copied as it
        // stands.
        default:
          out.append(text.substr(pos, len));
      }
    } else {
      out.append(text.substr(pos, len));
    }
    pos += len;
  }
  return out;
}

}  // namespace vdn
