#include "core/ucrc.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vdn {
namespace {

// Bit-by-bit reflected CRC-32, written out from the polynomial as an independent reference.
std::uint32_t referenceCrc(const std::string& s) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : s) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

TEST(TextCrc32, KnownValues) {
  const struct {
    std::string text;
    std::uint32_t crc;
  } cases[] = {
      {"", 0u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string("a\0b", 3), referenceCrc(std::string("a\0b", 3))},  // embedded NUL counts
  };
  for (const auto& c : cases) EXPECT_EQ(textCRC32(c.text), c.crc) << c.text;
}

TEST(TextCrc32, MatchesTheReferenceOnRandomTexts) {
  std::mt19937 rng(12345);
  for (int len : {1, 7, 64, 1000, 65537}) {
    std::string s(static_cast<std::size_t>(len), '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    EXPECT_EQ(textCRC32(s), referenceCrc(s)) << len;
  }
}

TEST(TextCrc32, SeesEditsToNonLatinCharacters) {
  // "A" against U+0141 (Ł): the same low byte, but a different text.
  EXPECT_NE(textCRC32("Paddock A"), textCRC32("Paddock \xC5\x81"));
  // U+0141 against U+0241: UTF-8 bytes differ, so the checksums differ.
  EXPECT_NE(textCRC32("\xC5\x81"), textCRC32("\xC9\x81"));
  // Latin-1-range text keeps the checksum of its UTF-8 bytes.
  EXPECT_EQ(textCRC32("caf\xC3\xA9"), referenceCrc("caf\xC3\xA9"));
}

}  // namespace
}  // namespace vdn
