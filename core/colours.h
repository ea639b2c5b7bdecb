// Colours as the report files and the chart editor store them: a value 0x00BBGGRR, written as
// the name of a standard colour when it has one ("clNavy"), else as "$" and eight hex digits.
// The one table of colour names; window code maps the values to its own colour type.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vdn {

// Blue in bits 16..23, green in 8..15, red in 0..7; the top byte marks the special values.
using TColour = std::uint32_t;

inline constexpr TColour clBlack = 0x00000000;
inline constexpr TColour clMaroon = 0x00000080;
inline constexpr TColour clGreen = 0x00008000;
inline constexpr TColour clOlive = 0x00008080;
inline constexpr TColour clNavy = 0x00800000;
inline constexpr TColour clPurple = 0x00800080;
inline constexpr TColour clTeal = 0x00808000;
inline constexpr TColour clGray = 0x00808080;
inline constexpr TColour clSilver = 0x00C0C0C0;
inline constexpr TColour clRed = 0x000000FF;
inline constexpr TColour clLime = 0x0000FF00;
inline constexpr TColour clYellow = 0x0000FFFF;
inline constexpr TColour clBlue = 0x00FF0000;
inline constexpr TColour clFuchsia = 0x00FF00FF;
inline constexpr TColour clAqua = 0x00FFFF00;
inline constexpr TColour clWhite = 0x00FFFFFF;
inline constexpr TColour clMoneyGreen = 0x00C0DCC0;
inline constexpr TColour clSkyBlue = 0x00F0CAA6;
inline constexpr TColour clCream = 0x00F0FBFF;
inline constexpr TColour clMedGray = 0x00A4A0A0;
inline constexpr TColour clNone = 0x1FFFFFFF;
// The chart picks the colour.
inline constexpr TColour clDefault = 0x20000000;

// A colour text that names no colour and is no number.
class ColourError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

constexpr TColour colourFromRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColour>(r) | (static_cast<TColour>(g) << 8) | (static_cast<TColour>(b) << 16);
}
constexpr std::uint8_t colourRed(TColour c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t colourGreen(TColour c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t colourBlue(TColour c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }

// The name of a colour in the table, or "$" and eight upper-case hex digits.
std::string colourToString(TColour c);
// A name of the table (any letter case), "$" with 1 to 8 hex digits, or a decimal number in
// the 32-bit range; nothing for any other text.
std::optional<TColour> tryStringToColour(std::string_view text);
// As tryStringToColour; raises ColourError naming the text when it cannot be read.
TColour stringToColour(std::string_view text);

}  // namespace vdn
