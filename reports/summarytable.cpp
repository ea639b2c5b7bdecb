/*
 * TSummaryTable renders a summary table as HTML, with one row per provider, or one column when
 * DataByColumns is set. addRowIndex fills the index keys and descriptions for each result.
 * RowIndexHeaderNames decides which index columns appear, and UseRowKey decides whether cells show
 * keys or descriptions. getHTML chooses the layout and appends either the key table or the
 * comment. Field cells come from readProvider and cellHTML for each provider that has a data
 * provider.
 */
#include "reports/summarytable.h"

#include "core/stdstrng.h"
#include "reports/pagefile.h"

namespace vdn {

void TSummaryTable::addRowIndex(int rowIdx, int colIdx, const std::string& iColKey,
                                const std::string& sColValue) {
  // A column number above the maximum throws; a negative row or a column below 1 is ignored.
  if (colIdx > MAX_COLINDEXCOUNT)
    throw EReportError("Attempting to add more index columns than MAX_COLINDEXCOUNT");
  if (rowIdx < 0 || colIdx < 1) return;
  TResult* r;
  // Any index at or past the end appends one result, so rows must arrive in order. Example: with 2
  // results, rowIdx 5 fills the third.
  if (rowIdx < resultCount()) {
    r = FResultsList[static_cast<std::size_t>(rowIdx)].get();
  } else {
    FResultsList.push_back(std::make_unique<TResult>());
    r = FResultsList.back().get();
  }
  r->colIndexKey[static_cast<std::size_t>(colIdx - 1)] = iColKey;
  r->colIndexDescr[static_cast<std::size_t>(colIdx - 1)] = sColValue;
}

void TSummaryTable::setRowIndexHeaderName(int index, const std::string& name) {
  if (index >= 1 && index <= MAX_COLINDEXCOUNT)
    RowIndexHeaderNames[static_cast<std::size_t>(index - 1)] = name;
}

std::string TSummaryTable::fieldHeading(const TFieldDescr& field, std::size_t k) const {
  std::string heading = field.fieldHeadings[k];
  if (heading.empty()) heading = field.fieldTitle;
  const std::string prefix = field.prefix.empty() ? std::string() : field.prefix + ": ";
  std::string text;
  // Example: title "Yield", prefix "Site" and heading "Mean" give "Yield (Site: Mean)". A heading
  // that already contains the title is used without the title in front.
  if (!blanksTrimmed(field.fieldTitle).empty() &&
      heading.find(field.fieldTitle) == std::string::npos)
    text = field.fieldTitle + " (" + prefix + heading + field.suffix + ")";
  else
    text = prefix + heading + field.suffix;
  return columnHeading(text, field.aggreg, false);
}

// The key or description of result `result` (0-based) in index column `col` (1-based).
std::string TSummaryTable::indexText(int result, int col) const {
  const TResult& r = *FResultsList[static_cast<std::size_t>(result)];
  const std::size_t c = static_cast<std::size_t>(col - 1);
  return htmlEscape(UseRowKey ? r.colIndexKey[c] : r.colIndexDescr[c]);
}

std::string TSummaryTable::headerRows(TProviderSettings& setting) {
  // With units, the index header cells span two rows so that the units row sits under the field
  // headings.
  const std::string span = FShowUnits ? " rowspan=\"2\"" : "";
  std::string cells;
  // Column 1 always gets a cell, "Treatment" when unnamed; other columns appear only when named.
  for (int c = 1; c <= MAX_COLINDEXCOUNT; ++c) {
    const std::string& name = RowIndexHeaderNames[static_cast<std::size_t>(c - 1)];
    if (!name.empty())
      cells += "<th" + span + ">" + htmlEscape(name) + "</th>";
    else if (c == 1)
      cells += "<th" + span + ">Treatment</th>";
  }
  for (const auto& f : setting.fieldList)
    if (showField(setting, *f))
      for (std::size_t k = 0; k < f->fieldHeadings.size(); ++k)
        cells += "<th style=\"text-align: center;\">" + fieldHeading(*f, k) + "</th>";
  std::string line = "<tr>" + cells + "</tr>";
  if (FShowUnits) line += unitsRow(setting);
  return line;
}

std::string TSummaryTable::byRows() {
  std::vector<std::string> lines = {"<table border=\"1\" cellspacing=\"0\">", "<tbody>"};
  const std::string dateFormat = effectiveDateFormat();
  for (std::size_t n = 0; n < providerList.size(); ++n) {
    TProviderSettings& setting = *providerList[n];
    // A provider without data is skipped, but n still counts it, so index texts follow provider
    // position.
    if (!setting.dataProvider) continue;
    const int rows = readProvider(setting);
    // The header comes from the first provider's fields.
    if (n == 0) lines.push_back(headerRows(setting));
    std::string cells;
    // A provider past the last result shows its 1-based number, with blank cells under the other
    // named index columns.
    if (static_cast<int>(n) >= resultCount()) {
      cells += "<td>" + std::to_string(n + 1) + "</td>";
      for (int c = 2; c <= MAX_COLINDEXCOUNT; ++c)
        if (!RowIndexHeaderNames[static_cast<std::size_t>(c - 1)].empty())
          cells += "<th>&nbsp;</th>";
    } else {
      // One cell per index column of the header, so header and rows line up.
      for (int c = 1; c <= MAX_COLINDEXCOUNT; ++c) {
        if (c > 1 && RowIndexHeaderNames[static_cast<std::size_t>(c - 1)].empty()) continue;
        const std::string text = indexText(static_cast<int>(n), c);
        cells += "<th>" + (text.empty() ? std::string("&nbsp;") : text) + "</th>";
      }
    }
    // c counts data columns and skips expression fields; i counts every field. With no rows read,
    // each cell shows MISSING_TEXT.
    std::size_t c = 0;
    std::size_t i = 0;
    for (auto& f : setting.fieldList) {
      if (showField(setting, *f))
        for (std::size_t k = 0; k < f->fieldHeadings.size(); ++k)
          cells += rows > 0 ? cellHTML(setting, *f, 0, c, k, i, dateFormat)
                            : std::string("<td>") + MISSING_TEXT + "</td>";
      if (f->fieldIndex != EXPRESSION_FIELD_INDEX) c += f->fieldHeadings.size();
      ++i;
    }
    lines.push_back("<tr>" + cells + "</tr>");
  }
  lines.push_back("</tbody>");
  lines.push_back("</table>");
  std::string text;
  for (const auto& l : lines) text += l + CRLF;
  return text;
}

std::string TSummaryTable::byColumns() {
  std::vector<std::string> lines;
  std::string indexRows;
  for (int c = 1; c <= MAX_COLINDEXCOUNT; ++c) {
    const std::string& name = RowIndexHeaderNames[static_cast<std::size_t>(c - 1)];
    if (name.empty()) continue;
    indexRows += std::string("<tr>") + "<td style=\"text-align: right;\" " +
                 (FShowUnits ? " colspan=\"2\"" : "") + "><b>" + htmlEscape(name) + "</b></td>";
    for (int r = 0; r < resultCount(); ++r) {
      const std::string text = indexText(r, c);
      if (!text.empty()) indexRows += "<td>" + text + "</td>";
    }
    indexRows += "</tr>";
  }
  lines.push_back(indexRows);
  // Index of the first field line, which comes right after the single line of index rows.
  const std::size_t first = lines.size();
  const std::string dateFormat = effectiveDateFormat();
  bool opened = false;
  for (auto& sp : providerList) {
    TProviderSettings& setting = *sp;
    if (!setting.dataProvider) continue;
    const int rows = readProvider(setting);
    // Field lines are built once, from the first provider with data. Later providers append cells
    // to the same lines by position; the size check drops any cells past the last line.
    if (!opened) {
      opened = true;
      for (const auto& f : setting.fieldList)
        if (showField(setting, *f))
          for (std::size_t k = 0; k < f->fieldHeadings.size(); ++k) {
            std::string l = "<tr><th style=\"text-align: left;\">" + fieldHeading(*f, k) + "</th>";
            if (FShowUnits)
              l += "<td>" + (f->units.empty() ? std::string("&nbsp;") : f->units) + "</td>";
            lines.push_back(l);
          }
    }
    std::size_t next = first;
    std::size_t c = 0;
    std::size_t i = 0;
    for (auto& f : setting.fieldList) {
      if (showField(setting, *f))
        for (std::size_t k = 0; k < f->fieldHeadings.size(); ++k, ++next)
          if (next < lines.size())
            lines[next] += rows > 0 ? cellHTML(setting, *f, 0, c, k, i, dateFormat)
                                    : std::string("<td>") + MISSING_TEXT + "</td>";
      if (f->fieldIndex != EXPRESSION_FIELD_INDEX) c += f->fieldHeadings.size();
      ++i;
    }
  }
  // Each field line is closed only after every provider has added its cell.
  for (std::size_t l = first; l < lines.size(); ++l) lines[l] += "</tr>";
  std::string text =
      std::string("<table border=\"1\" cellspacing=\"0\">") + CRLF + "<tbody>" + CRLF;
  for (const auto& l : lines) text += l + CRLF;
  return text + "</tbody>" + CRLF + "</table>" + CRLF;
}

std::string TSummaryTable::keyTable() const {
  std::string s;
  for (int c = 1; c <= MAX_COLINDEXCOUNT; ++c) {
    const std::size_t ci = static_cast<std::size_t>(c - 1);
    const std::string& name = RowIndexHeaderNames[ci];
    if (name.empty()) continue;
    std::string rows = "<tr><td colspan=\"2\"><b>" + htmlEscape(name) + "</b></td></tr>";
    for (int r = 0; r < resultCount(); ++r) {
      const std::string& key = FResultsList[static_cast<std::size_t>(r)]->colIndexKey[ci];
      if (key.empty()) continue;
      bool seen = false;
      // A key repeated by later results is listed once, with the description of its first result.
      for (int e = 0; e < r && !seen; ++e)
        seen = FResultsList[static_cast<std::size_t>(e)]->colIndexKey[ci] == key;
      if (seen) continue;
      rows += "<tr><td><b>" + htmlEscape(key) + "</b></td><td>" +
              htmlEscape(FResultsList[static_cast<std::size_t>(r)]->colIndexDescr[ci]) +
              "</td></tr>";
    }
    s += std::string("<br/>") + "<table border=\"1\" cellspacing=\"0\">" + CRLF + "<tbody>" + CRLF +
         rows + "</tbody>" + CRLF + "</table>" + CRLF;
  }
  return s;
}

std::string TSummaryTable::getHTML() {
  Warnings.clear();
  // FIsEmpty starts true for each generation; if it is still true after the tables are built, the
  // result is empty.
  FIsEmpty = true;
  if (providerList.empty()) return {};
  std::string html = FormattedHeading() + (DataByColumns ? byColumns() : byRows());
  if (FIsEmpty) return {};
  // The key table takes the comment's place for this generation only.
  return html + commentParagraph(UseRowKey ? keyTable() : Comment);
}

}  // namespace vdn
