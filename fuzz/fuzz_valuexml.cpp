// Builds DDML, SDML and init values from arbitrary texts. Whatever builds must write a text
// that builds the same value again (the writers' escaping and number forms hold).
#include "core/ddmlvalue.h"
#include "core/initvalue.h"
#include "core/sdmlvalue.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// A tree whose arrays hold elements alike (as every writer and reader of documents makes them);
// a mixed array built from a damaged text need not survive a rewrite.
bool regular(const vdn::TTypedValue& v) {
  for (int i = 1; i <= v.memberCount(); ++i) {
    const vdn::TTypedValue& m = *v.getMember(i);
    if (!regular(m)) return false;
    if (v.isArray()) {
      const vdn::TTypedValue& first = *v.getMember(1);
      if (m.isScalar() != first.isScalar() || m.isArray() != first.isArray() ||
          m.baseType() != first.baseType())
        return false;
      if (m.isScalar() && m.baseType() != v.baseType()) return false;
    }
  }
  return true;
}

template <typename V>
void roundTrip(const std::string& xml) {
  std::unique_ptr<V> first;
  try {
    first = std::make_unique<V>(xml, "");
  } catch (const vdn::TypedValueError&) {
    return;
  }
  // An empty text gives a value without shape or base type; there is nothing to write.
  if (!(first->isScalar() || first->isArray() || first->isRecord()) ||
      first->baseType() == vdn::btyNull)
    return;
  std::string written = first->getText(-1, 0);
  if (!regular(*first)) return;
  std::unique_ptr<V> second;
  try {
    second = std::make_unique<V>(written, "");
  } catch (const vdn::TypedValueError&) {
    std::abort();  // a written text must always read back
  }
  if (second->getText(-1, 0) != written) std::abort();
  // A type text lists one element per array, so only the SDML form keeps every element.
  if (std::is_same_v<V, vdn::TSDMLValue> && first->sizeBytes() != second->sizeBytes()) std::abort();
  (void)vdn::typeDescription(*first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 16384) return 0;
  std::string xml(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      roundTrip<vdn::TDDMLValue>(xml);
      break;
    case 1:
      roundTrip<vdn::TSDMLValue>(xml);
      break;
    default:
      roundTrip<vdn::TInitValue>(xml);
      break;
  }
  return 0;
}
