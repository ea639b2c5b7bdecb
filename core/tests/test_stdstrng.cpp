/*
 * Exercises the text helpers of stdstrng. These are ASCII-only case changes, blank trimming,
 * case-free comparison, padded number texts, degree-minute texts, a front-consuming tokenizer,
 * token-to-number and token-to-date conversions, XML escaping and yes/no texts. The token
 * functions take the string by reference and remove what they read. Each case therefore checks
 * both the returned value and the rest left behind, and a failed conversion must leave the string
 * as it was. Case folding and trimming touch only ASCII bytes, so multi-byte sequences pass
 * through unchanged.
 */
#include "core/stdstrng.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vdn {
namespace {

TEST(StdStrng, UpperAndStrip) {
  std::string s = "abc xyz-\xC3\xA9 \xC3\x89 09{}";
  makeUpper(s);
  EXPECT_EQ(s, "ABC XYZ-\xC3\xA9 \xC3\x89 09{}");  // only ASCII letters change

  const struct {
    const char* in;
    const char* out;
  } strips[] = {{" \t\r\n a b \n", "a b"}, {"", ""}, {" \t ", ""}, {"x", "x"}, {"\va\v", "\va\v"}};
  // Trimming removes space, tab, CR and LF at both ends but not vertical tab, so the last row is
  // left whole. Empty and all-blank inputs give an empty string.
  for (const auto& c : strips) {
    std::string t = c.in;
    stripBlanks(t);
    EXPECT_EQ(t, c.out);
  }
}

TEST(StdStrng, CaseAndBlankCopies) {
  EXPECT_EQ(asciiLowerCase("AbC-\xC3\x89Z"), "abc-\xC3\x89z");  // the bytes of É stay as they are
  EXPECT_EQ(asciiUpperCase("aBc-\xC3\xA9z"), "ABC-\xC3\xA9Z");
  EXPECT_EQ(blanksTrimmed(" \t\r\n a b \n"), "a b");
  EXPECT_EQ(blanksTrimmed("\va\v"), "\va\v");
  EXPECT_EQ(blanksTrimmed(" \t "), "");
  const std::string text = "  x y\r\n";
  // The view points into text, two bytes in, so text must outlive it. A temporary argument would
  // leave the view dangling.
  const std::string_view view = blanksTrimmedView(text);
  EXPECT_EQ(view, "x y");
  EXPECT_EQ(view.data(), text.data() + 2);  // a view into the text, not a copy
  // An empty b counts as a prefix of and contained in any a, including an empty one. "N F" is
  // found inside "Rain Fall" only by the contains check, since it is neither equal nor at the
  // start.
  const struct {
    const char* a;
    const char* b;
    bool same, starts, contains;
  } cases[] = {
      {"Weather.MET", "weather.met", true, true, true},
      {"weather.met", "WEATHER", false, true, true},
      {"weather", "weather.met", false, false, false},
      {"Rain Fall", "N F", false, false, true},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\xA9", false, false, false},  // no folding beyond ASCII
      {"", "", true, true, true},
      {"abcXY", "xy", false, false, true},  // at the very end
      {"abc", "", false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sameTextIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(startsWithIgnoringCase(c.a, c.b), c.starts) << c.a << " / " << c.b;
    EXPECT_EQ(containsIgnoringCase(c.a, c.b), c.contains) << c.a << " / " << c.b;
  }
}

// The block-wise comparison agrees with folding every byte, for texts of every length around
// the block size and with the difference or the case change at every place.
TEST(StdStrng, CaseFreeComparisonMatchesBytewiseFolding) {
  // Reference folding lowers only 'A'..'Z' by adding 32. Every other byte is left as is, including
  // '@' and '[', whose codes differ from 'a' and '{' only in that same bit.
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  // The byte-by-byte reference that the block-wise sameTextIgnoringCase must agree with. Different
  // lengths are never equal.
  const auto reference = [&](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (fold(a[i]) != fold(b[i])) return false;
    return true;
  };
  // The base mixes letters, punctuation one case bit away from letters, and non-ASCII bytes. Its
  // prefixes of every length cross the comparison's block boundaries.
  const std::string base = "clock.Time:startDay_Rain@[x]{z}\x60\xC3\x89";
  int checked = 0;
  for (std::size_t len = 0; len <= base.size(); ++len) {
    const std::string a = base.substr(0, len);
    // Every position of every prefix gets every replacement byte. The change goes both into an
    // otherwise equal copy and into an all-upper text compared with the all-lower one.
    for (std::size_t at = 0; at < len; ++at) {
      // '@'/'`', '['/'{' differ from a letter pair by the case bit alone: they must not match.
      for (const char c : {'A', 'a', 'Z', 'z', '@', '`', '[', '{', '0', '\xC3', '\xE3'}) {
        std::string b = a;
        b[at] = c;
        EXPECT_EQ(sameTextIgnoringCase(a, b), reference(a, b)) << a << " / " << b;
        std::string upper = a, lower = a;
        for (char& ch : upper) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 32) : ch;
        for (char& ch : lower) ch = fold(ch);
        upper[at] = c;
        EXPECT_EQ(sameTextIgnoringCase(upper, lower), reference(upper, lower)) << upper;
        ++checked;
      }
    }
    EXPECT_TRUE(sameTextIgnoringCase(a, a));
    // One extra byte must make texts unequal, so the comparison cannot stop at the shorter length.
    EXPECT_FALSE(sameTextIgnoringCase(a, a + "x"));
  }
  // Guards against the loops running far fewer cases than intended, which would make the checks
  // above pass vacuously.
  EXPECT_GT(checked, 300);
}

// A positive width pads on the left and a negative one on the right. A width smaller than the text
// never truncates: 12345 in width 2 stays 12345.
TEST(StdStrng, NumbersWithWidth) {
  const struct {
    int value, width;
    const char* text;
  } ints[] = {
      {42, 5, "   42"}, {42, 0, "42"}, {12345, 2, "12345"}, {-7, 4, "  -7"}, {-7, -4, "-7  "}};
  for (const auto& c : ints)
    EXPECT_EQ(intToStrWidth(c.value, static_cast<std::int16_t>(c.width)), c.text);

  // Halves round to even: 2.5 with 0 decimals gives "2", and the exact 0.125 with 2 decimals gives
  // "0.12". A negative width pads on the right, and negative decimals act as 0, so 7 gives "7".
  const struct {
    double value;
    int width, decimals;
    const char* text;
  } reals[] = {{3.14159, 8, 2, "    3.14"},
               {3.14159, 0, 3, "3.142"},
               {-0.5, 6, 1, "  -0.5"},
               {2.5, 0, 0, "2"},
               {1e6, 3, 1, "1000000.0"},
               {0.125, -7, 2, "0.12   "},
               {7, 0, -2, "7"}};
  for (const auto& c : reals)
    EXPECT_EQ(realToStrFixed(c.value, static_cast<std::int16_t>(c.width),
                             static_cast<std::int16_t>(c.decimals)),
              c.text);
}

// Negative latitudes are S and negative longitudes W, and the sign is dropped from the degrees.
// Minutes are rounded and carried: 149.9999 is 149 degrees 59.994 minutes, which rounds to 60 and
// becomes 150 degrees 00. -149.1 gives 0.1 * 60 = 6 minutes, written with two digits. NaN is
// written as zero east.
TEST(StdStrng, DegreesAndMinutes) {
  const struct {
    bool latitude;
    double x;
    const char* text;
  } cases[] = {
      {true, -35.5,
       "35\xC2\xB0"
       "30'S"},
      {false, 0,
       "0\xC2\xB0"
       "00'E"},
      {true, 12.25,
       "12\xC2\xB0"
       "15'N"},
      {false, -149.1,
       "149\xC2\xB0"
       "06'W"},
      {false, 149.9999,
       "150\xC2\xB0"
       "00'E"},  // never 60 minutes
      {true, -0.9999,
       "1\xC2\xB0"
       "00'S"},
      {false, NAN,
       "0\xC2\xB0"
       "00'E"},
      // Halves go to the even minute: 22.5' and 37.5'.
      {true, 10.375,
       "10\xC2\xB0"
       "22'N"},
      {true, 10.625,
       "10\xC2\xB0"
       "38'N"},
  };
  for (const auto& c : cases) EXPECT_EQ(degMinToText(c.latitude, c.x), c.text) << c.x;
}

// readToken skips leading blanks and returns one token, upper-cased unless keepCase. A word runs
// over letters, digits and '.', so "1.5" stays whole, and it also keeps non-ASCII bytes. A quoted
// text comes without its quotes, even when the closing quote is missing. ">=" and "/=" are single
// tokens but "<>" is not: '<' comes back and '>' stays behind.
TEST(StdStrng, ReadToken) {
  const struct {
    const char* in;
    bool keepCase;
    const char* token;
    const char* rest;
  } cases[] = {
      {"  >=5", false, ">=", "5"},
      {"a+b", false, "A", "+b"},
      {"\"x y\" z", false, "X Y", " z"},
      {"\"abc", false, "ABC", ""},
      {"1.5,2", false, "1.5", ",2"},
      {"/=x", false, "/=", "x"},
      {"<>", false, "<", ">"},
      {"=5", false, "=", "5"},
      {"abc def", true, "abc", " def"},
      {"\"Mixed\" x", true, "Mixed", " x"},
      {"", false, "", ""},
      {" \t\r\n", false, "", ""},
      {"x\\y", false, "X", "\\y"},
      {"\xC3\xA9t\xC3\xA9 x", true, "\xC3\xA9t\xC3\xA9", " x"},
      {"a(b)", false, "A", "(b)"},
      {"~", false, "~", ""},
  };
  // Every case starts from its own copy of the input, because readToken shortens the string it is
  // given.
  for (const auto& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(readToken(s, c.keepCase), c.token) << c.in;
    EXPECT_EQ(s, c.rest) << c.in;
  }
}

// Only a whole token matching the expected text case-free is consumed; blanks around the expected
// text do not count. "T" does not match the token "to", and ">" does not match the operator ">=".
// On a miss the string is left exactly as it was.
TEST(StdStrng, MatchToken) {
  std::string s = " to rest";
  EXPECT_FALSE(matchToken(s, "T"));
  EXPECT_EQ(s, " to rest");
  EXPECT_TRUE(matchToken(s, " TO "));
  EXPECT_EQ(s, " rest");
  std::string op = ">= 3";
  EXPECT_FALSE(matchToken(op, ">"));
  EXPECT_TRUE(matchToken(op, ">="));
  EXPECT_EQ(op, " 3");
}

// The result is an int16: 32767 and -32768 are accepted, and one beyond either is refused. A minus
// may be separated from the digits by blanks, but a leading plus is refused. Leading zeros read as
// decimal. A decimal point makes the token a refusal, not a truncated integer.
TEST(StdStrng, TokenToInt) {
  const struct {
    const char* in;
    bool ok;
    int value;
    const char* rest;
  } cases[] = {
      {"- 7 x", true, -7, " x"},
      {"abc", false, 0, "abc"},
      {"42", true, 42, ""},
      {"32767", true, 32767, ""},
      {"-32768", true, -32768, ""},
      {"32768 x", false, 0, "32768 x"},
      {"-32769", false, 0, "-32769"},
      {"1.5", false, 0, "1.5"},
      {"", false, 0, ""},
      {"-", false, 0, "-"},
      {"+5", false, 0, "+5"},
      {"007,", true, 7, ","},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    // n is only compared on success; a failed conversion may leave it in any state.
    std::int16_t n = 0;
    EXPECT_EQ(tokenToInt(s, n), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(n, c.value) << c.in;
    }
    EXPECT_EQ(s, c.rest) << c.in;
  }
}

// An exponent needs digits after E and its sign. INF, NAN, a value beyond the float range such as
// 1E50, and a second decimal point are all refused, each leaving the text untouched. A leading '.'
// and a blank after the minus are accepted.
TEST(StdStrng, TokenToReal) {
  const struct {
    const char* in;
    bool ok;
    float value;
    const char* rest;
  } cases[] = {
      {"1.5E+3 x", true, 1500.0f, " x"},
      {"1.5e3", true, 1500.0f, ""},
      {"1.5E-3", true, 0.0015f, ""},
      {"-2.5", true, -2.5f, ""},
      {"- 2.5,", true, -2.5f, ","},
      {"7", true, 7.0f, ""},
      {".5", true, 0.5f, ""},
      {"1.5E", false, 0, "1.5E"},
      {"1.5E+", false, 0, "1.5E+"},
      {"abc", false, 0, "abc"},
      {"INF", false, 0, "INF"},
      {"NAN", false, 0, "NAN"},
      {"1E50", false, 0, "1E50"},
      {"1.2.3", false, 0, "1.2.3"},
      {"", false, 0, ""},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    float x = 0;
    EXPECT_EQ(tokenToReal(s, x), c.ok) << c.in;
    if (c.ok) {
      EXPECT_FLOAT_EQ(x, c.value) << c.in;
    }
    EXPECT_EQ(s, c.rest) << c.in;
  }
}

// Day, month and optional year may be separated by '/', '-' or blanks. The month is a number or a
// three-letter name in any case. A missing year packs as 0, and a year below 1 is left unread. A
// two-digit year becomes 19xx: 04 gives 1904 and 99 gives 1999. Days are checked against the month
// with leap years, so 29 Feb with no year passes but 29/2/1900 fails. Separators are required, and
// a month name followed by more letters is refused.
TEST(StdStrng, TokenToDate) {
  const struct {
    const char* in;
    bool ok;
    TPackedDate date;
    const char* rest;
  } cases[] = {
      {"5/3/2004", true, packDate(5, 3, 2004), ""},
      {"5-3-04 x", true, packDate(5, 3, 1904), " x"},
      {"5 MAR 2004", true, packDate(5, 3, 2004), ""},
      {"5 mar", true, packDate(5, 3, 0), ""},
      {"31/12", true, packDate(31, 12, 0), ""},
      {"29 FEB", true, packDate(29, 2, 0), ""},
      {"29 feb 0 x", true, packDate(29, 2, 0), " 0 x"},  // a year below 1 is not read
      {"1-jan sow", true, packDate(1, 1, 0), " sow"},
      {"1/JAN", true, packDate(1, 1, 0), ""},
      {"5-MAR-2004", true, packDate(5, 3, 2004), ""},
      {"29-Feb-2000 x", true, packDate(29, 2, 2000), " x"},
      {"15 / dec / 99", true, packDate(15, 12, 1999), ""},
      // A text that is no date stays as it was.
      {"5/13/2004", false, 0, "5/13/2004"},
      {"29/2/1900", false, 0, "29/2/1900"},
      {"32/1/2004", false, 0, "32/1/2004"},
      {"31-apr sow", false, 0, "31-apr sow"},
      {"1-janx", false, 0, "1-janx"},
      {"7/", false, 0, "7/"},
      {"5MAR2004", false, 0, "5MAR2004"},
      {"x", false, 0, "x"},
  };
  for (const auto& c : cases) {
    std::string s = c.in;
    // d starts at -1, a value no date packs to in these cases, so a success that left it unwritten
    // would not match the expected date.
    TPackedDate d = -1;
    EXPECT_EQ(tokenToDate(s, d), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(d, c.date) << c.in;
    }
    EXPECT_EQ(s, c.rest) << c.in;
  }
}

// With an empty set, '<', '&' and certain code points such as U+20AC and U+00BA become references,
// while U+00E9 passes through. With a non-empty set, unlisted '<' and U+00BA pass through, yet
// U+20AC is still referenced when only '&' is listed. Invalid UTF-8, including a sequence cut off
// at the end, becomes &#65533;.
TEST(StdStrng, EscapeXMLText) {
  const struct {
    const char* text;
    std::u32string_view chars;
    const char* out;
  } cases[] = {
      {"a<b & c", U"", "a&lt;b &amp; c"},
      {"say \"hi\" 'x'", U"", "say \"hi\" 'x'"},
      {"say \"hi\" 'x'", U"\"'", "say &quot;hi&quot; &apos;x&apos;"},
      {"a<b", U"\"", "a<b"},
      {"\xE2\x82\xAC", U"", "&#8364;"},  // U+20AC
      {"\xE2\x82\xAC", U"&", "&#8364;"},
      {"\xF0\x9F\x8C\xBE", U"", "&#127806;"},  // beyond the BMP
      {"n\xC2\xBA"
       "5",
       U"", "n&#186;5"},  // U+00BA
      {"n\xC2\xBA"
       "5",
       U"<",
       "n\xC2\xBA"
       "5"},
      {"\xC3\xA9\xE2\x82\xAB", U"", "\xC3\xA9\xE2\x82\xAB"},  // U+00E9, U+20AB pass through
      {"bad\xFF"
       "x\xC3",
       U"", "bad&#65533;x&#65533;"},
      {"", U"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeXMLText(c.text, c.chars), c.out) << c.text;
}

// The texts are fixed with their capitals, as callers may compare them directly.
TEST(StdStrng, BooleanTexts) {
  EXPECT_EQ(yesNoText(true), "Yes");
  EXPECT_EQ(yesNoText(false), "No");
  EXPECT_EQ(leftRightText(true), "Right");
  EXPECT_EQ(leftRightText(false), "Left");
}

}  // namespace
}  // namespace vdn
