/*
 * Converts between a report section's variables and the rows of text that the variables grid
 * edits, and carries out the grid's row operations. loadVariables turns each stored variable into
 * one row of eleven cells. saveVariables parses the cells back, replacing the section's variables
 * with the named rows in grid order and warning about texts it cannot map. The row operations work
 * only on the vector of rows; loading, removal, selection and adding a calculated column each
 * leave at least one row. Calculated columns are rows whose Index cell is CALC_INDEX.
 */
#include "reports/vargrid.h"

#include "core/colours.h"
#include "core/stdstrng.h"

#include <charconv>
#include <utility>

namespace vdn {

namespace {

// Index text that marks a calculated column: addCalculatedColumn writes it and applySelection
// never removes a row carrying it. parseIndexCell reads it as field -2, subfield 0.
const char* const CALC_INDEX = "-2";

// The whole text as an integer; 0 when it is not one.
int cellInt(std::string_view text) {
  const std::string_view t = blanksTrimmedView(text);
  int v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Any character that from_chars leaves unread makes the whole text invalid, so "12a" gives 0. An
  // empty text and a value outside the int range fail too and also give 0.
  if (ec != std::errc() || p != t.data() + t.size()) return 0;
  return v;
}

bool rowEmpty(const TVarRow& r) {
  for (const std::string& s : r) {
    if (!s.empty()) return false;
  }
  return true;
}

// Restores the single empty row a grid keeps whenever rows has been left empty.
void keepOneRow(TVarRows& rows) {
  if (rows.empty()) rows.emplace_back();
}

}  // namespace

const std::array<std::string_view, VAR_GRID_COLS> VarGridHeaders = {
    "Index", "Name",    "Title",  "Description", "Display", "Style",
    "Colour", "Aggreg.", "DecPl", "Units",       "Axis"};

void parseIndexCell(std::string_view text, int& field, int& subfield) {
  // The dash search starts at the second character, so a leading minus is a sign. "-2" is field
  // -2, while "-2-1" splits after "-2" into field -2, subfield 1; a one-character text is never
  // split.
  const std::size_t dash = text.size() > 1 ? text.find('-', 1) : std::string_view::npos;
  if (dash != std::string_view::npos) {
    field = cellInt(text.substr(0, dash));
    subfield = cellInt(text.substr(dash + 1));
  } else {
    field = cellInt(text);
    subfield = 0;
  }
}

TVarRows loadVariables(TGReport& report, int sectID) {
  TVarRows rows;
  for (const auto& v : report.getReportSectionVars(sectID)) {
    TVarRow r;
    r[vcIndex] = std::to_string(v.fieldIndex);
    // Subfield 0 is written as the bare field number, which parseIndexCell reads back as subfield
    // 0.
    if (v.subfieldIndex > 0) r[vcIndex] += "-" + std::to_string(v.subfieldIndex);
    r[vcName] = v.fieldName;
    r[vcTitle] = v.fieldTitle;
    r[vcDescr] = v.fieldDescr;
    r[vcDisplay] = v.fieldSelect ? "Yes" : "No";
    r[vcStyle] = std::string(seriesStyleKey(v.seriesStyle));
    r[vcColour] = colourToString(v.seriesColour);
    // AggregNames is indexed by the enum's value; saveVariables matches the cell text against the
    // same table.
    r[vcAggreg] = std::string(AggregNames[static_cast<std::size_t>(v.aggreg)]);
    // Decimal places not set (-1) show as an empty cell.
    if (v.decplaces >= 0) r[vcDecPl] = std::to_string(v.decplaces);
    r[vcUnits] = v.units;
    r[vcAxis] = v.rightAxis ? "Right" : "Left";
    rows.push_back(std::move(r));
  }
  keepOneRow(rows);
  return rows;
}

void saveVariables(TGReport& report, int sectID, const TVarRows& rows,
                   std::vector<std::string>* warnings) {
  // Messages count grid rows from 1 with unnamed rows included, so the number is the row's place
  // in the grid, not the variable's number.
  auto warn = [&](std::size_t row, const std::string& what) {
    if (warnings)
      warnings->push_back("Variable row " + std::to_string(row + 1) + ": " + what);
  };
  // The count is dropped to 0 first and raised to n before variable n's fields are written, so
  // each setter addresses a variable within the count and variables from an earlier, longer list
  // are gone.
  report.setSectionVarCount(sectID, 0);
  // A counter of its own: a row without a name does not take a place.
  int stored = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TVarRow& r = rows[i];
    if (r[vcName].empty()) continue;
    const int n = ++stored;
    report.setSectionVarCount(sectID, n);
    int field = 0;
    int subfield = 0;
    parseIndexCell(r[vcIndex], field, subfield);
    report.setSectionVarID(sectID, n, field);
    report.setSectionVarSubfield(sectID, n, subfield);
    report.setSectionVarName(sectID, n, r[vcName]);
    report.setSectionVarTitle(sectID, n, r[vcTitle]);
    report.setSectionVarDescr(sectID, n, r[vcDescr]);
    // A cell of one character or none is no answer: the variable keeps its default.
    if (r[vcDisplay].size() > 1)
      report.setSectionVarSelect(sectID, n, sameTextIgnoringCase(r[vcDisplay], "Yes"));

    TAggreg aggreg = TAggreg::none;
    // An empty Aggreg. cell counts as known and is stored as None silently; any other text not
    // found in AggregNames warns.
    bool aggregKnown = r[vcAggreg].empty();
    for (int a = 0; a < AGGREG_COUNT; ++a) {
      if (sameTextIgnoringCase(r[vcAggreg], AggregNames[static_cast<std::size_t>(a)])) {
        aggreg = static_cast<TAggreg>(a);
        aggregKnown = true;
        break;
      }
    }
    if (!aggregKnown) warn(i, "unknown aggregation '" + r[vcAggreg] + "', stored as None");
    report.setSectionVarAggreg(sectID, n, aggreg);

    // Not a number (an empty cell too) is no decimal places.
    report.setSectionVarDecPl(sectID, n, cellInt(r[vcDecPl]));
    report.setSectionVarUnits(sectID, n, r[vcUnits]);

    TSeriesStyle style = TSeriesStyle::line;
    // Unlike aggregation, an empty Style cell is not excused: it warns and is stored as line.
    bool styleKnown = false;
    for (int s = 0; s < SERIES_STYLE_COUNT; ++s) {
      if (sameTextIgnoringCase(r[vcStyle], SeriesStyleKeys[static_cast<std::size_t>(s)])) {
        style = static_cast<TSeriesStyle>(s);
        styleKnown = true;
        break;
      }
    }
    if (!styleKnown) warn(i, "unknown series style '" + r[vcStyle] + "', stored as line");
    report.setSectionVarSeriesStyle(sectID, n, style);

    // An empty Colour cell is stored as black with no warning; only a non-empty text that
    // tryStringToColour rejects is reported.
    TColour colour = clBlack;
    if (!r[vcColour].empty()) {
      if (auto c = tryStringToColour(r[vcColour]))
        colour = *c;
      else
        warn(i, "unknown colour '" + r[vcColour] + "', stored as black");
    }
    report.setSectionVarColour(sectID, n, colour);
    // Any Axis text other than Right, in any case, puts the series on the left axis, an empty cell
    // included.
    report.setSectionVarRightAxis(sectID, n, sameTextIgnoringCase(r[vcAxis], "Right"));
  }
}

