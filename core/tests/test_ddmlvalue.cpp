// DDML type texts: reading, the two writers and the compact forms.
#include "core/ddmlvalue.h"
#include "core/initvalue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace vdn {
namespace {

// Runs f and returns the what() text of any std::exception it throws, or an empty string when it
// returns normally, so a test can compare an error text with EXPECT_EQ; exceptions not derived
// from std::exception are not caught here and pass through.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Reads a fixture under the test data's values folder in binary mode, so any "\r\n" inside the
// file is kept as written. Every trailing '\n' and '\r' is then stripped, so a fixture saved with
// a final line end still equals getText output, which ends at the closing tag.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(VDN_TEST_DATA) + "/values/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

TEST(DDMLValue, GoldenTexts) {
  TDDMLValue empty("<type/>", "");
  EXPECT_TRUE(empty.isRecord());
  EXPECT_EQ(empty.baseType(), btyDefined);
  EXPECT_EQ(empty.memberCount(), 0);
  EXPECT_EQ(empty.getText(-1, 0), "<type name=\"\"  kind=\"defined\"></type>");
  TDDMLValue byDefault;
  EXPECT_EQ(byDefault.getText(-1, 0), "<type name=\"\"  kind=\"defined\"></type>");

  const std::string rec =
      "<type name=\"rec\"  kind=\"defined\"><field name=\"a\" kind=\"double\" unit=\"kg\"></field>"
      "<field name=\"b\" kind=\"integer4\" array=\"T\"><element "
      "kind=\"integer4\"></element></field></type>";
  TDDMLValue v(rec, "");
  // With an indent of -1 the writer gives one line, and that line is exactly the text that was
  // read, so rec serves as its own golden text.
  EXPECT_EQ(v.getText(-1, 0), rec);
  // The same record, indented: members at one indent, the closing tag at none.
  EXPECT_EQ(v.getText(0, 2), readFixture("rec_indented.ddml"));
  // Reading the indented fixture and writing it on one line gives rec again, so whitespace between
  // tags does not change the value.
  TDDMLValue fromIndented(readFixture("rec_indented.ddml"), "");
  EXPECT_EQ(fromIndented.getText(-1, 0), rec);
}

TEST(DDMLValue, Reading) {
  // An array declared with no element and no data has no members and no element template yet.
  TDDMLValue arr("<type name=\"x\" kind=\"double\" array=\"T\"/>", "");
  EXPECT_TRUE(arr.isArray());
  EXPECT_EQ(arr.memberCount(), 0);
  EXPECT_EQ(arr.elementTemplate(), nullptr);
  // The block holds a four-byte element count of 3 (little-endian) followed by 3 doubles of 8
  // bytes each, 24 zero bytes in all. Members are numbered from 1, so getMember(3) is the last
  // one.
  std::vector<std::uint8_t> block = {3, 0, 0, 0};
  block.resize(4 + 24, 0);
  arr.setData(block);
  ASSERT_EQ(arr.memberCount(), 3);
  EXPECT_EQ(arr.getMember(3)->baseType(), btyDouble);
  EXPECT_TRUE(arr.getMember(3)->isScalar());

  // The array flag is read without regard to case: "t" counts like "T".
  TDDMLValue lower("<type kind=\"integer2\" array=\"t\"/>", "");
  EXPECT_TRUE(lower.isArray());

  // A kind word names a base type exactly; "Double" names none.
  const std::string capital = "<type name=\"d\" kind=\"Double\"/>";
  // The value is built inside the lambda so that the constructor's throw reaches errorOf; the
  // message is "Cannot create " followed by the whole type text.
  EXPECT_EQ(errorOf([&] { TDDMLValue bad(capital, ""); }), "Cannot create " + capital);

  // A text that does not parse is an empty record.
  TDDMLValue broken("<type name=\"x\" kind=\"double\"", "");
  EXPECT_TRUE(broken.isRecord());
  EXPECT_EQ(broken.memberCount(), 0);

  // The description form's extras are ignored by a type description.
  TDDMLValue descr(
      "<type kind=\"double\" array=\"T\" count=\"3\"><element "
      "kind=\"double\"><defval>1</defval></element>"
      "<defval>2</defval><maxval>5</maxval><minval>0</minval><description>x</description></type>",
      "");
  // count="3" and every defval are ignored. The member count comes from the single element tag,
  // and that member keeps the value 0.0 rather than 1 or 2.
  EXPECT_EQ(descr.memberCount(), 1);
  EXPECT_EQ(descr.getMember(1)->asDouble(), 0.0);

  // An array without a kind takes its element's base type.
  TDDMLValue untyped("<type name=\"u\" array=\"T\"><element kind=\"integer4\"/></type>", "");
  // With no kind attribute at all, the array reads as btyDefined.
  EXPECT_EQ(untyped.baseType(), btyDefined);
  TDDMLValue unknownKind(
      "<type name=\"u\" kind=\"bogus\" array=\"T\"><element kind=\"integer4\"/></type>", "");
  // An unknown kind word falls back to the element's kind, here btyInt4.
  EXPECT_EQ(unknownKind.baseType(), btyInt4);

  // A kind given by the caller decides the base type.
  TDDMLValue forced("<type name=\"f\" kind=\"integer4\"/>", "double");
  EXPECT_EQ(forced.baseType(), btyDouble);
  EXPECT_TRUE(forced.isScalar());

  // Units: absent reads as empty, and only units other than "-" are written.
  TDDMLValue u("<type name=\"u\" kind=\"double\" unit=\"-\"/>", "");
  // The unit is kept as read, even though the one-line writer below leaves unit="-" out.
  EXPECT_EQ(u.units(), "-");
  EXPECT_EQ(u.getText(-1, 0), "<type name=\"u\"  kind=\"double\"></type>");
}

TEST(DDMLValue, EveryBaseTypeRoundTrips) {
  // Steps through the enum's values from btyInt1 to btyDefined as consecutive integers, each in
  // scalar and array shape. The unit "m&amp;s" and the field name "f&quot;" check that escapes
  // survive a round trip.
  for (int t = btyInt1; t <= btyDefined; ++t) {
    std::string kind(typeNameOf(static_cast<TBaseType>(t)));
    for (const char* shape : {"", " array=\"T\""}) {
      std::string xml = "<type name=\"v\" kind=\"" + kind + "\"" + shape + " unit=\"m&amp;s\">" +
                        (t == btyDefined ? "<field name=\"f&quot;\" kind=\"integer4\"/>" : "") +
                        "</type>";
      if (*shape && t == btyDefined)
        xml =
            "<type name=\"v\" array=\"T\"><element><field name=\"f\" "
            "kind=\"char\"/></element></type>";
      TDDMLValue first(xml, "");
      std::string written = first.getText(-1, 0);
      TDDMLValue second(written, "");
      // Writing, reading and writing again must give the same text: the written form is a fixed
      // point of the reader.
      EXPECT_EQ(second.getText(-1, 0), written) << xml;
      EXPECT_EQ(second.baseType(), first.baseType()) << xml;
      EXPECT_EQ(second.isArray(), first.isArray()) << xml;
      EXPECT_EQ(second.units(), first.units()) << xml;
      EXPECT_EQ(second.memberCount(), first.memberCount()) << xml;
      EXPECT_EQ(second.sizeBytes(), first.sizeBytes()) << xml;
      if (second.isRecord()) {
        EXPECT_EQ(second.getMember(1)->name(), "f\"");
      }
      // The written text is also a valid short type text.
      TDDMLValue third(makeDDMLType(written, false, "-"), "");
      EXPECT_EQ(third.getText(-1, 0), written) << xml;
    }
  }
  // Entities are decoded on reading ("a&amp;b" becomes a&b) and escaped again on writing.
  TDDMLValue escaped("<type name=\"a&amp;b\" kind=\"string\" unit=\"&lt;x&gt;\"/>", "");
  EXPECT_EQ(escaped.name(), "a&b");
  EXPECT_EQ(escaped.getText(-1, 0),
            "<type name=\"a&amp;b\"  kind=\"string\" unit=\"&lt;x&gt;\"></type>");
}

TEST(DDMLValue, ConstructorsAndCopies) {
  // The name-and-kind constructor gives a scalar with units "-" and value zero.
  TDDMLValue s("rate", btyDouble);
  EXPECT_TRUE(s.isScalar());
  EXPECT_EQ(s.units(), "-");
  EXPECT_EQ(s.asDouble(), 0.0);
  // The third argument is the element count; with 0 the array still gets an element template of
  // the given base type.
  TDDMLValue a("xs", btyInt4, 0);
  EXPECT_EQ(a.memberCount(), 0);
  ASSERT_NE(a.elementTemplate(), nullptr);
  EXPECT_EQ(a.elementTemplate()->baseType(), btyInt4);

  s.setValue(2.5);
  TDDMLValue fromScalar("arr", s, 2);
  ASSERT_EQ(fromScalar.memberCount(), 2);
  EXPECT_EQ(fromScalar.getMember(1)->asDouble(), 0.0);  // plain scalars of the base type
  TDDMLValue templ("arr", s, 0);
  ASSERT_NE(templ.elementTemplate(), nullptr);
  // With a count of 0, the template copies the scalar's value 2.5, whereas the members built with
  // count 2 start at zero.
  EXPECT_EQ(templ.elementTemplate()->asDouble(), 2.5);

  TDDMLValue rec("<type name=\"r\"><field name=\"a\" kind=\"integer4\"/></type>", "");
  rec.getMember(1)->setValue(5);
  // Record members, unlike scalar ones, carry the template's field values, so the third element's
  // field holds 5.
  TDDMLValue recs("rs", rec, 3);
  ASSERT_EQ(recs.memberCount(), 3);
  EXPECT_TRUE(recs.getMember(3)->isRecord());
  EXPECT_EQ(recs.getMember(3)->getMember(1)->asInteger(), 5);

  TInitValue init("i", btyInt2);
  init.setValue(9);
  // Built from an init value, the copy keeps the name, the kind and the value 9.
  TDDMLValue fromInit(init);
  EXPECT_EQ(fromInit.asInteger(), 9);
  EXPECT_EQ(fromInit.getText(-1, 0), "<type name=\"i\"  kind=\"integer2\"></type>");

  // addScalar gives nullptr on a scalar. On a record it appends a field and returns that same
  // pointer, which name lookup then finds.
  EXPECT_EQ(s.addScalar("x", btyInt4), nullptr);
  TTypedValue* added = rec.addScalar("b", btyString);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(rec.getFieldByName("b"), added);
}

TEST(DDMLValue, ShortTypeTexts) {
  struct Case {
    const char* type;
    bool array;
    const char* units;
    const char* expect;
  };
  // An empty kind gives "<type/>" whatever the other arguments are. Units "-" are dropped, while
  // an empty unit is written as unit="". array="T" comes before the unit, and a quote in the units
  // becomes &quot;.
  const Case cases[] = {
      {"", false, "kg", "<type/>"},
      {"double", false, "kg", "<type kind=\"double\" unit=\"kg\"/>"},
      {"string", false, "-", "<type kind=\"string\"/>"},
      {"string", false, "", "<type kind=\"string\" unit=\"\"/>"},
      {"integer4", true, "-", "<type kind=\"integer4\" array=\"T\"/>"},
      {"double", true, "g/m^2", "<type kind=\"double\" array=\"T\" unit=\"g/m^2\"/>"},
      {"<type name=\"\"  kind=\"double\">   </type>", false, "kg",
       "<type name=\"\" kind=\"double\"> </type>"},
      {"double", false, "a\"b", "<type kind=\"double\" unit=\"a&quot;b\"/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(makeDDMLType(c.type, c.array, c.units), c.expect) << c.type;
  TDDMLValue v(makeDDMLType("double", true, "kg"), "");
  EXPECT_TRUE(v.isArray());
  EXPECT_EQ(v.units(), "kg");
}

TEST(DDMLValue, DescriptionForm) {
  TDDMLValue rec(
      "<type name=\"r\"><field name=\"a\" kind=\"double\" unit=\"kg\"/>"
      "<field name=\"b\" kind=\"integer4\" array=\"T\"><element kind=\"integer4\"/><element "
      "kind=\"integer4\"/></field></type>",
      "");
  // The description form drops the outer name but keeps the field names and writes every element
  // present, two here.
  EXPECT_EQ(typeDescription(rec),
            "<type kind=\"defined\"><field name=\"a\" kind=\"double\" unit=\"kg\"></field>"
            "<field name=\"b\" kind=\"integer4\" array=\"T\"><element kind=\"integer4\"></element>"
            "<element kind=\"integer4\"></element></field></type>");

  // Init values add defval, maxval and minval tags; for integer4 the limits are ±2147483646.
  TInitValue i("n", btyInt4);
  EXPECT_EQ(typeDescription(i),
            "<type "
            "kind=\"integer4\"><defval>0</defval><maxval>2147483646</maxval><minval>-2147483646</"
            "minval></type>");
  TInitValue s("s", btyString);
  s.setDefault("a<b");
  // A string init gets only a defval, and its text is escaped.
  EXPECT_EQ(typeDescription(s), "<type kind=\"string\"><defval>a&lt;b</defval></type>");
  TInitValue arr(
      "<type name=\"xs\" kind=\"double\" array=\"T\" count=\"2\" unit=\"mm\"><element "
      "kind=\"double\"/></type>",
      "");
  // count="2" is kept. Each element inherits unit "mm" and gets its own defval, maxval and minval,
  // followed by the array's own; doubles are written in a fixed exponent form.
  EXPECT_EQ(typeDescription(arr),
            "<type kind=\"double\" array=\"T\" count=\"2\" unit=\"mm\">"
            "<element kind=\"double\" "
            "unit=\"mm\"><defval>0.0</defval><maxval>9.90000000000000E+307</maxval>"
            "<minval>-9.90000000000000E+307</minval></element>"
            "<element kind=\"double\" "
            "unit=\"mm\"><defval>0.0</defval><maxval>9.90000000000000E+307</maxval>"
            "<minval>-9.90000000000000E+307</minval></element>"
            "<defval>0.0</defval><maxval>9.90000000000000E+307</"
            "maxval><minval>-9.90000000000000E+307</minval></type>");
  // An empty array of records still describes its element.
  TDDMLValue emptyRecs(
      "<type name=\"e\" array=\"T\"><element><field name=\"x\" kind=\"char\"/></element></type>",
      "");
  // Removing all members leaves the template, so the description still writes one element.
  emptyRecs.setElementCount(0);
  EXPECT_EQ(typeDescription(emptyRecs),
            "<type kind=\"defined\" array=\"T\"><element kind=\"defined\"><field name=\"x\" "
            "kind=\"char\"></field></element></type>");
  // Written descriptions read back as type descriptions.
  TDDMLValue back(typeDescription(arr), "");
  // Reading a description back gives one member per element tag (2 here) and keeps the units.
  EXPECT_EQ(back.memberCount(), 2);
  EXPECT_EQ(back.units(), "mm");
}

}  // namespace
}  // namespace vdn
