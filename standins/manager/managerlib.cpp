// The management library's one component.
#include "framework/dxlexports.h"
#include "standins/manager/managercomp.h"

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<vdn::TManagerInstance>(pWrapper);
}
