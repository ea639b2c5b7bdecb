#include "standins/manager/managerlimits.h"

#include <cerrno>
#include <cstdlib>

namespace vdn {

namespace {

// A whole positive number from the environment; the default when unset or not one.
long long countSetting(const char* name, long long byDefault) {
  const char* text = std::getenv(name);
  if (!text || !*text) return byDefault;
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v <= 0) return byDefault;
  return v;
}

}  // namespace

TEvalLimits settingLimits() {
  TEvalLimits limits;
  limits.maxSteps = static_cast<long>(countSetting("VDN_RULES_MAX_STEPS", DEFAULT_MAX_RULE_STEPS));
  limits.maxTextBytes = static_cast<std::size_t>(
      countSetting("VDN_RULES_MAX_TEXT_BYTES", static_cast<long long>(DEFAULT_MAX_TEXT_BYTES)));
  return limits;
}

}  // namespace vdn
