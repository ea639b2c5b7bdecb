// Event state machines: the transition table, the automaton of one registered event, and the
// events of one component with their outstanding requests and a deferred terminate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vdn {

class TTypedValue;

class EventStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a machine needs from the component that owns it.
class TEventHost {
 public:
  virtual ~TEventHost() = default;
  // One step of work; returns the condition (-1 to 9) that picks the next state.
  virtual int hostEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) = 0;
  virtual void hostSendComplete(uint32_t msgTo, uint32_t msgID) = 0;
  // A step raised: the host reports it before the event's end actions run.
  virtual void hostStepFailed(int eventID, const std::string& eventName,
                              const std::string& what) = 0;
  // The deferred terminate is about to be completed: the component's own Terminate runs here.
  virtual void hostTerminate() = 0;
  // The requests of the event the component lists itself (see TEventsManager::registrations)
  // still open among those sent while registration `since` or a later one was current.
  virtual int hostOpenRequests(int /*eventID*/, uint32_t /*since*/) { return 0; }
};

class TStateMachine {
 public:
  static constexpr int MIN_STATE = -1;
  static constexpr int MAX_STATE = 99;
  static constexpr int MIN_COND = -1;
  static constexpr int MAX_COND = 9;
  static constexpr int IDLE = 0;
  static constexpr int END = -1;

  TStateMachine();
  TStateMachine(const TStateMachine& SrcMachine) = default;
  TStateMachine& operator=(const TStateMachine&) = default;
  virtual ~TStateMachine() = default;

  // Conditions 0 to 9 of the state lead to the end state; condition -1 keeps its entry.
  void defineState(int iState, int iType);
  void defineTransition(int iState, int iCondition, int iTo);
  int getCurrentState() const { return FCurrState; }
  void setCurrentState(int iState);
  int currentStateType() const;
  int stateType(int iState) const;
  int transition(int iState, int iCondition) const;
  void startMachine() { FCurrState = rec(IDLE).next[0 - MIN_COND]; }
  int nextState();

 protected:
  virtual int stateCondition(int state);
  // The table's next state without the checks: for a state and condition already known valid.
  // Its offsets as unsigned: never negative for such a state and condition, they need no
  // widening, and are those the walk's own checks have just worked out.
  int nextOf(int iState, int iCondition) const {
    return FStates[static_cast<unsigned>(iState - MIN_STATE)]
        .next[static_cast<unsigned>(iCondition - MIN_COND)];
  }
  void enterState(int iState) { FCurrState = iState; }
  // The table starts at state 1 and every condition of state 1 leads to the end state, as
  // most events' tables do: an occurrence is that one step and the end.
  bool oneStep() const { return FOneStep; }

 private:
  struct StateRec {
    int type = 0;
    int next[MAX_COND - MIN_COND + 1] = {};
  };
  static void checkState(int iState);
  StateRec& rec(int iState) { return FStates[static_cast<size_t>(iState - MIN_STATE)]; }
  const StateRec& rec(int iState) const { return FStates[static_cast<size_t>(iState - MIN_STATE)]; }

  void noteShape();

  std::vector<StateRec> FStates;
  int FCurrState = IDLE;
  bool FOneStep = true;  // see oneStep(); kept by every change of the table
};

class TEventsManager;

class TMEvent final : public TStateMachine {
  friend class TEventsManager;  // numbers its machines

 public:
  TMEvent(TEventHost& parentC, TEventsManager& parentM, std::string sName, int iEventID);
  // A fresh, idle copy of the table of another machine of the same event.
  TMEvent(const TMEvent& src, bool idleCopy);

  // Raises "You cannot begin a running event!" unless idle. Runs through the component's
  // steps to the end state and back to idle. A step that raises is reported through the host,
  // and the occurrence still ends (completion, pending terminate); the machine is left idle.
  void beginEvent(TTypedValue* params);
  void resumeEvent();
  // The same with the steps run by step(eventID, state, publisher, params) in place of the host's
  // hostEventState: for a caller that knows the host and can reach its step directly.
  template <class Step>
  void beginEventWith(TTypedValue* params, Step&& step);
  template <class Step>
  void resumeEventWith(Step&& step);

  // Inline, as the manager's own: every request and completion of an event passes here.
  void addRequest(uint32_t msgID) {
    requestList.push_back(msgID);
    waiting = true;
  }
  int completeRequest(uint32_t msgID) {
    // The order of the open requests means nothing: the last takes the place of the one done.
    for (auto& r : requestList)
      if (r == msgID) {
        r = requestList.back();
        requestList.pop_back();
        break;
      }
    if (requestList.empty()) waiting = false;
    return static_cast<int>(requestList.size()) + hostListed();
  }
  int getEventID() const { return eventID; }
  const std::string& getName() const { return name; }
  // Requests listed here, or listed by the component for this registration, are open.
  bool isWaiting() const { return waiting || hostListed() > 0; }
  // Only for the requests listed here: those the component lists stay open until completed.
  void setWaiting(bool w) { waiting = w; }

