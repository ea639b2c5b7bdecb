// Init values: defaults, preset and read bounds, descriptions, and the type element they write.
#include "core/initvalue.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace vdn {
namespace {

// Runs f and returns the message of the std::exception it throws, or an empty string when it
// returns normally; an exception not derived from std::exception passes through and fails the
// test.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(InitValue, PresetLimits) {
  struct Case {
    TBaseType type;
    const char* max;
    const char* min;
  };
  // Each numeric type's preset bounds are compared as text, so the check covers both the value and
  // how it is formatted; in every row the minimum is the negated maximum.
  const Case cases[] = {
      {btyInt1, "127", "-127"},
      {btyInt2, "32767", "-32767"},
      {btyInt4, "2147483646", "-2147483646"},
      {btyInt8, "9223372036854775806", "-9223372036854775806"},
      // a single holds 9.9e37 as 9.90000030...e37
      {btySingle, "9.90000030209633E+37", "-9.90000030209633E+37"},
      {btyDouble, "9.90000000000000E+307", "-9.90000000000000E+307"},
  };
  for (const Case& c : cases) {
    TInitValue v("v", c.type);
    ASSERT_NE(v.getMax(), nullptr);
    ASSERT_NE(v.getMin(), nullptr);
    ASSERT_NE(v.getDefault(), nullptr);
    EXPECT_EQ(v.getMax()->asString(), c.max);
    EXPECT_EQ(v.getMin()->asString(), c.min);
    EXPECT_EQ(v.getDefault()->asDouble(), 0.0);
    // The bound carries the same base type as the value it limits.
    EXPECT_EQ(v.getMax()->baseType(), c.type);
  }
  // Exact float comparison: the preset maximum of a single must be the float nearest 9.9e37, not a
  // rounded double.
  EXPECT_EQ(TInitValue("s", btySingle).getMax()->asSingle(), 9.9e37f);
  // Character, boolean and string types get a default but no bounds, and both setters report false
  // for them, whether given an integer or a double.
  for (TBaseType t : {btyChar, btyBool, btyWChar, btyString, btyWString}) {
    TInitValue v("v", t);
    EXPECT_NE(v.getDefault(), nullptr);
    EXPECT_EQ(v.getMax(), nullptr);
    EXPECT_EQ(v.getMin(), nullptr);
    EXPECT_FALSE(v.setMax(5));
    EXPECT_FALSE(v.setMin(1.0));
  }
}

TEST(InitValue, ReadsBoundsFromTheTypeElement) {
  // Built from a type element with an empty second argument; a kind with no defval, minval or
  // maxval falls back to the same presets as above.
  TInitValue i2("<type name=\"n\" kind=\"integer2\"/>", "");
  EXPECT_EQ(i2.getDefault()->asInteger(), 0);
  EXPECT_EQ(i2.getMax()->asInteger(), 32767);
  EXPECT_EQ(i2.getMin()->asInteger(), -32767);

  TInitValue d(
      "<type name=\"d\" "
      "kind=\"double\"><defval>1.5</defval><minval>-1</minval><maxval>10</maxval></type>",
      "");
  EXPECT_EQ(d.getDefault()->asDouble(), 1.5);
  EXPECT_EQ(d.asDouble(), 0.0);  // the value itself stays zero
  EXPECT_EQ(d.getMin()->asDouble(), -1.0);
  EXPECT_EQ(d.getMax()->asDouble(), 10.0);

  TInitValue b("<type name=\"b\" kind=\"boolean\"><defval>true</defval></type>", "");
  EXPECT_TRUE(b.getDefault()->asBoolean());
  // The boolean starts false while its default is true, so it is not at its default until it is
  // set.
  EXPECT_FALSE(b.bIsDefault());
  b.setValue(true);
  EXPECT_TRUE(b.bIsDefault());

  TInitValue s("<type name=\"s\" kind=\"string\"><defval>a&amp;b</defval></type>", "");
  // Entities in defval text are decoded when read.
  EXPECT_EQ(s.getDefault()->asString(), "a&b");

  const std::string bad = "<type name=\"d\" kind=\"double\"><maxval>lots</maxval></type>";
  // A bound that does not parse makes the constructor throw, and the message quotes the whole
  // element.
  EXPECT_EQ(errorOf([&] { TInitValue v(bad, ""); }), "Cannot create " + bad);
}

