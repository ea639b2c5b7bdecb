// Value records read from an outputs database: any bytes are refused or read back exactly.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "outdbformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const vdn::ValueRecord rec = vdn::decodeValueRecord(data, size);
    std::vector<unsigned char> again;
    vdn::encodeValueRecord(rec, again);
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  } catch (const vdn::OutDbError&) {
  }
  return 0;
}
