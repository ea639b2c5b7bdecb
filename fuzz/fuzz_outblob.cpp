// The outputs database reader's blob path: any bytes as the value record of one row, read into
// a numeric and a text column array. A damaged record must leave its cells missing and never
// read past the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/defs.h"
#include "reports/provdb.h"

using namespace vdn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Columns: the date, ids 1, 2, 5 and 7 (7 a Boolean), an id twice, one no record can hold.
  static const std::vector<int> indices = {DATE_FIELD_INDEX, 1, 2, -2, 5, 7, 1, 40000, -1};
  static TValueRecordRow numbers(indices, [](int id) { return id == 7; });
  static TValueRecordRow texts(indices, [](int id) { return id == 7; });
  TDoubleObject d;
  d.setLength(static_cast<long long>(numbers.columnCount()), 1);
  TStringObject s;
  s.setLength(static_cast<long long>(texts.columnCount()), 1);
  std::string why;
  const bool ok = numbers.fill(d, 0, 36892.5, data, size, why);
  texts.fill(s, 0, 36892.5, data, size, why);
  if (d.asDouble(0, 0) != 36892.5) __builtin_trap();
  // Columns 1 to 6 hold the selected ids; column 7 (index -1) is left as it was.
  if (!ok)
    for (std::size_t c = 1; c <= 6; ++c)
      if (!d.isMissing(c, 0)) __builtin_trap();
  if (!d.isMissing(6, 0) || d.asDouble(7, 0) != 0) __builtin_trap();
  for (std::size_t c = 0; c < s.x(); ++c) (void)s.asString(c, 0, 2);
  return 0;
}
