// A text section: labelled values between two HTML fragments.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "reports/repcomp.h"

namespace vdn {

class TTextSection : public TReportComponent, public TAnalysisTextSection {
 public:
  // A label present already (ignoring case) gets the new value in its place; a new label is
  // appended; an empty value removes the label.
  void addValue(const std::string& valLabel, const std::string& valString);
  // 1-based; empty out of range.
  std::string getLabel(int index) const;
  std::string getValue(int index) const;
  int valueCount() const { return static_cast<int>(FValueList.size()); }

  std::string getHTML() override;
  void setHTMLPrefix(const std::string& html) override { prefixHTML = html; }

  std::string prefixHTML;   // HTML
  std::string postfixHTML;  // HTML

 private:
  // Pairs, so a label holding "=" comes back whole.
  std::vector<std::pair<std::string, std::string>> FValueList;
};

}  // namespace vdn
