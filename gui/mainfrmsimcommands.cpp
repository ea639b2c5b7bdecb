// Commands on the active simulation window: run, export, View SDML, statistics and Condor.
#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "core/osinterface.h"
#include "gui/condor.h"
#include "gui/cwsim.h"
#include "gui/dlgsdml.h"
#include "gui/nvsession.h"
#include "gui/simform.h"
#include "gui/simimport.h"

#include <QFile>
#include <QFileInfo>
#include <QMdiArea>

#include <filesystem>

namespace vdn {

// Starts a run only when a simulation window is current; the menus are refreshed either way, so
// their enabled state follows whatever the run call changed.
void TMainForm::runActive() {
  if (TSimForm* sim = activeSimForm()) sim->startRun(false);
  updateMenus();
}

void TMainForm::exportActive() {
  TSimForm* sim = activeSimForm();
  // No active simulation, or a simulation that does not get past prepareForRun, ends the command
  // before the save dialog opens.
  if (!sim || !sim->prepareForRun()) return;
  // The dialog opens at the simulation's own file when it has one, else in the session's working
  // folder.
  const QString start = sim->SaveFileName().isEmpty()
                            ? QString::fromStdString(FSession.WorkingPath())
                            : sim->SaveFileName();
  const QString target =
      askSaveFile("Save Simulation", start, "Verdane files (*.vds);;SDML Script (*.sdml)", ".vds");
  if (target.isEmpty()) return;
  // The chosen suffix picks the format: an .sdml name goes to the SDML exporter and skips the file
  // copying below; a failure that leaves the error text empty shows nothing.
  if (QFileInfo(target).suffix() == "sdml") {
    QString error;
    if (!sim->exportSDML(target, &error) && !error.isEmpty()) FMessage(error);
    return;
  }
  // The XML is built once: it serves both to find the library files to copy and as the content
  // written to the target at the end.
  const std::string text = sim->simulation().simulationToXML(true);
  TExportPlan plan;
  try {
    // Exceptions from listing the entries or planning the copies are shown and end the export
    // before anything is copied or written.
    const TPathList entries = exportEntries(
        text, [this](const std::string& library) { return FRegistry.getContextFile(library); });
    plan = planExportCopies(entries, QFileInfo(target).absolutePath().toStdString(),
                            QFileInfo(target).absoluteFilePath().toStdString(),
                            sim->SaveFileName().toStdString());
  } catch (const std::exception& e) {
    FMessage(QString::fromUtf8(e.what()));
    return;
  }
  // Any clash stops the whole export; nothing is copied.
  if (!plan.clashes.empty()) {
    FMessage(QString::fromStdString(clashMessage(plan)));
    return;
  }
  // Files already at the destination are replaced only after the user agrees; a refusal stops with
  // nothing written.
  if (!plan.existing.empty() && !FAsker(QString::fromStdString(replaceQuestion(plan)))) return;
  std::string error;
  // The copies are made before the simulation file, so a failed copy leaves the target unwritten.
  if (!copyExportFiles(plan, &error)) {
    FMessage(QString::fromStdString(error));
    return;
  }
  // A failed open, a short write or a failed flush all give the same message with Qt's error text.
  QFile out(target);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !out.flush())
    FMessage("Cannot write " + target + ": " + out.errorString());
}

void TMainForm::viewSDML() {
  TSimForm* sim = activeSimForm();
  if (!sim || !sim->prepareForRun()) return;
  const std::string text = sim->simulation().writeToSDML(true, true, true);
  std::string folder, file;
  try {
    // A folder of its own: the file name is fixed, and no other user can place it first.
    folder = makePrivateTempSubfolder("sdml-");
    // The file name is appended with no separator added.
    file = folder + "verdane_sdml_temp_file.sdml";
  } catch (const std::exception& e) {
    FMessage(QString::fromUtf8(e.what()));
    return;
  }
  if (!writeNewPrivateFile(file, text)) {
    FMessage("Cannot write " + QString::fromStdString(file));
    return;
  }
  const QString editor = QString::fromStdString(FSession.getTextEditor());
  // Returning here skips the remove_all at the end, which would delete the file before the editor
  // could read it.
  if (!editor.isEmpty()) {
    // The file stays for the editor; the private folder goes when the program ends.
    if (!FEditorLauncher(editor, QString::fromStdString(file), QString::fromStdString(folder)))
      FMessage("Cannot start the text editor " + editor);
    return;
  }
  {
    // The dialog lives in its own block so that it is destroyed before its file's folder is
    // removed.
    TfrmSDML dialog(this);
    dialog.init(QString::fromStdString(file));
    dialog.setWindowTitle(QString::fromStdString(sim->simulation().Name()));
    FDialogRunner(dialog);
  }
  // The error_code overload keeps a failed removal from throwing; such a failure is ignored.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

void TMainForm::showStatistics() {
  TSimForm* sim = activeSimForm();
  if (!sim || !sim->prepareForRun()) return;
  std::vector<std::string> descr;
  // The statistics lines are filled into descr, with the window's save file name passed along.
  sim->simulation().getSimulationStats(descr, sim->SaveFileName().toStdString());
  QStringList lines;
  for (const std::string& l : descr) lines << QString::fromStdString(l);
  // The SDML dialog is reused as a plain text memo for the statistics lines.
  TfrmSDML dialog(this);
  dialog.initMemo(lines);
  dialog.setWindowTitle(QString::fromStdString(sim->simulation().Name()));
  FDialogRunner(dialog);
}

void TMainForm::prepareCondor() {
  // This uses activeSubWindow, not currentSubWindow as activeSimForm does; when no subwindow is
  // active, or the active one is no simulation, the user is told to open one.
  auto* form = qobject_cast<TSimForm*>(FMdi->activeSubWindow());
  if (!form) {
    FMessage("Open the simulation to prepare for Condor first.");
    return;
  }
  if (!form->prepareForRun()) return;
  prepareCondorJob(this, form->simulation(), form->SaveFileName(), FSession);
}

}  // namespace vdn
