/*
 * Feeds a `TAnalysisRequest` into a `TAnalysisReporter`. The reporter receives a factory that
 * creates its report manager and a completion callback that reads that manager's file manifest and
 * forwards it to `show`. Factors and per-run level data are copied into the reporter's 1-based
 * factor slots, with one result set per run. The result is true only when the reporter executes
 * and `show` was reached.
 */
#include "gui/simreportrun.h"

#include "farmsystem/greport.h"
#include "reports/reportbuilder.h"
#include "reports/reportman.h"

namespace vdn {

bool runAnalysisRequest(const TAnalysisRequest& request, const TShowAnalysis& show) {
  if (!request.plan) return false;
  // The factory stores the manager's address before handing the `unique_ptr` to the reporter, so
  // the completion callback can read that manager's manifest.
  TReportManager* made = nullptr;  // alive while the report is shown
  bool shown = false;
  TAnalysisReporter reporter(
      [&made] {
        auto m = std::make_unique<TReportManager>();
        made = m.get();
        return m;
      },
      [&](const std::string& file, int, const std::string& title) {
        // Without `show`, `shown` stays false and the call returns false even if a report was
        // written.
        if (!show) return;
        std::vector<std::string> manifest;
        if (made) manifest = made->Report().Manifest();
        show(file, manifest, title);
        shown = true;
      });
  reporter.Name = request.name;
  reporter.Description = request.name;
  reporter.Heading = request.heading;
  reporter.Footer = request.footer;
  reporter.ReportPlan = request.plan;
  reporter.ReportStart = request.start;
  reporter.ReportFinish = request.finish;
  // `j` counts the factors actually given to the reporter, numbered from 1 and capped at
  // `MAX_FACTORS`. The same count bounds the per-run level loop below.
  int j = 0;
  for (const TAnalysisRequest::Factor& f : request.factors) {
    if (j >= MAX_FACTORS) break;
    ++j;
    reporter.setNoFactorLevels(j, f.levels);
    reporter.setFactorName(j, f.name);
  }
  reporter.NumFactors = j;
  for (const TAnalysisRequest::Run& run : request.runs) {
    TSimResults* r = reporter.addResultSet(run.start, run.finish, request.database, request.host,
                                           request.user, request.password);
    r->historical = true;
    r->runid = run.runid;
    // The level arrays are 0-based while factors are 1-based. A run with fewer entries gets index
    // "0" and an empty name.
    for (int k = 1; k <= j; ++k) {
      // The level's position in its factor: the report groups runs by it.
      r->factorLevelIndex[k - 1] = std::to_string(
          k - 1 < static_cast<int>(run.levelIndices.size()) ? run.levelIndices[k - 1] : 0);
      r->factorLevelName[k - 1] =
          k - 1 < static_cast<int>(run.levelNames.size()) ? run.levelNames[k - 1] : std::string();
    }
  }
  return reporter.execute(0) && shown;
}

}  // namespace vdn
