/*
 * Adds clock handling to the component base. The constructor registers the "time" driver, and
 * assignDriver sends that driver's values into the held time step; subclasses read the step
 * through timeStep() or currentStep().
 */
#include "framework/clockedinstance.h"

#include <utility>

namespace vdn {

TClockedInstance::TClockedInstance(void* pWrap, std::string sType, std::string sVersion,
                                   std::string sAuthor, int timeDriverID,
                                   const std::string& sTimeDescr)
    : TCropwellInstance(pWrap, std::move(sType), std::move(sVersion), std::move(sAuthor)),
      FTimeDriverID(timeDriverID) {
  // Runs after the base constructor's standard registrations; it allows exactly one connection and
  // uses the ID chosen by the subclass.
  addDriver("time", timeDriverID, 1, 1, "-", false, TIMESTEP_TYPE, sTimeDescr, "", 0);
}

void TClockedInstance::assignDriver(int driverID, uint32_t provider, TTypedValue& value) {
  // The value is copied into the step, and the base class is not called for the time driver.
  if (driverID == FTimeDriverID)
    FTimeStep.setValue(value);
  else
    TCropwellInstance::assignDriver(driverID, provider, value);
}

}  // namespace vdn
