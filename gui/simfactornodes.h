// What the factor and analysis trees keep on their nodes besides the component, shared by the
// units of the Analysis page.
#pragma once

#include <QString>
#include <Qt>

#include <string>

namespace vdn::factornodes {

inline constexpr int kPlanRole = Qt::UserRole + 40;
inline constexpr int kOldTextRole = Qt::UserRole + 41;
inline constexpr int kHeaderRole = Qt::UserRole + 42;

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace vdn::factornodes
