/*
 * Checks the conversions between Windows code page 1252 and UTF-8. It covers decoding single
 * bytes, encoding back in an XML form that writes numeric character references and a plain form
 * that writes "?", looking up a code point's byte, and validating UTF-8. It also covers the
 * readers that turn raw file bytes into UTF-8 text by byte-order mark or XML declaration. Each
 * test holds a local Case array of inputs with expected results, and a loop checks every row,
 * streaming the input into the failure message so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "core/codepage.h"

#include <string>

namespace vdn {
namespace {

// Bytes to characters, from the published code page 1252 table.
TEST(CodePage, DecodesEachByteRange) {
  // One byte and the UTF-8 text it must decode to. The rows take a sample from each range of the
  // table, including bytes the table leaves unassigned, which pass through as the code point of
  // the same number.
  struct Case {
    unsigned char byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0x41, "A"},        {0x7F, "\x7F"},         {0x80, "\xE2\x82\xAC"},  // euro sign
      {0x81, "\xC2\x81"},                          // unassigned: kept as U+0081
      {0x8C, "\xC5\x92"},                          // OE ligature
      {0x8D, "\xC2\x8D"}, {0x99, "\xE2\x84\xA2"},  // trade mark
      {0x9F, "\xC5\xB8"},                          // Y diaeresis
      {0xA0, "\xC2\xA0"}, {0xBA, "\xC2\xBA"},     {0xE9, "\xC3\xA9"},     {0xFF, "\xC3\xBF"},
  };
  for (const auto& c : cases) {
    std::string in(1, static_cast<char>(c.byte));
    // The byte is printed as an int because streaming the unsigned char itself would write a raw
    // character.
    EXPECT_EQ(cp1252ToUtf8(in), c.utf8) << "byte " << int(c.byte);
  }
}

TEST(CodePage, EveryByteRoundTrips) {
  std::string all;
  // All 256 byte values in order, NUL included, since std::string keeps embedded zeros.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string text = cp1252ToUtf8(all);
  // Decoding every byte value must give well-formed UTF-8.
  EXPECT_TRUE(isValidUtf8(text));
  // Both encoders map the decoded text back byte for byte, so no two bytes share a character and
  // the unassigned bytes survive the trip.
  EXPECT_EQ(utf8ToCp1252Xml(text), all);
  EXPECT_EQ(utf8ToCp1252(text), all);
}

TEST(CodePage, EncodesForXmlAndPlainText) {
  struct Case {
    const char* utf8;
    const char* xml;
    const char* plain;
  };
  // The XML form writes a character that has no byte as a decimal numeric reference, and the plain
  // form writes a single question mark; markup characters are not escaped. Each byte of a
  // malformed or truncated sequence gives its own replacement, reference 65533 or "?", so the cut
  // tail in the last row gives two.
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"a<b&c", "a<b&c", "a<b&c"},                              // markup is the caller's business
      {"\xE2\x82\xAC", "\x80", "\x80"},                         // euro sign is in the code page
      {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9", "\xE9t\xE9"},          // ete with accents
      {"\xCE\xA9", "&#937;", "?"},                              // omega
      {"x\xC4\x81y", "x&#257;y", "x?y"},                        // a macron
      {"\xF0\x9F\x98\x80", "&#128512;", "?"},                   // outside the BMP
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94", "\x93q\x94"},  // curly quotes
      {"bad\xFF", "bad&#65533;", "bad?"},                       // not UTF-8
      {"cut\xE2\x82", "cut&#65533;&#65533;", "cut??"},          // truncated character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8ToCp1252Xml(c.utf8), c.xml) << c.utf8;
    EXPECT_EQ(utf8ToCp1252(c.utf8), c.plain) << c.utf8;
  }
}

TEST(CodePage, ByteOfCodePoint) {
  struct Case {
    char32_t c;
    int byte;
  };
  // A code point with no byte gives -1. The last row shares its low 16 bits with the euro sign's
  // row, so it shows the whole value is compared and not a truncated one.
  const Case cases[] = {{U'A', 0x41},   {0x20AC, 0x80}, {0x0178, 0x9F},
                        {0x00FF, 0xFF}, {0x0081, 0x81}, {0x03A9, -1},
                        {0x0100, -1},   {0x1F600, -1},  {0x10020AC, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(cp1252ByteOf(c.c), c.byte) << std::hex << static_cast<unsigned>(c.c);
}

TEST(CodePage, ValidUtf8) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // Rows for the usual ways a byte string fails to be UTF-8: cut short, overlong forms,
  // surrogates, values above U+10FFFF, stray continuation bytes and five-byte leads. The empty
  // string counts as valid.
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\xC3", false},              // cut short
      {"\xE9", false},              // a CP1252 letter
      {"\xC0\x80", false},          // overlong NUL
      {"\xE0\x80\xAF", false},      // overlong slash
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // lone continuation
      {"\xF8\x88\x80\x80\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(CodePage, TextFromBytesHonoursMarks) {
  struct Case {
    std::string bytes;
    bool utf8IfValid;
    std::string text;
  };
  // A UTF-8 mark is dropped and what follows is read as UTF-8, with damaged bytes replaced, even
  // when utf8IfValid is false. The UTF-16 marks choose little- or big-endian reading, join
  // surrogate pairs, and give a replacement character for a lone high surrogate or an odd last
  // byte.
  const Case cases[] = {
      {"\xEF\xBB\xBF"
       "caf\xC3\xA9",
       false, "caf\xC3\xA9"},
      {"\xEF\xBB\xBF"
       "x\xE9",
       false, "x\xEF\xBF\xBD"},  // damaged UTF-8 after a mark
      {std::string("\xFF\xFE"
                   "A\0\xA9\x03",
                   6),
       false, "A\xCE\xA9"},
      {std::string("\xFE\xFF\0A\x03\xA9", 6), false, "A\xCE\xA9"},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), false, "\xF0\x9F\x98\x80"},  // pair
      {std::string("\xFF\xFE\x3D\xD8"
                   "A\0",
                   6),
       false,
       "\xEF\xBF\xBD"
       "A"},  // lone high
      {std::string("\xFF\xFE"
                   "A\0B",
                   5),
       false, "A\xEF\xBF\xBD"},  // odd byte
      {"caf\xC3\xA9", true, "caf\xC3\xA9"},
      {"caf\xC3\xA9", false, "caf\xC3\x83\xC2\xA9"},
      {"caf\xE9", true, "caf\xC3\xA9"},
  };
  // Without a mark the flag decides: true keeps valid UTF-8 and reads invalid bytes through the
  // code page; false reads through the code page even when the bytes are valid UTF-8, so they come
  // back double-encoded. Rows holding NUL bytes pass their length to std::string, since a C
  // literal would end at the first NUL.
  for (const auto& c : cases) EXPECT_EQ(textFromBytes(c.bytes, c.utf8IfValid), c.text);
}

TEST(CodePage, XmlTextFollowsDeclarationOnlyForValidUtf8) {
  const std::string latin = R"(<?xml version="1.0" encoding="iso-8859-1"?>)";
  // Expected form of the latin declaration: the space and encoding attribute, 1 + 8 + 1 + 12 = 22
  // characters, become 22 spaces, so everything after the declaration keeps its offset.
  const std::string blankLatin = R"(<?xml version="1.0")" + std::string(22, ' ') + "?>";
  const std::string utf8 = R"(<?xml version="1.0" encoding='UTF-8'?>)";
  // The same blanking for the UTF-8 declaration, whose space and attribute take 1 + 8 + 1 + 7 = 17
  // characters.
  const std::string blankUtf8 = R"(<?xml version="1.0")" + std::string(17, ' ') + "?>";
  struct Case {
    std::string bytes;
    std::string text;
  };
  // UTF-8 is kept only when the declaration says UTF-8 or a UTF-8 mark leads, and the bytes are
  // valid. With a latin declaration or none at all, bytes are read through the code page, so valid
  // UTF-8 comes back double-encoded. The mark outranks a latin declaration, and a declaration
  // without an encoding is left as it is.
  const Case cases[] = {
      {latin + "<a>\xE9\x80</a>", blankLatin + "<a>\xC3\xA9\xE2\x82\xAC</a>"},
      // Windows wrote its code page whatever the declaration said.
      {latin + "<a>\xC3\xA9</a>", blankLatin + "<a>\xC3\x83\xC2\xA9</a>"},
      {utf8 + "<a>\xC3\xA9</a>", blankUtf8 + "<a>\xC3\xA9</a>"},
      {utf8 + "<a>\xE9</a>", blankUtf8 + "<a>\xC3\xA9</a>"},
      {"<library>\xE9</library>", "<library>\xC3\xA9</library>"},
      {"<a>\xC3\xA9</a>", "<a>\xC3\x83\xC2\xA9</a>"},
      {"\xEF\xBB\xBF" + latin + "<a>\xC3\xA9</a>", blankLatin + "<a>\xC3\xA9</a>"},
      {R"(<?xml version="1.0"?><a/>)", R"(<?xml version="1.0"?><a/>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlTextFromBytes(c.bytes), c.text) << c.bytes;
}

TEST(CodePage, InMemoryXmlLosesOnlyItsEncoding) {
  struct Case {
    std::string text;
    std::string result;
  };
  // Only the encoding attribute of an <?xml declaration is blanked, spaces around its equals sign
  // included. In the second row the space and "encoding = 'latin1'" are 1 + 8 + 1 + 1 + 1 + 8 = 20
  // characters. Elements, other processing instructions such as xml-stylesheet, and the empty text
  // pass through unchanged.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xC3\xA9</a>",
       "<?xml version=\"1.0\"" + std::string(22, ' ') + "?><a>\xC3\xA9</a>"},
      {"<?xml version='1.0' encoding = 'latin1' standalone='yes'?><a/>",
       "<?xml version='1.0'" + std::string(20, ' ') + " standalone='yes'?><a/>"},
      {"<a encoding=\"x\"/>", "<a encoding=\"x\"/>"},  // no declaration
      {"<?xml version=\"1.0\"?><a encoding=\"x\"/>", "<?xml version=\"1.0\"?><a encoding=\"x\"/>"},
      {"<?xml-stylesheet encoding=\"x\"?><a/>", "<?xml-stylesheet encoding=\"x\"?><a/>"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutXmlEncoding(c.text), c.result) << c.text;
}

}  // namespace
}  // namespace vdn
