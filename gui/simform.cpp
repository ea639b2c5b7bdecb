/*
 * Builds the simulation window's controls and pages and links them to the document. It also keeps
 * the document in step with the window's controls and tracks unsaved changes. The constructor
 * creates the document, the runner and the replaceable callbacks, then swaps the right-hand tabs
 * for the real pages through installPage. simulationHash first writes the pages, notes and logging
 * boxes into the document (syncDocument), then takes a CRC32 of what affects results. markSaved
 * and SimModified compare that hash, the notes and the report plans with their saved copies to set
 * the title's modified mark. The date boxes push their dates into the document and keep the trace
 * dates inside them, except while FLoading is set.
 */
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
#include "gui/simscriptrules.h"
#include "gui/simtreeedits.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace vdn {

TSimForm::TSimForm(TModelRegistry& registry, TNVSession& session, QWidget* parent)
    : QMdiSubWindow(parent),
      FRegistry(registry),
      FSession(session),
      FDoc(std::make_unique<TCWSimulation>()) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("SimForm");
  FDoc->setName("sim");
  // The runner sees the window only through its private TSimRunView base, which gets the run mode,
  // the gauges and the error boxes.
  FRunner = std::make_unique<TSimRunner>(*FDoc, static_cast<TSimRunView&>(*this));
  FRunner->setLogging(&FLogging);
  FRunner->setMaxSimsInMemory(FSession.MaxSimsInMemory());
  // These defaults show real dialogs; tests replace them through the set* methods.
  FMessage = [this](const QString& text) { QMessageBox::critical(this, "Verdane", text); };
  FAsker = [this](const QString& text) {
    return QMessageBox::question(this, "Verdane", text,
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  };
  FChooser = [this](const QString& title, const QString& proposal) {
    return QFileDialog::getSaveFileName(this, title, proposal, "Verdane Files (*.vds *.cws)");
  };
  FOpener = [this](const QString& what) {
    FMessage("Opening \"" + what + "\" is not available yet.");
  };
  FConfirm = [this](const QString& text) {
    return QMessageBox::warning(this, "Verdane", text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  FBeep = [] { QApplication::beep(); };
  buildControls();
  buildTreeMenu();
  // The tree menu is rebuilt whenever the clipboard changes, so it follows what the clipboard
  // holds.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { updateTreeMenu(); });
  FInitPage = new TSimInitPage(*FDoc, FSession);
  // installPage takes the place of the tab that FRightPages lists under that name and hands the
  // page to the window.
  installPage("initialiseTab", FInitPage);
  {
    auto* script = new TSimScriptPage(*FDoc, FSession);
    // The lambdas read FSaveFile and the start box each time they are called, so they follow later
    // renames and date edits.
    script->setDocumentFile([this] { return FSaveFile; });
    script->setStartDate([this] { return FStartBox->date(); });
    script->attachLeftPages(FLeft, FLeft->findChild<QWidget*>("tbsVariables"),
                            FLeft->findChild<QWidget*>("tbsEvents"));
    installPage("managerTab", script);
  }
  installPage("outputTab", new TSimOutputsPage(*FDoc, FSession, [this] { return FSaveFile; }));
  // The factor page shares the model tree and the results combo with the window.
  auto* factors = new TSimFactorsPage(*FDoc, FTree, FShowResults);
  installPage("analysisTab", factors);
  factors->setPlanEditor([this, factors](TGReport& plan) {
    return designReportPlan(plan, *FDoc, factors->firstOutputComponent(), FSession, FIconMap,
                            FImages ? *FImages : QList<QIcon>());
  });
  // A change to the factors resets the run buttons to their idle state.
  connect(factors, &TSimFactorsPage::factorsChanged, this, [this] { showRunButtons(false); });
  factors->setReportShower([this, factors](TGReport& plan, TDXLComponent*) {
    // The plan by the name its node carries: the result opener runs it over the runs.
    const TReportPlanText* shown = itemPlan(factors->analysisTree()->currentItem());
    FOpener(shown ? QString::fromStdString(shown->Name) : QString::fromStdString(plan.Name()));
  });
  factors->setSequencer([this](TDXLComponent& comp) { return sequenceComponent(&comp); });
  {
    // A factor value chosen in the analysis tree is edited there as on its own page.
    auto* init = new TSimInitPage(*FDoc, FSession);
    init->setObjectName("analysisInit");
    auto* script = new TSimScriptPage(*FDoc, FSession);
    script->setObjectName("analysisScript");
    script->setDocumentFile([this] { return FSaveFile; });
    script->setStartDate([this] { return FStartBox->date(); });
    for (TSimPage* p : {static_cast<TSimPage*>(init), static_cast<TSimPage*>(script)})
      connect(p, &TSimPage::modified, this, [this] { markChanged(); });
    factors->setValueEditors(init, script);
  }
  // Reading a document and building an analysis let timers and painting through between
  // their steps (not input: the window must not close under them), so the progress shows.
  FDoc->setPendingEventsHook([this] {
    if (isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  FTimer = new QTimer(this);
  // The runner is polled every 200 ms while the timer runs.
  FTimer->setInterval(200);
  connect(FTimer, &QTimer::timeout, this, [this] { FRunner->tick(); });
  // F9 starts a single run (not an analysis) from anywhere inside the window.
  auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
  f9->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f9, &QShortcut::activated, this, [this] { startRun(false); });
  rebuildTree();
  showRunButtons(false);
  // The freshly built document counts as saved. Making the run hash equal to the saved hash means
  // runMatchesSim holds until something changes.
  markSaved();
  FSimAtRunHash = FSimSavedHash;
  // Never narrower than the top row needs: squeezed, the date boxes cover their labels.
  resize(std::max(780, minimumSizeHint().width()), std::max(520, minimumSizeHint().height()));
}

TSimForm::~TSimForm() {
  // The timer stops first so no tick reaches the runner while the window is being destroyed.
  FTimer->stop();
  delete FProgress;
  // A run still going is stopped before its document goes.
  if (FRunner->activeRun() && FRunner->activeRun()->Simulation)
    FRunner->activeRun()->Simulation->terminateProcessing();
}

// Searches FRightPages by name; returns nullptr for a name that is not listed.
QWidget* TSimForm::page(const QString& objectName) const {
  for (const auto& [w, name] : FRightPages)
    if (name == objectName) return w;
  return nullptr;
}

bool TSimForm::tabShown(const QString& objectName) const {
  QWidget* w = page(objectName);
  return w && FRight->isTabVisible(FRight->indexOf(w));
}

void TSimForm::installPage(const QString& objectName, TSimPage* newPage) {
  // The new page keeps the old tab's position, caption, visibility and current state. Signals are
  // blocked so the swap is not reported as a tab change.
  for (auto& [w, name] : FRightPages) {
    if (name != objectName) continue;
    const int index = FRight->indexOf(w);
    const QString caption = FRight->tabText(index);
    const bool shown = FRight->isTabVisible(index);
    const bool current = FRight->currentWidget() == w;
    {
      QSignalBlocker block(FRight);
      FRight->removeTab(index);
      newPage->setObjectName(objectName);
      FRight->insertTab(index, newPage, caption);
      FRight->setTabVisible(index, shown);
      if (current) FRight->setCurrentWidget(newPage);
    }
    if (FLastPage == w) FLastPage = newPage;
    if (objectName == "initialiseTab") FInitText = nullptr;
    if (auto* old = qobject_cast<TSimPage*>(w)) std::erase(FPages, old);
    // deleteLater defers deleting the old page to the event loop.
    w->deleteLater();
    // w is a reference into FRightPages, so this entry now names the new page.
    w = newPage;
    FPages.push_back(newPage);
    connect(newPage, &TSimPage::modified, this, [this] { markChanged(); });
    // Only a visible tab is told which component is shown.
    if (shown) newPage->showComponent(FShownComp);
    return;
  }
}

void TSimForm::setTab(const QString& objectName, bool shown) {
  if (QWidget* w = page(objectName)) FRight->setTabVisible(FRight->indexOf(w), shown);
}

void TSimForm::setSaveFileName(const QString& name) {
  FSaveFile = name;
  setWindowTitle(name);
  FRunner->setDocumentFile(name.toStdString());
}

// -- the document ---------------------------------------------------------------------------

void TSimForm::loggingToSettings() {
  FLogging.errorLog = FErrorLog->isChecked();
  FLogging.errorFile = FLogFile->text().toStdString();
  FLogging.traceLog = FTraceLog->isChecked();
  FLogging.traceFile = FTraceFile->text().toStdString();
  FLogging.traceComp = FTraceComp->isChecked();
  FLogging.traceMsg = FTraceMsg->isChecked();
  FLogging.traceConnect = FTraceConnect->isChecked();
  FLogging.traceTimes = FTraceTimes->isChecked();
  FLogging.traceStartOn = FTraceStart->isChecked();
  FLogging.traceEndOn = FTraceEnd->isChecked();
  FLogging.traceStartDate = toDateTime(FTraceStartDate->date());
  FLogging.traceEndDate = toDateTime(FTraceEndDate->date());
}

void TSimForm::loggingFromDocument() {
  FErrorLog->setChecked(FDoc->ErrorLog());
  FLogFile->setText(QString::fromStdString(FDoc->ErrorFilePath()));
  FTraceLog->setChecked(FDoc->TraceLog());
  FTraceFile->setText(QString::fromStdString(FDoc->TraceFilePath()));
  FTraceComp->setChecked(FDoc->TraceCompNames());
  FTraceMsg->setChecked(FDoc->TraceMsgDetails());
  FTraceConnect->setChecked(FDoc->TraceConnect());
  FTraceTimes->setChecked(FDoc->TraceTimes());
  // A trace start or end of 0 means no limit: the box is unticked and its date left as it was.
  FTraceStart->setChecked(FDoc->TraceStart() > 0);
  if (FDoc->TraceStart() > 0)
    FTraceStartDate->setDate(toDate(julianToDateTime(FDoc->TraceStart())));
  FTraceEnd->setChecked(FDoc->TraceEnd() > 0);
  if (FDoc->TraceEnd() > 0) FTraceEndDate->setDate(toDate(julianToDateTime(FDoc->TraceEnd())));
  loggingEnables();
}

// The window's notes and logging settings as the document holds them, file names as they stand
// in the boxes (made writable only when a run starts or the file is saved).
void TSimForm::syncDocument() {
  // Each page writes its edits first, so the document holds them before notes and logging are
  // added.
  for (TSimPage* p : FPages) p->storeToDocument();
  FDoc->setNotes(FNotes->toPlainText().toStdString());
  loggingToSettings();
  const TRunLogging& l = FLogging;
  FDoc->configTracing(l.traceFile, l.traceLog, l.traceComp, l.traceMsg, l.traceConnect,
                      l.traceTimes, traceLimitForDocument(l.traceStartOn, l.traceStartDate),
                      traceLimitForDocument(l.traceEndOn, l.traceEndDate));
  FDoc->configLog(l.errorFile, l.errorLog);
}

// The notes are left out: they do not change results, so editing them keeps the outputs.
std::uint32_t TSimForm::simulationHash() {
  // syncDocument runs first so the hash covers edits still held in the controls.
  syncDocument();
  // The hash covers the SDML text, the factors and the logging settings joined into one string and
  // hashed with CRC32.
  std::string text = FDoc->writeToSDML(false, false, false);
  text += FDoc->saveFactors();
  text += FDoc->saveLoggingSettings(0, "\r\n");
  return textCRC32(text);
}

std::string TSimForm::plansState() const {
  // The default report followed by each plan's name and XML, each preceded by a newline. Any
  // change to a plan changes the string.
  std::string text = FDoc->DefaultReport();
  for (int i = 0; i < FDoc->reportCount(); ++i) {
    const TReportPlanText* plan = FDoc->getReport(i);
    text += '\n' + plan->Name + '\n' + plan->XML;
  }
  return text;
}

// With plansWritten false, FSavedPlans keeps its old value. For example, after saving an SDML
// script with a plan edited since loading, the strings differ and the mark stays.
void TSimForm::markSaved(bool plansWritten) {
  FSimSavedHash = simulationHash();
  FSavedNotes = FNotes->toPlainText();
  if (plansWritten) FSavedPlans = plansState();
  setWindowModified(!plansWritten && FSavedPlans != plansState());
}

bool TSimForm::SimModified() {
  // Any of the three differences counts as a change.
  const bool modified = simulationHash() != FSimSavedHash ||
                        FNotes->toPlainText() != FSavedNotes || plansState() != FSavedPlans;
  // The title's mark follows what was found.
  setWindowModified(modified);
  return modified;
}

QString TSimForm::caption() const {
  QString title = windowTitle();
  return title.remove(QStringLiteral("[*]"));
}

bool TSimForm::event(QEvent* event) {
  // Each title set without "[*]" has it appended, and this first event is consumed. setWindowTitle
  // then raises another WindowTitleChange, which now contains the placeholder and goes on to
  // QMdiSubWindow.
  if (event->type() == QEvent::WindowTitleChange &&
      !windowTitle().contains(QStringLiteral("[*]"))) {
    // Sends the change of the title with its placeholder.
    setWindowTitle(windowTitle() + QStringLiteral("[*]"));
    return true;
  }
  return QMdiSubWindow::event(event);
}
bool TSimForm::runMatchesSim() { return simulationHash() == FSimAtRunHash; }

void TSimForm::datesChanged() {
  // While a document is read the boxes are filled without writing back into the document.
  if (FLoading) return;
  dateChanged(true);
  dateChanged(false);
}

void TSimForm::dateChanged(bool start) {
  if (FLoading) return;
  if (start) {
    FDoc->setStart(toDateTime(FStartBox->date()));
    // The trace start is kept within the run's start. The box is set only when the value differs,
    // so no redundant change is made.
    const QDate trace = toDate(
        traceStartWithin(toDateTime(FTraceStartDate->date()), toDateTime(FStartBox->date())));
    if (trace != FTraceStartDate->date()) FTraceStartDate->setDate(trace);
  } else {
    FDoc->setFinish(toDateTime(FEndBox->date()));
    const QDate trace =
        toDate(traceEndWithin(toDateTime(FTraceEndDate->date()), toDateTime(FEndBox->date())));
    if (trace != FTraceEndDate->date()) FTraceEndDate->setDate(trace);
  }
}

void TSimForm::addDefaultModels() {
  FDoc->installDefaultComponents();
  // The library's folder comes from its registry path, or is empty when the library is not
  // registered.
  const auto addStandard = [this](const char* library, bool manager) {
    TModelInfo* info = FRegistry.findModel(library);
    const std::string folder =
        info ? QFileInfo(QString::fromStdString(info->Path)).path().toStdString() : std::string();
    TDXLComponent* comp = manager ? FDoc->installManager(folder) : FDoc->installOutput(folder);
    // A component the document could not install is skipped without a message.
    if (!comp) return;
    TDXLModelComponent view(*comp);
    FRegistry.applyDefaultSequence(info, view);
    // The output's database lies in the working folder, named after the component.
    if (!manager) initOutput(comp);
    if (manager) startManagerLog(*comp, FSession.ManagerLogging(), FSession.WorkingPath());
  };
  if (FSession.getAddManager()) addStandard("manager.dll", true);
  if (FSession.getAddOutput()) addStandard("output.dll", false);
  // The date boxes' dates go into the document before the tree is rebuilt and the state is marked
  // saved.
  datesChanged();
  rebuildTree();
  markSaved();
  FSimAtRunHash = FSimSavedHash;
}

}  // namespace vdn
