/*
 * Turns typed date text into a packed date, and builds the pattern the date edit control displays
 * one with. parseDateText upper-cases the text. It then either lines the characters up with a mask
 * (dsFixed), or trims the text and reads day, month and year in the style's order, each reader
 * consuming from the front of one shared view. Parts the date type lacks are then zeroed, a month
 * outside 1-12 and a day past its month's end become 0, and a required part still at 0 gives
 * NO_DATE. dateEditText picks tokens for the set parts and orders them as the style reads them.
 */
#include "core/getdate.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vdn {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Parts are held as unsigned 16-bit numbers; anything larger fails rather than wraps.
constexpr unsigned long kPartMax = 65535;
// The year part of a packed date is a signed 16-bit number.
constexpr unsigned long kYearMax = 32767;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }

void upperAscii(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

// Fewer than three letters give 0, as does a name not in the table; letters past the third are
// never looked at, so "SEPTEMBER" compares as "SEP" and gives 9.
int monthFromName(std::string_view letters) {
  if (letters.size() < 3) return 0;
  for (std::size_t i = 0; i < kMonthNames.size(); ++i)
    if (letters.substr(0, 3) == kMonthNames[i]) return static_cast<int>(i) + 1;
  return 0;
}

// Converts a run of digits; false when it exceeds limit.
bool digitsValue(std::string_view digits, unsigned long limit, unsigned long& value) {
  value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > limit) return false;
  }
  return true;
}

// Integer text as the fixed mask collects it: optional leading blanks and sign, then digits
// only. Negative values do not fit a part.
bool fixedPartValue(std::string_view s, unsigned long limit, unsigned long& value) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  for (std::size_t j = i; j < s.size(); ++j)
    if (!isDigit(s[j])) return false;
  if (!digitsValue(s.substr(i), limit, value)) return false;
  return !negative || value == 0;
}

// The reading steps below consume from the front of rest; false means a part was too large.
bool readNumberPart(std::string_view& rest, unsigned long limit, unsigned long& value) {
  std::size_t i = 0;
  while (i < rest.size() && !isDigit(rest[i])) ++i;
  if (i == rest.size()) return true;  // no digit: nothing consumed, the part stays 0
  std::size_t j = i;
  while (j < rest.size() && isDigit(rest[j])) ++j;
  if (!digitsValue(rest.substr(i, j - i), limit, value)) return false;
  rest.remove_prefix(j);
  return true;
}

// Skips what is neither digit nor letter, then reads a digit run as a month number or a letter run
// as a name. From " SEP 95" the month is 9 and " 95" is left. An unknown name such as "XYZ" is
// still consumed and leaves month 0, which the completeness check refuses.
bool readMonthPart(std::string_view& rest, unsigned long& month) {
  std::size_t i = 0;
  while (i < rest.size() && !isDigit(rest[i]) && !isUpperLetter(rest[i])) ++i;
  if (i == rest.size()) {
    rest = rest.substr(i);
    return true;
  }
  std::size_t j = i;
  if (isDigit(rest[i])) {
    while (j < rest.size() && isDigit(rest[j])) ++j;
    if (!digitsValue(rest.substr(i, j - i), kPartMax, month)) return false;
  } else {
    while (j < rest.size() && isUpperLetter(rest[j])) ++j;
    month = static_cast<unsigned long>(monthFromName(rest.substr(i, j - i)));
  }
  rest.remove_prefix(j);
  return true;
}

bool typeHasDay(TDateType t) { return t == dtDMY || t == dtDM; }
bool typeHasMonth(TDateType t) { return t != dtY; }
bool typeHasYear(TDateType t) { return t != dtDM && t != dtM; }

bool isTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Code points of a UTF-8 text, each kept as its byte sequence, so a mask lines up with the
// characters typed rather than their bytes.
std::vector<std::string_view> characters(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A lead byte gives the sequence length. A stray continuation byte, an unknown lead, a
    // sequence cut off by the end, or a follower that is not 10xxxxxx falls back to a one-byte
    // piece, so every byte lands in exactly one piece.
    std::size_t len = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xE  ? 3
                      : (c >> 3) == 0x1E ? 4
                                         : 1;
    if (i + len > s.size()) len = 1;
    for (std::size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
        len = 1;
        break;
      }
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

// Text and mask must hold the same number of characters. Each text character under a "D", "M" or
// "Y" of the mask (any case) joins that part, at most ten per letter; characters under other mask
// characters are skipped. Mask "DD/MM/YYYY" with "05/09/1995" gives 5, 9, 1995. With three or more
// "M" positions the month is read as a name, so "DD-MMM-YY" with "05-SEP-95" gives month 9 and
// year 1995.
bool parseFixed(const std::string& text, const std::string& mask, unsigned long& day,
                unsigned long& month, unsigned long& year) {
  const auto textChars = characters(text);
  std::string upperMask = mask;
  upperAscii(upperMask);
  const auto maskChars = characters(upperMask);
  if (textChars.size() != maskChars.size()) return false;
  std::string dayChars, monthChars, yearChars;
  std::size_t dayCount = 0, monthCount = 0, yearCount = 0;
  for (std::size_t i = 0; i < maskChars.size(); ++i) {
    const std::string_view m = maskChars[i];
    if (m == "Y" && yearCount < 10) {
      yearChars += textChars[i];
      ++yearCount;
    } else if (m == "M" && monthCount < 10) {
      monthChars += textChars[i];
      ++monthCount;
    } else if (m == "D" && dayCount < 10) {
      dayChars += textChars[i];
      ++dayCount;
    }
  }
  if (!fixedPartValue(yearChars, kYearMax, year)) return false;
  if (year < 100) year += 1900;
  if (monthCount < 3) {
    if (!fixedPartValue(monthChars, kPartMax, month)) return false;
  } else {
    month = static_cast<unsigned long>(monthFromName(monthChars));
  }
  return fixedPartValue(dayChars, kPartMax, day);
}

}  // namespace

