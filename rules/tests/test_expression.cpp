/*
 * Exercises the expression engine: value lists and stacked name spaces that resolve names, the
 * parser that builds operator trees and renders canonical text, and evaluation with its result
 * types, refusals and limits. Each test builds a TExpression over a name space, optionally calls
 * Evaluate, then reads Value, getText or the message of the thrown ExpressionError. A helper
 * renders a parsed tree fully bracketed, so precedence and associativity are compared as strings,
 * and a fixture supplies a shared set of named values. The nesting depth, the text-size bound and
 * a count of characters scanned while parsing all live in the name space's limits().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rules/expression.h"

using namespace vdn;

namespace {

// The tree fully parenthesised: infix "(l op r)", prefix "(op x)", the parentheses operator
// "paren(x)", functions "name(a,b)"; constants as literal text, references as their text.
std::string tree(const TExpression& e) {
  // Leaves render through getText, so names come back lower-cased and constants in their canonical
  // form; only operator nodes are taken apart here.
  switch (e.exprKind()) {
    case TExpression::ekConstant:
    case TExpression::ekKnownVariable:
    case TExpression::ekName:
    case TExpression::ekIndirection:
      return e.getText();
    case TExpression::ekOperator:
      break;
  }
  // operatorRow indexes OperatorTable, and the table's name is trimmed of blanks before it is used
  // in the rendering.
  const TOperatorDef& op = OperatorTable[static_cast<std::size_t>(e.operatorRow())];
  std::string name(blanksTrimmedView(op.name));
  switch (op.opClass) {
    case oclINFIX:
      return "(" + tree(e.argument(0)) + " " + name + " " + tree(e.argument(1)) + ")";
    case oclPREFIX:
      return "(" + name + " " + tree(e.argument(0)) + ")";
    default:
      break;
  }
  // Function calls and the parentheses operator fall through to call syntax, with arguments joined
  // by commas and no blanks.
  std::string s = (e.operatorRow() == opPARENS ? std::string("paren") : name) + "(";
  for (int i = 0; i < e.argumentCount(); ++i) s += (i ? "," : "") + tree(e.argument(i));
  return s + ")";
}

// Only parsing is attempted: the result is the parse error's text, or empty when the text parses,
// so evaluation errors never show here.
std::string parseMessage(const std::string& text, TNameSpace* ns) {
  try {
    TExpression e(text, ns);
  } catch (const ExpressionError& ex) {
    return ex.what();
  }
  return "";
}

// A name space holding a, b, c (integers 1, 2, 3), s1 'abc', s2 'ABC', arr [1,2,3],
// rec (a: 1; b: 'x'), name 'arr' and big (1e300).
struct Fixture {
  TNameSpace ns;
  Fixture() {
    // Every fixture value sits in the bottom list, and Add takes each type from its literal text;
    // s2 is declared from 'x' and then set to ABC, and imin and imax are declared by the word
    // integer and then set to the 64-bit extremes.
    TValueList& l = *ns.Bottom();
    l.Add("a", "1");
    l.Add("b", "2");
    l.Add("c", "3");
    l.Add("s1", "'abc'");
    l.Add("s2", "'x'")->setValue(std::string_view("ABC"));
    l.Add("arr", "[1, 2, 3]");
    l.Add("rec", "(a: 1; b: 'x')");
    l.Add("name", "'arr'");
    l.Add("big", "1e300");
    l.Add("imin", "integer")->setValue(std::numeric_limits<std::int64_t>::min());
    l.Add("imax", "integer")->setValue(std::numeric_limits<std::int64_t>::max());
    l.Add("f", "1.5");
    l.Add("t", "true");
  }
};

// Parses and evaluates text: its result has that base type and text (asString), and, when
// given, the expression renders as getText.
void expectValue(TNameSpace& ns, const char* text, TBaseType type, const char* value,
                 const char* getText = nullptr) {
  // The trace labels any failure with the expression, and a thrown exception is recorded as a
  // failure so the remaining cases still run.
  SCOPED_TRACE(text);
  try {
    TExpression e(text, &ns);
    if (getText) {
      EXPECT_EQ(e.getText(), getText);
    }
    e.Evaluate();
    ASSERT_NE(e.Value(), nullptr);
    EXPECT_EQ(e.Value()->baseType(), type);
    EXPECT_EQ(e.Value()->asString(), value);
  } catch (const std::exception& ex) {
    ADD_FAILURE() << ex.what();
  }
}

}  // namespace

// -- value lists and name spaces ----------------------------------------------------------------

TEST(NameSpaceTest, ValueListLookUpAndDelete) {
  TValueList l;
  l.Add("ABC", "1");
  l.Add("x", "2");
  l.Add("abc", "3");
  l.Add("y", "4");
  // IndexOf gives the first match ignoring ASCII case, so ABC at 0 wins over abc at 2.
  EXPECT_EQ(l.IndexOf("abc"), 0);  // the first of equal names, ignoring case
  EXPECT_EQ(l.byName("aBc")->asInteger(), 1);
  EXPECT_EQ(l.IndexOf("zz"), -1);
  EXPECT_EQ(l.byName("zz"), nullptr);
  // Delete shifts later items down; Items past the end gives null and Delete past the end does
  // nothing.
  l.Delete(0);
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Items(0)->name(), "x");
  EXPECT_EQ(l.Items(1)->name(), "abc");
  EXPECT_EQ(l.Items(3), nullptr);
  l.Delete(7);  // outside the list: nothing
  EXPECT_EQ(l.Count(), 3);
  // Text that reads as no literal still adds an item, with the null base type.
  EXPECT_EQ(l.Add("n", "no literal here")->baseType(), btyNull);
  EXPECT_EQ(l.IndexOf("\xC3\x89"), -1);
  // Case folding covers ASCII letters only: é and É, written as UTF-8 bytes, stay different.
  l.Add("\xC3\xA9", "1");  // non-ASCII letters compare exactly
  EXPECT_EQ(l.IndexOf("\xC3\x89"), -1);
  // Index 4, because the Delete left three items and n took index 3.
  EXPECT_EQ(l.IndexOf("\xC3\xA9"), 4);
}

TEST(NameSpaceTest, HidingDepthAndPop) {
  TNameSpace ns;
  EXPECT_EQ(ns.Count(), 1);
  EXPECT_EQ(ns.Top(), ns.Bottom());
  ns.Bottom()->Add("v", "1");
  ns.Bottom()->Add("lowonly", "5");
  TValueList top;
  top.Add("V", "2");
  ns.Push(&top);
  EXPECT_EQ(ns.Top(), &top);
  EXPECT_EQ(ns.Items(1), ns.Bottom());
  // The second argument bounds how deep byName searches: -1 searches every list, 0 only the top. V
  // in the top hides v below at each depth tried, while lowonly, held only in the bottom list, is
  // found with -1 only.
  EXPECT_EQ(ns.byName("v", -1)->asInteger(), 2);
  EXPECT_EQ(ns.byName("v", 0)->asInteger(), 2);
  EXPECT_EQ(ns.byName("v", 1)->asInteger(), 2);
  EXPECT_EQ(ns.byName("lowonly", 0), nullptr);
  EXPECT_EQ(ns.byName("lowonly", -1)->asInteger(), 5);
  ns.Pop();
  EXPECT_EQ(ns.byName("v")->asInteger(), 1);
  // Popping the bottom list is refused with an ExpressionError rather than leaving the name space
  // empty.
  try {
    ns.Pop();
    FAIL() << "popped the base list";
  } catch (const ExpressionError& e) {
    EXPECT_STREQ(e.what(), "Can't pop the base variable list in a namespace");
  }
}

TEST(NameSpaceTest, PushedListsStayTheirOwners) {
  auto pushed = std::make_unique<TValueList>();
  pushed->Add("kept", "7");
  {
    TNameSpace ns;
    // Push borrows the list: when the name space is destroyed, the pushed list stays with its
    // owner.
    ns.Push(pushed.get());
  }
  // Still allocated and intact after the name space went (ASan would see a double free).
  ASSERT_EQ(pushed->Count(), 1);
  EXPECT_EQ(pushed->byName("kept")->asInteger(), 7);
}

// -- parsing ------------------------------------------------------------------------------------

TEST(ExpressionParseTest, TreesAndTexts) {
  Fixture fx;
  // Binary operators associate left at every level, ^ included; or and and share one level, and &
  // shares one with + and -; comparisons bind looser than arithmetic; unary minus binds tighter
  // than *, and not tighter than =.
  struct Case {
    const char* text;
    // The fully bracketed form from tree(); xa and xff parse as hexadecimal constants (10 and
    // 255), the word real as 0.0, and a bracketed name: value pair as a record literal rather than
    // the parentheses operator.
    const char* tree;
    // Canonical text: names and functions lower-cased, blanks dropped around symbol operators but
    // kept around word operators, numbers normalised (1e-3 as 0.001), and index lists merged
    // (arr[1, 2] as arr[1,2]).
    const char* getText;
  } cases[] = {
      {"a - b - c", "((a - b) - c)", "a-b-c"},
      {"2^3^2", "((2 ^ 3) ^ 2)", "2^3^2"},
      {"a or b and c", "((a or b) and c)", "a or b and c"},
      {"a and b or c", "((a and b) or c)", "a and b or c"},
      {"a & b + c", "((a & b) + c)", "a&b+c"},
      {"a + b * c", "(a + (b * c))", "a+b*c"},
      {"a * b + c", "((a * b) + c)", "a*b+c"},
      {"x <= 3", "(x <= 3)", "x<=3"},
      {"a/=b", "(a /= b)", "a/=b"},
      {"a >= b = c", "((a >= b) = c)", "a>=b=c"},
      {"a < -1", "(a < -1)", "a<-1"},
      {"7 div 2 mod 3", "((7 div 2) mod 3)", "7 div 2 mod 3"},
      {"2 * (-3)", "(2 * paren(-3))", "2*(-3)"},
      {"1e-3 + x", "(0.001 + x)", "0.001+x"},
      {"not (x)", "(not paren(x))", "not (x)"},
      {"NOT a = b", "((not a) = b)", "not a=b"},
      {"-a * b", "((- a) * b)", "-a*b"},
      {"not not a", "(not (not a))", "not not a"},
      {"(a + b)", "paren((a + b))", "(a+b)"},
      {"(a: 1)", "(a:1)", "(a:1)"},

      {"Max(A, 2)", "max(a,2)", "max(a,2)"},
      {"max()", "max()", "max()"},
      {"sum([1, 2], 3)", "sum([1,2],3)", "sum([1,2],3)"},
      {"str(x, '8.3f')", "str(x,'8.3f')", "str(x,'8.3f')"},
      {"length(exp(ln(1)))", "length(exp(ln(1)))", "length(exp(ln(1)))"},
      {"a.b.c", "a.b.c", "a.b.c"},
      {"'ABC'", "'ABC'", "'ABC'"},  // a quoted text keeps its letters
      {"x1 + xa + xff", "((1 + 10) + 255)", "1+10+255"},
      {"true and real", "(true and 0.0)", "true and 0.0"},
      {"@(name)[2]:x", "@(name)[2]:x", "@(name)[2]:x"},
      {"arr[1, 2]:f[3]", "arr[1,2]:f[3]", "arr[1,2]:f[3]"},
      {"rec:a", "rec:a", "rec:a"},
      {"q:r:s[1]", "q:r:s[1]", "q:r:s[1]"},
      {"arr[b + 1]", "arr[b+1]", "arr[b+1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      TExpression e(c.text, &fx.ns);
      EXPECT_EQ(tree(e), c.tree);
      EXPECT_EQ(e.getText(), c.getText);
    } catch (const std::exception& ex) {
      ADD_FAILURE() << ex.what();
    }
  }
}

// A parse refusal quotes the part of the text where parsing stopped, lower-cased outside quotes:
// an operator with nothing after it, an unfinished indirection, or empty quotes where a required
// term is empty (length(), (), arr[]); not(x) without a blank is refused. A field of a known
// record or scalar that does not exist gets its own message.
TEST(ExpressionParseTest, Refusals) {
  Fixture fx;
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"2 * -3", "Error parsing expression \"2 *\""},
      {"x + 1e-3", "Error parsing expression \"1e\""},
      {"not(x)", "Error parsing expression \"not(x)\""},
      {"a +", "Error parsing expression \"a +\""},
      {"'a(b' & c", "Error parsing expression \"'a(b' & c\""},
      {"2x", "Error parsing expression \"2x\""},
      {"length()", "Error parsing expression \"\""},
      {"()", "Error parsing expression \"\""},  // not the empty record literal here
      {"length(())", "Error parsing expression \"\""},
      {"@(", "Error parsing expression \"@(\""},
      {"@(a", "Error parsing expression \"@(a\""},
      {"@(a) b", "Error parsing expression \"@(a) b\""},
      {"", "Error parsing expression \"\""},
      {"Foo Bar", "Error parsing expression \"foo bar\""},
      {"rec:z", "Invalid field reference (z) in \"rec:z\""},
      {"a:z", "Invalid field reference (z) in \"a:z\""},
      {"max(1, 2 *)", "Error parsing expression \"2 *\""},
      {"arr[]", "Error parsing expression \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseMessage(c.text, &fx.ns), c.message);
  }
}

// A field of a known variable resolves at parse time to that field's own value object and takes no
// arguments; an unknown name becomes ekName, with its selector y kept as a constant argument.
TEST(ExpressionParseTest, KindsAndReferences) {
  Fixture fx;
  TExpression known("rec:b", &fx.ns);
  EXPECT_EQ(known.exprKind(), TExpression::ekKnownVariable);
  EXPECT_EQ(known.reference(), "rec:b");
  EXPECT_EQ(known.referValue(), fx.ns.byName("rec")->getFieldByName("b"));
  EXPECT_EQ(known.argumentCount(), 0);

  TExpression name("zz:y", &fx.ns);
  EXPECT_EQ(name.exprKind(), TExpression::ekName);
  EXPECT_EQ(name.reference(), "zz");
  ASSERT_EQ(name.argumentCount(), 1);
  EXPECT_EQ(name.argument(0).Value()->asString(), "y");

  // Hexadecimal-looking names and the literal words are constants, whatever the name space holds.
  fx.ns.Bottom()->Add("xff", "1");
  fx.ns.Bottom()->Add("true", "false");
  TExpression hex("xff", &fx.ns);
  EXPECT_EQ(hex.exprKind(), TExpression::ekConstant);
  EXPECT_EQ(hex.argType(), btyInt4);
  TExpression word("TRUE", &fx.ns);
  EXPECT_EQ(word.exprKind(), TExpression::ekConstant);

  // An indirection keeps the expression that yields the name, and its selectors [2] and :x become
  // its two arguments.
  TExpression ind("@(name)[2]:x", &fx.ns);
  EXPECT_EQ(ind.exprKind(), TExpression::ekIndirection);
  EXPECT_EQ(ind.argumentCount(), 2);
  ASSERT_NE(ind.indirection(), nullptr);
  EXPECT_EQ(ind.indirection()->getText(), "name");

  // With no name space at all, every name parses as ekName.
  TExpression noNames("q + 1", nullptr);
  EXPECT_EQ(noNames.argument(0).exprKind(), TExpression::ekName);
}

// Direct references are listed once each in first-seen order, names inside index expressions such
// as c included, and the flag stays false.
TEST(ExpressionParseTest, VariablesAndReferenceTests) {
  Fixture fx;
  std::vector<std::string> vars;
  bool indirect = false;
  TExpression e("a + b * a + unknown1 + rec:a + arr[c]", &fx.ns);
  e.getVariables(vars, indirect);
  EXPECT_EQ(vars, (std::vector<std::string>{"a", "b", "unknown1", "rec", "arr", "c"}));
  EXPECT_FALSE(indirect);

  vars.clear();
  // Names reached through an indirection are appended every time they occur and set the indirect
  // flag.
  TExpression i("@('a') + @('a') + b", &fx.ns);
  i.getVariables(vars, indirect);
  EXPECT_EQ(vars,
            (std::vector<std::string>{"a", "a", "b"}));  // indirections add no duplicate check
  EXPECT_TRUE(indirect);

  // bIsReference(true) asks for a reference to a variable that exists and bIsReference(false) for
  // one to a name that does not; the two indirections shown answer true, whether or not their name
  // exists, while a literal and an operator expression answer false.
  EXPECT_TRUE(TExpression("a", &fx.ns).bIsReference(true));
  EXPECT_FALSE(TExpression("a", &fx.ns).bIsReference(false));
  EXPECT_TRUE(TExpression("zz", &fx.ns).bIsReference(false));
  EXPECT_FALSE(TExpression("zz", &fx.ns).bIsReference(true));
  EXPECT_TRUE(TExpression("@('a')", &fx.ns).bIsReference(true));
  EXPECT_TRUE(TExpression("@('nothing')", &fx.ns).bIsReference(false));
  EXPECT_FALSE(TExpression("1", &fx.ns).bIsReference(true));
  EXPECT_FALSE(TExpression("a + 1", &fx.ns).bIsReference(false));
}

// 100000 nested brackets and 3000 nots are refused for depth, with a message of bounded length;
// 300 terms and 500 bracket levels stay within the limit.
TEST(ExpressionParseTest, NestingIsBounded) {
  Fixture fx;
  std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
  std::string msg = parseMessage(deep, &fx.ns);
  EXPECT_EQ(msg.rfind("Error parsing expression \"((((", 0), 0u);
  EXPECT_LT(msg.size(), 400u);

  std::string minus;
  for (int i = 0; i < 3000; ++i) minus += "not ";
  EXPECT_EQ(parseMessage(minus + "1", &fx.ns).rfind("Error parsing expression", 0), 0u);

  std::string sum = "1";
  for (int i = 1; i < 300; ++i) sum += " + 1";
  TExpression flat(sum, &fx.ns);
  flat.Evaluate();
  EXPECT_EQ(flat.Value()->asInteger(), 300);

  std::string longSum = "1";
  for (int i = 1; i < 200000; ++i) longSum += "+1";
  const std::string sumMessage = parseMessage(longSum, &fx.ns);
  EXPECT_EQ(sumMessage.rfind("Error parsing expression", 0), 0u);
  // The refusal names the limit, and quotes only the start of the text.
  EXPECT_NE(sumMessage.find("nested more than 1000 deep"), std::string::npos) << sumMessage;
  EXPECT_LT(sumMessage.size(), 400u);
  EXPECT_NE(sumMessage.find("...\""), std::string::npos) << sumMessage;
  // The quote is cut to the first 200 characters and marked with ..., followed by the depth limit
  // of 1000.
  EXPECT_EQ(sumMessage, "Error parsing expression \"" + longSum.substr(0, 200) +
                            "...\": nested more than 1000 deep (brackets, operators or terms)");

  std::string nested = std::string(500, '(') + "2" + std::string(500, ')');
  TExpression ok(nested, &fx.ns);
  ok.Evaluate();
  EXPECT_EQ(ok.Value()->asInteger(), 2);
}

// A long chain of operators costs a few scans of its text, not one at each of its up to 1000
// levels: the count of characters scanned is held to a small multiple of the text's length,
// whether the chain is taken or refused for its depth.
TEST(ExpressionParseTest, ParsingCostGrowsWithTheTextNotItsDepth) {
  // Builds first followed by terms - 1 copies of op and term, so a chain of n terms holds n - 1
  // operators.
  auto chain = [](const std::string& first, const std::string& op, const std::string& term,
                  int terms) {
    std::string s = first;
    for (int i = 1; i < terms; ++i) s += op + term;
    return s;
  };
  auto times = [](const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
  };
  // A 102-character quoted text: 100 letters between the quotes.
  const std::string quoted = "'" + std::string(100, 'q') + "'";
  const auto around = [&](int depth, const std::string& open, const std::string& inside,
                          const std::string& close) {
    return times(open, depth) + inside + times(close, depth);
  };
  const auto nested = [&](int depth, const std::string& inside) {
    return around(depth, "(", inside, ")");
  };
  // One call with 200000 arguments: the arguments stand side by side, so the text is long but adds
  // no depth.
  const std::string longSum = "sum(" + chain("1", ",", "1", 200000) + ")";
  // The expected value of the quote case: each of its 490 levels prepends it's (the doubled quote
  // read as one), ending with x.
  const std::string itsX = times("it's", 490) + "x";
  struct Case {
    const char* title;
    std::string text;
    const char* value;  // nullptr: refused for its depth
  } const cases[] = {
      // A chain of n terms is n - 1 levels deep: 1001 terms are the most taken.
      {"sum at the limit", chain("1", " + ", "1", 1001), "1001"},
      {"sum past the limit", chain("1", " + ", "1", 1002), nullptr},
      {"long flat sum", chain("1", "+", "1", 200000), nullptr},
      {"long chain of mod", chain("7", " mod ", "5", 100000), nullptr},
      {"products under a sum", chain("2", "*", "1", 1000) + "+1", "3"},
      {"products over a sum", "1+" + chain("2", "*", "1", 1000), "3"},
      {"mixed precedences", chain("1", "*1+", "1", 500), "500"},
      {"long joined texts", chain(quoted, " & ", quoted, 1002), nullptr},
      {"joined texts at the limit", "length(" + chain(quoted, " & ", quoted, 1000) + ")", "1"},
      // Each comparison is one level more.
      {"logical chain", chain("1 < 2", " and ", "2 > 1", 1000), "true"},
      {"logical chain past the limit", chain("1 < 2", " and ", "2 > 1", 1001), nullptr},
      {"long chain of not", times("not ", 100000) + "true", nullptr},
      {"not at the limit", times("not ", 1000) + "true", "true"},
      {"sum of many arguments", "sum(" + chain("1", ",", "1", 200000) + ")", "200000"},
      // Where brackets nested deep close is found once; each level steps over what they hold.
      {"brackets nested deep around a long sum", nested(999, longSum), "200000"},
      {"brackets nested deep around a chain", nested(990, chain("1", " + ", "1", 3)), "3"},
      {"brackets nested deep around groups", nested(990, chain("(1)", "+", "(2)", 5)), "9"},
      {"sums nested deep in brackets", around(490, "1+(", longSum, ")"), "200490"},
      {"calls nested deep", around(490, "sum(1,", longSum, ")"), "200490"},
      {"quotes in brackets nested deep", around(490, "('it''s' & ", "'x'", ")"), itsX.c_str()},
  };
  // Each case gets a fresh name space, so parseScanned counts this text alone; it must exceed the
  // text's length and stay within four times it, whether the text is taken or refused.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    TNameSpace ns;
    std::string outcome;
    try {
      TExpression e(c.text, &ns);
      e.Evaluate();
      outcome = e.Value()->asString();
    } catch (const ExpressionError& ex) {
      outcome = ex.what();
    }
    if (c.value)
      EXPECT_EQ(outcome, c.value) << outcome.substr(0, 300);
    else
      EXPECT_NE(outcome.find("nested more than 1000 deep"), std::string::npos) << outcome;
    EXPECT_GT(ns.limits().parseScanned, c.text.size());
    EXPECT_LE(ns.limits().parseScanned, 4 * c.text.size());
  }
}

// -- evaluation --------------------------------------------------------------------------------

TEST(ExpressionEvaluateTest, Values) {
  Fixture fx;
  // Integer div and mod truncate toward zero (-7 div 2 is -3, -7 mod 2 is -1), while / gives a
  // double; ^ on integers stays Int4 and 2 ^ (-1) gives 1. Texts compare ignoring case, yet max
  // and min order them by code units. round halves to even (2.5 to 2, 3.5 to 4) and gives Int8;
  // floor rounds down; both keep an integer argument as Int4.
  struct Case {
    const char* text;
    TBaseType type;
    // str with a number as its second argument uses it as the count of decimals in a width of 7
    // (2.5 with 2 gives "   2.50"); a text argument is a printf spec without its %.
    const char* value;  // asString of the result
  } cases[] = {
      {"7 / 2", btyDouble, "3.5"},
      {"7 div 2", btyInt4, "3"},
      {"-7 mod 2", btyInt4, "-1"},
      {"-7 div 2", btyInt4, "-3"},
      {"2 ^ 10", btyInt4, "1024"},
      {"2 ^ (-1)", btyInt4, "1"},
      {"2.0 ^ (-1)", btyDouble, "0.5"},
      {"2 ^ 30", btyInt4, "1073741824"},
      {"(-2) ^ 31", btyInt4, "-2147483648"},
      {"1 ^ 2147483647", btyInt4, "1"},
      {"(-1) ^ 2147483647", btyInt4, "-1"},
      {"2147483646 + 1", btyInt4, "2147483647"},
      {"3 ^ 5", btyInt4, "243"},
      {"(-2) ^ 3", btyInt4, "-8"},
      {"'abc' = 'ABC'", btyBool, "true"},
      {"s1 = s2", btyBool, "true"},
      {"s1 < s2", btyBool, "false"},
      {"max(s1, s2)", btyString, "abc"},
      {"min(s1, s2)", btyString, "ABC"},
      {"true + true", btyInt4, "2"},
      {"length([1, 2, 3])", btyInt4, "3"},
      {"length('abc')", btyInt4, "1"},
      {"length((a: 1; b: 2))", btyInt4, "2"},
      {"length(rec)", btyInt4, "2"},
      {"sum([1, 2], 3)", btyInt4, "6"},
      {"sum(1.5, 2)", btyDouble, "3.5"},
      {"sum(1, rec)", btyInt4, "1"},
      {"max([])", btyString, ""},
      {"str(2.5, 2)", btyString, "   2.50"},
      {"str(42, 'd')", btyString, "42"},
      {"str(42, '05d')", btyString, "00042"},
      {"str(f, '8.3f')", btyString, "   1.500"},
      {"str(s1, '-5s')", btyString, "abc  "},
      {"str(t, 'd')", btyString, "true"},
      {"str(42)", btyString, "42"},
      {"str()", btyString, ""},
      {"round(2.5)", btyInt8, "2"},
      {"round(3.5)", btyInt8, "4"},
      {"round(7)", btyInt4, "7"},
      {"s1 and t", btyBool, "false"},
      {"round(f)", btyInt8, "2"},
      {"round(-2.5)", btyInt8, "-2"},
      {"floor(f)", btyInt8, "1"},
      {"floor(-2.5)", btyInt8, "-3"},
      {"floor(7)", btyInt4, "7"},
      {"max(1, 2.5)", btyDouble, "2.5"},
      {"max(3, 1, 2)", btyInt4, "3"},
      {"min(3, 1, 2)", btyInt4, "1"},
      {"max(arr, 0)", btyInt4, "3"},
      {"max(true, false)", btyBool, "true"},
      {"average(1, 2)", btyDouble, "1.5"},
      {"average(arr)", btyDouble, "2.0"},
      {"upper('abc') & lower('X')", btyString, "ABCx"},
      {"upper(s2 & 'é')", btyString, "ABCé"},
      {"'a' & 1", btyString, "a1"},
      {"a and b", btyBool, "true"},
      {"a and 0", btyBool, "false"},
      {"not t", btyBool, "false"},
      {"abs(-5)", btyInt4, "5"},
      {"abs(-2.5)", btyDouble, "2.5"},
      {"-a", btyInt4, "-1"},
      {"-f", btyDouble, "-1.5"},
      {"1 < 2", btyBool, "true"},
      {"2.5 >= 2.5", btyBool, "true"},
      {"a /= 1", btyBool, "false"},
      {"'a' < 'B'", btyBool, "true"},
      {"t > false", btyBool, "true"},
      {"sin(0) + cos(0) + atan(0)", btyDouble, "1.0"},
      {"exp(0) * ln(1)", btyDouble, "0.0"},
      {"arr[2]", btyInt4, "2"},
      {"arr[b + 1]", btyInt4, "3"},
      {"rec:b", btyString, "x"},
      {"rec['a']", btyInt4, "1"},
      {"@(name)[3]", btyInt4, "3"},
      {"@('re' & 'c'):b", btyString, "x"},
      {"imin mod (-1)", btyInt8, "0"},
      {"(a)", btyInt4, "1"},
      {"('x')", btyString, "x"},
      {"(t)", btyBool, "true"},
  };
  // Each case parses and evaluates in the shared fixture; a later case sees no change from an
  // earlier one here, since none writes a value.
  for (const Case& c : cases) expectValue(fx.ns, c.text, c.type, c.value);
}

// A quoted text gives the letters it was written with; names, keywords, operators and format
// letters take any case, and texts compare ignoring case.
TEST(ExpressionEvaluateTest, QuotedTextsKeepTheirCaseWhileNamesAndComparisonsIgnoreIt) {
  Fixture fx;
  // getText keeps a literal's letters and shows a doubled quote as one; a text index such as
  // REC['B'] renders as field syntax rec:B with the literal's case, while a name selector such as
  // Rec:B is lower-cased.
  struct Case {
    const char* text;
    const char* getText;
    TBaseType type;
    // Format letters are folded, so str(255, 'X') gives ff, and E gives a lower-case e.
    const char* value;  // asString of the result
  } cases[] = {
      // the literal's own letters
      {"'/data/Farm.met'", "'/data/Farm.met'", btyString, "/data/Farm.met"},
      {"'Cash Book.TXT' & S1", "'Cash Book.TXT'&s1", btyString, "Cash Book.TXTabc"},
      {"'it''s' & 'X'", "'it's'&'X'", btyString, "it'sX"},
      {"Upper('Ab') & LOWER('Ab')", "upper('Ab')&lower('Ab')", btyString, "ABab"},
      {"Str('MiXed')", "str('MiXed')", btyString, "MiXed"},
      {"('Q' & 'r')", "('Q'&'r')", btyString, "Qr"},
      // comparisons ignore case, whichever side a literal is on
      {"'ABC' = 'abc'", "'ABC'='abc'", btyBool, "true"},
      {"'abc' = 'ABC'", "'abc'='ABC'", btyBool, "true"},
      {"S1 = 'ABC'", "s1='ABC'", btyBool, "true"},
      {"'aBc' = S2", "'aBc'=s2", btyBool, "true"},
      {"'Abc' /= 'aBC'", "'Abc'/='aBC'", btyBool, "false"},
      {"'a' < 'B'", "'a'<'B'", btyBool, "true"},
      {"'B' <= 'a'", "'B'<='a'", btyBool, "false"},
      {"'Farm' >= 'FARM' AND 'x' = 'X'", "'Farm'>='FARM' and 'x'='X'", btyBool, "true"},
      // max and min order texts by their code units, now with the literal's letters
      {"MAX('abc', 'ABC')", "max('abc','ABC')", btyString, "abc"},
      {"Min('abc', 'ABC')", "min('abc','ABC')", btyString, "ABC"},
      // names and selectors ignore case
      {"REC['B']", "rec:B", btyString, "x"},
      {"Rec:B", "rec:b", btyString, "x"},
      {"@('ARR')[2]", "@('ARR')[2]", btyInt4, "2"},
      {"@('Re' & 'C'):B", "@('Re'&'C'):b", btyString, "x"},
      {"LENGTH('AbC') + A", "length('AbC')+a", btyInt4, "2"},
      {"TRUE And Not FALSE", "true and not false", btyBool, "true"},
      // format letters in either case
      {"str(F, '8.3F')", "str(f,'8.3F')", btyString, "   1.500"},
      {"str(42, '05D')", "str(42,'05D')", btyString, "00042"},
      {"str(255, 'X')", "str(255,'X')", btyString, "ff"},
      {"str(S2, '-5S')", "str(s2,'-5S')", btyString, "ABC  "},
      {"str(F, 'E')", "str(f,'E')", btyString, "1.500000e+00"},
  };
  for (const Case& c : cases) expectValue(fx.ns, c.text, c.type, c.value, c.getText);
  // A failure quotes the text with the literal's letters.
  EXPECT_EQ(parseMessage("'Farm' Foo", &fx.ns), "Error parsing expression \"'Farm' foo\"");
}

TEST(ExpressionEvaluateTest, Failures) {
  Fixture fx;
  // Evaluation errors read Error evaluating, the canonical text, then the reason; a nested failure
  // quotes only its own part (@(1/0) quotes 1/0). Struct operands get their own message, where the
  // parentheses operator's name is empty. Selector failures give a 1-based number counted along
  // the whole chain (arr[1][1]:q merges to arr[1,1]:q and fails at #3). An integer beyond 32 bits
  // is refused for Int4 (65536 * 65536), and beyond 64 bits for Int8 (imax + 1).
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1 + 'x'", "Error evaluating \"1+'x'\" : Invalid type conversion in setValue(Int64)"},
      {"1/0", "Error evaluating \"1/0\" : Division by zero"},
      {"f/0", "Error evaluating \"f/0\" : Division by zero"},
      {"7 div 0", "Error evaluating \"7 div 0\" : Division by zero"},
      {"7 mod 0", "Error evaluating \"7 mod 0\" : Division by zero"},
      {"0.0/0", "Error evaluating \"0.0/0\" : Invalid floating point operation"},
      {"average([])", "Error evaluating \"average([])\" : no values"},
      {"max()", "Error evaluating \"max()\" : no values"},
      {"sum()", "Error evaluating \"sum()\" : no values"},
      {"average()", "Error evaluating \"average()\" : no values"},
      {"sum([])", "Error evaluating \"sum([])\" : Invalid type conversion in setValue(Int64)"},
      {"str(1,'s')", "Error evaluating \"str(1,'s')\" : invalid format \"%s\""},
      {"str(1,'%n')", "Error evaluating \"str(1,'%n')\" : invalid format \"%%n\""},
      {"str(1,'n')", "Error evaluating \"str(1,'n')\" : invalid format \"%n\""},
      {"str(1.5,'d')", "Error evaluating \"str(1.5,'d')\" : invalid format \"%d\""},
      {"str(1,'999999999d')",
       "Error evaluating \"str(1,'999999999d')\" : invalid format \"%999999999d\""},
      {"str(2.5, -1)", "Error evaluating \"str(2.5,-1)\" : invalid format \"%7.-1f\""},
      {"str(2.5, 100)", "Error evaluating \"str(2.5,100)\" : invalid format \"%7.100f\""},
      {"round(big)", "Error evaluating \"round(big)\" : Invalid floating point operation"},
      {"floor(1e10)", "Error evaluating \"floor(10000000000)\" : Invalid floating point operation"},
      {"ln(0)", "Error evaluating \"ln(0)\" : Invalid floating point operation"},
      {"ln(-1)", "Error evaluating \"ln(-1)\" : Invalid floating point operation"},
      {"exp(1000)", "Error evaluating \"exp(1000)\" : Floating point overflow"},
      {"big * big", "Error evaluating \"big*big\" : Floating point overflow"},
      {"(-8.0) ^ 0.5", "Error evaluating \"(-8.0)^0.5\" : Invalid floating point operation"},
      {"(a: 1) + 1", "Operator + cannot be applied to a struct"},
      {"1 + rec", "Operator + cannot be applied to a struct"},
      {"not rec", "Operator not  cannot be applied to a struct"},
      {"(rec)", "Operator  cannot be applied to a struct"},
      {"x:y", "Error evaluating index #1 in x:y"},
      {"arr[5]", "Error evaluating index #1 in arr[5]"},
      {"arr[1][1]:q", "Error evaluating index #3 in arr[1,1]:q"},
      {"arr[zz]", "Error evaluating index #1 in arr[zz]"},
      {"zz", "Error evaluating \"zz\""},
      {"@('nothing')", "Error evaluating \"@('nothing')\""},
      {"@(arr)", "Error evaluating \"@(arr)\""},
      {"@(1/0)", "Error evaluating \"1/0\" : Division by zero"},
      {"upper(1)", "Error evaluating \"upper(1)\" : Invalid type conversion in setValue(String)"},
      {"s1 + 1", "Error evaluating \"s1+1\" : Invalid type conversion in setValue(Int64)"},
      {"f + s1", "Error evaluating \"f+s1\" : Invalid type conversion in setValue(Int64)"},
      // An integer result beyond its type is refused, not wrapped.
      {"2147483647 + 1", "Error evaluating \"2147483647+1\" : Integer overflow"},
      {"imax + 1", "Error evaluating \"imax+1\" : Integer overflow"},
      {"imin div (-1)", "Error evaluating \"imin div (-1)\" : Integer overflow"},
      {"abs(imin)", "Error evaluating \"abs(imin)\" : Integer overflow"},
      {"-2147483647 - 2", "Error evaluating \"-2147483647-2\" : Integer overflow"},
      {"65536 * 65536", "Error evaluating \"65536*65536\" : Integer overflow"},
      {"2 ^ 31", "Error evaluating \"2^31\" : Integer overflow"},
      {"2 ^ 2147483647", "Error evaluating \"2^2147483647\" : Integer overflow"},
      {"sum(2147483647, 1)", "Error evaluating \"sum(2147483647,1)\" : Integer overflow"},
      {"abs(-2147483647 - 1)", "Error evaluating \"abs(-2147483647-1)\" : Integer overflow"},
      {"(-2147483647 - 1) div (-1)",
       "Error evaluating \"(-2147483647-1) div (-1)\" : Integer overflow"},
  };
  // Evaluation has to throw an ExpressionError here; a value coming back instead is reported along
  // with its text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      TExpression e(c.text, &fx.ns);
      e.Evaluate();
      ADD_FAILURE() << "gave " << e.Value()->asString();
    } catch (const ExpressionError& ex) {
      EXPECT_EQ(std::string(ex.what()), c.message);
    }
  }
}

// Evaluated again and again, an expression runs as a flat program: every outcome, value or
// message, is the one a tree parsed afresh gives for the same values.
TEST(ExpressionEvaluateTest, RepeatedEvaluationsAgreeWithAFreshTree) {
  // The pointers Add returns are kept, so each round changes the values in place and the kept
  // expressions run again without being parsed again.
  TNameSpace ns;
  TValueList& l = *ns.Bottom();
  TTypedValue* a = l.Add("a", "0.0");
  TTypedValue* b = l.Add("b", "0.0");
  TTypedValue* i = l.Add("i", "0");
  TTypedValue* k = l.Add("k", "0");
  TTypedValue* t = l.Add("t", "true");
  TTypedValue* f = l.Add("f", "integer");  // a 64-bit integer
  f->setValue(std::int64_t{0});
  l.Add("s", "'7'");
  TTypedValue* h = l.Add("h", "0.0");  // now and then too large to square
  // The texts cover each operator and function over reals, integers, logicals and texts, including
  // ones that fail only in some rounds: division when b or k is zero, overflow when i is near
  // 2147483000, when f, at 3037000500, is squared just past the largest 64-bit integer, or when h
  // at 1e200 is squared. Errors are then compared as well as values.
  const char* const texts[] = {
      "a + b * i - k / 2", "(a + b) * (i - k) / (b + 1)", "a > b and i <= k",
      "a /= b or not (i < k)", "t and a > 0", "max(a, b, i) - min(k, i, 1)", "sum(a, b, i)",
      "sum(i, k, 7)", "average(a, b, i)", "exp(a / 10) + ln(b + 4)", "sin(a) * cos(b) + atan(i)",
      "round(a * 3.7) + abs(b - i)", "a ^ 2.0 + b ^ 2.0", "i ^ 2 + k ^ 3", "i * 1000000 + k",
      "i div k + i mod k", "-i + abs(k)", "floor(a) * 2", "(i)", "(a)", "(t)", "i + t",
      "s & str(a, 2)", "length(s) + i", "i = k", "t = (a > b)", "1 / b", "i / k",
      "i + 2147483000", "max(i, k) + min(i, k)", "f * f + i", "-f", "f ^ 3", "not t or b = 0",
      "ln(a)", "a ^ b", "round(a * 1e300)", "exp(a * 100)",
      // reals from integers and constants read straight: each kind of operand source
      "i - a", "i * 0.5 + k", "a / i", "k / a", "i / 2.5", "-a - (b * 2)", "abs(a - i)",
      "exp(i / 4)", "ln(b)", "cos(i) + sin(2)", "atan(a * b)", "a < i", "i >= a", "a = b",
      "(a * b) /= (b * a)", "a ^ (b - 2)", "2.0 ^ a", "a / (b - b)", "max(a, i, k, b)",
      "min(a * 2, 1.5, b)", "sum(a, b, i, k, 2.5)", "average(i, k, a, b)", "-(a * 1e308) * 10",
      // powers by a literal: squares of each operand source, other exponents, overflow
      "a ^ 2", "i ^ 2.0", "(a - b) ^ 2.0", "-a ^ 2.0", "(a * 1e200) ^ 2.0", "a ^ 2.5",
      "a ^ 2.0000001", "a ^ (2.0)", "b ^ 2.0 * 1e308", "i ^ 2.0 + a ^ 2", "2 ^ 2.0", "a ^ 1.0",
      // squares of a variable read by the operator using them
      "h ^ 2.0", "h ^ 2.0 + a", "b - h ^ 2", "h ^ 2.0 > 1", "a ^ 2.0 <= b ^ 2.0", "-(h ^ 2.0)",
      "max(a ^ 2.0, h ^ 2.0, b)", "sum(a ^ 2.0, i, b ^ 2.0)", "exp(b ^ 2.0)", "round(a ^ 2.0)",
      "(h ^ 2.0 > 1) and t", "a ^ 2.0 = a * a", "(a ^ 2.0) ^ 2.0", "a ^ 2.0 / h ^ 2.0",
      // rounding and logic steps
      "round(a)", "round(i / 2)", "round(a / 4) + round(2.5)", "floor(a * 1e10)", "floor(-a / 3)",
      "floor(h)", "round(h ^ 2.0)", "round(h)", "not (a > b) and not t", "(a > b) or (i = k)",
      "not (a > b or i = k) and (t or b < 0)", "not (not t)",
  };
  std::vector<std::unique_ptr<TExpression>> kept;
  for (const char* text : texts) kept.push_back(std::make_unique<TExpression>(text, &ns));
  // The outcome string holds the numeric base type and the text, or the error message, so the
  // type, the value and the failure all take part in the comparison.
  auto outcome = [](TExpression& e) {
    try {
      e.Evaluate();
      return "ok " + std::to_string(e.Value()->baseType()) + " " + e.Value()->asString();
    } catch (const ExpressionError& ex) {
      return std::string("error ") + ex.what();
    }
  };
  // b cycles from -2 to 2 and is zero when round % 5 == 2, k cycles from -1 to 1 and is zero when
  // round % 3 == 1; in round 6, i is 2147483000, so i + 2147483000 overflows Int4 in both
  // expressions.
  for (int round = 0; round < 40; ++round) {
    a->setValue(round * 0.5 - 3);
    b->setValue(static_cast<double>(round % 5 - 2));
    i->setValue(std::int64_t{round % 7 == 6 ? 2147483000 : round - 10});
    k->setValue(std::int64_t{round % 3 - 1});
    t->setValue(round % 2 == 1);
    f->setValue(std::int64_t{round % 11 == 10 ? 3037000500 : round});
    h->setValue(round % 4 == 3 ? 1e200 : round * 0.25 - 2);
    // Each kept expression runs before the tree parsed fresh for the same values, and the two
    // outcomes have to be equal.
    for (std::size_t n = 0; n < std::size(texts); ++n) {
      TExpression fresh(texts[n], &ns);
      EXPECT_EQ(outcome(*kept[n]), outcome(fresh)) << texts[n] << " in round " << round;
    }
  }
}

// With the bound at 12 bytes, joining two six-letter texts reaches exactly 12 and passes, while
// any 13-byte result, a quoted literal included, is refused.
TEST(ExpressionEvaluateTest, TextsStayWithinTheNameSpacesLimit) {
  TNameSpace ns;
  ns.limits().maxTextBytes = 12;
  ns.Bottom()->Add("s", "'abcdef'");
  struct Case {
    const char* text;
    const char* result;  // nullptr: refused
  } cases[] = {
      {"s & s", "abcdefabcdef"},
      {"s & s & 'x'", nullptr},
      {"s & 'abcdefg'", nullptr},
      {"upper(s) & lower(s)", "ABCDEFabcdef"},
      // A quoted text is bounded too.
      {"'abcdefghijkl'", "abcdefghijkl"},
      {"'abcdefghijklm'", nullptr},
      {"length('abcdefghijklm')", nullptr},
  };
  for (const auto& c : cases) {
    // Construction sits outside the try: a literal over the bound still parses and is only refused
    // at evaluation, even when it is the argument of length.
    TExpression e(c.text, &ns);
    if (c.result) {
      e.Evaluate();
      EXPECT_EQ(e.Value()->asString(), c.result) << c.text;
      continue;
    }
    try {
      e.Evaluate();
      ADD_FAILURE() << c.text << " gave " << e.Value()->asString();
    } catch (const ExpressionError& ex) {
      EXPECT_NE(std::string(ex.what()).find(": text too long"), std::string::npos) << ex.what();
    }
  }
  // The rule manager sets the bound after the script is parsed.
  TNameSpace later;
  TExpression quoted("'abcdefghijklm'", &later);
  quoted.Evaluate();
  EXPECT_EQ(quoted.Value()->asString(), "abcdefghijklm");
  later.limits().maxTextBytes = 12;
  EXPECT_THROW(quoted.Evaluate(), ExpressionError);
}

TEST(ExpressionEvaluateTest, ResultTypeIsFixedAtFirstEvaluation) {
  TNameSpace ns;
  TExpression e("x + 1", &ns);  // x unknown when parsed: looked up at every evaluation
  ns.Bottom()->Add("x", "2");
  e.Evaluate();
  EXPECT_EQ(e.Value()->baseType(), btyInt4);
  EXPECT_EQ(e.Value()->asInteger(), 3);
  ns.Bottom()->Delete(0);
  ns.Bottom()->Add("x", "2.5");
  e.Evaluate();
  // argType stays Int4 as well, so the real x is converted to fit the type fixed at the first
  // evaluation.
  EXPECT_EQ(e.Value()->baseType(), btyInt4);
  EXPECT_EQ(e.argType(), btyInt4);
  EXPECT_EQ(e.Value()->asInteger(), 3);  // 2.5 read as an integer (halves to even) plus 1
}

TEST(ExpressionEvaluateTest, ReferencesAreBorrowedAndWritable) {
  Fixture fx;
  // A selector yields the array element itself: writing 40 through Value changes arr[2], so
  // sum(arr) gives 1 + 40 + 3 = 44.
  TExpression e("arr[2]", &fx.ns);
  e.Evaluate();
  e.Value()->setValue(std::int64_t{40});
  EXPECT_EQ(fx.ns.byName("arr")->getMember(2)->asInteger(), 40);
  TExpression sum("sum(arr)", &fx.ns);
  sum.Evaluate();
  EXPECT_EQ(sum.Value()->asInteger(), 44);
  fx.ns.byName("a")->setValue(std::int64_t{10});
  // A known variable is read at each evaluation, so a * 2 follows a from 10 to 11.
  TExpression known("a * 2", &fx.ns);
  known.Evaluate();
  EXPECT_EQ(known.Value()->asInteger(), 20);
  fx.ns.byName("a")->setValue(std::int64_t{11});
  known.Evaluate();
  EXPECT_EQ(known.Value()->asInteger(), 22);
}

TEST(ExpressionEvaluateTest, NestedFailuresPropagateUnchanged) {
  Fixture fx;
  // The inner division's error passes out as is, quoting 1/0 rather than the whole expression.
  TExpression e("2 + (1/0)", &fx.ns);
  try {
    e.Evaluate();
    FAIL();
  } catch (const ExpressionError& ex) {
    EXPECT_STREQ(ex.what(), "Error evaluating \"1/0\" : Division by zero");
  }
}

TEST(ExpressionEvaluateTest, CopyIsDeep) {
  Fixture fx;
  auto original = std::make_unique<TExpression>("max(a, b) + arr[1]", &fx.ns);
  original->Evaluate();
  // The copy owns its tree and value: it outlives the original, keeps the last value 3 (max(1, 2)
  // + arr[1]), and gives 6 once b is 5.
  TExpression copy(*original);
  original.reset();
  EXPECT_EQ(copy.getText(), "max(a,b)+arr[1]");
  EXPECT_EQ(copy.Value()->asInteger(), 3);
  fx.ns.byName("b")->setValue(std::int64_t{5});
  copy.Evaluate();
  EXPECT_EQ(copy.Value()->asInteger(), 6);
}

TEST(ExpressionEvaluateTest, SeparateThreadsSeparateNameSpaces) {
  std::atomic<int> failures{0};
  // Each thread owns its name space and expressions and parses g anew on every pass; for seed 0 at
  // i 0, e gives 3! and f gives 1.5. Mismatches are counted in an atomic and checked after both
  // threads join.
  auto work = [&failures](int seed) {
    TNameSpace ns;
    TTypedValue* x = ns.Bottom()->Add("x", "0");
    TExpression e("str(x * 2 + max(x, 3)) & '!'", &ns);
    TExpression f("sum([1, 2], x) / 2", &ns);
    for (int i = 0; i < 2000; ++i) {
      x->setValue(static_cast<std::int64_t>(seed + i));
      TExpression g("x + 1", &ns);
      e.Evaluate();
      f.Evaluate();
      g.Evaluate();
      std::int64_t v = seed + i;
      std::string expect = std::to_string(v * 2 + std::max<std::int64_t>(v, 3)) + "!";
      if (e.Value()->asString() != expect) ++failures;
      if (g.Value()->asInteger() != v + 1) ++failures;
      if (f.Value()->asDouble() != (3.0 + static_cast<double>(v)) / 2) ++failures;
    }
  };
  std::thread t1(work, 0), t2(work, 1000000);
  t1.join();
  t2.join();
  EXPECT_EQ(failures.load(), 0);
}
