/*
 * Checks the variable-grid helpers against a report's chart section. It covers saving rows of
 * eleven text cells into stored field columns and loading them back, and the warnings for cells
 * the save does not recognise. It also covers index-cell parsing, merging a variable dialog's
 * choice into the rows, and the row-editing helpers. Several tests expect one empty row where a
 * grid would otherwise have none.
 */
#include "reports/vargrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vdn {
namespace {

TVarRow plainRow(const std::string& name) {
  return TVarRow{"0", name, name, "", "Yes", "line", "clBlack", "none", "", "", "Left"};
}

// The row addCalculatedColumn is expected to write: field index -2, named "function", red, with
// two decimal places.
TVarRow calcRow() {
  return TVarRow{"-2", "function", "Calculated", "Calc Column", "Yes", "line",
                 "clRed", "none", "2", "", ""};
}

// Each test gets a fresh report holding one chart section; chart is the index addDisplaySection
// returned.
struct GridFixture : ::testing::Test {
  TGReport r;
  int chart = 0;
  void SetUp() override { chart = r.addDisplaySection(TSectionType::secChart, 0); }
  // n is 1-based; a list shorter than n fails the EXPECT_GE with a readable message before at()
  // throws.
  TFieldCol stored(int n) {
    const TFieldColList vars = r.getReportSectionVars(chart);
    EXPECT_GE(static_cast<int>(vars.size()), n);
    return vars.at(static_cast<std::size_t>(n - 1));
  }
};

// Each row is saved on its own, so every case also checks that a save replaces the previous one.
// The display cell is ticked only for "Yes" in any letter case ("no", "Y" and empty are not).
// Style, aggregation and axis names match in any case, and an unreadable index or DecPl reads as
// 0. Only the third and fifth rows leave warnings.
TEST_F(GridFixture, CellsAreStoredByTheMendedRules) {
  const struct {
    TVarRow row;
    int field, subfield;
    bool select;
    TSeriesStyle style;
    TAggreg aggreg;
    int decpl;
    bool right;
    bool warned;
  } cases[] = {
      {{"12-3", "a.x", "X", "", "Yes", "line", "clBlack", "None", "2", "kg", "Left"},
       12, 3, true, TSeriesStyle::line, TAggreg::none, 2, false, false},
      // An empty DecPl is no decimal places (not -1, which would mean one significant digit).
      {{"-2", "function", "", "", "no", "Bar", "clRed", "Sum", "", "", "Right"},
       -2, 0, false, TSeriesStyle::bar, TAggreg::sum, 0, true, false},
      {{"abc", "a.y", "", "", "YES", "Ribbon", "clBlack", "std dev", "x", "", "right"},
       0, 0, true, TSeriesStyle::line, TAggreg::stddev, 0, true, true},
      {{"7", "a.z", "", "", "Y", "BOXPLOT", "$00FF8040", "Count of", "0", "", ""},
       7, 0, false, TSeriesStyle::box, TAggreg::countof, 0, false, false},
      {{"", "a.w", "", "", "", "", "", "median", "5", "", "Up"},
       0, 0, false, TSeriesStyle::line, TAggreg::median, 5, false, true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    saveVariables(r, chart, {c.row}, &warnings);
    ASSERT_EQ(r.getSectionVarCount(chart), 1);
    const TFieldCol& v = stored(1);
    const std::string& name = c.row[vcName];
    EXPECT_EQ(v.fieldIndex, c.field) << name;
    EXPECT_EQ(v.subfieldIndex, c.subfield) << name;
    EXPECT_EQ(v.fieldSelect, c.select) << name;
    EXPECT_EQ(v.seriesStyle, c.style) << name;
    EXPECT_EQ(v.aggreg, c.aggreg) << name;
    EXPECT_EQ(v.decplaces, c.decpl) << name;
    EXPECT_EQ(v.rightAxis, c.right) << name;
    EXPECT_EQ(!warnings.empty(), c.warned) << name;
  }
}

// Row 1 is clean, so every warning names row 2, counted from 1; they come in the order
// aggregation, style, colour.
TEST_F(GridFixture, WarningsNameRowAndText) {
  std::vector<std::string> warnings;
  saveVariables(r, chart, {plainRow("a"), {"0", "b", "", "", "Yes", "Ribbon", "clNowhere",
                                            "Total", "", "", ""}},
                &warnings);
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Variable row 2: unknown aggregation 'Total', stored as None",
                          "Variable row 2: unknown series style 'Ribbon', stored as line",
                          "Variable row 2: unknown colour 'clNowhere', stored as black"}));
  EXPECT_EQ(stored(2).seriesColour, clBlack);
}

// A fully empty row is dropped and later rows close up: a.two is stored second, not third.
TEST_F(GridFixture, EmptyRowMidGridTakesNoPlace) {
  saveVariables(r, chart, {plainRow("a.one"), TVarRow{}, plainRow("a.two")});
  ASSERT_EQ(r.getSectionVarCount(chart), 2);
  EXPECT_EQ(stored(1).fieldName, "a.one");
  EXPECT_EQ(stored(2).fieldName, "a.two");
}

// The second save must clear a flag the first one set, so a save rewrites each stored field rather
// than merging with it.
TEST_F(GridFixture, ShortDisplayCellClearsAStaleFlag) {
  saveVariables(r, chart, {plainRow("a.one")});
  ASSERT_TRUE(stored(1).fieldSelect);
  TVarRow row = plainRow("a.one");
  row[vcDisplay] = "N";
  saveVariables(r, chart, {row});
  EXPECT_FALSE(stored(1).fieldSelect);
}

