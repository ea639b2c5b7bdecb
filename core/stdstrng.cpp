/*
 * Implements the text routines: ASCII-only case folding and blank trimming, number formatting
 * through std::to_chars, a token scanner, and a UTF-8 decoder that drives XML escaping. readToken
 * underlies matchToken, tokenToInt and tokenToReal, and tokenToDate combines all three. Each
 * reader works on a copy of the text and assigns it back only on success, so a failed read leaves
 * the caller's text untouched.
 */
#include "core/stdstrng.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace vdn {

namespace {

// Only these four count as blanks; other control bytes and the bytes of multi-byte characters stay
// inside tokens.
bool isBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool isDelimiter(char c) {
  switch (c) {
    case '%':
    case '&':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '-':
    case '/':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '{':
    case '}':
    case '~':
      return true;
    default:
      return false;
  }
}

bool isTokenEnd(char c) { return isBlank(c) || isDelimiter(c); }

std::string padded(std::string s, int width) {
  // A negative width pads on the right, a positive one on the left: padded("42", 5) gives "   42"
  // and padded("42", -5) gives "42   ".
  const std::size_t w = static_cast<std::size_t>(width < 0 ? -width : width);
  if (s.size() >= w) return s;
  if (width < 0) return s.append(w - s.size(), ' ');
  return s.insert(0, w - s.size(), ' ');
}

// A decimal integer as the token readers accept it: optional "-", then digits only.
bool parseInt16(std::string_view s, std::int16_t& n) {
  int value = 0;
  if (s.empty() || s[0] == '+') return false;
  // The text is read into int first, so "40000" parses and is then rejected by the range test
  // below; "99999999999" already fails in from_chars.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  if (value < std::numeric_limits<std::int16_t>::min() ||
      value > std::numeric_limits<std::int16_t>::max())
    return false;
  n = static_cast<std::int16_t>(value);
  return true;
}

// Reads one token, with a lone "-" joined to the token after it.
std::string signedToken(std::string& s) {
  std::string token = readToken(s);
  // readToken returns "-" on its own as a delimiter, so "-12" and "- 12" would otherwise read as
  // "-" followed by "12".
  if (token == "-") token = "-" + readToken(s);
  return token;
}

// Round half to even, independent of the floating-point rounding mode.
double roundHalfEven(double v) {
  const double f = std::floor(v);
  const double diff = v - f;
  if (diff > 0.5) return f + 1.0;
  if (diff < 0.5) return f;
  // At an exact tie the result is the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5 the
  // floor is -3, and fmod(-3, 2) is -1, so the result is -2.
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// This value lies above every code point, so it cannot clash with a decoded character.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes one UTF-8 character at i, advancing i; kInvalid (one byte consumed) when the
// bytes are not a well-formed, shortest-form character.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  const unsigned char c0 = static_cast<unsigned char>(s[i]);
  if (c0 < 0x80) {
    ++i;
    return c0;
  }
  std::size_t len;
  char32_t c;
  char32_t min;
  // A lead byte of the form 110xxxxx starts two bytes, 1110xxxx three and 11110xxx four.
  // Continuation bytes and 11111xxx fall to the else branch.
  if ((c0 >> 5) == 0x6) {
    len = 2, c = c0 & 0x1F, min = 0x80;
  } else if ((c0 >> 4) == 0xE) {
    len = 3, c = c0 & 0x0F, min = 0x800;
  } else if ((c0 >> 3) == 0x1E) {
    len = 4, c = c0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kInvalid;
  }
  if (i + len > s.size()) {
    ++i;
    return kInvalid;
  }
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char ck = static_cast<unsigned char>(s[i + k]);
    if ((ck & 0xC0) != 0x80) {
      // Only the lead byte is consumed on error, so the bytes after it are examined again as new
      // characters.
      ++i;
      return kInvalid;
    }
    c = (c << 6) | (ck & 0x3F);
  }
  // This rejects overlong forms, values past U+10FFFF and surrogates. For example, C0 80 decodes
  // to 0, which is below the minimum of 0x80.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kInvalid;
  }
  i += len;
  return c;
}

}  // namespace

void makeUpper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void stripBlanks(std::string& s) {
  std::size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  std::size_t e = s.size();
  while (e > b && isBlank(s[e - 1])) --e;
  s = s.substr(b, e - b);
}

std::string asciiLowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

std::string asciiUpperCase(std::string_view s) {
  std::string r(s);
  makeUpper(r);
  return r;
}

