// The importer's chooser that shows the farm-system choice dialog, and the import report as
// text for the user.
#pragma once

#include "farmsystem/sfimporter.h"
#include "farmsystem/widgets/dlgfsimport.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace vdn {

// Shows the dialog for farm systems (item type 13) over parent; the chosen farm system lives
// as long as this chooser.
class TDialogFarmSystemChooser : public TFarmSystemChooser {
 public:
  explicit TDialogFarmSystemChooser(QWidget* parent) : FParent(parent) {}
  bool choose(const std::string& filename, TGFarmSystem*& chosen,
              std::vector<std::string>& loadWarnings) override;

 private:
  QWidget* FParent;
  std::unique_ptr<TfrmItemImport> FDialog;
};

// The report of an import as text for a message box: warnings, skipped libraries and what
// was not carried over; empty when there is nothing to say.
std::string importReportText(const TImportReport& report);

}  // namespace vdn
