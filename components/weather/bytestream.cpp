/*
 * TMemStream is a growable byte buffer with a cursor: writes extend it, and reads past the end
 * throw EStreamError. Multi-byte values are stored little-endian whatever the host order, and
 * floats are stored as their bit pattern. Short strings are a length byte, then the bytes, then
 * optional zero padding to a fixed width.
 */
#include "bytestream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vdn {

void TMemStream::Write(const void* data, size_t n) {
  if (n == 0) return;
  // Writing inside the buffer overwrites bytes in place, and writing past the end grows the
  // buffer.
  if (FPos + n > FBytes.size()) FBytes.resize(FPos + n);
  std::memcpy(FBytes.data() + FPos, data, n);
  FPos += n;
}

void TMemStream::Read(void* data, size_t n) {
  // A failed read leaves the position unchanged.
  if (n > Remaining()) throw EStreamError("Stream read error");
  if (n == 0) return;
  std::memcpy(data, FBytes.data() + FPos, n);
  FPos += n;
}

void TMemStream::WriteI16(int16_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  const uint8_t b[2] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8)};
  Write(b, 2);
}

void TMemStream::WriteI32(int32_t v) {
  uint8_t b[4];
  putI32(b, v);
  Write(b, 4);
}

void TMemStream::WriteF32(float v) { WriteI32(std::bit_cast<int32_t>(v)); }

uint8_t TMemStream::ReadU8() {
  uint8_t v;
  Read(&v, 1);
  return v;
}

int16_t TMemStream::ReadI16() {
  uint8_t b[2];
  Read(b, 2);
  // For example, the bytes 0x34 then 0x12 give 0x1234.
  return static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8)));
}

int32_t TMemStream::ReadI32() {
  uint8_t b[4];
  Read(b, 4);
  return getI32(b);
}

float TMemStream::ReadF32() { return std::bit_cast<float>(ReadI32()); }

void TMemStream::WriteShortString(const std::string& s, size_t padTo) {
  // Strings longer than 255 bytes are truncated. For example, "abc" with padTo 10 writes 1+3+7 =
  // 11 bytes.
  const size_t len = std::min<size_t>(s.size(), 255);
  WriteU8(static_cast<uint8_t>(len));
  Write(s.data(), len);
  if (padTo > len) {
    const std::vector<uint8_t> zeros(padTo - len, 0);
    Write(zeros.data(), zeros.size());
  }
}

std::string TMemStream::ReadShortString(size_t padTo) {
  const size_t len = ReadU8();
  std::string s(len, '\0');
  Read(s.data(), len);
  if (padTo > len) {
    // Skips the padding, and fails if the stream is shorter than the padding.
    if (padTo - len > Remaining()) throw EStreamError("Stream read error");
    FPos += padTo - len;
  }
  return s;
}

void putI32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  // Byte i holds bits 8i to 8i+7, which makes the order little-endian.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t getI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

void putF32(uint8_t* p, float v) { putI32(p, std::bit_cast<int32_t>(v)); }
float getF32(const uint8_t* p) { return std::bit_cast<float>(getI32(p)); }

}  // namespace vdn
