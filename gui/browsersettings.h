// The report browser's per-kind settings kept in the per-user settings file: the window's
// placement and whether the index shows, in the section of the report's kind.
#pragma once

#include "reports/widgets/browser.h"

namespace vdn {

class TNVSession;

class TSessionBrowserSettings : public TBrowserSettings {
 public:
  // The screen size gives the placement the settings report for a section never stored.
  TSessionBrowserSettings(TNVSession& session, int screenWidth, int screenHeight);

  bool ReportIndexRestore(const std::string& section) const override;
  void ReportIndexShowing(const std::string& section, bool showing) override;
  // False when the section holds no placement of its own (only the settings' default).
  bool RestorePlacement(const std::string& section, QRect& rect) const override;
  void SavePlacement(const std::string& section, const QRect& rect) override;

 private:
  TNVSession& FSession;
  int FScreenWidth, FScreenHeight;
};

}  // namespace vdn
