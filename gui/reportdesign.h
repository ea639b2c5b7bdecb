// The report designer as the simulation window's Analysis page uses it: a plan of the document
// edited against the document's outputs, with the dialog's size and column widths kept in the
// per-user settings.
#pragma once

#include "core/modelreg.h"

#include <QIcon>
#include <QList>

namespace vdn {

class TCWSimulation;
class TDXLComponent;
class TGReport;
class TNVSession;

// Runs the designer on a copy of `plan`; the plan takes the copy back only when the designer
// was closed with OK and something changed (the answer). Its variable selection shows each
// component with its palette icon (`iconMap` into `componentIcons`; either may be empty).
bool designReportPlan(TGReport& plan, TCWSimulation& doc, TDXLComponent* outputComp,
                      TNVSession& session, const TModelImageMap* iconMap = nullptr,
                      const QList<QIcon>& componentIcons = {});

}  // namespace vdn
