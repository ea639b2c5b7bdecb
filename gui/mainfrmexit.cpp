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

#include <functional>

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

namespace {

// The main window's children and repository as the exit sees them.
class TMainExitParts : public TExitParts {
 public:
  TMainExitParts(QMdiArea& mdi, TVRepository* repository, std::function<void()> saveLayout)
      : FMdi(mdi), FChildren(mdi.subWindowList()), FRepository(repository),
        FSaveLayout(std::move(saveLayout)), FAnswers(static_cast<std::size_t>(FChildren.size())) {}
  std::vector<TChild> children() override {
    std::vector<TChild> kinds;
    for (QMdiSubWindow* w : FChildren)
      kinds.push_back(qobject_cast<TSimForm*>(w)     ? TChild::Simulation
                      : qobject_cast<TBatchForm*>(w) ? TChild::Batch
                                                     : TChild::Other);
    return kinds;
  }
  bool askSimulation(std::size_t child) override {
    FAnswers[child] = sim(child)->askClose();
    return FAnswers[child] != QMessageBox::Cancel;
  }
  bool askBatch(std::size_t child) override { return batch(child)->queryClose(); }
  bool hasRepository() override { return FRepository != nullptr; }
  bool askRepository() override { return FRepository->queryClose(); }
  bool settleSimulation(std::size_t child) override {
    return sim(child)->settleClose(FAnswers[child]);
  }
  bool closeAll() override {
    FMdi.closeAllSubWindows();
    for (QMdiSubWindow* w : FMdi.subWindowList())
      if (qobject_cast<TSimForm*>(w)) return false;
    return true;
  }
  void keepOpen(std::size_t child) override {
    if (TSimForm* form = sim(child))
      form->cancelClose();
    else if (TBatchForm* list = batch(child))
      list->cancelClose();
  }
  void saveLayout() override { FSaveLayout(); }

 private:
  TSimForm* sim(std::size_t child) const {
    return qobject_cast<TSimForm*>(FChildren[static_cast<qsizetype>(child)]);
  }
  TBatchForm* batch(std::size_t child) const {
    return qobject_cast<TBatchForm*>(FChildren[static_cast<qsizetype>(child)]);
  }
  QMdiArea& FMdi;
  const QList<QMdiSubWindow*> FChildren;
  TVRepository* FRepository;
  std::function<void()> FSaveLayout;
  std::vector<int> FAnswers;
};

}  // namespace

void TMainForm::closeEvent(QCloseEvent* event) {
  // A Cancel (or a run going, or a cancelled save) keeps every window, report and results
  // window as it was.
  TMainExitParts parts(*FMdi, FRepository, [this] { saveLayout(); });
  if (runExit(parts, FEnding))
    event->accept();
  else
    event->ignore();
}

void TMainForm::saveLayout() {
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
}

}  // namespace vdn
