// Packed weather blocks: any bytes, any code, any expected count must decode or fail cleanly.
#include <cstddef>
#include <cstdint>

#include "packblock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int code = data[0] % 10;
  const int32_t count = 1 + ((data[1] | (data[2] << 8)) % 2048);
  const int32_t offset = data[1] % 8;
  for (vdn::TDataType type :
       {vdn::TDataType::intType, vdn::TDataType::byteType, vdn::TDataType::singleType}) {
    vdn::TXArray dest(count + offset, type);
    const int32_t n = vdn::UnpackBlock(data + 3, size - 3, dest, code, count, offset);
    if (n < 0 || int64_t{n} * dest.ArrayElSize() > dest.ArrayMemUsed()) __builtin_trap();
  }
  return 0;
}
