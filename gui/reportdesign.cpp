/*
 * Runs the report designer on its own copy of a report plan and writes the result back into the
 * plan only when edit() returns true. A local adapter forwards the dialog's column widths and size
 * to the per-user session. A callback supplies a management component's variables by asking the
 * document for them.
 */
#include "gui/reportdesign.h"

#include "core/compdescr.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "reports/widgets/dlgeditreport.h"

#include <memory>
#include <vector>

namespace vdn {

namespace {

// Each getter and setter forwards to the session. The session is held by reference, so it must
// outlive the adapter, which here lives only for one designReportPlan call.
class TSessionReportSettings : public TReportDlgSettings {
 public:
  explicit TSessionReportSettings(TNVSession& session) : FSession(session) {}
  int getReportColWidth(int column) const override { return FSession.getReportColWidth(column); }
  void setReportColWidth(int column, int width) override {
    FSession.setReportColWidth(column, width);
  }
  int ReportDlgWidth() const override { return FSession.ReportDlgWidth(); }
  void setReportDlgWidth(int v) override { FSession.setReportDlgWidth(v); }
  int ReportDlgHeight() const override { return FSession.ReportDlgHeight(); }
  void setReportDlgHeight(int v) override { FSession.setReportDlgHeight(v); }

 private:
  TNVSession& FSession;
};

}  // namespace

bool designReportPlan(TGReport& plan, TCWSimulation& doc, TDXLComponent* outputComp,
                      TNVSession& session, const TModelImageMap* iconMap,
                      const QList<QIcon>& componentIcons) {
  TSessionReportSettings settings(session);
  TGEdReport designer;
  // Edits go to this copy, so a cancelled dialog leaves `plan` as it was.
  plan.copyAllTo(designer, true);
  designer.init(&doc, outputComp, iconMap, componentIcons, &settings);
  // A management component's variables are the ones its script declares.
  designer.setManagerProperties([&doc](TDXLComponent& manager) {
    std::vector<std::unique_ptr<TCompProperty>> props;
    // Each property moves out of its unique_ptr into the designer's value list, which then owns
    // it.
    doc.getManagerProperties(&manager, props);
    TVTOutputCompContainer::TValueList values;
    for (auto& p : props) values.push_back(std::move(p));
    return values;
  });
  // When edit() returns false, nothing is copied back and `plan` keeps its old content.
  if (!designer.edit()) return false;
  designer.copyAllTo(plan, true);
  return true;
}

}  // namespace vdn
