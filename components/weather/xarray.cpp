/*
 * Keeps a fixed, zero-filled block of bytes and reads and writes it as elements of one chosen
 * width, little-endian, with each access bounds-checked against the block's byte size.
 * Single-precision values are stored as their 4-byte bit pattern, and bits are addressed most
 * significant first.
 */
#include "xarray.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>

namespace vdn {

namespace {

// Truncates toward zero; values beyond 64 bits wrap like any out-of-range conversion would
// not be allowed to, so they are clamped first.
int64_t truncToInt(float v) {
  // NaN becomes 0, and values past about ±9.2e18 are clamped, since converting an out-of-range
  // double to int64_t is undefined.
  if (std::isnan(v)) return 0;
  double t = std::trunc(static_cast<double>(v));
  if (t >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (t <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

}  // namespace

// Element widths in bytes; a value outside these cases counts as 1.
uint8_t dataTypeSize(TDataType t) {
  switch (t) {
    case TDataType::byteType:
    case TDataType::shortIntType:
      return 1;
    case TDataType::wordType:
    case TDataType::intType:
      return 2;
    case TDataType::longIntType:
    case TDataType::singleType:
      return 4;
  }
  return 1;
}

TXArray::TXArray(int32_t size, TDataType typeOfArray) : aType(typeOfArray) {
  aElSize = dataTypeSize(typeOfArray);
  // Multiplied in 64 bits so the cap test sees the true size: 600,000,000 singles are 2.4e9 bytes,
  // over INT32_MAX, and throw.
  const int64_t bytes = static_cast<int64_t>(size) * aElSize;
  if (size <= 0 || bytes > std::numeric_limits<int32_t>::max()) throw EArrayAllocationFail();
  aSize = size;
  aMemSize = static_cast<int32_t>(bytes);
  aData.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]());
  if (!aData) throw EArrayAllocationFail();
}

void TXArray::SetArrayType(TDataType t) {
  // Only the type and element width change; the element count and the block stay as built.
  aType = t;
  aElSize = dataTypeSize(t);
}

void TXArray::check(int64_t byteIndex, int width) const {
  // The first byte must lie in the block; so must the last, or the read would pass the end.
  if (byteIndex < 0 || byteIndex + width > aMemSize) throw EArrayIndexOutOfRange();
}

uint8_t TXArray::GetByte(int32_t i) const {
  check(i, 1);
  return aData[i];
}

void TXArray::SetByte(int32_t i, uint8_t b) {
  check(i, 1);
  aData[i] = b;
}

void TXArray::SetShortInt(int32_t i, int8_t b) {
  check(i, 1);
  aData[i] = static_cast<uint8_t>(b);
}

int16_t TXArray::GetInt(int32_t i) const {
  // The byte offset is computed in 64 bits so a large index cannot overflow before the bounds
  // check.
  const int64_t p = int64_t{i} * 2;
  check(p, 2);
  return static_cast<int16_t>(aData[p] | (aData[p + 1] << 8));
}

void TXArray::SetInt(int32_t i, int16_t v) {
  const int64_t p = int64_t{i} * 2;
  check(p, 2);
  const auto u = static_cast<uint16_t>(v);
  aData[p] = static_cast<uint8_t>(u & 0xFF);
  aData[p + 1] = static_cast<uint8_t>(u >> 8);
}

int32_t TXArray::GetLong(int32_t i) const {
  const int64_t p = int64_t{i} * 4;
  check(p, 4);
  const uint32_t u = uint32_t{aData[p]} | (uint32_t{aData[p + 1]} << 8) |
                     (uint32_t{aData[p + 2]} << 16) | (uint32_t{aData[p + 3]} << 24);
  return static_cast<int32_t>(u);
}

void TXArray::SetLong(int32_t i, int32_t v) {
  const int64_t p = int64_t{i} * 4;
  check(p, 4);
  const auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) aData[p + k] = static_cast<uint8_t>((u >> (8 * k)) & 0xFF);
}

float TXArray::GetSingle(int32_t i) const {
  const auto u = static_cast<uint32_t>(GetLong(i));
  float x;
  std::memcpy(&x, &u, 4);
  return x;
}

void TXArray::SetSingle(int32_t i, float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  SetLong(i, static_cast<int32_t>(u));
}

bool TXArray::GetBit(int32_t i) const {
  if (i < 0) throw EArrayIndexOutOfRange();
  const uint8_t b = GetByte(i / 8);
  // Bit i lies in byte i/8 counted from the top bit: i 0 gives mask 128, i 9 gives byte 1 with
  // mask 64.
  return (b & (128u >> (i % 8))) != 0;
}

void TXArray::SetAllValues(float value) {
  // Truncated once; narrow types keep the low bits, so 300.7 becomes 300 and is stored in a byte
  // as 44, while singles store the value unchanged.
  const int64_t t = truncToInt(value);
  for (int32_t i = 0; i < aSize; ++i) {
    switch (aType) {
      case TDataType::byteType:
      case TDataType::shortIntType:
        SetByte(i, static_cast<uint8_t>(t & 0xFF));
        break;
      case TDataType::wordType:
        throw std::runtime_error("Cannot set all values for a word type");
      case TDataType::intType:
        SetInt(i, static_cast<int16_t>(static_cast<uint16_t>(t & 0xFFFF)));
        break;
      case TDataType::longIntType:
        SetLong(i, static_cast<int32_t>(static_cast<uint32_t>(t & 0xFFFFFFFF)));
        break;
      case TDataType::singleType:
        SetSingle(i, value);
        break;
    }
  }
}

void TXArray::DumpValues(const std::string& filename) const {
  std::ofstream out(filename, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("Cannot create " + filename);
  // Writes decimal text, one value per line; every other type writes only the notice line.
  if (aType == TDataType::intType) {
    for (int32_t i = 0; i < aSize; ++i) out << GetInt(i) << '\n';
  } else if (aType == TDataType::longIntType) {
    for (int32_t i = 0; i < aSize; ++i) out << GetLong(i) << '\n';
  } else {
    out << "That type is not supported yet.\n";
  }
  if (!out) throw std::runtime_error("Cannot write " + filename);
}

}  // namespace vdn
