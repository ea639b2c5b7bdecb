// The binding of the outside simulation engine ("prot.dll", here prot.so): the library loaded by
// absolute path and its entry points bound by name.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace vdn {

class DynLib;

// "Unable to load DLL <path>" and "Unable to link to function <name> in DLL <path>".
class EngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Answers to a value request: context, request ID, time, answer count, owner ID, data block,
// data size; true when taken.
using TProtValueRequestCallback = std::uint8_t (*)(std::uintptr_t context, std::int32_t requestID,
                                                   double time, std::int32_t answerCount,
                                                   std::int32_t ownerID, const void* dataPtr,
                                                   std::int32_t dataSize);

class TProtEngine {
 public:
  // Loads the library and binds every required entry point; throws EngineError. A missing
  // entry point leaves nothing loaded behind.
  explicit TProtEngine(const std::string& path);
  ~TProtEngine();
  TProtEngine(const TProtEngine&) = delete;
  TProtEngine& operator=(const TProtEngine&) = delete;

  const std::string& path() const { return path_; }

  std::intptr_t createProcess() const;
  void traceConfig(std::intptr_t instance, const std::string& fileName, bool isOn, bool useNames,
                   bool fullMsgs, bool connections, bool showTimes, double startTrace,
                   double endTrace) const;
  void logConfig(std::intptr_t instance, const std::string& fileName, bool isOn) const;
  std::int32_t beginRun(std::intptr_t instance, const std::string& script) const;
  std::int32_t getToday(std::intptr_t instance, double* today) const;
  void endRun(std::intptr_t instance) const;
  void destroy(std::intptr_t instance) const;
  bool hasRequestValue() const { return requestValue_ != nullptr; }
  bool requestValue(std::intptr_t instance, std::uintptr_t context,
                    TProtValueRequestCallback callback, std::int32_t reqID, double firstTime,
                    std::int32_t interval, std::int32_t intervalType,
                    const std::string& propertyName, const std::string& propertyDDML) const;

 private:
  std::string path_;
  std::unique_ptr<DynLib> lib_;
  void* beginRun_ = nullptr;
  void* createProcess_ = nullptr;
  void* traceConfig_ = nullptr;
  void* getToday_ = nullptr;
  void* endRun_ = nullptr;
  void* destroy_ = nullptr;
  void* logConfig_ = nullptr;
  void* requestValue_ = nullptr;
};

// Julian day numbers and date-times (days from 30 December 1899).
double julianToDateTime(double x);
double dateTimeToJulian(double x);

}  // namespace vdn
