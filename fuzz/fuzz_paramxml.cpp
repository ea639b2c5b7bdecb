// Reads arbitrary text as a pasture, ruminant or generic parameter tree, in replace or merge
// mode. Whatever reads must write a text that reads again, and the second writing must be
// the same as the third (names and values survive the writer's escaping and number forms).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "farmsystem/params/animprm.h"
#include "farmsystem/params/woldpastprm.h"
#include "farmsystem/params/woldprmread.h"

namespace {

template <class T>
void roundTrip(const std::string& xml, bool modify) {
  const vdn::TParameterXMLFactory& f = vdn::ParamXMLFactory();
  T first;
  try {
    f.readFromXML(xml, first, false);
    if (modify) f.readFromXML(xml, first, true);
  } catch (const vdn::TParamError&) {
    return;
  }
  const std::string w1 = f.sParamXML(first);
  T second, third;
  try {
    f.readFromXML(w1, second, false);
    const std::string w2 = f.sParamXML(second);
    f.readFromXML(w2, third, false);
    if (f.sParamXML(third) != w2) std::abort();
  } catch (const vdn::TParamError&) {
    std::abort();  // a written tree must always read back
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 32768) return 0;
  const std::string xml(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool modify = (data[0] & 4) != 0;
  switch (data[0] % 3) {
    case 0:
      roundTrip<vdn::TPastureParamSet>(xml, modify);
      break;
    case 1:
      roundTrip<vdn::TAnimalParamSet>(xml, modify);
      break;
    default:
      roundTrip<vdn::TParameterSet>(xml, modify);
      break;
  }
  return 0;
}
