/*
 * Checks TSimpleXMLWriter output against exact expected strings for a table of layouts, then
 * checks that misuse throws XMLWriterError. Each case builds a fresh writer from its base and
 * indent, replays its calls and compares the full text.
 */
#include "framework/xmlwriter.h"

#include <gtest/gtest.h>

#include <functional>

namespace vdn {
namespace {

struct WriterCase {
  const char* what;
  int base;
  // With -1, nothing is broken or indented, so everything is on one line; with 2, each nesting
  // level goes two spaces deeper and lines end in "\r\n".
  int indent;
  std::function<void(TSimpleXMLWriter&)> build;
  const char* expected;
};

TEST(SimpleXMLWriter, WritesLayoutsAsSpecified) {
  const WriterCase cases[] = {
      {"nested empty element, indent 2", 0, 2,
       [](TSimpleXMLWriter& w) {
         w.beginElement("a");
         w.beginElement("b");
         w.endElement();
         w.endElement();
       },
       "<a>\r\n  <b/>\r\n</a>"},
      {"same on one line", 0, -1,
       [](TSimpleXMLWriter& w) {
         w.beginElement("a");
         w.beginElement("b");
         w.endElement();
         w.endElement();
       },
       "<a><b/></a>"},
      {"text only element", 0, 2,
       [](TSimpleXMLWriter& w) {
         w.beginElement("a");
         // Passing false puts the text straight after the start tag with no indent, but a line
         // break still comes before the end tag.
         w.writeText("x", false);
         w.endElement();
       },
       "<a>x\r\n</a>"},
      {"base indent on nested lines", 4, 2,
       [](TSimpleXMLWriter& w) {
         // The base indent skips the first tag: b gets 4+2 = 6 spaces and the closing tag gets 4.
         w.beginElement("a");
         w.beginElement("b");
         w.endElement();
         w.endElement();
       },
       "<a>\r\n      <b/>\r\n    </a>"},
      {"attributes follow the start tag", 0, -1,
       [](TSimpleXMLWriter& w) {
         w.beginElement("init");
         w.writeAttribute("name", "rate");
         w.writeAttribute("kind", "double");
         w.beginElement("val");
         w.writeText("2.5", false);
         w.endElement();
         w.endElement();
       },
       "<init name=\"rate\" kind=\"double\"><val>2.5</val></init>"},
      {"indented text lines", 0, 2,
       [](TSimpleXMLWriter& w) {
         w.beginElement("a");
         w.writeText("l1\r\nl2\nl3", true);
         w.endElement();
       },
       "<a>\r\n  l1\r\n  l2\r\n  l3\r\n</a>"},
      {"CDATA unindented", 0, 2,
       [](TSimpleXMLWriter& w) {
         w.beginElement("a");
         w.writeCDATA("x<y", false);
         w.endElement();
       },
       "<a>\r\n  <![CDATA[x<y\r\n  ]]>\r\n</a>"},
      {"CDATA indented lines", 0, 2,
       [](TSimpleXMLWriter& w) {
         w.beginElement("a");
         w.writeCDATA("p\nq", true);
         w.endElement();
       },
       "<a>\r\n  <![CDATA[\r\n    p\r\n    q\r\n  ]]>\r\n</a>"},
      {"CDATA on one line", 0, -1,
       [](TSimpleXMLWriter& w) {
         w.beginElement("a");
         w.writeCDATA("z", true);
         w.endElement();
       },
       "<a><![CDATA[z]]></a>"},
      {"CDATA terminator inside the text is split", 0, -1,
       [](TSimpleXMLWriter& w) {
         w.beginElement("a");
         // The "]]>" inside the text is split after "]]", which closes one CDATA section and opens
         // another holding ">2".
         w.writeCDATA("1]]>2", false);
         w.endElement();
       },
       "<a><![CDATA[1]]]]><![CDATA[>2]]></a>"},
  };
  for (const auto& c : cases) {
    TSimpleXMLWriter w(c.base, c.indent);
    c.build(w);
    EXPECT_EQ(w.sXMLText(), c.expected) << c.what;
  }
}

TEST(SimpleXMLWriter, RefusesMisuse) {
  TSimpleXMLWriter w(0, 2);
  w.beginElement("a");
  EXPECT_THROW(
      {
        try {
          (void)w.sXMLText();
        } catch (const XMLWriterError& e) {
          EXPECT_STREQ(e.what(), "Attempt to access incomplete XML text");
          throw;
        }
      },
      XMLWriterError);
  w.endElement();
  // The only open element is already closed, so this call has nothing to close.
  EXPECT_THROW(w.endElement(), XMLWriterError);

  TSimpleXMLWriter deep(0, -1);
  for (int i = 0; i < TSimpleXMLWriter::MAX_NESTING; ++i) deep.beginElement("e");
  // MAX_NESTING open elements are allowed and one more throws; the failed call leaves the earlier
  // elements intact, so they close cleanly.
  EXPECT_THROW(deep.beginElement("e"), XMLWriterError);
  for (int i = 0; i < TSimpleXMLWriter::MAX_NESTING; ++i) deep.endElement();
  EXPECT_EQ(deep.sXMLText().substr(0, 6), "<e><e>");

  // After Clear, asking for the text gives an empty string rather than an error.
  w.Clear();
  EXPECT_EQ(w.sXMLText(), "");
}

}  // namespace
}  // namespace vdn
