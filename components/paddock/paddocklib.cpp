// The paddock library's one component.
#include "components/paddock/paddwrap.h"
#include "framework/dxlexports.h"

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<vdn::TPaddockInstance>(pWrapper);
}
