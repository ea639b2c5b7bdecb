// CRC-32 (IEEE 802.3 / zlib) of a text, used to see whether a document changed since saved.
#pragma once

#include <cstdint>
#include <string_view>

namespace vdn {

// CRC-32 over the text's UTF-8 bytes; safe on any thread. "" gives 0, "123456789" 0xCBF43926.
std::uint32_t textCRC32(std::string_view text);

}  // namespace vdn
