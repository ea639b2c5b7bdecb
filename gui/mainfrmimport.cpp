// Imports from another machine: documents, SDML and Ostra scripts and farm-system files,
// their paths resolved or mended by the user.
#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "core/osinterface.h"
#include "farmsystem/sfimporter.h"
#include "farmsystem/widgets/fschooser.h"
#include "gui/cwsim.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/simimport.h"
#include "gui/widgets/pathdlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QToolBar>

namespace vdn {

// The chooser starts in the working folder; an empty answer is a cancel.
void TMainForm::importDialog() {
  const QString file = FImportChooser("Import a simulation from another computer",
                                      QString::fromStdString(FSession.WorkingPath()));
  if (file.isEmpty()) return;
  // A name that is not an existing file, including a folder, gets the "File does not exist"
  // message before any import starts.
  if (!QFileInfo(file).isFile()) {
    FMessage("Cannot open file\r\n" + file + "\r\n\r\nFile does not exist");
    return;
  }
  importFile(file);
}

TSimForm* TMainForm::importFarmSystemFile(const QString& file) {
  // The window is made first so that its program folder and name seed the imported simulation. The
  // child count used for the title already includes this window: with two windows open it gives
  // untitledTitle(3).
  TSimForm* form = newSimForm();
  form->setWindowTitle(
      QString::fromStdString(untitledTitle(static_cast<int>(FMdi->subWindowList().size()))));
  TDialogFarmSystemChooser chooser(this);
  TSownfieldImporter importer;
  TImportReport report;
  TCWSimulation imported;
  imported.setProgramDir(form->simulation().programDir());
  imported.setName(form->simulation().Name());
  try {
    importer.importFromSownfield(FRegistry, imported, file.toStdString(), chooser, &report);
  } catch (const std::exception& e) {
    form->close();
    FMessage(QString::fromStdString(e.what()));
    return nullptr;
  }
  if (report.cancelled) {
    form->close();
    return nullptr;
  }
  // The window is filled only after the import has finished. The report is shown once the window
  // is visible, and only when its text is non-empty.
  form->LoadFromSimulation(imported);
  FMdi->setActiveSubWindow(form);
  form->show();
  const std::string text = importReportText(report);
  if (!text.empty()) FMessage(QString::fromStdString(text));
  updateMenus();
  return form;
}

void TMainForm::resolveScriptPaths(TPathList& paths, const QString& importFolder) {
  // Builds the environment for the namespace-level resolver: the program folder, the import folder
  // made absolute, the registry's library list read only when asked for, and an install hook that
  // opens the install dialog on the session's default tab.
  TResolveEnv env;
  env.programFolder = TOSInterface::getAppDir(nullptr);
  env.importFolder = QFileInfo(importFolder).absoluteFilePath().toStdString();
  env.libraries = [this]() -> const TModelList& { return FRegistry.getAllModels(); };
  env.installModel = [this](const std::string& library, const std::string& context) {
    return installModel(QString::fromStdString(FSession.getDefaultTab()),
                        QString::fromStdString(library), QString::fromStdString(context));
  };
  // The qualified name calls the free function; an unqualified call would select this member
  // again.
  vdn::resolveScriptPaths(paths, env);
}

bool TMainForm::checkScriptPaths(std::string& text, const QString& importFolder) {
  TPathList paths;
  // The wait cursor covers only the search and resolution, and it is restored on both the
  // exception path and the normal path.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    TScriptTool().findUniqueScriptPaths(text, paths);
    resolveScriptPaths(paths, importFolder);
  } catch (const std::exception& e) {
    QApplication::restoreOverrideCursor();
    FMessage(QString::fromUtf8(e.what()));
    return false;
  }
  QApplication::restoreOverrideCursor();
  TfrmBatchPaths dialog(this);
  dialog.init(paths, nullptr, false, false, false);
  // The dialog runs only when it shows at least one path to mend; otherwise the resolved paths go
  // straight into the text. Cancelling returns false and leaves the text unrewritten.
  if (dialog.ShownPaths() > 0) {
    dialog.setInstructions(
        "To ensure that you can run this simulation you need to ensure that the following "
        "paths are valid.");
    if (!FDialogRunner(dialog)) return false;
    dialog.getPathList(paths);
  }
  text = TScriptTool().modifyScriptPaths(text, paths);
  return true;
}

void TMainForm::importFile(const QString& fileName) {
  // The lowercased suffix decides the route: sffl is a farm system, vds, sdml and sim are scripts,
  // and any other suffix returns without a message.
  const QString ext = QFileInfo(fileName).suffix().toLower();
  const QString folder = QFileInfo(fileName).absolutePath();
  if (ext == "sffl") {
    importFarmSystemFile(fileName);
    updateMenus();
    return;
  }
  if (ext != "vds" && ext != "sdml" && ext != "sim") return;
  if (ext == "vds" && !TSimForm::isXMLFile(fileName)) {
    FMessage("This file does not appear to be a Verdane file");
    return;
  }
  QString ostra = QString::fromStdString(FSession.OstraPath());
  // For an Ostra .sim file the user may pick the Ostra folder. A chosen folder is stored in the
  // session, while a cancel keeps the stored path.
  if (ext == "sim") {
    const QString chosen = FFolderChooser("Select folder in which Ostra is installed", ostra);
    if (!chosen.isEmpty()) {
      ostra = chosen;
      FSession.setOstraPath(ostra.toStdString());
    }
  }
  bool readOk = false;
  std::string text = readFileText(fileName.toStdString(), &readOk);
  if (!readOk) {
    FMessage("Cannot read " + fileName);
    return;
  }
  // The Ostra conversion runs only when that folder exists; otherwise the file's text goes on
  // unchanged.
  if (ext == "sim" && QFileInfo(ostra).isDir()) text = ostraScriptText(text, ostra.toStdString());
  FToolBar->setEnabled(false);
  const bool checked = checkScriptPaths(text, folder);
  FToolBar->setEnabled(true);
  if (!checked) return;
  TSimForm* form = newSimForm();
  form->show();
  // vds text is loaded as XML; sdml text and converted sim text are loaded as SDML. A refused load
  // removes the window without a question.
  const bool loaded = ext == "vds" ? form->LoadXML(text, fileName) : form->LoadSDML(text, fileName);
  if (!loaded) {
    FMdi->removeSubWindow(form);
    form->deleteLater();
    return;
  }
  FMdi->setActiveSubWindow(form);
  updateMenus();
}

}  // namespace vdn
