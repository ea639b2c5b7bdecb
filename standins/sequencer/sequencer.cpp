#include "standins/sequencer/sequencer.h"

#include "framework/dxlexports.h"
#include "core/protabi.h"
#include "core/stdstrng.h"

#include <algorithm>

namespace vdn {

namespace {
// The block of every sequenced event's value, the empty record: held beside it once.
constexpr uint8_t EMPTY_BLOCK[1] = {0};

const char* const SEQUENCE_TYPE =
    "<type array=\"T\"><element><field name=\"event\" kind=\"string\"/>"
    "<field name=\"order\" kind=\"integer4\"/></element></type>";
}  // namespace

TSequencerInstance::TSequencerInstance(void* pWrap)
    : TCropwellInstance(pWrap, "Sequencer", "1.0", "Verdane developers") {
  addProperty("sequence", P_SEQUENCE, false, false, true, "", false, SEQUENCE_TYPE,
              "Events published each step, with their order", "");
  addEvent(PROT_STEP_EVENT, E_ENGINE_STEP, ekSubscribedEvent, "", "One step of the run", "", 0);
  defineEventState(E_ENGINE_STEP, 1, 0);
}

void TSequencerInstance::initProperty(int propertyID, TTypedValue& value) {
  if (propertyID != P_SEQUENCE) throw ComponentError("Invalid ID code in initProperty");
  // The events handed over are about to change.
  if (FHandedOver) {
    FHandedOver = false;
    withdrawStepPublications(E_ENGINE_STEP);
  }
  struct Entry {
    std::string event;
    long long order;
  };
  std::vector<Entry> entries;
  const int n = value.isArray() ? value.Count() : 0;
  for (int i = 1; i <= n; ++i) {
    const TTypedValue* e = value.getMember(i);
    if (!e || !e->isRecord()) continue;
    const TTypedValue* ev = e->getFieldByName("event");
    const TTypedValue* order = e->getFieldByName("order");
    if (!ev)
      throw ComponentError("Sequencer: element " + std::to_string(i) +
                           " of the sequence has no event");
    std::string name = blanksTrimmed(ev->asString());
    // A blank entry or one listed twice would leave a step out or take it twice a day.
    if (name.empty())
      throw ComponentError("Sequencer: element " + std::to_string(i) +
                           " of the sequence has an empty event name");
    for (const Entry& earlier : entries)
      if (sameTextIgnoringCase(earlier.event, name))
        throw ComponentError("Sequencer: the event " + name + " is listed twice in the sequence");
    entries.push_back({std::move(name), order ? static_cast<long long>(order->asInteger()) : 0});
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.order < b.order; });
  FSequence.clear();
  for (const auto& e : entries) FSequence.push_back(e.event);
  // One published event per entry; registered with the rest at the end of stage 1.
  int id = FIRST_SEQUENCED_EVENT;
  FEventIDs.clear();
  for (const auto& name : FSequence) {
    addEvent(name, id, ekPublishedEvent, "", "", "", 0);
    TEventInfo* e = getEventInfo(id);
    e->heldBlock = EMPTY_BLOCK;
    e->heldSize = 0;
    FEventIDs.push_back(id++);
  }
}

void TSequencerInstance::Initialise(int iStage) {
  // Without events to publish the run could never reach its end.
  if (iStage == 1 && FSequence.empty())
    throw ComponentError("Sequencer: the sequence lists no events");
}

void TSequencerInstance::processEntityInfo(const std::string&, const std::string& returnName,
                                           uint32_t ownerID, uint32_t, int,
                                           const std::string& DDML) {
  FFound.push_back({returnName, ownerID, DDML});
}

std::vector<TSequencerInstance::Found> TSequencerInstance::query(const std::string& pattern,
                                                                 int kind) {
  FFound.clear();
  sendQueryInfo(pattern, kind, 0);
  return std::move(FFound);
}

void TSequencerInstance::checkSequence() {
  // The time server is the component that publishes the time step.
  std::vector<uint32_t> clocks;
  for (const Found& f : query("*", ekPublishedEvent))
    if (f.ddml.find("\"timestep\"") != std::string::npos) clocks.push_back(f.owner);
  if (clocks.empty())
    throw ComponentError(
        "Sequencer: there is no active time server (no component publishes the time step), "
        "so nothing could end the run");
  bool reachesClock = false;
  for (const std::string& event : FSequence) {
    const std::vector<Found> handlers = query(event, ekSubscribedEvent);
    if (handlers.empty()) {
      const std::size_t dot = event.rfind('.');
      if (dot == std::string::npos)
        throw ComponentError("Sequencer: no component handles the sequenced event " + event);
      const std::string owner = event.substr(0, dot), name = event.substr(dot + 1);
      if (!query(event, ekPublishedEvent).empty())
        throw ComponentError("Sequencer: the sequenced event " + event + " is one that component " +
                             owner + " publishes; it does not handle it");
      bool exists = false;
      for (int kind : {ekPropertyRead, ekPublishedEvent, ekSubscribedEvent})
        exists = exists || !query(owner + ".*", kind).empty();
      if (!exists)
        throw ComponentError("Sequencer: the sequenced event " + event + " names the component " +
                             owner + ", which is missing or not active");
      throw ComponentError("Sequencer: component " + owner +
                           " does not handle the sequenced event " + name);
    }
    for (const Found& h : handlers)
      if (std::find(clocks.begin(), clocks.end(), h.owner) != clocks.end()) reachesClock = true;
  }
  if (!reachesClock)
    throw ComponentError(
        "Sequencer: no sequenced event reaches the time server, so the run would never end");
}

int TSequencerInstance::processEventState(int eventID, int state, uint32_t publisher,
                                          TTypedValue* params) {
  if (eventID != E_ENGINE_STEP || state != 1)
    return TCropwellInstance::processEventState(eventID, state, publisher, params);
  // Checked at the first step, once every component has finished initialising: a component
  // whose init values were refused reports that at its stage 2, and it must be the first
  // error, not the missing events that follow from it.
  if (!FSequenceChecked) {
    FSequenceChecked = true;
    checkSequence();
    // From now on a step is only its publications: the engine may make them itself.
    FHandedOver = handOverStepPublications(E_ENGINE_STEP, FEventIDs);
  }
  sendPublishEvents(FEventIDs);
  return 0;
}

}  // namespace vdn

std::unique_ptr<vdn::TCropwellInstance> vdn::createComponentInstance(void* pWrapper) {
  return std::make_unique<TSequencerInstance>(pWrapper);
}