TPackedDate parseDateText(const std::string& text, TDateStyle style, TDateType dateType,
                          const std::string& mask) {
  // Rejects values cast into the enum outside its range, so the final switch over dateType always
  // sets complete.
  if (dateType < dtDMY || dateType > dtY) return NO_DATE;
  std::string upper = text;
  upperAscii(upper);
  unsigned long day = 0, month = 0, year = 0;

  if (style == dsFixed) {
    if (!parseFixed(upper, mask, day, month, year)) return NO_DATE;
  } else {
    if (upper.empty()) return NO_DATE;
    // Text that trims to nothing reads no part, leaves everything 0 and fails the completeness
    // check below.
    std::string_view rest(upper);
    while (!rest.empty() && isTrimmed(rest.front())) rest.remove_prefix(1);
    while (!rest.empty() && isTrimmed(rest.back())) rest.remove_suffix(1);

    // Steps for parts the type lacks are skipped, so with dtMY and dsDMY the text "SEP 1995" is
    // read month first, then year.
    auto readDay = [&] { return !typeHasDay(dateType) || readNumberPart(rest, kPartMax, day); };
    auto readMonth = [&] { return !typeHasMonth(dateType) || readMonthPart(rest, month); };
    auto readYear = [&] {
      if (!typeHasYear(dateType)) return true;
      const std::size_t before = rest.size();
      if (!readNumberPart(rest, kYearMax, year)) return false;
      // Only digits read make a two-digit year ("0" is 1900); no digits leave it missing.
      if (rest.size() != before && year < 100) year += 1900;
      return true;
    };
    // ok turns false only when a part's digits overflow; a missing part still reads as success and
    // is caught by the completeness check.
    bool ok = false;
    switch (style) {
      case dsDMY:
        ok = readDay() && readMonth() && readYear();
        break;
      case dsMDY:
        ok = readMonth() && readDay() && readYear();
        break;
      case dsYMD:
        ok = readYear() && readMonth() && readDay();
        break;
      default:
        return NO_DATE;
    }
    if (!ok) return NO_DATE;
  }

  // Parts the entry does not consist of never reach the result.
  if (!typeHasDay(dateType)) day = 0;
  if (!typeHasYear(dateType)) year = 0;
  if (!typeHasMonth(dateType)) month = 0;

  // Month 13 becomes 0 and so fails any type with a month. A day past its month's end becomes 0,
  // with February's end following isLeap of the year read. With no month known, only days above 31
  // are cleared.
  if (month < 1 || month > 12) month = 0;
  const bool leap = isLeap(static_cast<std::int16_t>(year));
  if ((month == 2 && day > (leap ? 29u : 28u)) ||
      ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30) || day > 31)
    day = 0;

  bool complete = false;
  switch (dateType) {
    case dtDMY:
      complete = day && month && year;
      break;
    case dtDM:
      complete = day && month;
      break;
    case dtMY:
      complete = month && year;
      break;
    case dtM:
      complete = month != 0;
      break;
    case dtY:
      complete = year != 0;
      break;
  }
  if (!complete) return NO_DATE;
  // Every part fits easily in int here: the year is at most 32767, and a two-digit year only gains
  // 1900.
  return packDate(static_cast<int>(day), static_cast<int>(month), static_cast<int>(year));
}

// The pattern holds one token for each part that is set and belongs to the type, in the style's
// reading order, joined by single blanks; dsFixed shows day, month, year. A full date in dsMDY
// gives "mmm D YYYY". An unknown style gives empty text without formatting.
std::string dateEditText(TPackedDate d, TDateStyle style, TDateType dateType) {
  std::string dayTok = packedDay(d) > 0 && typeHasDay(dateType) ? "D" : "";
  std::string monthTok = packedMonth(d) > 0 && typeHasMonth(dateType) ? "mmm" : "";
  std::string yearTok = packedYear(d) > 0 && typeHasYear(dateType) ? "YYYY" : "";
  const std::string* order[3];
  switch (style) {
    case dsDMY:
    case dsFixed:
      order[0] = &dayTok, order[1] = &monthTok, order[2] = &yearTok;
      break;
    case dsMDY:
      order[0] = &monthTok, order[1] = &dayTok, order[2] = &yearTok;
      break;
    case dsYMD:
      order[0] = &yearTok, order[1] = &monthTok, order[2] = &dayTok;
      break;
    default:
      return std::string();
  }
  std::string pattern;
  for (const std::string* tok : order) {
    if (tok->empty()) continue;
    if (!pattern.empty()) pattern += ' ';
    pattern += *tok;
  }
  return formatPackedDate(d, pattern);
}

}  // namespace vdn
