#include "core/ucrc.h"

#include <zlib.h>

namespace vdn {

std::uint32_t textCRC32(std::string_view text) {
  // crc32_z takes the whole length, so texts beyond 4 GB need no chunking.
  const auto* bytes = reinterpret_cast<const Bytef*>(text.data());
  return static_cast<std::uint32_t>(crc32_z(0L, bytes, text.size()));
}

}  // namespace vdn