// Loading gives back the saved cells except where saving normalises them, as listed in want; a
// section with no variables loads as one empty row.
TEST_F(GridFixture, LoadShowsWhatWasSaved) {
  const TVarRows rows = {
      {"4-2", "paddock.pasture.dm", "Pasture", "dm", "Yes", "bar", "clRed", "Sum", "", "kg/ha",
       "Right"},
      {"9", "paddock.soil.sw", "Soil water", "sw", "No", "area", "$00FF8040", "Std Dev", "3", "mm",
       "Left"},
      calcRow(),
  };
  saveVariables(r, chart, rows);
  TVarRows back = loadVariables(r, chart);
  TVarRows want = rows;
  want[2][vcAxis] = "Left";    // an empty axis is the left one
  want[2][vcAggreg] = "None";  // the display name
  want[0][vcDecPl] = "0";      // an empty DecPl is stored as 0 places
  EXPECT_EQ(back, want);
  const TVarRows none = loadVariables(r, r.addDisplaySection(TSectionType::secTable, 0));
  EXPECT_EQ(none, TVarRows(1)) << "an empty grid keeps one empty row";
}

// f and s start at 1 so each case shows that both are written. A leading minus is a sign, not the
// separator ("-2" is field -2), and a missing or unreadable part becomes 0, as in "x-3" and "5-".
TEST(GridIndex, Parse) {
  const struct {
    const char* text;
    int field, subfield;
  } cases[] = {{"12-3", 12, 3}, {"-2", -2, 0}, {"0", 0, 0}, {"", 0, 0},
               {"x-3", 0, 3},   {"5-", 5, 0},  {"999999", 999999, 0}};
  for (const auto& c : cases) {
    int f = 1;
    int s = 1;
    parseIndexCell(c.text, f, s);
    EXPECT_EQ(f, c.field) << c.text;
    EXPECT_EQ(s, c.subfield) << c.text;
  }
}

// The empty starting row takes the first choice and later choices are appended; the fourth cell is
// the part after the last dot. Here the row with unit kg/ha gets DecPl "2" and the one without a
// unit gets none.
TEST(GridSelection, NewVariablesGetTheirRow) {
  TVarRows rows(1);
  applySelection(rows, {{"paddock.pasture.dm", "kg/ha"}, {"rain", ""}});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (TVarRow{"0", "paddock.pasture.dm", "paddock.pasture.dm", "dm", "Yes", "line",
                              "clBlack", "none", "2", "kg/ha", "Left"}));
  EXPECT_EQ(rows[1], (TVarRow{"0", "rain", "rain", "rain", "Yes", "line", "clBlack", "none", "",
                              "", "Left"}));
}

// Plain rows follow the dialog: unticked ones go, new ones are appended after the kept rows, and
// calculated rows stay where they are. Names compare exactly, letter case included.
TEST(GridSelection, TheDialogDecidesThePlainVariables) {
  const struct {
    TVarRows before;
    std::vector<TChosenVar> chosen;
    std::vector<std::string> names;
  } cases[] = {
      // unticked b goes, the calculated column stays, c is new
      {{plainRow("a"), calcRow(), plainRow("b")}, {{"a", ""}, {"c", ""}}, {"a", "function", "c"}},
      // nothing chosen: only the calculated column is left
      {{plainRow("a"), calcRow()}, {}, {"function"}},
      // exact comparison: another letter case is another variable
      {{plainRow("a.x")}, {{"A.X", ""}}, {"A.X"}},
      // already present: kept once, in its place
      {{plainRow("a"), plainRow("b")}, {{"b", ""}, {"a", ""}}, {"a", "b"}},
  };
  for (const auto& c : cases) {
    TVarRows rows = c.before;
    applySelection(rows, c.chosen);
    EXPECT_EQ(gridNames(rows), c.names);
    EXPECT_EQ(rows.size(), c.names.size()) << "no surplus empty row";
  }
  // Removing every plain row leaves one empty row, and then nothing can be removed.
  TVarRows rows = {plainRow("a")};
  applySelection(rows, {});
  EXPECT_EQ(rows, TVarRows(1));
  EXPECT_FALSE(removeEnabled(rows));
}

// Trace: [calc, a] gains a calc at 2 and a clone of a at 3. Moving row 0 up or row 3 down returns
// the same index, while moving a up to 0 and back to 1 restores the order. An out-of-range clone
// returns -1, and removing all four rows leaves one empty row.
TEST(GridRows, CalculatedCloneRemoveAndMoves) {
  TVarRows rows(1);
  EXPECT_EQ(addCalculatedColumn(rows), 0) << "the empty last row becomes it";
  EXPECT_EQ(rows[0], calcRow());
  rows.push_back(plainRow("a"));
  EXPECT_EQ(addCalculatedColumn(rows), 2);
  EXPECT_EQ(rows.size(), 3u);
  EXPECT_EQ(cloneRow(rows, 1), 3);
  EXPECT_EQ(rows[3], plainRow("a"));
  EXPECT_EQ(cloneRow(rows, 7), -1);
  EXPECT_EQ(moveRowUp(rows, 0), 0);
  EXPECT_EQ(moveRowUp(rows, 1), 0);
  EXPECT_EQ(rows[0], plainRow("a"));
  EXPECT_EQ(moveRowDown(rows, 3), 3);
  EXPECT_EQ(moveRowDown(rows, 0), 1);
  EXPECT_EQ(gridNames(rows), (std::vector<std::string>{"function", "a", "function", "a"}));
  EXPECT_TRUE(removeEnabled(rows));
  for (int i = 0; i < 4; ++i) removeRow(rows, 0);
  EXPECT_EQ(rows, TVarRows(1));
}

}  // namespace
}  // namespace vdn
