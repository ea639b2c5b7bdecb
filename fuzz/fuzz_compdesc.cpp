// Component descriptions as a library might return them: any text is read into its head and
// entries, or refused with an error; every entry that is read builds its value.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/compdescr.h"

namespace {

template <class Entry>
void build(const std::string& xml) {
  try {
    Entry e(xml);
    Entry copy(e);
    (void)copy;
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    vdn::TComponentDescrParser d(text, "fuzz");
    (void)d.sClassName();
    int budget = 2000;  // the walks end; the budget only guards against one that does not
    for (std::string p = d.firstProperty(); !p.empty() && --budget > 0; p = d.nextProperty())
      build<vdn::TCompProperty>(p);
    for (std::string p = d.firstDriver(); !p.empty() && --budget > 0; p = d.nextDriver())
      build<vdn::TCompDriver>(p);
    for (std::string p = d.firstEvent(); !p.empty() && --budget > 0; p = d.nextEvent())
      build<vdn::TCompEvent>(p);
    if (budget <= 0) __builtin_trap();
  } catch (const std::exception&) {
  }
  // Each entry kind straight from the bytes, as a description's single entry would be.
  const std::string whole(text);
  build<vdn::TCompProperty>(whole);
  build<vdn::TCompDriver>(whole);
  build<vdn::TCompEvent>(whole);
  return 0;
}
