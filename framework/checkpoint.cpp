/*
 * Keeps one record per checkpoint or restore exchange in progress, in the order they were logged.
 * A record is created under a message ID, may later be re-keyed by updateMsg with a new message
 * ID, type and driver ID, and is looked up by message ID, by driver ID or as a restore setter.
 * Look-ups by message ID take the first record that matches. Records are heap-held, so references
 * returned by the log calls stay valid until clearDriverProcess or clearMsgProcess erases them.
 */
#include "framework/checkpoint.h"

#include <algorithm>

namespace vdn {

TCheckPointProcess& TCheckPointTracer::logCheckPoint(uint32_t msgID, int16_t msgType,
                                                     const std::string& driverName,
                                                     bool restoring) {
  // Heap-allocated so that the reference returned survives later push_backs that reallocate the
  // vector.
  auto p = std::make_unique<TCheckPointProcess>();
  p->stateDriver = driverName;
  p->msgType = msgType;
  p->msgID = msgID;
  p->isRestoreProcess = restoring;
  // Duplicate message IDs are not checked; byMsg will find only the earliest.
  checkPointList.push_back(std::move(p));
  return *checkPointList.back();
}

TCheckPointProcess& TCheckPointTracer::logCheckPointRestore(uint32_t msgID, int16_t msgType,
                                                            const std::string& driverName,
                                                            const std::string& driverValue) {
  // A restore record is an ordinary record flagged as restoring, plus the value to restore.
  TCheckPointProcess& p = logCheckPoint(msgID, msgType, driverName, true);
  p.propertyValue = driverValue;
  return p;
}

// A linear search that returns the first match in log order, or nullptr.
TCheckPointProcess* TCheckPointTracer::byMsg(uint32_t msgID) const {
  for (const auto& p : checkPointList)
    if (p->msgID == msgID) return p.get();
  return nullptr;
}

bool TCheckPointTracer::isCheckPointMsg(uint32_t msgID) const {
  return std::any_of(checkPointList.begin(), checkPointList.end(),
                     [&](const auto& p) { return p->msgID == msgID && !p->isRestoreProcess; });
}

bool TCheckPointTracer::isCheckPointRestoreMsg(uint32_t msgID) const {
  return std::any_of(checkPointList.begin(), checkPointList.end(),
                     [&](const auto& p) { return p->msgID == msgID && p->isRestoreProcess; });
}

bool TCheckPointTracer::isCheckPointing(uint32_t driverID) const {
  return std::any_of(checkPointList.begin(), checkPointList.end(),
                     [&](const auto& p) { return p->stateDriverID == driverID; });
}

bool TCheckPointTracer::isRestoreSetter(uint32_t setterID) const {
  return std::any_of(checkPointList.begin(), checkPointList.end(), [&](const auto& p) {
    // Only restore records of message type 27 whose driver ID is this setter's ID count.
    return p->isRestoreProcess && p->msgType == 27 && p->stateDriverID == setterID;
  });
}

int16_t TCheckPointTracer::getMsgType(uint32_t msgID) const {
  const TCheckPointProcess* p = byMsg(msgID);
  // A miss gives 0, the same as a record's default type.
  return p ? p->msgType : 0;
}

uint32_t TCheckPointTracer::getDriverID(uint32_t msgID) const {
  const TCheckPointProcess* p = byMsg(msgID);
  // A miss gives NO_CHECKPOINT_ID, which is also the driver ID of a record that updateMsg has not
  // yet touched, so the two cannot be told apart.
  return p ? p->stateDriverID : NO_CHECKPOINT_ID;
}

std::string TCheckPointTracer::getDriver(uint32_t msgID) const {
  const TCheckPointProcess* p = byMsg(msgID);
  return p ? p->stateDriver : std::string();
}

std::string TCheckPointTracer::getValue(uint32_t msgID) const {
  const TCheckPointProcess* p = byMsg(msgID);
  return p ? p->propertyValue : std::string();
}

// Re-keys the record, so later look-ups by the old message ID miss. An unknown msgID does nothing.
void TCheckPointTracer::updateMsg(uint32_t msgID, uint32_t newMsgID, int16_t msgType,
                                  uint32_t driverID) {
  if (TCheckPointProcess* p = byMsg(msgID)) {
    p->msgID = newMsgID;
    p->msgType = msgType;
    p->stateDriverID = driverID;
  }
}

void TCheckPointTracer::setOwnEntity(uint32_t msgID, bool own) {
  if (TCheckPointProcess* p = byMsg(msgID)) p->ownEntity = own;
}

bool TCheckPointTracer::ownsEntity(uint32_t msgID) const {
  const TCheckPointProcess* p = byMsg(msgID);
  return p && p->ownEntity;
}

void TCheckPointTracer::clearDriverProcess(uint32_t driverID) {
  // Only the first record with this driver ID is removed; any others stay.
  auto it = std::find_if(checkPointList.begin(), checkPointList.end(),
                         [&](const auto& p) { return p->stateDriverID == driverID; });
  if (it != checkPointList.end()) checkPointList.erase(it);
}

void TCheckPointTracer::clearMsgProcess(uint32_t msgID) {
  auto it = std::find_if(checkPointList.begin(), checkPointList.end(),
                         [&](const auto& p) { return p->msgID == msgID; });
  if (it != checkPointList.end()) checkPointList.erase(it);
}

}  // namespace vdn
