// The run panel and the flow of a run.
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
#include "gui/siminit.h"
#include "gui/simoutputs.h"
#include "gui/simoutputsrules.h"
#include "gui/simscript.h"
#include "gui/simtreeedits.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

namespace vdn {

// -- runs ---------------------------------------------------------------------------------

bool TSimForm::prepareForRun() { return FRunner->prepareForRun(); }

// The logging settings and the session's cap on simulations in memory are handed over before the
// runner starts.
void TSimForm::startRun(bool analysis) {
  loggingToSettings();
  FRunner->setMaxSimsInMemory(FSession.MaxSimsInMemory());
  // A run whose sequence leaves out a component's event says so before it starts.
  const bool wasRunning = SimRunning();
  // The sequence notes are rebuilt only when no run is going, so a start during a run keeps the
  // earlier notes; showErrors puts them first on the Errors tab later.
  if (!wasRunning) {
    // Called before the two event checks read the document.
    FDoc->initSubscribedEvents();
    FSequenceNotes.clear();
    for (const std::string& l : unsequencedEventsText(unsequencedEvents(*FDoc)))
      FSequenceNotes << QString::fromStdString(l);
    for (const std::string& l : sameOrderEventsText(sameOrderEvents(*FDoc)))
      FSequenceNotes << QString::fromStdString(l);
  }
  FRunner->startRun(analysis);
  // The Errors tab opens only when this call actually started a run and there are notes to show.
  if (!wasRunning && SimRunning() && !FSequenceNotes.isEmpty()) {
    FRight->setTabVisible(FRight->indexOf(page("errorTab")), true);
    FErrors->setPlainText(FSequenceNotes.join("\n"));
  }
  // Taken after the start whether or not a run began.
  FSimAtRunHash = simulationHash();
}

void TSimForm::stopRun() { FRunner->stop(); }

void TSimForm::setRunMode(bool running) {
  // Entering run mode clears the error icon and text; leaving it keeps them for reading.
  if (running) {
    FRight->setTabIcon(FRight->indexOf(page("errorTab")), QIcon());
    FErrors->clear();
  }
  FDateLbl->setVisible(running);
  FGauge->setVisible(running);
  FStopBtn->setVisible(running);
  // The analysis page too: a factor value must not change or go while the runs use it.
  for (QWidget* w : std::initializer_list<QWidget*>{FTree, FStartBox, FEndBox, page("analysisTab")})
    if (w) w->setEnabled(!running);
  // FResultsButton is a callback that may be unset.
  if (FResultsButton) FResultsButton(!running);
  showRunButtons(running);
  const bool analysisShown = tabShown("analysisTab");
  FRight->setCurrentWidget(page(analysisShown ? "analysisTab" : "notesTab"));
  // The outputs and initialise tabs are hidden in both modes; the first top-level node is selected
  // only after the tabs have been set.
  for (const char* hidden : {"outputTab", "initialiseTab"}) setTab(hidden, false);
  FLeft->setTabVisible(1, false);
  FLeft->setTabVisible(2, false);
  if (FTree->topLevelItemCount() > 0) selectNode(FTree->topLevelItem(0));
}

void TSimForm::showRunButtons(bool running) {
  // With no factor values, the analysis button stays hidden whatever the run state.
  const TRunButtons b = runButtons(FDoc->hasMultiDimensions());
  FRunBtn->setGeometry(b.run.x, b.run.y, b.run.width, b.run.height);
  if (b.analysisShown) {
    FAnalysisBtn->setGeometry(b.analysis.x, b.analysis.y, b.analysis.width, b.analysis.height);
    FAnalysisBtn->setVisible(!running);
  } else {
    FAnalysisBtn->hide();
  }
  FRunBtn->setVisible(!running);
}

void TSimForm::setTimer(bool on) {
  if (on)
    FTimer->start();
  else
    FTimer->stop();
}

void TSimForm::showGauge(int percent) { FGauge->setValue(percent); }
void TSimForm::showDate(const std::string& text) {
  FDateLbl->setText(QString::fromStdString(text));
}

void TSimForm::showOverall(int percent, bool visible) {
  FAnalysisBar->setValue(percent);
  FAnalysisBar->setVisible(visible);
}

void TSimForm::errorBox(const std::string& text) { FMessage(QString::fromStdString(text)); }
bool TSimForm::askReplace(const std::string& question) {
  return FConfirm(QString::fromStdString(question));
}
void TSimForm::beep() { QApplication::beep(); }

void TSimForm::showErrors() {
  const int at = FRight->indexOf(page("errorTab"));
  FRight->setTabIcon(at, QIcon());
  FRight->setTabVisible(at, true);
  std::vector<std::string> notes;
  for (const QString& n : FSequenceNotes) notes.push_back(n.toStdString());
  for (const std::string& n : FRunner->runNotes()) notes.push_back(n);
  QStringList lines;
  // The runner's error file is read when it has one, else the file named in the log box.
  for (const std::string& l : errorsTabLines(
           notes, errorsText(FRunner->runErrorFile().empty() ? FLogFile->text().toStdString()
                                                             : FRunner->runErrorFile(),
                             outFileOf(FSaveFile.toStdString()))))
    lines << QString::fromStdString(l);
  FErrors->setPlainText(lines.join("\n"));
}

void TSimForm::listDone(bool fatal, bool aborted) {
  // A failure to read the errors shows as a message, and the rest of listDone still runs.
  try {
    showErrors();
  } catch (const std::exception& e) {
    FMessage(QString::fromUtf8(e.what()));
  }
  // A fatal end marks the Errors tab with a warning icon and brings it to the front.
  if (fatal) {
    const int at = FRight->indexOf(page("errorTab"));
    FRight->setTabIcon(at, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    FRight->setCurrentIndex(at);
  }
  FAnalysisBar->hide();
  // An aborted run opens no results.
  if (!aborted) showResult();
}

void TSimForm::showResult() {
  const QString choice = FShowResults->currentText();
  // An empty choice or "Nothing" opens nothing; otherwise the choice text ("Simulation results" or
  // a report name) goes to FOpener.
  if (choice.isEmpty() || choice == "Nothing") return;
  FOpener(choice);
}

}  // namespace vdn
