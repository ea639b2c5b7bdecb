// Checkpoint and restore exchanges in progress: which message each waits for and which driver
// or setter it uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vdn {

inline constexpr uint32_t NO_CHECKPOINT_ID = 9999999;

struct TCheckPointProcess {
  uint32_t stateDriverID = NO_CHECKPOINT_ID;
  std::string stateDriver;
  int16_t msgType = 0;  // the kind awaited: 17, 22, 10 or 27
  uint32_t msgID = 0;
  std::string propertyValue;
  bool isRestoreProcess = false;
  // The exchange made its driver or setter (and so removes the driver when done).
  bool ownEntity = false;
};

class TCheckPointTracer {
 public:
  TCheckPointProcess& logCheckPoint(uint32_t msgID, int16_t msgType, const std::string& driverName,
                                    bool restoring);
  TCheckPointProcess& logCheckPointRestore(uint32_t msgID, int16_t msgType,
                                           const std::string& driverName,
                                           const std::string& driverValue);
  bool isCheckPointMsg(uint32_t msgID) const;
  bool isCheckPointRestoreMsg(uint32_t msgID) const;
  bool isCheckPointing(uint32_t driverID) const;
  // A restore waits for the answer to the set request of this setter.
  bool isRestoreSetter(uint32_t setterID) const;
  int16_t getMsgType(uint32_t msgID) const;
  uint32_t getDriverID(uint32_t msgID) const;
  std::string getDriver(uint32_t msgID) const;
  std::string getValue(uint32_t msgID) const;
  void updateMsg(uint32_t msgID, uint32_t newMsgID, int16_t msgType, uint32_t driverID);
  void setOwnEntity(uint32_t msgID, bool own);
  bool ownsEntity(uint32_t msgID) const;
  void clearDriverProcess(uint32_t driverID);
  void clearMsgProcess(uint32_t msgID);
  std::size_t count() const { return checkPointList.size(); }

 private:
  TCheckPointProcess* byMsg(uint32_t msgID) const;
  std::vector<std::unique_ptr<TCheckPointProcess>> checkPointList;
};

}  // namespace vdn
