/*
 * Pins the printf-style formatters formatInteger, formatReal and formatText, which take a
 * conversion spec with or without its leading '%'. It also covers the refusal of malformed specs
 * through EFormatError and the locale-free formatGeneral. Width and precision are held to two
 * digits, which keeps every output bounded in length. The last test switches the C locale to one
 * with a decimal comma and checks that nothing changes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "core/textformat.h"

using namespace vdn;

// Flags follow printf. A precision on an integer switches off '0' padding, and ".0d" of 0 prints
// nothing. 'u' reads -1 as the 64-bit unsigned maximum, and LLONG_MIN prints without overflow.
TEST(TextFormatTest, Integers) {
  struct Case {
    const char* spec;
    long long value;
    const char* text;
  } cases[] = {
      {"d", 42, "42"},
      {"%d", 42, "42"},
      {"5d", 42, "   42"},
      {"-5d", 42, "42   "},
      {"05d", 42, "00042"},
      {"05d", -42, "-0042"},
      {"-05d", -4, "-4   "},
      {"+d", 42, "+42"},
      {" d", 42, " 42"},
      {"+d", -42, "-42"},
      {".3d", 7, "007"},
      {"8.3d", 5, "     005"},
      {"08.3d", 5, "     005"},  // a precision turns the zero padding off
      {".0d", 0, ""},
      {"x", 255, "ff"},
      {"#x", 255, "0xff"},
      {"#x", 0, "0"},
      {"u", -1, "18446744073709551615"},
      {"d", LLONG_MIN, "-9223372036854775808"},
      {"99d", 1, nullptr},  // 98 blanks and "1"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    // A row with a null text has its expected text built at run time, checked after the loop.
    if (c.text) {
      EXPECT_EQ(formatInteger(c.spec, c.value), c.text);
    }
  }
  EXPECT_EQ(formatInteger("99d", 1), std::string(98, ' ') + "1");
}

// 'n' groups thousands with commas, unlike printf's %n, and keeps the precision rules of 'f'.
// Infinity and NaN print in lower case, and the '0' flag does not zero-pad them: "05f" of -inf
// pads with a blank.
TEST(TextFormatTest, Reals) {
  struct Case {
    const char* spec;
    double value;
    const char* text;
  } cases[] = {
      {"f", 2.5, "2.500000"},
      {"7.2f", 2.5, "   2.50"},
      {".0f", 2.5, "2"},
      {"#.0f", 3.0, "3."},
      {"+.1f", 3.0, "+3.0"},
      {"010.2f", -3.14159, "-000003.14"},
      {"-8.1f", 1.25, "1.2     "},
      {"e", 12345.678, "1.234568e+04"},
      {".2e", 0.000123, "1.23e-04"},
      {"g", 0.0001, "0.0001"},
      {"g", 0.00001, "1e-05"},
      {"g", 123456789.0, "1.23457e+08"},
      {"g", 100.0, "100"},
      {"g", 0.0, "0"},
      {"#g", 1.0, "1.00000"},
      {".3g", 2.0 / 3.0, "0.667"},
      {"n", 1234567.891, "1,234,567.891000"},
      {".2n", 1234.5, "1,234.50"},
      {".0n", -999.0, "-999"},
      {"f", -0.0, "-0.000000"},
      {"5f", std::numeric_limits<double>::infinity(), "  inf"},
      {"05f", -std::numeric_limits<double>::infinity(), " -inf"},
      {"f", std::nan(""), "nan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    EXPECT_EQ(formatReal(c.spec, c.value), c.text);
  }
  // Long but bounded: the largest double in fixed notation with 99 decimals.
  std::string big = formatReal("99.99f", std::numeric_limits<double>::max());
  // The expected size is 309 integer digits, then the point, then 99 decimals.
  EXPECT_EQ(big.size(), 309u + 1 + 99);
}

// A precision cuts by characters and a width pads by characters, so a two-byte character counts
// once in both.
TEST(TextFormatTest, Texts) {
  EXPECT_EQ(formatText("s", "abc"), "abc");
  EXPECT_EQ(formatText("5s", "abc"), "  abc");
  EXPECT_EQ(formatText("-5s", "abc"), "abc  ");
  EXPECT_EQ(formatText(".2s", "abc"), "ab");
  EXPECT_EQ(formatText(".1s",
                       "\xC3\xA9"
                       "a"),
            "\xC3\xA9");                                  // never cuts a character
  EXPECT_EQ(formatText("3s", "\xC3\xA9"), "  \xC3\xA9");  // width counts characters
}

// Refused integer specs include length modifiers, '*', widths or precisions above 99, repeated
// dots, upper-case conversions, an empty spec and 'n'. formatReal also refuses 'F', 'Lf', a
// negative precision and integer conversions.
TEST(TextFormatTest, RefusedPatterns) {
  const char* integerRefused[] = {"n",      "s",      "f",   "",   "%",    "5",
                                  "d5",     "ld",     "hhn", "*d", "100d", "999999999d",
                                  "5.100d", "5.2.3d", "%%d", "D",  "%n"};
  for (const char* spec : integerRefused) {
    SCOPED_TRACE(spec);
    EXPECT_THROW(formatInteger(spec, 1), EFormatError);
  }
  const char* realRefused[] = {"d", "x", "s", "5.2.3f", "7.-1f", "7.100f", "F", "Lf"};
  for (const char* spec : realRefused) {
    SCOPED_TRACE(spec);
    EXPECT_THROW(formatReal(spec, 1.0), EFormatError);
  }
  EXPECT_THROW(formatText("d", "x"), EFormatError);
  EXPECT_THROW(formatText("n", "x"), EFormatError);

  try {
    formatInteger("999999999d", 1);
    FAIL();
  } catch (const EFormatError& e) {
    // The message repeats the spec with one '%' in front. A spec that already starts with '%' gets
    // no second one, as the "%%n" case shows.
    EXPECT_STREQ(e.what(), "invalid format \"%999999999d\"");
  }
  try {
    formatReal("%%n", 1);
    FAIL();
  } catch (const EFormatError& e) {
    EXPECT_STREQ(e.what(), "invalid format \"%%n\"");
  }
  EXPECT_EQ(invalidFormatMessage("7.-1f"), "invalid format \"%7.-1f\"");
}

TEST(TextFormatTest, GeneralNumberFormat) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {2.5, "2.5"},
      {100, "100"},
      {0.001, "0.001"},
      {1e-7, "1E-7"},
      {1.5e20, "1.5E20"},
      {-3, "-3"},
      {0, "0"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {1e15, "1E15"},
      {999999999999999.0, "999999999999999"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {123456.789, "123456.789"},
      {-1.25e-10, "-1.25E-10"},
      {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatGeneral(c.value), c.text);
  }
  EXPECT_EQ(formatGeneral(std::nan("")), "NAN");
}

TEST(TextFormatTest, IndependentOfTheLocale) {
  // A locale with a decimal comma, where the machine has one; the texts stay the same.
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
  // setlocale's returned name may be overwritten by the next call, so it is copied before
  // switching and restored at the end.
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  // The first locale the machine accepts is kept. If none is, the checks still run under the old
  // locale and pass trivially.
  for (const char* n : names)
    if (std::setlocale(LC_ALL, n)) break;
  EXPECT_EQ(formatReal("7.2f", 2.5), "   2.50");
  EXPECT_EQ(formatReal(".1n", 1234.5), "1,234.5");
  EXPECT_EQ(formatGeneral(2.5), "2.5");
  std::setlocale(LC_ALL, saved.c_str());
}
