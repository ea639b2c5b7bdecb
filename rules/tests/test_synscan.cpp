/*
 * Tests for the syntax-highlighting scanner. TSynScanner::scanLine takes a UTF-16 line plus the
 * range state left by the previous line and returns tokens and the state to pass on. The tests
 * render the tokens as "kind:text" strings and compare them with tables. Further tests check that
 * tokens tile the line exactly, how line breaks and non-ASCII characters are split, that the
 * keyword hash gives every keyword its own bucket, and the attribute each token kind is drawn
 * with.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "rules/synscan.h"

namespace vdn {
namespace {

// Each byte becomes one char16_t, which matches the text only for ASCII input, as in every use
// here.
std::u16string u16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// Indexes Names by the enum value, so the array has to follow TtkTokenKind's value order and k
// must be one of its thirteen kinds.
std::string kindName(TtkTokenKind k) {
  static const char* const Names[] = {"comment", "param", "float", "ident", "key", "month", "null",
                                      "num",     "op",    "sep",   "space", "str", "unk"};
  return Names[k];
}

// Tokens as "kind:text", blanks left out to keep the tables short.
std::string render(const std::u16string& line, const TSynLineScan& scan, bool withSpaces = false) {
  std::string out;
  for (const TSynToken& t : scan.tokens) {
    // Blanks are omitted by default so the tables stay short; withSpaces keeps them for the tests
    // that check full coverage.
    if (t.kind == tkSpace && !withSpaces) continue;
    std::string text;
    // Cuts the token out by its start and length; code units of 128 and above print as '?' so the
    // result stays a narrow string.
    for (char16_t c : line.substr(std::size_t(t.start), std::size_t(t.length)))
      text += c < 128 ? char(c) : '?';
    if (!out.empty()) out += ' ';
    out += kindName(t.kind) + ":" + text;
  }
  return out;
}

// One scan expectation: a line and the state it starts in, the rendered tokens without blanks, and
// the state it must hand to the next line.
struct ScanCase {
  const char* line;
  TRangeState start;
  const char* tokens;
  TRangeState end;
};

TEST(SynScanner, LinesScanIntoTheirTokens) {
  const ScanCase cases[] = {
      {"x1", rsUnKnown, "ident:x num:1", rsUnKnown},
      {"on_event harvest", rsUnKnown, "key:on_event ident:harvest", rsUnKnown},
      {"jan Jan JAN", rsUnKnown, "month:jan month:Jan month:JAN", rsUnKnown},
      {"IF If if iffy", rsUnKnown, "key:IF key:If key:if ident:iffy", rsUnKnown},
      {"1.5e-3", rsUnKnown, "float:1.5e-3", rsUnKnown},
      {"3-2", rsUnKnown, "num:3 unk:- num:2", rsUnKnown},
      {"1..10", rsUnKnown, "num:1 unk:. unk:. num:10", rsUnKnown},
      {"2+e", rsUnKnown, "num:2 unk:+ ident:e", rsUnKnown},
      {"4e+2", rsUnKnown, "float:4e+2", rsUnKnown},
      {"! note ! sow x", rsUnKnown, "comment:! note ! ident:sow ident:x", rsUnKnown},
      {"! never closed", rsUnKnown, "comment:! never closed", rsUnKnown},
      {"a = 1", rsUnKnown, "ident:a unk:= num:1", rsUnKnown},
      {"a, b = 1", rsUnKnown, "ident:a sep:, param:b unk:= num:1", rsUnKnown},
      {"stock.buy number=5, weight=30", rsUnKnown,
       "ident:stock unk:. ident:buy param:number unk:= num:5 sep:, param:weight unk:= num:30",
       rsUnKnown},
      {"set x = 5", rsUnKnown, "key:set ident:x unk:= num:5", rsUnKnown},
      {"'it is' 'open", rsUnKnown, "str:'it is' str:'open", rsUnKnown},
      {"x / y", rsUnKnown, "ident:x ident:/ ident:y", rsUnKnown},
      {"a /* b", rsUnKnown, "ident:a comment:/* comment: b", rsCStyleComment},
      {"still */ c", rsCStyleComment, "comment:still */ ident:c", rsUnKnown},
      {"all comment", rsCStyleComment, "comment:all comment", rsCStyleComment},
      {"sum(max(a,b))", rsUnKnown, "op:sum unk:( op:max unk:( ident:a sep:, ident:b unk:) unk:)",
       rsUnKnown},
      {"{ } ; < >", rsUnKnown, "unk:{ unk:} unk:; unk:< unk:>", rsUnKnown},
  };
  for (const ScanCase& c : cases) {
    const std::u16string line = u16(c.line);
    const TSynLineScan scan = TSynScanner::scanLine(line, c.start);
    EXPECT_EQ(render(line, scan), c.tokens) << c.line;
    EXPECT_EQ(scan.endState, c.end) << c.line;
  }
}

