// The cashbook library's one component.
#include "components/cashbook/cashbook_wrap.h"
#include "framework/dxlexports.h"

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<vdn::TCashbookInstance>(pWrapper);
}
