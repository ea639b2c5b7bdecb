// SILO text weather files: any text must be read or refused with an error, never crash.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "silo.h"

namespace {

// Makes one private directory under /tmp on the first call and gives every input the same file
// path inside it.
const std::string& scratchFile() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz_siloXXXXXX";
    if (!mkdtemp(tmpl)) abort();
    return std::string(tmpl) + "/weather.txt";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratchFile();
  FILE* f = fopen(path.c_str(), "wb");
  // An input whose file cannot be opened is skipped rather than failed.
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  try {
    vdn::TSILOReader r(path);
    int n = 0;
    // At most 400 days are read, so a file claiming a long date range cannot make one input run
    // long; a reader error for one value is swallowed so later elements and days are still read.
    for (vdn::TPackedDate d = r.FirstDay(); d <= r.LastDay() && n < 400; vdn::stepDay(d), ++n) {
      for (int e = 0; e < vdn::WeatherElementCount; ++e) {
        float v;
        try {
          r.getData(d, static_cast<vdn::TWeatherData>(e), v);
        } catch (const vdn::EWeatherReader&) {
        }
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
