// Loading and saving the simulation window's document.
#include "gui/simform.h"

#include "core/compparser.h"
#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/protbind.h"
#include "core/stdstrng.h"
#include "core/ucrc.h"
#include "core/widgets/tvcontainer.h"
#include "farmsystem/greport.h"
#include "gui/comptests.h"
#include "gui/cwclip.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"
#include "gui/nvsession.h"
#include "gui/progressform.h"
#include "gui/reportdesign.h"
#include "gui/simfactors.h"
#include "gui/simformdates.h"
#include "gui/siminit.h"
#include "gui/simoutputs.h"
#include "gui/simoutputsrules.h"
#include "gui/simscript.h"
#include "gui/simtreeedits.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <fstream>
#include <sstream>

namespace vdn {

namespace {

std::string fileText(const QString& path, bool* ok) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  *ok = static_cast<bool>(in) || in.eof();
  return ss.str();
}

QString withoutSuffix(const QString& path) {
  return QString::fromStdString(pathWithoutSuffix(path.toStdString()));
}

}  // namespace

bool TSimForm::isXMLFile(const QString& fileName) {
  QFile f(fileName);
  if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  return looksLikeDocumentHead(f.read(50).toStdString());
}

QString TSimForm::GetNextFilename(const QString& sName, const QString& sExt) {
  return QString::fromStdString(nextFreeFileName(
      sName.toStdString(), sExt.toStdString(),
      [](const std::string& name) { return QFileInfo::exists(QString::fromStdString(name)); }));
}

bool TSimForm::LoadSim(const QString& fileName) {
  if (!isXMLFile(fileName)) {
    FMessage("This file does not appear to be a Verdane file");
    return false;
  }
  bool readOk = false;
  const std::string bytes = fileText(fileName, &readOk);
  if (!readOk) {
    FMessage("Cannot read " + fileName);
    return false;
  }
  return LoadXML(bytes, fileName);
}

bool TSimForm::LoadXML(const std::string& text, const QString& fileName) {
  return loadText(text, fileName, false);
}

bool TSimForm::LoadSDML(const std::string& text, const QString& fileName) {
  return loadText(text, fileName, true);
}

void TSimForm::LoadFromSimulation(const TCWSimulation& newSim) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FLoading = true;
  FDoc->copyFrom(newSim);
  FStartBox->setDate(toDate(FDoc->Start()));
  FEndBox->setDate(toDate(FDoc->Finish()));
  FTraceStartDate->setDate(FStartBox->date());
  FTraceEndDate->setDate(FEndBox->date());
  FLoading = false;
  rebuildTree();
  fillResultChoices();
  // Never saved: closing asks. The run hash matches so that the first save deletes no
  // outputs database the imported names happen to share.
  FSimSavedHash = 0;
  FSimAtRunHash = simulationHash();
  setWindowModified(true);
  if (auto* script = qobject_cast<TSimScriptPage*>(page("managerTab")))
    script->SetManagerTabCaption(false);
  showRunButtons(false);
  QApplication::restoreOverrideCursor();
}

TProgressForm* TSimForm::progressWindow() {
  // Made when first wanted; owned by the window (not by the main window, which may go first).
  if (!FProgress) FProgress = new TProgressForm(nullptr);
  return FProgress;
}

void TSimForm::showProgress(const QString& message) {
  // Only a window on the screen shows its progress.
  if (!isVisible()) return;
  progressWindow();
  FProgress->SetMsg(message);
  FProgress->setProgress(0);
  if (QWidget* main = isVisible() ? window() : QApplication::activeWindow()) {
    const QRect r = main->frameGeometry();
    FProgress->move(r.center() - QPoint(FProgress->width() / 2, FProgress->height() / 2));
  }
  FProgress->show();
  FProgress->raise();
  FProgress->StartSimTimer(FDoc.get());
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TSimForm::hideProgress() {
  if (!FProgress || !FProgress->isVisible()) return;
  FProgress->setProgress(100);
  FProgress->StopSimTimer();
  FProgress->hide();
}

void TSimForm::buildingAnalysis(bool begin) {
  if (begin) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    showProgress("Building the Analysis");
  } else {
    hideProgress();
    QApplication::restoreOverrideCursor();
  }
}

