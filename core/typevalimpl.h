// What the typed-value units share: the kind sets and sizes, text conversions, number parsing
// and layout, and scalars in the data block's byte order.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/typeval.h"

namespace vdn::typevalimpl {

constexpr TBaseTypeSet bits(std::initializer_list<TBaseType> types) {
  TBaseTypeSet s = 0;
  for (TBaseType t : types) s = static_cast<TBaseTypeSet>(s | baseTypeBit(t));
  return s;
}

inline constexpr TBaseTypeSet kNumberSet = bits(
    {btyInt1, btyInt2, btyInt4, btyInt8, btySingle, btyDouble, btyBool, btyString, btyWString});

inline constexpr TBaseTypeSet kCharSet = bits({btyChar, btyWChar, btyString, btyWString});

inline constexpr TBaseTypeSet kTextSet =
    bits({btyInt1, btyInt2, btyInt4, btyInt8, btySingle, btyDouble, btyChar, btyBool, btyWChar,
          btyString, btyWString});

inline constexpr std::string_view kKindWords[BASE_TYPE_COUNT] = {
    "",     "integer1", "integer2", "integer4", "integer8", "single", "double",
    "char", "boolean",  "wchar",    "string",   "wstring",  "defined"};

inline bool isInteger(TBaseType t) { return t >= btyInt1 && t <= btyInt8; }

inline bool isReal(TBaseType t) { return t == btySingle || t == btyDouble; }

inline bool isNumeric(TBaseType t) { return t >= btyInt1 && t <= btyDouble; }

inline bool takesUnits(TBaseType t) { return isNumeric(t) || t == btyBool; }

inline bool isText(TBaseType t) { return t == btyString || t == btyWString; }

// Decodes one UTF-8 character at s[i]; a malformed sequence yields U+FFFD and one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i);

std::u16string utf8To16(std::string_view s);

// A lone surrogate has no UTF-8 form; it becomes "?" as a missing code-page character would.
std::string utf16To8(std::u16string_view w);

// 8-bit characters are Latin-1: the byte is the code point.
inline char16_t charToWide(char c) { return static_cast<char16_t>(static_cast<unsigned char>(c)); }

inline char wideToChar(char16_t w) { return w < 256 ? static_cast<char>(w) : '?'; }

std::string charToUtf8(char c);

std::u16string bytesToU16(const std::string& b);

std::string conversionError(std::string_view text);

// Decimal integer with optional sign and surrounding blanks.
bool parseInteger(std::string_view text, bool wide64, std::int64_t& out);

// A real number with "." as decimal separator and an optional exponent.
bool parseReal(std::string_view text, double& out);

std::int64_t roundToInteger(double x, const char* what, const std::string& name);

template <typename T>
T loadAs(const std::uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void storeAs(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

void putCount(std::uint8_t*& p, std::int32_t n);

// The element an array stands for: its first element, its template, or (neither) a plain
// scalar of its base type with the units an added element would take.
const TTypedValue* elementOf(const TTypedValue& a);

std::string describe(const TTypedValue& v, const std::string& ownerName);

// A real as its significant digits and decimal exponent: x = d1.d2d3... x 10^exp.
struct Digits {
  std::string digits;  // without leading or trailing zeros (at least one digit)
  int exp = 0;         // decimal exponent of the first digit
  bool negative = false;
};

Digits splitScientific(const char* first, const char* last);

std::string layoutGeneral(const Digits& d);

template <typename F>
std::string generalText(F x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return std::signbit(x) ? "-0" : "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  return layoutGeneral(splitScientific(buf, res.ptr));
}

}  // namespace vdn::typevalimpl
