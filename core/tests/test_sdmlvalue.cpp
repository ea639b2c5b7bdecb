// SDML init values: reading "init" elements, the writer's golden texts, round trips that keep
// every value exactly, and the init-section reader.
#include "core/ddmlvalue.h"
#include "core/sdmlvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace vdn {
namespace {

// Runs f and returns the message of any std::exception it throws, or "" when it returns normally,
// so expected error texts can be compared as strings.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Reads the file in binary mode so that \r\n pairs survive. It then strips trailing line ends,
// because getText output ends at the closing tag. A missing file yields "".
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(VDN_TEST_DATA) + "/values/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(SDMLValue, GoldenTexts) {
  TSDMLValue rate("rate", btyDouble);
  rate.setUnits("kg/ha");
  rate.setValue(2.5);
  // With indent 0 and step 2, lines are separated by \r\n and each child is indented two spaces.
  // Indent -1, used below, writes everything on one line.
  EXPECT_EQ(rate.getText(0, 2),
            "<init name=\"rate\" kind=\"double\" unit=\"kg/ha\">\r\n  <val>2.5</val>\r\n</init>");

  TSDMLValue two("x", btyDouble);
  two.setValue(2.0);
  // The shortest exact form is written: 2.0 becomes "2", and 1e-7 becomes "1E-7" with an
  // upper-case exponent.
  EXPECT_EQ(two.getText(-1, 0), "<init name=\"x\" kind=\"double\"><val>2</val></init>");
  two.setValue(1e-7);
  EXPECT_EQ(two.getText(-1, 0), "<init name=\"x\" kind=\"double\"><val>1E-7</val></init>");

  TSDMLValue named("a&b", btyInt4);
  // The & in the name is escaped in the attribute, and an integer never set is written as 0.
  EXPECT_EQ(named.getText(-1, 0), "<init name=\"a&amp;b\" kind=\"integer4\"><val>0</val></init>");

  TSDMLValue text("s", btyString);
  text.setValue("x<y");
  EXPECT_EQ(text.getText(-1, 0), "<init name=\"s\" kind=\"string\"><val>x&lt;y</val></init>");
  // Given XML text and an empty second argument, the constructor parses an init element; the
  // escaped < reads back as "<".
  TSDMLValue back(text.getText(-1, 0), "");
  EXPECT_EQ(back.asString(), "x<y");

  // A record on one line, and the same record indented (fixture).
  const std::string recXML = readFixture("rec.sdml");
  // The fixture holds the record indented. Written on one line, it shows a scalar field, an array
  // field with one val per item, and an array of records as element children.
  TSDMLValue rec(recXML, "");
  EXPECT_EQ(rec.getText(-1, 0),
            "<init name=\"paddock\"><field name=\"area\" kind=\"double\" "
            "unit=\"ha\"><val>12.5</val></field>"
            "<field name=\"layers\" kind=\"integer4\" "
            "array=\"T\"><val>1</val><val>2</val><val>3</val></field>"
            "<field name=\"crops\" array=\"T\"><element><field name=\"name\" "
            "kind=\"string\"><val>wheat</val></field>"
            "</element><element><field name=\"name\" kind=\"string\"><val>oats &amp; "
            "peas</val></field></element>"
            "</field></init>");
  // Writing with indent 0 and step 2 reproduces the fixture byte for byte, so the file fixes the
  // indented layout and its CRLF line ends.
  EXPECT_EQ(rec.getText(0, 2), recXML);
}

TEST(SDMLValue, Reading) {
  // An init without a val child reads as 0, or as "" for a string.
  TSDMLValue noVal("<init name=\"d\" kind=\"double\"/>", "");
  EXPECT_EQ(noVal.asDouble(), 0.0);
  TSDMLValue noValText("<init name=\"d\" kind=\"string\"/>", "");
  EXPECT_EQ(noValText.asString(), "");

  // Blanks around " 6 " are accepted when an integer is read.
  TSDMLValue ints(
      "<init name=\"i\" kind=\"integer4\" array=\"T\"><val>4</val><val>-5</val><val> 6 "
      "</val></init>",
      "");
  EXPECT_EQ(ints.asText(), "[4, -5, 6]");
  // With both "val" and "element" children only the elements count.
  TSDMLValue mixed(
      "<init name=\"i\" kind=\"integer4\" array=\"T\"><val>4</val><element "
      "kind=\"integer4\"><val>9</val></element></init>",
      "");
  EXPECT_EQ(mixed.asText(), "[9]");

  // The decimal reference &#233; is stored as its two-byte UTF-8 form, and the named references
  // are decoded too.
  TSDMLValue escaped("<init name=\"s\" kind=\"string\"><val>a&amp;b &#233; &lt;</val></init>", "");
  EXPECT_EQ(escaped.asString(), "a&b \xC3\xA9 <");

  TSDMLValue b("<init name=\"b\" kind=\"boolean\"><val>True</val></init>", "");
  EXPECT_TRUE(b.asBoolean());
}

