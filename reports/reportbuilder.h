// The analysis of Verdane's results: its providers are outputs database readers, one per
// result set, and the finished report opens in the report browser.
#pragma once

#include <functional>
#include <string>

#include "reports/analysisbase.h"

namespace vdn {

// Opens the report browser on a report file, with its report type and window title.
using TShowReportFunc =
    std::function<void(const std::string& reportFile, int reportType, const std::string& title)>;

class TAnalysisReporter : public TAnalysisBase {
 public:
  TAnalysisReporter(TReportManagerFactory factory, TShowReportFunc showReport);

  // The kind of the database of result set p (1-based).
  std::string databaseKind(int p) const;

 protected:
  void addProviders(TAnalysisReportManager& manager) override;
  void finishReport() override {}
  void showReport(TAnalysisReportManager& manager, int reportType,
                  const std::string& heading) override;

 private:
  TShowReportFunc FShowReport;
};

}  // namespace vdn
