/*
 * Runs component events as table-driven state machines. TStateMachine keeps for each state a type
 * and a successor per condition; nextState asks the overridable stateCondition for the current
 * state's condition and looks up the successor, and TMEvent answers with the component's step
 * result and runs end actions at END. TEventsManager keeps one TMEvent per registration ID and a
 * termination request that can complete only while nothing runs.
 */
#include "framework/eventsm.h"

#include <algorithm>

namespace vdn {

// ---------------------------------------------------------------------------------------------
// TStateMachine

TStateMachine::TStateMachine() : FStates(MAX_STATE - MIN_STATE + 1) {
  // An entry nobody defined ends the event with its completion rather than dropping it at idle.
  for (int s = 1; s <= MAX_STATE; ++s)
    for (int c = MIN_COND; c <= MAX_COND; ++c) rec(s).next[c - MIN_COND] = END;
  // By default an event goes IDLE -> state 1 -> END -> IDLE, each step on condition 0.
  rec(END).type = 0;
  rec(END).next[0 - MIN_COND] = IDLE;
  rec(IDLE).type = 1;
  rec(IDLE).next[0 - MIN_COND] = 1;
  FCurrState = IDLE;
  noteShape();
}

// FOneStep stays true only while that default shape holds: IDLE goes to 1 on condition 0 and state
// 1 goes to END on every condition.
void TStateMachine::noteShape() {
  FOneStep = rec(IDLE).next[0 - MIN_COND] == 1;
  for (int c = MIN_COND; c <= MAX_COND && FOneStep; ++c)
    FOneStep = rec(1).next[c - MIN_COND] == END;
}

void TStateMachine::checkState(int iState) {
  if (iState < MIN_STATE || iState > MAX_STATE)
    throw EventStateError("Invalid event state " + std::to_string(iState));
}

namespace {
void checkCondition(int iCondition) {
  if (iCondition < TStateMachine::MIN_COND || iCondition > TStateMachine::MAX_COND)
    throw EventStateError("Invalid event state condition " + std::to_string(iCondition));
}
}  // namespace

void TStateMachine::defineState(int iState, int iType) {
  checkState(iState);
  rec(iState).type = iType;
  // Redefining a state sends its transitions for conditions 0 through MAX_COND back to END.
  for (int c = 0; c <= MAX_COND; ++c) rec(iState).next[c - MIN_COND] = END;
  noteShape();
}

void TStateMachine::defineTransition(int iState, int iCondition, int iTo) {
  checkState(iState);
  checkCondition(iCondition);
  checkState(iTo);
  rec(iState).next[iCondition - MIN_COND] = iTo;
  noteShape();
}

void TStateMachine::setCurrentState(int iState) {
  checkState(iState);
  FCurrState = iState;
}

int TStateMachine::currentStateType() const { return rec(FCurrState).type; }

int TStateMachine::stateType(int iState) const {
  checkState(iState);
  return rec(iState).type;
}

// An out-of-range state or condition throws EventStateError instead of reading outside the table.
int TStateMachine::transition(int iState, int iCondition) const {
  checkState(iState);
  checkCondition(iCondition);
  return rec(iState).next[iCondition - MIN_COND];
}

int TStateMachine::nextState() {
  const int cond = stateCondition(FCurrState);
  return transition(FCurrState, cond);
}

int TStateMachine::stateCondition(int) { return 0; }

// ---------------------------------------------------------------------------------------------
// TMEvent

TMEvent::TMEvent(TEventHost& parentC, TEventsManager& parentM, std::string sName, int iEventID)
    : name(std::move(sName)), eventID(iEventID), parentComp(&parentC), parentMgr(&parentM) {}

TMEvent::TMEvent(const TMEvent& src, bool idleCopy)
    : TStateMachine(src),
      name(src.name),
      eventID(src.eventID),
      parentComp(src.parentComp),
      parentMgr(src.parentMgr) {
  // The copy has its own copy of the table and the same name, ID and owners, but starts at IDLE so
  // it can run a new occurrence.
  if (idleCopy) setCurrentState(IDLE);
}

void TMEvent::notIdle() { throw EventStateError("You cannot begin a running event!"); }

void TMEvent::badCondition(int cond) {
  throw EventStateError("Invalid event state condition " + std::to_string(cond));
}

int TMEvent::stateCondition(int state) {
  // END runs the end actions and takes condition 0, which leads to IDLE unless redefined.
  if (state == END) {
    endActions();
    return 0;
  }
  // A step that failed (already reported) answers 0, as it always has here.
  const int cond = runStep(state, HostStep{parentComp});
  return cond == STEP_FAILED ? 0 : cond;
}

// ---------------------------------------------------------------------------------------------
// TEventsManager

TEventsManager::TEventsManager(TEventHost& parentComponent) : parentComp(&parentComponent) {}

void TEventsManager::addEventType(const std::string& sName, int iRegID) {
  if (iRegID < 0) throw EventStateError("No event registered for " + std::to_string(iRegID));
  if (eventList.size() <= static_cast<size_t>(iRegID))
    eventList.resize(static_cast<size_t>(iRegID) + 1);
  auto& place = eventList[static_cast<size_t>(iRegID)];
  // A machine replaced from one of its own steps must outlive that step.
  if (place && place->getCurrentState() != TStateMachine::IDLE) retired.push_back(std::move(place));
  place = std::make_unique<TMEvent>(*parentComp, *this, sName, iRegID);
  // Each new machine gets the next serial, telling a replacement apart from the machine it
  // replaced.
  place->FSerial = ++FSerials;
}

void TEventsManager::defineEventState(int iRegID, int iState, int iType) {
  // An unregistered ID is ignored here, whereas beginOther throws for it.
  if (TMEvent* m = getEvent(iRegID)) m->defineState(iState, iType);
}

void TEventsManager::defineEventTransition(int iRegID, int iState, int iResult, int iTo) {
  if (TMEvent* m = getEvent(iRegID)) m->defineTransition(iState, iResult, iTo);
}

void TEventsManager::beginOther(int iRegID, uint32_t iSender, uint32_t iPublisher,
                               uint32_t iMsgID, TTypedValue* params, bool bNotify) {
  TMEvent* machine = getEvent(iRegID);
  if (!machine) throw EventStateError("No event registered for " + std::to_string(iRegID));
  // A new occurrence arriving from inside a running one runs on a fresh copy of the table.
  std::unique_ptr<TMEvent> copy;
  // The registered machine keeps its state; the occurrence runs on an IDLE copy destroyed when
  // beginOther returns.
  if (machine->getCurrentState() != TStateMachine::IDLE) {
    copy = std::make_unique<TMEvent>(*machine, true);
    machine = copy.get();
  }
  runOccurrence(machine, iSender, iPublisher, iMsgID, params, bNotify,
                TMEvent::HostStep{parentComp});
}

void TEventsManager::beginOtherOf(int iRegID, uint64_t senderAndMsg, uint32_t iPublisher,
                                  TTypedValue* params, bool bNotify) {
  // Low 32 bits are the sender, high 32 bits the message ID: 0x0000000700000005 gives sender 5,
  // message 7.
  beginOther(iRegID, static_cast<uint32_t>(senderAndMsg), iPublisher,
             static_cast<uint32_t>(senderAndMsg >> 32), params, bNotify);
}

void TEventsManager::terminateNow() {
  terminateDone = true;
  // Marked done before the host terminates and the completion goes to the requester stored by
  // reqTerminate.
  parentComp->hostTerminate();
  parentComp->hostSendComplete(terminateMsgFrom, terminateMsgID);
}

void TEventsManager::appendRequest(int eventID, uint32_t msgID) {
  requestList.push_back({eventID, msgID});
}

bool TEventsManager::reqTerminate(uint32_t termMsgFrom, uint32_t termMsgID) {
  terminateMsgFrom = termMsgFrom;
  terminateMsgID = termMsgID;
  needToTerminate = true;
  terminateDone = false;
  // Completes now only if FRunning is 0 and every registered machine is IDLE; otherwise
  // needToTerminate stays set with terminateDone false.
  bool idle = FRunning == 0;
  for (const auto& m : eventList)
    if (m && m->getCurrentState() != TStateMachine::IDLE) idle = false;
  if (idle) terminateDone = true;  // the caller completes it now
  return idle;
}

void TEventsManager::getTerminationMsgDetails(uint32_t& termMsgFrom, uint32_t& termMsgID) const {
  termMsgFrom = terminateMsgFrom;
  termMsgID = terminateMsgID;
}

}  // namespace vdn
