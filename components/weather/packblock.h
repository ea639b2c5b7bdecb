// Decoders of the packed blocks in which weather databases store daily data and summaries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "xarray.h"

namespace vdn {

class EDecompression : public std::runtime_error {
 public:
  EDecompression() : std::runtime_error("Decompression error") {}
};

// Packed 16-bit forms of the missing values of a weather series.
constexpr int16_t PackedMissing = 29999;
constexpr int16_t PackedMissing2 = 29998;

// Every count and position of a block is a signed 16-bit number.
constexpr int32_t MaxBlockBytes = 32767;

// The decoders share one shape: n source bytes from start in src, written into dest from the
// byte offset destOffset on; outCount is set to the number of bytes produced. Reading past the
// n source bytes or writing past dest raises EArrayIndexOutOfRange.
void unpackRaw(const TXArray& src, int32_t start, int32_t n, TXArray& dest, int32_t destOffset,
               int32_t& outCount);
void unpackBitFlags(const TXArray& src, int32_t start, int32_t n, TXArray& dest, int32_t destOffset,
                    int32_t& outCount);
void unpackPairTable(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                     int32_t destOffset, int32_t& outCount);
// Pair table followed by the byte-plane reorder; halfLess is 0 for code 3 and 1 for code 4.
void unpackPairTableReordered(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                              int32_t destOffset, int32_t& outCount, int halfLess);
void unpackRunLength(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                     int32_t destOffset, int32_t& outCount);
void unpackDelta(const TXArray& src, int32_t start, int32_t n, TXArray& dest, int32_t destOffset,
                 int32_t& outCount);
void unpackPairRunLength(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                         int32_t destOffset, int32_t& outCount);
void unpackPairDelta(const TXArray& src, int32_t start, int32_t n, TXArray& dest,
                     int32_t destOffset, int32_t& outCount);

// Unpacks one stored block with compression code 0..8 into dest from element offset on,
// expecting count elements. Returns the number of elements produced, 0 on any failure.
int32_t UnpackBlock(const uint8_t* data, size_t length, TXArray& dest, int code, int32_t count,
                    int32_t offset);

}  // namespace vdn
