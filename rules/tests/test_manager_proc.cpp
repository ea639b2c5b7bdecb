/*
 * Tests how SUBROUTINE and ON_EVENT definitions are parsed into procedure statements, and the
 * stack of procedures in progress. Each case builds a fresh name space and a preprocessed script.
 * It then constructs the statement from the script's first lines and checks the upper-cased name,
 * the parameter record type, the locals, the rule count and whatever text the constructor left in
 * the script. Parameter passing and clearing, the exact messages for refused definitions, and
 * last-in first-out order on the stack are checked in separate tests.
 */
#include "rules/manager_proc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/exprval.h"

namespace vdn {
namespace {

// One definition case. procName is expected upper-cased whatever the script's case. params is
// compared with the text typeText gives for the parameter record. locals are "NAME type" strings
// in the order the DEFINE lines declare them. left is compared with the first line still in the
// script, or with "" when none remains.
struct ProcCase {
  const char* name;
  const char* script;
  const char* procName;
  const char* params;  // type text of the parameter record
  std::vector<std::string> locals;
  int rules;         // rules of the block
  const char* left;  // first line left in the script, or ""
};

TEST(Subroutines, Definitions) {
  // Parameter types follow what each field holds: real and text name types, 0.0 gives real, 3
  // gives integer, and an array literal gives an array type with its elements dropped. One field
  // holding no literal, such as zz, leaves the whole record empty.
  const ProcCase cases[] = {
      {"two parameters",
       "SUBROUTINE apply (rate: real; crop: text)\n{\n  sow\n}",
       "APPLY",
       "(rate:real '-';crop:text '-')",
       {},
       1,
       ""},
      {"no parameters", "SUBROUTINE s ()\n{ sow; reap }", "S", "()", {}, 2, ""},
      {"array parameter emptied",
       "subroutine s (levels: [0.0]; n: 3)\n{ sow }",
       "S",
       "(levels:[real '-'] '-';n:integer '-')",
       {},
       1,
       ""},
      {"a field that is no literal drops the record",
       "SUBROUTINE s (a: 1; b: zz)\n{ sow }",
       "S",
       "()",
       {},
       1,
       ""},
      {"locals on the first line",
       "SUBROUTINE s ()\n{ DEFINE INTEGER i\n  sow\n  reap\n}",
       "S",
       "()",
       {"I integer4"},
       2,
       ""},
      {"locals anywhere, also nested",
       "SUBROUTINE s ()\n{\nDEFINE REAL x; y\nsow\n{ reap\nDEFINE TEXT t\n} }",
       "S",
       "()",
       {"X double", "Y double", "T string"},
       2,
       ""},
      {"header and block on one line",
       "SUBROUTINE s (n: 1) { sow }\nharvest",
       "S",
       "(n:integer '-')",
       {},
       1,
       "harvest"},
      {"text after the block goes back", "SUBROUTINE s () { sow } reap", "S", "()", {}, 1, "reap"},
  };
  for (const auto& c : cases) {
    TNameSpace ns;
    TManagementScript script(c.script);
    script.PreProcess();
    try {
      TProcedureStatement proc(&ns, script);
      EXPECT_EQ(proc.sName(), c.procName) << c.name;
      EXPECT_EQ(TExpressionValue::typeText(proc.argType()), c.params) << c.name;
      // Each member of the parameter record has its own variable, so a dropped record leaves none.
      ASSERT_EQ(proc.paramVars().Count(), proc.argType().memberCount()) << c.name;
      std::vector<std::string> locals;
      for (int i = 0; i < proc.localVars().Count(); ++i)
        locals.push_back(proc.localVars().Items(i)->name() + " " +
                         std::string(proc.localVars().Items(i)->typeName()));
      EXPECT_EQ(locals, c.locals) << c.name;
      EXPECT_EQ(proc.ruleCount(), c.rules) << c.name;
      // The constructor removes the lines it uses. Only text after the closing brace, on its line
      // or the next, stays behind.
      EXPECT_EQ(script.Count() > 0 ? script.Strings(0) : std::string(), c.left) << c.name;
      EXPECT_EQ(ns.Count(), 1) << c.name;  // the locals were pushed only while parsing
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
  }
}

TEST(Subroutines, Parameters) {
  TNameSpace ns;
  TManagementScript script("SUBROUTINE apply (rate: real; crop: text; levels: [0.0])\n{ sow }");
  script.PreProcess();
  TProcedureStatement proc(&ns, script);
  // Names match regardless of case, so RATE finds rate. An unknown name such as depth makes
  // passParameter return false. clearParameters then resets the number to 0, the array to no
  // elements and the text to empty.
  TExpressionValue rate("2", "");
  EXPECT_TRUE(proc.passParameter("RATE", rate));
  EXPECT_EQ(proc.paramVars().byName("rate")->asDouble(), 2.0);  // converted to the declared type
  EXPECT_EQ(proc.paramVars().byName("rate")->baseType(), btyDouble);
  TExpressionValue levels("[1.5, 2.5]", "");
  EXPECT_TRUE(proc.passParameter("levels", levels));
  EXPECT_EQ(proc.paramVars().byName("levels")->Count(), 2);
  EXPECT_FALSE(proc.passParameter("depth", rate));
  proc.clearParameters();
  EXPECT_EQ(proc.paramVars().byName("rate")->asDouble(), 0.0);
  EXPECT_EQ(proc.paramVars().byName("levels")->Count(), 0);
  EXPECT_EQ(proc.paramVars().byName("crop")->asString(), "");
}

TEST(Subroutines, Errors) {
  const struct {
    const char* script;
    bool handler;
    const char* message;
  } cases[] = {
      {"ON_EVENT s ()\n{ }", false, "Internal parser error"},
      {"SUBROUTINE s ()\n{ }", true, "Internal parser error"},
      {"SUBROUTINE s\n{ sow }", false, "\"(\" expected and not found"},
      {"SUBROUTINE s ()\n{ DEFINE VOLATILE REAL w\n}", false,
       "Error at line 2: local variables within a subroutine may not be declared as \"volatile\"."},
      {"SUBROUTINE s ()\n{\nDEFINE INTEGER a, b\n}", false,
       "Error at line 3: DEFINE: \", b\" not recognised"},
      {"SUBROUTINE s (n: integer)\n{ FOR n = 1 TO 2 { sow } }", false,
       "Error at line 2: undefined index variable \"n\" in FOR statement"},
      {"ON_EVENT h ()\nsow", true, "\"{\" expected and not found"},
  };
  for (const auto& c : cases) {
    TNameSpace ns;
    TManagementScript script(c.script);
    script.PreProcess();
    try {
      // handler selects the statement type. Each type refuses the other's keyword with the
      // internal parser error, and ON_EVENT also refuses a body that does not start with a block.
      if (c.handler)
        TOnEventStatement h(&ns, script);
      else
        TProcedureStatement p(&ns, script);
      ADD_FAILURE() << c.script << ": accepted";
    } catch (const ExpressionError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.script;
    }
    EXPECT_EQ(ns.Count(), 1) << c.script;  // a failure leaves the name space as it was
  }
}

TEST(Subroutines, Stack) {
  TNameSpace ns;
  TManagementScript s1("SUBROUTINE a () { sow }\nSUBROUTINE b () { reap }");
  s1.PreProcess();
  // Both constructors read from the same script: a takes the first definition and leaves the line
  // with b for the second.
  TProcedureStatement a(&ns, s1);
  TProcedureStatement b(&ns, s1);
  TProcedureStack stack;
  // Top of an empty stack is nullptr, and Pop on it does nothing. Otherwise the stack is last in,
  // first out.
  EXPECT_EQ(stack.Top(), nullptr);
  stack.Pop();  // nothing to pop
  stack.Push(&a);
  stack.Push(&b);
  EXPECT_EQ(stack.Top(), &b);
  EXPECT_TRUE(stack.contains(&a));
  stack.Pop();
  EXPECT_EQ(stack.Top(), &a);
  EXPECT_FALSE(stack.contains(&b));
  EXPECT_EQ(stack.Count(), 1);
}

}  // namespace
}  // namespace vdn
