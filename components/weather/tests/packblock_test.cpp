/*
 * Checks UnpackBlock, which decodes a compressed block by a code into the 16-bit words of a
 * TXArray. Code 0 is raw bytes, 1 bit flags, 2 a pair table, 3 and 4 a pair table with reordering,
 * 5 run length, 7 delta, and 6 and 8 a pair table followed by run length or delta. UnpackBlock
 * returns the number of words written, and 0 for each malformed, cyclic, oversized or overrunning
 * block shown here. The pair-table helpers called directly throw instead.
 */
#include "packblock.h"

#include <gtest/gtest.h>

#include <vector>

namespace vdn {
namespace {

using Bytes = std::vector<uint8_t>;
using Words = std::vector<int16_t>;

// Pair-table header that keeps every code a literal; the packed bytes follow the size.
Bytes literalBlock(const Bytes& packed) {
  // The header is 255, 128 and 254, then the packed byte count high byte first, then the packed
  // bytes.
  Bytes b;
  b.reserve(packed.size() + 5);
  for (uint8_t x :
       {uint8_t{255}, uint8_t{128}, uint8_t{254}, static_cast<uint8_t>(packed.size() >> 8),
        static_cast<uint8_t>(packed.size() & 255)})
    b.push_back(x);
  for (uint8_t x : packed) b.push_back(x);
  return b;
}

struct WordCase {
  const char* what;
  int code;
  Bytes block;
  Words expected;  // empty: UnpackBlock must fail with 0
};

// Collects the words UnpackBlock reports. A 0 return gives an empty vector, which matches the
// cases whose expected list is empty.
Words unpackWords(const WordCase& c, int32_t capacity = 64) {
  TXArray dest(capacity, TDataType::intType);
  const int32_t n = UnpackBlock(c.block.data(), c.block.size(), dest, c.code, 16, 0);
  Words out;
  for (int32_t i = 0; i < n; ++i) out.push_back(dest.GetInt(i));
  return out;
}

TEST(PackBlock, EachCodeDecodesItsFixture) {
  const int16_t M = PackedMissing;
  const int16_t M2 = PackedMissing2;
  // Raw words are read low byte first, so 1, 2 gives 0x0201. An odd byte count cannot form a whole
  // word and is refused.
  const WordCase cases[] = {
      {"raw", 0, {0x01, 0x02, 0x03, 0x04}, {0x0201, 0x0403}},
      {"raw, odd byte count", 0, {1, 2, 3}, {}},
      {"bit flags 0x6F, u=3", 1, {0x6F}, {0, 1}},
      {"bit flags over two bytes, u=0", 1, {0x1F, 0xA0}, {1, 1, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0}},
      {"bit flags, empty block", 1, {}, {}},
      {"pair table", 2, {255, 65, 66, 254, 0, 2, 128, 128}, {0x4241, 0x4241}},
      {"pair table, nested pairs",
       2,
       {255, 65, 66, 0, 128, 67, 253, 0, 2, 129, 68},
       {0x4241, 0x4443}},
      {"pair table, empty first block",
       2,
       {255, 128, 254, 0, 0, 255, 65, 66, 254, 0, 2, 128, 128},
       {0x4241, 0x4241}},
      {"pair table, odd output", 2, {255, 65, 66, 254, 0, 3, 128, 67, 128}, {}},
      {"pair table, code past 256", 2, {255, 65, 66, 255, 0, 0}, {}},
      {"pair table, cyclic pairs", 2, {255, 129, 0, 0, 128, 0, 253, 0, 1, 128}, {}},
      {"pair table, truncated", 2, {255, 65, 66, 254, 0, 4, 128}, {}},
      {"reorder h = N/2",
       3,
       literalBlock({10, 11, 12, 13, 14, 15, 16, 17}),
       {14 << 8 | 10, 16 << 8 | 12, 15 << 8 | 11, 17 << 8 | 13}},
      {"reorder h = N/2 - 1",
       4,
       literalBlock({10, 11, 12, 13, 14, 15, 16, 17}),
       {13 << 8 | 10, 15 << 8 | 12, 11 << 8 | 14, 17 << 8 | 16}},
      {"run length",
       5,
       {253, 3, 7, 255, 2, 254, 1, 2, 252, 1, 255, 0, 251},
       {M, M, M, 7, 0, 0, 258, M2, 251}},
      {"run length, truncated pair", 5, {254, 1}, {}},
      {"pair table then run length", 6, literalBlock({253, 2, 9}), {M, M, 9}},
      {"delta",
       7,
       {254, 0, 100, 127, 125, 255, 130, 253, 2, 126, 0},
       {100, 101, 100, 4, M, M, 4, -122}},
      {"delta, negative absolute value", 7, {255, 0, 127}, {-126, -125}},
      {"pair table then delta", 8, literalBlock({254, 0, 100, 127, 125}), {100, 101, 100}},
      {"unknown code", 9, {1, 2}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(unpackWords(c), c.expected) << c.what;
}

// The pair table's byte count is stored high byte first: 0x01 0x04 is 260 bytes, where the
// other order would read 1025 and run out of source bytes.
TEST(PackBlock, PairTableSizeIsReadHighByteFirst) {
  Bytes packed(260);
  for (std::size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<uint8_t>(i * 7);
  Bytes block = literalBlock(packed);
  ASSERT_EQ(block[3], 0x01);
  ASSERT_EQ(block[4], 0x04);
  TXArray dest(200, TDataType::intType);
  // 260 bytes go in and 130 words come out, each built from its two bytes low byte first.
  ASSERT_EQ(UnpackBlock(block.data(), block.size(), dest, 2, 130, 0), 130);
  for (int32_t k = 0; k < 130; ++k)
    EXPECT_EQ(static_cast<uint16_t>(dest.GetInt(k)),
              packed[2 * k] | packed[2 * k + 1] << 8)
        << "word " << k;

  // One byte short of the count: the block is refused, not read short.
  block.pop_back();
  EXPECT_EQ(UnpackBlock(block.data(), block.size(), dest, 2, 130, 0), 0);
}

TEST(PackBlock, OutputStartsAtTheElementOffset) {
  TXArray dest(8, TDataType::intType);
  const Bytes block{5, 6};
  // Writing starts at element 3. Element 2 keeps its 0, and the literal bytes 5 and 6 land at 3
  // and 4.
  EXPECT_EQ(UnpackBlock(block.data(), block.size(), dest, 5, 2, 3), 2);
  EXPECT_EQ(dest.GetInt(2), 0);
  EXPECT_EQ(dest.GetInt(3), 5);
  EXPECT_EQ(dest.GetInt(4), 6);
}

TEST(PackBlock, WritingPastTheDestinationFails) {
  TXArray dest(10, TDataType::intType);
  const Bytes block{255, 200};
  // Both calls would go past the 10-element destination: one starts at offset 0 and the other at
  // offset 11. Both return 0.
  EXPECT_EQ(UnpackBlock(block.data(), block.size(), dest, 5, 10, 0), 0);
  EXPECT_EQ(UnpackBlock(block.data(), block.size(), dest, 5, 10, 11), 0);
}

TEST(PackBlock, OversizedBlockIsRefused) {
  TXArray dest(10, TDataType::intType);
  const Bytes block(40000, 1);
  // A 40000-byte block is refused, and the call returns 0.
  EXPECT_EQ(UnpackBlock(block.data(), block.size(), dest, 0, 10, 0), 0);
}

TEST(PackBlock, CyclicTableRaisesDecompressionError) {
  const Bytes block{255, 129, 0, 0, 128, 0, 253, 0, 1, 128};
  TXArray src(static_cast<int32_t>(block.size()), TDataType::byteType);
  for (size_t i = 0; i < block.size(); ++i) src.SetByte(static_cast<int32_t>(i), block[i]);
  TXArray dest(64, TDataType::byteType);
  int32_t out = 0;
  try {
    // Called directly, the helper throws EDecompression for the cyclic table. UnpackBlock, given
    // the same bytes under code 2, returns 0 instead.
    unpackPairTable(src, 0, static_cast<int32_t>(block.size()), dest, 0, out);
    FAIL() << "no error";
  } catch (const EDecompression& e) {
    EXPECT_STREQ(e.what(), "Decompression error");
  }
}

// Holds when h is even; with an odd h the last swap touches byte h twice.
TEST(PackBlock, ReorderIsItsOwnInverse) {
  const Bytes once = literalBlock({1, 2, 3, 4, 5, 6, 7, 8});
  TXArray dest(8, TDataType::byteType);
  int32_t out = 0;
  TXArray src(static_cast<int32_t>(once.size()), TDataType::byteType);
  for (size_t i = 0; i < once.size(); ++i) src.SetByte(static_cast<int32_t>(i), once[i]);
  // Reorders the eight literal bytes once, wraps the result in a new literal block and reorders
  // again, after which the bytes come back as 1 to 8.
  unpackPairTableReordered(src, 0, static_cast<int32_t>(once.size()), dest, 0, out, 0);
  Bytes shuffled;
  for (int i = 0; i < 8; ++i) shuffled.push_back(dest.GetByte(i));
  const Bytes twice = literalBlock(shuffled);
  TXArray src2(static_cast<int32_t>(twice.size()), TDataType::byteType);
  for (size_t i = 0; i < twice.size(); ++i) src2.SetByte(static_cast<int32_t>(i), twice[i]);
  unpackPairTableReordered(src2, 0, static_cast<int32_t>(twice.size()), dest, 0, out, 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dest.GetByte(i), i + 1);
}

}  // namespace
}  // namespace vdn
