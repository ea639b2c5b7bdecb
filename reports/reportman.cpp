/*
 * Owns one report engine and the registered data providers, and links them before generation.
 * bindProviders copies raw provider pointers into the provider settings of selected data sections,
 * so the providers must outlive the engine, which the destructor's order provides. newReport
 * clears the engine's sections but keeps the registered providers. executeReport binds, generates
 * and then reports warnings, in that order.
 */
#include "reports/reportman.h"

#include "core/dxlcomp.h"

#include "reports/datachart.h"
#include "reports/datatable.h"
#include "reports/datatext.h"
#include "reports/gridsect.h"
#include "reports/pagefile.h"
#include "reports/summarytable.h"
#include "reports/textsect.h"

namespace vdn {

TReportManager::TReportManager() : FReportEngine(std::make_unique<TReportEngine>("")) {}

TReportManager::~TReportManager() {
  // Sections refer to providers: the engine goes first.
  FReportEngine.reset();
  removeProviders();
}

int TReportManager::addProvider(std::unique_ptr<TDataProvider> provider, int id) {
  // With id 0 or below, the search starts at 1 and takes the first unused number: with 1, 2 and 4
  // registered, the new provider gets 3.
  if (id <= 0) {
    id = 1;
    while (getProviderByID(id)) ++id;
  } else if (getProviderByID(id)) {
    throw EReportError("Data provider " + std::to_string(id) + " is already registered");
  }
  auto ref = std::make_unique<TProviderRef>();
  ref->provider = std::move(provider);
  ref->providerID = id;
  FProviderList.push_back(std::move(ref));
  return id;
}

// index is the position in registration order, not the provider id.
TDataProvider* TReportManager::getProvider(int index) const {
  if (index < 0 || index >= providerCount()) return nullptr;
  return FProviderList[static_cast<std::size_t>(index)]->provider.get();
}

// Linear search; ids are unique because addProvider rejects duplicates.
TDataProvider* TReportManager::getProviderByID(int providerID) const {
  for (const auto& r : FProviderList)
    if (r->providerID == providerID) return r->provider.get();
  return nullptr;
}

// Providers are destroyed last-registered first.
void TReportManager::removeProviders() {
  while (!FProviderList.empty()) FProviderList.pop_back();
}

// The engine object is reused, not replaced: its sections are deleted and the name is set on the
// same object.
TReportEngine& TReportManager::newReport(const std::string& name) {
  FReportEngine->deleteSections();
  FReportEngine->ReportName = name;
  return *FReportEngine;
}

void TReportManager::bindProviders() {
  // getSection numbers sections from 1. Sections that are not data sections, or are not selected,
  // are skipped, so their settings keep whatever pointer they held.
  for (int i = 1; i <= FReportEngine->sectionCount(); ++i) {
    auto* data = dynamic_cast<TDataComponent*>(FReportEngine->getSection(i));
    if (!data || !data->Selected) continue;
    for (auto& setting : data->providerList) {
      TDataProvider* p = getProviderByID(setting->providerID);
      // An unknown id binds null, and the provider's name is copied only into a setting that has
      // none.
      setting->dataProvider = p;
      if (p && setting->providerName.empty()) setting->providerName = p->Name();
    }
  }
}

void TReportManager::executeReport() {
  bindProviders();
  FReportEngine->generateReport();
  // What went wrong on the way (a style sheet, a template column, a chart picture) is told in
  // one message; the report itself is there.
  const std::vector<std::string>& warnings = FReportEngine->Warnings();
  if (warnings.empty()) return;
  // With two warnings the text reads "... was written with 2 warnings:", followed by each warning
  // on its own line.
  std::string text = "The report " + FReportEngine->ReportFile + " was written with " +
                     (warnings.size() == 1 ? std::string("a warning:")
                                           : std::to_string(warnings.size()) + " warnings:");
  for (const std::string& w : warnings) text += "\n" + w;
  showMessage(text, TMessageKind::Warning);
}

// Each add*Section call forwards to the engine and returns its pointer unchanged.
TAnalysisDataSection* TReportManager::addDataSection(const std::string& name,
                                                     const std::string& heading,
                                                     const std::string& descr, bool selected) {
  return FReportEngine->addDataSection(name, heading, descr, selected);
}

TAnalysisSummarySection* TReportManager::addSummarySection(const std::string& name,
                                                           const std::string& heading,
                                                           const std::string& descr,
                                                           bool selected) {
  return FReportEngine->addSummarySection(name, heading, descr, selected);
}

TAnalysisDataSection* TReportManager::addDataTextSection(const std::string& name,
                                                         const std::string& heading,
                                                         const std::string& descr, bool selected) {
  return FReportEngine->addDataTextSection(name, heading, descr, selected);
}

TAnalysisTextSection* TReportManager::addTextSection(const std::string& name,
                                                     const std::string& heading,
                                                     const std::string& descr, bool selected) {
  return FReportEngine->addTextSection(name, heading, descr, selected);
}

TAnalysisChartSection* TReportManager::addChartSection(const std::string& name,
                                                       const std::string& heading,
                                                       const std::string& descr, bool selected) {
  return FReportEngine->addChartSection(name, heading, descr, selected);
}

TAnalysisGridSection* TReportManager::addGridSection(const std::string& name,
                                                     const std::string& heading,
                                                     const std::string& descr, bool selected) {
  return FReportEngine->addGridSection(name, heading, descr, selected);
}

}  // namespace vdn