// Each element must fail with "Cannot create " followed by its whole text. The bad values are:
// letters and an exponent in integers, a decimal comma, kind spelled "Double" (so kind is
// case-sensitive), a bad field inside a record, and "nan" in an integer array.
TEST(SDMLValue, BadValuesNameTheText) {
  const char* cases[] = {
      "<init name=\"i\" kind=\"integer4\"><val>abc</val></init>",
      "<init name=\"i\" kind=\"integer4\"><val>1e3</val></init>",
      "<init name=\"d\" kind=\"double\"><val>1,5</val></init>",
      "<init name=\"d\" kind=\"Double\"><val>1</val></init>",
      "<init name=\"r\"><field name=\"n\" kind=\"integer2\"><val>x</val></field></init>",
      "<init name=\"a\" kind=\"integer4\" array=\"T\"><val>1</val><val>nan</val></init>",
  };
  for (const char* xml : cases)
    EXPECT_EQ(errorOf([&] { TSDMLValue v(xml, ""); }), std::string("Cannot create ") + xml);
}

// Texts a writer must protect so that they read back unchanged.
const char* const kHardTexts[] = {
    "plain",
    "a&b",
    "a&amp;b",
    "<tag attr=\"v\">",
    "]]>",
    "it's \"quoted\"",
    "tab\there",
    "line\nbreak",
    "cr\r\nlf",
    "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
    "&#38;",
    "  spaced  ",
    "\xC2\xBA",
    "\x01"
    "bell\x1f",
};

TEST(SDMLValue, TextsRoundTripExactly) {
  for (const char* t : kHardTexts) {
    for (TBaseType type : {btyString, btyWString}) {
      // The name itself holds &, quotes, a tab, < and a newline, so attribute escaping is checked
      // along with the value. Both narrow and wide string types are covered.
      TSDMLValue v("t&\"x\"\t<\n>", type);
      v.setValue(std::string_view(t));
      // Both one-line and indented layouts are read back, so texts such as "  spaced  " and
      // "line\nbreak" show that indentation adds nothing to a value and reading trims nothing.
      for (int indent : {-1, 0}) {
        std::string xml = v.getText(indent, 2);
        TSDMLValue back(xml, "");
        EXPECT_TRUE(back.equals(&v)) << xml;
        EXPECT_EQ(back.asString(), t) << xml;
        EXPECT_EQ(back.name(), "t&\"x\"\t<\n>") << xml;
      }
    }
  }
}

TEST(SDMLValue, CharactersRoundTrip) {
  // The codes are NUL, a letter, '&' and '<' (which need escaping), and 0xE9, which is above 127
  // and may become negative as a char.
  for (int code : {0, 97, 38, 60, 0xE9}) {
    TSDMLValue c("c", btyChar);
    c.setValue(static_cast<char>(code));
    TSDMLValue back(c.getText(-1, 0), "");
    EXPECT_TRUE(back.equals(&c)) << c.getText(-1, 0);
  }
  // The wide cases add NUL and the euro sign, which lies beyond one byte.
  for (char16_t code : {u'\0', u'x', u'\u20AC', u'\u00BA'}) {
    TSDMLValue w("w", btyWChar);
    w.setValue(code);
    TSDMLValue back(w.getText(-1, 0), "");
    EXPECT_TRUE(back.equals(&w)) << w.getText(-1, 0);
  }
}

