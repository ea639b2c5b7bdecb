// A growable byte buffer read and written like a file: the byte forms of data arrays,
// localities and set records are built and parsed through it. Little-endian throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMemStream {
 public:
  TMemStream() = default;
  explicit TMemStream(std::vector<uint8_t> bytes) : FBytes(std::move(bytes)) {}

  size_t Size() const { return FBytes.size(); }
  size_t Position() const { return FPos; }
  size_t Remaining() const { return FPos < FBytes.size() ? FBytes.size() - FPos : 0; }
  // Moving past the end is allowed; a later write fills the gap with zeros.
  void Seek(size_t pos) { FPos = pos; }
  void Clear() {
    FBytes.clear();
    FPos = 0;
  }
  const std::vector<uint8_t>& Bytes() const { return FBytes; }
  std::vector<uint8_t>& Bytes() { return FBytes; }

  void Write(const void* data, size_t n);
  // Raises EStreamError("Stream read error") when fewer than n bytes are left.
  void Read(void* data, size_t n);

  void WriteU8(uint8_t v) { Write(&v, 1); }
  void WriteI16(int16_t v);
  void WriteI32(int32_t v);
  void WriteF32(float v);
  uint8_t ReadU8();
  int16_t ReadI16();
  int32_t ReadI32();
  float ReadF32();

  // One length byte, then max(length, padTo) bytes; texts are cut to 255 bytes.
  void WriteShortString(const std::string& s, size_t padTo = 0);
  std::string ReadShortString(size_t padTo = 0);

 private:
  std::vector<uint8_t> FBytes;
  size_t FPos = 0;
};

// Little-endian helpers for fixed records held in plain byte arrays.
void putI32(uint8_t* p, int32_t v);
int32_t getI32(const uint8_t* p);
void putF32(uint8_t* p, float v);
float getF32(const uint8_t* p);

}  // namespace vdn
