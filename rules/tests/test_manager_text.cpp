/*
 * Tests for TManagementScript, a list of script lines that each carry a line number, and for the
 * text helpers used with it: splitting raw text into lines, PreProcess, NextLine, ReplaceLine,
 * getSubScript, cutAtText, splitAtChar and clearValue. A script is built either from raw text,
 * which gives every line number 0, or by Add with explicit numbers. Each test then runs one
 * operation and compares the (text, number) pairs that linesOf collects. Most tests are tables
 * whose case name is streamed into the failure message.
 */
#include "rules/manager_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "rules/exprval.h"

namespace vdn {
namespace {

using Lines = std::vector<std::pair<std::string, int>>;

// Pairs Strings(i) with iLineNumber(i) for every line, so one EXPECT_EQ checks both the text and
// the number a line keeps.
Lines linesOf(const TManagementScript& s) {
  Lines out;
  for (int i = 0; i < s.Count(); ++i) out.emplace_back(s.Strings(i), s.iLineNumber(i));
  return out;
}

// Adds lines without numbers. The PreProcess cases expect 1-based positions afterwards, so
// PreProcess is what numbers them.
TManagementScript scriptOf(const std::vector<std::string>& lines) {
  TManagementScript s;
  for (const auto& l : lines) s.Add(l);
  return s;
}

TEST(ManagementScript, SplitsTextIntoLines) {
  // CRLF and LF both end a line. The empty line between b and c stays, and the final newline adds
  // no empty last line. All numbers are 0 until PreProcess.
  const TManagementScript s("a\r\nb\n\nc\n");
  EXPECT_EQ(linesOf(s), (Lines{{"a", 0}, {"b", 0}, {"", 0}, {"c", 0}}));
  EXPECT_EQ(TManagementScript("").Count(), 0);
}

// The cases expect the following. '!' cuts the rest of a line even inside quotes. Blank and
// comment-only lines are dropped but still count ("sow" keeps 3). A trailing comma, or a blank or
// tab followed by a final '_', joins the next kept line with one space, or in place of the '_'.
// The joined line keeps the first line's number. The last line is never joined.
TEST(ManagementScript, PreProcess) {
  const struct {
    const char* name;
    std::vector<std::string> in;
    Lines out;
  } cases[] = {
      {"comment", {"x = 1 ! set x"}, {{"x = 1", 1}}},
      {"bang inside a literal cuts too", {"sow name = 'a!b'"}, {{"sow name = 'a", 1}}},
      {"whole-line comment and blanks dropped", {"! heading", "   ", "\tsow\t", ""}, {{"sow", 3}}},
      {"comma and underscore continuations",
       {"sow crop = wheat,", "rate = 100", "IF a > b _", "{"},
       {{"sow crop = wheat, rate = 100", 1}, {"IF a > b {", 3}}},
      {"underscore after a tab", {"IF a\t_", "{"}, {{"IF a\t{", 1}}},
      {"underscore without a blank is no continuation", {"a_", "b"}, {{"a_", 1}, {"b", 2}}},
      {"a lone underscore is no continuation", {"_", "b"}, {{"_", 1}, {"b", 2}}},
      {"chained commas keep the first number", {"f a,", "b,", "! note", "c"}, {{"f a, b, c", 1}}},
      {"last line never joined", {"a", "b,"}, {{"a", 1}, {"b,", 2}}},
      {"last line ending in blank underscore", {"a _"}, {{"a _", 1}}},
      {"continuation over a dropped empty line", {"a _", "", "b"}, {{"a b", 1}}},
  };
  // Example: "sow crop = wheat," and "rate = 100" become one line "sow crop = wheat, rate = 100"
  // numbered 1, while "IF a > b _" and "{" become "IF a > b {" numbered 3.
  for (const auto& c : cases) {
    TManagementScript s = scriptOf(c.in);
    s.PreProcess();
    EXPECT_EQ(linesOf(s), c.out) << c.name;
  }
}

TEST(ManagementScript, ControlCharactersAreRefusedWithTheirLine) {
  const struct {
    std::string text;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {std::string("feeds = 1\n\nfeeds = 1") + '\0' + " + 5", "Error at line 3: control character 0"},
      {"sow\x01", "Error at line 1: control character 1"},
      {"sow ! note \x1b", "Error at line 1: control character 27"},  // comments too
      {"\tsow\trate = 1\r\n", nullptr},
  };
  for (const auto& c : cases) {
    TManagementScript s(c.text);
    try {
      s.PreProcess();
      // Reaching here means nothing was thrown, so the case must be one that is accepted.
      EXPECT_EQ(c.message, nullptr) << c.text;
    } catch (const RuleScriptError& e) {
      ASSERT_NE(c.message, nullptr) << e.what();
      // rfind at position 0 is a prefix test, so the message may go on after the expected start.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

// The cases expect these NextLine behaviours. It trims the line and reports its number. The del
// flag removes the line from the script, and empty lines met on the way are removed even when del
// is false. A keyword is matched ignoring case and stripped with no word-boundary check ("IFFY"
// gives "FY"). A missing keyword throws ExpressionError naming the trimmed keyword.
TEST(ManagementScript, NextLine) {
  const struct {
    const char* name;
    std::vector<std::string> in;
    const char* keyword;
    bool del;
    const char* result;
    int line;
    int countAfter;
    const char* error;
  } cases[] = {
      {"plain", {"  sow  ", "b"}, "", false, "sow", 1, 2, nullptr},
      {"deleted", {"sow", "b"}, "", true, "sow", 1, 1, nullptr},
      {"empty lines on the way are deleted", {"", "  ", "b"}, "", false, "b", 3, 1, nullptr},
      {"keyword stripped, blank kept", {"if x > 1 {"}, "IF", true, " x > 1 {", 1, 0, nullptr},
      {"no word boundary", {"IFFY"}, "IF", true, "FY", 1, 0, nullptr},
      {"missing keyword", {"sow"}, "IF", true, nullptr, 0, 0, "\"IF\" expected and not found"},
      {"missing brace", {"sow"}, "{", true, nullptr, 0, 0, "\"{\" expected and not found"},
      {"keyword trimmed in the message",
       {"sow"},
       " FOR ",
       true,
       nullptr,
       0,
       0,
       "\"FOR\" expected and not found"},
      {"empty script", {}, "", true, "", 0, 0, nullptr},
      {"empty script with keyword", {}, "{", true, nullptr, 0, 0, "\"{\" expected and not found"},
  };
  for (const auto& c : cases) {
    TManagementScript s;
    for (std::size_t i = 0; i < c.in.size(); ++i) s.Add(c.in[i], static_cast<int>(i) + 1);
    // Starts at -1 so each case shows that NextLine wrote it; an empty script reports 0.
    int line = -1;
    if (c.error) {
      try {
        s.NextLine(c.keyword, c.del, line);
        ADD_FAILURE() << c.name << ": no error";
      } catch (const ExpressionError& e) {
        EXPECT_STREQ(e.what(), c.error) << c.name;
      }
      // Error cases have no result, line or count to compare.
      continue;
    }
    EXPECT_EQ(s.NextLine(c.keyword, c.del, line), c.result) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_EQ(s.Count(), c.countAfter) << c.name;
  }
}

// ReplaceLine puts the trimmed text in front of the remaining lines with the given number. Text
// that is blank after trimming adds nothing.
TEST(ManagementScript, ReplaceLine) {
  TManagementScript s;
  s.Add("b", 2);
  s.ReplaceLine("  a  ", 7);
  s.ReplaceLine(" \t ", 9);
  EXPECT_EQ(linesOf(s), (Lines{{"a", 7}, {"b", 2}}));
}

// The cases expect the following. Start and end keys are counted with nesting, even inside quotes,
// and the block ends on the line where the depth returns to zero. Any text after the closing key
// goes back to the front of the script under that line's number. A first line without keys is a
// whole block, an unclosed block takes everything, and an empty start key begins already open.
TEST(ManagementScript, GetSubScript) {
  const struct {
    const char* name;
    const char* start;
    const char* end;
    std::vector<std::string> in;
    Lines sub;
    Lines rest;
  } cases[] = {
      {"nested block, remainder put back",
       "{",
       "}",
       {"{ a", "{ b }", "} c", "d"},
       {{"{ a", 1}, {"{ b }", 2}, {"} c", 3}},
       {{"c", 3}, {"d", 4}}},
      {"one-line block", "{", "}", {"{ a } b", "c"}, {{"{ a } b", 1}}, {{"b", 1}, {"c", 2}}},
      {"first line without keys is a one-line block",
       "{",
       "}",
       {"sow", "c"},
       {{"sow", 1}},
       {{"c", 2}}},
      {"block that never closes takes everything",
       "{",
       "}",
       {"{ a", "b", "{ c"},
       {{"{ a", 1}, {"b", 2}, {"{ c", 3}},
       {}},
      {"already open without a start key",
       "",
       "}",
       {"a", "b }", "c"},
       {{"a", 1}, {"b }", 2}},
       {{"c", 3}}},
      {"keys found inside literals",
       "{",
       "}",
       {"{ sow x = '}'", "y"},
       {{"{ sow x = '}'", 1}},
       {{"'", 1}, {"y", 2}}},
      {"nothing after the closing key",
       "{",
       "}",
       {"{", "a", "}", "b"},
       {{"{", 1}, {"a", 2}, {"}", 3}},
       {{"b", 4}}},
      {"empty script", "{", "}", {}, {}, {}},
  };
  for (const auto& c : cases) {
    TManagementScript s;
    for (std::size_t i = 0; i < c.in.size(); ++i) s.Add(c.in[i], static_cast<int>(i) + 1);
    TManagementScript sub;
    // The sub-script is pre-filled so the cases show that getSubScript replaces its contents
    // rather than appending.
    sub.Add("stale", 99);
    s.getSubScript(c.start, c.end, sub);
    EXPECT_EQ(linesOf(sub), c.sub) << c.name;
    EXPECT_EQ(linesOf(s), c.rest) << c.name;
  }
}

// cutAtText returns the text before the first match, ignoring case (" TO " finds " to "), and
// leaves the rest in t. With drop set, the match leaves too. No match returns everything and
// empties t. Example: "1 to 3 { sow }" gives "1", with "3 { sow }" left.
TEST(ManagementScript, CutAtText) {
  const struct {
    const char* text;
    const char* sub;
    bool drop;
    const char* head;
    const char* rest;
  } cases[] = {
      {"1 to 3 { sow }", " TO ", true, "1", "3 { sow }"},
      {"1 TO 3", " TO ", false, "1", " TO 3"},
      {"x > 1 { a }", "{", false, "x > 1 ", "{ a }"},
      {"no brace", "{", false, "no brace", ""},
      {"a step 2", " STEP ", true, "a", "2"},
      {"", "{", true, "", ""},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(cutAtText(t, c.sub, c.drop), c.head) << c.text;
    EXPECT_EQ(t, c.rest) << c.text;
  }
}

// splitAtChar splits at the first ch found at bracket depth zero outside quotes. Only () and []
// are counted, and a closing bracket that would go below zero counts as top level. The head keeps
// its trailing blanks. With drop, the rest loses ch and its leading blanks; without drop, the rest
// starts at ch.
TEST(ManagementScript, SplitAtChar) {
  const struct {
    const char* text;
    char ch;
    bool drop;
    const char* head;
    const char* rest;
  } cases[] = {
      {"f(a, b), 'x,y', c", ',', true, "f(a, b)", "'x,y', c"},
      {"'x,y', c", ',', true, "'x,y'", "c"},
      {"a[1, 2] , b", ',', false, "a[1, 2] ", ", b"},
      {"x = 'a=b'", '=', true, "x ", "'a=b'"},
      {"asvar(x = 3", '=', true, "asvar(x = 3", ""},
      {"a) = 1", '=', true, "a) ", "1"},            // depth below zero counts as top level
      {"{a = 1} = 2", '=', true, "{a ", "1} = 2"},  // braces are not counted
      {"'(' , b", ',', true, "'(' ", "b"},          // brackets inside quotes are not counted
      {"rate: real; crop: text) {", ')', true, "rate: real; crop: text", "{"},
      {"(a) b) c", ')', false, "(a) b", ") c"},
      {"no comma", ',', true, "no comma", ""},
  };
  for (const auto& c : cases) {
    std::string t = c.text;
    EXPECT_EQ(splitAtChar(t, c.ch, c.drop), c.head) << c.text;
    EXPECT_EQ(t, c.rest) << c.text;
  }
}

// clearValue empties values recursively: arrays keep their array type with no items, text becomes
// empty, numbers 0, Booleans false and a char '\0'. Record fields, including nested ones, stay in
// place.
TEST(ManagementScript, ClearValue) {
  // A record holding an array, a string, a number, a Boolean and a nested record.
  TExpressionValue rec(
      "(levels: [1, 2, 3]; crop: 'wheat'; n: 5; ok: true; inner: (x: 2.5; s: 'a'))", "");
  ASSERT_TRUE(rec.isRecord());
  clearValue(rec);
  EXPECT_EQ(rec.getFieldByName("levels")->Count(), 0);
  EXPECT_TRUE(rec.getFieldByName("levels")->isArray());
  EXPECT_EQ(rec.getFieldByName("crop")->asString(), "");
  EXPECT_EQ(rec.getFieldByName("n")->asInteger(), 0);
  EXPECT_FALSE(rec.getFieldByName("ok")->asBoolean());
  TTypedValue* inner = rec.getFieldByName("inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->getFieldByName("x")->asDouble(), 0.0);
  EXPECT_EQ(inner->getFieldByName("s")->asString(), "");
  EXPECT_EQ(rec.memberCount(), 5);  // fields stay, only their values go

  TExpressionValue c("c", btyChar);
  c.setValue('q');
  clearValue(c);
  EXPECT_EQ(c.asChar(), '\0');
}

}  // namespace
}  // namespace vdn
