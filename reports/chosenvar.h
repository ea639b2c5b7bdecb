// A variable chosen from the stored outputs for a report: what the variable selection dialog
// answers (name and units) and what the results window hands to a section besides.
#pragma once

#include "farmsystem/defs.h"

#include <string>

namespace vdn {

struct TChosenVar {
  std::string name{};
  std::string units{};
  int index = 0;  // attribute id
  int decplaces = 0;
  int typeCode = 0;
  TAggreg aggreg = TAggreg::none;
  std::string sAggreg{};  // the aggregation as the chosen list shows it
  TColour colour = kAutoColour;
};

}  // namespace vdn
