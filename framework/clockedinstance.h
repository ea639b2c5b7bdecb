// A component that follows the time server's clock: a "time" driver of the "timestep" type
// whose value, each time it arrives, becomes the component's current step.
#pragma once

#include "framework/cwinstance.h"
#include "framework/timevalue.h"

#include <cstdint>
#include <string>

namespace vdn {

class TClockedInstance : public TCropwellInstance {
 public:
  // Registers the "time" driver under timeDriverID before the component's own registrations.
  TClockedInstance(void* pWrap, std::string sType, std::string sVersion, std::string sAuthor,
                   int timeDriverID, const std::string& sTimeDescr);

  // The time driver's value becomes the current step; any other goes to the base class.
  void assignDriver(int driverID, uint32_t provider, TTypedValue& value) override;

  int timeDriverID() const { return FTimeDriverID; }
  const TTimeStep& timeStep() const { return FTimeStep; }

 protected:
  TTimeStep& currentStep() { return FTimeStep; }

 private:
  int FTimeDriverID;
  TTimeStep FTimeStep;
};

}  // namespace vdn
