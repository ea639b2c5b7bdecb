// The sequencer: each step of the run it publishes the events of its "sequence" init value, in
// their order, each to the component its qualified name names (to every subscriber when the
// name has no owner part).
//
// The engine gives it control: it subscribes to the engine's "engine_step" event, which the
// engine publishes once per step for as long as the run goes on. So the sequencer never needs
// to learn that the run has ended; it is simply not called again. Once it has checked its
// sequence, it hands the engine its step's publications, which the engine then makes itself
// while the step would come to it plainly.
#pragma once

#include "framework/cwinstance.h"

#include <string>
#include <vector>

namespace vdn {

class TSequencerInstance : public TCropwellInstance {
 public:
  enum : int { P_SEQUENCE = 9, E_ENGINE_STEP = 1, FIRST_SEQUENCED_EVENT = 2 };

  explicit TSequencerInstance(void* pWrap);

  void Initialise(int iStage) override;
  void initProperty(int propertyID, TTypedValue& value) override;
  int processEventState(int eventID, int state, uint32_t publisher, TTypedValue* params) override;
  void processEntityInfo(const std::string& reqName, const std::string& returnName,
                         uint32_t ownerID, uint32_t entityID, int kind,
                         const std::string& DDML) override;

  // The sequenced event names, in publishing order.
  const std::vector<std::string>& sequence() const { return FSequence; }

 private:
  struct Found {
    std::string name;  // owner's qualified name, ".", entity name
    uint32_t owner = 0;
    std::string ddml;
  };
  // The entities of one kind whose names match a pattern, answered before this returns.
  std::vector<Found> query(const std::string& pattern, int kind);
  // Raises when the run could never end: no time server, or a sequenced event nobody handles.
  void checkSequence();

  std::vector<std::string> FSequence;
  std::vector<int> FEventIDs;  // their events' IDs, in the same order
  std::vector<Found> FFound;
  bool FSequenceChecked = false;
  bool FHandedOver = false;  // the engine makes each step's publications
};

}  // namespace vdn
