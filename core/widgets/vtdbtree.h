// The tree of the variables stored in outputs databases: their full names by stored type and
// the names of the ticked ones.
#pragma once

#include "core/outvars.h"
#include "core/widgets/vtoutputstree.h"

#include <string>
#include <vector>

namespace vdn {

// The tree of variables stored in outputs databases.
class TVTChartOutputsContainer : public TVTOutputsContainer {
 public:
  explicit TVTChartOutputsContainer(TVTTreeModel& tree);

  TVTNode* addNodeToVT(TVTNode* parent, const std::string& name);
  TVTNode* addDBOutInfoToVT(TVTNode* parent, TDBOutInfo* info);
  TDBOutInfo* DBOutInfo(const TVTNode* node) const;
  bool isDBOutInfo(const TVTNode* node) const;
  TOutVar* OutVariable(const TVTNode* node) const;
  void GetNamesOfSelectedVariables(const TVTNode* node, std::vector<std::string>& names) const;
  std::string FullName(const TVTNode* node, bool onlyUpToOutputComp) const override;
  void initNode(TVTNode* node) override;
};

}  // namespace vdn
