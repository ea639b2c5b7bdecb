/*
 * Tests how DEFINE declarations are read into a TValueList. parseDeclaration takes one declaration
 * off the front of a text and leaves the rest, while the caller keeps the current type in a
 * variable that later declarations on the same line reuse. defineLine repeats that call until the
 * text is used up, and describe turns the list into comparable strings. Failures arrive as
 * ExpressionError, and their messages are compared word for word. The helpers readTypeKeyword,
 * readArrayDims, makeArrayValue and fitArrayDims are also tested on their own.
 */
#include "rules/manager_define.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn {
namespace {

// "NAME kind literal [C][V]" for each variable of the list.
std::vector<std::string> describe(const TValueList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) {
    const TTypedValue* v = list.Items(i);
    // typeName gives the kind seen in the tables (integer4, double, string, boolean, single, or
    // defined for nested and record values), and literalText gives the value as a literal, e.g.
    // "[1,2,3]".
    std::string s =
        v->name() + " " + std::string(v->typeName()) + " " + TExpressionValue::literalText(*v);
    // Only a TExpressionValue carries the const and writeable flags, so other value kinds never
    // get the C or V suffix.
    if (const auto* ev = dynamic_cast<const TExpressionValue*>(v)) {
      if (ev->isConst()) s += " C";
      if (ev->isWriteable()) s += " V";
    }
    out.push_back(s);
  }
  return out;
}

// Reads a whole DEFINE line the way the parsers do; the reason of a failure, or "".
std::string defineLine(TValueList& list, const std::string& line, bool volatileAllowed) {
  std::string text = line;
  // Each line starts from btyDouble, so an untyped name with no initial value becomes a double. A
  // type keyword stored here carries over to later declarations on the same line, e.g. "INTEGER a;
  // b" gives two integer4 variables.
  TBaseType type = btyDouble;
  try {
    while (!text.empty()) parseDeclaration(list, text, type, volatileAllowed);
  } catch (const ExpressionError& e) {
    return e.what();
  }
  return "";
}

// Builds a bracketed list of n copies, e.g. dims(3, "1") gives "[1, 1, 1]".
std::string dims(int n, const char* each) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string(each);
  return s + "]";
}

