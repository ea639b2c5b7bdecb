/*
 * Tests TManageEvent, which parses one manager statement into an event name and a list of
 * parameter expressions. A parameter is either named or positional. The TNameSpace given to the
 * constructor supplies the variables behind @(...) references and within expressions. The script
 * line number is kept and prefixed to parse errors. The tests cover parsing, refusals with exact
 * messages, lookup and copying, a name that follows its variable, and Populate, which writes the
 * statement's parameters into a record's fields.
 */
#include "rules/manager_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/exprval.h"

namespace vdn {
namespace {

// "name|v|text": a parameter's name, "v" when marked variant, and its expression's text.
std::vector<std::string> paramsOf(const TManageEvent& ev) {
  std::vector<std::string> out;
  // Parameters are numbered from 1.
  for (int i = 1; i <= ev.ParamCount(); ++i)
    out.push_back(ev.sParamName(i) + "|" + (ev.IsVariant(i) ? "v" : "") + "|" +
                  ev.Parameter(i)->getText());
  return out;
}

class ManageEventTest : public ::testing::Test {
 protected:
  ManageEventTest() {
    // comp and name serve the @(...) references in the cases, and y is used within expressions.
    ns.Bottom()->Add("comp", "'paddock'");
    ns.Bottom()->Add("y", "2");
    ns.Bottom()->Add("name", "'soil.water'");
  }
  TNameSpace ns;
};

// A bare "x = ..." is a set event. Set and reset get "variable" and "value" parameters, and call
// takes the procedure name as a quoted first parameter. A plain dotted name after reset is quoted
// as text, while @(name) stays an expression. @(comp) joined by a dot gives "paddock.sow", but
// without the dot it gives "paddocksow". Only a plain name before "=" makes a named parameter:
// "sow a <= b" and "sow 1 = 2" are positional.
TEST_F(ManageEventTest, ParsesStatements) {
  const struct {
    const char* text;
    const char* name;
    std::vector<std::string> params;
  } cases[] = {
      {"x = y + 1", "set", {"variable||x", "value||y+1"}},
      {"x=1", "set", {"variable||x", "value||1"}},
      {"x\t= 1", "set", {"variable||x", "value||1"}},
      {"set x = 'a=b'", "set", {"variable||x", "value||'a=b'"}},
      {"sow crop = wheat", "sow", {"crop||wheat"}},
      {"SOW Crop = Wheat", "sow", {"crop||wheat"}},
      {"reset paddock.rain = 0", "reset", {"variable||'paddock.rain'", "value||0"}},
      {"reset @(name) = 0", "reset", {"variable||name", "value||0"}},
      {"call apply rate = 2, depth = 5", "call", {"procedure||'apply'", "rate||2", "depth||5"}},
      {"call apply", "call", {"procedure||'apply'"}},
      {"@(comp).sow crop = wheat", "paddock.sow", {"crop||wheat"}},
      {"@(comp) sow", "paddocksow", {}},
      {"harvest", "harvest", {}},
      {"harvest 1, 2", "harvest", {"||1", "||2"}},
      {"harvest 1,", "harvest", {"||1"}},
      {"sow a <= b", "sow", {"||a<=b"}},
      {"sow 1 = 2", "sow", {"||1=2"}},
      {"sow 'x=1', max(1, 2)", "sow", {"||'x=1'", "||max(1,2)"}},
      {"sow asvar(v) = 3", "sow", {"v|v|3"}},
      {"sow ASVAR( v ) = 3, n = 1", "sow", {"v|v|3", "n||1"}},
      {"sow rate = y * 2, 7", "sow", {"rate||y*2", "||7"}},
      // Names take any case; quoted texts keep theirs.
      {"RESET Weather.FileName = '/data/Farm.met'", "reset",
       {"variable||'Weather.FileName'", "value||'/data/Farm.met'"}},
      {"Report FileName = 'Cash Book.TXT'", "report", {"filename||'Cash Book.TXT'"}},
      {"Set X = 'Ab' & Y", "set", {"variable||x", "value||'Ab'&y"}},
      {"CALL Apply Rate = 'High'", "call", {"procedure||'Apply'", "rate||'High'"}},
  };
  for (const auto& c : cases) {
    try {
      // The line number passed here is what iScriptLine reports.
      const TManageEvent ev(c.text, &ns, 4);
      EXPECT_EQ(ev.sName(), c.name) << c.text;
      EXPECT_EQ(paramsOf(ev), c.params) << c.text;
      EXPECT_EQ(ev.iScriptLine(), 4);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.text << ": " << e.what();
    }
  }
}

// Messages carry "Error at line N" with the line passed to the constructor. The exception is a
// value the expression parser itself rejects, which gives the parser's own message.
TEST_F(ManageEventTest, RefusesBadStatements) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"set x", "Error at line 7: \"=\" missing in set event"},
      {"set = 3", "Error at line 7: variable name missing in set event"},
      {"= 3", "Error at line 7: variable name missing in set event"},
      {"reset x =", "Error at line 7: \"=\" missing in reset event"},
      {"RESET = 3", "Error at line 7: variable name missing in reset event"},
      {"sow asvar(x = 3", "Error at line 7: invalid variant as event parameter \"asvar(x\""},
      {"@(comp sow", "Error at line 7: invalid reference in event name \"@(comp sow\""},
      {"", "Error at line 7: event with no name found"},
      {"harvest 1,,2", "Error at line 7: Null parameter in call to  procedure"},
      {"call apply , 2", "Error at line 7: Null parameter in call to apply procedure"},
      // The value text "= 1" is no expression: the parser's own message.
      {"sow x == 1", "Error parsing expression \"= 1\""},
      {"sow rate = 2 +", "Error parsing expression \"2 +\""},
  };
  for (const auto& c : cases) {
    try {
      TManageEvent ev(c.text, &ns, 7);
      // Only reached when the constructor accepted a statement it should have refused.
      ADD_FAILURE() << c.text << ": accepted as " << ev.sName();
    } catch (const ExpressionError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.text;
    }
  }
}

