// The report designer as the simulation window's Analysis page uses it: a plan of the document
// edited against the document's outputs, with the dialog's size and column widths kept in the
// per-user settings.
#pragma once

namespace vdn {

class TCWSimulation;
class TDXLComponent;
class TGReport;
class TNVSession;

// Runs the designer on a copy of `plan`; the plan takes the copy back only when the designer
// was closed with OK and something changed (the answer).
bool designReportPlan(TGReport& plan, TCWSimulation& doc, TDXLComponent* outputComp,
                      TNVSession& session);

}  // namespace vdn
