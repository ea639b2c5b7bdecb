/*
 * Covers parsing and formatting of dates. parseDateText reads text in a part order
 * (day-month-year, month-day-year, year-month-day, or a fixed character mask) for a date type that
 * says which parts are wanted, returning a packed date or NO_DATE. dateEditText writes a packed
 * date back as text, and the last test checks that this text parses to the same date. Parts a type
 * leaves out are packed as zero.
 */
#include "core/getdate.h"

#include <gtest/gtest.h>

#include <string>

namespace vdn {
namespace {

struct ParseCase {
  const char* text;
  TDateStyle style;
  TDateType type;
  const char* mask;
  TPackedDate expected;
};

// Years of one or two digits land in the 1900s ("04" is 1904, "0" is 1900), and 32767 is the
// largest year accepted. Leap days follow the full rule: 2000 has one, while 1900 and 2001 do not.
// A type without a year still allows 29 Feb, and out-of-range style or type values give NO_DATE.
TEST(GetDate, ParseDateText) {
  // In fixed masks, letters match in either case and MMM takes a month name. Spaces may pad a
  // field, but a sign may not. A mask must hold every part even when the type wants fewer, and
  // multi-byte separators must match byte for byte.
  const ParseCase cases[] = {
      {"5/3/04", dsDMY, dtDMY, "", packDate(5, 3, 1904)},
      {" 5 mar 2004 ", dsDMY, dtDMY, "", packDate(5, 3, 2004)},
      {"\t5/3/2004\r\n", dsDMY, dtDMY, "", packDate(5, 3, 2004)},
      {"5 September 2004", dsDMY, dtDMY, "", packDate(5, 9, 2004)},
      {"5.3.0", dsDMY, dtDMY, "", packDate(5, 3, 1900)},
      {"31/4/2004", dsDMY, dtDMY, "", NO_DATE},
      {"29/2/2000", dsDMY, dtDMY, "", packDate(29, 2, 2000)},
      {"29/2/2001", dsDMY, dtDMY, "", NO_DATE},
      {"29/2/1900", dsDMY, dtDMY, "", NO_DATE},
      {"", dsDMY, dtDMY, "", NO_DATE},
      {"   ", dsDMY, dtDMY, "", NO_DATE},
      {"5 ju 2004", dsDMY, dtDMY, "", NO_DATE},
      {"5/3", dsDMY, dtDMY, "", NO_DATE},
      {"5/13/2004", dsDMY, dtDMY, "", NO_DATE},
      {"32/1/2004", dsDMY, dtDMY, "", NO_DATE},
      {"0/1/2004", dsDMY, dtDMY, "", NO_DATE},
      // Digits too many for a part fail instead of wrapping into a small number.
      {"65539/3/2004", dsDMY, dtDMY, "", NO_DATE},
      {"5/65539/2004", dsDMY, dtDMY, "", NO_DATE},
      {"5/3/32767", dsDMY, dtDMY, "", packDate(5, 3, 32767)},
      {"5/3/32768", dsDMY, dtDMY, "", NO_DATE},
      {"5/3/99999999999999999999", dsDMY, dtDMY, "", NO_DATE},
      // Bytes of other characters separate the parts like any punctuation.
      {"5\xC2\xB7"
       "3\xC2\xB7"
       "2004",
       dsDMY, dtDMY, "", packDate(5, 3, 2004)},
      {"5/3/2004", dsDMY, dtDM, "", packDate(5, 3, 0)},
      {"29 Feb", dsDMY, dtDM, "", packDate(29, 2, 0)},
      {"30 Feb", dsDMY, dtDM, "", NO_DATE},
      {"Mar 2004", dsDMY, dtMY, "", packDate(0, 3, 2004)},
      {"3/2004", dsDMY, dtMY, "", packDate(0, 3, 2004)},
      {"Mar", dsDMY, dtMY, "", NO_DATE},
      {"march", dsDMY, dtM, "", packDate(0, 3, 0)},
      {"2004", dsDMY, dtY, "", packDate(0, 0, 2004)},
      {"04", dsDMY, dtY, "", packDate(0, 0, 1904)},
      {"Sept 5 2004", dsMDY, dtDMY, "", packDate(5, 9, 2004)},
      {"3/5/2004", dsMDY, dtDMY, "", packDate(5, 3, 2004)},
      {"Dec 25", dsMDY, dtDM, "", packDate(25, 12, 0)},
      {"2004-03-05", dsYMD, dtDMY, "", packDate(5, 3, 2004)},
      {"2004 Mar 5", dsYMD, dtDMY, "", packDate(5, 3, 2004)},
      {"2004 Mar", dsYMD, dtMY, "", packDate(0, 3, 2004)},
      {"5/3/2004", static_cast<TDateStyle>(7), dtDMY, "", NO_DATE},
      {"5/3/2004", dsDMY, static_cast<TDateType>(9), "", NO_DATE},
      // Fixed positions.
      {"05032004", dsFixed, dtDMY, "DDMMYYYY", packDate(5, 3, 2004)},
      {"0503204", dsFixed, dtDMY, "DDMMYYYY", NO_DATE},
      {"05/03/04", dsFixed, dtDMY, "DD/MM/YY", packDate(5, 3, 1904)},
      {"05-mar-2004", dsFixed, dtDMY, "DD-MMM-YYYY", packDate(5, 3, 2004)},
      {"05-xyz-2004", dsFixed, dtDMY, "DD-MMM-YYYY", NO_DATE},
      {"05032004", dsFixed, dtDMY, "ddmmyyyy", packDate(5, 3, 2004)},
      {" 5 32004", dsFixed, dtDMY, "DDMMYYYY", packDate(5, 3, 2004)},
      {"05132004", dsFixed, dtDMY, "DDMMYYYY", NO_DATE},
      {"ab032004", dsFixed, dtDMY, "DDMMYYYY", NO_DATE},
      {"-5032004", dsFixed, dtDMY, "DDMMYYYY", NO_DATE},
      {"05032004", dsFixed, dtMY, "DDMMYYYY", packDate(0, 3, 2004)},
      {"032004", dsFixed, dtMY, "MMYYYY", NO_DATE},  // a fixed mask needs every part
      {"05\xC2\xB0"
       "03\xC2\xB0"
       "2004",
       dsFixed, dtDMY, "DD\xC2\xB0MM\xC2\xB0YYYY", packDate(5, 3, 2004)},
      {"", dsFixed, dtDMY, "", NO_DATE},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseDateText(c.text, c.style, c.type, c.mask), c.expected)
        << "'" << c.text << "' style " << c.style << " type " << c.type << " mask '" << c.mask
        << "'";
}

// Months are written as three-letter names in the style's order, and a fixed style writes
// day-month-year. A zero day, month or year is left out. An unknown style gives an empty string.
TEST(GetDate, DateEditText) {
  const TPackedDate d = packDate(1, 1, 1995);
  const struct {
    TPackedDate d;
    TDateStyle style;
    TDateType type;
    const char* text;
  } cases[] = {
      {d, dsYMD, dtDMY, "1995 Jan 1"},
      {d, dsYMD, dtMY, "1995 Jan"},
      {d, dsDMY, dtDMY, "1 Jan 1995"},
      {d, dsMDY, dtDMY, "Jan 1 1995"},
      {d, dsFixed, dtDMY, "1 Jan 1995"},
      {d, dsDMY, dtDM, "1 Jan"},
      {d, dsDMY, dtM, "Jan"},
      {d, dsDMY, dtY, "1995"},
      {packDate(1, 1, 0), dsDMY, dtDMY, "1 Jan"},
      {packDate(0, 0, 1995), dsMDY, dtDMY, "1995"},
      {d, static_cast<TDateStyle>(5), dtDMY, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(dateEditText(c.d, c.style, c.type), c.text);
}

// Dates outside the 1900s, such as 2150 and 1850, are included, so four-digit years must
// round-trip in every style. The mask is left to its default since no fixed style is tried.
TEST(GetDate, EditTextReadsBackAsTheSameDate) {
  const TDateStyle styles[] = {dsDMY, dsMDY, dsYMD};
  const struct {
    TDateType type;
    TPackedDate d;
  } entries[] = {{dtDMY, packDate(29, 2, 2000)}, {dtDMY, packDate(31, 12, 1999)},
                 {dtDMY, packDate(7, 10, 2150)}, {dtDM, packDate(29, 2, 0)},
                 {dtMY, packDate(0, 9, 2004)},   {dtM, packDate(0, 11, 0)},
                 {dtY, packDate(0, 0, 1850)}};
  for (TDateStyle style : styles)
    for (const auto& e : entries) {
      const std::string text = dateEditText(e.d, style, e.type);
      EXPECT_EQ(parseDateText(text, style, e.type), e.d) << text << " style " << style;
    }
}

}  // namespace
}  // namespace vdn
