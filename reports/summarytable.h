// A summary table: one line per result (a provider setting, typically one run of a simulation)
// with up to 20 index columns naming the factor levels that made it, or turned, one column per
// result. Index cells may show short keys explained by a key table after the summary.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "reports/datatable.h"

namespace vdn {

inline constexpr int MAX_COLINDEXCOUNT = 20;

struct TResult {
  std::array<std::string, MAX_COLINDEXCOUNT> colIndexKey;
  std::array<std::string, MAX_COLINDEXCOUNT> colIndexDescr;
};

class TSummaryTable : public TDataTable, public TAnalysisSummarySection {
 public:
  // Result rowIdx (0-based) and index column colIdx (1 to 20); a rowIdx at or past the count
  // appends a result. Nothing for a negative rowIdx or a colIdx below 1; a colIdx above 20
  // raises EReportError and stores nothing.
  void addRowIndex(int rowIdx, int colIdx, const std::string& iColKey,
                   const std::string& sColValue) override;
  int resultCount() const { return static_cast<int>(FResultsList.size()); }
  const TResult& result(int i) const { return *FResultsList[static_cast<std::size_t>(i)]; }

  std::string getHTML() override;
  std::string headerRows(TProviderSettings& setting) override;

  void setDataByColumn(bool v) override { DataByColumns = v; }
  void setShowUnits(bool v) override { setUseUnitsRow(v); }
  void setUseRowKey(bool v) override { UseRowKey = v; }
  void setRowIndexHeaderName(int index, const std::string& name) override;

  bool DataByColumns = false;
  bool UseRowKey = false;
  // Index column names, [0] for column 1.
  std::array<std::string, MAX_COLINDEXCOUNT> RowIndexHeaderNames;

 private:
  std::string fieldHeading(const TFieldDescr& field, std::size_t k) const;
  std::string indexText(int result, int col) const;
  std::string byRows();
  std::string byColumns();
  std::string keyTable() const;

  std::vector<std::unique_ptr<TResult>> FResultsList;
};

}  // namespace vdn
