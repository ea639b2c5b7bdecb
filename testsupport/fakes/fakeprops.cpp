// fakeprops.so: stands in for weather, soil water or any other provider in tests. Every init
// value becomes a readable property of that name, type and value.
#include "framework/dxlexports.h"
#include "testsupport/fakes/initprops.h"

#include <memory>

namespace vdn {

std::unique_ptr<TCropwellInstance> createComponentInstance(void* pWrapper) {
  return std::make_unique<TInitPropsInstance>(pWrapper, "FakeProps", "1.0", "test");
}

}  // namespace vdn
