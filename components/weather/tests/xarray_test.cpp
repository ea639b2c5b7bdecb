/*
 * Tests TXArray, a byte block typed by element kind. Its size comes from element count and type,
 * and its accessors read and write bytes, 16- and 32-bit little-endian integers, floats and single
 * bits, each indexed in units of its own width. Bad sizes and indices throw EArrayAllocationFail
 * and EArrayIndexOutOfRange with fixed messages. Retyping without reallocating, SetAllValues
 * truncation, TLongArray's fixed type and DumpValues text output are covered too.
 */
#include "xarray.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace vdn {
namespace {

TEST(XArray, SizesFollowTheElementType) {
  struct Case {
    TDataType type;
    int elSize;
  } cases[] = {{TDataType::byteType, 1}, {TDataType::shortIntType, 1}, {TDataType::wordType, 2},
               {TDataType::intType, 2},  {TDataType::longIntType, 4},  {TDataType::singleType, 4}};
  for (const auto& c : cases) {
    TXArray a(10, c.type);
    EXPECT_EQ(a.ArraySize(), 10);
    EXPECT_EQ(a.ArrayElSize(), c.elSize);
    EXPECT_EQ(a.ArrayMemUsed(), 10 * c.elSize);
    // Every byte of a new block reads zero.
    for (int i = 0; i < a.ArrayMemUsed(); ++i)
      EXPECT_EQ(a.GetByte(i), 0) << "block not zero-filled";
  }
}

TEST(XArray, ZeroOrNegativeSizeFailsToAllocate) {
  EXPECT_THROW(TXArray(0, TDataType::byteType), EArrayAllocationFail);
  EXPECT_THROW(TXArray(-5, TDataType::intType), EArrayAllocationFail);
  // 0x40000000 singles would need 4 GiB, which is refused like a zero or negative size.
  EXPECT_THROW(TXArray(0x40000000, TDataType::singleType), EArrayAllocationFail);
  try {
    TXArray(0, TDataType::byteType);
  } catch (const EArrayAllocationFail& e) {
    EXPECT_STREQ(e.what(), "Global Memory Allocation Failure.");
  }
}

TEST(XArray, AccessorBoundsFollowTheirWidth) {
  // Over 40 bytes, the last valid indices are 19 for ints, 39 for bytes, 9 for longs and singles,
  // and 319 for bits.
  TXArray a(10, TDataType::singleType);  // 40 bytes
  EXPECT_NO_THROW(a.GetInt(19));
  EXPECT_THROW(a.GetInt(20), EArrayIndexOutOfRange);
  EXPECT_THROW(a.GetInt(-1), EArrayIndexOutOfRange);
  EXPECT_NO_THROW(a.GetByte(39));
  EXPECT_THROW(a.GetByte(40), EArrayIndexOutOfRange);
  EXPECT_NO_THROW(a.GetLong(9));
  EXPECT_THROW(a.GetLong(10), EArrayIndexOutOfRange);
  EXPECT_THROW(a.SetSingle(10, 1.0f), EArrayIndexOutOfRange);
  EXPECT_NO_THROW(a.GetBit(319));
  EXPECT_THROW(a.GetBit(320), EArrayIndexOutOfRange);
  try {
    a.GetByte(40);
  } catch (const EArrayIndexOutOfRange& e) {
    EXPECT_STREQ(e.what(), "Array Indexed Out Of Available Range");
  }
}

TEST(XArray, WideReadsNeverPassAnOddEnd) {
  TXArray a(5, TDataType::byteType);
  EXPECT_NO_THROW(a.GetInt(1));
  EXPECT_THROW(a.GetInt(2), EArrayIndexOutOfRange);  // would need byte 5
  // GetLong(1) would cover bytes 4 to 7 of only 5.
  EXPECT_THROW(a.GetLong(1), EArrayIndexOutOfRange);
}

TEST(XArray, IntegersAreLittleEndian) {
  TXArray a(8, TDataType::byteType);
  a.SetInt(0, static_cast<int16_t>(0x1234));
  EXPECT_EQ(a.GetByte(0), 0x34);
  EXPECT_EQ(a.GetByte(1), 0x12);
  // SetLong(1) writes bytes 4 to 7, low byte first.
  a.SetLong(1, static_cast<int32_t>(0xA1B2C3D4));
  EXPECT_EQ(a.GetByte(4), 0xD4);
  EXPECT_EQ(a.GetByte(7), 0xA1);
  EXPECT_EQ(a.GetLong(1), static_cast<int32_t>(0xA1B2C3D4));
  // -2 as 16 bits is 0xFFFE, stored as FE then FF.
  a.SetInt(1, -2);
  EXPECT_EQ(a.GetByte(2), 0xFE);
  EXPECT_EQ(a.GetByte(3), 0xFF);
  a.SetSingle(0, 1.0f);  // 0x3F800000
  EXPECT_EQ(a.GetByte(3), 0x3F);
  EXPECT_EQ(a.GetByte(2), 0x80);
  a.SetShortInt(0, -1);
  EXPECT_EQ(a.GetByte(0), 255);
}

// Bit 0 is the top bit of byte 0, and bit 9 is 0x40 in byte 1.
TEST(XArray, BitsCountFromTheTopBit) {
  TXArray a(2, TDataType::byteType);
  a.SetByte(0, 0x80);
  a.SetByte(1, 0x40);
  EXPECT_TRUE(a.GetBit(0));
  for (int i = 1; i < 8; ++i) EXPECT_FALSE(a.GetBit(i)) << i;
  EXPECT_FALSE(a.GetBit(8));
  EXPECT_TRUE(a.GetBit(9));
}

TEST(XArray, ChangingTheTypeKeepsTheBlock) {
  TXArray a(10, TDataType::singleType);
  a.SetSingle(3, 2.5f);
  // Only the type changes: the 40 bytes and their contents stay, and ArraySize stays 10 although
  // the int width is 2.
  a.SetArrayType(TDataType::intType);
  EXPECT_EQ(a.ArrayType(), TDataType::intType);
  EXPECT_EQ(a.ArraySize(), 10);
  EXPECT_EQ(a.ArrayMemUsed(), 40);
  EXPECT_EQ(a.ArrayElSize(), 2);
  EXPECT_EQ(a.GetSingle(3), 2.5f);
}

// Values are cut toward zero: 2.7 gives 2 and -7.9 gives -7, while -1.5 becomes -1 and reads 255
// as a byte.
TEST(XArray, SetAllValuesTruncatesByType) {
  {
    TXArray a(4, TDataType::longIntType);
    a.SetAllValues(2.7f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.GetLong(i), 2);
  }
  {
    TXArray a(4, TDataType::byteType);
    a.SetAllValues(-1.5f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.GetByte(i), 255);
  }
  {
    TXArray a(3, TDataType::intType);
    a.SetAllValues(-7.9f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.GetInt(i), -7);
  }
  {
    TXArray a(3, TDataType::singleType);
    a.SetAllValues(0.25f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(a.GetSingle(i), 0.25f);
  }
  TXArray w(3, TDataType::wordType);
  try {
    // A word array throws runtime_error instead of filling.
    w.SetAllValues(1);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot set all values for a word type");
  }
}

TEST(XArray, LongArrayIgnoresTheTypeAskedFor) {
  // The type argument is ignored; three 4-byte elements make 12 bytes.
  TLongArray a(3, TDataType::byteType);
  EXPECT_EQ(a.ArrayType(), TDataType::longIntType);
  EXPECT_EQ(a.ArrayMemUsed(), 12);
}

std::string slurp(const std::string& name) {
  std::ifstream in(name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(XArray, DumpValuesWritesIntegersOrSaysUnsupported) {
  char tmpl[] = "/tmp/xarrayXXXXXX";
  // Only the name is needed, so the descriptor is closed at once.
  int fd = mkstemp(tmpl);
  ASSERT_GE(fd, 0);
  close(fd);
  TXArray a(3, TDataType::intType);
  a.SetInt(0, -4);
  a.SetInt(2, 300);
  a.DumpValues(tmpl);
  // Integer types print one value per line, and each call replaces the file, as the second dump
  // shows.
  EXPECT_EQ(slurp(tmpl), "-4\n0\n300\n");
  TXArray l(2, TDataType::longIntType);
  l.SetLong(1, 70000);
  l.DumpValues(tmpl);
  EXPECT_EQ(slurp(tmpl), "0\n70000\n");
  TXArray s(2, TDataType::singleType);
  s.DumpValues(tmpl);
  // Single arrays write a fixed notice instead of values.
  EXPECT_EQ(slurp(tmpl), "That type is not supported yet.\n");
  std::remove(tmpl);
}

}  // namespace
}  // namespace vdn
