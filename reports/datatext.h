// A template section: an HTML template whose placeholders "<!--@" provider "//" field "@-->"
// (optionally ":" sub-column before "@-->") are filled with values read from the section's
// providers. A placeholder that is not filled stays an invisible HTML comment.
#pragma once

#include <string>

#include "reports/datacomp.h"

namespace vdn {

class TDataText : public TDataComponent {
 public:
  TDataText() { FShowUnits = true; }

  std::string getHTML() override;
  // Fills the placeholders of one provider setting from row 0 of its text columns.
  void fillPlaceholders(std::string& text, const TProviderSettings& setting);

  bool ShowUnits() const { return FShowUnits; }
  void setShowUnits(bool v) { FShowUnits = v; }

  std::string TemplateHTML;

 private:
  std::string valueText(const TProviderSettings& setting, TFieldDescr& field, std::size_t col);
};

}  // namespace vdn