// Token starts must follow on with no gap or overlap, each at least one code unit long, and
// together reach the line's length. A run of blanks, a tab or CRLF forms one space token.
TEST(SynScanner, TokensCoverTheLineWithoutGaps) {
  const std::u16string line = u"define real x = 2.5  ! rate !\tcall\r\nsow";
  const TSynLineScan scan = TSynScanner::scanLine(line, rsUnKnown);
  int at = 0;
  for (const TSynToken& t : scan.tokens) {
    EXPECT_EQ(t.start, at);
    EXPECT_GT(t.length, 0);
    at += t.length;
  }
  EXPECT_EQ(at, int(line.size()));
  EXPECT_EQ(render(line, scan, true),
            "key:define space:  key:real space:  ident:x space:  unk:= space:  float:2.5 space:   "
            "comment:! rate ! space:\t key:call space:\r\n ident:sow");
}

// Outside a comment, CRLF is a single space token. In rsCStyleComment state a line break splits
// the comment into two comment tokens around it.
TEST(SynScanner, LineBreaksInsideAndOutsideComments) {
  const std::u16string crlf = u"a\r\nb\nc";
  EXPECT_EQ(render(crlf, TSynScanner::scanLine(crlf, rsUnKnown), true),
            "ident:a space:\r\n ident:b space:\n ident:c");
  // Inside a C comment a line break is a blank of its own and the comment goes on.
  const std::u16string inComment = u"x\ny */";
  EXPECT_EQ(render(inComment, TSynScanner::scanLine(inComment, rsCStyleComment), true),
            "comment:x space:\n comment:y */");
}

TEST(SynScanner, NonAsciiCharactersAreSingleUnknownTokens) {
  // Expected five tokens: x, the accented letter as one unknown unit, y, the blank, and the emoji
  // as one unknown token two code units long.
  const std::u16string line = u"x\u00e9y \U0001F33E";
  const TSynLineScan scan = TSynScanner::scanLine(line, rsUnKnown);
  ASSERT_EQ(scan.tokens.size(), 5u);
  EXPECT_EQ(scan.tokens[1].kind, tkUnknown);
  EXPECT_EQ(scan.tokens[1].length, 1);
  EXPECT_EQ(scan.tokens[4].kind, tkUnknown);
  EXPECT_EQ(scan.tokens[4].length, 2);  // the surrogate pair stays whole
}

