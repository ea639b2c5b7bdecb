/*
 * Works out, without any window, what the report designer dialog shows and reads: the settings
 * layout for each section kind, the transform and period panels, the date and percentile box
 * conversions, the variables grid's columns and cell lists, and its message texts. Every function
 * takes only its arguments (a node kind, a text, a list position or grid rows) and returns a value
 * or small struct, so the dialog just applies the result. Date helpers work on packed dates
 * through packDate, packedDay and packedMonth, and grid helpers index rows and layouts by the vc
 * column constants.
 */
#include "reports/editreportrules.h"

#include "core/stddate.h"
#include "core/stdstrng.h"

#include <algorithm>
#include <cstdio>

namespace vdn {

// The report node returns at once with only its label set, so sub heading, settings and transform
// stay hidden and the main page stays none, as the struct defaults give.
TSectionLayout sectionLayout(bool isReport, TSectionType kind) {
  TSectionLayout l;
  if (isReport) {
    l.headingLabel = "Report title";
    return l;
  }
  using K = TSectionType;
  l.headingLabel = "Heading";
  l.subHeadingShown = true;
  l.settingsShown = true;
  // The transform and period group is hidden for loop, text, data text and farm system sections.
  l.transformShown =
      kind != K::secLoop && kind != K::secText && kind != K::secDataText && kind != K::secFarmSys;
  // Summary sections are the only kind whose interval unit list is disabled.
  l.intervalEnabled = kind != K::secSummary;
  switch (kind) {
    case K::secText:
    case K::secDataText:
      l.settingsPage = TSettingsPage::empty;
      l.mainPage = TMainPage::memo;
      break;
    case K::secFarmSys:
      l.settingsPage = TSettingsPage::empty;
      l.mainPage = TMainPage::none;
      break;
    case K::secLoop:
      l.settingsPage = TSettingsPage::control;
      l.mainPage = TMainPage::none;
      break;
    case K::secSummary:
      l.settingsPage = TSettingsPage::summary;
      l.mainPage = TMainPage::variables;
      break;
    // Any other kind, for example chart or table, gets the chart-and-table page above the
    // variables grid.
    default:
      l.settingsPage = TSettingsPage::chartTable;
      l.mainPage = TMainPage::variables;
      break;
  }
  l.chartBoxesShown = kind == K::secChart;
  l.chartWidthEnabled = kind == K::secChart;
  return l;
}

std::string panelCaption(bool isReport, std::string_view nodeName) {
  if (isReport) return " Report information ";
  return " " + std::string(nodeName) + " information ";
}

TTransformLayout transformLayout(std::string_view transformText) {
  const TTransform t = transformFromText(transformText);
  // The period type row shows unless the transform is simple; the interval row shows unless the
  // transform fixes its own interval.
  return {t != TTransform::simple, !transformFixesInterval(t), std::string(transformHint(t))};
}

TPeriodLayout periodLayout(bool periodShown, TPeriodType type) {
  const bool events =
      periodShown && (type == TPeriodType::oneEvent || type == TPeriodType::twoEvents);
  const bool two = periodShown && type == TPeriodType::twoEvents;
  // With the row shown, twoEvents gives both event rows, label "From", no "and" and no dates;
  // oneEvent gives the first event row, "Between", "and" and no dates; with the row hidden,
  // neither event row shows and the dates do.
  return {events, two, two ? "From" : "Between", !two, !events};
}

TPeriodType periodTypeRead(bool periodShown, int checkedId) {
  if (!periodShown) return TPeriodType::dates;
  // An unchecked group (-1) is clamped to 0 and any id above 2 to 2, so the cast always yields one
  // of the first three period types.
  return static_cast<TPeriodType>(std::clamp(checkedId, 0, 2));
}

TOffsetUnit offsetUnitAt(int listIndex) {
  // List positions outside 0..2 are clamped to the nearest end before the cast.
  return static_cast<TOffsetUnit>(std::clamp(listIndex, 0, 2));
}

// A count beyond the new unit's range (300 days turned into months) is refused aloud and cut
// to the largest count, so the field never holds what the offset code cannot store.
std::optional<std::string> offsetCountMessage(int count, std::string_view unitText,
                                              TOffsetUnit unit) {
  // A count equal to the largest fits; only larger counts get a message, so if the unit's largest
  // were 12, a count of 15 would read "... is outside 0 to 12; it is set to 12."
  const int most = maxOffsetCount(unit);
  if (count <= most) return std::nullopt;
  const std::string m = std::to_string(most);
  return "Offset count " + std::to_string(count) + " " + std::string(unitText) +
         " is outside 0 to " + m + "; it is set to " + m + ".";
}

// A day or month of 0 is raised to 1 and the year is dropped as 0, so an empty box still shows a
// valid day and month.
int shownDayMonth(int packed) {
  return packDate(std::max(1, packedDay(packed)), std::max(1, packedMonth(packed)), 0);
}

int calendarStartDate(int shown, int defaultDay, int defaultMonth) {
  int day = packedDay(shown), month = packedMonth(shown);
  // One missing part is enough to replace both the day and the month with the defaults.
  if (day < 1 || month < 1) {
    day = defaultDay;
    month = defaultMonth;
  }
  // 2000 is a leap year, so the calendar can open on and offer 29 February.
  constexpr int SHOWN_YEAR = 2000;
  return packDate(day, month, SHOWN_YEAR);
}

// The year the calendar carried is dropped, leaving the same day-month form the boxes store.
int dayMonthOf(int chosen) { return packDate(packedDay(chosen), packedMonth(chosen), 0); }

// A fraction of 0.25 shows as 25, and fractionRead turns 25 back into 0.25.
double percentShown(double fraction) { return fraction * 100.0; }
double fractionRead(double percent) { return percent / 100.0; }

std::vector<std::string> seriesColourNames() {
  std::vector<std::string> names;
  // The list order here is the Colour column's order, with clDefault last.
  for (TColour c : {clBlack, clMaroon, clGreen,      clOlive,   clNavy,   clPurple,  clTeal,
                    clGray,  clSilver, clRed,        clLime,    clYellow, clBlue,    clFuchsia,
                    clAqua,  clWhite,  clMoneyGreen, clSkyBlue, clCream,  clMedGray, clDefault})
    names.push_back(colourToString(c));
  return names;
}

TColumnLayout varColumnLayout(TSectionType kind) {
  const bool chart = kind == TSectionType::secChart;
  TColumnLayout l;
  // The Index column is always hidden. Chart sections show style, colour and axis and hide decimal
  // places, and every other kind does the reverse.
  l.hidden[vcIndex] = true;
  l.hidden[vcStyle] = !chart;
  l.hidden[vcColour] = !chart;
  l.hidden[vcAxis] = !chart;
  l.hidden[vcDecPl] = chart;
  // Minimum widths are set only for the kind columns this section kind shows.
  if (chart) {
    l.minWidth[vcStyle] = 50;
    l.minWidth[vcColour] = 50;
    l.minWidth[vcAxis] = 40;
  } else {
    l.minWidth[vcDecPl] = 40;
  }
  return l;
}

int defaultColumnWidth(int column, int headerWidth) {
  // Name is 120 and Title and Descr are 100; any other column is its header width plus 8, so a
  // 60-wide header gives 68.
  if (column == vcName) return 120;
  if (column == vcTitle || column == vcDescr) return 100;
  return headerWidth + 8;
}

std::vector<int> storedWidthColumns(TSectionType kind) {
  // Only chart and table sections store widths; other kinds return an empty list, so nothing is
  // saved for them.
  if (kind == TSectionType::secChart) return {vcStyle, vcColour, vcAxis};
  if (kind == TSectionType::secTable) return {vcDecPl};
  return {};
}

bool cellEditable(const TVarRow& row, int column) {
  // An Index cell of "-2", the same value as EXPRESSION_FIELD_INDEX, marks a calculated column,
  // whose aggregation stays fixed.
  const bool calc = row[vcIndex] == "-2";
  return !(column == vcIndex || (calc && column == vcAggreg));
}

std::optional<TCellChoices> cellChoices(int column) {
  switch (column) {
    case vcDisplay:
      return TCellChoices{{"Yes", "No"}, "cbxSelect"};
    case vcStyle:
      return TCellChoices{{"Line", "Bar", "Area", "Point", "Boxplot"}, "cbxStyle"};
    case vcAggreg: {
      TCellChoices c{{}, "cbxAggreg"};
      // Aggregation items follow AggregNames in its own order.
      for (std::string_view a : AggregNames) c.items.emplace_back(a);
      return c;
    }
    case vcAxis:
      return TCellChoices{{"Left", "Right"}, "cbxRightAxis"};
    case vcColour: {
      TCellChoices c{seriesColourNames(), "cbxColour"};
      // The custom choice is appended after the named colours, so it is always the last item.
      c.items.emplace_back(kCustomColourChoice);
      return c;
    }
    default:
      return std::nullopt;
  }
}

int choiceIndex(const std::vector<std::string>& items, std::string_view text) {
  // The loop runs past a match, so the last match wins: items {"Line","line"} with text "LINE"
  // give 1.
  int at = -1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (sameTextIgnoringCase(items[i], text)) at = static_cast<int>(i);
  }
  return at;
}

