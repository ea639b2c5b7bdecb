// A farm-system report definition presented as the report plan the analysis of results reads.
#pragma once

#include <string>
#include <vector>

#include "reports/gplanreader.h"
#include "reports/reportplan.h"

namespace vdn {

class TGReport;

class TGReportPlan : public TReportPlan {
 public:
  // The definition is not owned and must outlive the plan.
  explicit TGReportPlan(TGReport& report) : FReader(report) {}

  std::string Name() const override { return FReader.name(); }
  std::string GetTitle() const override { return FReader.title(); }
  std::string Filename() const override { return FReader.filename(); }
  bool UseFrames() const override { return FReader.useFrames(); }
  int getChildSectionID(int parentID, int n) const override {
    return FReader.childSectionID(parentID, n);
  }
  // The valid classes come as one text, the classes joined with ",".
  bool getReportSection(int id, TReportSection& section) const override;
  // Raises the library's error for a colour that cannot be read.
  std::vector<TFieldCol> getReportSectionVars(int id) const override;
  bool getSectionMatchScale(int id) const override { return FReader.matchScale(id); }

 private:
  TGReportReader FReader;
};

}  // namespace vdn