TEST(Declarations, DefineLines) {
  // The size cases assume an element cap of one million, e.g. [1001, 1000] is 1,001,000 elements
  // and is refused. With other limits the expected messages would not hold.
  if (MAX_DECLARED_ELEMENTS != 1000000) GTEST_SKIP() << "built with small limits";
  // Twenty dimensions are accepted and twenty-one are refused.
  const std::string tooMany = "REAL g" + dims(21, "1");
  const std::string twenty = "INTEGER g" + dims(20, "1");
  const struct {
    std::string line;
    bool volatileAllowed;
    // The variables expected in the list afterwards, even when the line fails.
    std::vector<std::string> vars;
    // An empty reason means the whole line is accepted.
    std::string reason;
  } cases[] = {
      {"n", true, {"N double 0.0"}, ""},
      {"INTEGER a; b", true, {"A integer4 0", "B integer4 0"}, ""},
      {"integer a = 1; b", true, {"A integer4 1", "B integer4 0"}, ""},
      {"INTEGER a; REAL b; c", true, {"A integer4 0", "B double 0.0", "C double 0.0"}, ""},
      {"INTEGER a, b", true, {}, "DEFINE: \", b\" not recognised"},
      {"INTEGER a; b, c", true, {"A integer4 0"}, "DEFINE: \", c\" not recognised"},
      {"REAL x = 5", true, {}, "type mismatch for variable X"},
      {"REAL x = 5.0", true, {"X double 5.0"}, ""},
      {"x = 5", true, {"X integer4 5"}, ""},
      {"x = 5.5; y = 'a;b'", true, {"X double 5.5", "Y string 'a;b'"}, ""},
      {"STRING s = 'Wheat'", true, {"S string 'Wheat'"}, ""},
      {"TEXT t = 5", true, {}, "type mismatch for variable T"},
      {"LOGICAL f = TRUE; BOOLEAN g", true, {"F boolean true", "G boolean false"}, ""},
      {"SINGLE s", true, {"S single 0.0"}, ""},
      {"SINGLE s = 1.5", true, {}, "type mismatch for variable S"},
      {"DOUBLE d = 2.0", true, {"D double 2.0"}, ""},
      {"REAL grid[2, 3]", true, {"GRID defined [[0.0,0.0,0.0],[0.0,0.0,0.0]]"}, ""},
      {"INTEGER v[3] = [1, 2, 3]", true, {"V integer4 [1,2,3]"}, ""},
      {"INTEGER v[3] = [1, 2]", true, {}, "length mismatch for array variable V"},
      {"REAL r = [1.0]", true, {}, "type mismatch for variable R"},
      {"REAL r = (a: 1.0)", true, {}, "type mismatch for variable R"},
      {"r = (a: 1; b: 'x')", true, {"R defined (a:1;b:'x')"}, ""},
      {"r = [1, 2]", true, {"R integer4 [1,2]"}, ""},
      {"REAL g[, 4]", true, {"G double [0.0,0.0,0.0,0.0]"}, ""},
      {"REAL g[]", true, {"G double 0.0"}, ""},
      {"CONST REAL k", true, {}, "constant \"K\" must be assigned a value"},
      {"CONST REAL k = 2.5", true, {"K double 2.5 C"}, ""},
      {"VOLATILE REAL w", true, {"W double 0.0 V"}, ""},
      {"VOLATILE REAL w",
       false,
       {},
       "local variables within a subroutine may not be declared as \"volatile\"."},
      {"REAL x; INTEGER x", true, {"X double 0.0"}, "X is already defined"},
      {"x; X", true, {"X double 0.0"}, "X is already defined"},
      {"INTEGER", true, {}, "DEFINE must be followed by a variable name"},
      {"REAL x junk", true, {}, "DEFINE: \"junk\" not recognised"},
      {"x = foo", true, {}, "DEFINE: \"foo\" not recognised"},
      {"REAL g[2, x]", true, {}, "error obtaining array length for variable G"},
      {"REAL g[2 3]", true, {}, "error obtaining array length for variable G"},
      {"REAL g[-1]", true, {}, "error obtaining array length for variable G"},
      {twenty, true, {"G defined " + std::string(20, '[') + "0" + std::string(20, ']')}, ""},
      {tooMany, true, {}, "too many dimensions for array variable G"},
      {"REAL g[30000, 30000]", true, {}, "array variable G is too large"},
      {"REAL g[0, 30000, 30000]", true, {}, "array variable G is too large"},
      {"REAL g[1001, 1000]", true, {}, "array variable G is too large"},
  };
  for (const auto& c : cases) {
    // A fresh list for each case, so duplicate-name cases only see their own line.
    TValueList list;
    EXPECT_EQ(defineLine(list, c.line, c.volatileAllowed), c.reason) << c.line;
    EXPECT_EQ(describe(list), c.vars) << c.line;
  }
}

