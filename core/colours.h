// Colours as the report files and the chart editor store them: a value 0x00BBGGRR, written as
// the name of a standard colour when it has one ("clNavy"), else as "$" and eight hex digits.
// The one table of colour names; window code maps the values to its own colour type.
#pragma once

#include <array>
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

// The series colours of charts, in the order a chart hands out automatic colours.
inline constexpr std::array<TColour, 29> SERIES_COLOURS = {
    colourFromRGB(0x00, 0x00, 0x00), colourFromRGB(0xFF, 0x00, 0x00),
    colourFromRGB(0x00, 0x00, 0xFF), colourFromRGB(0x00, 0xFF, 0x00),
    colourFromRGB(0xFF, 0xA5, 0x00), colourFromRGB(0x80, 0x80, 0x80),
    colourFromRGB(0x80, 0x00, 0x00), colourFromRGB(0x00, 0x00, 0x80),
    colourFromRGB(0x00, 0x80, 0x00), colourFromRGB(0x80, 0x80, 0x00),
    colourFromRGB(0xFF, 0x00, 0xFF), colourFromRGB(0x00, 0x80, 0x80),
    colourFromRGB(0x80, 0x00, 0x80), colourFromRGB(0xC0, 0xC0, 0xC0),
    colourFromRGB(0x00, 0xFF, 0xFF), colourFromRGB(0xC0, 0xDC, 0xC0),
    colourFromRGB(0xA6, 0xCA, 0xF0), colourFromRGB(0xA0, 0xA0, 0xA4),
    colourFromRGB(0xFA, 0x80, 0x72), colourFromRGB(0x46, 0x82, 0xB4),
    colourFromRGB(0xAD, 0xFF, 0x2F), colourFromRGB(0xD2, 0x69, 0x1E),
    colourFromRGB(0xDA, 0x70, 0xD6), colourFromRGB(0xCD, 0x85, 0x3F),
    colourFromRGB(0xBD, 0xB7, 0x6B), colourFromRGB(0xFF, 0xC0, 0xCB),
    colourFromRGB(0x6A, 0x5A, 0xCD), colourFromRGB(0xF4, 0xA4, 0x60),
    colourFromRGB(0x4B, 0x00, 0x82)};

// The name of a colour in the table, or "$" and eight upper-case hex digits.
std::string colourToString(TColour c);
// A name of the table (any letter case), "$" with 1 to 8 hex digits, or a decimal number in
// the 32-bit range; nothing for any other text.
std::optional<TColour> tryStringToColour(std::string_view text);
// As tryStringToColour; raises ColourError naming the text when it cannot be read.
TColour stringToColour(std::string_view text);

}  // namespace vdn
