// The analysis of results: the runs of a simulation (one result set per treatment) and a
// report plan become a report. The work that does not depend on where results live: the
// report's settings, one report section per plan section with its provider settings, columns
// and time range.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "farmsystem/reportplan.h"
#include "reports/analysisman.h"

namespace vdn {

inline constexpr int MAX_FACTORS = 20;
using TNameArray = std::array<std::string, MAX_FACTORS>;

struct TSimResults {
  double start = 0;
  double finish = 0;
  bool historical = false;
  int runid = 1;
  std::string results;
  std::string host;
  std::string user;
  std::string password;
  TNameArray factorLevelIndex;
  TNameArray factorLevelName;
};

using TReportManagerFactory = std::function<std::unique_ptr<TAnalysisReportManager>()>;

class TAnalysisBase {
 public:
  explicit TAnalysisBase(TReportManagerFactory factory);
  virtual ~TAnalysisBase();
  TAnalysisBase(const TAnalysisBase&) = delete;
  TAnalysisBase& operator=(const TAnalysisBase&) = delete;

  std::string Name, Description, Heading, Footer;
  int NumFactors = 0;
  double ReportStart = 0;
  double ReportFinish = 0;
  TProgressCallbackFunction ProgressCallback;
  const TReportPlan* ReportPlan = nullptr;  // not owned

  // 1-based; reading outside gives "" or 0, writing beyond grows the level counts.
  std::string FactorName(int i) const;
  void setFactorName(int i, const std::string& name);
  int NoFactorLevels(int i) const;
  void setNoFactorLevels(int i, int n);

  virtual TSimResults* addResultSet(double start, double finish, const std::string& filename,
                                    const std::string& hostname, const std::string& user,
                                    const std::string& password);
  virtual TSimResults* addResultSet(double start, double finish, const std::string& filename);
  TSimResults* addResultSet(std::unique_ptr<TSimResults> results);
  int resultCount() const { return static_cast<int>(FResultsList.size()); }
  // 1-based.
  TSimResults* resultSet(int p) const;

  // True when a report was made.
  virtual bool execute(int reportType);
  // Event 1 the run's start, 2 its finish (packed dates); else 0.
  virtual TPackedDate eventDate(const TSimResults& r, int event) const;

  // The pieces of a section, public for tests.
  std::string treatmentLabel(int p) const;
  std::string treatmentTable() const;
  void configureProvider(int p, const TReportSection& section, TProviderSettings& setting) const;
  void transformRange(const TSimResults& r, const TReportSection& section, double& start,
                      double& end) const;
  void describeRange(const TReportSection& section, TAnalysisSection& target,
                     const TProviderSettings& setting) const;
  double seasonStart(TPackedDate d, double x, const TReportSection& section) const;
  double seasonEnd(TPackedDate d, double x, const TReportSection& section) const;
  // The heading of the first page: title, dates and years.
  std::string formattedTitle() const;
  const std::string& reportFolder() const { return FReportFolder; }

 protected:
  virtual TAnalysisSection* buildSection(TAnalysisReportManager& manager, int sectionID,
                                         const TReportSection& section, int p,
                                         const std::string& chartPath);
  virtual void addProviders(TAnalysisReportManager& manager) = 0;
  virtual void finishReport() = 0;
  virtual void showReport(TAnalysisReportManager& manager, int reportType,
                          const std::string& heading) = 0;
  virtual bool validSection(const TReportSection&) { return true; }

  TAnalysisSection* buildSectionFor(TAnalysisReportManager& manager, int sectionID, int p,
                                    const std::string& chartPath);

  std::vector<std::unique_ptr<TSimResults>> FResultsList;

 private:
  void addVariableColumns(TAnalysisDataSection& section, TAnalysisChartSection* chart, int p,
                          const std::vector<TFieldCol>& vars, int group, bool perVarGroups,
                          bool allProviders, bool firstProvider);
  void addDateColumn(TAnalysisDataSection& section, TAnalysisChartSection* chart, int p);
  std::string singleProviderHeading(const TReportSection& section, int p) const;

  TReportManagerFactory FFactory;
  TNameArray FFactorName;
  std::vector<int> FNoFactorLevels;
  std::string FReportFolder;
};

// The offset code years * 100000 + months * 1000 + days (negative: backwards) applied to t:
// only the days part when it is set, else the months, else the years.
double applyOffset(int code, double t);
// The date with d's month and day in the year of x, or x when that is later (earlier).
double clipStart(TPackedDate d, double x);
double clipEnd(TPackedDate d, double x);
// "d mmm", "d/mm/yyyy" of a date-time value.
std::string formatDayMonth(double t);
std::string formatShortDate(double t);

}  // namespace vdn
