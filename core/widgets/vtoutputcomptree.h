// The outputs tree of an output component: the components of a simulation with their
// readable variables, each ticked variable's aggregation, decimal places and alias.
#pragma once

#include "core/modelreg.h"
#include "core/widgets/vtoutputstree.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TDXLComponent;
class TDXLSimulation;
class TTypedValue;

// The outputs tree of an output component.
class TVTOutputCompContainer : public TVTOutputsContainer {
 public:
  using TValueList = std::vector<std::unique_ptr<TTypedValue>>;
  // The global properties declared by a management component's rules.
  using TManagerProperties = std::function<TValueList(TDXLComponent& manager)>;
  using TWarningSink = std::function<void(const std::string& message)>;

  explicit TVTOutputCompContainer(TVTTreeModel& tree);

  void setManagerProperties(TManagerProperties reader) { FManagerReader = std::move(reader); }
  void setWarningSink(TWarningSink sink) { FWarn = std::move(sink); }
  // Off: a component with nothing to record (no variable, no such component below it) gets
  // no node. On unless set.
  void setShowEmptyBranches(bool on) { FShowEmptyBranches = on; }

  TVTNode* addDXLCompToVT(TVTNode* parent, TDXLComponent* component,
                          const TModelImageMap* iconList);
  // The components of sim (each with its readable variables) below the output component's node.
  void addOutputsToVT(const TDXLSimulation& simulation, TDXLComponent* outputComp,
                      const TModelImageMap* iconList = nullptr);
  void addCompsToOutputTree(const TDXLSimulation& simulation,
                            const std::vector<TDXLComponent*>& components,
                            TDXLComponent* outputComp, TVTNode* parentNode,
                            const TModelImageMap* iconList);

  QString getText(const TVTNode* node, int column) const override;
  bool canEdit(const TVTNode* node, int column) const override;
  bool newText(TVTNode* node, int column, const QString& text) override;
  void checked(TVTNode* node) override;

 private:
  // A variable just ticked: aggregation "none", its decimal places and its name as alias.
  void newlyTicked(TVTNode* node);

  std::vector<TValueList> FManagerList;
  TManagerProperties FManagerReader;
  TWarningSink FWarn;
  bool FShowEmptyBranches = true;
};

}  // namespace vdn
