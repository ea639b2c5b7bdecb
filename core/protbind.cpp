/*
 * Loads the engine library and resolves its entry points once, in the constructor, keeping each as
 * an untyped pointer; every wrapper then casts its pointer back to the matching signature from
 * core/protabi.h and forwards the call, passing std::string arguments as C strings. The seven
 * required entry points must all resolve or the constructor throws, while the value-request entry
 * point is optional and requestValue reports false without it. The two date helpers shift between
 * Julian day numbers and date-times by a fixed offset.
 */
#include "core/protbind.h"

#include "core/dynlib.h"
#include "core/osinterface.h"
#include "core/protabi.h"

namespace vdn {

namespace {

using TProtRequestValueFn = std::uint8_t (*)(std::intptr_t, std::uintptr_t,
                                             TProtValueRequestCallback, std::int32_t, double,
                                             std::int32_t, std::int32_t, const char*, const char*);

// Turns a stored symbol address back into a typed function pointer; Fn must match the exported
// signature exactly.
template <class Fn>
Fn as(void* p) {
  return reinterpret_cast<Fn>(p);
}

}  // namespace

TProtEngine::TProtEngine(const std::string& path) : path_(path) {
  try {
    lib_ = std::make_unique<DynLib>(path);
  } catch (const DynLibError& e) {
    // The plain text when the file is not there; the loader's reason when it is.
    if (!TOSInterface::fileExists(path)) throw EngineError("Unable to load DLL " + path);
    throw EngineError(e.what());
  }
  // Each entry names a symbol and the member it fills, so one loop binds all seven and stops at
  // the first miss; a throw from here destroys the already built unique_ptr member lib_ during
  // unwinding.
  const struct {
    const char* name;
    void** slot;
  } required[] = {{"_protBeginRun", &beginRun_},       {"_protCreateProcess", &createProcess_},
                  {"_protTraceConfig", &traceConfig_}, {"_protGetToday", &getToday_},
                  {"_protEndRun", &endRun_},           {"_protDestroy", &destroy_},
                  {"_protLogConfig", &logConfig_}};
  for (const auto& r : required) {
    *r.slot = lib_->findSymbol(r.name);
    if (!*r.slot)
      throw EngineError(std::string("Unable to link to function ") + r.name + " in DLL " + path);
  }
  // Optional: a null result is kept, and hasRequestValue and requestValue test for it instead of
  // throwing.
  requestValue_ = lib_->findSymbol("_protRequestValue");
}

TProtEngine::~TProtEngine() = default;

std::intptr_t TProtEngine::createProcess() const {
  return as<TProtCreateProcessFn>(createProcess_)();
}

void TProtEngine::traceConfig(std::intptr_t instance, const std::string& fileName, bool isOn,
                              bool useNames, bool fullMsgs, bool connections, bool showTimes,
                              double startTrace, double endTrace) const {
  as<TProtTraceConfigFn>(traceConfig_)(instance, fileName.c_str(), isOn, useNames, fullMsgs,
                                       connections, showTimes, startTrace, endTrace);
}

void TProtEngine::logConfig(std::intptr_t instance, const std::string& fileName, bool isOn) const {
  as<TProtLogConfigFn>(logConfig_)(instance, fileName.c_str(), isOn);
}

std::int32_t TProtEngine::beginRun(std::intptr_t instance, const std::string& script) const {
  return as<TProtBeginRunFn>(beginRun_)(instance, script.c_str());
}

std::int32_t TProtEngine::getToday(std::intptr_t instance, double* today) const {
  return as<TProtGetTodayFn>(getToday_)(instance, today);
}

void TProtEngine::endRun(std::intptr_t instance) const { as<TProtEndRunFn>(endRun_)(instance); }

void TProtEngine::destroy(std::intptr_t instance) const { as<TProtDestroyFn>(destroy_)(instance); }

bool TProtEngine::requestValue(std::intptr_t instance, std::uintptr_t context,
                               TProtValueRequestCallback callback, std::int32_t reqID,
                               double firstTime, std::int32_t interval, std::int32_t intervalType,
                               const std::string& propertyName,
                               const std::string& propertyDDML) const {
  // Without the optional entry point nothing is sent and the request reads as not taken; otherwise
  // any non-zero byte from the engine counts as taken.
  if (!requestValue_) return false;
  return as<TProtRequestValueFn>(requestValue_)(instance, context, callback, reqID, firstTime,
                                                interval, intervalType, propertyName.c_str(),
                                                propertyDDML.c_str()) != 0;
}

// Example: Julian day 2415020.5 gives 2415020.5 + 0.5 - 2415019 = 2.0, and dateTimeToJulian(2.0)
// gives 2415020.5 back, so the pair round-trips.
double julianToDateTime(double x) { return x + 0.5 - 2415019; }
double dateTimeToJulian(double x) { return x - 0.5 + 2415019; }

}  // namespace vdn
