/*
 * Publishes a configured list of events, in a configured order, on every engine step. initProperty
 * turns the sequence property into a sorted name list and registers one published event per name,
 * with IDs counting up from FIRST_SEQUENCED_EVENT. Initialise rejects an empty list at stage 1.
 * processEventState then publishes those IDs in ascending order, which is the sorted order.
 */
#include "platform/sequencer/sequencer.h"

#include "framework/dxlexports.h"
#include "platform/engine/prot.h"

#include <algorithm>

namespace vdn {

namespace {
// Type of the sequence property: an array of records, each holding a string event name and a
// 4-byte integer order.
const char* const SEQUENCE_TYPE =
    "<type array=\"T\"><element><field name=\"event\" kind=\"string\"/>"
    "<field name=\"order\" kind=\"integer4\"/></element></type>";
}  // namespace

TSequencerInstance::TSequencerInstance(void* pWrap)
    : TCropwellInstance(pWrap, "Sequencer", "1.0", "Verdane developers") {
  addProperty("sequence", P_SEQUENCE, false, false, true, "", false, SEQUENCE_TYPE,
              "Events published each step, with their order", "");
  addEvent(PROT_STEP_EVENT, E_ENGINE_STEP, ekSubscribedEvent, "", "One step of the run", "", 0);
  // State 1 of the step event is the only one processEventState handles itself.
  defineEventState(E_ENGINE_STEP, 1, 0);
}

void TSequencerInstance::initProperty(int propertyID, TTypedValue& value) {
  if (propertyID != P_SEQUENCE) throw ComponentError("Invalid ID code in initProperty");
  struct Entry {
    std::string event;
    long long order;
  };
  std::vector<Entry> entries;
  const int n = value.isArray() ? value.Count() : 0;
  for (int i = 1; i <= n; ++i) {
    const TTypedValue* e = value.getMember(i);
    // Missing or non-record elements are skipped. A record without an event field is an error, one
    // with an empty name is skipped, and a missing order counts as 0.
    if (!e || !e->isRecord()) continue;
    const TTypedValue* ev = e->getFieldByName("event");
    const TTypedValue* order = e->getFieldByName("order");
    if (!ev) throw ComponentError("Sequencer: element " + std::to_string(i) + " of the sequence has no event");
    std::string name = ev->asString();
    if (name.empty()) continue;
    entries.push_back({std::move(name), order ? static_cast<long long>(order->asInteger()) : 0});
  }
  // stable_sort keeps the listed order among equal orders: (b,2), (a,1), (c,1) becomes a, c, b, so
  // a gets FIRST_SEQUENCED_EVENT and b gets FIRST_SEQUENCED_EVENT + 2.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });
  FSequence.clear();
  for (const auto& e : entries) FSequence.push_back(e.event);
  // One published event per entry; registered with the rest at the end of stage 1.
  int id = FIRST_SEQUENCED_EVENT;
  for (const auto& name : FSequence) addEvent(name, id++, ekPublishedEvent, "", "", "", 0);
}

void TSequencerInstance::Initialise(int iStage) {
  // Without events to publish the run could never reach its end.
  if (iStage == 1 && FSequence.empty()) throw ComponentError("Sequencer: the sequence lists no events");
}

int TSequencerInstance::processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) {
  if (eventID != E_ENGINE_STEP || state != 1)
    return TCropwellInstance::processEventState(eventID, state, publisher, params);
  const int last = FIRST_SEQUENCED_EVENT + static_cast<int>(FSequence.size());
  for (int id = FIRST_SEQUENCED_EVENT; id < last; ++id) sendPublishEvent(id, false);
  return 0;
}

}  // namespace vdn

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<TSequencerInstance>(pWrapper);
}
