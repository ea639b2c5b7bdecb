/*
 * Checks how TExpressionValue reads literal text into scalar, array and record values. It also
 * covers the constructors that build values directly, copying, adding members, and the text
 * helpers splitAtDelimiter, isDelimited and typeWord. Most literal checks come from the kLiterals
 * table: each row's text and requested type name go to the two-string constructor, and the
 * result's base type, shape, literal text, units and type text are compared with the row. The
 * other tests inspect members through getMember, getFieldByName and the as* accessors. No state is
 * shared between tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rules/exprval.h"

using namespace vdn;

namespace {

// Expected shape of a parsed literal. Rows that are no literal are checked only for being scalar.
enum Shape { Scalar, Array, Record };

// One row of the literal table: the input, the requested type name, and what the parse should
// give. When type is btyNull, the remaining expected fields are empty and never compared.
struct LiteralCase {
  const char* text;
  // Type name passed as the constructor's second argument. An empty string requests no particular
  // type, and an unknown name behaves the same.
  const char* requested;
  TBaseType type;  // btyNull: no literal
  Shape shape;
  const char* value;  // literal text
  // Expected units(); "-" where the literal has no quoted units after it.
  const char* units;
  // Expected getText(-2, 0), the type description, such as "integer 'kg'" or "[integer '-'] '-'"
  // for an array.
  const char* typeText;
};

// Each row worked by hand from the literal rules: base type, literal text, units, type text.
const LiteralCase kLiterals[] = {
    {"'it''s'", "", btyString, Scalar, "'it's'", "-", "text '-'"},
    {"'it's'", "", btyNull, Scalar, "", "", ""},
    {"TRUE", "", btyBool, Scalar, "true", "-", "logical '-'"},
    {"False", "", btyBool, Scalar, "false", "-", "logical '-'"},
    {"yes", "", btyNull, Scalar, "", "", ""},
    {"1e3", "", btyDouble, Scalar, "1000.0", "-", "real '-'"},
    {"2147483647", "", btyInt4, Scalar, "2147483647", "-", "integer '-'"},
    {"-2147483648", "", btyInt4, Scalar, "-2147483648", "-", "integer '-'"},
    {"2147483648", "", btyDouble, Scalar, "2147483648", "-", "real '-'"},
    {"integer", "", btyInt8, Scalar, "0", "-", "integer '-'"},
    {"7", "", btyInt4, Scalar, "7", "-", "integer '-'"},
    {"x1f", "", btyInt4, Scalar, "31", "-", "integer '-'"},
    {"$1F", "", btyInt4, Scalar, "31", "-", "integer '-'"},
    {"0x1f", "", btyInt4, Scalar, "31", "-", "integer '-'"},
    {"-x10", "", btyInt4, Scalar, "-16", "-", "integer '-'"},
    {"x", "", btyNull, Scalar, "", "", ""},
    {"xy", "", btyNull, Scalar, "", "", ""},
    {"$", "", btyNull, Scalar, "", "", ""},
    {"5 'kg/ha'", "", btyInt4, Scalar, "5", "kg/ha", "integer 'kg/ha'"},
    {"real 'kg'", "", btyDouble, Scalar, "0.0", "kg", "real 'kg'"},
    {"TEXT", "", btyString, Scalar, "''", "-", "text '-'"},
    {"logical", "", btyBool, Scalar, "false", "-", "logical '-'"},
    {"'abc' 'kg'", "", btyNull, Scalar, "", "", ""},  // begins with a quote: no units suffix
    {"[1, 2.5]", "", btyInt4, Array, "[1,2.5]", "-", "[integer '-'] '-'"},
    {"[]", "", btyString, Array, "[]", "-", "[text '-'] '-'"},
    {"[1, 2] 'kg'", "", btyInt4, Array, "[1,2]", "kg", "[integer 'kg'] 'kg'"},
    {"['a', 'b']", "", btyString, Array, "['a','b']", "-", "[text '-'] '-'"},
    {"[[1], [2, 3]]", "", btyDefined, Array, "[[1],[2,3]]", "-", "[[integer '-'] '-'] '-'"},
    {"[1, x]", "", btyInt4, Array, "[1,]", "-", "[integer '-'] '-'"},  // later non-literals stay
    {"[x, 1]", "", btyNull, Scalar, "", "", ""},
    {"['(', 1]", "", btyNull, Scalar, "", "", ""},
    {"(a: 1; b: 'x')", "", btyDefined, Record, "(a:1;b:'x')", "-", "(a:integer '-';b:text '-')"},
    {"(a: 5 'kg'; b: 2.5)", "", btyDefined, Record, "(a:5;b:2.5)", "-",
     "(a:integer 'kg';b:real '-')"},
    {"(a: 1; 2)", "", btyNull, Scalar, "", "", ""},
    {"(a: z; b: 2)", "", btyDefined, Record, "(b:2)", "-", "(b:integer '-')"},
    {"(a: 1; b: z)", "", btyNull, Scalar, "", "", ""},
    {"()", "", btyDefined, Record, "()", "-", "()"},
    {"(1+2)", "", btyNull, Scalar, "", "", ""},
    {"(p: (q: [1]))", "", btyDefined, Record, "(p:(q:[1]))", "-", "(p:(q:[integer '-'] '-'))"},
    // Number forms: leading zeros, "+" and a trailing "." are read; nothing locale-bound is.
    {"007", "", btyInt4, Scalar, "7", "-", "integer '-'"},
    {"+5", "", btyInt4, Scalar, "5", "-", "integer '-'"},
    {"5.", "", btyDouble, Scalar, "5.0", "-", "real '-'"},
    {".5", "", btyDouble, Scalar, "0.5", "-", "real '-'"},
    {"-2.5e-1", "", btyDouble, Scalar, "-0.25", "-", "real '-'"},
    {"inf", "", btyNull, Scalar, "", "", ""},
    {"-INF", "", btyNull, Scalar, "", "", ""},
    {"nan", "", btyNull, Scalar, "", "", ""},
    {"0x1p3", "", btyNull, Scalar, "", "", ""},
    {"1,5", "", btyNull, Scalar, "", "", ""},
    {"1e", "", btyNull, Scalar, "", "", ""},
    {"1e400", "", btyNull, Scalar, "", "", ""},
    {".", "", btyNull, Scalar, "", "", ""},
    {"+-5", "", btyNull, Scalar, "", "", ""},
    {"- 5", "", btyNull, Scalar, "", "", ""},
    // A requested type tries only its own conversion.
    {"5", "double", btyDouble, Scalar, "5.0", "-", "real '-'"},
    {"5", "single", btySingle, Scalar, "5.0", "-", "real '-'"},
    {"7", "integer2", btyInt2, Scalar, "7", "-", "integer '-'"},
    {"5000000000", "integer8", btyInt8, Scalar, "5000000000", "-", "integer '-'"},
    {"5", "boolean", btyNull, Scalar, "", "", ""},
    {"true", "integer4", btyNull, Scalar, "", "", ""},
    {"'x'", "string", btyString, Scalar, "'x'", "-", "text '-'"},
    {"[1]", "integer4", btyNull, Scalar, "", "", ""},
    {"integer", "integer8", btyNull, Scalar, "", "", ""},
    {"7", "nonsense", btyInt4, Scalar, "7", "-", "integer '-'"},  // an unknown name is none
    {"1e300", "single", btyNull, Scalar, "", "", ""},
};

}  // namespace

// Runs every row of kLiterals. SCOPED_TRACE adds the input text and the requested type to any
// failure, so the failing row can be found in the table.
TEST(ExpressionValueTest, LiteralTable) {
  for (const LiteralCase& c : kLiterals) {
    SCOPED_TRACE(std::string(c.text) + " as '" + c.requested + "'");
    // A text that is no literal does not throw. It leaves the value with base type btyNull.
    TExpressionValue v(c.text, c.requested);
    EXPECT_EQ(v.baseType(), c.type);
    // For a rejected literal, value text, units and type text mean nothing, so only the scalar
    // shape is checked.
    if (c.type == btyNull) {
      EXPECT_TRUE(v.isScalar());
      continue;
    }
    EXPECT_EQ(v.isScalar(), c.shape == Scalar);
    EXPECT_EQ(v.isArray(), c.shape == Array);
    EXPECT_EQ(v.isRecord(), c.shape == Record);
    // getText(0, 0) gives normalised literal text: spaces after separators are dropped and reals
    // always show a decimal point, so "1e3" reads back as "1000.0" and "5." as "5.0".
    EXPECT_EQ(v.getText(0, 0), c.value);
    EXPECT_EQ(v.units(), c.units);
    // The first argument -2 asks for the type description instead of the value.
    EXPECT_EQ(v.getText(-2, 0), c.typeText);
  }
}

// Members are numbered from 1. In [1, 2.5], member 1 is btyInt4 and member 2 is btyDouble, even
// though the table gives the array itself the base type of its first element.
TEST(ExpressionValueTest, LiteralValuesAndMembers) {
  TExpressionValue arr("[1, 2.5]", "");
  ASSERT_EQ(arr.Count(), 2);
  EXPECT_EQ(arr.getMember(1)->baseType(), btyInt4);
  EXPECT_EQ(arr.getMember(2)->baseType(), btyDouble);
  EXPECT_DOUBLE_EQ(arr.getMember(2)->asDouble(), 2.5);

  // Units written after the closing bracket are given to every element, so both members report
  // "kg".
  TExpressionValue kg("[1, 2] 'kg'", "");
  EXPECT_EQ(kg.getMember(1)->units(), "kg");
  EXPECT_EQ(kg.getMember(2)->units(), "kg");

  TExpressionValue rec("(a: 1; b: 'x')", "");
  // Field lookup by name ignores case: "A" finds the field written as a.
  ASSERT_NE(rec.getFieldByName("A"), nullptr);
  EXPECT_EQ(rec.getFieldByName("a")->asInteger(), 1);
  EXPECT_EQ(rec.getFieldByName("b")->asString(), "x");

  EXPECT_DOUBLE_EQ(TExpressionValue("1e3", "").asDouble(), 1000.0);
  EXPECT_DOUBLE_EQ(TExpressionValue("2147483648", "").asDouble(), 2147483648.0);
  // asString returns the content without its quotes, with the doubled apostrophe reduced to one.
  EXPECT_EQ(TExpressionValue("'it''s'", "").asString(), "it's");
  EXPECT_TRUE(TExpressionValue("TRUE", "").asBoolean());

  // A string's literal text does not double its apostrophes.
  EXPECT_EQ(TExpressionValue("'it''s'", "").getText(0, 0), "'it's'");
}

// A deeply nested literal is refused rather than crashing. With 5000 levels of brackets the value
// is btyNull, while 200 levels still parse. The result is an array whose base type is btyDefined,
// as for [[1], [2, 3]] in the table.
TEST(ExpressionValueTest, DeepNestingIsNoLiteralAndDoesNotCrash) {
  std::string deep = std::string(5000, '[') + "1" + std::string(5000, ']');
  TExpressionValue v(deep, "");
  EXPECT_EQ(v.baseType(), btyNull);
  std::string ok = std::string(200, '[') + "1" + std::string(200, ']');
  TExpressionValue w(ok, "");
  EXPECT_TRUE(w.isArray());
  EXPECT_EQ(w.baseType(), btyDefined);
}

TEST(ExpressionValueTest, Constructors) {
  // A scalar built from a name and a base type starts at zero with units "-".
  TExpressionValue s("n", btyDouble);
  EXPECT_TRUE(s.isScalar());
  EXPECT_EQ(s.asDouble(), 0.0);
  EXPECT_EQ(s.units(), "-");

  // Array members start at zero and are numbered 1 to 3.
  TExpressionValue a("arr", btyInt4, 3);
  EXPECT_TRUE(a.isArray());
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ(a.getMember(3)->asInteger(), 0);

  TExpressionValue five("5 'kg'", "");
  five.setName("e");
  // The cast selects the constructor taking a TTypedValue and a count. The result keeps the
  // source's name and base type and holds three copies of its value 5.
  TExpressionValue filled(static_cast<const TTypedValue&>(five), 3);
  EXPECT_EQ(filled.name(), "e");
  ASSERT_EQ(filled.Count(), 3);
  EXPECT_EQ(filled.baseType(), btyInt4);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(filled.getMember(i)->asInteger(), 5);

  TExpressionValue rec("(a: 1)", "");
  // Each member copies the record blueprint, so the array's base type is btyDefined and member 2
  // has field a = 1.
  TExpressionValue recs("list", rec, 2);
  EXPECT_EQ(recs.baseType(), btyDefined);
  ASSERT_EQ(recs.Count(), 2);
  EXPECT_EQ(recs.getMember(2)->getFieldByName("a")->asInteger(), 1);

  TExpressionValue blue("[1]", "");
  // With count 0 there are no numbered members, yet getMember(0) still returns the blueprint.
  TExpressionValue empty("none", blue, 0);
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_NE(empty.getMember(0), nullptr);  // the blueprint stays as the template

  TExpressionValue none("nothing", btyNull);
  EXPECT_EQ(none.baseType(), btyNull);
  // A btyNull value refuses assignment with TypedValueError rather than taking on a type.
  EXPECT_THROW(none.setValue(std::int64_t{1}), TypedValueError);
  // Copying a btyNull value keeps both its type and its name.
  TExpressionValue noneCopy(none);
  EXPECT_EQ(noneCopy.baseType(), btyNull);
  EXPECT_EQ(noneCopy.name(), "nothing");
}

// A copy reproduces contents, type text and nested members down to array elements inside record
// fields. The const and writeable flags are not carried over.
TEST(ExpressionValueTest, CopyKeepsValueButNotFlags) {
  TExpressionValue v("(a: [1, 2] 'kg'; b: 'x')", "");
  v.setConst(true);
  v.setWriteable(true);
  TExpressionValue c(v);
  EXPECT_FALSE(c.isConst());
  EXPECT_FALSE(c.isWriteable());
  // equals holds even though c's flags differ from v's.
  EXPECT_TRUE(c.equals(&v));
  EXPECT_EQ(c.getText(-2, 0), v.getText(-2, 0));
  EXPECT_EQ(c.getFieldByName("a")->getMember(2)->asInteger(), 2);
}

// addScalar adds a member only to a record, or to an array whose elements have the requested base
// type. Otherwise it returns nullptr.
TEST(ExpressionValueTest, AddScalarOnlyForRecordsAndMatchingArrays) {
  TExpressionValue scalar("1", "");
  EXPECT_EQ(scalar.addScalar("x", btyInt4), nullptr);
  TExpressionValue ints("[1]", "");
  EXPECT_EQ(ints.addScalar("", btyDouble), nullptr);
  // Adding a btyInt4 element to [1] succeeds and raises Count from 1 to 2; the failed btyDouble
  // add did not change it.
  EXPECT_NE(ints.addScalar("", btyInt4), nullptr);
  EXPECT_EQ(ints.Count(), 2);
  TExpressionValue rec("()", "");
  // On a record, the pointer returned is the new field itself: getFieldByName finds the same
  // object, and the type text now lists it.
  TTypedValue* f = rec.addScalar("f", btyString);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(rec.getFieldByName("f"), f);
  EXPECT_EQ(rec.getText(-2, 0), "(f:text '-')");
}

// Each case gives the head returned and the remainder left in the string. The split happens at the
// first delimiter found at bracket depth zero; a delimiter inside quotes is skipped, and a doubled
// apostrophe stays inside its quote. Brackets inside quotes still change the depth, so "'(', 1" is
// never split. With no split point, the whole trimmed text is the head and the rest is empty.
TEST(ExpressionValueTest, SplitAtDelimiter) {
  struct Case {
    const char* text;
    char delim;
    const char* head;
    const char* rest;
  } cases[] = {
      {"a, b, c", ',', "a", "b, c"},
      {"'a,b' , c", ',', "'a,b'", "c"},
      {"'it''s, x', y", ',', "'it''s, x'", "y"},
      {"(a, b), c", ',', "(a, b)", "c"},
      {"[1, (2, 3)], 4", ',', "[1, (2, 3)]", "4"},
      {"a), b", ',', "a)", "b"},      // a closing bracket never takes the depth below 0
      {"'(', 1", ',', "'(', 1", ""},  // brackets inside quotes count
      {"  abc  ", ',', "abc", ""},
      {"name: 1; b: 2", ':', "name", "1; b: 2"},
      {"2]:x", ']', "2", ":x"},
      {"a[1]]", ']', "a[1]", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    // This overload returns the trimmed head and replaces text with the trimmed remainder in
    // place.
    EXPECT_EQ(splitAtDelimiter(text, c.delim), c.head);
    EXPECT_EQ(text, c.rest);
    // The views split the same way, pointing into the text.
    const std::string_view whole = c.text;
    std::string_view head, rest;
    std::string headText, restText;
    // The string_view overload writes head and rest as views of the input. Its return value must
    // match the overload that writes std::string outputs.
    EXPECT_EQ(splitAtDelimiter(whole, c.delim, head, rest),
              splitAtDelimiter(whole, c.delim, headText, restText));
    EXPECT_EQ(head, c.head);
    EXPECT_EQ(rest, c.rest);
    // A non-empty head must lie inside the original buffer, which shows the view overload points
    // into the text rather than into a new string.
    EXPECT_TRUE(head.empty() || (head.data() >= whole.data() &&
                                 head.data() + head.size() <= whole.data() + whole.size()));
  }
}

// Long lists are walked once: 200,000 elements or fields are read as a literal.
TEST(ExpressionValueTest, LongListsAreLiterals) {
  // The array values cycle through i % 7, so the last member, number 200000, holds 199999 % 7.
  // Record fields are named f0 to f199999, each holding its own index.
  std::string list = "[1", record = "(f0: 0";
  for (int i = 1; i < 200000; ++i) {
    list += ", " + std::to_string(i % 7);
    record += "; f" + std::to_string(i) + ": " + std::to_string(i);
  }
  list += "]";
  record += ")";
  TExpressionValue a(list, "");
  ASSERT_TRUE(a.isArray());
  EXPECT_EQ(a.Count(), 200000);
  EXPECT_EQ(a.getMember(200000)->asInteger(), 199999 % 7);
  TExpressionValue r(record, "");
  ASSERT_TRUE(r.isRecord());
  EXPECT_EQ(r.Count(), 200000);
  EXPECT_EQ(r.getFieldByName("f199999")->asInteger(), 199999);
  // A first element that is no literal makes the whole no literal.
  TExpressionValue bad("[+, " + list.substr(1), "");
  EXPECT_EQ(bad.baseType(), btyNull);
}

TEST(ExpressionValueTest, IsDelimitedAndTypeWord) {
  // With the fourth argument true, a quote character inside the text must come doubled. So 'a'b'
  // fails while 'a''b' passes, and without that check 'a'b' passes.
  EXPECT_TRUE(isDelimited("'a''b'", '\'', '\'', true));
  EXPECT_FALSE(isDelimited("'a'b'", '\'', '\'', true));
  EXPECT_TRUE(isDelimited("'a'b'", '\'', '\'', false));
  EXPECT_TRUE(isDelimited("''", '\'', '\'', true));
  // A single quote is both first and last character but does not count as delimited, while ''
  // does.
  EXPECT_FALSE(isDelimited("'", '\'', '\'', true));
  EXPECT_TRUE(isDelimited("[x]", '[', ']'));
  EXPECT_FALSE(isDelimited("[x", '[', ']'));

  // typeWord gives one word for each family: every integer size gives "integer", single gives
  // "real", and so on. btyChar and btyDefined give an empty string.
  EXPECT_EQ(typeWord(btyInt1), "integer");
  EXPECT_EQ(typeWord(btyInt8), "integer");
  EXPECT_EQ(typeWord(btySingle), "real");
  EXPECT_EQ(typeWord(btyBool), "logical");
  EXPECT_EQ(typeWord(btyWString), "text");
  EXPECT_EQ(typeWord(btyChar), "");
  EXPECT_EQ(typeWord(btyDefined), "");
}
