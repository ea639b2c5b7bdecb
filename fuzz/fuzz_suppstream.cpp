// Reads arbitrary bytes as a supplement ration stream of any version (the first byte picks it).
// A ration that reads must write the current form, which reads back to the same supplements.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "farmsystem/params/woldsupp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 16384) return 0;
  const int version = data[0] % 8;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  vdn::TSupplementRation ration;
  try {
    ration.ReadFromStream(in, version);
  } catch (const vdn::TSupplementError&) {
    return 0;
  }
  std::stringstream out;
  ration.WriteToStream(out);
  vdn::TSupplementRation back;
  try {
    back.ReadFromStream(out, 6);
  } catch (const vdn::TSupplementError&) {
    std::abort();
  }
  if (back.Count() != ration.Count()) std::abort();
  for (int i = 0; i < ration.Count(); ++i) {
    const vdn::TSupplement& a = ration.Suppt(i);
    const vdn::TSupplement& b = back.Suppt(i);
    if (a.bRoughage != b.bRoughage) std::abort();
    for (int k = 0; k < vdn::SUPP_ATTRIBUTE_COUNT; ++k) {
      const float x = a.SuppAttr(k), y = b.SuppAttr(k);
      if (!(x == y) && !(x != x && y != y)) std::abort();  // NaN stays NaN
    }
  }
  return 0;
}
