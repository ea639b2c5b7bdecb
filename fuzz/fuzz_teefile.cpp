// The chart file reader on any text: it must end, raise only its own error, and a chart it
// reads must come back the same after writing it out and reading it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "reports/chartstore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vdn::TChartModel chart;
  try {
    chart = vdn::chartFromXML(text, "fuzz.tee");
  } catch (const vdn::EChartFileError&) {
    return 0;
  }
  const vdn::TChartModel again = vdn::chartFromXML(vdn::chartToXML(chart), "again.tee");
  if (!(again == chart)) std::abort();
  return 0;
}
