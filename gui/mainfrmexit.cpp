// The program's exit: every window is asked before any closes, and a termination request.
#include "gui/mainfrm.h"
#include "gui/mainfrmrules.h"

#include "gui/batchwin.h"
#include "gui/nvsession.h"
#include "gui/palette.h"
#include "gui/reposwin.h"
#include "gui/simform.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSplitter>

namespace vdn {

void TMainForm::endOnSignal() {
  FEnding = true;
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    auto* form = qobject_cast<TSimForm*>(w);
    if (!form) continue;
    // Nobody is there to answer; an unsaved document is left as it is on disk.
    form->setAsker([](const QString&) { return int(QMessageBox::No); });
    if (form->SimRunning()) form->stopRun();
  }
  close();
  // Also leaves the loop of a box or dialog that is open; a box opened later returns at once.
  QCoreApplication::exit(0);
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Every question comes before anything closes: a Cancel (or a run going, or a cancelled
  // save) keeps every window, report and results window as it was.
  std::vector<std::pair<TSimForm*, int>> answers;
  std::vector<TBatchForm*> batches;
  const auto keepOpen = [&] {
    for (auto& a : answers) a.first->cancelClose();
    for (TBatchForm* b : batches) b->cancelClose();
    event->ignore();
  };
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    if (auto* sim = qobject_cast<TSimForm*>(w)) {
      const int answer = sim->askClose();
      if (answer == QMessageBox::Cancel) return keepOpen();
      answers.emplace_back(sim, answer);
    } else if (auto* batch = qobject_cast<TBatchForm*>(w)) {
      if (!batch->queryClose()) return keepOpen();
      batches.push_back(batch);
    }
  }
  // A changed repository is saved, dropped or keeps the program open, as its question says.
  if (FRepository && !FEnding && !FRepository->queryClose()) return keepOpen();
  for (auto& [sim, answer] : answers)
    if (!sim->settleClose(answer)) return keepOpen();
  FMdi->closeAllSubWindows();
  for (QMdiSubWindow* w : FMdi->subWindowList()) {
    if (qobject_cast<TSimForm*>(w)) return keepOpen();
  }
  FSession.setLastUsedTab(std::max(0, FPalette->currentIndex()));
  const QList<int> sizes = FSplitter->sizes();
  FSession.setReposWinHeight(sizes.size() > 1 ? sizes[1] : 0);
  TWindowPlacement p;
  p.left = x();
  p.top = y();
  p.right = x() + width();
  p.bottom = y() + height();
  p.showCmd = isMaximized() ? 3 : 1;
  FSession.SavePlacement("MainForm", p);
  event->accept();
}

}  // namespace vdn
