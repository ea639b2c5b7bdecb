/*
 * Tests the cell arrays that reports read from. TDoubleObject keeps numbers and TStringObject
 * keeps texts; both are filled with setValue and read back with asDouble, asString, asBoolStr and
 * isMissing. The tests fix four things: how a missing cell converts in each direction, how a
 * decimal-places argument picks fixed or exponent form, how numberText and locale-free parsing
 * behave, and how setLength, the buffer and fillDataFromBuffer shape an array. Every array is
 * sized with setLength before any value is set in it.
 */
#include "reports/arraycontainer.h"

#include <gtest/gtest.h>

#include <clocale>

#include "reports/defs.h"

namespace vdn {
namespace {

TEST(ArrayContainer, MissingTravelsBetweenNumbersAndTexts) {
  TDoubleObject d;
  d.setLength(2, 1);
  // Text that does not parse as a number is stored as missing, and a missing number cell reads
  // back as the missing number and its text, never as "n/a".
  d.setValue(1, 0, std::string("n/a"));
  EXPECT_EQ(d.asDouble(1, 0), -3.33333E33);
  EXPECT_TRUE(d.isMissing(1, 0));
  EXPECT_EQ(d.asString(1, 0), "-3.33333E33");
  d.setValue(1, 0, std::string("12abc"));  // not a number: missing
  EXPECT_TRUE(d.isMissing(1, 0));

  TStringObject s;
  s.setLength(2, 1);
  // A text cell goes the other way: the missing value reads as "n/a" while asDouble still gives
  // the missing number.
  s.setValue(1, 0, MISSING_VALUE);
  EXPECT_EQ(s.asString(1, 0), "n/a");
  EXPECT_EQ(s.asDouble(1, 0), -3.33333E33);
  EXPECT_TRUE(s.isMissing(1, 0));
  // The reader stores the missing value's own text; it reads back as "n/a".
  s.setValue(1, 0, std::string("-3.33333E33"));
  EXPECT_EQ(s.asString(1, 0), "n/a");
  EXPECT_TRUE(s.isMissing(1, 0));
  // The buffer keeps the missing value's number text and does not turn it into "n/a".
  s.setBufferLength(1, 1);
  s.setBufValue(0, 0, MISSING_VALUE);
  EXPECT_EQ(s.bufString(0, 0), "-3.33333E33");
}

TEST(ArrayContainer, DecimalPlaces) {
  struct Case {
    double v;
    int places;
    const char* text;
  } cases[] = {
      {3.14159, 2, "3.14"},        {3.14159, 0, "3"}, {3.14159, -2, "3.1E+000"},
      {12345.6, -3, "1.23E+004"},  {0.25, 1, "0.2"},  {-0.001, 2, "0.00"},
      {1234567.5, 1, "1234567.5"}, {0.5, 3, "0.500"}, {3.14159, -11, "3.14159"},
      {-2.5e-7, -2, "-2.5E-007"},
  };
  // Both cell kinds must format alike. Positive places give fixed digits (3.14159 at 2 gives
  // 3.14), 0 gives a whole number, and -n gives n significant digits with a three-digit exponent.
  // An exact half rounds to even (0.25 gives 0.2), -0.001 loses its sign, and -11 falls back to
  // the general text.
  for (const Case& c : cases) {
    TDoubleObject d;
    d.setLength(1, 1);
    d.setValue(0, 0, c.v);
    EXPECT_EQ(d.asString(0, 0, c.places), c.text) << c.v << " " << c.places;
    TStringObject s;
    s.setLength(1, 1);
    s.setValue(0, 0, c.v);
    EXPECT_EQ(s.asString(0, 0, c.places), c.text) << c.v << " " << c.places;
  }
  TDoubleObject d;
  d.setLength(1, 1);
  // A missing number ignores places; in a text cell "n/a" stays at any places.
  d.setValue(0, 0, MISSING_VALUE);
  EXPECT_EQ(d.asString(0, 0, 2), "-3.33333E33");
  TStringObject s;
  s.setLength(1, 1);
  s.setValue(0, 0, std::string("n/a"));
  EXPECT_EQ(s.asString(0, 0, 2), "n/a");
  EXPECT_EQ(s.asString(0, 0, -3), "n/a");
}

TEST(ArrayContainer, BooleanTexts) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0.4, "False"}, {0.6, "True"}, {0.5, "False"}, {1.5, "True"},
               {-1, "True"},   {0, "False"},  {2.5, "True"},  {MISSING_VALUE, "n/a"}};
  // 0.5 reads False while 0.6 and -1 read True, so the value's sign does not decide the result.
  for (const Case& c : cases) {
    TDoubleObject d;
    d.setLength(1, 1);
    d.setValue(0, 0, c.v);
    EXPECT_EQ(d.asBoolStr(0, 0), c.text) << c.v;
  }
  // In a text cell only text that parses as a number gets a truth value; a word such as "yes"
  // reads "n/a".
  TStringObject s;
  s.setLength(1, 2);
  s.setValue(0, 0, std::string("yes"));
  s.setValue(0, 1, std::string("1"));
  EXPECT_EQ(s.asBoolStr(0, 0), "n/a");
  EXPECT_EQ(s.asBoolStr(0, 1), "True");
}

