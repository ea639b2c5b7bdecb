// Colour texts: the names of the table, "$" texts of other colours, and the texts refused.
#include <gtest/gtest.h>

#include "core/colours.h"

namespace vdn {
namespace {

// One named colour with its standard RGB, checked against the channel readers and against the name
// written back.
struct NamedCase {
  const char* name;
  std::uint8_t r, g, b;  // the standard RGB of the name
};

// The sixteen basic colours by their usual RGB: the stored value is blue-green-red.
const NamedCase BASIC[] = {
    {"clBlack", 0, 0, 0},       {"clMaroon", 128, 0, 0},    {"clGreen", 0, 128, 0},
    {"clOlive", 128, 128, 0},   {"clNavy", 0, 0, 128},      {"clPurple", 128, 0, 128},
    {"clTeal", 0, 128, 128},    {"clGray", 128, 128, 128},  {"clSilver", 192, 192, 192},
    {"clRed", 255, 0, 0},       {"clLime", 0, 255, 0},      {"clYellow", 255, 255, 0},
    {"clBlue", 0, 0, 255},      {"clFuchsia", 255, 0, 255}, {"clAqua", 0, 255, 255},
    {"clWhite", 255, 255, 255},
};

TEST(Colours, BasicNamesCarryTheirRGBAndRoundTrip) {
  for (const NamedCase& c : BASIC) {
    SCOPED_TRACE(c.name);
    TColour v = stringToColour(c.name);
    EXPECT_EQ(colourRed(v), c.r);
    EXPECT_EQ(colourGreen(v), c.g);
    EXPECT_EQ(colourBlue(v), c.b);
    // The top byte is zero for every basic colour; only special values such as those in the next
    // test set bits there.
    EXPECT_EQ(v >> 24, 0u);
    EXPECT_EQ(colourToString(v), c.name);
  }
}

// Names beyond the basic sixteen must read and write exactly, including clNone and clDefault,
// whose values set bits above the 24 colour bits.
TEST(Colours, ExtraNamesAndSpecialValues) {
  struct {
    const char* name;
    TColour value;
  } cases[] = {
      {"clMoneyGreen", 0x00C0DCC0}, {"clSkyBlue", 0x00F0CAA6}, {"clCream", 0x00F0FBFF},
      {"clMedGray", 0x00A4A0A0},    {"clNone", 0x1FFFFFFF},    {"clDefault", 0x20000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stringToColour(c.name), c.value);
    EXPECT_EQ(colourToString(c.value), c.name);
  }
}

// The written form is "$" and eight hex digits with blue first. For example, red 1, green 2 and
// blue 3 give 00, then 03, 02, 01, which is $00030201.
TEST(Colours, UnnamedColoursAreDollarHexOfBGR) {
  struct {
    std::uint8_t r, g, b;
    const char* text;
  } cases[] = {
      {1, 2, 3, "$00030201"},
      {0x12, 0xAB, 0xEF, "$00EFAB12"},
      {0, 0, 127, "$007F0000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TColour v = colourFromRGB(c.r, c.g, c.b);
    EXPECT_EQ(colourToString(v), c.text);
    EXPECT_EQ(stringToColour(c.text), v);
  }
  // A name's value written as hex reads as the name's colour, and writes back as the name.
  EXPECT_EQ(colourToString(stringToColour("$00800000")), "clNavy");
  EXPECT_EQ(colourToString(colourFromRGB(0, 0, 128)), "clNavy");
}

TEST(Colours, ReadingIsLenientInCaseAndNumberForm) {
  EXPECT_EQ(stringToColour("CLNAVY"), clNavy);
  EXPECT_EQ(stringToColour("clnavy"), clNavy);
  // Hex after "$" and plain decimal both read as numbers, so 0xFF and 255 both put full red in the
  // low byte.
  EXPECT_EQ(stringToColour("$ff"), clRed);
  EXPECT_EQ(stringToColour("255"), clRed);
  EXPECT_EQ(stringToColour(" clRed "), clRed);
  // A negative decimal is taken as its 32-bit two's-complement pattern.
  EXPECT_EQ(stringToColour("-1"), 0xFFFFFFFFu);
}

TEST(Colours, BadTextsAreRefusedWithTheText) {
  // Besides malformed names and digits, the rows sit just past the limits: nine hex digits, 2^32
  // as decimal, and one below the smallest 32-bit signed value. The throwing reader must quote the
  // text in single quotes in its message.
  for (const char* bad :
       {"", "navy", "clNavyBlue", "$", "$123456789", "$12G4", "12x", "4294967296", "-2147483649"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(tryStringToColour(bad).has_value());
    try {
      stringToColour(bad);
      ADD_FAILURE() << "no error";
    } catch (const ColourError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + bad + "'"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vdn