TEST_F(ManageEventTest, LookUpAndCopy) {
  // With y at 2, rate evaluates to 6.
  TManageEvent ev("sow Crop = 'wheat', rate = y * 3", &ns, 2);
  // ParamByName ignores case and gives null for an unknown name. Parameter gives null past the
  // last index.
  ASSERT_NE(ev.ParamByName("CROP"), nullptr);
  EXPECT_EQ(ev.ParamByName("crop")->getText(), "'wheat'");
  EXPECT_EQ(ev.ParamByName("depth"), nullptr);
  EXPECT_EQ(ev.Parameter(3), nullptr);
  // eventText is the statement after the event name, as written.
  EXPECT_EQ(ev.eventText(), "Crop = 'wheat', rate = y * 3");

  // The copy is taken before Evaluate, and the comparison afterwards shows its texts still match
  // the original's.
  const TManageEvent copy(ev);
  ev.Evaluate();
  EXPECT_EQ(ev.ParamByName("rate")->Value()->asInteger(), 6);
  EXPECT_EQ(paramsOf(copy), paramsOf(ev));
  EXPECT_EQ(copy.sName(), "sow");
  EXPECT_EQ(copy.iScriptLine(), 2);
  // The copy owns its own expressions.
  EXPECT_NE(copy.Parameter(1), ev.Parameter(1));
}

TEST_F(ManageEventTest, NameExpressionFollowsItsVariable) {
  // The event name is read from its name expression each time, so changing comp renames the event
  // without reparsing.
  TManageEvent ev("@(comp).sow", &ns, 1);
  ASSERT_NE(ev.NameExpr(), nullptr);
  ns.Bottom()->byName("comp")->setValue(std::string_view("field2"));
  EXPECT_EQ(ev.sName(), "field2.sow");
}

// Fields in a record literal: "text" is a string, "integer" an 8-byte integer, "real" a
// double, "logical" a Boolean.
struct PopulateCase {
  const char* name;
  const char* statement;
  const char* record;
  // Decides whether an unknown name, surplus positional values or an incomplete variant record
  // throws or is skipped.
  bool failOnError;
  // Holds the expected record text, or the expected message when fails is set.
  const char* expected;  // literal text of the record after Populate, or the message
  bool fails;
};