std::vector<std::string> gridNames(const TVarRows& rows) {
  std::vector<std::string> names;
  for (const TVarRow& r : rows) {
    if (!r[vcName].empty()) names.push_back(r[vcName]);
  }
  return names;
}

void applySelection(TVarRows& rows, const std::vector<TChosenVar>& chosen) {
  keepOneRow(rows);
  // The last row is the slot the next new variable is written into. When the first row already has
  // a name, an empty row is added to serve as that slot, and each new variable is followed by a
  // fresh empty one.
  if (!rows.front()[vcName].empty()) rows.emplace_back();
  for (const TChosenVar& v : chosen) {
    bool present = false;
    // Compared against every row, including rows added in this loop, so a name chosen twice is
    // added once.
    for (const TVarRow& r : rows) present = present || r[vcName] == v.name;
    if (present) continue;
    TVarRow& r = rows.back();
    const std::size_t dot = v.name.rfind('.');
    // The description is the text after the last dot of the name, e.g. "a.b.rain" gives "rain".
    // Two decimal places are set only when the variable has units.
    r = TVarRow{"0",   v.name, v.name, dot == std::string::npos ? v.name : v.name.substr(dot + 1),
                "Yes", "line", "clBlack", "none", v.units.empty() ? "" : "2", v.units, "Left"};
    rows.emplace_back();
  }
  // Drops the spare empty row left after the last addition, unless it is the only row.
  if (rows.size() > 1 && rowEmpty(rows.back())) rows.pop_back();
  // The dialog decides the whole set of plain variables; calculated columns stay.
  for (std::size_t i = rows.size(); i-- > 0;) {
    const TVarRow& r = rows[i];
    // Unnamed rows and calculated columns are never removed here.
    if (r[vcName].empty() || r[vcIndex] == CALC_INDEX) continue;
    bool wanted = false;
    for (const TChosenVar& v : chosen) wanted = wanted || v.name == r[vcName];
    // Walking from the end means an erase shifts only rows that have already been visited.
    if (!wanted) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
  }
  keepOneRow(rows);
}

int addCalculatedColumn(TVarRows& rows) {
  keepOneRow(rows);
  // The last row is reused only when its Index cell is empty; otherwise a row is added, so the
  // calculated column always ends up last.
  if (!rows.back()[vcIndex].empty()) rows.emplace_back();
  rows.back() = TVarRow{CALC_INDEX, "function", "Calculated", "Calc Column", "Yes", "line",
                        "clRed",    "none",     "2",          "",            ""};
  return static_cast<int>(rows.size()) - 1;
}

int cloneRow(TVarRows& rows, int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return -1;
  // The copy goes to the end of the grid, not after its source.
  rows.push_back(rows[static_cast<std::size_t>(row)]);
  return static_cast<int>(rows.size()) - 1;
}

void removeRow(TVarRows& rows, int row) {
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  rows.erase(rows.begin() + row);
  keepOneRow(rows);
}

int moveRowUp(TVarRows& rows, int row) {
  // The first row and out-of-range rows come back with their index unchanged, so the result is the
  // row's position either way.
  if (row < 1 || row >= static_cast<int>(rows.size())) return row;
  std::swap(rows[static_cast<std::size_t>(row)], rows[static_cast<std::size_t>(row - 1)]);
  return row - 1;
}

int moveRowDown(TVarRows& rows, int row) {
  if (row < 0 || row + 1 >= static_cast<int>(rows.size())) return row;
  std::swap(rows[static_cast<std::size_t>(row)], rows[static_cast<std::size_t>(row + 1)]);
  return row + 1;
}

bool removeEnabled(const TVarRows& rows) { return !rows.empty() && !rows.front()[vcName].empty(); }

}  // namespace vdn
