// The ostrans library's one component.
#include "components/translator/ostranswrap.h"
#include "framework/dxlexports.h"

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<vdn::TTranslatorInstance>(pWrapper);
}