bool TSimForm::loadText(const std::string& bytes, const QString& fileName, bool sdml) {
  bool ok = false;
  FLoading = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (isVisible()) progressWindow()->SetMsg("Loading Simulation");
  showProgress("Loading Simulation.");
  QString error;
  try {
    const std::string folder = QFileInfo(fileName).absolutePath().toStdString();
    ok = readDocumentBytes(*FDoc, bytes, sdml, FRegistry.getAllModels(), folder);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // What went wrong is told once the progress window is gone and the cursor is back.
  hideProgress();
  QApplication::restoreOverrideCursor();
  if (const std::string said = loadFailureText(error.toStdString(), ok, fileName.toStdString());
      !said.empty())
    FMessage(QString::fromStdString(said));
  if (!ok) {
    // Refused: nothing of the file stays in the window, and the file is not touched.
    FDoc->Clear();
    FDoc->setName("sim");
    FLoading = false;
    rebuildTree();
    markSaved();
    FSimAtRunHash = FSimSavedHash;
    return false;
  }
  if (!sdml) {
    QString notes;
    for (const std::string& line : FDoc->getNotes())
      notes += (notes.isEmpty() ? "" : "\n") + QString::fromStdString(line);
    FNotes->setPlainText(notes);
  }
  FStartBox->setDate(toDate(FDoc->Start()));
  FEndBox->setDate(toDate(FDoc->Finish()));
  FTraceStartDate->setDate(FStartBox->date());
  FTraceEndDate->setDate(FEndBox->date());
  if (!sdml) loggingFromDocument();
  FLoading = false;
  setSaveFileName(fileName);
  // Databases named after the file, as a new output gets them, follow a new name too.
  FDefaultsFile = fileName;
  FDefaultDatabases.clear();
  {
    TArrDXLComp all;
    FDoc->getAllComps(all);
    for (const TDXLComponent* c : all)
      if (isOutputComponent(c) && c->getInitByName("dbname") &&
          c->getInitStringByName("dbname") ==
              defaultOutputDatabase(fileName.toStdString(), c->Name(), FSession.WorkingPath(),
                                    nullptr))
        rememberDefaultDatabase(c);
  }
  rebuildTree();
  fillResultChoices();
  markSaved();
  FSimAtRunHash = FSimSavedHash;
  showRunButtons(false);
  if (auto* script = qobject_cast<TSimScriptPage*>(page("managerTab")))
    script->SetManagerTabCaption(false);
  return true;
}

void TSimForm::fillResultChoices() {
  const bool loading = FLoading;
  FLoading = true;
  FShowResults->clear();
  const TAfterRunChoices choices = afterRunChoices(*FDoc);
  for (const std::string& item : choices.items) FShowResults->addItem(QString::fromStdString(item));
  FShowResults->setCurrentIndex(choices.current);
  FLoading = loading;
}

int TSimForm::SaveXML() {
  int result = 1;
  if (FSaveFile.isEmpty()) {
    const QString folder =
        QString::fromStdString(firstSaveFolder(FSession.getLastSavePath(), FSession.WorkingPath()));
    const QString proposal =
        GetNextFilename(QDir(folder).filePath(QString::fromStdString(FDoc->Name())), "vds");
    result = 2;
    QString chosen = FChooser("Save Simulation", withoutSuffix(proposal));
    if (!chosen.isEmpty()) {
      chosen = QString::fromStdString(documentFileName(chosen.toStdString()));
      setSaveFileName(chosen);
      FSession.setLastSavePath(QFileInfo(chosen).absolutePath().toStdString());
      result = 1;
    }
  }
  if (result != 1) return result;
  // Taken before the save's own changes (file name, paths), which do not make old results stale.
  const bool resultsMatch = SimRunning() || runMatchesSim();
  followDocumentName();
  // Paths are stored as the user gave them (a bare name stays bare and goes beside the
  // document when a run resolves it), so a saved document is not tied to this machine.
  FRunner->stampOutputComponents();
  const std::string base = documentBaseName(FSaveFile.toStdString());
  // A box the user filled is left as it is.
  for (auto [box, suffix] :
       {std::pair{FTraceFile, "_trace.log"}, std::pair{FLogFile, "_error.log"}})
    if (const QString name =
            QString::fromStdString(logNameOnSave(box->text().toStdString(), base, suffix));
        name != box->text())
      box->setText(name);
  syncDocument();
  // The dates are the document's own: only the user's edits of the boxes change them.
  const std::string text = FDoc->simulationToXML(true);
  QFile out(FSaveFile);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !out.flush()) {
    FMessage("Cannot write " + FSaveFile + ": " + out.errorString());
    return 2;
  }
  out.close();
  // Results of a document that changed since its last run do not survive a save.
  if (!resultsMatch) deleteOutputDatabases(*FDoc);
  markSaved();
  if (resultsMatch) FSimAtRunHash = FSimSavedHash;
  if (auto* script = qobject_cast<TSimScriptPage*>(page("managerTab")))
    script->SetManagerTabCaption(false);
  return 1;
}

bool TSimForm::SaveAs() {
  const QString base = QString::fromStdString(
      saveAsBase(FSaveFile.toStdString(), FSession.WorkingPath(), FDoc->Name()));
  const QString proposal = GetNextFilename(base, "vds");
  QString chosen = FChooser("Save Simulation", withoutSuffix(proposal));
  if (chosen.isEmpty()) return false;
  chosen = QString::fromStdString(documentFileName(chosen.toStdString()));
  setSaveFileName(chosen);
  return SaveXML() == 1;
}

bool TSimForm::SaveSDML(QString* error) {
  const bool resultsMatch = SimRunning() || runMatchesSim();
  FRunner->stampOutputComponents();
  syncDocument();
  FDoc->initSubscribedEvents();
  // The paths as the user gave them, as a document file keeps them.
  const std::string text = FDoc->writeToSDML(true, true, true);
  QFile out(FSaveFile);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !out.flush()) {
    if (error) *error = "Cannot write " + FSaveFile + ": " + out.errorString();
    return false;
  }
  out.close();
  markSaved(false);
  if (resultsMatch) FSimAtRunHash = FSimSavedHash;
  return true;
}

bool TSimForm::exportSDML(const QString& file, QString* error) {
  if (!prepareForRun()) return false;
  const std::string text = FDoc->writeToSDML(true, true, true);
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size())) {
    if (error) *error = "Cannot write " + file + ": " + out.errorString();
    return false;
  }
  return true;
}

}  // namespace vdn
