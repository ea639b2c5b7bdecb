#include "gui/browsersettings.h"

#include "gui/nvsession.h"

namespace vdn {

namespace {

QRect normalRect(const TWindowPlacement& p) {
  return QRect(p.left, p.top, p.right - p.left, p.bottom - p.top);
}

}  // namespace

TSessionBrowserSettings::TSessionBrowserSettings(TNVSession& session, int screenWidth,
                                                 int screenHeight)
    : FSession(session), FScreenWidth(screenWidth), FScreenHeight(screenHeight) {}

bool TSessionBrowserSettings::ReportIndexRestore(const std::string& section) const {
  return FSession.ReportIndexRestore(section);
}

void TSessionBrowserSettings::ReportIndexShowing(const std::string& section, bool showing) {
  FSession.ReportIndexShowing(section, showing);
}

bool TSessionBrowserSettings::RestorePlacement(const std::string& section, QRect& rect) const {
  const TWindowPlacement stored = FSession.RestorePlacement(section, FScreenWidth, FScreenHeight);
  // The settings answer a missing section with their default rectangle; a second screen
  // size tells the two apart, since a stored rectangle does not follow it.
  const TWindowPlacement probe =
      FSession.RestorePlacement(section, FScreenWidth * 2 + 8, FScreenHeight * 2 + 8);
  if (normalRect(stored) != normalRect(probe)) return false;
  rect = normalRect(stored);
  return rect.isValid();
}

void TSessionBrowserSettings::SavePlacement(const std::string& section, const QRect& rect) {
  TWindowPlacement p;
  p.left = rect.left();
  p.top = rect.top();
  p.right = rect.left() + rect.width();
  p.bottom = rect.top() + rect.height();
  FSession.SavePlacement(section, p);
}

}  // namespace vdn
