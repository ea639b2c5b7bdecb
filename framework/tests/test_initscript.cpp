// Init scripts held by the script manager: order, case, rendering, reading back and the bounds
// of the blocks it decodes.
#include "framework/initscript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vdn {
namespace {

// DDML type strings given as the ddml argument; the unit in DOUBLE_T reappears as a unit attribute
// on the rendered init element.
const char* const DOUBLE_T = "<type kind=\"double\" unit=\"kg/ha\"/>";
const char* const STRING_T = "<type kind=\"string\"/>";

// The block a double travels in is its 8 raw bytes in host byte order.
std::vector<uint8_t> doubleBlock(double d) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &d, 8);
  return b;
}

// A string block is a 4-byte int32 length in host order, then the characters with no terminator;
// "kept" gives 8 bytes, the length 4 followed by k, e, p, t.
std::vector<uint8_t> stringBlock(const std::string& s) {
  std::vector<uint8_t> b(4 + s.size());
  const int32_t n = static_cast<int32_t>(s.size());
  std::memcpy(b.data(), &n, 4);
  std::memcpy(b.data() + 4, s.data(), s.size());
  return b;
}

// The caller protocol: ask the length first, then pass a buffer of length + 1. The buffer is
// prefilled with 0x7f, so finding NUL at index n shows that textFromInitScript wrote the
// terminator itself.
std::string textOf(TInitScriptManager& m, const std::string& script) {
  const std::size_t n = m.initScriptLength(script);
  std::string buf(n + 1, '\x7f');
  m.textFromInitScript(script, buf.data());
  EXPECT_EQ(buf[n], '\0');
  return buf.substr(0, n);
}

TEST(InitScript, FreshScriptIsEmptyAndOneValueRendersTheSection) {
  TInitScriptManager m(false);
  m.createInitScript("s");
  // A fresh script has length 0 and renders as empty text, not as an empty initsection; the
  // section appears only once a value is set.
  EXPECT_EQ(m.initScriptLength("s"), 0u);
  EXPECT_EQ(textOf(m, "s"), "");
  const auto b = doubleBlock(2.5);
  m.valueToInitScript("s", "rate", DOUBLE_T, b.data(), b.size());
  // Rendering uses CRLF line ends and two spaces of indentation per level, and copies the unit
  // from the type onto the init element.
  EXPECT_EQ(textOf(m, "s"),
            "<initsection>\r\n  <init name=\"rate\" kind=\"double\" unit=\"kg/ha\">\r\n"
            "    <val>2.5</val>\r\n  </init>\r\n</initsection>");
}

TEST(InitScript, ValuesKeepTheOrderTheyWereFirstSetAndMatchWithoutCase) {
  TInitScriptManager m(false);
  m.createInitScript("s");
  const auto one = doubleBlock(1), two = doubleBlock(2), three = doubleBlock(3);
  m.valueToInitScript("s", "b", DOUBLE_T, one.data(), 8);
  m.valueToInitScript("s", "a", DOUBLE_T, two.data(), 8);
  // "B" matches "b" without case, so this replaces the first entry: it keeps the first position,
  // ahead of "a", but takes the new spelling and the value 3.
  m.valueToInitScript("s", "B", DOUBLE_T, three.data(), 8);
  const std::string t = textOf(m, "s");
  EXPECT_LT(t.find("name=\"B\""), t.find("name=\"a\""));
  EXPECT_EQ(t.find("name=\"b\""), std::string::npos);
  EXPECT_NE(t.find("<val>3</val>"), std::string::npos);
  const char* ddml = nullptr;
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  // Lookup with the lowercase name finds the entry now spelled "B", and it returns the bytes and
  // ddml string given last.
  ASSERT_TRUE(m.valueFromInitScript("s", "b", ddml, data, size));
  EXPECT_STREQ(ddml, DOUBLE_T);
  ASSERT_EQ(size, 8u);
  EXPECT_EQ(std::vector<uint8_t>(data, data + 8), three);
}

