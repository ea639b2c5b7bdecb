// A component proxy that stands in a simulation document's factor list: a complete alternative
// version of a component of the tree, named by that component's fully qualified name.
#pragma once

#include "core/dxlcomp.h"

#include <string>

namespace vdn {

class TVDComponent : public TDXLComponent {
 public:
  using TDXLComponent::TDXLComponent;

  // Fully qualified name of the base component this value replaces; empty for a component
  // that sits inside a factor value.
  std::string replaces;

  // The opening tag with name, replaces, active and class, every value escaped.
  std::string writeOpenTag(const std::string& elementName) const override;
};

}  // namespace vdn