  uint32_t iPublisher = 0;
  bool bNotify = false;
  uint32_t iNotifyTo = 0;
  uint32_t iNotifyMsg = 0;

 protected:
  int stateCondition(int state) override;

 private:
  void endActions();
  // beginEventWith's work once the machine is known idle.
  template <class Step>
  void startWith(TTypedValue* params, Step&& step);
  // A step's result that stands for its failure (already reported): on to the end state.
  static constexpr int STEP_FAILED = MIN_COND - 1;
  // One step of the component's work: its condition, or STEP_FAILED once its failure is reported.
  template <class Step>
  int runStep(int state, Step&& step);
  template <class Step>
  int runStep(int state, Step&& step, uint32_t publisher, TTypedValue* params);
  // The host's own step, for the callers that know no other.
  struct HostStep {
    TEventHost* host;
    int operator()(int eventID, int state, uint32_t publisher, TTypedValue* params) const {
      return host->hostEventState(eventID, state, publisher, params);
    }
  };
  [[noreturn]] static void badCondition(int cond);
  [[noreturn, gnu::noinline]] static void notIdle();

  TTypedValue* FParams = nullptr;
  std::string name;
  int eventID;
  TEventHost* parentComp;
  TEventsManager* parentMgr;
  // The requests the component lists for this machine's registration (a copy has none).
  int hostListed() const {
    return FSerial != 0 ? parentComp->hostOpenRequests(eventID, FSerial) : 0;
  }

  std::vector<uint32_t> requestList;
  uint32_t FSerial = 0;      // the manager's registration this machine was made by; 0 for a copy
  bool waiting = false;      // a request listed here is open
};

class TEventsManager {
 public:
  explicit TEventsManager(TEventHost& parentComponent);

  void addEventType(const std::string& sName, int iRegID);
  void defineEventState(int iRegID, int iState, int iType);
  void defineEventTransition(int iRegID, int iState, int iResult, int iTo);
  // Raises "No event registered for " + the ID. Inline (below) for an idle registered event,
  // as nearly every occurrence is: the machine's start, its walk and its steps' calls are laid
  // out where the event is delivered.
  void beginEvent(int iRegID, uint32_t iSender, uint32_t iPublisher, uint32_t iMsgID,
                  TTypedValue* params, bool bNotify);
  // The same with the idle registered event's steps run by step (see TMEvent::beginEventWith);
  // any other occurrence runs as beginEvent runs it.
  template <class Step>
  void beginEventWith(int iRegID, uint32_t iSender, uint32_t iPublisher, uint32_t iMsgID,
                      TTypedValue* params, bool bNotify, Step&& step);
  // The same for a machine of iRegID's taken from getEvent when registrations() was serial:
  // it stands, without a look-up, while no registration has been made since.
  template <class Step>
  void beginEventOn(TMEvent* machine, uint32_t serial, int iRegID, uint32_t iSender,
                    uint32_t iPublisher, uint32_t iMsgID, TTypedValue* params, bool bNotify,
                    Step&& step);
  // Whether beginEventOn would run that machine itself: for a caller that checks before it
  // changes anything, then begins it with beginCheckedOn, with nothing run meanwhile.
  bool beginsOn(const TMEvent* machine, uint32_t serial) const {
    return serial == FSerials && machine && machine->getCurrentState() == TStateMachine::IDLE;
  }
  template <class Step>
  void beginCheckedOn(TMEvent& machine, uint32_t iSender, uint32_t iPublisher, uint32_t iMsgID,
                      TTypedValue* params, bool bNotify, Step&& step);
  TMEvent* getEvent(int eventID) const {
    return eventID >= 0 && static_cast<std::size_t>(eventID) < eventList.size()
               ? eventList[static_cast<std::size_t>(eventID)].get()
               : nullptr;
  }
  // Inline: each value request of an event and each completion the component gets pass here.
  [[gnu::always_inline]] void addRequest(int eventID, uint32_t msgID) {
    RequestRecord* free = nullptr;
    for (auto& r : requestList)
      if (r.msgID == 0) {
        free = &r;
        break;
      }
    if (free)
      *free = {eventID, msgID};
    else
      appendRequest(eventID, msgID);
    if (msgID != 0) ++FOpen;  // a record of ID 0 is free at once
    if (TMEvent* m = getEvent(eventID)) m->addRequest(msgID);
  }
  void completeRequest(uint32_t msgID) {
    if (msgID == 0 || FOpen == 0) return;
    for (auto& r : requestList)
      if (r.msgID == msgID) {
        r.msgID = 0;
        --FOpen;
        if (TMEvent* m = getEvent(r.eventID)) m->completeRequest(msgID);
        return;
      }
  }
  // A request the component lists itself instead (with the event's ID and this number, taken
  // as it sends the request) costs nothing here: the machine registered at that time asks the
  // component for such requests still open (TEventHost::hostOpenRequests). The number grows
  // with each registration, so a request belongs to the machine registered last at or before
  // its number, and a machine registered later never waits for it.
  uint32_t registrations() const { return FSerials; }
  // No request listed here is open: completeRequest has nothing to do.
  bool nothingOpen() const { return FOpen == 0; }
  // Records the terminate; True when no occurrence of any event is running.
  bool reqTerminate(uint32_t termMsgFrom, uint32_t termMsgID);
  bool isToTerminate() const { return needToTerminate; }
  void getTerminationMsgDetails(uint32_t& termMsgFrom, uint32_t& termMsgID) const;
  int runningCount() const { return FRunning; }

