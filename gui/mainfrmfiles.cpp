// Files of the main window: new, open (File > Open, Reopen and the command line), save, and
// the upgrade of a saved simulation.
#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "gui/batchwin.h"
#include "gui/nvsession.h"
#include "gui/ostraupgrader.h"
#include "gui/progressform.h"
#include "gui/simform.h"
#include "gui/vtypedlg.h"
#include "reports/widgets/browser.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>

namespace vdn {

// The new-file-type dialog chooses between a batch list and a simulation document; cancelling it
// leaves every window and menu as it was.
void TMainForm::newFile() {
  TdlgNewFileType dlg(this);
  if (dlg.exec() != QDialog::Accepted) return;
  // "VDL" opens an empty, unnamed batch list window; any other extension the dialog returns makes
  // a new simulation with its default components.
  if (dlg.GetNewTypeExt() == "VDL")
    openBatchWindow(FMdi, QString(), &FSession);
  else
    CreateNewSim();
  updateMenus();
}

// GetSimForm compares absolute paths ignoring case, so a file that is already open is brought
// forward instead of being loaded a second time, and the history is left as it is.
TSimForm* TMainForm::Open(const QString& fileName) {
  if (TSimForm* open = GetSimForm(fileName)) {
    FMdi->setActiveSubWindow(open);
    open->raise();
    return open;
  }
  TSimForm* form = newSimForm();
  form->show();
  // The tool bar stays disabled while LoadSim runs, so none of its buttons can start another
  // command during the load; it is enabled again whether or not the load succeeded.
  FToolBar->setEnabled(false);
  const bool loaded = form->LoadSim(fileName);
  FToolBar->setEnabled(true);
  if (!loaded) {
    // Refused: the window goes without a question and the history is not touched.
    FMdi->removeSubWindow(form);
    form->deleteLater();
    return nullptr;
  }
  // The history records the absolute path, so a relative name from the command line is stored the
  // same way as a name chosen in the dialog.
  FSession.AddHistory(QFileInfo(fileName).absoluteFilePath().toStdString());
  FMdi->setActiveSubWindow(form);
  updateMenus();
  return form;
}

void TMainForm::openFile(const QString& fileName) {
  // What keeps a file from opening is said, never passed over.
  const std::string path = fileName.toStdString();
  // cannotOpenReason is checked before the extension is looked at; a non-empty reason is shown
  // through FMessage and nothing opens.
  if (const std::string why = cannotOpenReason(path); !why.empty()) {
    FMessage(QString::fromLocal8Bit(cannotOpenText(path, why)));
    return;
  }
  switch (openKindForFile(path)) {
    case TOpenKind::Document:
      Open(fileName);
      break;
    case TOpenKind::Batch:
      openBatchWindow(FMdi, fileName, &FSession);
      break;
    case TOpenKind::FarmSystem:
      importFarmSystemFile(fileName);
      break;
    case TOpenKind::Script:
      importFile(fileName);
      break;
    // An unknown kind gets the same message as an unopenable file, with kNotADocumentText as the
    // reason.
    case TOpenKind::Unknown:
      FMessage(QString::fromLocal8Bit(cannotOpenText(path, kNotADocumentText)));
      break;
  }
  updateMenus();
}

// The dialog starts in the session's working folder; an empty answer means cancelled and does
// nothing.
void TMainForm::openDialog() {
  const QString file = FOpenChooser("Open a Verdane file",
                                    QString::fromStdString(FSession.WorkingPath()), kOpenFilter);
  if (!file.isEmpty()) openFile(file);
}

void TMainForm::saveActive() {
  // A report browser goes first, and for a browser Save always behaves as Save As.
  if (TfrmBrowser* browser = activeBrowser()) {
    browser->SaveAs();
    return;
  }
  // The history is updated only when the save succeeded and the list has a file name afterwards.
  if (auto* batch = qobject_cast<TBatchForm*>(FMdi->currentSubWindow())) {
    // A list never saved asks for its name.
    if (batch->SaveFileList(QString::fromStdString(batch->batch().FileName())) &&
        !batch->batch().FileName().empty())
      FSession.AddHistory(batch->batch().FileName());
    return;
  }
  TSimForm* sim = activeSimForm();
  if (!sim) return;
  const QString file = sim->SaveFileName();
  // A file with the sdml suffix is written back as SDML; any other suffix goes through SaveXML,
  // where only a result of 1 counts as saved and any other result returns before the history is
  // touched.
  if (QFileInfo(file).suffix().toLower() == "sdml") {
    // The SDML text goes back to its file; the window keeps its name.
    QString error;
    if (!sim->SaveSDML(&error)) {
      // A failed SDML save with an empty error text returns without a message.
      if (!error.isEmpty()) FMessage(error);
      return;
    }
  } else if (sim->SaveXML() != 1) {
    return;
  }
  FSession.AddHistory(sim->SaveFileName().toStdString());
}

// Same order as saveActive: browser, then batch list, then simulation; the history changes only
// when Save As reports success.
void TMainForm::saveActiveAs() {
  if (TfrmBrowser* browser = activeBrowser()) {
    browser->SaveAs();
    return;
  }
  if (auto* batch = qobject_cast<TBatchForm*>(FMdi->currentSubWindow())) {
    if (batch->SaveAs()) FSession.AddHistory(batch->batch().FileName());
    return;
  }
  TSimForm* sim = activeSimForm();
  if (sim && sim->SaveAs()) FSession.AddHistory(sim->SaveFileName().toStdString());
}

QString TMainForm::askSaveFile(const QString& title, const QString& start, const QString& filter,
                               const QString& defaultExt) {
  // A chooser set by setSaveChooser is used in place of the Qt dialog and gets no filter; either
  // answer then passes through withDefaultSuffix with defaultExt.
  const QString chosen = FSaveChooser ? FSaveChooser(title, start)
                                      : QFileDialog::getSaveFileName(this, title, start, filter);
  return QString::fromStdString(withDefaultSuffix(chosen.toStdString(), defaultExt.toStdString()));
}

void TMainForm::upgradeSimulation() {
  // The warning is asked before the file is chosen; answering No ends the command.
  if (!FAsker(kUpgradeWarningText)) return;
  const QString file = FOpenChooser("Upgrade a simulation file",
                                    QString::fromStdString(FSession.WorkingPath()), kUpgradeFilter);
  if (file.isEmpty()) return;
  // The backup name is worked out before upgrading so that the closing question can name it.
  const std::string backup = TOstraUpgrader::CalcBackupFilename(file.toStdString());
  bool changed = false;
  try {
    TOstraUpgrader upgrader;
    TProgressForm progress(this);
    // A negative percent hides the progress window. Any other value updates it and pumps events
    // while excluding user input, so the window repaints but no clicks arrive during the upgrade.
    upgrader.setProgress([&progress](const std::string& message, int percent) {
      if (percent < 0) {
        progress.hide();
        return;
      }
      progress.SetMsg(QString::fromStdString(message));
      progress.setProgress(percent);
      progress.show();
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    changed = upgrader.UpgradeComps(file.toStdString());
  } catch (const std::exception& e) {
    FMessage(QString::fromStdString(e.what()));
    return;
  }
  if (!changed) {
    FMessage(kNoUpgradesText);
    return;
  }
  // Only a changed file leads to the question; Yes reopens it through openFile, which applies the
  // usual checks.
  if (FAsker(QString::fromStdString(upgradedQuestion(backup))))
    openFile(file);
}

}  // namespace vdn
