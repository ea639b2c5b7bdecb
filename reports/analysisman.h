// The report manager as the analysis of results fills it: the report's settings, the
// registered providers and the sections with their provider settings and columns. The report
// engine's manager implements it; tests use a recording one. The section interfaces share
// their bases virtually, so one class may implement several of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reports/dataprovider.h"
#include "reports/providerinfo.h"

namespace vdn {

// Percent done and a status text; false stops the generation.
using TProgressCallbackFunction = std::function<bool(int, const std::string&)>;

// This is the common base of every section kind. describeRange reads Descr and writes it back with
// the date range appended, and all-treatment charts receive the treatment table through
// setComment.
class TAnalysisSection {
 public:
  virtual ~TAnalysisSection() = default;
  virtual const std::string& Descr() const = 0;
  virtual void setDescr(const std::string& descr) = 0;
  virtual void setComment(const std::string& comment) = 0;
  // Charts of a grid that share an ID share their scales.
  virtual void setID(int id) = 0;
};

// A section fed by providers. addProvider returns the settings that configureProvider fills, or
// nullptr, in which case the analysis skips that provider. Columns name their provider by the same
// ID.
class TAnalysisDataSection : public virtual TAnalysisSection {
 public:
  virtual void setShowAggregForColumn(bool v) = 0;
  virtual void setDateFormat(const std::string& format) = 0;
  virtual TProviderSettings* addProvider(int providerID) = 0;
  // parent is the group a column falls under, matching a group heading or treatment number, and
  // subfield is passed through from the plan. On a nullptr result the analysis skips the column;
  // otherwise it sets decimal places and units or colours on the returned field.
  virtual TFieldDescr* addColumn(int providerID, int colIDCode, const std::string& colName,
                                 const std::string& colTitle, const std::string& colDescr,
                                 bool select, int parent, TAggreg aggreg, int subfield) = 0;
  // variables lists the plain variable names of the same plan section, which expr may use.
  virtual TFieldDescr* addExpressionColumn(int providerID, const std::string& expr,
                                           const std::vector<std::string>& variables,
                                           const std::string& colName, const std::string& colTitle,
                                           const std::string& colDescr, bool select, int parent,
                                           TAggreg aggreg) = 0;
};

// The virtual derivation from the data section lets one chart object serve addVariableColumns as
// both its data section and its chart.
class TAnalysisChartSection : public virtual TAnalysisDataSection {
 public:
  virtual TFieldDescr* addChartColumn(int providerID, int colIDCode, const std::string& colName,
                                      const std::string& colTitle, const std::string& colDescr,
                                      bool select, int parent, TSeriesStyle style, TAggreg aggreg,
                                      int subfield) = 0;
  virtual TFieldDescr* addChartExpressionColumn(int providerID, const std::string& expr,
                                                const std::vector<std::string>& variables,
                                                const std::string& colName,
                                                const std::string& colTitle,
                                                const std::string& colDescr, bool select,
                                                int parent, TSeriesStyle style, TAggreg aggreg) = 0;
  virtual void setGridLines(bool v) = 0;
  virtual void setGridVertLines(bool v) = 0;
  virtual void setZeroYOrigin(bool v) = 0;
  virtual void setChartPath(const std::string& path) = 0;
  virtual void setChartName(const std::string& name) = 0;
  virtual void setChartTitleVisible(bool v) = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setHeight(int h) = 0;
  virtual void setWidth(int w) = 0;
};

class TAnalysisSummarySection : public virtual TAnalysisDataSection {
 public:
  virtual void setDataByColumn(bool v) = 0;
  virtual void setShowUnits(bool v) = 0;
  virtual void setUseRowKey(bool v) = 0;
  // index 1 to 20
  virtual void setRowIndexHeaderName(int index, const std::string& name) = 0;
  // rowIdx is the result set counted from 0, colIdx the factor from 1 to 20, key the level index
  // and value the level name.
  virtual void addRowIndex(int rowIdx, int colIdx, const std::string& key,
                           const std::string& value) = 0;
};

class TAnalysisTextSection : public virtual TAnalysisSection {
 public:
  virtual void setHTMLPrefix(const std::string& html) = 0;
};

class TAnalysisGridSection : public virtual TAnalysisSection {
 public:
  // buildSection sets the columns and rows before adding children at 1-based positions.
  virtual void setColumns(int n) = 0;
  virtual void setRows(int n) = 0;
  virtual void addChild(TAnalysisSection* section, int row, int col) = 0;
};

// execute calls it in this order: createNewReport, the report settings, providers through the
// derived class, the formatted title, one section per plan section, setUseFrames,
// setProgressCallback and finally executeReport.
class TAnalysisReportManager {
 public:
  virtual ~TAnalysisReportManager() = default;
  virtual void createNewReport(const std::string& name) = 0;
  // Set to a file inside a folder made for the report.
  virtual void setReportFile(const std::string& file) = 0;
  virtual const std::string& ReportFile() const = 0;
  virtual void setTitle(const std::string& title) = 0;
  virtual void setFormattedTitle(const std::string& html) = 0;
  virtual void setStyleSheet(const std::string& file) = 0;
  virtual void setInlineStyleSheet(bool v) = 0;
  virtual void setUseHeaderRows(bool v) = 0;
  virtual void setReportFooter(const std::string& html) = 0;
  virtual void setUseFrames(bool v) = 0;
  virtual void setProgressCallback(TProgressCallbackFunction callback) = 0;
  // Takes the provider; id 0 or below picks the smallest free number. Returns the number.
  virtual int addProvider(std::unique_ptr<TDataProvider> provider, int id) = 0;

  // Each call adds a section under the given name and heading and returns it for configuring;
  // buildSection keeps the pointer without deleting it.
  virtual TAnalysisChartSection* addChartSection(const std::string& name,
                                                 const std::string& heading,
                                                 const std::string& descr, bool selected) = 0;
  virtual TAnalysisDataSection* addDataSection(const std::string& name, const std::string& heading,
                                               const std::string& descr, bool selected) = 0;
  virtual TAnalysisSummarySection* addSummarySection(const std::string& name,
                                                     const std::string& heading,
                                                     const std::string& descr, bool selected) = 0;
  virtual TAnalysisDataSection* addDataTextSection(const std::string& name,
                                                   const std::string& heading,
                                                   const std::string& descr, bool selected) = 0;
  virtual TAnalysisTextSection* addTextSection(const std::string& name, const std::string& heading,
                                               const std::string& descr, bool selected) = 0;
  virtual TAnalysisGridSection* addGridSection(const std::string& name, const std::string& heading,
                                               const std::string& descr, bool selected) = 0;
  // Binds the providers and writes the pages.
  virtual void executeReport() = 0;
};

}  // namespace vdn
