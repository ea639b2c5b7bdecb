// Climora weather files: whatever the bytes, opening and reading every region must either
// succeed within the file or report failure.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "climora.h"
#include "weatherreader.h"

namespace {

const std::string& scratchFile() {
  // The scratch file is made once per process and rewritten for every input; abort stops the run
  // when no temporary file can be made.
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz_climoraXXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) abort();
    close(fd);
    return std::string(tmpl);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchFile();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  vdn::MetLocality m;
  try {
    // A file that fails to open or throws is a rejected input, not a finding.
    if (!m.Init(path, false)) return 0;
  } catch (const std::exception&) {
    return 0;
  }
  const vdn::TPackedDate first = m.FMetRecord.FirstDay, last = m.FMetRecord.LastDay;
  std::vector<vdn::TMetRecord> days(366);
  // Reads the whole file in consecutive ranges, each starting the day after the last one ended,
  // into 366 records.
  for (vdn::TPackedDate d = first; d <= last;) {
    const vdn::TPackedDate to = std::min(last, vdn::shiftDate(d, 365, 0, 0));
    if (m._GetDaily(d, to, days) == 0) __builtin_trap();  // the size was checked when opening
    d = vdn::shiftDate(to, 1, 0, 0);
  }
  std::vector<vdn::TMetSummaryRecord> s(400);
  // The summary queries vary which of day, month and year are zero, and include the file's own
  // first and last years and its first month.
  m._GetSummaries(0, 0, s);
  m._GetSummaries(vdn::packDate(0, 1, 0), vdn::packDate(0, 12, 0), s);
  m._GetSummaries(vdn::packDate(1, 1, 0), vdn::packDate(31, 12, 0), s);
  m._GetSummaries(vdn::packDate(0, 0, vdn::packedYear(first)),
                  vdn::packDate(0, 0, vdn::packedYear(last)), s);
  m._GetSummaries(vdn::packDate(0, vdn::packedMonth(first), vdn::packedYear(first)),
                  vdn::packDate(0, vdn::packedMonth(first), vdn::packedYear(first)), s);
  // Closed before the reader opens the same file.
  m.Done(false);
  try {
    vdn::TClimoraReader r(path);
    float v;
    for (int e = 0; e < vdn::WeatherElementCount; ++e) {
      // An EWeatherReader for one element lets the next element still be tried; any other
      // exception ends the reader stage.
      try {
        r.getData(first, static_cast<vdn::TWeatherData>(e), v);
        r.getData(last, static_cast<vdn::TWeatherData>(e), v);
      } catch (const vdn::EWeatherReader&) {
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
