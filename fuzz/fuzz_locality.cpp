// Locality byte and text forms and data arrays: whatever the bytes, reading must either
// succeed within the data or raise an error; what is read writes back and reads again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dataarray.h"
#include "locality.h"
#include "localityfile.h"
#include "structdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  try {
    vdn::TMemStream s(bytes);
    vdn::TDataArray a = vdn::TDataArray::Load(s);
    vdn::TMemStream out;
    a.Store(out);
    out.Seek(0);
    // Compared as bytes: a NaN read from the input is not equal to itself.
    vdn::TMemStream again;
    vdn::TDataArray::Load(out).Store(again);
    if (again.Bytes() != out.Bytes()) __builtin_trap();
  } catch (const std::exception&) {
  }
  // No weather folder: fillers bind no readers, so nothing outside the input is touched.
  try {
    vdn::TMemStream s(bytes);
    vdn::TWeatherLocality loc("", "");
    loc.LoadFromStream(s);
    vdn::TMemStream out;
    loc.StoreToStream(out, 20);
  } catch (const std::exception&) {
  }
  const std::string text(data, data + size);
  try {
    vdn::TStructuredData d(text);
    (void)d.Text();
  } catch (const std::exception&) {
  }
  try {
    vdn::TWeatherLocality loc("", "");
    if (vdn::isLocalityText(text)) loc.LoadFromText(text);
  } catch (const std::exception&) {
  }
  return 0;
}