TEST(ArrayContainer, GeneralNumberFormat) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{2, "2"},
               {0.1, "0.1"},
               {1.5e20, "1.5E20"},
               {1e-7, "1E-7"},
               {-3.33333E33, "-3.33333E33"},
               {123456789012345.0, "123456789012345"},
               {0.3333333333333333, "0.333333333333333"},
               {-0.0001, "-0.0001"}};
  // numberText writes at most 15 significant digits (a third gives fifteen threes) and drops
  // trailing zeros and the exponent's plus sign and padding, so 1.5e20 gives 1.5E20.
  for (const Case& c : cases) EXPECT_EQ(numberText(c.v), c.text) << c.v;
}

TEST(ArrayContainer, NumbersIgnoreTheLocale) {
  // A locale with a decimal comma, when the machine has one; "." must stay either way.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // setlocale may return null; "C" then keeps the restore at the end valid.
  const std::string saved = old ? old : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  TDoubleObject d;
  d.setLength(1, 1);
  d.setValue(0, 0, std::string("2.75"));
  EXPECT_EQ(d.asDouble(0, 0), 2.75);
  EXPECT_EQ(d.asString(0, 0, 1), "2.8");
  // Even under a comma locale, a comma is not read as a decimal point.
  d.setValue(0, 0, std::string("2,75"));
  EXPECT_TRUE(d.isMissing(0, 0));
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ArrayContainer, ShapeAndSizes) {
  TDoubleObject d;
  EXPECT_EQ(d.y(), 0u);  // no columns
  // A negative size leaves the array empty rather than failing.
  d.setLength(-3, 5);
  EXPECT_EQ(d.x(), 0u);
  EXPECT_EQ(d.y(), 0u);
  d.setLength(2, 3);
  d.setValue(1, 2, 7.0);
  d.setLength(3, 4);  // cells that stay keep their values, new ones are 0
  EXPECT_EQ(d.asDouble(1, 2), 7.0);
  EXPECT_EQ(d.asDouble(2, 3), 0.0);
  EXPECT_TRUE(d.isMissing(5, 0));  // a column that has no rows

  // More rows than 16-bit indices could address.
  TDoubleObject big;
  big.setLength(2, 70000);
  big.setValue(1, 69999, 42.0);
  EXPECT_EQ(big.y(), 70000u);
  EXPECT_EQ(big.asDouble(1, 69999), 42.0);

  // fillDataFromBuffer replaces the cells with the buffer's, so the row count drops from 70000 to
  // 1.
  big.setBufferLength(2, 1);
  big.setBufValue(0, 0, 9.0);
  big.fillDataFromBuffer();
  EXPECT_EQ(big.y(), 1u);
  EXPECT_EQ(big.asDouble(0, 0), 9.0);
}

}  // namespace
}  // namespace vdn
