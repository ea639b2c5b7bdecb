// Feeds arbitrary type texts and data blocks to the variant-encoded record helpers: the input
// is "event name", NUL, "type text", NUL, data block. A type that is recognised as encoded must
// decode to a plain record of one field per group, take the block (or refuse it with an
// exception) and convert to the plain record and back without a crash.
#include "components/translator/translate_variant.h"
#include "core/ddmlvalue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  const char* nul1 = static_cast<const char*>(std::memchr(p, 0, size));
  if (!nul1) return 0;
  const char* nul2 =
      static_cast<const char*>(std::memchr(nul1 + 1, 0, static_cast<std::size_t>(end - nul1 - 1)));
  if (!nul2) return 0;
  const std::string event(p, nul1);
  const std::string typeText(nul1 + 1, nul2);
  const auto* block = reinterpret_cast<const std::uint8_t*>(nul2 + 1);
  const std::size_t blockSize = static_cast<std::size_t>(end - nul2 - 1);
  try {
    vdn::TDDMLValue declared(typeText, "");
    const bool encoded = vdn::isVariantEncoded(declared);
    const std::string decoded = vdn::decodedVariantType(declared, event);
    if (encoded == decoded.empty()) std::abort();
    if (!encoded) return 0;
    vdn::TDDMLValue plain(decoded, "");
    if (plain.memberCount() * 5 != declared.memberCount()) std::abort();
    declared.setData(block, blockSize);
    vdn::variantToPlain(declared, plain);
    vdn::TDDMLValue again(vdn::encodedVariantType(plain), "");
    if (!vdn::isVariantEncoded(again)) std::abort();
    vdn::plainToVariant(plain, again, 7);
  } catch (const std::exception&) {
  }
  return 0;
}
