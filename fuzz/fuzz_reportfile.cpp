// The report file reader on any bytes: it must end, raise only its own error, add nothing when
// it raises, and give back a layout that reads back to the same text once written.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/codepage.h"
#include "reports/reportpsr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vdn;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TReportManager m;
  m.Report().addTextSection("before", "", "", true);
  try {
    loadReportText(m, withoutXmlEncoding(textFromBytes(bytes, true)), "fuzz");
  } catch (const EReportFileError&) {
    if (m.Report().sectionCount() != 1) __builtin_trap();
    return 0;
  }
  // What was read writes and reads back to the same text.
  const std::string text = reportFileText(m.Report());
  TReportManager again;
  loadReportText(again, text, "again");
  if (reportFileText(again.Report()) != text) __builtin_trap();
  return 0;
}
