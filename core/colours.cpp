/*
 * Converts TColour values to and from text through COLOUR_NAMES, the one table both directions
 * search. colourToString gives a table name or the "$" hex form. tryStringToColour accepts a name,
 * hex or decimal, and stringToColour turns its failure into ColourError.
 */
#include "core/colours.h"

#include "core/stdstrng.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace vdn {

namespace {

struct NamedColour {
  TColour value;
  const char* name;
};

constexpr std::array<NamedColour, 22> COLOUR_NAMES = {{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clNone, "clNone"},
    {clDefault, "clDefault"},
}};

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string colourToString(TColour c) {
  // The table's values are all distinct, so each value has exactly one name.
  for (const NamedColour& n : COLOUR_NAMES) {
    if (n.value == c) return n.name;
  }
  char buf[12];
  // Eight digits with zero padding: 0x00123456 becomes "$00123456", and buf holds those nine
  // characters and the terminator.
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(c));
  return buf;
}

std::optional<TColour> tryStringToColour(std::string_view text) {
  text = trim(text);
  for (const NamedColour& n : COLOUR_NAMES) {
    // Names are tried before the empty check; an empty text matches none and yields nothing just
    // below.
    if (sameTextIgnoringCase(n.name, text)) return n.value;
  }
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (text.front() == '$') {
    ++first;
    // A lone "$" or more than eight hex digits is refused before parsing, so the value always fits
    // 32 bits.
    if (first == last || last - first > 8) return std::nullopt;
    std::uint32_t v = 0;
    auto [end, ec] = std::from_chars(first, last, v, 16);
    if (ec != std::errc() || end != last) return std::nullopt;
    return v;
  }
  // A decimal number as a signed or unsigned 32-bit value (negative values are system colours
  // elsewhere; here they keep their bits).
  if (*first == '+') ++first;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(first, last, v, 10);
  if (first == last || ec != std::errc() || end != last) return std::nullopt;
  // Accepts -2147483648..4294967295; "-1" keeps its bits and becomes 0xFFFFFFFF.
  if (v < INT32_MIN || v > static_cast<std::int64_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<TColour>(static_cast<std::uint32_t>(v));
}

TColour stringToColour(std::string_view text) {
  std::optional<TColour> c = tryStringToColour(text);
  if (!c) throw ColourError("'" + std::string(text) + "' is not a valid colour");
  return *c;
}

}  // namespace vdn
