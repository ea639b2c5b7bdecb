// Reads arbitrary bytes as a supplement table file. Whatever reads must write a table that
// reads back with the same count and roughage flags, and once in the writer's layout a table
// must come back from each further writing and reading unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "farmsystem/params/woldsupp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vdn::TSupplementLibrary first;
  try {
    first.ReadFromStrings("#all#", vdn::supplementTableLines(bytes));
  } catch (const vdn::TSupplementError&) {
  }
  const std::vector<std::string> w1 = first.WriteToStrings("");
  // Rows whose numbers alone pass the 255 characters a row holds cannot come back whole.
  const std::size_t bar = w1[0].find('|');
  for (const std::string& l : w1) {
    std::size_t chars = 0;
    for (char c : l) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (chars > bar + 1 + 255) return 0;
  }
  vdn::TSupplementLibrary second;
  try {
    second.ReadFromStrings("#all#", w1);
  } catch (const vdn::TSupplementError&) {
    std::abort();  // a written table must always read back
  }
  if (second.Count() != first.Count()) std::abort();
  for (int i = 0; i < first.Count(); ++i) {
    const vdn::TSupplement& a = first.Suppt(i);
    const vdn::TSupplement& b = second.Suppt(i);
    if (a.bRoughage != b.bRoughage) std::abort();
  }
  // The first writing puts a table into the writer's own layout (a narrower name column than
  // the names, say, is not kept yet); from then on writing and reading must not change it.
  const std::vector<std::string> w2 = second.WriteToStrings("");
  vdn::TSupplementLibrary third;
  try {
    third.ReadFromStrings("#all#", w2);
  } catch (const vdn::TSupplementError&) {
    std::abort();
  }
  if (third.WriteToStrings("") != w2) std::abort();
  return 0;
}
