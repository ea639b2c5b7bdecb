/*
 * Renders one bordered HTML table for each provider setting that has a provider. getHTML reads the
 * provider, writes the grouped header rows and then one table row per data row. Within each row
 * there is one cell per sub-column of each shown field, formatted by the field's type code and the
 * setting's transform. FIsEmpty is reset on each generation and cleared by any non-date cell; a
 * table with no such cell yields an empty result.
 */
#include "reports/datatable.h"

#include <cctype>
#include <set>

#include "reports/pagefile.h"
#include "reports/repdatetime.h"

namespace vdn {

namespace {

// The closing tag is built from the first two characters, "td", so this right-aligned opening
// still closes correctly.
constexpr const char* kRightTag = "td style=\"text-align: right;\">";

// The same type-code ranges are tested inline in TDataText::valueText.
bool isIntegerType(int t) { return t >= 1 && t <= 4; }
bool isTextType(int t) { return t == 7 || (t >= 9 && t <= 11); }

// This is bounds-checked because the PDF range cell also reads row r + 1.
std::string cellText(const TStringObject& data, std::size_t col, std::size_t row, int decplaces) {
  if (col >= data.x() || row >= data.y()) return MISSING_TEXT;
  return data.asString(col, row, decplaces);
}

}  // namespace

std::string TDataTable::cellHTML(const TProviderSettings& setting, TFieldDescr& field,
                                 std::size_t r, std::size_t c, std::size_t k, std::size_t i,
                                 const std::string& dateFormat) {
  static const TStringObject kNoData;
  // Without a provider, an empty array is used, so every lookup falls outside it.
  const TStringObject& data = setting.dataProvider ? setting.dataProvider->StrData() : kNoData;
  const std::size_t col = c + k;
  const bool inside = col < data.x() && r < data.y();
  // A FixedColumns value of 0 gives -1, which no position matches, so no header cells are made.
  std::string tag = (FixedColumns - 1 == static_cast<int>(i)) ? "th>" : "td>";
  std::string value;
  // The first field of a date-time sequence is the date column; it does not clear FIsEmpty.
  if (setting.dateTimeSequence && i == 0) {
    const double t = inside ? data.asDouble(col, r) : MISSING_VALUE;
    value = isMissingValue(t) ? MISSING_TEXT : formatReportDateTime(dateFormat, t);
  } else {
    FIsEmpty = false;
    const bool isExpr = field.fieldIndex == EXPRESSION_FIELD_INDEX;
    const int dp = field.decplaces;
    // Under PDF, the first sub-column shows a bin as the value of row r, " - ", and the value of
    // row r + 1.
    if (setting.transform == TTransform::pdf && k == 0) {
      if (isExpr)
        value = MISSING_TEXT;
      else
        value = cellText(data, col, r, dp) + " - " + cellText(data, col, r + 1, dp);
    } else if (isExpr) {
      // Expressions are not evaluated under the CDF, PDF and percentile transforms.
      const TTransform t = setting.transform;
      if (t != TTransform::cdf && t != TTransform::pdf && t != TTransform::pctile &&
          canEvaluateField(setting, field))
        value = fieldValueText(setting, field, r, data);
      else
        value = MISSING_TEXT;
      tag = kRightTag;
    } else if (!inside) {
      value = MISSING_TEXT;
    } else if (isIntegerType(field.typeCode)) {
      value = data.asString(col, r, 0);
      tag = kRightTag;
    } else if (isTextType(field.typeCode)) {
      value = htmlEscape(data.asString(col, r));
    } else if (field.typeCode == 8) {
      const TAggreg a = field.aggreg;
      // This type is shown as lowercase boolean text only for untransformed, unaggregated, max or
      // min values. Otherwise it is a number with 3 places by default.
      if ((a == TAggreg::none || a == TAggreg::maxm || a == TAggreg::minm) &&
          setting.transform == TTransform::simple) {
        value = data.asBoolStr(col, r);
        for (char& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      } else {
        value = data.asString(col, r, dp < 0 ? 3 : dp);
      }
    } else {
      int places = dp;
      // Two places are used for the first CDF sub-column of the field at position 1 and for PDF's
      // later sub-columns.
      if ((setting.transform == TTransform::cdf && k == 0 && i == 1) ||
          (setting.transform == TTransform::pdf && k > 0))
        places = 2;
      value = data.asString(col, r, places);
      tag = kRightTag;
    }
  }
  if (value.empty()) value = "&nbsp;";
  return "<" + tag + value + "</" + tag.substr(0, 2) + ">";
}

// i counts every field, hidden ones too, so that it matches the position cellHTML receives for the
// CDF test. Units given as "-" count as none.
std::string TDataTable::unitsRow(const TProviderSettings& setting) const {
  std::string cells;
  std::size_t i = 0;
  for (const auto& f : setting.fieldList) {
    if (showField(setting, *f)) {
      for (std::size_t k = 0; k < f->fieldHeadings.size(); ++k) {
        std::string text =
            (!f->units.empty() && f->units != "-") ? f->units : std::string("&nbsp;");
        if ((setting.transform == TTransform::pdf && k > 0) ||
            (setting.transform == TTransform::cdf && k == 0 && i == 1))
          text = "&nbsp;";
        cells += "<th style=\"text-align: center;\">" + text + "</th>";
      }
    }
    ++i;
  }
  return "<tr>" + cells + "</tr>";
}

std::string TDataTable::headerRows(TProviderSettings& setting) {
  const int R = setting.getHeaderRowCount();
  setting.expandHeaderGroups();
  std::string rows;
  std::set<int> written;  // groups with a cell in this header
  // Levels are built from R - 1 down to 0 and each is prepended, so level 0 ends up as the top
  // row.
  for (int L = R - 1; L >= 0; --L) {
    std::string cells;
    for (int n = 1; n <= setting.fieldCount(); ++n) {
      TFieldDescr& f = *setting.getField(n);
      if (!showField(setting, f)) continue;
      if (setting.getFieldDepth(n) == L) {
        // A field at depth L spans down to the bottom row; for example, R = 3 and L = 1 give
        // rowspan 2.
        for (std::size_t k = 0; k < f.fieldHeadings.size(); ++k) {
          std::string heading = f.fieldHeadings[k];
          if (heading.empty()) heading = f.fieldTitle.empty() ? f.fieldName : f.fieldTitle;
          std::string units;
          // Units go into the heading only when no separate units row is written.
          if (!FShowUnits && !f.units.empty() && f.units != "-")
            units = "<br> <div style=\"text-align: center;\">(" + f.units + ")</div>";
          std::string shown = heading;
          // In a multi-row header, a single heading that is contained in the field title is
          // blanked.
          if (f.fieldHeadings.size() == 1 && R > 1 &&
              f.fieldTitle.find(heading) != std::string::npos)
            shown.clear();
          shown = columnHeading(shown, f.aggreg, true);
          cells += "<th style=\"text-align: center;\"";
          if (R - L > 1) cells += " rowspan=\"" + std::to_string(R - L) + "\"";
          cells += ">" + shown + units + "</th>";
        }
      } else {
        // Every group above the field gets its cell on its own level.
        int gid = f.groupID;
        // This walks up the parent chain of groups. The guard stops after 64 steps, and the set,
        // shared across all levels, writes each group only once.
        for (int guard = 0; gid != 0 && guard < 64; ++guard) {
          const THeaderGroup* g = setting.getGroupByID(gid);
          if (!g) break;
          if (setting.getGroupDepth(gid) == L && !written.count(gid)) {
            written.insert(gid);
            cells += "<th style=\"text-align: center;\"";
            if (g->colspan > 1) cells += " colspan=\"" + std::to_string(g->colspan) + "\"";
            cells += ">" + g->heading + " " + f.prefix + "</th>";
          }
          gid = g->groupID;
        }
      }
    }
    rows = "<tr>" + cells + "</tr>" + rows;
  }
  if (FShowUnits) rows += unitsRow(setting);
  return rows;
}

std::string TDataTable::getHTML() {
  Warnings.clear();
  FIsEmpty = true;
  std::string html = FormattedHeading();
  const std::string dateFormat = effectiveDateFormat();
  for (auto& sp : providerList) {
    TProviderSettings& setting = *sp;
    if (!setting.dataProvider) continue;
    const int n = readProvider(setting);
    // Appended in place: a table of many years is megabytes of text.
    html += std::string("<table border=\"1\" cellspacing=\"0\">") + CRLF + "<tbody>" + CRLF;
    html += headerRows(setting);
    html += CRLF;
    const TStringObject& data = setting.dataProvider->StrData();
    std::size_t rows = n > 0 ? data.y() : 0;
    // Each PDF cell pairs row r with row r + 1, so the last row is dropped.
    if (setting.transform == TTransform::pdf && rows > 0) --rows;
    for (std::size_t r = 0; r < rows; ++r) {
      html += "<tr>";
      std::size_t c = 0;
      std::size_t i = 0;
      for (auto& f : setting.fieldList) {
        if (showField(setting, *f))
          for (std::size_t k = 0; k < f->fieldHeadings.size(); ++k)
            html += cellHTML(setting, *f, r, c, k, i, dateFormat);
        // Hidden non-expression fields still own data columns, so the offset advances past them.
        if (f->fieldIndex != EXPRESSION_FIELD_INDEX) c += f->fieldHeadings.size();
        ++i;
      }
      html += "</tr>";
      html += CRLF;
    }
    html += std::string("</tbody>") + CRLF + "</table>" + CRLF;
  }
  // A generation that wrote no data cell returns nothing at all, not even the heading.
  if (FIsEmpty) return {};
  html += commentParagraph();
  return html;
}

}  // namespace vdn
