// The weather library's one component.
#include "framework/dxlexports.h"
#include "weathercomp.h"

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<vdn::TWeatherInstance>(pWrapper);
}