TEST(SDMLValue, NumbersRoundTripExactly) {
  // The fixed seed makes the 2000 random bit patterns repeat on every run. Read as doubles, they
  // cover the full range of exponents.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 2000; ++i) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, 8);
    // Infinities and NaNs are skipped. ASSERT stops at the first mismatch rather than reporting
    // hundreds.
    if (!std::isfinite(d)) continue;
    TSDMLValue v("d", btyDouble);
    v.setValue(d);
    TSDMLValue back(v.getText(-1, 0), "");
    ASSERT_TRUE(back.equals(&v)) << v.getText(-1, 0);
    float f;
    // The low 32 bits of the same pattern are reused as a float, so single precision is tested
    // with equal spread.
    auto b32 = static_cast<std::uint32_t>(bits);
    std::memcpy(&f, &b32, 4);
    if (!std::isfinite(f)) continue;
    TSDMLValue s("f", btySingle);
    s.setValue(f);
    TSDMLValue sback(s.getText(-1, 0), "");
    ASSERT_TRUE(sback.equals(&s)) << s.getText(-1, 0);
  }
  // The 64-bit extremes have more digits than a double holds, so a round trip through floating
  // point would change them.
  const std::int64_t ints[] = {0, -1, std::numeric_limits<std::int64_t>::min(),
                               std::numeric_limits<std::int64_t>::max()};
  for (std::int64_t n : ints) {
    TSDMLValue v("n", btyInt8);
    v.setValue(n);
    TSDMLValue back(v.getText(-1, 0), "");
    EXPECT_EQ(back.asInteger(), n);
  }
}

TEST(SDMLValue, EveryBaseTypeArraysAndRecordsRoundTrip) {
  TSDMLValue rec("<init name=\"r\"/>", "");
  // Steps through every enumerator value from btyInt1 to btyWString, adding one scalar field per
  // type to an empty record.
  for (int t = btyInt1; t <= btyWString; ++t) {
    auto type = static_cast<TBaseType>(t);
    TTypedValue* f = rec.addScalar(std::string("f") + std::to_string(t), type);
    ASSERT_NE(f, nullptr);
    // The values are picked per type: '&' and "a<b" need escaping, and -7 checks the sign of every
    // numeric type.
    if (type == btyChar || type == btyWChar)
      f->setValue('&');
    else if (type == btyBool)
      f->setValue(true);
    else if (type == btyString || type == btyWString)
      f->setValue("a<b");
    else
      f->setValue(std::int64_t{-7});
  }
  // The array has three members, numbered from 1. Members 2 and 3 are set, and member 1 keeps its
  // default.
  TSDMLValue arr("xs", btyDouble, 3);
  arr.getMember(2)->setValue(0.1);
  arr.getMember(3)->setValue(-1e300);
  rec.newMember(arr);
  TSDMLValue sub("<init name=\"sub\"><field name=\"k\" kind=\"char\"><val>q</val></field></init>",
                 "");
  // The field is an array holding two copies of the sub record.
  TSDMLValue subs("subs", sub, 2);
  rec.newMember(subs);
  // Indents -1, 0 and 3 must each read back equal. Writing the copy again must give the same text,
  // so each layout is stable.
  for (int indent : {-1, 0, 3}) {
    std::string xml = rec.getText(indent, 2);
    TSDMLValue back(xml, "");
    EXPECT_TRUE(back.equals(&rec)) << xml;
    EXPECT_EQ(back.getText(indent, 2), xml);
  }
  // A copy as a type description keeps structure and values.
  TDDMLValue asType(rec);
  EXPECT_TRUE(asType.equals(&rec));
  TSDMLValue fromType(asType);
  EXPECT_EQ(fromType.getText(-1, 0), rec.getText(-1, 0));
}

TEST(InitParser, FindsTheInitChildren) {
  // The comment and the other element are skipped, so only the two init children are counted.
  TInitParser p(
      "<initsection><init name=\"a\" kind=\"integer4\"><val>1</val></init><!-- note -->"
      "<other/><init name=\"b\" kind=\"string\"><val>x</val></init></initsection>");
  EXPECT_EQ(p.initCount(), 2);
  EXPECT_EQ(p.initText(1), "<init name=\"a\" kind=\"integer4\"><val>1</val></init>");
  // Index 0 gives the same text as index 1, and an index past the count gives "" and an empty
  // node.
  EXPECT_EQ(p.initText(0), p.initText(1));
  EXPECT_EQ(p.initText(3), "");
  EXPECT_TRUE(p.initNode(3).empty());
  TSDMLValue b(p.initText(2), "");
  EXPECT_EQ(b.asString(), "x");
  // A value can also be built from a parser and an init node, without going through text.
  TSDMLParser reader(p.initNode(2));
  TSDMLValue fromNode(reader, p.initNode(2), "");
  EXPECT_EQ(fromNode.asString(), "x");
  // Unclosed markup yields zero inits instead of an exception.
  TInitParser broken("<initsection><init>");
  EXPECT_EQ(broken.initCount(), 0);
}

}  // namespace
}  // namespace vdn
