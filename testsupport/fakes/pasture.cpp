// pasture.so: stands in for a pasture population in tests. It declares the init values a
// farm-system import writes, with the cohort shapes of the farm-system pasture, and keeps them
// as readable properties.
#include "framework/dxlexports.h"
#include "testsupport/fakes/declaredinit.h"

#include <string>

namespace vdn {
namespace {

// The herbage field shared by the green and dry cohort types. Each herbage entry holds six
// parallel double arrays, each with its own unit.
const std::string HERBAGE =
    "<field name=\"herbage\" array=\"T\"><element>"
    "<field name=\"dmd\" kind=\"double\" array=\"T\" unit=\"kg/kg\"/>"
    "<field name=\"weight\" kind=\"double\" array=\"T\" unit=\"kg/ha\"/>"
    "<field name=\"n_conc\" kind=\"double\" array=\"T\" unit=\"kg/kg\"/>"
    "<field name=\"p_conc\" kind=\"double\" array=\"T\" unit=\"kg/kg\"/>"
    "<field name=\"s_conc\" kind=\"double\" array=\"T\" unit=\"kg/kg\"/>"
    "<field name=\"spec_area\" kind=\"double\" array=\"T\" unit=\"cm^2/g\"/>"
    "</element></field>";
// Green cohorts form a list. Each cohort has a status, the shared herbage, root weights as a list
// of double arrays, a rooting depth, several indices and a frost count.
const std::string GREEN =
    "<type array=\"T\"><element><field name=\"status\" kind=\"string\"/>" + HERBAGE +
    "<field name=\"root_wt\" array=\"T\"><element kind=\"double\" array=\"T\" unit=\"kg/ha\"/>"
    "</field><field name=\"rt_dep\" kind=\"double\" unit=\"mm\"/>"
    "<field name=\"estab_index\" kind=\"double\" unit=\"-\"/>"
    "<field name=\"stress_index\" kind=\"double\" unit=\"-\"/>"
    "<field name=\"stem_reloc\" kind=\"double\" unit=\"kg/ha\"/>"
    "<field name=\"frosts\" kind=\"integer4\"/></element></type>";
// Dry cohorts carry only a status and the shared herbage.
const std::string DRY =
    "<type array=\"T\"><element><field name=\"status\" kind=\"string\"/>" + HERBAGE +
    "</element></type>";
// Seeds is a single record of four double arrays, not a list.
const std::string SEEDS =
    "<type><field name=\"soft_unripe\" kind=\"double\" array=\"T\" unit=\"kg/ha\"/>"
    "<field name=\"soft_ripe\" kind=\"double\" array=\"T\" unit=\"kg/ha\"/>"
    "<field name=\"hard_unripe\" kind=\"double\" array=\"T\" unit=\"kg/ha\"/>"
    "<field name=\"hard_ripe\" kind=\"double\" array=\"T\" unit=\"kg/ha\"/></type>";

}  // namespace

std::unique_ptr<TCropwellInstance> createComponentInstance(void* pWrapper) {
  const char* const DBL = "<type kind=\"double\"/>";
  // Each Decl pairs an init-value name with its type text. green, dry and seeds pass c_str()
  // pointers into namespace-scope strings, which live as long as the program.
  const std::vector<TDeclaredInitInstance::Decl> decls = {
      {"species", "<type kind=\"string\"/>"},
      {"fertility", DBL},
      {"max_rtdep", "<type kind=\"double\" unit=\"mm\"/>"},
      {"lagged_day_t", "<type kind=\"double\" unit=\"oC\"/>"},
      {"phenology", DBL},
      {"flower_time", "<type kind=\"double\" unit=\"d\"/>"},
      {"extinct_coeff", "<type kind=\"double\" array=\"T\"/>"},
      {"green", GREEN.c_str()},
      {"dry", DRY.c_str()},
      {"seeds", SEEDS.c_str()},
      {"seed_dorm_time", "<type kind=\"double\" unit=\"d\"/>"},
      {"germ_index", "<type kind=\"double\" unit=\"d\"/>"},
  };
  // Unlike fakepasture.cpp, the instance is named FakePasture2.
  return std::make_unique<TDeclaredInitInstance>(pWrapper, "FakePasture2", decls);
}

}  // namespace vdn
