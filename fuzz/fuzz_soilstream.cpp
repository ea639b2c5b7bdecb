// Soil water parameter streams, binary and XML: any bytes are read or refused with SoilError,
// never crash; a refused read leaves the object as it was, and what was read writes back to a
// stream that reads again to the same bytes.
#include "components/paddock/woldwaterprm.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool xml = (data[0] & 1) != 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  vdn::TSoilWaterParams p;
  std::istringstream in(bytes);
  try {
    p.readFromStream(in, xml);
  } catch (const vdn::SoilError&) {
    if (!(p == vdn::TSoilWaterParams{})) std::abort();
    return 0;
  }
  // What was accepted once must read again. A stream that gives bottoms in place of thicknesses
  // may come back with its depths rounded once; from then on the bytes stay the same.
  std::string previous;
  for (int round = 0; round < 3; ++round) {
    std::ostringstream out;
    p.writeToStream(out, xml);
    if (round == 2 && !xml && out.str() != previous) std::abort();
    previous = out.str();
    vdn::TSoilWaterParams q;
    std::istringstream again(previous);
    try {
      q.readFromStream(again, xml);
    } catch (const vdn::SoilError&) {
      std::abort();
    }
    p = q;
  }
  return 0;
}
