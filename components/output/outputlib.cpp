// The output library's one component.
#include "framework/dxlexports.h"
#include "outputcomp.h"

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<vdn::TDB_OutInstance>(pWrapper);
}