std::string_view blanksTrimmedView(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  std::size_t e = s.size();
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string blanksTrimmed(std::string_view s) { return std::string(blanksTrimmedView(s)); }

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// In place: name lookups on the message path call these for every message.
// Eight bytes at a time: blocks that are byte for byte equal (the usual case) need no folding.
bool sameTextIgnoringCase(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* p = a.data();
  const char* q = b.data();
  if (p == q) return true;
  std::size_t i = 0;
  // Whole 8-byte words are compared raw; only a differing block is folded byte by byte.
  // "Temperature" against "TEMPERATURE" folds bytes 0..7, and the loop below handles the last 3
  // bytes.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, q + i, 8);
    if (x == y) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      if (asciiLower(p[k]) != asciiLower(q[k])) return false;
  }
  for (; i < n; ++i)
    if (p[i] != q[i] && asciiLower(p[i]) != asciiLower(q[i])) return false;
  return true;
}

bool startsWithIgnoringCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && sameTextIgnoringCase(s.substr(0, prefix.size()), prefix);
}

bool containsIgnoringCase(std::string_view s, std::string_view part) {
  if (part.size() > s.size()) return false;
  // A window the size of part slides along s; an empty part matches at position 0.
  for (std::size_t at = 0; at + part.size() <= s.size(); ++at)
    if (sameTextIgnoringCase(s.substr(at, part.size()), part)) return true;
  return false;
}

std::string intToStrWidth(std::int32_t value, std::int16_t width) {
  return padded(std::to_string(value), width);
}

std::string realToStrFixed(double value, std::int16_t width, std::int16_t decimals) {
  const int prec = decimals < 0 ? 0 : decimals;
  // Room for the largest double written out in full plus the decimals asked for.
  std::string buf(static_cast<std::size_t>(prec) + 330, '\0');
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, prec);
  if (ec != std::errc()) return std::string();
  buf.resize(static_cast<std::size_t>(end - buf.data()));
  return padded(std::move(buf), width);
}

std::string degMinToText(bool isLatitude, double x) {
  // Non-finite input prints as 0°00', but the letter still follows the sign of x, so -infinity
  // gives S or W.
  const double a = std::isfinite(x) ? std::fabs(x) : 0.0;
  double degrees = std::trunc(a);
  // For example, 10.9999 gives 0.9999 * 60 = 59.994, which rounds to 60 and carries to give
  // 11°00'.
  double minutes = roundHalfEven((a - degrees) * 60.0);
  if (minutes >= 60.0) {
    degrees += 1.0;
    minutes -= 60.0;
  }
  std::string text = realToStrFixed(degrees, 0, 0);
  text += "\xC2\xB0";  // degree sign
  const int m = static_cast<int>(minutes);
  if (m < 10) text += '0';
  text += std::to_string(m);
  text += '\'';
  if (isLatitude)
    text += x < 0 ? 'S' : 'N';
  else
    text += x < 0 ? 'W' : 'E';
  return text;
}

std::string readToken(std::string& s, bool keepCase) {
  std::size_t b = 0;
  while (b < s.size() && isBlank(s[b])) ++b;
  // Blanks are removed from s even when no token follows, so s ends up empty in that case.
  s.erase(0, b);
  if (s.empty()) return std::string();

  std::string token;
  if (s[0] == '"') {
    const std::size_t close = s.find('"', 1);
    // An unclosed quote takes the rest of s as the token.
    if (close == std::string::npos) {
      token = s.substr(1);
      s.clear();
    } else {
      token = s.substr(1, close - 1);
      s.erase(0, close + 1);
    }
  } else {
    std::size_t len;
    // The two-character operators are checked before single delimiters so that "<=" is not split
    // into "<" and "=".
    if (s.size() >= 2 && (s[0] == '/' || s[0] == '<' || s[0] == '>') && s[1] == '=') {
      len = 2;
    } else if (isDelimiter(s[0])) {
      len = 1;
    } else {
      // A run always takes s[0], so a token is never empty here: "ab+c" gives "AB" and leaves
      // "+c".
      len = 1;
      while (len < s.size() && !isTokenEnd(s[len])) ++len;
    }
    token = s.substr(0, len);
    s.erase(0, len);
  }
  // Quoted texts are upper-cased as well.
  if (!keepCase) makeUpper(token);
  return token;
}

bool matchToken(std::string& s, const std::string& token) {
  std::string work = s;
  // Both sides pass through readToken, which upper-cases them, so "jan" matches "JAN". Only the
  // first token of the token text is compared.
  const std::string got = readToken(work);
  std::string wantText = token;
  const std::string want = readToken(wantText);
  if (got != want) return false;
  s = std::move(work);
  return true;
}