// Fields the statement doesn't set are cleared to '' or 0. Positional values fill fields in order,
// and after a named one they continue from the next field, so "rate = 1, 2" puts 2 into depth.
// Field names match regardless of case, values take the field's type (100 becomes 100.0), and
// call's procedure name fills no field. In the table, after a skipped unknown name the following
// positional 9 is not placed either.
TEST_F(ManageEventTest, Populate) {
  const PopulateCase cases[] = {
      {"positional", "sow 'wheat', 100", "(crop: 'old'; rate: 0.0)", true,
       "(crop:'wheat';rate:100.0)", false},
      {"named, the others cleared", "sow rate = 100", "(crop: 'old'; rate: 0.0; depth: 7)", true,
       "(crop:'';rate:100.0;depth:0)", false},
      {"positional after named", "sow rate = 1, 2", "(crop: 'old'; rate: 0.0; depth: 7)", true,
       "(crop:'';rate:1.0;depth:2)", false},
      {"names ignore case", "sow RATE = 4", "(Rate: 0.0)", true, "(Rate:4.0)", false},
      {"unknown name refused", "sow bogus = 1", "(crop: 'old'; rate: 5.0)", true,
       "Error at line 3: invalid parameter \"bogus\" in event sow", true},
      {"unknown name skipped", "sow bogus = 1, 9", "(crop: 'old'; rate: 5.0)", false,
       "(crop:'';rate:0.0)", false},
      {"too many refused", "sow 1, 2, 3", "(a: 0; b: 0)", true,
       "Error at line 3: too many parameters encountered in event sow", true},
      {"too many skipped", "sow 1, 2, 3", "(a: 0; b: 0)", false, "(a:1;b:2)", false},
      {"call skips the procedure name", "call apply rate = 2", "(rate: 0.0; crop: 'x')", true,
       "(rate:2.0;crop:'')", false},
      {"variant integer", "sow asvar(v) = 3",
       "(v_name: text; v_numbytes: integer; v_code: integer; v_isarray: logical; v_value: integer)",
       true, "(v_name:'v';v_numbytes:9;v_code:2;v_isarray:false;v_value:3)", false},
      {"variant real", "sow asvar(v) = 2.5",
       "(v_name: text; v_numbytes: integer; v_code: integer; v_isarray: logical; v_value: real)",
       true, "(v_name:'v';v_numbytes:9;v_code:4;v_isarray:false;v_value:2.5)", false},
      {"variant string: 4 + 3 + 5 bytes", "sow asvar(v) = 'abc'",
       "(v_name: text; v_numbytes: integer; v_code: integer; v_isarray: logical; v_value: text)",
       true, "(v_name:'v';v_numbytes:12;v_code:8;v_isarray:false;v_value:'abc')", false},
      {"variant code from the receiving field", "sow asvar(v) = 3",
       "(v_name: text; v_numbytes: integer; v_code: integer; v_isarray: logical; v_value: real)",
       true, "(v_name:'v';v_numbytes:9;v_code:4;v_isarray:false;v_value:3.0)", false},
      {"variant array without a value field", "sow asvar(v) = [1, 2, 3]",
       "(v_name: text; v_numbytes: integer; v_code: integer; v_isarray: logical; n: 5)", false,
       "(v_name:'v';v_numbytes:21;v_code:2;v_isarray:true;n:0)", false},
      {"variant with a missing field refused", "sow asvar(v) = 3",
       "(v_name: text; v_value: integer)", true,
       "Error at line 3: invalid variant parameter \"v\" in event sow", true},
      {"variant with missing fields skipped", "sow asvar(v) = 3, 8",
       "(v_name: text; v_value: integer; w: 1)", false, "(v_name:'v';v_value:3;w:8)", false},
  };
  for (const auto& c : cases) {
    TManageEvent ev(c.statement, &ns, 3);
    // Record literals name each field's type by a word: text, integer, real or logical.
    TExpressionValue rec(c.record, "");
    ASSERT_TRUE(rec.isRecord()) << c.name;
    try {
      ev.Populate(rec, c.failOnError);
      EXPECT_FALSE(c.fails) << c.name;
      EXPECT_EQ(TExpressionValue::literalText(rec), c.expected) << c.name;
    } catch (const ExpressionError& e) {
      EXPECT_TRUE(c.fails) << c.name << ": " << e.what();
      // The message is compared only when a failure was expected.
      if (c.fails) {
        EXPECT_STREQ(e.what(), c.expected) << c.name;
      }
    }
  }
}

TEST_F(ManageEventTest, PopulatesRecordsWithManyFields) {
  // More fields than a byte can number.
  std::string fields;
  // Builds 300 fields named f1 to f300, each set to 1.
  for (int i = 1; i <= 300; ++i) fields += (i > 1 ? "; f" : "f") + std::to_string(i) + ": 1";
  TExpressionValue rec("(" + fields + ")", "");
  ASSERT_EQ(rec.memberCount(), 300);
  // Naming f290 and then giving one positional value checks that field positions past 255 are
  // handled: 6 lands in f291.
  TManageEvent ev("sow f290 = 5, 6", &ns, 1);
  ev.Populate(rec, true);
  for (int i = 1; i <= 300; ++i) {
    // Every other field is cleared to 0 by Populate.
    const std::int64_t want = i == 290 ? 5 : i == 291 ? 6 : 0;
    EXPECT_EQ(rec.getMember(i)->asInteger(), want) << "f" << i;
  }
}

}  // namespace
}  // namespace vdn
