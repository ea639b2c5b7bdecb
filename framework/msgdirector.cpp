/*
 * Keeps each forwarded message as a heap-held trunk in one list that is never erased from. A freed
 * trunk has inMsgID 0 and is reused by the next addMsgTrunk, so a reference to a trunk stays valid
 * while the list grows. Branches are filed under a trunk as child messages go out. A reply is
 * matched newest trunk first by trunk type, child and branch ID. pruneBranch returns how many
 * branches remain open, and removeTrunk frees the trunk once it is done.
 */
#include "framework/msgdirector.h"

namespace vdn {

TTrunkMsg& TMsgDirector::addMsgTrunk(uint32_t returnToCompID, uint32_t trunkMsgID,
                                     int16_t trunkMsgType, uint32_t propID, uint32_t toAck) {
  // The first free trunk is reused before a new one is appended; a trunk added with ID 0 counts as
  // free at once and is not counted by msgCount.
  TTrunkMsg* trunk = nullptr;
  for (auto& t : trunkMsgList)
    if (t->inMsgID == 0) {
      trunk = t.get();
      break;
    }
  if (!trunk) {
    trunkMsgList.push_back(std::make_unique<TTrunkMsg>());
    trunk = trunkMsgList.back().get();
  }
  *trunk = TTrunkMsg{returnToCompID, trunkMsgID, trunkMsgType, toAck, propID, 0, {}};
  return *trunk;
}

void TMsgDirector::addMsgBranch(TTrunkMsg& trunk, uint32_t toCompID, uint32_t outgoingID) {
  trunk.branchMsgList.push_back({toCompID, outgoingID});
  ++trunk.branchCount;
}

TTrunkMsg* TMsgDirector::newestTrunk(uint32_t returnToCompID, uint32_t inMsgID) const {
  // Searches from the back so that, when the same asker repeats a message ID, the latest trunk is
  // the one used.
  for (auto it = trunkMsgList.rbegin(); it != trunkMsgList.rend(); ++it)
    if ((*it)->returnToCompID == returnToCompID && (*it)->inMsgID == inMsgID) return it->get();
  return nullptr;
}

bool TMsgDirector::addMsgBranch(uint32_t returnToCompID, uint32_t inMsgID, uint32_t toCompID,
                                uint32_t outgoingID) {
  TTrunkMsg* trunk = newestTrunk(returnToCompID, inMsgID);
  if (!trunk) return false;
  addMsgBranch(*trunk, toCompID, outgoingID);
  return true;
}

bool TMsgDirector::getBranch(int16_t trunkMsgType, uint32_t toCompID, uint32_t branchMsgID,
                             TTrunkMsg*& trunk) const {
  for (auto it = trunkMsgList.rbegin(); it != trunkMsgList.rend(); ++it) {
    const TTrunkMsg& t = **it;
    // Free trunks and trunks of another type are skipped, so a write and a query can share branch
    // IDs.
    if (t.inMsgID == 0 || t.inMsgType != trunkMsgType) continue;
    // A pruned branch has compID 0 and never matches again, so a second answer to the same branch
    // finds nothing.
    for (const TCompItem& b : t.branchMsgList)
      if (b.itemID == branchMsgID && b.compID == toCompID && b.compID != 0) {
        trunk = it->get();
        return true;
      }
  }
  return false;
}

bool TMsgDirector::isABranch(int16_t trunkMsgType, uint32_t toCompID, uint32_t branchMsgID) const {
  TTrunkMsg* trunk = nullptr;
  return getBranch(trunkMsgType, toCompID, branchMsgID, trunk);
}

uint32_t TMsgDirector::pruneBranch(int16_t trunkMsgType, uint32_t toCompID, uint32_t branchMsgID) {
  TTrunkMsg* trunk = nullptr;
  if (!getBranch(trunkMsgType, toCompID, branchMsgID, trunk)) return 0;
  // Finds the same branch again to mark it pruned; only the first match in the trunk is pruned.
  for (TCompItem& b : trunk->branchMsgList)
    if (b.itemID == branchMsgID && b.compID == toCompID) {
      b.compID = 0;
      // The guard keeps the count from wrapping below zero. With two branches, the first answer
      // returns 1 and the second returns 0, which tells the caller the last one has come in.
      if (trunk->branchCount > 0) --trunk->branchCount;
      break;
    }
  return trunk->branchCount;
}

void TMsgDirector::removeTrunk(uint32_t returnToCompID, uint32_t trunkMsgID) {
  if (TTrunkMsg* trunk = newestTrunk(returnToCompID, trunkMsgID)) {
    // Clearing the branches stops the freed trunk from matching old replies; the object stays in
    // the list for reuse.
    trunk->branchMsgList.clear();
    trunk->branchCount = 0;
    trunk->inMsgID = 0;
  }
}

int TMsgDirector::msgCount() const {
  int n = 0;
  // Counts trunks in use, not list entries, since freed trunks remain in the list.
  for (const auto& t : trunkMsgList)
    if (t->inMsgID != 0) ++n;
  return n;
}

}  // namespace vdn
