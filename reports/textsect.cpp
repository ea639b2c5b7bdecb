#include "reports/textsect.h"

#include <algorithm>
#include <cctype>

namespace vdn {

namespace {

bool sameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

void TTextSection::addValue(const std::string& valLabel, const std::string& valString) {
  auto it = std::find_if(FValueList.begin(), FValueList.end(),
                         [&](const auto& p) { return sameText(p.first, valLabel); });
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
