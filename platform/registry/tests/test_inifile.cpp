/*
 * Checks TIniFile against a sample file, a missing path and a folder: section and key lookups
 * ignore case, quoted values keep their inner spaces, and integers that are junk, too large, empty
 * or missing fall back to the caller's default.
 */
#include "platform/registry/inifile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace vdn;

namespace {

TEST(IniFile, ReadsSectionsKeysAndValues) {
  TIniFile ini(std::string(VDN_TEST_DATA) + "/sample.ini");
  EXPECT_EQ(ini.readSections(),
            (std::vector<std::string>{"paddock.process", "Clock.Tick", "quoted"}));
  EXPECT_TRUE(ini.sectionExists("PADDOCK.Process"));
  EXPECT_EQ(ini.readSection("paddock.process"),
            (std::vector<std::string>{"include", "order", "note"}));
  EXPECT_EQ(ini.readString("Paddock.Process", "NOTE", "-"), "two words");
  // The quotes are dropped but the spaces inside them are kept.
  EXPECT_EQ(ini.readString("quoted", "value", "-"), " padded ");
  EXPECT_EQ(ini.readString("quoted", "absent", "dflt"), "dflt");
  EXPECT_EQ(ini.readString("absent", "value", "dflt"), "dflt");
  EXPECT_FALSE(ini.valueExists("quoted", "commented"));

  // Each case pairs a key with the default passed in and the expected integer, so an expected
  // value equal to the default means the text was rejected or absent.
  struct Case {
    const char* section;
    const char* key;
    int32_t def;
    int32_t expected;
  } cases[] = {
      {"paddock.process", "order", -1, 20}, {"paddock.process", "include", 0, 1},
      {"clock.tick", "order", 0, -3},  // the first of two equal keys
      {"clock.tick", "hex", 0, 255},        {"clock.tick", "dollar", 0, 16},
      {"clock.tick", "junk", 9, 9},         {"clock.tick", "huge", 9, 9},
      {"clock.tick", "empty", 9, 9},        {"clock.tick", "missing", 4, 4},
  };
  // Streaming the section and key names the failing case.
  for (const auto& c : cases)
    EXPECT_EQ(ini.readInteger(c.section, c.key, c.def), c.expected) << c.section << "/" << c.key;
  EXPECT_TRUE(ini.readBool("paddock.process", "include", false));
  EXPECT_FALSE(ini.readBool("clock.tick", "zero", true));
  EXPECT_TRUE(ini.readBool("clock.tick", "missing", true));
}

// A missing file reads as empty, so every read returns its default, while a folder path throws.
TEST(IniFile, MissingFileReadsEmptyUnreadableFails) {
  TIniFile none("/nonexistent/folder/sequence.ini");
  EXPECT_TRUE(none.readSections().empty());
  EXPECT_EQ(none.readInteger("a.b", "order", 5), 5);
  EXPECT_THROW(TIniFile(std::string(VDN_TEST_DATA)), TIniFileError);  // a folder
}

}  // namespace
