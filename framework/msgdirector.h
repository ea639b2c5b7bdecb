// The bookkeeping of a system component's forwarded messages: each message forwarded to the
// children is a trunk, each child message sent for it a branch; the answer goes back when the
// last branch is answered.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vdn {

inline constexpr int16_t TRUNK_WRITE = 20;  // a forwarded write of the state
inline constexpr int16_t TRUNK_QUERY = 21;  // a forwarded query of the state

struct TCompItem {
  uint32_t compID = 0;  // 0: pruned, never matches again
  uint32_t itemID = 0;  // a request's message ID, or a setter's registration ID
};

struct TTrunkMsg {
  uint32_t returnToCompID = 0;
  uint32_t inMsgID = 0;  // 0: a free trunk
  int16_t inMsgType = 0;
  uint32_t toAck = 0;
  uint32_t propID = 0;
  uint32_t branchCount = 0;
  std::vector<TCompItem> branchMsgList;
};

class TMsgDirector {
 public:
  TTrunkMsg& addMsgTrunk(uint32_t returnToCompID, uint32_t trunkMsgID, int16_t trunkMsgType,
                         uint32_t propID, uint32_t toAck);
  void addMsgBranch(TTrunkMsg& trunk, uint32_t toCompID, uint32_t outgoingID);
  // Files the branch under the newest trunk of that asker and message; false when none.
  bool addMsgBranch(uint32_t returnToCompID, uint32_t inMsgID, uint32_t toCompID,
                    uint32_t outgoingID);
  // Newest trunk of the type first.
  bool getBranch(int16_t trunkMsgType, uint32_t toCompID, uint32_t branchMsgID,
                 TTrunkMsg*& trunk) const;
  bool isABranch(int16_t trunkMsgType, uint32_t toCompID, uint32_t branchMsgID) const;
  // The branches left open in its trunk; 0 also when nothing matched.
  uint32_t pruneBranch(int16_t trunkMsgType, uint32_t toCompID, uint32_t branchMsgID);
  void removeTrunk(uint32_t returnToCompID, uint32_t trunkMsgID);
  int msgCount() const;

 private:
  TTrunkMsg* newestTrunk(uint32_t returnToCompID, uint32_t inMsgID) const;
  std::vector<std::unique_ptr<TTrunkMsg>> trunkMsgList;
};

}  // namespace vdn
