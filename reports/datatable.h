// A table section: one HTML table per provider setting, with grouped header rows, an optional
// units row, fixed columns and typed cell formatting.
#pragma once

#include <string>

#include "reports/datacomp.h"

namespace vdn {

class TDataTable : public TDataComponent {
 public:
  std::string getHTML() override;
  // The header rows of a setting's table.
  virtual std::string headerRows(TProviderSettings& setting);

  // One cell of row r: field at position i (0-based) of the setting, data column offset c,
  // sub-column k, the date column formatted with dateFormat.
  std::string cellHTML(const TProviderSettings& setting, TFieldDescr& field, std::size_t r,
                       std::size_t c, std::size_t k, std::size_t i, const std::string& dateFormat);
  // The units row: one cell per shown field and sub-column.
  std::string unitsRow(const TProviderSettings& setting) const;

  bool UseUnitsRow() const { return FShowUnits; }
  void setUseUnitsRow(bool v) { FShowUnits = v; }

  // 1-based position of the field whose cells are header cells; 0 for none.
  int FixedColumns = 0;

 protected:
  // No cell with data was written during the current generation.
  bool FIsEmpty = true;
};

}  // namespace vdn
