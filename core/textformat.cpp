/*
 * Turns one printf-style conversion and a value into text without calling printf. parseSpec checks
 * the conversion against the letters the caller allows and refuses anything else with
 * EFormatError. The per-kind formatter then builds the sign or prefix and the digits with
 * std::to_chars, and pad lays them out in the field width. Width and precision are capped at 99,
 * so the output length stays bounded. formatGeneral takes no conversion and writes up to 15
 * significant digits.
 */
#include "core/textformat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace vdn {

namespace {

// Checked after every digit, so the running value stays below 1000 and cannot overflow an int.
constexpr int kMaxField = 99;

struct Spec {
  bool left = false;   // '-'
  bool plus = false;   // '+'
  bool space = false;  // ' '
  bool zero = false;   // '0'
  bool alt = false;    // '#'
  int width = 0;
  int precision = -1;  // none
  char letter = 0;
};

// Only one leading '%' is dropped, so "%%d" keeps a '%' and is then refused as a bad letter.
std::string_view bare(std::string_view spec) {
  if (!spec.empty() && spec.front() == '%') spec.remove_prefix(1);
  return spec;
}

[[noreturn]] void refuse(std::string_view spec) { throw EFormatError(invalidFormatMessage(spec)); }

// Reads digits from i onward and leaves i just after them. No digits give 0, so ".f" has precision
// 0, as in C. Returns false as soon as the value passes kMaxField.
bool readNumber(std::string_view s, std::size_t& i, int& out) {
  int v = 0;
  std::size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    if (v > kMaxField) return false;
    ++i;
  }
  out = i > start ? v : 0;
  return true;
}

// Flags come first, in any order, and may repeat. Because '0' is a flag, a width never starts with
// a zero: "05d" is the zero flag plus width 5. After the optional precision there must be exactly
// one byte, and it must be in letters, so "5", "5dd" and "5q" are all refused for integers.
Spec parseSpec(std::string_view spec, std::string_view letters) {
  std::string_view s = bare(spec);
  Spec r;
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '-')
      r.left = true;
    else if (c == '+')
      r.plus = true;
    else if (c == ' ')
      r.space = true;
    else if (c == '0')
      r.zero = true;
    else if (c == '#')
      r.alt = true;
    else
      break;
  }
  if (!readNumber(s, i, r.width)) refuse(spec);
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!readNumber(s, i, r.precision)) refuse(spec);
  }
  if (i + 1 != s.size() || letters.find(s[i]) == std::string_view::npos) refuse(spec);
  r.letter = s[i];
  return r;
}

// Lays out sign or prefix and digits in the field width.
std::string pad(const Spec& sp, const std::string& prefix, const std::string& body,
                bool zeroAllowed) {
  // The zero fill goes between the sign or prefix and the digits: width 6, prefix "-" and body
  // "42" with '0' give "-00042". The '-' flag wins over '0' because it is checked first.
  int len = static_cast<int>(prefix.size() + body.size());
  if (len >= sp.width) return prefix + body;
  std::string fill(static_cast<std::size_t>(sp.width - len), ' ');
  if (sp.left) return prefix + body + fill;
  if (sp.zero && zeroAllowed) return prefix + std::string(fill.size(), '0') + body;
  return fill + prefix + body;
}

std::string signOf(const Spec& sp, bool negative) {
  if (negative) return "-";
  if (sp.plus) return "+";
  if (sp.space) return " ";
  return "";
}

std::string charsOf(double x, std::chars_format fmt, int precision) {
  char buf[1200];  // fixed notation of the largest double with 99 decimals fits
  auto res = std::to_chars(buf, buf + sizeof buf, x, fmt, precision);
  return std::string(buf, res.ptr);
}

// Read from the scientific text after rounding to precision decimals, so 9.996 with precision 2
// yields 1 ("1.00e+01"), not 0.
int decimalExponent(double ax, int precision) {
  std::string s = charsOf(ax, std::chars_format::scientific, precision);
  std::size_t e = s.find('e');
  return std::atoi(s.c_str() + e + 1);
}

// Text without a '.' is left alone, so "100" keeps its zeros. Otherwise trailing zeros of the
// mantissa and a bare '.' are trimmed and any exponent is kept: "1.500e+06" becomes "1.5e+06".
void stripZeros(std::string& s) {
  std::size_t dot = s.find('.');
  if (dot == std::string::npos) return;
  std::size_t e = s.find('e');
  std::string exp = e == std::string::npos ? std::string() : s.substr(e);
  std::string mant = e == std::string::npos ? s : s.substr(0, e);
  while (mant.back() == '0') mant.pop_back();
  if (mant.back() == '.') mant.pop_back();
  s = mant + exp;
}

// Puts ',' before every group of three integer digits counted from the right: "1234567.50" becomes
// "1,234,567.50".
std::string group(const std::string& digits) {
  std::size_t dot = digits.find('.');
  std::string ip = digits.substr(0, dot);
  std::string rest = dot == std::string::npos ? std::string() : digits.substr(dot);
  std::string out;
  for (std::size_t i = 0; i < ip.size(); ++i) {
    if (i > 0 && (ip.size() - i) % 3 == 0) out += ',';
    out += ip[i];
  }
  return out + rest;
}

