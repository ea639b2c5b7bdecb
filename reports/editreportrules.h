// What the "Report Designer" dialog decides without a window: which pages, panels and boxes a
// section kind shows, the period and transform panels' visibility, the panel caption, the
// variables grid's columns and cells, and the texts of its messages.
#pragma once

#include "core/colours.h"
#include "farmsystem/greport.h"
#include "reports/sectioncodec.h"
#include "reports/vargrid.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vdn {

// The stacked pages above the variables: none, chart and table, summary table, loop.
enum class TSettingsPage : int { empty = 0, chartTable, summary, control };
// The stacked pages below the settings: the variables grid, the text, nothing.
enum class TMainPage : int { variables = 0, memo, none };

// How the settings panel looks for the report node (isReport) or a section of `kind`.
struct TSectionLayout {
  std::string headingLabel;      // "Report title" or "Heading"
  bool subHeadingShown = false;  // the sub heading label and box
  bool settingsShown = false;    // the kind pages
  TSettingsPage settingsPage = TSettingsPage::empty;
  TMainPage mainPage = TMainPage::none;
  bool transformShown = false;   // the transform and period group
  bool intervalEnabled = true;   // the interval unit list
  bool chartBoxesShown = false;  // grid lines, vertical grid lines, 0 as Y origin
  bool chartWidthEnabled = false;
  bool operator==(const TSectionLayout&) const = default;
};
TSectionLayout sectionLayout(bool isReport, TSectionType kind);

// The caption over the settings: " <node name> information ", " Report information " for the
// report node.
std::string panelCaption(bool isReport, std::string_view nodeName);

// The transform's part of the period group: the period type row, the interval row, the hint.
struct TTransformLayout {
  bool periodTypeShown = false;
  bool intervalShown = false;
  std::string hint;
  bool operator==(const TTransformLayout&) const = default;
};
TTransformLayout transformLayout(std::string_view transformText);

// Which of the dates and event rows show for the period type; periodShown is whether the
// period type row shows at all (an event period without it reads as dates).
struct TPeriodLayout {
  bool event1Shown = false;
  bool event2Shown = false;
  std::string event1Label;  // "Between", or "From" for two events
  bool andShown = true;     // the "and" between the first offset and its event
  bool datesShown = true;
  bool operator==(const TPeriodLayout&) const = default;
};
TPeriodLayout periodLayout(bool periodShown, TPeriodType type);

// The period type the panel reads: dates while the period type row is hidden or nothing is
// checked (checkedId -1).
TPeriodType periodTypeRead(bool periodShown, int checkedId);

// The offset unit of a list position (cut to days..years).
TOffsetUnit offsetUnitAt(int listIndex);
// The message when an offset count is beyond its unit's range; none when it fits.
std::optional<std::string> offsetCountMessage(int count, std::string_view unitText,
                                              TOffsetUnit unit);

// A day-month date as the date boxes show it: day and month at least 1, no year.
int shownDayMonth(int packed);
// The date the calendar opens on for a date box: its day and month, or the default day and
// month when the box holds none, in a leap year so that 29 Feb can be chosen.
int calendarStartDate(int shown, int defaultDay, int defaultMonth);
// The calendar's choice put back as a day-month date.
int dayMonthOf(int chosen);

// Percentile boxes show percent; the section keeps fractions.
double percentShown(double fraction);
double fractionRead(double percent);

// -- variables grid ---------------------------------------------------------------------------

// The report file's colour names the Colour column offers, in list order.
std::vector<std::string> seriesColourNames();

// The columns shown for a section kind and the width each shown kind column needs at least.
struct TColumnLayout {
  bool hidden[VAR_GRID_COLS] = {};
  int minWidth[VAR_GRID_COLS] = {};
};
TColumnLayout varColumnLayout(TSectionType kind);
// A column's width when the user settings hold none; headerWidth is the width of its header text.
int defaultColumnWidth(int column, int headerWidth);
// The columns whose widths are stored for the user when a section of the kind is left.
std::vector<int> storedWidthColumns(TSectionType kind);

// The Index column, and the aggregation of a calculated column, are not edited.
bool cellEditable(const TVarRow& row, int column);

// The pop-up list a cell edits with, and the list box's name; no list for a typed cell.
struct TCellChoices {
  std::vector<std::string> items;
  std::string boxName;
};
std::optional<TCellChoices> cellChoices(int column);
inline constexpr const char* kCustomColourChoice = "Custom...";
// The list item a cell's text selects, ignoring case (the last match); -1 for none.
int choiceIndex(const std::vector<std::string>& items, std::string_view text);
// What a chosen custom colour is stored as: always the "$" form, so the cell reads "Custom"
// even for a named colour's value.
std::string customColourText(TColour colour);
// What a Colour cell shows: "Custom" for a "$" value, else the text itself.
std::string colourCellShown(std::string_view text);
// A colour a swatch is drawn for; none for no colour, the default colour or no colour text.
std::optional<TColour> swatchColour(std::string_view text);

// The grid's warnings as one message, a line each.
std::string joinedWarnings(const std::vector<std::string>& warnings);
// The message when a section's settings cannot be stored.
std::string settingsNotSavedMessage(std::string_view sectionName, std::string_view reason);
// The question before removing a variable.
std::string removeVariableQuestion(const TVarRows& rows, int row);

}  // namespace vdn
