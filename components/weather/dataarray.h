// A resizable array of reals, integers, Booleans or texts with conversions between them,
// a byte form, aggregation that skips missing values, percentiles and sorting.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytestream.h"
#include "components/output/aggregtype.h"
#include "core/stdmath.h"

namespace vdn {

enum TArrayBase { daReal, daInt, daBool, daText };

class EDataArray : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int32_t DataArrayMaxSize = 100000;

// Nearest integer, halves to even; 0 for a missing real; clipped to the 32-bit range.
int32_t roundToInt(float x);
// The number in the standard decimal syntax ("." as the point), else BLANK_VALUE.
float textToReal(const std::string& s);
// Six significant digits; "n/a" for a missing value; "0.0" for zero.
std::string realToText(float x);

class TDataArray {
 public:
  explicit TDataArray(int32_t Sz = 0) : TDataArray(Sz, daReal) {}
  TDataArray(int32_t Sz, TArrayBase Typ);
  TDataArray(const TDataArray& Src) = default;
  TDataArray& operator=(const TDataArray&) = default;
  // Reads the byte form from the stream's position.
  static TDataArray Load(TMemStream& Stream);
  void Store(TMemStream& Stream) const;

  TArrayBase daType() const { return FType; }
  int32_t Size() const { return FSize; }
  void SetSize(int32_t n);

  float getReal(int32_t i) const;
  int32_t getInt(int32_t i) const;
  bool getBool(int32_t i) const;
  std::string getText(int32_t i) const;
  void setReal(int32_t i, float x);
  void setInt(int32_t i, int32_t n);
  void setBool(int32_t i, bool b);
  void setText(int32_t i, const std::string& s);

  float Aggreg(AggregType Agg, int32_t Start, int32_t N) const;
  float Percentile(float Pctile) const;
  void Sort(bool Ascending);

  bool operator==(const TDataArray& o) const = default;

 private:
  void checkRead(int32_t i) const;
  void checkWrite(int32_t i) const;

  TArrayBase FType;
  int32_t FSize = 0;
  std::vector<float> FReals;
  std::vector<int32_t> FInts;
  std::vector<uint8_t> FBools;
  std::vector<std::string> FList;
};

}  // namespace vdn
