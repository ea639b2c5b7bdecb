// soilwater.so: stands in for a soil-water module in tests. It declares the init values a
// farm-system import writes and keeps them as readable properties.
#include "framework/dxlexports.h"
#include "testsupport/fakes/declaredinit.h"

namespace vdn {

std::unique_ptr<TCropwellInstance> createComponentInstance(void* pWrapper) {
  static const std::vector<TDeclaredInitInstance::Decl> decls = {
      {"layers", "<type kind=\"double\" array=\"T\" unit=\"mm\"/>"},
      {"horizons", "<type kind=\"integer4\" array=\"T\"/>"},
      {"params",
       "<type array=\"T\"><element><field name=\"bd\" kind=\"double\" unit=\"Mg/m^3\"/>"
       "<field name=\"sat\" kind=\"double\" unit=\"mm/mm\"/>"
       "<field name=\"shc\" kind=\"double\" unit=\"mm/d\"/>"
       "<field name=\"dul\" kind=\"double\" unit=\"mm/mm\"/>"
       "<field name=\"ll15\" kind=\"double\" unit=\"mm/mm\"/>"
       "<field name=\"sand\" kind=\"double\" unit=\"g/g\"/>"
       "<field name=\"clay\" kind=\"double\" unit=\"g/g\"/></element></type>"},
      {"evap_alpha", "<type kind=\"double\" unit=\"mm/d^0.5\"/>"},
      {"soil_albedo", "<type kind=\"double\"/>"},
      {"sw", "<type kind=\"double\" array=\"T\" unit=\"mm/mm\"/>"},
  };
  return std::make_unique<TDeclaredInitInstance>(pWrapper, "FakeSoilWater", decls);
}

}  // namespace vdn