// Number of UTF-8 characters in s, and the byte length of its first n characters.
std::size_t charCount(std::string_view s) {
  // A byte of the form 10xxxxxx continues a UTF-8 sequence, so counting all other bytes counts
  // characters.
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}
// Returns the offset of the lead byte of character n, so a cut there keeps whole sequences. For
// "héllo" and n 2 it returns 3, just after both bytes of é. Fewer than n+1 characters give the
// whole length.
std::size_t bytesOfChars(std::string_view s, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (chars == n) return i;
      ++chars;
    }
  }
  return s.size();
}

}  // namespace

std::string invalidFormatMessage(std::string_view spec) {
  return "invalid format \"%" + std::string(bare(spec)) + "\"";
}

std::string formatInteger(std::string_view spec, long long value) {
  Spec sp = parseSpec(spec, "dux");
  // Only 'd' is signed. 'u' and 'x' show the two's-complement bits, so -1 with 'u' gives
  // 18446744073709551615.
  bool negative = sp.letter == 'd' && value < 0;
  auto magnitude = static_cast<unsigned long long>(value);
  // Negating in unsigned arithmetic also covers the smallest long long, whose magnitude does not
  // fit in a long long.
  if (negative) magnitude = 0ull - magnitude;
  std::string digits;
  // As in C, precision 0 with value 0 prints no digits.
  if (!(sp.precision == 0 && magnitude == 0)) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, sp.letter == 'x' ? 16 : 10);
    digits.assign(buf, res.ptr);
  }
  if (sp.precision > static_cast<int>(digits.size()))
    digits.insert(0, static_cast<std::size_t>(sp.precision) - digits.size(), '0');
  std::string prefix = sp.letter == 'd' ? signOf(sp, negative) : "";
  if (sp.letter == 'x' && sp.alt && magnitude != 0) prefix = "0x";
  // A given precision turns off the '0' flag.
  return pad(sp, prefix, digits, sp.precision < 0);
}

std::string formatReal(std::string_view spec, double value) {
  Spec sp = parseSpec(spec, "efgn");
  // Uses signbit rather than value < 0, so -0.0 is written with a '-'.
  bool negative = std::signbit(value);
  std::string prefix = signOf(sp, negative);
  // Non-finite values never take zero fill, and a NaN still shows the sign of its sign bit.
  if (!std::isfinite(value)) return pad(sp, prefix, std::isnan(value) ? "nan" : "inf", false);
  double ax = std::fabs(value);
  int prec = sp.precision < 0 ? 6 : sp.precision;
  std::string body;
  switch (sp.letter) {
    case 'f':
    case 'n':
      body = charsOf(ax, std::chars_format::fixed, prec);
      if (sp.alt && prec == 0) body += '.';
      if (sp.letter == 'n') body = group(body);
      break;
    case 'e':
      body = charsOf(ax, std::chars_format::scientific, prec);
      if (sp.alt && prec == 0) body.insert(body.find('e'), ".");
      break;
    default: {  // 'g'
      // x is the exponent after rounding to p significant digits, and fixed notation is used when
      // -4 <= x < p. With the default p of 6, 0.0001234 has x -4, gets 9 decimals as
      // "0.000123400", and is trimmed to "0.0001234". 1234567 has x 6, which is not below p, so it
      // becomes "1.23457e+06".
      int p = prec == 0 ? 1 : prec;
      int x = ax == 0 ? 0 : decimalExponent(ax, p - 1);
      if (p > x && x >= -4)
        body = charsOf(ax, std::chars_format::fixed, p - 1 - x);
      else
        body = charsOf(ax, std::chars_format::scientific, p - 1);
      // '#' keeps the trailing zeros and forces a '.', placed before the exponent when there is
      // one.
      if (!sp.alt)
        stripZeros(body);
      else if (body.find('.') == std::string::npos) {
        std::size_t e = body.find('e');
        body.insert(e == std::string::npos ? body.size() : e, ".");
      }
    }
  }
  return pad(sp, prefix, body, true);
}

std::string formatText(std::string_view spec, std::string_view value) {
  // Width counts characters, not bytes. The '0' flag is accepted, but the fill is always spaces.
  Spec sp = parseSpec(spec, "s");
  std::string_view shown = value;
  if (sp.precision >= 0)
    shown = value.substr(0, bytesOfChars(value, static_cast<std::size_t>(sp.precision)));
  std::size_t n = charCount(shown);
  std::string body(shown);
  if (static_cast<int>(n) >= sp.width) return body;
  std::string fill(static_cast<std::size_t>(sp.width) - n, ' ');
  return sp.left ? body + fill : fill + body;
}

std::string formatGeneral(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  // digits collects the leading digit and the 14 decimals, with trailing zeros dropped, and x is
  // the decimal exponent.
  std::string s = charsOf(std::fabs(value), std::chars_format::scientific, 14);
  std::size_t e = s.find('e');
  int x = std::atoi(s.c_str() + e + 1);
  std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = value < 0 ? "-" : "";
  // 100 gives digits "1" and x 2, so three integer places are filled with zeros to make "100".
  // 0.001 gives x -3, so "0." is followed by two zeros and then "1". 1.5e20 has x 20 and becomes
  // "1.5E20".
  if (x >= -5 && x < 15) {
    if (x >= 0) {
      auto ip = static_cast<std::size_t>(x) + 1;
      if (digits.size() <= ip) {
        out += digits + std::string(ip - digits.size(), '0');
      } else {
        out += digits.substr(0, ip) + "." + digits.substr(ip);
      }
    } else {
      out += "0." + std::string(static_cast<std::size_t>(-x - 1), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(x);
  }
  return out;
}

}  // namespace vdn
