// The base of the output trees: check boxes that follow each other, full names of variables,
// ticking what an output component records and collecting the chosen variables.
#pragma once

#include "core/widgets/vtcontainerbase.h"

#include <memory>
#include <string>
#include <vector>

namespace vdn {

class TDXLComponent;
class TTypedValue;

// The rows right below `node` that are ticked.
int tickedChildCount(const TVTNode& node);
// A row showing a variable's own icon (logical, real, string or array): it is collected when
// ticked.
bool hasSimpleIcon(const TVTNode& node);

// Base of the output trees: check boxes, full names, collecting chosen variables.
class TVTOutputsContainer : public TVTContainer {
 public:
  using TOutputVarList = std::vector<std::unique_ptr<TOutputVar>>;

  explicit TVTOutputsContainer(TVTTreeModel& tree);
  ~TVTOutputsContainer() override;

  static void clearOutputVarList(TOutputVarList& list) { list.clear(); }
  TVTNode* addSimulationToVT(TVTNode* parent, QObject* window, const std::string& name);
  QObject* SimForm(const TVTNode* node) const;

  void TickPrevSelectedVariables(TDXLComponent* outputComp, TVTNode* node);
  // Valid until the next collection.
  const TOutputVarList& getSelectedVariables(TVTNode* node);
  int NumberOfSelectedElements(const TVTNode* node) const;
  TTypedValue* findVarInOutputComponent(TDXLComponent* outputComp, const std::string& name) const;
  static int findOutputArrayItem(const TTypedValue* outputs, const std::string& name);
  TVTNode* getRootNode(TVTNode* node) const;
  int ReselectVariables(const std::vector<std::string>& names);
  int ReselectVariables(const TOutputVarList& list);
  virtual std::string FullName(const TVTNode* node, bool onlyUpToOutputComp) const;
  virtual void checking(TVTNode* node);
  virtual void checked(TVTNode* node);
  virtual void initNode(TVTNode* node);
  void updateParentCheckState(TVTNode* node);
  void setChildCheckStates(TVTNode* node, Qt::CheckState state);
  // Ticks the node, its descendants and updates and expands its ancestors.
  void tickNode(TVTNode* node);

  void userCheck(TVTNode* node, Qt::CheckState state) override;

 protected:
  TOutputVarList varList;

 private:
  void collect(TVTNode* node);
};

}  // namespace vdn