std::string customColourText(TColour colour) {
  char buf[16];
  // The "$" is followed by the colour value in eight upper-case hex digits, so a value of 255
  // becomes "$000000FF".
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(colour));
  return buf;
}

std::string colourCellShown(std::string_view text) {
  // Only the first character is tested; an empty text is returned empty.
  if (!text.empty() && text[0] == '$') return "Custom";
  return std::string(text);
}

std::optional<TColour> swatchColour(std::string_view text) {
  const auto c = tryStringToColour(text);
  // Text that does not parse, clNone and clDefault all draw no swatch.
  if (!c || *c == clNone || *c == clDefault) return std::nullopt;
  return c;
}

std::string joinedWarnings(const std::vector<std::string>& warnings) {
  std::string all;
  for (const std::string& w : warnings) {
    // A newline goes between warnings, never after the last one; an empty list gives an empty
    // string.
    if (!all.empty()) all += "\n";
    all += w;
  }
  return all;
}

std::string settingsNotSavedMessage(std::string_view sectionName, std::string_view reason) {
  return "The settings of " + std::string(sectionName) + " cannot be saved: " + std::string(reason);
}

std::string removeVariableQuestion(const TVarRows& rows, int row) {
  // A row outside the list gives an empty name, so the question still reads as a sentence but
  // names nothing.
  const std::string name = row >= 0 && row < static_cast<int>(rows.size())
                               ? rows[static_cast<std::size_t>(row)][vcName]
                               : std::string();
  return "Remove " + name + " from the list?";
}

}  // namespace vdn
