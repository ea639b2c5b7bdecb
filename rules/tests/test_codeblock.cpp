/*
 * Checks the code-block composer, which turns the fields of one page into script text with CRLF
 * line ends and a tab-indented braced body, using angle-bracket placeholders for fields left
 * empty. The other tests cover which page a construct keyword opens, each page's help context,
 * which declared variables a block may assign, and the warning for names declared twice.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/codeblock.h"
#include "rules/exprval.h"

namespace vdn {
namespace {

// Only the body is set; the default " sow " is spliced between the braces as given, which is why
// the expected texts read { sow } and an empty body gives {}.
TCodeBlockFields page(TCodeBlockPage p, std::string body = " sow ") {
  TCodeBlockFields f;
  f.page = p;
  f.body = std::move(body);
  return f;
}

TEST(CodeBlock, ComposedTexts) {
  struct Case {
    const char* what;
    TCodeBlockFields fields;
    const char* text;
  };
  std::vector<Case> cases;
  // Cases are gathered first and checked in one loop so each failure names its case; f is reused,
  // so a case keeps whatever fields earlier cases set on it.
  auto add = [&](const char* what, TCodeBlockFields f, const char* text) {
    cases.push_back({what, std::move(f), text});
  };

  TCodeBlockFields f = page(cbpFor);
  f.forVar = "I";
  f.forFrom = "1";
  f.forTo = "10";
  add("for", f, "for I = 1 to 10\r\n\t{ sow }\r\n");
  add("for, empty", page(cbpFor, ""), "for <var> = <expr> to <expr>\r\n\t{}\r\n");

  f = page(cbpWhile);
  f.whileExpr = "n < 3";
  // Unlike if, the composed while line keeps a blank before its CRLF, with or without an
  // expression.
  add("while", f, "while n < 3 \r\n\t{ sow }\r\n");
  add("while, empty", page(cbpWhile), "while <expr> \r\n\t{ sow }\r\n");

  f = page(cbpSet);
  f.setVar = "X";
  f.setExpr = "x + 1";
  add("set", f, "set X = x + 1\r\n");
  add("set, empty", page(cbpSet), "set <var> = <expr>\r\n");

  f = page(cbpIf);
  f.ifExpr = "rain > 10";
  add("if", f, "if rain > 10\r\n\t{ sow }\r\n");
  add("if, empty", page(cbpIf), "if <expr>\r\n\t{ sow }\r\n");

  f = page(cbpFrom);
  f.fromKind = fkRange;
  f.fromDate1 = packDate(1, 1, 1995);
  f.fromDate2 = packDate(1, 6, 1995);
  f.repeat = true;
  f.repeatCount = "7";
  f.repeatUnit = "Days";
  // Dates are written as day, short month name and year, and the repeat unit is lower-cased (Days
  // becomes days).
  add("from range, repeat", f, "from 1 Jan 1995 to 1 Jun 1995 repeat 7 days\r\n\t{ sow }\r\n");
  // With annual set, dates packed with year 0 print without a year (1 Nov to 31 Mar); repeat is
  // cleared so no repeat clause follows.
  f.annual = true;
  f.repeat = false;
  f.fromDate1 = packDate(1, 11, 0);
  f.fromDate2 = packDate(31, 3, 0);
  add("from yearly range", f, "from 1 Nov to 31 Mar\r\n\t{ sow }\r\n");
  // A specific date keeps its year even with annual still set, as the expected 1 Nov 1996 shows.
  f.fromKind = fkSpecific;
  f.fromDate1 = packDate(1, 11, 1996);
  add("yearly needs a range", f, "from 1 Nov 1996\r\n\t{ sow }\r\n");
  f = page(cbpFrom);
  f.fromKind = fkStart;
  f.repeat = true;
  f.repeatCount = "2";
  f.repeatUnit = "Months";
  add("from start", f, "from START repeat 2 months\r\n\t{ sow }\r\n");

  f = page(cbpDefine);
  // Qualifier 1 composes const and 2 composes volatile; for a real type a whole-number initial
  // value gains .0 (2 becomes 2.0), while an integer keeps 2.
  f.defineQualifier = 1;
  f.defineType = "real";
  f.defineName = "rate";
  f.defineInitial = "2";
  add("const real, whole number", f, "define const real rate = 2.0\r\n");
  f.defineInitial = "2.5";
  add("const real", f, "define const real rate = 2.5\r\n");
  f.defineType = "integer";
  f.defineInitial = "2";
  f.defineQualifier = 2;
  add("volatile integer", f, "define volatile integer rate = 2\r\n");
  // With only a name set, define shows no qualifier, type or initial value.
  f = page(cbpDefine);
  f.defineName = "x";
  add("bare", f, "define x\r\n");

  f = page(cbpOn);
  // The page's default fields compose on START; once onStart is cleared the packed date is printed
  // instead.
  add("on start", f, "on START\r\n\t{ sow }\r\n");
  f.onStart = false;
  f.onDate = packDate(9, 10, 1995);
  add("on date", f, "on 9 Oct 1995\r\n\t{ sow }\r\n");

  f = page(cbpEach);
  f.eachDate = packDate(29, 2, 0);
  add("each", f, "each 29 Feb\r\n\t{ sow }\r\n");

  for (const Case& c : cases) EXPECT_EQ(composeCodeBlock(c.fields), c.text) << c.what;
}

TEST(CodeBlock, ConstructKeywordsOpenTheirPages) {
  EXPECT_EQ(pageForConstruct("from"), cbpFrom);
  EXPECT_EQ(pageForConstruct("FROM"), cbpFrom);
  EXPECT_EQ(pageForConstruct("Define"), cbpDefine);
  EXPECT_EQ(pageForConstruct("on"), cbpOn);
  EXPECT_EQ(pageForConstruct("each"), cbpEach);
  // Keywords match in any case, and a word that opens no other page, the empty word included,
  // gives the for page.
  EXPECT_EQ(pageForConstruct("repeat"), cbpFor);
  EXPECT_EQ(pageForConstruct(""), cbpFor);
  // One help context is expected per page, in page order; the loop indexes this array, so it must
  // list a value for each of the CODE_BLOCK_PAGES pages.
  const int contexts[] = {4096, 4352, 4608, 4864, 5120, 5376, 5632, 5888};
  for (int p = 0; p < CODE_BLOCK_PAGES; ++p)
    EXPECT_EQ(codeBlockHelpContext(TCodeBlockPage(p)), contexts[p]);
}

TEST(CodeBlock, OnlyAssignableScalarsAreOffered) {
  const std::string script =
      "define real x\n"
      "define const real c = 2.0\n"
      "define text t\n"
      "define logical flag\n";
  // Only the real and the logical are offered, upper-cased and in declaration order; the const and
  // the text variable are left out.
  EXPECT_EQ(codeBlockVariables(script, packDate(1, 1, 2000)),
            (std::vector<std::string>{"X", "FLAG"}));
  EXPECT_TRUE(codeBlockVariables("", packDate(1, 1, 2000)).empty());
  // A non-const define with an initial value makes the call throw instead of returning a list.
  EXPECT_THROW(codeBlockVariables("define real x = 5\n", packDate(1, 1, 2000)), std::exception);
}

TEST(CodeBlock, DefineWarningNamesEachClash) {
  const std::vector<std::string> declared = {"X10", "RATE"};
  // Names match ignoring case (x10 against X10) and are echoed as typed, each followed by " - ",
  // hence the doubled blank before already; x1 does not match X10.
  EXPECT_EQ(defineClashWarning("x10", declared), "Variable(s) x10 -  already declared!");
  EXPECT_EQ(defineClashWarning("rate, x10", declared),
            "Variable(s) rate - x10 -  already declared!");
  EXPECT_EQ(defineClashWarning("x1", declared), "");
  EXPECT_EQ(defineClashWarning("", declared), "");
}

}  // namespace
}  // namespace vdn