TEST(InitScript, ScriptNamesMatchWithoutCase) {
  TInitScriptManager m(false);
  m.createInitScript("scriptPaddock");
  m.createInitScript("other");
  const auto b = doubleBlock(4);
  // The value is set through the uppercase spelling and read below through the spelling used at
  // creation.
  m.valueToInitScript("SCRIPTPADDOCK", "x", DOUBLE_T, b.data(), 8);
  const std::size_t filled = m.initScriptLength("scriptPaddock");
  EXPECT_GT(filled, 0u);
  // Every call reaches the one script whatever the case of the name it is given.
  struct Case {
    const char* name;
  } const cases[] = {{"scriptPaddock"}, {"scriptpaddock"}, {"SCRIPTPADDOCK"}, {"ScriptPaddock"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(m.hasScript(c.name));
    EXPECT_EQ(m.initScriptLength(c.name), filled);
    EXPECT_NE(textOf(m, c.name).find("name=\"x\""), std::string::npos);
    const char* ddml = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    EXPECT_TRUE(m.valueFromInitScript(c.name, "x", ddml, data, size));
  }
  EXPECT_FALSE(m.hasScript("scriptPaddock2"));
  // An unknown script reports length 0 instead of throwing.
  EXPECT_EQ(m.initScriptLength("scriptPaddock2"), 0u);
  // Creating it under another case replaces it: a fresh, empty script, still one of two.
  m.createInitScript("SCRIPTpaddock");
  EXPECT_EQ(m.scriptCount(), 2u);
  EXPECT_EQ(m.initScriptLength("scriptPaddock"), 0u);
  // The returned number is the count of scripts left: 1 after this deletion, and 0 once "other"
  // also goes at the end.
  EXPECT_EQ(m.deleteInitScript("ScriptPaddock"), 1u);
  EXPECT_FALSE(m.hasScript("scriptpaddock"));
  EXPECT_TRUE(m.hasScript("OTHER"));
  EXPECT_EQ(m.deleteInitScript("Other"), 0u);
}

TEST(InitScript, BlocksThatDoNotHoldTheValueLeaveTheScriptAlone) {
  TInitScriptManager m(false);
  m.createInitScript("s");
  const auto good = stringBlock("kept");
  m.valueToInitScript("s", "site", STRING_T, good.data(), good.size());
  const std::string before = textOf(m, "s");
  struct Case {
    const char* what;
    const char* ddml;
    std::vector<uint8_t> block;
  } cases[] = {
      {"string longer than its block", STRING_T, {200, 0, 0, 0, 'a'}},
      {"negative length", STRING_T, {0xff, 0xff, 0xff, 0xff}},
      {"double from four bytes", DOUBLE_T, {1, 2, 3, 4}},
      {"trailing bytes", DOUBLE_T, std::vector<uint8_t>(9, 0)},
      {"type that does not read", "<type kind=", std::vector<uint8_t>(8, 0)},
  };
  // Each block misstates its value: {200,0,0,0,'a'} declares 200 characters but holds 1, four 0xff
  // bytes read as the int32 -1, and a double needs exactly 8 bytes, so 4 is short and 9 leaves one
  // over. Every case throws, and "site" renders exactly as before, so a rejected set never
  // half-replaces the entry.
  for (const auto& c : cases) {
    EXPECT_ANY_THROW(m.valueToInitScript("s", "site", c.ddml, c.block.data(), c.block.size()))
        << c.what;
    EXPECT_EQ(textOf(m, "s"), before) << c.what;
  }
}

TEST(InitScript, MeasuringABlockReadsOnlyTheValue) {
  // The block sits at the very end of its buffer: any read past the value would be past the
  // buffer (AddressSanitizer builds catch it).
  const std::string text = "North & South";
  const auto block = stringBlock(text);
  std::vector<uint8_t> tight(block);
  // "North & South" has 13 characters, so the block is 4 + 13 = 17 bytes, although up to
  // MAX_INIT_VALUE_BYTES are allowed; `tight` is a copy of exactly those 17 bytes.
  EXPECT_EQ(measureDataBlock(STRING_T, tight.data(), MAX_INIT_VALUE_BYTES), block.size());
  // An integer4 array block is a count followed by the elements: count 2, then 1 and 5, so 4 + 2 ×
  // 4 = 12 bytes.
  const std::vector<uint8_t> array = {2, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(
      measureDataBlock("<type kind=\"integer4\" array=\"T\"/>", array.data(), MAX_INIT_VALUE_BYTES),
      12u);
  const std::vector<uint8_t> huge = {0xff, 0xff, 0xff, 0x7f};
  // The declared string length lies beyond the 1024-byte bound given, so measuring throws instead
  // of reading on.
  EXPECT_ANY_THROW(measureDataBlock(STRING_T, huge.data(), 1024));
}

TEST(InitScript, TextToScriptRereadsTheValuesAndRendersThemAnew) {
  TInitScriptManager m(false);
  const std::string given =
      "<initsection><init name=\"rate\" kind=\"double\"><val>7.5</val></init>"
      "<init name=\"tags\" kind=\"string\" "
      "array=\"T\"><val>a</val><val>b</val></init></initsection>";
  m.textToInitScript("t", given);  // creates the script
  ASSERT_TRUE(m.hasScript("t"));
  // The text is parsed and rendered anew rather than kept as given: the compact input comes back
  // with CRLFs, indentation, and each array element on its own val line.
  EXPECT_EQ(textOf(m, "t"),
            "<initsection>\r\n  <init name=\"rate\" kind=\"double\">\r\n    <val>7.5</val>\r\n  "
            "</init>\r\n"
            "  <init name=\"tags\" kind=\"string\" array=\"T\">\r\n    <val>a</val>\r\n    "
            "<val>b</val>\r\n"
            "  </init>\r\n</initsection>");
  const char* ddml = nullptr;
  const uint8_t* data = nullptr;
  std::size_t size = 0;
  // Value names match without case, and the stored block for "rate" is the 8-byte double 7.5.
  ASSERT_TRUE(m.valueFromInitScript("t", "RATE", ddml, data, size));
  EXPECT_EQ(std::vector<uint8_t>(data, data + size), doubleBlock(7.5));
  // A text that does not read leaves the values as they were.
  EXPECT_ANY_THROW(m.textToInitScript("t", "<initsection><init name="));
  // The "tags" value from the first parse is still there after the failed parse.
  EXPECT_TRUE(m.valueFromInitScript("t", "tags", ddml, data, size));
}

TEST(InitScript, CopyNeverPassesTheReportedLength) {
  TInitScriptManager m(false);
  m.createInitScript("s");
  const auto b = doubleBlock(1);
  m.valueToInitScript("s", "a", DOUBLE_T, b.data(), 8);
  char unasked[4] = {'x', 'x', 'x', 'x'};
  // With no initScriptLength call before it, the copy writes only a terminator and leaves the
  // bytes after it as they were.
  m.textFromInitScript("s", unasked);  // no length asked for yet: only the NUL
  EXPECT_EQ(unasked[0], '\0');
  EXPECT_EQ(unasked[1], 'x');
  // n is the length of the text that holds only "a".
  const std::size_t n = m.initScriptLength("s");
  // A value set after the length was given makes the text longer than the caller's buffer.
  const auto c = stringBlock(std::string(100, 'z'));
  m.valueToInitScript("s", "b", STRING_T, c.data(), c.size());
  std::vector<char> buf(n + 2, 'x');
  // The copy stops at the n reported earlier: buf[n] receives the NUL and buf[n + 1] keeps its
  // 'x', so the longer text is cut short instead of overrunning the buffer.
  m.textFromInitScript("s", buf.data());
  EXPECT_EQ(buf[n], '\0');
  EXPECT_EQ(buf[n + 1], 'x');
}

TEST(InitScript, RunningRebuildRendersAtEveryChange) {
  TInitScriptManager m(true);
  m.createInitScript("s");
  const auto b = doubleBlock(1);
  m.valueToInitScript("s", "a", DOUBLE_T, b.data(), 8);
  // With the constructor flag true, scriptText already holds the rendered value right after the
  // set, with no length request in between.
  EXPECT_NE(m.scriptText("s").find("<val>1</val>"), std::string::npos);
}

}  // namespace
}  // namespace vdn
