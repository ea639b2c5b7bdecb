// The bounds a management script works within, read from the settings: the same for a run of
// the script and for the program's check of it, so that the check refuses what the run would.
#pragma once

#include "rules/expression.h"

namespace vdn {

// VDN_RULES_MAX_STEPS and VDN_RULES_MAX_TEXT_BYTES, read at each call; the defaults, which no
// sensible script meets, where one is unset or is no whole positive number.
TEvalLimits settingLimits();

}  // namespace vdn
