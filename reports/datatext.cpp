/*
 * Fills an HTML template from the section's providers. getHTML reads each provider setting that
 * has a provider and, when rows came back, replaces every "<!--@id//name@-->" or
 * "<!--@id//name:sub@-->" for that setting with row 0 of the matching field's text column.
 * Placeholders of providers without rows, of unknown or hidden fields, or with a bad sub-column
 * number stay in the text unchanged.
 */
#include "reports/datatext.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/stdstrng.h"
#include "reports/pagefile.h"

namespace vdn {

namespace {

constexpr std::string_view kOpen = "<!--@";
constexpr std::string_view kClose = "@-->";

// A whole decimal integer, optional sign.
bool parseDecimal(std::string_view s, int& v) {
  // A leading '+' is skipped because from_chars rejects it, while a '-' is accepted. An empty
  // string, a lone "+" or any trailing character fails; for example, "2" gives 2 and "2x" fails.
  std::size_t start = (!s.empty() && s[0] == '+') ? 1 : 0;
  if (start == s.size()) return false;
  const char* b = s.data() + start;
  const char* e = s.data() + s.size();
  auto [p, ec] = std::from_chars(b, e, v);
  return ec == std::errc() && p == e;
}

// The search resumes after the inserted text, so a replacement is never scanned again.
void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (std::size_t p = text.find(what); p != std::string::npos;
       p = text.find(what, p + with.size()))
    text.replace(p, what.size(), with);
}

}  // namespace

std::string TDataText::valueText(const TProviderSettings& setting, TFieldDescr& field,
                                 std::size_t col) {
  const TStringObject& data = setting.dataProvider->StrData();
  std::string v;
  if (field.fieldIndex == EXPRESSION_FIELD_INDEX) {
    // Expressions are always evaluated at row 0.
    v = fieldValueText(setting, field, 0, data);
  } else if (col >= data.x() || data.y() == 0) {
    v = MISSING_TEXT;
  } else if (field.typeCode >= 1 && field.typeCode <= 4) {
    v = data.asString(col, 0, 0);
  } else if (field.typeCode == 7 || (field.typeCode >= 9 && field.typeCode <= 11)) {
    v = htmlEscape(data.asString(col, 0));
  } else if (field.typeCode == 8) {
    v = data.asBoolStr(col, 0);
    for (char& ch : v) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  } else {
    v = data.asString(col, 0, field.decplaces);
  }
  if (FShowUnits) v += " " + field.units;
  return v.empty() ? "&nbsp;" : v;
}

void TDataText::fillPlaceholders(std::string& text, const TProviderSettings& setting) {
  // The "//" ending keeps provider 1 from matching placeholders of provider 12.
  const std::string hitText = std::string(kOpen) + std::to_string(setting.providerID) + "//";
  std::size_t hit = text.find(hitText);
  while (hit != std::string::npos) {
    const std::size_t nameStart = hit + hitText.size();
    const std::size_t close = text.find(kClose, nameStart);
    if (close == std::string::npos) break;  // unterminated: nothing more to fill
    const std::string written = text.substr(nameStart, close - nameStart);
    std::string name = written;
    int sub = 0;
    // By default, the search resumes just past "<!--@", so an unfilled placeholder is not found
    // again.
    std::size_t resume = hit + 5;
    const std::size_t colon = written.find(':');
    bool usable = true;
    if (colon != std::string::npos) {
      name = written.substr(0, colon);
      if (!parseDecimal(std::string_view(written).substr(colon + 1), sub)) {
        usable = false;
        Warnings.push_back("Placeholder " + text.substr(hit, close + kClose.size() - hit) +
                           " has a sub-column that is not a number");
        resume = close + kClose.size();
      }
    }
    if (usable) {
      std::size_t offset = 0;
      for (const auto& fp : setting.fieldList) {
        TFieldDescr& f = *fp;
        if (sameTextIgnoringCase(f.fieldName, name) &&
            (f.subfieldIndex == 0 || f.subfieldIndex == sub)) {
          // For example, "Rain:2" on a field with no fixed subfield reads sub-column 1 of that
          // field, counting from 0. A field whose subfield is 2 reads its own column 0.
          const std::size_t subcol =
              (sub > 0 && f.subfieldIndex == 0) ? static_cast<std::size_t>(sub - 1) : 0;
          if (showField(setting, f)) {
            const std::string value = valueText(setting, f, offset + subcol);
            const std::string placeholder = text.substr(hit, close + kClose.size() - hit);
            // Every identical placeholder in the text is replaced at once.
            replaceAll(text, placeholder, value);
            // Go on after the value, so a placeholder right behind it is found.
            resume = hit + value.size();
          }
          // The first field with a matching name ends the search, even when it is hidden.
          break;
        }
        if (f.fieldIndex != EXPRESSION_FIELD_INDEX) offset += f.fieldHeadings.size();
      }
    }
    hit = resume < text.size() ? text.find(hitText, resume) : std::string::npos;
  }
}

std::string TDataText::getHTML() {
  Warnings.clear();
  std::string html = FormattedHeading();
  // With no template, only the heading and the comment are produced.
  if (TemplateHTML.empty()) return html + commentParagraph();
  std::string text = TemplateHTML;
  for (auto& sp : providerList) {
    TProviderSettings& setting = *sp;
    if (!setting.dataProvider) continue;
    if (readProvider(setting) > 0 && setting.dataProvider->StrData().y() > 0)
      fillPlaceholders(text, setting);
  }
  return html + text + commentParagraph();
}

}  // namespace vdn
