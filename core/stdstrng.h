// Text routines shared by the system: ASCII case and blanks, numbers with a field width,
// degree-minute angles, a small token scanner with integer/real/date readers, XML escaping.
// Texts are UTF-8; bytes of multi-byte characters are never blanks or delimiters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/stddate.h"

namespace vdn {

// Letters a..z become A..Z; nothing else changes.
void makeUpper(std::string& s);
// Removes leading and trailing TAB, LF, CR and spaces.
void stripBlanks(std::string& s);
// Copies with A..Z made a..z (asciiLowerCase) or a..z made A..Z (asciiUpperCase); nothing
// else changes.
std::string asciiLowerCase(std::string_view s);
std::string asciiUpperCase(std::string_view s);
// s without leading and trailing TAB, LF, CR and spaces.
std::string blanksTrimmed(std::string_view s);
// The same, as a view into s.
std::string_view blanksTrimmedView(std::string_view s);
// Comparisons that ignore ASCII letter case.
bool sameTextIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view s, std::string_view prefix);
bool containsIgnoringCase(std::string_view s, std::string_view part);

// printf "%<width>d": right-aligned in width characters (left-aligned for a negative width);
// a width that is 0 or too small gives the bare number.
std::string intToStrWidth(std::int32_t value, std::int16_t width);
// printf "%<width>.<decimals>f", always with "." as the decimal separator; a negative
// decimals counts as 0.
std::string realToStrFixed(double value, std::int16_t width, std::int16_t decimals);

// Whole degrees, the degree sign, minutes in two digits and an apostrophe, then the
// hemisphere letter: "35°30'S", "0°00'E". Minutes that round to 60 carry into the degrees.
std::string degMinToText(bool isLatitude, double x);

// Next token of s, removed from s: a quoted text (without its quotes), "/=", "<=", ">=",
// a one-character delimiter ("%&()*+,-/:;<=>[\]^{}~") or a run up to the next blank or
// delimiter. Upper-cased unless keepCase. Empty when s holds only blanks.
std::string readToken(std::string& s, bool keepCase = false);
// Consumes the next token of s only when it equals the token text, ignoring ASCII case.
bool matchToken(std::string& s, const std::string& token);
// The readers remove what they read only on success; on failure s is unchanged.
// A value outside the signed 16-bit range fails.
bool tokenToInt(std::string& s, std::int16_t& n);
// Reassembles exponents split by the scanner ("1.5E+3", "1.5E-3"). A value that does not
// fit a finite single fails.
bool tokenToReal(std::string& s, float& x);
// Day, an optional "/" or "-", a month number or a month name "JAN".."DEC" (any case),
// then an optional separator and year (below 100 gets 1900 added; none gives a day-month
// date). On failure s is unchanged.
bool tokenToDate(std::string& s, TPackedDate& d);

// XML character escaping. chars lists the characters to escape among '"' '&' '\'' '<' '>'
// and U+00BA; an empty list means & < > and U+00BA. Characters from U+20AC up always become
// "&#<code>;". Bytes that are not UTF-8 become "&#65533;" so the result stays well formed.
std::string escapeXMLText(std::string_view text, std::u32string_view chars = {});

// "Yes" / "No".
std::string yesNoText(bool b);
// "Right" for true, "Left" for false.
std::string leftRightText(bool b);

}  // namespace vdn