TEST(InitValue, ArraysTakeTheirCount) {
  const std::string three =
      "<type name=\"a\" array=\"T\" count=\"3\"><element><field name=\"x\" kind=\"integer4\" "
      "descr=\"an x\">"
      "<defval>4</defval></field></element></type>";
  TInitValue a(three, "");
  ASSERT_EQ(a.memberCount(), 3);
  // Members are numbered from 1: getMember(1) of the array is its first element, and getMember(1)
  // of that record is field x.
  auto* x1 = dynamic_cast<TInitValue*>(a.getMember(1)->getMember(1));
  auto* x3 = dynamic_cast<TInitValue*>(a.getMember(3)->getMember(1));
  ASSERT_NE(x3, nullptr);
  EXPECT_EQ(x3->getDefault()->asInteger(), 4);
  EXPECT_EQ(x1->getDescr(), "an x");
  EXPECT_EQ(x3->getDescr(), "");  // copies of the listed element carry no description
  EXPECT_TRUE(a.getMember(2)->isRecord());

  // Without a count the listed element is only the template.
  TInitValue none(
      "<type name=\"a\" array=\"T\"><element><field name=\"x\" "
      "kind=\"integer4\"/></element></type>",
      "");
  EXPECT_EQ(none.memberCount(), 0);
  ASSERT_NE(none.elementTemplate(), nullptr);
  // An array with no elements counts as being at its default.
  EXPECT_TRUE(none.bIsDefault());

  // A scalar array keeps defval and maxval on the array itself.
  TInitValue scalars(
      "<type name=\"xs\" kind=\"double\" array=\"T\" "
      "count=\"2\"><defval>2.5</defval><maxval>3</maxval></type>",
      "");
  ASSERT_EQ(scalars.memberCount(), 2);
  EXPECT_EQ(scalars.getDefault()->asDouble(), 2.5);
  EXPECT_EQ(scalars.getMax()->asDouble(), 3.0);
  // Elements added afterwards take the array's bounds.
  scalars.setElementCount(0);
  scalars.deleteElement(1);
  scalars.setElementCount(0);
  TInitValue fresh(
      "<type name=\"xs\" kind=\"double\" array=\"T\"><defval>2.5</defval><maxval>3</maxval></type>",
      "");
  ASSERT_EQ(fresh.memberCount(), 0);
  // Unlike a record array, a scalar array read without a count has no element template, yet
  // setElementCount still builds elements that carry the array's default and maximum.
  ASSERT_EQ(fresh.elementTemplate(), nullptr);
  fresh.setElementCount(2);
  auto* e = dynamic_cast<TInitValue*>(fresh.getMember(2));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->getDefault()->asDouble(), 2.5);
  EXPECT_EQ(e->getMax()->asDouble(), 3.0);

  // A count that is no number, or that no memory could hold, is refused.
  for (const char* count : {"x", "-3", "1.5", "2000000000"}) {
    std::string xml =
        std::string("<type name=\"xs\" kind=\"double\" array=\"T\" count=\"") + count + "\"/>";
    EXPECT_EQ(errorOf([&] { TInitValue v(xml, ""); }), "Cannot create " + xml) << count;
  }
}

TEST(InitValue, BoundSettersAndCopies) {
  TInitValue v("v", btyInt4);
  EXPECT_TRUE(v.setMax(100));
  // A double minimum on an integer value is stored as an integer: -5.4 reads back as -5.
  EXPECT_TRUE(v.setMin(-5.4));
  EXPECT_TRUE(v.setDefault("7"));
  // A default text that does not parse is refused, and the earlier default 7 stays.
  EXPECT_FALSE(v.setDefault("seven"));
  EXPECT_EQ(v.getDefault()->asInteger(), 7);
  EXPECT_EQ(v.getMin()->asInteger(), -5);
  v.setDescr("kept?", 80);
  // The copy takes the bounds and the default but not the description.
  TInitValue copy(v);
  EXPECT_EQ(copy.getMax()->asInteger(), 100);
  EXPECT_EQ(copy.getDefault()->asInteger(), 7);
  EXPECT_EQ(copy.getDescr(), "");  // descriptions are not copied
  // The third argument is an element count; with zero the array has no members but still gets a
  // TInitValue as its template.
  TInitValue arr("xs", btyInt4, 0);
  EXPECT_EQ(arr.memberCount(), 0);
  ASSERT_NE(arr.elementTemplate(), nullptr);
  EXPECT_NE(dynamic_cast<TInitValue*>(arr.elementTemplate()), nullptr);
}