// For each table entry, hashKey of the lowercase word must give a bucket that bucketKeyword maps
// back to the same index. The lowercase, uppercase and capitalised forms must all get that entry's
// kind. Entries must compare in ascending order.
TEST(SynScanner, EveryKeywordHasItsOwnBucketInEveryCase) {
  std::set<int> used;
  int ops = 0, months = 0, keys = 0;
  for (int i = 0; i < SYN_KEYWORD_COUNT; ++i) {
    const std::string w(TSynScanner::keyword(i));
    const std::u16string lower = u16(w);
    std::u16string upper = lower, capital = lower;
    // Only a-z are shifted up by 32, and the capital form takes just the first uppercase
    // character.
    for (char16_t& c : upper)
      if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    capital[0] = upper[0];
    const int bucket = TSynScanner::hashKey(lower);
    used.insert(bucket);
    EXPECT_EQ(TSynScanner::bucketKeyword(bucket), i) << w;
    for (const std::u16string& form : {lower, upper, capital})
      EXPECT_EQ(TSynScanner::identKind(form), TSynScanner::keywordKind(i)) << w;
    const TtkTokenKind k = TSynScanner::keywordKind(i);
    ops += k == tkOperators;
    months += k == tkMonths;
    keys += k == tkKey;
    if (i > 0) {
      EXPECT_LT(TSynScanner::keyword(i - 1), TSynScanner::keyword(i));
    }
  }
  // 62 distinct buckets equal 21 operators + 12 months + 29 keys, so no two words share a bucket.
  EXPECT_EQ(used.size(), 62u);
  EXPECT_EQ(ops, 21);
  EXPECT_EQ(months, 12);
  EXPECT_EQ(keys, 29);
  // Words outside the table, including ones the language reads but the table leaves out.
  for (const char* w : {"single", "double", "boolean", "asvar", "ifx", "o", "sowing"})
    EXPECT_EQ(TSynScanner::identKind(u16(w)), tkIdentifier) << w;
}

TEST(SynScanner, KeywordListAndAttributes) {
  // The list is comma-joined with no blanks and shows the months capitalised.
  EXPECT_EQ(TSynScanner::GetKeyWords(),
            "abs,and,Apr,atan,Aug,average,call,const,cos,days,Dec,define,div,each,else,exp,false,"
            "Feb,floor,for,from,if,integer,Jan,Jul,Jun,length,ln,logical,lower,Mar,max,May,min,mod,"
            "months,not,Nov,Oct,on,on_event,or,real,repeat,reset,round,Sep,set,sin,start,step,str,"
            "string,subroutine,sum,text,to,true,upper,volatile,while,years");
  struct Looks {
    TtkTokenKind kind;
    const char* name;
    bool bold, italic, coloured;
    std::uint32_t rgb;
  };
  // tkUnknown is expected to share the "Identifier" attribute, and the colour is compared only for
  // kinds that have one.
  const Looks looks[] = {
      {tkComment, "Comment", false, true, true, 0xFF0000},
      {tkEventParam, "EventParam", false, false, true, 0x008000},
      {tkFloat, "Float", false, false, true, 0x0000FF},
      {tkIdentifier, "Identifier", false, false, false, 0},
      {tkUnknown, "Identifier", false, false, false, 0},
      {tkKey, "ReservedWord", true, false, true, 0x000080},
      {tkMonths, "Months", false, false, true, 0x0000FF},
      {tkNumbers, "Numbers", false, false, true, 0x0000FF},
      {tkOperators, "Operators", true, false, true, 0x800000},
      {tkSeparator, "Separator", false, false, false, 0},
      {tkSpace, "Space", false, false, false, 0},
      {tkString, "String", false, false, true, 0xFF00FF},
  };
  for (const Looks& l : looks) {
    const TSynAttribute& a = TSynScanner::attribute(TSynScanner::attributeIndexOf(l.kind));
    EXPECT_EQ(a.name, l.name);
    EXPECT_EQ(a.bold, l.bold) << l.name;
    EXPECT_EQ(a.italic, l.italic) << l.name;
    EXPECT_EQ(a.hasColour, l.coloured) << l.name;
    if (l.coloured) {
      EXPECT_EQ(a.rgb, l.rgb) << l.name;
    }
  }
  // tkNull is the one kind with no attribute, so its index is -1.
  EXPECT_EQ(TSynScanner::attribute(4).friendlyName, "Reserved Word");
  EXPECT_EQ(TSynScanner::attributeIndexOf(tkNull), -1);
}

}  // namespace
}  // namespace vdn