 private:
  friend class TMEvent;
  // Called by a machine at its end state: completes a pending terminate once nothing else runs.
  void occurrenceEnded() {
    if (FRunning > 0) --FRunning;
    if (needToTerminate && !terminateDone && FRunning == 0) [[unlikely]]
      terminateNow();
  }
  [[gnu::noinline]] void terminateNow();
  // beginEvent for an unknown event or one already running (on a fresh copy of its table).
  [[gnu::noinline]] void beginOther(int iRegID, uint32_t iSender, uint32_t iPublisher,
                                    uint32_t iMsgID, TTypedValue* params, bool bNotify);
  // The same with the sender (low half) and message ID (high half) in one: all its arguments
  // in registers, so that beginEventOn's caller keeps no frame for them.
  [[gnu::noinline]] void beginOtherOf(int iRegID, uint64_t senderAndMsg, uint32_t iPublisher,
                                      TTypedValue* params, bool bNotify);
  // idle: the machine is known idle (beginsOn), so that it is not looked at again.
  template <bool idle = false, class Step>
  void runOccurrence(TMEvent* machine, uint32_t iSender, uint32_t iPublisher, uint32_t iMsgID,
                     TTypedValue* params, bool bNotify, Step&& step);

  struct RequestRecord {
    int eventID = 0;
    uint32_t msgID = 0;
  };
  // The list grows only when more requests are open than ever before.
  void appendRequest(int eventID, uint32_t msgID);

  TEventHost* parentComp;
  std::vector<std::unique_ptr<TMEvent>> eventList;
  std::vector<std::unique_ptr<TMEvent>> retired;  // replaced while running; freed with the manager
  std::vector<RequestRecord> requestList;
  int FOpen = 0;          // records of requestList in use
  uint32_t FSerials = 0;  // registrations made (the last machine's FSerial)
  uint32_t terminateMsgFrom = 0;
  uint32_t terminateMsgID = 0;
  bool needToTerminate = false;
  bool terminateDone = false;
  int FRunning = 0;  // occurrences between their start and their end state, copies included
};

// ---- the usual occurrence, inline ----------------------------------------------------------

template <class Step>
[[gnu::always_inline]] inline void TMEvent::beginEventWith(TTypedValue* params, Step&& step) {
  if (getCurrentState() != IDLE) [[unlikely]]
    notIdle();
  startWith(params, step);
}

template <class Step>
[[gnu::always_inline]] inline void TMEvent::startWith(TTypedValue* params, Step&& step) {
  FParams = params;
  if (oneStep()) {
    // The walk below would take the same states: 1, then the end whatever the condition,
    // unless the step itself changed the table.
    enterState(1);
    const int cond = runStep(1, step);
    if (cond != STEP_FAILED && !oneStep()) [[unlikely]] {
      enterState(nextOf(1, cond));
      resumeEventWith(step);
      return;
    }
    enterState(END);
    endActions();
    enterState(IDLE);
    return;
  }
  startMachine();
  resumeEventWith(step);
}

[[gnu::always_inline]] inline void TMEvent::beginEvent(TTypedValue* params) {
  beginEventWith(params, HostStep{parentComp});
}

template <class Step>
[[gnu::always_inline]] inline int TMEvent::runStep(int state, Step&& step) {
  return runStep(state, step, iPublisher, FParams);
}