TEST(InitValue, Descriptions) {
  TInitValue v("v", btyDouble);
  std::string longText(300, 'a');
  longText += "\r\n";
  longText += std::string(298, 'b');
  // 300 + 2 + 298 = 600 characters against a limit of 512: the text is cut to 512 and "..." is
  // appended, giving 515, and neither CR nor LF survives.
  v.setDescr(longText, 512);
  EXPECT_EQ(v.getDescr().size(), 515u);
  EXPECT_EQ(v.getDescr().substr(512), "...");
  EXPECT_EQ(v.getDescr().find_first_of("\r\n"), std::string::npos);
  // Double quotes become single quotes.
  v.setDescr("say \"hi\"", 512);
  EXPECT_EQ(v.getDescr(), "say 'hi'");
  // Each two-byte sequence counts as one character, so a limit of 2 keeps four bytes before the
  // "...".
  v.setDescr("\xC3\xA9\xC3\xA9\xC3\xA9", 2);  // characters, not bytes
  EXPECT_EQ(v.getDescr(), "\xC3\xA9\xC3\xA9...");
}

TEST(InitValue, DefaultsOfRecords) {
  TInitValue r(
      "<type name=\"r\"><field name=\"a\" kind=\"double\"><defval>1</defval></field>"
      "<field name=\"b\" kind=\"string\"/></type>",
      "");
  // Field a has default 1 but value 0, so the record is not at its default until a is set to 1;
  // field b has no defval and already matches.
  EXPECT_FALSE(r.bIsDefault());
  r.getMember(1)->setValue(1.0);
  EXPECT_TRUE(r.bIsDefault());
  TInitValue empty("<type/>", "");
  // A type element with nothing in it is at its default.
  EXPECT_TRUE(empty.bIsDefault());
}

TEST(InitValue, WritesTheTypeElementWithBounds) {
  TInitValue d(
      "<type name=\"d\" kind=\"double\" "
      "unit=\"kg\"><defval>1.5</defval><minval>0</minval><maxval>10</maxval></type>",
      "");
  // Single-line form: bounds are written with a decimal point (0.0, 10.0), and the attributes come
  // in the order name, kind, unit.
  EXPECT_EQ(d.getText(-1, 0),
            "<type name=\"d\"  kind=\"double\" unit=\"kg\"><defval>1.5</defval><minval>0.0</minval>"
            "<maxval>10.0</maxval></type>");
  // With arguments 0 and 2, each child goes on its own CRLF-ended line indented by four spaces,
  // and the closing tag returns to column zero.
  EXPECT_EQ(d.getText(0, 2),
            "<type name=\"d\"  kind=\"double\" unit=\"kg\">\r\n    <defval>1.5</defval>\r\n    "
            "<minval>0.0</minval>\r\n"
            "    <maxval>10.0</maxval>\r\n</type>");
  TInitValue r(
      "<type name=\"r\"><field name=\"a\" kind=\"string\" descr=\"x &amp; "
      "y\"><defval>&lt;</defval></field></type>",
      "");
  // A record is written with kind="defined", with its field's descr before kind, and with & and <
  // escaped again.
  EXPECT_EQ(
      r.getText(-1, 0),
      "<type name=\"r\"  kind=\"defined\"><field name=\"a\" descr=\"x &amp; y\" kind=\"string\">"
      "<defval>&lt;</defval></field></type>");
  // What is written reads back with the same bounds and descriptions.
  for (const TInitValue* v : {&d, &r}) {
    TInitValue back(v->getText(-1, 0), "");
    EXPECT_EQ(back.getText(-1, 0), v->getText(-1, 0));
  }
  // Arrays write their count and their element, so that they read back alike.
  TInitValue recs(
      "<type name=\"rs\" array=\"T\" count=\"2\"><element><field name=\"k\" "
      "kind=\"integer1\"/></element></type>",
      "");
  // The array text includes the count and the element template; the field gains descr="" plus the
  // integer1 presets as explicit bounds.
  EXPECT_EQ(recs.getText(-1, 0),
            "<type name=\"rs\"  kind=\"defined\" array=\"T\" count=\"2\"><element "
            "kind=\"defined\"><field name=\"k\" descr=\"\" "
            "kind=\"integer1\"><defval>0</defval><minval>-127</minval><maxval>127</maxval></"
            "field></element></type>");
  TInitValue recsBack(recs.getText(-1, 0), "");
  EXPECT_EQ(recsBack.memberCount(), 2);
  EXPECT_EQ(recsBack.getText(-1, 0), recs.getText(-1, 0));
  // With no elements left, the written element still carries the template, so reading it back
  // restores field k as integer1.
  recs.setElementCount(0);
  TInitValue emptyBack(recs.getText(-1, 0), "");
  ASSERT_NE(emptyBack.elementTemplate(), nullptr);
  EXPECT_EQ(emptyBack.elementTemplate()->getFieldByName("k")->baseType(), btyInt1);
}

}  // namespace
}  // namespace vdn
