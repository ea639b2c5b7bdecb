// The report designer's variables grid as rows of texts: loading a section's variables into
// rows, storing rows back, and the grid's row operations (selection, calculated column,
// clone, remove, moves).
#pragma once

#include "farmsystem/greport.h"
#include "reports/chosenvar.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

enum TVarCol : int {
  vcIndex = 0,
  vcName,
  vcTitle,
  vcDescr,
  vcDisplay,
  vcStyle,
  vcColour,
  vcAggreg,
  vcDecPl,
  vcUnits,
  vcAxis
};
inline constexpr int VAR_GRID_COLS = 11;
extern const std::array<std::string_view, VAR_GRID_COLS> VarGridHeaders;

using TVarRow = std::array<std::string, VAR_GRID_COLS>;
// The data rows; an empty grid keeps one empty row.
using TVarRows = std::vector<TVarRow>;

// The section's variables as rows (one empty row when it has none).
TVarRows loadVariables(TGReport& report, int sectID);
// Stores the rows that have a name, in order, as the section's variables. A Style that is no
// series style is stored as a line and a Colour that is no colour as black, each with a
// warning naming the row and the text.
void saveVariables(TGReport& report, int sectID, const TVarRows& rows,
                   std::vector<std::string>* warnings = nullptr);

// Index cell: "12-3" is field 12, subfield 3; text that is not a number gives 0.
void parseIndexCell(std::string_view text, int& field, int& subfield);

std::vector<std::string> gridNames(const TVarRows& rows);
// The selection dialog's answer: new variables are appended, plain variables not chosen are
// removed; calculated columns stay.
void applySelection(TVarRows& rows, const std::vector<TChosenVar>& chosen);
// Makes the last row a calculated column (after adding a row when the last is in use); its index.
int addCalculatedColumn(TVarRows& rows);
// A copy of the row appended; its index, or -1 for a row that does not exist.
int cloneRow(TVarRows& rows, int row);
void removeRow(TVarRows& rows, int row);
// Swaps the row with its neighbour; the row's new index (unchanged at the ends).
int moveRowUp(TVarRows& rows, int row);
int moveRowDown(TVarRows& rows, int row);
// Remove (and Clear) are enabled when the first row has a name.
bool removeEnabled(const TVarRows& rows);

}  // namespace vdn
