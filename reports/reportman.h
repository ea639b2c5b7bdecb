// The report manager: one report engine, the registry of data providers by number, the binding
// of the sections' provider settings to those providers, and the start of the generation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reports/analysisman.h"
#include "reports/dataprovider.h"
#include "reports/engine.h"

namespace vdn {

// A registered provider; the reference owns it.
struct TProviderRef {
  std::unique_ptr<TDataProvider> provider;
  int providerID = 0;
};

class TReportManager : public TAnalysisReportManager {
 public:
  TReportManager();
  ~TReportManager() override;

  TReportEngine& Report() { return *FReportEngine; }
  const TReportEngine& Report() const { return *FReportEngine; }

  // Registers under id, or under the smallest free positive number when id is 0 or below;
  // returns the number. An id already registered raises EReportError naming it.
  int addProvider(std::unique_ptr<TDataProvider> provider, int id) override;
  // 0-based; null out of range.
  TDataProvider* getProvider(int index) const;
  TDataProvider* getProviderByID(int providerID) const;
  int providerCount() const { return static_cast<int>(FProviderList.size()); }
  void removeProviders();

  TReportEngine& newReport(const std::string& name);
  // Binds the providers of the selected data sections, then writes the pages.
  void executeReport() override;
  void bindProviders();

  // The report settings as the analysis fills them.
  void createNewReport(const std::string& name) override { newReport(name); }
  void setReportFile(const std::string& f) override { FReportEngine->ReportFile = f; }
  const std::string& ReportFile() const override { return FReportEngine->ReportFile; }
  void setTitle(const std::string& t) override { FReportEngine->Title = t; }
  void setFormattedTitle(const std::string& h) override { FReportEngine->FormattedTitle = h; }
  void setStyleSheet(const std::string& f) override { FReportEngine->StyleSheet = f; }
  void setInlineStyleSheet(bool v) override { FReportEngine->InlineStyleSheet = v; }
  void setUseHeaderRows(bool v) override { FReportEngine->UseHeaderRows = v; }
  void setReportFooter(const std::string& h) override { FReportEngine->ReportFooter = h; }
  void setUseFrames(bool v) override { FReportEngine->UseFrames = v; }
  void setProgressCallback(TProgressCallbackFunction cb) override {
    FReportEngine->ProgressCallback = std::move(cb);
  }

  TAnalysisDataSection* addDataSection(const std::string& name, const std::string& heading,
                                       const std::string& descr, bool selected) override;
  TAnalysisSummarySection* addSummarySection(const std::string& name, const std::string& heading,
                                             const std::string& descr, bool selected) override;
  TAnalysisDataSection* addDataTextSection(const std::string& name, const std::string& heading,
                                           const std::string& descr, bool selected) override;
  TAnalysisTextSection* addTextSection(const std::string& name, const std::string& heading,
                                       const std::string& descr, bool selected) override;
  TAnalysisChartSection* addChartSection(const std::string& name, const std::string& heading,
                                         const std::string& descr, bool selected) override;
  TAnalysisGridSection* addGridSection(const std::string& name, const std::string& heading,
                                       const std::string& descr, bool selected) override;

 private:
  std::unique_ptr<TReportEngine> FReportEngine;
  std::vector<std::unique_ptr<TProviderRef>> FProviderList;
};

}  // namespace vdn
