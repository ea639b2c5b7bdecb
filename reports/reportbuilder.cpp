/*
 * Supplies the analysis base with outputs database readers. Each result set gets its own
 * TDBProvider, registered under the set's 1-based number, and the finished report file is handed
 * to the injected browser callback.
 */
#include "reports/reportbuilder.h"

#include "reports/outputsdb.h"
#include "reports/provdb.h"

namespace vdn {

TAnalysisReporter::TAnalysisReporter(TReportManagerFactory factory, TShowReportFunc showReport)
    : TAnalysisBase(std::move(factory)), FShowReport(std::move(showReport)) {}

// Decided by each result set on its own: a server means Firebird, a file by its header.
std::string TAnalysisReporter::databaseKind(int p) const {
  const TSimResults* r = resultSet(p);
  // Without a result set at p, the Access kind is returned.
  return r ? outputsDatabaseKind(r->results, r->host) : std::string(kKindAccess);
}

void TAnalysisReporter::addProviders(TAnalysisReportManager& manager) {
  // Numbering from 1 keeps each provider id equal to its result set number, which is the id that
  // section provider settings are bound by.
  for (int i = 1; i <= resultCount(); ++i) {
    const TSimResults& r = *resultSet(i);
    auto reader =
        std::make_unique<TDBProvider>(r.results, databaseKind(i), r.host, r.user, r.password);
    reader->setName(std::to_string(i));
    reader->setRunID(r.runid);
    manager.addProvider(std::move(reader), i);
  }
}

void TAnalysisReporter::showReport(TAnalysisReportManager& manager, int reportType,
                                   const std::string& heading) {
  // Without a callback the report is still written, just not shown.
  if (FShowReport) FShowReport(manager.ReportFile(), reportType, "Verdane: " + heading);
}

}  // namespace vdn
