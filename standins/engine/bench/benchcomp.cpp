// A component for the engine benchmark, built on the framework: each "process" event it reads
// its peer's "level" through a driver and publishes "report" with the value; each "report" that
// arrives is counted. The peer is named by the init value "peer".
#include "framework/cwinstance.h"
#include "framework/dxlexports.h"

#include <stdexcept>

namespace {

// The properties (9 to 11), the driver (1) and the events (1 to 3) each have their own codes;
// "report" is both heard and published, so it takes two event codes, one per direction.
enum : int {
  P_PEER = 9,
  P_LEVEL = 10,
  P_RECEIVED = 11,
  D_PEER_LEVEL = 1,
  E_PROCESS = 1,
  E_REPORT_IN = 2,
  E_REPORT_OUT = 3,
};

class TBenchComponent : public vdn::TCropwellInstance {
 public:
  explicit TBenchComponent(void* pWrap)
      : TCropwellInstance(pWrap, "EngineBench", "1.0", "Verdane developers") {
    addProperty("peer", P_PEER, false, false, true, "", false, "string", "", "");
    addProperty("level", P_LEVEL, true, false, false, "mm", false, "double", "", "");
    addProperty("received", P_RECEIVED, true, false, false, "", false, "integer4", "", "");
    // Each "process" runs in two states: state 1 leads to state 2 through the transition below, so
    // the driver request sent in state 1 can be answered before state 2 reads it.
    addEvent("process", E_PROCESS, vdn::ekSubscribedEvent, "", "", "", 0);
    defineEventState(E_PROCESS, 1, 0);
    defineEventTransition(E_PROCESS, 1, 0, 2);
    defineEventState(E_PROCESS, 2, 0);
    addEvent("report", E_REPORT_IN, vdn::ekSubscribedEvent, "double", "", "", 0);
    defineEventState(E_REPORT_IN, 1, 0);
    addEvent("report", E_REPORT_OUT, vdn::ekPublishedEvent, "double", "", "", 0);
  }

  void initProperty(int id, vdn::TTypedValue& value) override {
    if (id != P_PEER) throw std::runtime_error("Invalid ID code in initProperty");
    // Only the "peer" value arrives here, and it decides where the driver reads from: a peer named
    // "b" gives the driver "b.level".
    addDriver(value.asString() + ".level", D_PEER_LEVEL, 1, 1, "mm", false, "double", "", "", 0);
  }

  void readProperty(int id, uint32_t, vdn::TPropertyInfo& info) override {
    switch (id) {
      case P_LEVEL:
        info.setValue(level);
        break;
      case P_RECEIVED:
        info.setValue(static_cast<std::int64_t>(received));
        break;
      default:
        throw std::runtime_error("Invalid ID code in readProperty");
    }
  }

  // The driver request carries E_PROCESS, tying its reply to this event before state 2 reads it.
  int processEventState(int eventID, int state, uint32_t, vdn::TTypedValue* params) override {
    if (eventID == E_PROCESS && state == 1) {
      sendDriverRequest(D_PEER_LEVEL, E_PROCESS);
    } else if (eventID == E_PROCESS && state == 2) {
      // The published value is one more than the peer's level: a peer at 4 mm gives 5, which is
      // also kept as this component's own "level".
      level = getDriverInfo(D_PEER_LEVEL)->asDouble() + 1;
      getEventInfo(E_REPORT_OUT)->setValue(level);
      sendPublishEvent(E_REPORT_OUT, false);
    } else if (eventID == E_REPORT_IN) {
      // An arriving report replaces the local level rather than adding to it, and each arrival
      // raises the count by one.
      level = params->asDouble();
      ++received;
    }
    return 0;
  }

 private:
  double level = 0;
  int received = 0;
};

}  // namespace

// The entry point that makes the component: each call gives a new TBenchComponent tied to the
// wrapper pointer it is given.
std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<TBenchComponent>(pWrapper);
}
