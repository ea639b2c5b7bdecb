/*
 * Checks the pure rules behind the report section editor: the layout each section kind gets, how
 * transform and period choices change the layout, range checks on offset counts, day-month date
 * packing, the variable grid's columns, editable cells and choice lists, colour cell text and
 * message texts. Most tests pass a table of cases through one free function and compare the result
 * with the expected value. Each check streams the case's name or input, so a failure names its
 * row.
 */
#include "reports/editreportrules.h"

#include "core/stddate.h"

#include <gtest/gtest.h>

#include <string>

namespace vdn {
namespace {

using K = TSectionType;
using P = TSettingsPage;
using M = TMainPage;

// The report row passes secChart but expects the report layout, so isReport is decided before
// kind. Chart and table rows differ only in the last two flags, and text and data text get the
// same layout.
TEST(EditReportRules, SectionLayoutFollowsTheKind) {
  const struct {
    const char* name;
    bool isReport;
    K kind;
    TSectionLayout want;
  } cases[] = {
      {"report",
       true,
       K::secChart,
       {"Report title", false, false, P::empty, M::none, false, true, false, false}},
      {"chart",
       false,
       K::secChart,
       {"Heading", true, true, P::chartTable, M::variables, true, true, true, true}},
      {"table",
       false,
       K::secTable,
       {"Heading", true, true, P::chartTable, M::variables, true, true, false, false}},
      {"summary",
       false,
       K::secSummary,
       {"Heading", true, true, P::summary, M::variables, true, false, false, false}},
      {"text",
       false,
       K::secText,
       {"Heading", true, true, P::empty, M::memo, false, true, false, false}},
      {"data text",
       false,
       K::secDataText,
       {"Heading", true, true, P::empty, M::memo, false, true, false, false}},
      {"farm system",
       false,
       K::secFarmSys,
       {"Heading", true, true, P::empty, M::none, false, true, false, false}},
      {"loop",
       false,
       K::secLoop,
       {"Heading", true, true, P::control, M::none, false, true, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(sectionLayout(c.isReport, c.kind), c.want) << c.name;
}

// The caption wraps the name as " <name> information ". A report ignores the name, and an empty
// name leaves two spaces before the word.
TEST(EditReportRules, PanelCaption) {
  EXPECT_EQ(panelCaption(true, "ignored"), " Report information ");
  EXPECT_EQ(panelCaption(false, "Pasture mass"), " Pasture mass information ");
  EXPECT_EQ(panelCaption(false, ""), "  information ");
}

// Only Simple hides the period type row, and Data For, Data Over, PDF and CDF hide the interval.
// The hint check requires transformLayout to agree with the path from text to transformFromText to
// transformHint for every text.
TEST(EditReportRules, TransformLayout) {
  const struct {
    const char* text;
    bool periodType, interval;
  } cases[] = {
      {"Simple", false, true},
      {"Long Term Average", true, true},
      {"Average Over", true, true},
      {"Percentile", true, true},
      {"Data For", true, false},
      {"Data Over", true, false},
      {"PDF", true, false},
      {"CDF", true, false},
      {"Long Term Std Dev", true, true},
  };
  for (const auto& c : cases) {
    const TTransformLayout l = transformLayout(c.text);
    EXPECT_EQ(l.periodTypeShown, c.periodType) << c.text;
    EXPECT_EQ(l.intervalShown, c.interval) << c.text;
    EXPECT_EQ(l.hint, transformHint(transformFromText(c.text))) << c.text;
  }
}

// When the row is not shown, both event types get the dates layout, which matches periodTypeRead
// below.
TEST(EditReportRules, PeriodLayout) {
  using T = TPeriodType;
  const struct {
    bool shown;
    T type;
    TPeriodLayout want;
  } cases[] = {
      {true, T::dates, {false, false, "Between", true, true}},
      {true, T::oneEvent, {true, false, "Between", true, false}},
      {true, T::twoEvents, {true, true, "From", false, false}},
      // Without the period type row every period reads as dates.
      {false, T::oneEvent, {false, false, "Between", true, true}},
      {false, T::twoEvents, {false, false, "Between", true, true}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(periodLayout(c.shown, c.type), c.want) << c.shown << " " << static_cast<int>(c.type);
}

// Checked indexes 0, 1 and 2 map to dates, oneEvent and twoEvents, and -1 (nothing checked) falls
// back to dates. A hidden row ignores the index.
TEST(EditReportRules, PeriodTypeRead) {
  const struct {
    bool shown;
    int checked;
    TPeriodType want;
  } cases[] = {
      {true, 0, TPeriodType::dates},     {true, 1, TPeriodType::oneEvent},
      {true, 2, TPeriodType::twoEvents}, {true, -1, TPeriodType::dates},
      {false, 2, TPeriodType::dates},    {false, 1, TPeriodType::dates},
  };
  for (const auto& c : cases)
    EXPECT_EQ(periodTypeRead(c.shown, c.checked), c.want) << c.shown << " " << c.checked;
}

TEST(EditReportRules, OffsetCountMessage) {
  using U = TOffsetUnit;
  EXPECT_EQ(offsetUnitAt(-1), U::days);
  EXPECT_EQ(offsetUnitAt(1), U::months);
  EXPECT_EQ(offsetUnitAt(7), U::years);
  // The limit depends on the unit: 99 for months, 366 for days and years. Both sides are probed.
  // 99 Months and 366 Days give no message, while 100 Months and 367 Years give one that names the
  // count, the unit text, the range and the clamped value.
  const struct {
    int count;
    const char* unitText;
    U unit;
    const char* want;  // nullptr: no message
  } cases[] = {
      {300, "Months", U::months, "Offset count 300 Months is outside 0 to 99; it is set to 99."},
      {100, "Months", U::months, "Offset count 100 Months is outside 0 to 99; it is set to 99."},
      {99, "Months", U::months, nullptr},
      {366, "Days", U::days, nullptr},
      {367, "Years", U::years, "Offset count 367 Years is outside 0 to 366; it is set to 366."},
      {0, "Days", U::days, nullptr},
  };
  for (const auto& c : cases) {
    const auto m = offsetCountMessage(c.count, c.unitText, c.unit);
    if (c.want) {
      // ASSERT_TRUE leaves the whole test on failure, so later rows go unchecked, but it keeps *m
      // from reading an empty optional.
      ASSERT_TRUE(m.has_value()) << c.count;
      EXPECT_EQ(*m, c.want);
    } else {
      EXPECT_FALSE(m.has_value()) << c.count << " " << m.value_or("");
    }
  }
}

// shownDayMonth turns a zero day or month into 1 and drops the year: (0,0,0) becomes (1,1,0) and
// (15,0,1999) becomes (15,1,0).
TEST(EditReportRules, DayMonthDates) {
  const struct {
    int shown;
    int want;
  } boxes[] = {
      {packDate(0, 0, 0), packDate(1, 1, 0)},
      {packDate(15, 0, 1999), packDate(15, 1, 0)},
      {packDate(0, 7, 0), packDate(1, 7, 0)},
      {packDate(29, 2, 0), packDate(29, 2, 0)},
  };
  for (const auto& b : boxes) EXPECT_EQ(shownDayMonth(b.shown), b.want) << b.shown;

  // calendarStartDate places the day-month in 2000. An all-zero date takes the given defaults, 31
  // December here. A date with only the day or only the month set gives 1 January 2000 in these
  // rows, and 29 February survives because 2000 is a leap year.
  const struct {
    int shown, defDay, defMonth;
    int want;
  } starts[] = {
      {packDate(0, 0, 0), 31, 12, packDate(31, 12, 2000)},
      {packDate(5, 0, 0), 1, 1, packDate(1, 1, 2000)},
      {packDate(0, 5, 0), 1, 1, packDate(1, 1, 2000)},
      {packDate(29, 2, 0), 1, 1, packDate(29, 2, 2000)},
  };
  for (const auto& s : starts)
    EXPECT_EQ(calendarStartDate(s.shown, s.defDay, s.defMonth), s.want) << s.shown;
  EXPECT_EQ(dayMonthOf(packDate(29, 2, 2000)), packDate(29, 2, 0));

  // A fraction is shown times 100 and read back divided by 100, so 0.25 shows as 25 and 90 reads
  // as 0.9.
  EXPECT_DOUBLE_EQ(percentShown(0.25), 25.0);
  EXPECT_DOUBLE_EQ(fractionRead(90.0), 0.9);
}

// Charts show style, colour and axis with minimum widths 50, 50 and 40 and hide decimal places.
// Table and summary show decimal places at minimum width 40 and hide the chart columns.
// storedWidthColumns gives summary an empty list even though it shows decimal places.
TEST(EditReportRules, ColumnsFollowTheKind) {
  const struct {
    K kind;
    bool chartColumns;
    std::vector<int> stored;
  } cases[] = {
      {K::secChart, true, {vcStyle, vcColour, vcAxis}},
      {K::secTable, false, {vcDecPl}},
      {K::secSummary, false, {}},
  };
  for (const auto& c : cases) {
    const TColumnLayout l = varColumnLayout(c.kind);
    const int k = static_cast<int>(c.kind);
    EXPECT_TRUE(l.hidden[vcIndex]) << k;
    for (int col : {vcStyle, vcColour, vcAxis}) {
      EXPECT_EQ(l.hidden[col], !c.chartColumns) << k << " column " << col;
      EXPECT_EQ(l.minWidth[col], c.chartColumns ? (col == vcAxis ? 40 : 50) : 0) << k;
    }
    EXPECT_EQ(l.hidden[vcDecPl], c.chartColumns) << k;
    EXPECT_EQ(l.minWidth[vcDecPl], c.chartColumns ? 0 : 40) << k;
    for (int col : {vcName, vcTitle, vcDescr, vcDisplay, vcAggreg, vcUnits})
      EXPECT_FALSE(l.hidden[col]) << k << " column " << col;
    EXPECT_EQ(storedWidthColumns(c.kind), c.stored) << k;
  }
  // With 30 as the second argument, name gets 120, title and description get 100, and units get
  // 38.
  EXPECT_EQ(defaultColumnWidth(vcName, 30), 120);
  EXPECT_EQ(defaultColumnWidth(vcTitle, 30), 100);
  EXPECT_EQ(defaultColumnWidth(vcDescr, 30), 100);
  EXPECT_EQ(defaultColumnWidth(vcUnits, 30), 38);
}

// Editability depends on the index column's text. The index cell is never editable, aggregation is
// editable on the "12-3" row but not on the "-2" row, and name and colour stay editable on both.
TEST(EditReportRules, EditableCells) {
  TVarRow plain, calc;
  plain[vcIndex] = "12-3";
  calc[vcIndex] = "-2";
  const struct {
    const TVarRow* row;
    int column;
    bool want;
  } cases[] = {
      {&plain, vcIndex, false}, {&plain, vcAggreg, true}, {&plain, vcName, true},
      {&calc, vcIndex, false},  {&calc, vcAggreg, false}, {&calc, vcName, true},
      {&calc, vcColour, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cellEditable(*c.row, c.column), c.want) << (*c.row)[vcIndex] << " " << c.column;
}

// Each drop-down column names its box and item list, and typed columns give no choices. An empty
// first or last text skips that end check; the aggregation items are compared with AggregNames
// after the loop.
TEST(EditReportRules, CellChoices) {
  const struct {
    int column;
    const char* box;  // nullptr: typed cell
    std::size_t count;
    const char* first;
    const char* last;
  } cases[] = {
      {vcDisplay, "cbxSelect", 2, "Yes", "No"},
      {vcStyle, "cbxStyle", 5, "Line", "Boxplot"},
      {vcAggreg, "cbxAggreg", AGGREG_COUNT, "", ""},
      {vcAxis, "cbxRightAxis", 2, "Left", "Right"},
      {vcColour, "cbxColour", 22, "clBlack", "Custom..."},
      {vcName, nullptr, 0, "", ""},
      {vcTitle, nullptr, 0, "", ""},
      {vcDecPl, nullptr, 0, "", ""},
  };
  for (const auto& c : cases) {
    const auto ch = cellChoices(c.column);
    if (!c.box) {
      EXPECT_FALSE(ch.has_value()) << c.column;
      continue;
    }
    ASSERT_TRUE(ch.has_value()) << c.column;
    EXPECT_EQ(ch->boxName, c.box);
    ASSERT_EQ(ch->items.size(), c.count) << c.box;
    if (*c.first) {
      EXPECT_EQ(ch->items.front(), c.first) << c.box;
    }
    if (*c.last) {
      EXPECT_EQ(ch->items.back(), c.last) << c.box;
    }
  }
  const auto aggreg = cellChoices(vcAggreg);
  ASSERT_TRUE(aggreg.has_value());
  for (std::size_t i = 0; i < AggregNames.size(); ++i) EXPECT_EQ(aggreg->items[i], AggregNames[i]);
  // The colour list ends with the default colour before the custom choice.
  const auto colours = seriesColourNames();
  // seriesColourNames has 21 entries while the colour box offers 22, so the box adds Custom...
  // after them. Index 16 is pinned so any reordering is caught.
  ASSERT_EQ(colours.size(), 21u);
  EXPECT_EQ(colours.back(), "clDefault");
  EXPECT_EQ(colours[16], "clMoneyGreen");
}

// Matching ignores case, and when several items match the last one wins: "Bar" matches items 1 and
// 3 and returns 3. No match, including empty text, gives -1.
TEST(EditReportRules, ChoiceIndexIgnoresCase) {
  const std::vector<std::string> items = {"Line", "Bar", "Area", "bar"};
  const struct {
    const char* text;
    int want;
  } cases[] = {{"Line", 0}, {"line", 0}, {"AREA", 2}, {"Bar", 3}, {"Boxplot", -1}, {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(choiceIndex(items, c.text), c.want) << c.text;
}

// A custom colour is written as $ followed by eight upper-case hex digits, and swatchColour reads
// that text back to the same value. Each row is therefore a round trip; clRed gives $000000FF.
TEST(EditReportRules, ColourCells) {
  const struct {
    TColour colour;
    const char* text;
  } custom[] = {{0x00563412u, "$00563412"}, {clRed, "$000000FF"}, {0u, "$00000000"}};
  for (const auto& c : custom) {
    EXPECT_EQ(customColourText(c.colour), c.text);
    EXPECT_EQ(swatchColour(c.text), c.colour) << c.text;
  }
  // Named colours and custom hex text both get a swatch, but hex text is shown as Custom.
  // clDefault, clNone, empty text and unknown text are shown as typed, with no swatch.
  const struct {
    const char* text;
    const char* shown;
    bool swatch;
  } cells[] = {
      {"clRed", "clRed", true},
      {"$00563412", "Custom", true},
      {"clDefault", "clDefault", false},
      {"clNone", "clNone", false},
      {"", "", false},
      {"not a colour", "not a colour", false},
  };
  for (const auto& c : cells) {
    EXPECT_EQ(colourCellShown(c.text), c.shown) << c.text;
    EXPECT_EQ(swatchColour(c.text).has_value(), c.swatch) << c.text;
  }
}

// joinedWarnings puts a newline between items, none after the last, and gives an empty string for
// no items. For a row outside the list, removeVariableQuestion uses an empty name.
TEST(EditReportRules, MessageTexts) {
  EXPECT_EQ(joinedWarnings({}), "");
  EXPECT_EQ(joinedWarnings({"Row 2: style"}), "Row 2: style");
  EXPECT_EQ(joinedWarnings({"Row 2: style", "Row 3: colour"}), "Row 2: style\nRow 3: colour");
  EXPECT_EQ(settingsNotSavedMessage("Stock", "count too large"),
            "The settings of Stock cannot be saved: count too large");
  TVarRows rows(2);
  rows[1][vcName] = "paddock.lai";
  EXPECT_EQ(removeVariableQuestion(rows, 1), "Remove paddock.lai from the list?");
  EXPECT_EQ(removeVariableQuestion(rows, 5), "Remove  from the list?");
}

}  // namespace
}  // namespace vdn