bool tokenToInt(std::string& s, std::int16_t& n) {
  std::string work = s;
  const std::string token = signedToken(work);
  if (token.empty() || !parseInt16(token, n)) return false;
  s = std::move(work);
  return true;
}

bool tokenToReal(std::string& s, float& x) {
  std::string work = s;
  std::string token = signedToken(work);
  // The scanner ends a run at '+' or '-', so "1.5E-3" arrives as "1.5E", "-", "3", and the sign
  // and exponent are read back and appended. For "1.5e+3", the token is upper-cased to "1.5E", the
  // "+" is dropped, 3 is read, and the token becomes "1.5E3".
  const std::size_t e = token.find('E');
  if (e != std::string::npos && e + 1 == token.size()) {
    matchToken(work, "+");
    std::int16_t exponent = 0;
    if (tokenToInt(work, exponent))
      token += std::to_string(exponent);
    else
      token.clear();
  }
  if (token.empty()) return false;
  // Plain decimal notation only: no "INF", "NAN" or hexadecimal forms.
  for (char c : token)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e' || c == '-' || c == '+'))
      return false;
  const char* first = token.data();
  const char* last = token.data() + token.size();
  double value = 0.0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return false;
  // Values beyond the float range fail here instead of becoming infinity.
  if (std::fabs(value) > std::numeric_limits<float>::max()) return false;
  x = static_cast<float>(value);
  s = std::move(work);
  return true;
}

bool tokenToDate(std::string& s, TPackedDate& d) {
  // Read from a copy: a text that is no date is left as it was.
  std::string work = s;
  std::int16_t day = 0;
  // Only the 1..31 range is checked here; isValidDate below rejects a day that is too large for
  // the month.
  if (!tokenToInt(work, day) || day < 1 || day > 31) return false;

  // The first separator is optional; a blank alone also separates because the scanner skips
  // blanks.
  if (!matchToken(work, "/")) matchToken(work, "-");
  int month = 0;
  // Each failed matchToken leaves work unchanged, so the next name is tried on the same text.
  for (int i = 1; i <= 12 && month == 0; ++i)
    if (matchToken(work, std::string(MonthAbbrevNames[static_cast<std::size_t>(i)]))) month = i;
  if (month == 0) {
    std::int16_t m = 0;
    if (!tokenToInt(work, m) || m < 1 || m > 12) return false;
    month = m;
  }

  // Any run of separators before the year is skipped, as in "12//2020".
  while (matchToken(work, "/") || matchToken(work, "-")) {
  }
  int year = 0;
  std::string afterYear = work;
  std::int16_t y = 0;
  // The year is read on a second copy, so a token that is not a positive year stays in s. Years
  // below 100 get 1900 added: "5/3/98" gives 1998 and "5/3/05" gives 1905.
  if (tokenToInt(afterYear, y) && y >= 1) {
    year = y < 100 ? y + 1900 : y;
    work = std::move(afterYear);
  }

  const TPackedDate date = packDate(day, month, year);
  // For example, 31 Feb fails here and s keeps its text.
  if (!isValidDate(date)) return false;
  d = date;
  s = std::move(work);
  return true;
}

std::string escapeXMLText(std::string_view text, std::u32string_view chars) {
  static constexpr std::u32string_view kDefault = U"&<>\u00BA";
  const std::u32string_view set = chars.empty() ? kDefault : chars;
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    char32_t c = decodeUtf8(text, i);
    // Invalid bytes become U+FFFD, which is at or above U+20AC and so is written as "&#65533;".
    if (c == kInvalid) c = 0xFFFD;
    // Every character from U+20AC up becomes a numeric reference whatever the set holds; the euro
    // sign gives "&#8364;".
    if (c >= 0x20AC) {
      out += "&#";
      out += std::to_string(static_cast<std::uint32_t>(c));
      out += ';';
      continue;
    }
    // A character in the set that has no case below, such as 'A', falls through and is copied.
    if (set.find(c) != std::u32string_view::npos) {
      switch (c) {
        case U'"':
          out += "&quot;";
          continue;
        case U'&':
          out += "&amp;";
          continue;
        case U'\'':
          out += "&apos;";
          continue;
        case U'<':
          out += "&lt;";
          continue;
        case U'>':
          out += "&gt;";
          continue;
        case U'\u00BA':
          out += "&#186;";
          continue;
        default:
          break;
      }
    }
    // Unescaped characters are copied as their original bytes, from start to i.
    out.append(text.substr(start, i - start));
  }
  return out;
}

std::string yesNoText(bool b) { return b ? "Yes" : "No"; }
std::string leftRightText(bool b) { return b ? "Right" : "Left"; }

}  // namespace vdn