// An initial value's texts are bounded as a rule's quoted texts are: each text alone, in an
// array or a record as well as on its own.
TEST(Declarations, InitialTextsAreBoundedAsQuotedTextsAre) {
  // at is exactly the 12-byte bound passed to parseDeclaration below, and past is one byte over
  // it.
  const std::string at(12, 'q'), past(13, 'q');
  const std::string tooLong = "text too long in the initial value of ";
  const struct {
    std::string line;
    std::string reason;
  } cases[] = {
      {"TEXT s = '" + at + "'", ""},
      {"TEXT s = '" + past + "'", tooLong + "S (more than 12 bytes)"},
      {"s = '" + past + "'", tooLong + "S (more than 12 bytes)"},
      {"CONST TEXT k = '" + past + "'", tooLong + "K (more than 12 bytes)"},
      {"TEXT a[2] = ['" + at + "', '" + at + "']", ""},
      {"TEXT a[2] = ['x', '" + past + "']", tooLong + "A (more than 12 bytes)"},
      {"r = (n: 1; s: '" + past + "')", tooLong + "R (more than 12 bytes)"},
      {"REAL x = 1.5; TEXT s = '" + past + "'", tooLong + "S (more than 12 bytes)"},
      // A doubled apostrophe is one character.
      {"TEXT s = '" + std::string(11, 'q') + "'''", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TValueList list;
    std::string text = c.line;
    TBaseType type = btyDouble;
    std::string reason;
    try {
      while (!text.empty()) parseDeclaration(list, text, type, true, 12);
    } catch (const ExpressionError& e) {
      reason = e.what();
    }
    EXPECT_EQ(reason, c.reason);
    // Nothing too long is kept.
    for (int i = 0; i < list.Count(); ++i) {
      if (list.Items(i)->isScalar() && list.Items(i)->baseType() == btyString) {
        EXPECT_LE(list.Items(i)->asString().size(), 12u);
      }
    }
  }
}

// The type does not survive between separate calls: b on its own line falls back to double.
TEST(Declarations, TypeCarriesOverWithinALineOnly) {
  TValueList list;
  ASSERT_EQ(defineLine(list, "INTEGER a", true), "");
  ASSERT_EQ(defineLine(list, "b", true), "");
  EXPECT_EQ(describe(list), (std::vector<std::string>{"A integer4 0", "B double 0.0"}));
}

// One call consumes the declaration, the ";" and the spaces after it. It leaves the type variable
// at the last keyword read.
TEST(Declarations, ParseDeclarationLeavesTheRest) {
  TValueList list;
  std::string text = "INTEGER a = 1 ;  REAL b";
  TBaseType type = btyDouble;
  parseDeclaration(list, text, type, true);
  EXPECT_EQ(text, "REAL b");
  EXPECT_EQ(type, btyInt4);
}

// Keywords match without regard to case and only as whole words, so "INTEGERS" is not taken. On
// success the keyword is removed and the text after it, leading space included, is left. On a miss
// the text and type stay as they were.
TEST(Declarations, ReadTypeKeyword) {
  const struct {
    const char* text;
    bool found;
    TBaseType type;
    const char* rest;
  } cases[] = {
      {"integer x", true, btyInt4, " x"},       {"REAL x", true, btyDouble, " x"},
      {"Single", true, btySingle, ""},          {"DOUBLE", true, btyDouble, ""},
      {"boolean", true, btyBool, ""},           {"LOGICAL", true, btyBool, ""},
      {"string", true, btyString, ""},          {"TEXT t", true, btyString, " t"},
      {"INTEGERS", false, btyNull, "INTEGERS"}, {"x", false, btyNull, "x"},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    TBaseType type = btyNull;
    EXPECT_EQ(readTypeKeyword(t, type), c.found) << c.text;
    EXPECT_EQ(type, c.type) << c.text;
    EXPECT_EQ(t, c.rest) << c.text;
  }
}

// The result is the number of dimensions read: 0 when no bracket opens the text, and -1 when a
// length isn't a number. A zero length is accepted.
TEST(Declarations, ReadArrayDims) {
  const struct {
    const char* text;
    int count;
    std::vector<int> dims;
    const char* rest;
  } cases[] = {
      {"[2, 3] = x", 2, {2, 3}, " = x"}, {"[ 4 ]", 1, {4}, ""}, {"= 3", 0, {}, "= 3"},
      {"[2, , 5]", 1, {5}, ""},          {"[0]", 1, {0}, ""},   {"[2, y]", -1, {}, nullptr},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    std::vector<int> d;
    EXPECT_EQ(readArrayDims(t, d), c.count) << c.text;
    // After a failure the dimensions and the remaining text are not checked.
    if (c.count >= 0) {
      EXPECT_EQ(d, c.dims) << c.text;
      EXPECT_EQ(t, c.rest) << c.text;
    }
  }
}

TEST(Declarations, MakeAndFitArrays) {
  // Lengths are listed outermost first and cells are zero-filled: {3, 2} gives three rows of two.
  auto v = makeArrayValue(btyInt4, 2, {3, 2});
  EXPECT_EQ(TExpressionValue::literalText(*v), "[[0,0],[0,0],[0,0]]");
  // A zero innermost length gives empty rows.
  auto empties = makeArrayValue(btyString, 2, {2, 0});
  EXPECT_EQ(TExpressionValue::literalText(*empties), "[[],[]]");

  TExpressionValue ragged("[[1, 2], [3], [4, 5, 6]]", "");
  // Resizes every array at the given depth (1 is outermost) to the given length. Here the rows
  // [1,2], [3] and [4,5,6] each become two long, and the outer count stays 3.
  fitArrayDims(ragged, 2, 2);
  // Members are numbered from 1.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ragged.getMember(i)->Count(), 2) << i;
  EXPECT_EQ(ragged.Count(), 3);
  // At depth 1 the outer array is cut down to one row.
  fitArrayDims(ragged, 1, 1);
  EXPECT_EQ(ragged.Count(), 1);
  TExpressionValue scalar("7", "");
  fitArrayDims(scalar, 1, 4);  // not an array: unchanged
  EXPECT_EQ(scalar.asInteger(), 7);
}

}  // namespace
}  // namespace vdn
