// Closing the simulation window.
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

#include <QCloseEvent>
#include <QMessageBox>

namespace vdn {

namespace {

// Any button other than Cancel or Yes, including a dialog that is dismissed, counts as No.
TSaveAnswer saveAnswerOf(int button) {
  if (button == QMessageBox::Cancel) return TSaveAnswer::Cancel;
  if (button == QMessageBox::Yes) return TSaveAnswer::Yes;
  return TSaveAnswer::No;
}

// Maps an answer back to a button; TSaveAnswer::No gives QMessageBox::No.
int buttonOf(TSaveAnswer answer) {
  switch (answer) {
    case TSaveAnswer::Cancel:
      return QMessageBox::Cancel;
    case TSaveAnswer::Yes:
      return QMessageBox::Yes;
    case TSaveAnswer::No:
      break;
  }
  return QMessageBox::No;
}

}  // namespace

int TSimForm::askClose() {
  // When the running and modified states already settle the answer, no question is shown and that
  // answer is returned as a button.
  if (const auto known = closeAnswerWithoutAsking(SimRunning(), SimModified()))
    return buttonOf(*known);
  return FAsker(QString::fromStdString(saveChangesQuestion(FDoc->Name())));
}

bool TSimForm::settleClose(int answer) {
  const TCloseAnswerStep next = closeAnswerStep(saveAnswerOf(answer));
  // Staying, or a save that does not return 1 (a cancelled file chooser gives 2), keeps the window
  // open. Only a completed save adds the file to the session history.
  if (next.stay) return false;
  if (next.save) {
    if (SaveXML() != 1) return false;
    FSession.AddHistory(FSaveFile.toStdString());
  }
  // The flag is handed to simCloseStep when the close event arrives.
  FCloseSettled = true;
  return true;
}

void TSimForm::closeEvent(QCloseEvent* event) {
  // The document must outlive its run.
  const bool busy = SimRunning() || (FProgress && FProgress->isVisible());
  const TSimCloseStep step =
      busy ? simCloseStep(true, false, false, true)
           : simCloseStep(false, FCloseSettled, SimModified(), runMatchesSim());
  // Ignoring the event keeps the window open.
  if (step.refuse) {
    event->ignore();
    return;
  }
  // Output databases are deleted before the save question, when simCloseStep asks for it.
  if (step.deleteResults) deleteOutputDatabases(*FDoc);
  if (step.ask) {
    const TCloseAnswerStep next = closeAnswerStep(
        saveAnswerOf(FAsker(QString::fromStdString(saveChangesQuestion(FDoc->Name())))));
    // A Stay answer, or a save that fails or is cancelled, ignores the event so the window stays
    // open.
    if (next.stay || (next.save && SaveXML() != 1)) {
      event->ignore();
      return;
    }
    if (next.save) FSession.AddHistory(FSaveFile.toStdString());
  }
  QMdiSubWindow::closeEvent(event);
}

}  // namespace vdn
