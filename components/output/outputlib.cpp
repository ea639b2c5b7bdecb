// The output library's one component.
#include "framework/dxlexports.h"
#include "outputcomp.h"

#if VDN_OUTPUT_INTERBASE
#include "ibdb.h"

#include <mutex>
#endif

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
#if VDN_OUTPUT_INTERBASE
  // The Interbase kind is registered once per process, before the first component is made, even
  // when instances are created concurrently.
  static std::once_flag interbase;
  std::call_once(interbase, [] { vdn::registerInterbaseKind(); });
#endif
  return std::make_unique<vdn::TDB_OutInstance>(pWrapper);
}
