// Fixed-size memory blocks viewed as arrays of one of six element types.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vdn {

enum class TDataType : uint8_t {
  byteType,
  shortIntType,
  wordType,
  intType,
  longIntType,
  singleType
};

class EInvalidParam : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EArrayIndexOutOfRange : public std::out_of_range {
 public:
  EArrayIndexOutOfRange() : std::out_of_range("Array Indexed Out Of Available Range") {}
};

class EArrayAllocationFail : public std::runtime_error {
 public:
  EArrayAllocationFail() : std::runtime_error("Global Memory Allocation Failure.") {}
};

uint8_t dataTypeSize(TDataType t);

// The element type may change without touching the block, so the same bytes can be
// filled as 16-bit integers and read back as singles. All integers are little-endian.
class TXArray {
 public:
  TXArray(int32_t size, TDataType typeOfArray);
  virtual ~TXArray() = default;
  TXArray(const TXArray&) = delete;
  TXArray& operator=(const TXArray&) = delete;

  TDataType ArrayType() const { return aType; }
  void SetArrayType(TDataType t);
  int32_t ArraySize() const { return aSize; }
  uint8_t ArrayElSize() const { return aElSize; }
  int32_t ArrayMemUsed() const { return aMemSize; }

  uint8_t GetByte(int32_t i) const;
  void SetByte(int32_t i, uint8_t b);
  void SetShortInt(int32_t i, int8_t b);
  int16_t GetInt(int32_t i) const;
  void SetInt(int32_t i, int16_t v);
  int32_t GetLong(int32_t i) const;
  void SetLong(int32_t i, int32_t v);
  float GetSingle(int32_t i) const;
  void SetSingle(int32_t i, float x);
  bool GetBit(int32_t i) const;

  void SetAllValues(float value);
  void DumpValues(const std::string& filename) const;

  // Raw view of the block, for bulk copies.
  const uint8_t* Data() const { return aData.get(); }
  uint8_t* Data() { return aData.get(); }

 private:
  void check(int64_t byteIndex, int width) const;

  int32_t aSize = 0;
  int32_t aMemSize = 0;
  uint8_t aElSize = 0;
  std::unique_ptr<uint8_t[]> aData;
  TDataType aType;
};

// Always holds 32-bit integers, whatever type is asked for.
class TLongArray : public TXArray {
 public:
  TLongArray(int32_t size, TDataType /*typeOfArray*/ = TDataType::longIntType)
      : TXArray(size, TDataType::longIntType) {}
};

}  // namespace vdn
