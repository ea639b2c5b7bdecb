/*
 * Checks the XML layer: TXMLParser, which wraps a document or one of its nodes, reports parse
 * errors with their position, and walks children while remembering a current node and a top node
 * it never passes. It also covers TSDMLParser, which reads type descriptions and their field and
 * element members, and the three escaping forms with the entity-keeping one. XMLDocument and
 * XMLNode handles are exercised directly for loading, editing, copying and saving. Fixtures are
 * read from the xml folder under VDN_TEST_DATA.
 */
#include "core/typeval.h"
#include "core/xmlparser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vdn {
namespace {

// EXPECT rather than ASSERT, so a missing fixture records a failure and yields empty text, which
// the parser then reports as a document without an element.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(VDN_TEST_DATA) + "/xml/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Looking up "Name" finds nothing and still clears the out string, so a caller never keeps a stale
// value. A null node and a text node also give empty text.
TEST(XMLParser, ReadsAttributesOfTheDocumentElement) {
  TXMLParser p(readFixture("component.xml"));
  ASSERT_TRUE(p.parseOK()) << p.parseError();
  EXPECT_EQ(p.parseError(), "");
  EXPECT_EQ(TXMLParser::getNodeName(p.rootNode()), "component");
  EXPECT_EQ(TXMLParser::getNodeType(p.rootNode()), XML_NODE_ELEMENT);
  EXPECT_EQ(TXMLParser::getAttrValue(p.rootNode(), "executable"), "Horolan.dll");
  std::string out = "stale";
  EXPECT_EQ(TXMLParser::getAttrValue(p.rootNode(), "Name", out), "");
  EXPECT_EQ(out, "");
  EXPECT_EQ(TXMLParser::getAttrValue(XMLNode(), "name"), "");
  // An attribute of a text node does not exist.
  XMLNode text = p.rootNode().first_child();
  ASSERT_EQ(TXMLParser::getNodeType(text), XML_NODE_TEXT);
  EXPECT_EQ(TXMLParser::getAttrValue(text, "name"), "");
}

// Every malformed text leaves parseOK false and an empty root, on which each accessor returns
// empty results. The error always contains "XML parse error" and a place: a line (with a column
// for a NUL reference) or a phrase such as "No document element". requireParsed throws an XMLError
// whose message starts with the given context, ": " and the parse error.
TEST(XMLParser, MalformedTextGivesNoTopElementAndSaysWhere) {
  struct Case {
    std::string text;
    std::string where;  // expected in the error
  };
  const Case cases[] = {
      {"<a", "line 1"},
      {"", "No document element"},
      {"<!-- only a comment -->", "No document element"},
      {"<a></b>", "line 1"},
      {"<a x='1' x='2'/>", "line 1"},
      {readFixture("mismatched.xml"), "line 3"},
      {readFixture("truncated.xml"), "line 1"},
      {"<a>\n<b>\n", "line 2"},
      {"<a/><b/>", "More than one document element"},
      {"<a><b y=\"1\" x=\"1\" y=\"2\"/></a>", "Duplicate attribute"},
      // A NUL, at which the parser would cut a text.
      {"<a>\n<v>1&#0; + 5</v></a>", "line 2, column 5: Character reference &#0; to a NUL"},
      {"<a v='&#x000;'/>", "Character reference &#x000; to a NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TXMLParser p(c.text);
    EXPECT_FALSE(p.parseOK());
    EXPECT_TRUE(p.rootNode().empty());
    EXPECT_EQ(TXMLParser::getAttrValue(p.rootNode(), "name"), "");
    EXPECT_EQ(TXMLParser::getText(p.rootNode()), "");
    EXPECT_EQ(TXMLParser::getNodeCode(p.rootNode()), "");
    EXPECT_TRUE(p.firstChild(p.rootNode()).empty());
    EXPECT_NE(p.parseError().find("XML parse error"), std::string::npos) << p.parseError();
    EXPECT_NE(p.parseError().find(c.where), std::string::npos) << p.parseError();
    try {
      p.requireParsed("simulation \"x.sdml\"");
      ADD_FAILURE() << "no error raised";
    } catch (const XMLError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("simulation \"x.sdml\": XML parse error", 0), 0u)
          << e.what();
    }
  }
}

// Character references to tabs, letters, the highest code point and control characters other than
// NUL are accepted, and so are raw control bytes. Inside CDATA "&#0;" is plain text, so it is no
// error and the node code keeps it literally.
TEST(XMLParser, AllowedCharactersAndReferencesToThemAreRead) {
  // Tabs, line ends, ordinary references, control characters the value writers store, and
  // references in a CDATA section (no references there: plain text).
  TXMLParser p("<a>\t&#9;&#65;&#x10FFFF;&#1;\x1f\r\n</a>");
  ASSERT_TRUE(p.parseOK()) << p.parseError();
  EXPECT_EQ(TXMLParser::getText(p.rootNode()).substr(0, 3), "\t\tA");
  EXPECT_NE(TXMLParser::getText(p.rootNode()).find("\x01\x1f"), std::string::npos);
  TXMLParser q("<a><![CDATA[&#0;]]></a>");
  ASSERT_TRUE(q.parseOK()) << q.parseError();
  EXPECT_NE(TXMLParser::getNodeCode(q.rootNode()).find("&#0;"), std::string::npos);
}

// Each document still parses, but its text contains none of the entities' replacement texts,
// internal or external.
TEST(XMLParser, DoesNotExpandDeclaredOrExternalEntities) {
  const std::string texts[] = {
      "<!DOCTYPE a [<!ENTITY x \"boom\">]><a>&x;</a>",
      "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
      "<!DOCTYPE a [<!ENTITY a \"aa\"><!ENTITY b \"&a;&a;&a;\">]><a>&b;</a>",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    TXMLParser p(t);
    ASSERT_TRUE(p.parseOK()) << p.parseError();
    std::string text = TXMLParser::getText(p.rootNode());
    EXPECT_EQ(text.find("boom"), std::string::npos);
    EXPECT_EQ(text.find("root:"), std::string::npos);
    EXPECT_EQ(text.find("aa"), std::string::npos);
    // The DOCTYPE is skipped, not kept as a node of the document.
    for (XMLNode n = p.documentNode().first_child(); n; n = n.next_sibling()) {
      EXPECT_NE(TXMLParser::getNodeType(n), XML_NODE_DOCTYPE);
    }
  }
}

// getText returns only a leading text child, with references decoded and CRLF turned into LF. It
// also stores the result in the out string. Text after an element, comment or processing
// instruction is ignored, a leading CDATA gives "", and whitespace-only text is kept.
TEST(XMLParser, GetTextReadsLeadingTextOnly) {
  struct Case {
    const char* xml;
    const char* text;
  };
  const Case cases[] = {
      {"<a>1<b/>2</a>", "1"},
      {"<a>a&amp;b</a>", "a&b"},
      {"<a><![CDATA[x]]></a>", ""},
      {"<a>x<![CDATA[y]]>z</a>", "x"},
      {"<a>x<!--c-->y</a>", "x"},
      {"<a>x<?pi data?>y</a>", "x"},
      {"<a>  </a>", "  "},
      {"<a>&#8364;&#x41;&lt;&quot;</a>",
       "\xE2\x82\xAC"
       "A<\""},
      {"<a/>", ""},
      {"<a>line1\r\nline2</a>", "line1\nline2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TXMLParser p(c.xml);
    ASSERT_TRUE(p.parseOK());
    std::string stored = "stale";
    EXPECT_EQ(TXMLParser::getText(p.rootNode(), stored), c.text);
    EXPECT_EQ(stored, c.text);
  }
  TXMLParser p("<a>x</a>");
  // The parser needs an element: a text node has no leading text child.
  EXPECT_EQ(TXMLParser::getText(p.rootNode().first_child()), "");  // a text node, not an element
}

// getCDATA returns the first CDATA child wherever it stands among the children. It gives "" for
// none or a null node. getNodeCode prints the CDATA section unchanged.
TEST(XMLParser, CDATAKeepsMarkupAsText) {
  TXMLParser p(readFixture("component.xml"));
  ASSERT_TRUE(p.parseOK());
  XMLNode init = p.firstElementChild(p.rootNode(), "initsection");
  ASSERT_FALSE(init.empty());
  EXPECT_EQ(TXMLParser::getCDATA(init), "<init name=\"start\">1 Jan 2000</init>");
  EXPECT_EQ(TXMLParser::getText(init), "");
  EXPECT_EQ(TXMLParser::getNodeCode(init),
            "<initsection><![CDATA[<init name=\"start\">1 Jan 2000</init>]]></initsection>");
  XMLNode mixed = p.firstElementChild(p.rootNode(), "mixed");
  EXPECT_EQ(TXMLParser::getCDATA(mixed), "");
  EXPECT_EQ(TXMLParser::getCDATA(XMLNode()), "");
  // The first CDATA child is found after other children.
  TXMLParser q("<a>t<b/><![CDATA[one]]><![CDATA[two]]></a>");
  std::string cdata;
  EXPECT_EQ(TXMLParser::getCDATA(q.rootNode(), cdata), "one");
  EXPECT_EQ(cdata, "one");
}

// InnerXML prints an element's children without its own tags, re-escaping special characters in
// text and attributes and keeping whitespace and multibyte text as given.
TEST(XMLParser, NodeCodeAndInnerXMLReproduceTheMarkup) {
  struct Case {
    const char* xml;
    const char* inner;
  };
  const Case cases[] = {
      {"<a>x<b c=\"1\">&lt;&amp;</b><!--n--></a>", "x<b c=\"1\">&lt;&amp;</b><!--n-->"},
      {"<a>\n  <b/>\n</a>", "\n  <b/>\n"},
      {"<a><c x=\"&quot;q&quot;\">t</c></a>", "<c x=\"&quot;q&quot;\">t</c>"},
      {"<a/>", ""},
      {"<a>\xC2\xBA</a>", "\xC2\xBA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TXMLParser p(c.xml);
    ASSERT_TRUE(p.parseOK());
    std::string inner = TXMLParser::InnerXML(p.rootNode());
    EXPECT_EQ(inner, c.inner);
    // The outer text parses back to the same inner text.
    TXMLParser again(TXMLParser::getNodeCode(p.rootNode()));
    ASSERT_TRUE(again.parseOK()) << again.parseError();
    EXPECT_EQ(TXMLParser::InnerXML(again.rootNode()), inner);
  }
  EXPECT_EQ(TXMLParser::getNodeCode(XMLNode()), "");
  EXPECT_EQ(TXMLParser::InnerXML(XMLNode()), "");
}

// firstChild and nextSibling visit every child kind and set currentNode to the node they return,
// so it is empty once the walk ends. The types printed follow DOM numbering: 1 element, 3 text, 4
// CDATA, 8 comment. A failed firstChild also empties currentNode.
TEST(XMLParser, ChildAndSiblingWalkVisitsEveryNodeAndMovesTheCurrentNode) {
  TXMLParser p("<a>t<b/><!--c--><![CDATA[d]]><e/></a>");
  ASSERT_TRUE(p.parseOK());
  EXPECT_TRUE(p.currentNode().empty());
  std::string names;
  for (XMLNode n = p.firstChild(p.rootNode()); n; n = p.nextSibling(n)) {
    EXPECT_EQ(p.currentNode(), n);
    names += TXMLParser::getNodeName(n) + ":" + std::to_string(TXMLParser::getNodeType(n)) + " ";
  }
  EXPECT_EQ(names, "#text:3 b:1 #comment:8 #cdata-section:4 e:1 ");
  EXPECT_TRUE(p.currentNode().empty());
  EXPECT_TRUE(p.firstChild(XMLNode()).empty());
  EXPECT_TRUE(p.nextSibling(XMLNode()).empty());
  XMLNode b = p.rootNode().child("b");
  EXPECT_TRUE(p.firstChild(b).empty());
  EXPECT_TRUE(p.currentNode().empty());
  EXPECT_EQ(TXMLParser::getNodeValue(p.rootNode().first_child()), "t");
  EXPECT_EQ(TXMLParser::getNodeValue(p.rootNode()), "");
}

// nextSibling stops at the top node. A wrapper over "first" takes it as top, so "second" is out of
// reach. setTopNode to the document element widens the walk.
TEST(XMLParser, WalkNeverLeavesTheTopElement) {
  TXMLParser doc("<root><first/><second/></root>");
  ASSERT_TRUE(doc.parseOK());
  EXPECT_TRUE(doc.nextSibling(doc.rootNode()).empty());
  XMLNode first = doc.rootNode().first_child();
  ASSERT_FALSE(first.next_sibling().empty());
  TXMLParser sub(first);
  EXPECT_TRUE(sub.parseOK());
  EXPECT_TRUE(sub.nextSibling(sub.rootNode()).empty());
  EXPECT_TRUE(sub.nextElementSibling(sub.rootNode(), "second").empty());
  // setTopNode moves the boundary.
  sub.setTopNode(doc.rootNode());
  EXPECT_EQ(sub.nextSibling(first), first.next_sibling());
}

// Element searches skip text and comments, compare names with case, and set currentNode. A failed
// search leaves currentNode empty. isElement also compares with case and rejects a null node.
TEST(XMLParser, ElementSearchIsExactAndSkipsOtherNodes) {
  TXMLParser p("<a><field n=\"1\"/>x<Field n=\"2\"/><!--c--><field n=\"3\"/></a>");
  ASSERT_TRUE(p.parseOK());
  XMLNode f = p.firstElementChild(p.rootNode(), "field");
  EXPECT_EQ(TXMLParser::getAttrValue(f, "n"), "1");
  EXPECT_EQ(p.currentNode(), f);
  f = p.nextElementSibling(f, "field");
  EXPECT_EQ(TXMLParser::getAttrValue(f, "n"), "3");
  EXPECT_TRUE(p.nextElementSibling(f, "field").empty());
  EXPECT_TRUE(p.currentNode().empty());
  EXPECT_EQ(TXMLParser::getAttrValue(p.firstElementChild(p.rootNode(), "Field"), "n"), "2");
  EXPECT_TRUE(p.firstElementChild(p.rootNode(), "FIELD").empty());
  EXPECT_TRUE(p.firstElementChild(XMLNode(), "field").empty());
  EXPECT_TRUE(TXMLParser::isElement(p.rootNode(), "a"));
  EXPECT_FALSE(TXMLParser::isElement(p.rootNode(), "A"));
  EXPECT_FALSE(TXMLParser::isElement(XMLNode(), ""));
}

// A wrapper over a node shares its document and does not own it. An attribute set through the
// wrapper stays after the wrapper is destroyed, and the outer document is still intact. A wrapper
// over a null node counts as unparsed.
TEST(XMLParser, WrapperOverANodeSharesTheDocument) {
  TXMLParser doc(readFixture("component.xml"));
  ASSERT_TRUE(doc.parseOK());
  XMLNode type = doc.firstElementChild(doc.rootNode(), "type");
  ASSERT_FALSE(type.empty());
  {
    TXMLParser sub(type);
    EXPECT_EQ(sub.rootNode(), type);
    EXPECT_EQ(sub.documentNode(), doc.documentNode());
    TXMLParser::setAttrValue(sub.rootNode(), "unit", "kg");
  }
  // The change made through the node wrapper is in the parsed document, which is still whole.
  EXPECT_EQ(TXMLParser::getAttrValue(type, "unit"), "kg");
  EXPECT_NE(TXMLParser::getNodeCode(doc.rootNode()).find("unit=\"kg\""), std::string::npos);

  TXMLParser none{XMLNode()};
  EXPECT_FALSE(none.parseOK());
  EXPECT_THROW(none.requireParsed("component"), XMLError);
}

// setAttrValue replaces an existing value and does nothing on a text node. setText replaces an
// element's leading text or fills an empty element. It does nothing when the first child is an
// element or the node is null. Output escapes &, <, > and quotes.
TEST(XMLParser, EditingElementsAttributesAndText) {
  TXMLParser p("<a><b>old</b><c><d/></c><e/></a>");
  ASSERT_TRUE(p.parseOK());
  XMLNode a = p.rootNode();
  TXMLParser::setAttrValue(a, "name", "x<y");
  TXMLParser::setAttrValue(a, "name", "z\"w");
  TXMLParser::setAttrValue(a.first_child().first_child(), "name", "ignored");  // a text node
  TXMLParser::setText(a.child("b"), "new & <improved>");
  TXMLParser::setText(a.child("c"), "not set: first child is an element");
  TXMLParser::setText(a.child("e"), "filled");
  TXMLParser::setText(XMLNode(), "nothing");
  EXPECT_EQ(TXMLParser::getNodeCode(a),
            "<a name=\"z&quot;w\"><b>new &amp; &lt;improved&gt;</b><c><d/></c><e>filled</e></a>");

  // createElement appends the new element to the given parent, and createTextNode appends an empty
  // text node that setNodeValue then fills.
  XMLNode added = p.createElement(a, "f");
  XMLNode text = TXMLParser::createTextNode(added);
  TXMLParser::setNodeValue(text, "t");
  EXPECT_EQ(TXMLParser::getNodeCode(added), "<f>t</f>");
  EXPECT_EQ(added.parent(), a);

  // An element made without a parent stays out of the document until it replaces a child.
  XMLNode loose = p.createElement(XMLNode(), "g");
  TXMLParser::setText(loose, "loose");
  EXPECT_EQ(TXMLParser::getNodeCode(a).find("<g>"), std::string::npos);
  // replaceChild puts the new node where the old child stood, removes the old child and returns
  // the placed node.
  XMLNode placed = TXMLParser::replaceChild(a, loose, a.child("c"));
  EXPECT_EQ(TXMLParser::getNodeCode(placed), "<g>loose</g>");
  EXPECT_EQ(TXMLParser::getNodeCode(a),
            "<a name=\"z&quot;w\"><b>new &amp; &lt;improved&gt;</b><g>loose</g><e>filled</e>"
            "<f>t</f></a>");
  // A node of the same document moves.
  placed = TXMLParser::replaceChild(a, a.child("f"), a.child("b"));
  EXPECT_EQ(TXMLParser::InnerXML(a), "<f>t</f><g>loose</g><e>filled</e>");
  // replaceChild gives an empty node when there is no old child, or when the old node is not a
  // child of the given parent.
  EXPECT_TRUE(TXMLParser::replaceChild(a, a.child("g"), XMLNode()).empty());
  EXPECT_TRUE(TXMLParser::replaceChild(a.child("g"), a.child("e"), a.child("f")).empty());

  // removeChild is true only when the node is a child of the given parent.
  EXPECT_TRUE(TXMLParser::removeChild(a, a.child("g")));
  EXPECT_FALSE(TXMLParser::removeChild(a.child("e"), a.child("f")));
  EXPECT_EQ(TXMLParser::InnerXML(a), "<f>t</f><e>filled</e>");
}

// TSDMLParser reads name, unit and kind attributes. A value is an array only when array is "T" or
// "t"; "F" and "true" leave it scalar. count is trimmed, and non-numeric, negative or overflowing
// counts give 0. Kind "defined" is matched with case, so it means a record but "Defined" stays
// scalar. No kind, or markup that does not parse, makes none of the three true.
TEST(SDMLParser, ReadsTheValueDescription) {
  struct Case {
    const char* xml;
    const char* name;
    const char* unit;
    const char* kind;
    bool scalar, array, record;
    int count;
  };
  const Case cases[] = {
      {"<type name=\"rain\" unit=\"mm\" kind=\"double\"/>", "rain", "mm", "double", true, false,
       false, 0},
      {"<init name=\"r\" kind=\"double\" array=\"T\" count=\"3\"/>", "r", "", "double", false, true,
       false, 3},
      {"<type kind=\"double\" array=\"t\" count=\"x\"/>", "", "", "double", false, true, false, 0},
      {"<type kind=\"double\" array=\"T\" count=\"-2\"/>", "", "", "double", false, true, false, 0},
      {"<type kind=\"double\" array=\"T\" count=\" 12 \"/>", "", "", "double", false, true, false,
       12},
      {"<type kind=\"double\" array=\"T\" count=\"99999999999\"/>", "", "", "double", false, true,
       false, 0},
      {"<type kind=\"double\" array=\"T\"/>", "", "", "double", false, true, false, 0},
      {"<type kind=\"double\" array=\"F\" count=\"5\"/>", "", "", "double", true, false, false, 0},
      {"<type kind=\"double\" array=\"true\"/>", "", "", "double", true, false, false, 0},
      {"<type name=\"s\" kind=\"defined\"/>", "s", "", "defined", false, false, true, 0},
      {"<field name=\"f\"/>", "f", "", "", false, false, false, 0},
      {"<element kind=\"Defined\"/>", "", "", "Defined", true, false, false, 0},
      {"<type", "", "", "", false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    TSDMLParser p(c.xml);
    EXPECT_EQ(p.Name(), c.name);
    EXPECT_EQ(p.Units(), c.unit);
    EXPECT_EQ(p.Kind(), c.kind);
    EXPECT_EQ(p.IsScalar(), c.scalar);
    EXPECT_EQ(p.IsArray(), c.array);
    EXPECT_EQ(p.IsRecord(), c.record);
    EXPECT_EQ(p.ArrayCount(), c.count);
  }
}

// Members are field and element children in document order, whatever the mix.
TEST(SDMLParser, MembersAreFieldAndElementChildrenInAnyMixture) {
  TXMLParser doc(readFixture("component.xml"));
  ASSERT_TRUE(doc.parseOK());
  XMLNode type = doc.firstElementChild(doc.rootNode(), "type");
  TSDMLParser p(type);
  EXPECT_EQ(p.Name(), "rain");
  EXPECT_EQ(p.ArrayCount(), 3);

  std::string names;
  for (XMLNode m = p.firstMember(p.rootNode()); m; m = p.nextMember(m)) {
    names += TXMLParser::getNodeName(m) + " ";
  }
  EXPECT_EQ(names, "element field element ");

  // The string overloads return each member's markup and also store it in sdml. After the last
  // member, nextMember returns "" and empties sdml, which ends the loop and leaves the trailing
  // "|".
  std::string sdml;
  std::string texts = p.firstMember(sdml);
  EXPECT_EQ(texts, sdml);
  while (!sdml.empty()) {
    texts += "|" + p.nextMember(sdml);
  }
  EXPECT_EQ(texts, "<element/>|<field name=\"a\"/>|<element/>|");

  // Text and other elements are not members, and markup that does not parse has none.
  TSDMLParser empty("<type kind=\"double\">text<note/></type>");
  EXPECT_TRUE(empty.firstMember(empty.rootNode()).empty());
  EXPECT_EQ(empty.firstMember(sdml), "");
  TSDMLParser broken("<type><field></type>");
  EXPECT_EQ(broken.firstMember(sdml), "");
  EXPECT_TRUE(broken.nextMember(XMLNode()).empty());
}

// escapeXMLBasic escapes quote, <, > and &, but not the apostrophe. An existing entity is escaped
// again, and multibyte text is copied.
TEST(XMLEscaping, Basic) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"a\"b", "a&quot;b"},   {"it's", "it's"}, {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"&amp;", "&amp;amp;"}, {"", ""},         {"\xC2\xBA \xE2\x82\xAC", "\xC2\xBA \xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeXMLBasic(c.in), c.out) << c.in;
  }
}

// One text through each of the three forms: what each turns into references and what it copies.
TEST(XMLEscaping, EachForm) {
  // All three forms escape &, < and >, and none escapes the apostrophe. Content leaves the double
  // quote but turns CR and other control characters into references. Attribute also turns tab and
  // LF into references and escapes the quote. Both drop NUL, while Basic copies control characters
  // and NUL. DEL and multibyte text pass through all three.
  struct Case {
    std::string in;
    std::string basic, content, attribute;
  };
  const Case cases[] = {
      {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
      {"say \"it's\"", "say &quot;it's&quot;", "say \"it's\"", "say &quot;it's&quot;"},
      {"a\tb\nc", "a\tb\nc", "a\tb\nc", "a&#9;b&#10;c"},
      {"a\rb\x01", "a\rb\x01", "a&#13;b&#1;", "a&#13;b&#1;"},
      {std::string("a\0b", 3), std::string("a\0b", 3), "ab", "ab"},
      {"\xC2\xBA \xE2\x82\xAC\x7F", "\xC2\xBA \xE2\x82\xAC\x7F", "\xC2\xBA \xE2\x82\xAC\x7F",
       "\xC2\xBA \xE2\x82\xAC\x7F"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeXML(c.in, TXMLEscape::Basic), c.basic) << c.in;
    EXPECT_EQ(escapeXML(c.in, TXMLEscape::Content), c.content) << c.in;
    EXPECT_EQ(escapeXML(c.in, TXMLEscape::Attribute), c.attribute) << c.in;
    EXPECT_EQ(escapeXMLBasic(c.in), c.basic) << c.in;
  }
}

// Predefined entities and well-formed numeric references are kept. A bare &, an unknown or wrongly
// cased name, and references to NUL, to a surrogate or with bad digits have their & escaped. Some
// multibyte characters become decimal references and others are copied. With an empty set, quotes
// stay as they are. A non-empty set escapes only the listed characters among the five, so with "<"
// alone "<&>" gives "&lt;&>".
TEST(XMLEscaping, KeepEntities) {
  struct Case {
    std::string in;
    std::u32string set;
    std::string out;
  };
  const std::u32string all = U"\"'&<>";
  const Case cases[] = {
      {"a<b & c", U"", "a&lt;b &amp; c"},
      {"&amp;", U"", "&amp;"},
      {"&lt;&gt;&quot;&apos;", U"", "&lt;&gt;&quot;&apos;"},
      {"\xE2\x82\xAC", U"", "&#8364;"},
      {"\"quoted\" 'single'", U"", "\"quoted\" 'single'"},
      {"\xC2\xBA", U"", "&#186;"},
      {"\xC3\xA9\xE2\x82\xAB", U"", "\xC3\xA9\xE2\x82\xAB"},  // U+00E9 and U+20AB stay
      {"\xF0\x9F\x98\x80", U"", "&#128512;"},
      {"&#38;&#x26;", U"", "&#38;&#x26;"},
      {"&nbsp; &foo; &AMP;", U"", "&amp;nbsp; &amp;foo; &amp;AMP;"},
      {"&#0; &#xD800; &#; &#x; &#12a;", U"", "&amp;#0; &amp;#xD800; &amp;#; &amp;#x; &amp;#12a;"},
      {"a & b; c", U"", "a &amp; b; c"},
      {"&", U"", "&amp;"},
      {"&amp", U"", "&amp;amp"},
      {"\xFF"
       "a\xC3",
       U"",
       "\xFF"
       "a\xC3"},  // broken UTF-8 is copied as it stands
      {"\"'<>&amp;&x", all, "&quot;&apos;&lt;&gt;&amp;&amp;x"},
      {"\xC2\xBA<", all, "\xC2\xBA&lt;"},
      {"<&>", U"<", "&lt;&>"},
      {"\xE2\x82\xAC<", U"<", "&#8364;&lt;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeXMLKeepEntities(c.in, c.set), c.out) << c.in;
  }
}

// The attribute uses basic escaping and the text keeps entities, yet both read back as the
// original. "&&;&#;" survives because its malformed references get their & escaped.
TEST(XMLEscaping, EscapedTextsReadBackUnchanged) {
  const std::string texts[] = {
      "plain", "a<b>c", "x & y", "\"q\" 'a'", "\xC2\xBA and \xE2\x82\xAC and \xC3\xA9", "&&;&#;",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    TXMLParser p("<a v=\"" + escapeXMLBasic(t) + "\">" + escapeXMLKeepEntities(t) + "</a>");
    ASSERT_TRUE(p.parseOK()) << p.parseError();
    EXPECT_EQ(TXMLParser::getText(p.rootNode()), t);
    EXPECT_EQ(TXMLParser::getAttrValue(p.rootNode(), "v"), t);
  }
}

// Comments and processing instructions are kept only because their parse flags are passed. An
// element's value is "", while other nodes carry their text as value.
TEST(XMLDocument, NodeKindsAreCoresOwn) {
  XMLDocument doc;
  ASSERT_TRUE(doc.load("<?xml version=\"1.0\"?><a>t<![CDATA[c]]><!--m--><?p q?><b/></a>",
                       XML_PARSE_DEFAULT | XML_PARSE_COMMENTS | XML_PARSE_PI));
  EXPECT_EQ(doc.node().type(), XML_NODE_DOCUMENT);
  EXPECT_EQ(XMLNode().type(), XML_NODE_NONE);
  struct Case {
    XMLNodeType kind;
    const char* value;
  };
  const Case cases[] = {{XML_NODE_TEXT, "t"},
                        {XML_NODE_CDATA, "c"},
                        {XML_NODE_COMMENT, "m"},
                        {XML_NODE_PROCESSING_INSTRUCTION, "q"},
                        {XML_NODE_ELEMENT, ""}};
  XMLNode n = doc.document_element().first_child();
  for (const Case& c : cases) {
    ASSERT_TRUE(n) << c.value;
    EXPECT_EQ(n.type(), c.kind) << c.value;
    EXPECT_STREQ(n.value(), c.value);
    n = n.next_sibling();
  }
  EXPECT_FALSE(n);
  // Every kind a node can be made of comes back as that kind; a document or none is refused.
  XMLNode e = doc.document_element().append_child("made");
  for (XMLNodeType k : {XML_NODE_ELEMENT, XML_NODE_TEXT, XML_NODE_CDATA, XML_NODE_COMMENT,
                        XML_NODE_PROCESSING_INSTRUCTION})
    EXPECT_EQ(e.append_child(k).type(), k);
  EXPECT_FALSE(e.append_child(XML_NODE_DOCUMENT));
  EXPECT_FALSE(e.append_child(XML_NODE_NONE));
}

// Handles compare by the node they point to. children() walks every child, and children(name) only
// those with that name.
TEST(XMLDocument, HandlesAreValuesThatCompareByNode) {
  XMLDocument doc;
  ASSERT_TRUE(doc.load("<a><b n='1'/><c/><b n='2'/></a>"));
  XMLNode a = doc.document_element();
  XMLNode b = a.child("b");
  EXPECT_EQ(b, a.first_child());
  EXPECT_NE(b, a.last_child());
  EXPECT_EQ(b.parent(), a);
  EXPECT_EQ(a.root(), doc.node());
  EXPECT_EQ(b.next_sibling("b"), a.last_child());
  EXPECT_EQ(a.find_child_by_attribute("b", "n", "2"), a.last_child());
  EXPECT_FALSE(a.find_child_by_attribute("c", "n", "2"));
  std::string seen;
  for (XMLNode n : a.children()) seen += n.name();
  for (XMLNode n : a.children("b")) seen += n.attribute("n").value();
  for (XMLNode n : a.children("none")) seen += n.name();
  EXPECT_EQ(seen, "bcb12");
  // None stays none whatever is asked of it.
  XMLNode none;
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.first_child());
  EXPECT_STREQ(none.name(), "");
  EXPECT_STREQ(none.attribute("n").value(), "");
  EXPECT_FALSE(none.append_child("x"));
}

// Attributes iterate in document order. Printing raw to a string and to a stream gives the same
// text, with the new attribute after the kept one and "<" escaped.
TEST(XMLDocument, AttributesAndTextEdit) {
  XMLDocument doc;
  ASSERT_TRUE(doc.load("<a x='1' y='2'><t>old</t><e/></a>"));
  XMLNode a = doc.document_element();
  std::string names;
  for (XMLAttribute at = a.first_attribute(); at; at = at.next_attribute()) names += at.name();
  EXPECT_EQ(names, "xy");
  EXPECT_EQ(a.last_attribute().previous_attribute(), a.first_attribute());
  a.attribute("x").set_value("a<b");
  a.append_attribute("z").set_value("3");
  EXPECT_TRUE(a.remove_attribute("y"));
  EXPECT_FALSE(a.attribute("y"));
  EXPECT_STREQ(a.child("t").text().get(), "old");
  EXPECT_STREQ(a.child_value("t"), "old");
  EXPECT_TRUE(a.child("t").text().set("new"));
  EXPECT_TRUE(a.child("e").text().empty());
  EXPECT_TRUE(a.child("e").text().set("made"));
  EXPECT_STREQ(a.child("e").child_value(), "made");
  std::string out;
  a.print(out, "", XML_FORMAT_RAW);
  EXPECT_EQ(out, "<a x=\"a&lt;b\" z=\"3\"><t>new</t><e>made</e></a>");
  std::ostringstream stream;
  a.print(stream, "", XML_FORMAT_RAW);
  EXPECT_EQ(stream.str(), out);
}

// The steps give <r><q/><s/></r>, then <r><q/><s/><q/></r>, then <r><s/><q/><q/></r>, then
// <r><s/><q/></r>, and finally <n/> added first.
TEST(XMLDocument, CopiesAndMovesBetweenDocuments) {
  XMLDocument from;
  XMLDocument to;
  ASSERT_TRUE(from.load("<p><q k='v'>x</q></p>"));
  ASSERT_TRUE(to.load("<r><s/></r>"));
  XMLNode r = to.document_element();
  XMLNode copied = r.insert_copy_before(from.document_element().child("q"), r.child("s"));
  ASSERT_TRUE(copied);
  XMLNode s = r.child("s");
  EXPECT_TRUE(r.append_copy(copied));
  EXPECT_TRUE(r.insert_move_before(s, r.first_child()));
  EXPECT_TRUE(r.remove_child(r.last_child()));
  EXPECT_TRUE(r.insert_child_before("n", r.first_child()));
  // The source is untouched by the copy.
  EXPECT_EQ(TXMLParser::getNodeCode(from.document_element()), "<p><q k=\"v\">x</q></p>");
  EXPECT_EQ(TXMLParser::getNodeCode(r), "<r><n/><s/><q k=\"v\">x</q></r>");
}

// A load result converts to success and always has a description, even on success. For
// "<a><b></a>" the offset 8 is the name of the mismatched closing tag. A later load replaces the
// tree. Default save adds the declaration and indents with tabs, while the raw flags give compact
// text. A moved-from document's tree goes to the new one, and reset empties it.
TEST(XMLDocument, LoadsReportWhereAndSaveWritesTheDocument) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"<a/>", true}, {"<a><b></a>", false}, {"", false}};
  for (const Case& c : cases) {
    XMLDocument doc;
    XMLParseResult r = doc.load(c.text);
    EXPECT_EQ(static_cast<bool>(r), c.ok) << c.text;
    EXPECT_FALSE(r.description().empty()) << c.text;
  }
  XMLDocument doc;
  XMLParseResult bad = doc.load("<a><b></a>");
  EXPECT_EQ(bad.offset(), 8) << bad.description();

  // A new load replaces the tree.
  EXPECT_TRUE(doc.load_string("<c/>"));
  EXPECT_STREQ(doc.document_element().name(), "c");

  ASSERT_TRUE(doc.load("<a><b>x</b></a>"));
  EXPECT_EQ(doc.save(), "<?xml version=\"1.0\"?>\n<a>\n\t<b>x</b>\n</a>\n");
  EXPECT_EQ(doc.save("  ", XML_FORMAT_RAW | XML_FORMAT_NO_DECLARATION), "<a><b>x</b></a>");
  XMLDocument moved(std::move(doc));
  EXPECT_STREQ(moved.document_element().name(), "a");
  moved.reset();
  EXPECT_FALSE(moved.document_element());
}

}  // namespace
}  // namespace vdn