template <class Step>
[[gnu::always_inline]] inline int TMEvent::runStep(int state, Step&& step, uint32_t publisher,
                                                   TTypedValue* params) {
  try {
    const int cond = step(eventID, state, publisher, params);
    if (cond < MIN_COND || cond > MAX_COND) [[unlikely]]
      badCondition(cond);
    return cond;
  } catch (const std::exception& e) {
    parentComp->hostStepFailed(eventID, name, e.what());
  } catch (...) {
    parentComp->hostStepFailed(eventID, name, "Unknown exception");
  }
  return STEP_FAILED;
}

template <class Step>
[[gnu::always_inline]] inline void TMEvent::resumeEventWith(Step&& step) {
  // The current state is always a valid one and a step returns only valid conditions, so each
  // step reads the table directly; the step itself is run here rather than through the virtual
  // stateCondition, which answers the same. The states of work come first, then the end state's
  // actions, once, unless the table went straight back to idle.
  // Nothing changes the publisher or the parameters while the occurrence runs: read once.
  const uint32_t publisher = iPublisher;
  TTypedValue* const params = FParams;
  int s = getCurrentState();
  while (s != IDLE && s != END) {
    const int cond = runStep(s, step, publisher, params);
    s = cond == STEP_FAILED ? END : nextOf(s, cond);
    enterState(s);
  }
  if (s == END) {
    endActions();
    enterState(IDLE);  // the end actions have run: back to idle whatever the table says
  }
}

[[gnu::always_inline]] inline void TMEvent::resumeEvent() { resumeEventWith(HostStep{parentComp}); }

inline void TMEvent::endActions() {
  if (bNotify) parentComp->hostSendComplete(iNotifyTo, iNotifyMsg);
  parentMgr->occurrenceEnded();
}

template <bool idle, class Step>
[[gnu::always_inline]] inline void TEventsManager::runOccurrence(TMEvent* machine, uint32_t iSender,
                                                                 uint32_t iPublisher,
                                                                 uint32_t iMsgID,
                                                                 TTypedValue* params, bool bNotify,
                                                                 Step&& step) {
  machine->iPublisher = iPublisher;
  machine->bNotify = bNotify;
  machine->iNotifyTo = iSender;
  machine->iNotifyMsg = iMsgID;
  ++FRunning;
  try {
    if constexpr (idle)
      machine->startWith(params, step);
    else
      machine->beginEventWith(params, step);
  } catch (...) {
    // Only a fault of the table itself gets here; the occurrence is over all the same.
    if (machine->getCurrentState() != TStateMachine::IDLE) {
      machine->setCurrentState(TStateMachine::IDLE);
      occurrenceEnded();
    }
    throw;
  }
}

template <class Step>
[[gnu::always_inline]] inline void TEventsManager::beginEventWith(int iRegID, uint32_t iSender,
                                                                  uint32_t iPublisher,
                                                                  uint32_t iMsgID,
                                                                  TTypedValue* params,
                                                                  bool bNotify, Step&& step) {
  TMEvent* machine = getEvent(iRegID);
  if (!machine || machine->getCurrentState() != TStateMachine::IDLE) [[unlikely]] {
    beginOther(iRegID, iSender, iPublisher, iMsgID, params, bNotify);
    return;
  }
  runOccurrence(machine, iSender, iPublisher, iMsgID, params, bNotify, step);
}

template <class Step>
[[gnu::always_inline]] inline void TEventsManager::beginEventOn(TMEvent* machine, uint32_t serial,
                                                                int iRegID, uint32_t iSender,
                                                                uint32_t iPublisher,
                                                                uint32_t iMsgID,
                                                                TTypedValue* params,
                                                                bool bNotify, Step&& step) {
  if (serial != FSerials || !machine || machine->getCurrentState() != TStateMachine::IDLE)
      [[unlikely]] {
    beginOtherOf(iRegID, iSender | uint64_t{iMsgID} << 32, iPublisher, params, bNotify);
    return;
  }
  runOccurrence(machine, iSender, iPublisher, iMsgID, params, bNotify, step);
}

template <class Step>
[[gnu::always_inline]] inline void TEventsManager::beginCheckedOn(
    TMEvent& machine, uint32_t iSender, uint32_t iPublisher, uint32_t iMsgID, TTypedValue* params,
    bool bNotify, Step&& step) {
  runOccurrence<true>(&machine, iSender, iPublisher, iMsgID, params, bNotify, step);
}

[[gnu::always_inline]] inline void TEventsManager::beginEvent(int iRegID, uint32_t iSender, uint32_t iPublisher,
                                       uint32_t iMsgID, TTypedValue* params, bool bNotify) {
  beginEventWith(iRegID, iSender, iPublisher, iMsgID, params, bNotify,
                 TMEvent::HostStep{parentComp});
}

}  // namespace vdn
