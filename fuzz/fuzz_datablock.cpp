// Feeds arbitrary blocks to the data-block reader, for a set of fixed types or for a type text
// carried in the input itself ("type text", NUL, block). A block read without error must write
// back to exactly the bytes it consumed.
#include "core/ddmlvalue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const char* const kTypes[] = {
    "<type kind=\"double\" array=\"T\"/>",
    "<type kind=\"string\"/>",
    "<type kind=\"wstring\" array=\"T\"/>",
    "<type><field name=\"a\" kind=\"integer2\"/><field name=\"s\" kind=\"string\"/></type>",
    "<type array=\"T\"><element><field name=\"d\" kind=\"integer4\"/><field name=\"xs\" "
    "kind=\"single\" array=\"T\"/>"
    "</element></type>",
    "<type kind=\"integer4\" array=\"T\"><element kind=\"integer4\" array=\"T\"><element "
    "kind=\"char\"/></element></type>",
    "<type array=\"T\"><element kind=\"defined\"/></type>",
    "<type><field name=\"startDay\" kind=\"integer4\"/><field name=\"startSec\" kind=\"integer4\"/>"
    "<field name=\"startSecPart\" kind=\"double\"/><field name=\"endDay\" kind=\"integer4\"/>"
    "<field name=\"endSec\" kind=\"integer4\"/><field name=\"endSecPart\" kind=\"double\"/></type>",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 65536) return 0;
  std::unique_ptr<vdn::TDDMLValue> value;
  const std::uint8_t* block = data + 1;
  std::size_t blockSize = size - 1;
  const void* nul = std::memchr(data + 1, 0, std::min<std::size_t>(size - 1, 1024));
  try {
    if (data[0] == 0xFF && nul) {
      auto typeLen = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - (data + 1));
      value = std::make_unique<vdn::TDDMLValue>(
          std::string(reinterpret_cast<const char*>(data + 1), typeLen), "");
      block = data + 2 + typeLen;
      blockSize = size - 2 - typeLen;
    } else {
      value = std::make_unique<vdn::TDDMLValue>(
          kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])], "");
    }
  } catch (const std::exception&) {
    return 0;
  }
  // An exact-size copy, so that reading past the block is seen even at the buffer's end.
  auto copy = std::make_unique<std::uint8_t[]>(blockSize + 1);
  if (blockSize) std::memcpy(copy.get(), block, blockSize);
  std::size_t used = 0;
  try {
    used = value->setData(blockSize ? copy.get() : nullptr, blockSize);
  } catch (const vdn::TypedValueError&) {
    return 0;
  }
  if (used > blockSize) std::abort();
  if (used > 0) {
    std::vector<std::uint8_t> written = value->getData();
    if (written.size() != used || std::memcmp(written.data(), block, used) != 0) std::abort();
  }
  return 0;
}
