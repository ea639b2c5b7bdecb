/*
 * Implements the helpers the typed-value units share: UTF-8/UTF-16 conversion that replaces bad
 * input, number parsing through from_chars, rounding reals to 64-bit integers, writing and
 * describing data-block counts, and laying out reals in general form. The header's generalText
 * gets to-chars scientific text, splits it with splitScientific, then formats it with
 * layoutGeneral.
 */
#include "core/typevalimpl.h"

#include "core/codepage.h"
#include "core/stdstrng.h"

namespace vdn::typevalimpl {

// Decodes one UTF-8 character at s[i]; a malformed sequence yields U+FFFD and one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // A continuation byte (0x80 to 0xBF) as lead gives length 0, and a lead above 0xF4 could only
  // encode past U+10FFFF; both are refused.
  int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || b0 > 0xF4 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  char32_t cp = b0 & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Only one byte is consumed on failure, so the next byte is examined again as a possible
      // lead.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms: C0 80 decodes to 0, below the two-byte minimum 0x80.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

std::u16string utf8To16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = decodeUtf8(s, i);
    // Splits into a surrogate pair, e.g. U+1F600 gives 0xF600, so 0xD83D then 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

// A lone surrogate has no UTF-8 form; it becomes "?" as a missing code-page character would.
std::string utf16To8(std::u16string_view w) {
  std::string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
        w[i + 1] <= 0xDFFF) {
      // Joins a high and low surrogate back into one code point, the inverse of utf8To16.
      c = 0x10000 + ((c - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = '?';
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string charToUtf8(char c) {
  std::string s;
  // The cast to unsigned char makes bytes above 0x7F Latin-1 code points instead of negative
  // values.
  appendUtf8(s, static_cast<unsigned char>(c));
  return s;
}

std::u16string bytesToU16(const std::string& b) {
  // An odd trailing byte is dropped; the pairs are copied in host byte order.
  std::u16string w(b.size() / 2, u'\0');
  if (!w.empty()) std::memcpy(w.data(), b.data(), w.size() * 2);
  return w;
}

std::string conversionError(std::string_view text) {
  return "Error converting string value \"" + std::string(text) + "\"";
}

// Decimal integer with optional sign and surrounding blanks.
bool parseInteger(std::string_view text, bool wide64, std::int64_t& out) {
  std::string_view s = blanksTrimmedView(text);
  // from_chars accepts no '+', so one leading plus is stripped here; "+-5" and "++5" are refused.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty() || s.front() == '+') return false;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  // Without wide64 the value must also fit 32 bits, so "3000000000" fails.
  if (!wide64 && (v < std::numeric_limits<std::int32_t>::min() ||
                  v > std::numeric_limits<std::int32_t>::max()))
    return false;
  out = v;
  return true;
}

// A real number with "." as decimal separator and an optional exponent.
bool parseReal(std::string_view text, double& out) {
  std::string_view s = blanksTrimmedView(text);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s.front() == '-') return false;
  }
  if (s.empty() || s.front() == '+') return false;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars refuses under- and overflow; strtod-like results are what a reader expects.
    return false;
  }
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  out = v;
  return true;
}

std::int64_t roundToInteger(double x, const char* what, const std::string& name) {
  // nearbyint rounds halves to even in the default rounding mode.
  double r = std::nearbyint(x);
  // The bounds are -2^63 and 2^63, the latter excluded as unrepresentable; the negated form also
  // catches NaN.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, x);
    throw TypedValueError("Real value " + std::string(buf, res.ptr) +
                          " cannot be stored in integer " +
                          (name.empty() ? "value" : "\"" + name + "\"") + " in " + what);
  }
  return static_cast<std::int64_t>(r);
}

const TTypedValue* elementOf(const TTypedValue& a) {
  // Members are numbered from 1 here.
  if (a.memberCount() > 0) return a.getMember(1);
  return a.elementTemplate();
}

void putCount(std::uint8_t*& p, std::int32_t n) {
  // The count goes out as four raw bytes in host byte order, as BlockReader reads it back.
  std::memcpy(p, &n, 4);
  p += 4;
}

std::string describe(const TTypedValue& v, const std::string& ownerName) {
  std::string s(v.typeName().empty() ? "value" : v.typeName());
  if (v.isArray()) s = "array of " + s;
  const std::string& n = v.name().empty() ? ownerName : v.name();
  if (!n.empty()) s += " \"" + n + "\"";
  return s;
}

Digits splitScientific(const char* first, const char* last) {
  Digits d;
  std::string_view s(first, static_cast<std::size_t>(last - first));
  // Expects to_chars scientific text such as "-1.2500e+03": digits "125", exp 3, negative.
  if (!s.empty() && s.front() == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  std::size_t e = s.find('e');
  std::string_view mant = s.substr(0, e);
  // Skips the 'e' and an optional '+' before parsing the exponent.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), d.exp);
  for (char c : mant)
    if (c != '.') d.digits += c;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

std::string layoutGeneral(const Digits& d) {
  std::string out = d.negative ? "-" : "";
  int n = static_cast<int>(d.digits.size());
  // Exponents below -5 or from 15 up use E form: digits "125", exp 20 give "1.25E20".
  if (d.exp < -5 || d.exp >= 15) {
    out += d.digits[0];
    if (n > 1) {
      out += '.';
      out.append(d.digits, 1, std::string::npos);
    }
    out += 'E';
    out += std::to_string(d.exp);
    return out;
  }
  if (d.exp < 0) {
    // Digits "125", exp -3 give "0.00125".
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exp - 1), '0');
    out += d.digits;
  } else if (n <= d.exp + 1) {
    // Digits "125", exp 4 give "12500" by padding zeros.
    out += d.digits;
    out.append(static_cast<std::size_t>(d.exp + 1 - n), '0');
  } else {
    // Digits "125", exp 1 give "12.5".
    out.append(d.digits, 0, static_cast<std::size_t>(d.exp + 1));
    out += '.';
    out.append(d.digits, static_cast<std::size_t>(d.exp + 1), std::string::npos);
  }
  return out;
}

}  // namespace vdn::typevalimpl
