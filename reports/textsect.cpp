/*
 * Keeps a text section's label-value pairs in insertion order and renders them as HTML paragraphs
 * between the prefix and postfix fragments.
 */
#include "reports/textsect.h"
#include "core/stdstrng.h"

#include <algorithm>
#include <cctype>

namespace vdn {

void TTextSection::addValue(const std::string& valLabel, const std::string& valString) {
  auto it = std::find_if(FValueList.begin(), FValueList.end(),
                         [&](const auto& p) { return sameTextIgnoringCase(p.first, valLabel); });
  // An empty value for a label not in the list changes nothing.
  if (valString.empty()) {
    if (it != FValueList.end()) FValueList.erase(it);
    return;
  }
  if (it != FValueList.end())
    it->second = valString;
  else
    FValueList.emplace_back(valLabel, valString);
}

std::string TTextSection::getLabel(int index) const {
  if (index < 1 || index > valueCount()) return {};
  return FValueList[static_cast<std::size_t>(index - 1)].first;
}

std::string TTextSection::getValue(int index) const {
  if (index < 1 || index > valueCount()) return {};
  return FValueList[static_cast<std::size_t>(index - 1)].second;
}

// Warnings is emptied first, so each render reports only its own. The heading and description come
// from the base component, then one bold-label paragraph per pair in list order.
std::string TTextSection::getHTML() {
  Warnings.clear();
  std::string s = headingBlock() + descriptionParagraph();
  s += "<p>" + prefixHTML + "</p>" + CRLF;
  for (const auto& [label, value] : FValueList)
    s += "<p><b>" + label + "</b>:  " + value + "</p>" + CRLF;
  s += "<p>" + postfixHTML + "</p>" + CRLF;
  return s;
}

}  // namespace vdn
