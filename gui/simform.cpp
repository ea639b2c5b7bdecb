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
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <fstream>
#include <sstream>

namespace vdn {

namespace {

const QDate kDateZero(1899, 12, 30);

double toDateTime(const QDate& d) { return static_cast<double>(kDateZero.daysTo(d)); }
QDate toDate(double dateTime) { return kDateZero.addDays(static_cast<qint64>(dateTime)); }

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

TSimForm::TSimForm(TModelRegistry& registry, TNVSession& session, QWidget* parent)
    : QMdiSubWindow(parent),
      FRegistry(registry),
      FSession(session),
      FDoc(std::make_unique<TCWSimulation>()) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("SimForm");
  FDoc->setName("sim");
  FRunner = std::make_unique<TSimRunner>(*FDoc, static_cast<TSimRunView&>(*this));
  FRunner->setLogging(&FLogging);
  FRunner->setMaxSimsInMemory(FSession.MaxSimsInMemory());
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
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
          [this] { updateTreeMenu(); });
  FInitPage = new TSimInitPage(*FDoc, FSession);
  installPage("initialiseTab", FInitPage);
  {
    auto* script = new TSimScriptPage(*FDoc, FSession);
    script->setDocumentFile([this] { return FSaveFile; });
    script->setStartDate([this] { return FStartBox->date(); });
    script->attachLeftPages(FLeft, FLeft->findChild<QWidget*>("tbsVariables"),
                            FLeft->findChild<QWidget*>("tbsEvents"));
    installPage("managerTab", script);
  }
  installPage("outputTab", new TSimOutputsPage(*FDoc, FSession, [this] { return FSaveFile; }));
  auto* factors = new TSimFactorsPage(*FDoc, FTree, FShowResults);
  installPage("analysisTab", factors);
  factors->setPlanEditor([this, factors](TGReport& plan) {
    return designReportPlan(plan, *FDoc, factors->firstOutputComponent(), FSession);
  });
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
      connect(p, &TSimPage::modified, this, [this] {
        if (!FLoading) setWindowModified(true);
      });
    factors->setValueEditors(init, script);
  }
  // Reading a document and building an analysis let timers and painting through between
  // their steps (not input: the window must not close under them), so the progress shows.
  FDoc->setPendingEventsHook([this] {
    if (isVisible()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  FTimer = new QTimer(this);
  FTimer->setInterval(200);
  connect(FTimer, &QTimer::timeout, this, [this] { FRunner->tick(); });
  auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
  f9->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f9, &QShortcut::activated, this, [this] { startRun(false); });
  rebuildTree();
  showRunButtons(false);
  markSaved();
  FSimAtRunHash = FSimSavedHash;
  resize(780, 520);
}

TSimForm::~TSimForm() {
  FTimer->stop();
  delete FProgress;
  // A run still going is stopped before its document goes.
  if (FRunner->activeRun() && FRunner->activeRun()->Simulation)
    FRunner->activeRun()->Simulation->terminateProcessing();
}

void TSimForm::buildControls() {
  auto* body = new QWidget;
  auto* outer = new QVBoxLayout(body);

  // Top panel: dates, run type, run controls, the result to open.
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Start :"));
  FStartBox = new QDateEdit(QDate(1945, 1, 1));
  FStartBox->setObjectName("startDateBox");
  FStartBox->setCalendarPopup(true);
  FStartBox->setDisplayFormat("d MMM yyyy");
  FStartBox->setToolTip("Display Calender to select Date");
  top->addWidget(FStartBox);
  top->addWidget(new QLabel("End :"));
  FEndBox = new QDateEdit(QDate(2001, 1, 1));
  FEndBox->setObjectName("endDateBox");
  FEndBox->setCalendarPopup(true);
  FEndBox->setDisplayFormat("d MMM yyyy");
  FEndBox->setToolTip("Display Calender to select Date");
  // The boxes take every date the clock takes (years up to 9999; 100 is the box's own floor).
  // Sized to their widest date, so a narrow window never cuts one ("31 Dec 20").
  for (QDateEdit* box : {FStartBox, FEndBox}) {
    box->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    box->setMinimumWidth(box->sizeHint().width());
  }
  top->addWidget(FEndBox);
  top->addWidget(new QLabel("Type :"));
  FSimType = new QComboBox;
  FSimType->setObjectName("cbSimType");
  FSimType->addItems({"Historical", "Tactical", "Optimisation"});
  FSimType->setCurrentIndex(0);
  FSimType->setEnabled(false);
  top->addWidget(FSimType);

  // The run buttons are placed by hand: one tall button, or two stacked one pixel apart.
  auto* runPanel = new QWidget;
  runPanel->setObjectName("pnlRun");
  runPanel->setFixedSize(96, 47);
  FRunBtn = new QPushButton("Run", runPanel);
  FRunBtn->setObjectName("runBtn");
  FRunBtn->setToolTip("Run simulation");
  FAnalysisBtn = new QPushButton("Analysis", runPanel);
  FAnalysisBtn->setObjectName("btnRunAnalysis");
  FAnalysisBtn->setToolTip("Run analysis");
  FStopBtn = new QPushButton("Stop", runPanel);
  FStopBtn->setObjectName("stopBtn");
  FStopBtn->setToolTip("Stop simulation");
  FStopBtn->setGeometry(2, 2, 90, 41);
  FStopBtn->hide();
  connect(FRunBtn, &QPushButton::clicked, this, [this] { startRun(false); });
  connect(FAnalysisBtn, &QPushButton::clicked, this, [this] { startRun(true); });
  connect(FStopBtn, &QPushButton::clicked, this, [this] { stopRun(); });
  top->addWidget(runPanel);
  FGauge = new QProgressBar;
  FGauge->setObjectName("Gauge1");
  FGauge->setRange(0, 100);
  FGauge->setTextVisible(false);
  FGauge->setFixedWidth(60);
  FGauge->hide();
  top->addWidget(FGauge);
  FDateLbl = new QLabel;
  FDateLbl->setObjectName("currentDateLbl");
  FDateLbl->hide();
  top->addWidget(FDateLbl);
  FAnalysisBar = new QProgressBar;
  FAnalysisBar->setObjectName("pbarAnalysis");
  FAnalysisBar->setOrientation(Qt::Vertical);
  FAnalysisBar->setRange(0, 100);
  FAnalysisBar->setFixedHeight(47);
  FAnalysisBar->hide();
  top->addWidget(FAnalysisBar);
  top->addStretch(1);
  auto* openLabel = new QLabel("After processing open");
  openLabel->setMinimumWidth(openLabel->sizeHint().width());
  top->addWidget(openLabel);
  FShowResults = new QComboBox;
  FShowResults->setObjectName("cbShowResults");
  FShowResults->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  FShowResults->setMinimumContentsLength(QString("Simulation results").size());
  connect(FShowResults, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (!FLoading) FDoc->setDefaultReport(text.toStdString());
  });
  top->addWidget(FShowResults);
  auto* openReport = new QPushButton("Show");
  openReport->setObjectName("sbOpenReport");
  openReport->setToolTip("Show");
  connect(openReport, &QPushButton::clicked, this, [this] { showResult(); });
  top->addWidget(openReport);
  outer->addLayout(top);

  // Left: Models, Variables, Events. Right: the node's pages, Notes, Logging, Errors.
  FLeft = new QTabWidget;
  FLeft->setObjectName("pcLeft");
  FTree = new TSimModelTree(*this);
  FTree->setObjectName("tvModel");
  FTree->setHeaderHidden(true);
  FTree->setDragEnabled(true);
  FTree->setAcceptDrops(true);
  FTree->setDragDropMode(QAbstractItemView::DragDrop);
  FTree->setDefaultDropAction(Qt::CopyAction);
  FTree->setEditTriggers(QAbstractItemView::EditKeyPressed);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (QTreeWidgetItem* node = FTree->itemAt(at)) selectNode(node);
    treeMenu()->exec(FTree->viewport()->mapToGlobal(at));
  });
  connect(FTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
    if (!FTreeQuiet) renameNode(node, node->text(0));
  });
  connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node, int) {
    if (node->parent() && !isOutputComponent(itemComponent(node))) initialiseSelected();
  });
  FTree->setStyleSheet("QTreeWidget { background: rgb(232, 255, 232); }");
  FLeft->addTab(FTree, "Models");
  auto* vars = new QWidget;
  vars->setObjectName("tbsVariables");
  auto* events = new QWidget;
  events->setObjectName("tbsEvents");
  FLeft->addTab(vars, "Variables");
  FLeft->addTab(events, "Events");
  FLeft->setTabVisible(1, false);
  FLeft->setTabVisible(2, false);
  connect(FTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem*) { showNode(now); });

  FRight = new QTabWidget;
  FRight->setObjectName("pcRight");
  const auto add = [this](QWidget* w, const QString& name, const QString& caption) {
    w->setObjectName(name);
    FRight->addTab(w, caption);
    FRightPages.emplace_back(w, name);
  };
  FInitText = new QPlainTextEdit;
  FInitText->setReadOnly(true);
  auto* initPage = new QWidget;
  (new QVBoxLayout(initPage))->addWidget(FInitText);
  add(initPage, "initialiseTab", "Initialise");
  add(new QWidget, "outputTab", "Outputs");
  add(new QWidget, "analysisTab", "Analysis");
  add(new QWidget, "managerTab", "Manager Script");
  FNotes = new QTextEdit;
  FNotes->setObjectName("NotesMemo");
  FNotes->setAcceptRichText(false);
  auto* notesPage = new QWidget;
  (new QVBoxLayout(notesPage))->addWidget(FNotes);
  add(notesPage, "notesTab", "Notes");
  add(buildLoggingPage(), "logTab", "Logging");
  FErrors = new QPlainTextEdit;
  FErrors->setObjectName("errorMemo");
  FErrors->setReadOnly(true);
  auto* errorPage = new QWidget;
  (new QVBoxLayout(errorPage))->addWidget(FErrors);
  add(errorPage, "errorTab", "Errors");
  for (const char* hidden : {"outputTab", "analysisTab", "managerTab", "errorTab"})
    setTab(hidden, false);
  FRight->setCurrentWidget(page("initialiseTab"));
  FLastPage = FRight->currentWidget();
  connect(FRight, &QTabWidget::currentChanged, this, [this] {
    // A page that refuses to be left (a script that does not validate) takes the user back.
    if (auto* last = qobject_cast<TSimPage*>(FLastPage);
        last && last != FRight->currentWidget() && FRight->indexOf(last) >= 0 &&
        FRight->isTabVisible(FRight->indexOf(last)) && !last->canLeavePage()) {
      QSignalBlocker block(FRight);
      FRight->setCurrentWidget(last);
      return;
    }
    FLastPage = FRight->currentWidget();
    const bool manager = isManagerScriptshowing();
    FLeft->setTabVisible(1, manager);
    FLeft->setTabVisible(2, manager);
  });

  auto* split = new QSplitter;
  split->addWidget(FLeft);
  split->addWidget(FRight);
  split->setSizes({240, 520});
  outer->addWidget(split, 1);
  setWidget(body);

  // Each box changes only its own date of the document.
  connect(FStartBox, &QDateEdit::dateChanged, this, [this] { dateChanged(true); });
  connect(FEndBox, &QDateEdit::dateChanged, this, [this] { dateChanged(false); });
}

QWidget* TSimForm::buildLoggingPage() {
  auto* pageWidget = new QWidget;
  auto* layout = new QVBoxLayout(pageWidget);
  auto* errors = new QGroupBox("Errors");
  auto* eg = new QGridLayout(errors);
  FErrorLog = new QCheckBox("Log errors to file");
  FErrorLog->setObjectName("cbErrorLog");
  FErrorLog->setChecked(true);
  FLogFile = new QLineEdit("error.log");
  FLogFile->setObjectName("edLogFile");
  eg->addWidget(FErrorLog, 0, 0);
  eg->addWidget(FLogFile, 1, 0);
  layout->addWidget(errors);

  auto* messages = new QGroupBox("Messages");
  auto* mg = new QGridLayout(messages);
  FTraceLog = new QCheckBox("Trace messages to file");
  FTraceLog->setObjectName("cbTraceLog");
  FTraceFile = new QLineEdit("trace.log");
  FTraceFile->setObjectName("edTraceFile");
  FTraceComp = new QCheckBox("Use component names");
  FTraceMsg = new QCheckBox("Show full message details");
  FTraceConnect = new QCheckBox("Show connection details");
  FTraceTimes = new QCheckBox("Log processing times");
  FTraceStart = new QCheckBox("Log from simulated date:");
  FTraceEnd = new QCheckBox("Log to simulated date:");
  FTraceStartDate = new QDateEdit(QDate(1945, 1, 1));
  FTraceEndDate = new QDateEdit(QDate(2001, 1, 1));
  FViewTrace = new QPushButton("View log file");
  FViewTrace->setToolTip("View log file with the editor set in the options");
  FViewTrace->setObjectName("btnViewTrace");
  connect(FViewTrace, &QPushButton::clicked, this, [this] { viewTraceFile(); });
  mg->addWidget(FTraceLog, 0, 0, 1, 2);
  mg->addWidget(FTraceFile, 1, 0, 1, 2);
  mg->addWidget(FTraceComp, 2, 0);
  mg->addWidget(FTraceMsg, 3, 0);
  mg->addWidget(FTraceConnect, 4, 0);
  mg->addWidget(FTraceTimes, 5, 0);
  mg->addWidget(FTraceStart, 2, 1);
  mg->addWidget(FTraceStartDate, 3, 1);
  mg->addWidget(FTraceEnd, 4, 1);
  mg->addWidget(FTraceEndDate, 5, 1);
  mg->addWidget(FViewTrace, 6, 1);
  layout->addWidget(messages);
  // Where logs and results go when they cannot go where they are named: said before the run.
  auto* redirect = new QGroupBox("Redirected files");
  auto* rg = new QVBoxLayout(redirect);
  auto* redirectText = new QLabel(
      "A log or outputs database named without a folder, or in a folder that cannot be "
      "written, goes to this folder, which is kept after the program ends:");
  redirectText->setObjectName("lblRedirectFolder");
  redirectText->setWordWrap(true);
  auto* redirectFolderBox = new QLineEdit(QString::fromStdString(redirectFolder()));
  redirectFolderBox->setObjectName("edRedirectFolder");
  redirectFolderBox->setReadOnly(true);
  rg->addWidget(redirectText);
  rg->addWidget(redirectFolderBox);
  layout->addWidget(redirect);
  layout->addStretch(1);
  for (QCheckBox* b : {FErrorLog, FTraceLog, FTraceStart, FTraceEnd})
    connect(b, &QCheckBox::toggled, this, [this] { loggingEnables(); });
  loggingEnables();
  return pageWidget;
}

void TSimForm::loggingEnables() {
  const bool trace = FTraceLog->isChecked();
  for (QWidget* w :
       std::initializer_list<QWidget*>{FTraceComp, FTraceMsg, FTraceConnect, FTraceTimes,
                                       FTraceFile, FTraceStart, FTraceEnd, FViewTrace})
    w->setEnabled(trace);
  FTraceStartDate->setEnabled(trace && FTraceStart->isChecked());
  FTraceEndDate->setEnabled(trace && FTraceEnd->isChecked());
  FLogFile->setEnabled(FErrorLog->isChecked());
}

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
    w->deleteLater();
    w = newPage;
    FPages.push_back(newPage);
    connect(newPage, &TSimPage::modified, this, [this] {
      if (!FLoading) setWindowModified(true);
    });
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
  syncDocument();
  std::string text = FDoc->writeToSDML(false, false, false);
  text += FDoc->saveFactors();
  text += FDoc->saveLoggingSettings(0, "\r\n");
  return textCRC32(text);
}

void TSimForm::markSaved() {
  FSimSavedHash = simulationHash();
  FSavedNotes = FNotes->toPlainText();
}

bool TSimForm::SimModified() {
  return simulationHash() != FSimSavedHash || FNotes->toPlainText() != FSavedNotes;
}
bool TSimForm::runMatchesSim() { return simulationHash() == FSimAtRunHash; }

void TSimForm::datesChanged() {
  if (FLoading) return;
  dateChanged(true);
  dateChanged(false);
}

void TSimForm::dateChanged(bool start) {
  if (FLoading) return;
  if (start) {
    FDoc->setStart(toDateTime(FStartBox->date()));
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
  const auto addStandard = [this](const char* library, bool manager) {
    TModelInfo* info = FRegistry.findModel(library);
    const std::string folder =
        info ? QFileInfo(QString::fromStdString(info->Path)).path().toStdString() : std::string();
    TDXLComponent* comp = manager ? FDoc->installManager(folder) : FDoc->installOutput(folder);
    if (!comp) return;
    TDXLModelComponent view(*comp);
    FRegistry.applyDefaultSequence(info, view);
    // The output's database lies in the working folder, named after the component.
    if (!manager) initOutput(comp);
  };
  if (FSession.getAddManager()) addStandard("manager.dll", true);
  if (FSession.getAddOutput()) addStandard("output.dll", false);
  datesChanged();
  rebuildTree();
  markSaved();
  FSimAtRunHash = FSimSavedHash;
}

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
    // The registered libraries are looked up only for a document text.
    ok = sdml ? readDocumentBytes(*FDoc, bytes, true, {}, folder)
              : readDocumentBytes(*FDoc, bytes, false, FRegistry.getAllModels(), folder);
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

// -- the tree and the tabs -------------------------------------------------------------------

void TSimForm::rebuildTree() {
  {
    const QScopedValueRollback<bool> quiet(FTreeQuiet, true);
    TTVCompCont filler(*FTree);
    filler.setErrorBox([this](const QString& text) { FMessage(text); });
    filler.buildTreeView(*FDoc, TModelImageMap{}, 0);
    for (QTreeWidgetItemIterator it(FTree); *it; ++it)
      (*it)->setFlags((*it)->flags() | Qt::ItemIsEditable);
  }
  applyModelIcons();
  FTree->expandAll();
  if (FTree->topLevelItemCount() > 0) {
    QTreeWidgetItem* first = FTree->topLevelItem(0);
    FTree->setCurrentItem(first);
    showNode(first);
  }
}

void TSimForm::selectNode(QTreeWidgetItem* node) {
  FTree->setCurrentItem(node);
  showNode(node);
}

void TSimForm::showNode(QTreeWidgetItem* node) {
  if (!node) return;
  TDXLComponent* comp = node->parent() ? itemComponent(node) : nullptr;
  // The node being left keeps its edits, also when its page is hidden now.
  for (TSimPage* p : FPages) p->storeToDocument();
  const TSimTabs tabs = tabsForNode(simNodeKind(comp));
  setTab("initialiseTab", tabs.initialise);
  setTab("outputTab", tabs.outputs);
  setTab("analysisTab", tabs.analysis);
  setTab("managerTab", tabs.manager);
  if (tabs.initialise && comp && FInitText)
    FInitText->setPlainText(QString::fromStdString(comp->getInitSection(0, false, false)));
  FShownComp = comp;
  for (TSimPage* p : FPages)
    if (FRight->isTabVisible(FRight->indexOf(p))) p->showComponent(comp);
  FRight->setCurrentWidget(page(frontTabFor(tabs)));
}

bool TSimForm::isModelSelected() const {
  QTreeWidgetItem* item = FTree->currentItem();
  return item && item->parent() && itemComponent(item);
}

bool TSimForm::isSimulationSelected() const {
  QTreeWidgetItem* item = FTree->currentItem();
  return item && !item->parent();
}

bool TSimForm::isManagerScriptshowing() const {
  return FRight->currentWidget() == page("managerTab");
}

// -- the model tree -------------------------------------------------------------------------

namespace {

// A drag out of a model tree knows its window and component while it stays in this program.
class TSimCompMimeData : public QMimeData {
 public:
  TSimCompMimeData(const TSimForm* source, TDXLComponent* comp) : FSource(source), FComp(comp) {}
  const TSimForm* source() const { return FSource; }
  TDXLComponent* comp() const { return FComp; }

 private:
  const TSimForm* FSource;
  TDXLComponent* FComp;
};

// The class of a component element text; empty when it is none.
std::string classOfText(const std::string& text) {
  if (text.empty()) return {};
  try {
    TCompParser parser(text);
    return parser.CompClass();
  } catch (const std::exception&) {
    return {};
  }
}

constexpr const char* kNotInstalled =
    "Could not add this component because the component is not installed!";
constexpr const char* kRenamedWarning =
    "You have changed this component name.\r\n\r\nIf you have any references to this component "
    "in your \r\nManager script(s) you will need to change them.";

}  // namespace

namespace {

// Starts a palette drag when the left button moves far enough on the button.
class TPaletteDragFilter : public QObject {
 public:
  TPaletteDragFilter(QObject* parent, std::string palette, std::string name)
      : QObject(parent), FPalette(std::move(palette)), FName(std::move(name)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* button = qobject_cast<QWidget*>(watched);
    if (!button) return false;
    if (event->type() == QEvent::MouseButtonPress) {
      FStart = static_cast<QMouseEvent*>(event)->position().toPoint();
    } else if (event->type() == QEvent::MouseMove) {
      auto* move = static_cast<QMouseEvent*>(event);
      if (!(move->buttons() & Qt::LeftButton) ||
          (move->position().toPoint() - FStart).manhattanLength() <
              QApplication::startDragDistance())
        return false;
      auto* drag = new QDrag(button);
      drag->setMimeData(paletteDragData(FPalette, FName).release());
      drag->exec(Qt::CopyAction);
      return true;
    }
    return false;
  }

 private:
  std::string FPalette, FName;
  QPoint FStart;
};

}  // namespace

void makePaletteDragSource(QWidget* button, const std::string& palette, const std::string& name) {
  if (button) button->installEventFilter(new TPaletteDragFilter(button, palette, name));
}

TSimModelTree::TSimModelTree(TSimForm& form) : FForm(form) {}

QStringList TSimModelTree::mimeTypes() const {
  return {kMimeCwComp, kMimePaletteItem, kMimeCwReposFolder, kMimeCwReposReport};
}

Qt::DropActions TSimModelTree::supportedDropActions() const {
  return Qt::CopyAction | Qt::MoveAction;
}

QMimeData* TSimModelTree::mimeData(const QList<QTreeWidgetItem*>& items) const {
  return items.isEmpty() ? nullptr : FForm.dragData(items.front());
}

bool TSimModelTree::dropMimeData(QTreeWidgetItem* parent, int, const QMimeData* data,
                                 Qt::DropAction) {
  return FForm.dropOnNode(data, parent);
}

void TSimModelTree::dragEnterEvent(QDragEnterEvent* event) {
  for (const QString& f : mimeTypes())
    if (event->mimeData()->hasFormat(f)) {
      event->acceptProposedAction();
      return;
    }
  event->ignore();
}

void TSimModelTree::dragMoveEvent(QDragMoveEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  if (target && FForm.canDropOnNode(event->mimeData(), target)) {
    // Never a move: the source tree must not remove its rows itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void TSimModelTree::dropEvent(QDropEvent* event) {
  QTreeWidgetItem* target = itemAt(event->position().toPoint());
  event->setDropAction(Qt::CopyAction);
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
  if (target && FForm.dropOnNode(event->mimeData(), target))
    event->accept();
  else
    event->ignore();
}

void TSimModelTree::keyPressEvent(QKeyEvent* event) {
  if (state() != QAbstractItemView::EditingState && FForm.treeKey(event)) return;
  QTreeWidget::keyPressEvent(event);
}

TDXLComponent* TSimForm::selectedComponent() const {
  QTreeWidgetItem* item = FTree->currentItem();
  return item && item->parent() ? itemComponent(item) : nullptr;
}

QTreeWidgetItem* TSimForm::nodeOfComponent(const TDXLComponent* comp) const {
  if (!comp) return FTree->topLevelItemCount() > 0 ? FTree->topLevelItem(0) : nullptr;
  for (QTreeWidgetItemIterator it(FTree); *it; ++it)
    if ((*it)->parent() && itemComponent(*it) == comp) return *it;
  return nullptr;
}

void TSimForm::selectComponent(const TDXLComponent* comp) {
  if (QTreeWidgetItem* node = nodeOfComponent(comp)) {
    selectNode(node);
    FTree->setFocus();
  }
}

TSimDropTarget TSimForm::dropTarget(QTreeWidgetItem* node) const {
  TSimDropTarget t;
  TDXLComponent* comp = node && node->parent() ? itemComponent(node) : nullptr;
  t.isRoot = node && !node->parent();
  if (comp) {
    t.compClass = comp->CompClass();
    t.isSystem = comp->isSystem();
    t.isManager = isManagerComponent(comp);
  }
  return t;
}

TSimDragInfo TSimForm::dragInfo(const QMimeData* data, QTreeWidgetItem* target) const {
  TSimDragInfo d;
  if (!data) return d;
  std::string palette, name;
  if (const auto* own = dynamic_cast<const TSimCompMimeData*>(data)) {
    d.source = own->source() == this ? TSimDragSource::ThisTree : TSimDragSource::OtherWindow;
    d.draggedIsRoot = own->comp() == nullptr;
    d.compClass = classOfText(mimeText(data, kMimeCwComp));
    // A component deleted since the drag started is not ours any more: it is copied.
    if (d.source == TSimDragSource::ThisTree && own->comp() && !nodeOfComponent(own->comp()))
      d.source = TSimDragSource::OtherWindow;
    if (d.source == TSimDragSource::ThisTree && own->comp()) {
      d.compClass = own->comp()->CompClass();
      TDXLComponent* at = target && target->parent() ? itemComponent(target) : nullptr;
      d.targetIsDragged = at == own->comp();
      for (TDXLComponent* c = at ? at->parent() : nullptr; c; c = c->parent())
        if (c == own->comp()) d.targetInDragged = true;
    }
  } else if (data->hasFormat(kMimeReposDrag)) {
    d.source = TSimDragSource::Repository;
    d.reposKind = mimeText(data, kMimeReposDrag);
    d.compClass = classOfText(mimeText(data, kMimeCwComp));
  } else if (paletteDragItem(data, palette, name)) {
    d.source = TSimDragSource::Palette;
  } else if (data->hasFormat(kMimeCwComp)) {
    d.source = TSimDragSource::OtherWindow;
    d.compClass = classOfText(mimeText(data, kMimeCwComp));
    if (d.compClass.empty()) d.source = TSimDragSource::None;
  }
  return d;
}

bool TSimForm::canDropOnNode(const QMimeData* data, QTreeWidgetItem* target) const {
  if (!target || SimRunning()) return false;
  return simAcceptsDrop(dropTarget(target), dragInfo(data, target));
}

QMimeData* TSimForm::dragData(QTreeWidgetItem* node) {
  TDXLComponent* comp = node && node->parent() ? itemComponent(node) : nullptr;
  if (!comp) return nullptr;
  auto data = std::make_unique<TSimCompMimeData>(this, comp);
  const std::string text = componentText(comp, -1);
  data->setText(QString::fromStdString(text));
  data->setData(kMimeCwComp, QByteArray::fromStdString(text));
  return data.release();
}

std::string TSimForm::componentText(TDXLComponent* comp, int indent) {
  for (TSimPage* p : FPages) p->storeToDocument();
  FDoc->initSubscribedEvents();
  return FDoc->componentToSDML(comp, indent, false, true);
}

std::vector<std::string> TSimForm::childNames(const TDXLComponent* parent,
                                              const TDXLComponent* except) const {
  return childNamesOf(*FDoc, parent, except);
}

std::vector<std::string> TSimForm::siblingNames(QTreeWidgetItem* parent,
                                                const TDXLComponent* except) const {
  return childNames(parent && parent->parent() ? itemComponent(parent) : nullptr, except);
}

void TSimForm::initOutput(TDXLComponent* comp) {
  if (!comp || !isOutputComponent(comp)) return;
  ::vdn::initOutputComponent(*comp, FSaveFile.toStdString(), FDoc->Name(), FSession.WorkingPath());
}

bool TSimForm::dropOnNode(const QMimeData* data, QTreeWidgetItem* target) {
  if (!canDropOnNode(data, target)) return false;
  const TSimDragInfo drag = dragInfo(data, target);
  const TSimDropTarget where = dropTarget(target);
  TDXLComponent* targetComp = target->parent() ? itemComponent(target) : nullptr;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool done = false;
  switch (drag.source) {
    case TSimDragSource::ThisTree: {
      moveComponentInto(*FDoc, static_cast<const TSimCompMimeData*>(data)->comp(), targetComp);
      rebuildTree();
      done = true;
      break;
    }
    case TSimDragSource::Repository:
    case TSimDragSource::OtherWindow: {
      const std::string text = mimeText(data, kMimeCwComp);
      if (simDropAction(where, drag.compClass) == TSimDropAction::Overwrite) {
        QApplication::restoreOverrideCursor();
        if (FConfirm("Do you want to overwrite " + target->text(0) + "?")) {
          overwriteComponent(targetComp, text);
          done = true;
        }
        QApplication::setOverrideCursor(Qt::WaitCursor);
      } else {
        done = addComponentFromSDML(text, target) != nullptr;
      }
      break;
    }
    case TSimDragSource::Palette: {
      std::string palette, name;
      paletteDragItem(data, palette, name);
      // The clock and the sequencer have no node in the tree: count what the document holds.
      TArrDXLComp before, after;
      FDoc->getAllComps(before);
      addPaletteComponent(target, palette, name);
      FDoc->getAllComps(after);
      done = after.size() > before.size();
      break;
    }
    case TSimDragSource::None:
      break;
  }
  QApplication::restoreOverrideCursor();
  if (done) setWindowModified(true);
  selectComponent(targetComp);
  if (QTreeWidgetItem* node = FTree->currentItem()) node->setExpanded(true);
  return done;
}

// The component keeps its name; its init values come from the text.
void TSimForm::overwriteComponent(TDXLComponent* comp, const std::string& text) {
  const std::string name = comp->Name();
  comp->initComponent(text);
  comp->setName(name);
  if (QTreeWidgetItem* node = nodeOfComponent(comp)) showNode(node);
}

QTreeWidgetItem* TSimForm::addComponentFromSDML(const std::string& text, QTreeWidgetItem* node) {
  TDXLComponent* parent = node && node->parent() ? itemComponent(node) : nullptr;
  TDXLComponent* comp = addComponentText(*FDoc, FRegistry, text, parent,
                                         {FSaveFile.toStdString(), FSession.WorkingPath()});
  if (!comp) {
    FMessage(kNotInstalled);
    return nullptr;
  }
  setWindowModified(true);
  rebuildTree();
  selectComponent(comp);
  if (QTreeWidgetItem* at = nodeOfComponent(parent)) at->setExpanded(true);
  return nodeOfComponent(comp);
}

QTreeWidgetItem* TSimForm::addPaletteComponent(QTreeWidgetItem* target, const std::string& palette,
                                               const std::string& name) {
  TDXLComponent* parent = target && target->parent() ? itemComponent(target) : nullptr;
  TDXLComponent* comp = addPaletteModel(*FDoc, FRegistry, palette, name, parent,
                                        {FSaveFile.toStdString(), FSession.WorkingPath()});
  if (!comp) {
    FMessage(kNotInstalled);
    return nullptr;
  }
  setWindowModified(true);
  rebuildTree();
  selectComponent(comp);
  return nodeOfComponent(comp);
}

void TSimForm::copyComponent() {
  TDXLComponent* comp = selectedComponent();
  if (!comp) return;
  CwClipboard().setAsCwText(componentText(comp, 1));
}

void TSimForm::cutComponent() {
  TDXLComponent* comp = selectedComponent();
  if (!comp) return;
  CwClipboard().setAsCwText(componentText(comp, -1));
  TDXLComponent* parent = comp->parent();
  if (!FDoc->delComp(comp)) {
    FMessage("Error deleting " + QString::fromStdString(comp->Name()));
    return;
  }
  pruneOutputs(*FDoc);
  setWindowModified(true);
  rebuildTree();
  selectComponent(parent);
  if (QTreeWidgetItem* node = FTree->currentItem()) node->setExpanded(true);
}

bool TSimForm::pasteComponent() {
  QTreeWidgetItem* node = FTree->currentItem();
  if (!node || !CwClipboard().hasCwComp()) return false;
  const std::string text = CwClipboard().AsCwText();
  const std::string cls = classOfText(text);
  TDXLComponent* comp = node->parent() ? itemComponent(node) : nullptr;
  if (!comp || !sameTextIgnoringCase(comp->CompClass(), cls)) {
    if (comp && !comp->isSystem()) return false;
    return addComponentFromSDML(text, node) != nullptr;
  }
  if (!FConfirm("Do you want to overwrite " + node->text(0) + "?")) return false;
  const std::string name = comp->Name();
  if (FConfirm("Do you want to overwrite the complete system for this component?")) {
    TDXLComponent* parent = comp->parent();
    TDXLComponent* next = nextSibling(*FDoc, comp);
    FDoc->delComp(comp);
    pruneOutputs(*FDoc);
    rebuildTree();
    QTreeWidgetItem* added = addComponentFromSDML(text, nodeOfComponent(parent));
    TDXLComponent* fresh = added ? itemComponent(added) : nullptr;
    if (!fresh) return false;
    fresh->setName(uniqueSiblingName(childNames(parent, fresh), name));
    if (next) FDoc->placeCompBefore(fresh, next);
    rebuildTree();
    selectComponent(fresh);
  } else {
    overwriteComponent(comp, text);
  }
  CwClipboard().clear();
  setWindowModified(true);
  return true;
}

bool TSimForm::deleteComponent() {
  QTreeWidgetItem* node = FTree->currentItem();
  TDXLComponent* comp = selectedComponent();
  if (!comp) return false;
  if (!FConfirm("Are you sure you want to delete " + QString::fromStdString(comp->Name()) + " ?"))
    return false;
  TDXLComponent* parent = comp->parent();
  if (!FDoc->delComp(comp)) {
    FMessage("Error deleting " + node->text(0));
    return false;
  }
  pruneOutputs(*FDoc);
  if (!FDoc->getFirstCompByClassName("manager")) setTab("managerTab", false);
  setWindowModified(true);
  FShownComp = nullptr;
  rebuildTree();
  selectComponent(parent);
  return true;
}

bool TSimForm::renameNode(QTreeWidgetItem* node, const QString& text) {
  if (!node) return false;
  TDXLComponent* comp = node->parent() ? itemComponent(node) : nullptr;
  const QString oldText = QString::fromStdString(comp ? comp->Name() : FDoc->Name());
  const QScopedValueRollback<bool> quiet(FTreeQuiet, true);
  if (text == oldText) return false;
  const TSimRename r =
      simRename(!comp, text.toStdString(),
                comp ? childNames(comp->parent(), comp) : std::vector<std::string>{});
  if (!r.accepted) {
    FBeep();
    node->setText(0, oldText);
    return false;
  }
  if (!comp) {
    FDoc->setName(r.name);
  } else if (renameComponent(*FDoc, comp, r.name)) {
    FBeep();
    FMessage(kRenamedWarning);
  }
  node->setText(0, QString::fromStdString(r.name));
  setWindowModified(true);
  return true;
}

bool TSimForm::moveNode(QTreeWidgetItem* node, bool down) {
  TDXLComponent* comp = node && node->parent() ? itemComponent(node) : nullptr;
  if (!comp || !moveAmongSiblings(*FDoc, comp, down)) return false;
  setWindowModified(true);
  rebuildTree();
  selectComponent(comp);
  return true;
}

void TSimForm::expandChildren(QTreeWidgetItem* node, bool expand) {
  if (!node) return;
  node->setExpanded(true);
  for (int i = 0; i < node->childCount(); ++i) node->child(i)->setExpanded(expand);
}

bool TSimForm::initialiseSelected() {
  TDXLComponent* comp = selectedComponent();
  if (!comp || !FInitPage) return false;
  if (FInitPage->shownComponent() != comp) FInitPage->showComponent(comp);
  return FInitPage->initialise();
}

bool TSimForm::sequenceComponent(TDXLComponent* comp) {
  return editComponentSequence(FRegistry, *comp);
}

bool TSimForm::sequenceSimulation() { return editDocumentSequence(FRegistry, *FDoc); }

bool TSimForm::sequenceSelected() {
  QTreeWidgetItem* node = FTree->currentItem();
  if (!node) return false;
  TDXLComponent* comp = selectedComponent();
  const bool done =
      comp ? ::vdn::sequenceComponent(FRegistry, *comp) : sequenceDocument(FRegistry, *FDoc);
  if (done) setWindowModified(true);
  if (FSession.getShowSubEventInits() && FInitPage) FInitPage->refreshInitView();
  return done;
}

bool TSimForm::treeKey(QKeyEvent* event) {
  QTreeWidgetItem* node = FTree->currentItem();
  if (!node) return false;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_F2:
      FTree->editItem(node, 0);
      return true;
    case Qt::Key_Right:
    case Qt::Key_Left:
      if (!ctrl) return false;
      expandChildren(node, event->key() == Qt::Key_Right);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (!ctrl) return false;
      moveNode(node, event->key() == Qt::Key_Down);
      return true;
    case Qt::Key_Delete:
      deleteComponent();
      return true;
    default:
      return false;
  }
}

// -- the popup menu -------------------------------------------------------------------------

void TSimForm::buildTreeMenu() {
  FTreeMenu = new QMenu(this);
  FTreeMenu->setObjectName("TreeViewMnu");
  struct Item {
    const char* name;
    const char* caption;
    QKeySequence keys;
    std::function<void()> run;
  };
  const Item items[] = {
      {"Collapsesubitems1", "Collapse sub items", QKeySequence(Qt::CTRL | Qt::Key_Left),
       [this] { expandChildren(FTree->currentItem(), false); }},
      {"Expandsubitems1", "Expand sub items", QKeySequence(Qt::CTRL | Qt::Key_Right),
       [this] { expandChildren(FTree->currentItem(), true); }},
      {"N1", nullptr, {}, nullptr},
      {"miInitialise", "In&itialise", QKeySequence(Qt::CTRL | Qt::Key_I),
       [this] { initialiseSelected(); }},
      {"miSequence", "Seque&nce", QKeySequence(Qt::CTRL | Qt::Key_N),
       [this] { sequenceSelected(); }},
      {"N2", nullptr, {}, nullptr},
      {"Viewtextoutput1", "View text output", {}, [this] { viewTextOutput(); }},
      {"ConvertdatabasetoHDF1", "Copy database to HDF...", {}, [this] { copyDatabaseToHDF(); }},
      {"Clearalloutputselections1",
       "Clear all output selections",
       {},
       [this] {
         if (auto* outputs = qobject_cast<TSimOutputsPage*>(page("outputTab")))
           outputs->clearAllOutputSelections();
       }},
      {"N3", nullptr, {}, nullptr},
      {"Addfactor1", "Add Factor", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F),
       [this] {
         if (auto* factors = qobject_cast<TSimFactorsPage*>(page("analysisTab")))
           factors->addFactor(selectedComponent(), false);
       }},
      {"Addsystemfactor1", "Add System Factor", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
       [this] {
         if (auto* factors = qobject_cast<TSimFactorsPage*>(page("analysisTab")))
           factors->addFactor(selectedComponent(), true);
       }},
      {"N4", nullptr, {}, nullptr},
      {"miCut", "Cu&t", QKeySequence(Qt::CTRL | Qt::Key_X), [this] { cutComponent(); }},
      {"miCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), [this] { copyComponent(); }},
      {"miPaste", "&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), [this] { pasteComponent(); }},
      {"miDelete", "De&lete", QKeySequence(Qt::CTRL | Qt::Key_Delete),
       [this] { deleteComponent(); }},
      {"miRename",
       "Rena&me",
       {},
       [this] {
         if (QTreeWidgetItem* node = FTree->currentItem()) FTree->editItem(node, 0);
       }},
      {"N5", nullptr, {}, nullptr},
      {"Help2", "Help", {}, [this] { showSelectedHelp(); }},
  };
  for (const Item& item : items) {
    QAction* a = item.caption ? FTreeMenu->addAction(item.caption) : FTreeMenu->addSeparator();
    a->setObjectName(item.name);
    if (!item.caption) continue;
    if (!item.keys.isEmpty()) {
      a->setShortcut(item.keys);
      a->setShortcutContext(Qt::WidgetShortcut);
      FTree->addAction(a);
    }
    if (item.run) connect(a, &QAction::triggered, this, item.run);
  }
  // The shortcuts work only for what the menu would allow.
  connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { updateTreeMenu(); });
}

QMenu* TSimForm::treeMenu() {
  if (!FTreeMenu) buildTreeMenu();
  updateTreeMenu();
  return FTreeMenu;
}

TSimPopupState TSimForm::popupState() const {
  QTreeWidgetItem* node = FTree->currentItem();
  TSimPopupNode n;
  n.isRoot = !node || !node->parent();
  n.hasChildren = node && node->childCount() > 0;
  if (TDXLComponent* comp = n.isRoot ? nullptr : itemComponent(node)) {
    n.compClass = comp->CompClass();
    n.hasProperties = comp->getPropertyCount() > 0;
    n.isSystem = comp->isSystem();
    n.isOutput = isOutputComponent(comp);
    n.isTextOutput = isTextOutputComponent(comp);
    const TCompProperty* outputs = comp->getInitByName("outputs");
    n.outputsEmpty = !outputs || outputs->memberCount() == 0;
  }
  TSimPopupClipboard clip;
  clip.hasComponent = CwClipboard().hasCwComp();
  if (clip.hasComponent) clip.compClass = classOfText(CwClipboard().AsCwText());
  return simPopupState(n, clip);
}

void TSimForm::updateTreeMenu() {
  if (!FTreeMenu) return;
  // The outputs array as the Outputs page holds it.
  if (TDXLComponent* comp = selectedComponent(); comp && isOutputComponent(comp))
    for (TSimPage* p : FPages) p->storeToDocument();
  const TSimPopupState s = popupState();
  const std::pair<const char*, const TSimPopupItem*> items[] = {
      {"Collapsesubitems1", &s.collapse},
      {"Expandsubitems1", &s.expand},
      {"miInitialise", &s.initialise},
      {"miSequence", &s.sequence},
      {"Viewtextoutput1", &s.viewText},
      {"ConvertdatabasetoHDF1", &s.copyToHDF},
      {"Clearalloutputselections1", &s.clearOutputs},
      {"Addfactor1", &s.addFactor},
      {"Addsystemfactor1", &s.addSystemFactor},
      {"miCut", &s.cut},
      {"miCopy", &s.copy},
      {"miPaste", &s.paste},
      {"miDelete", &s.del},
      {"miRename", &s.rename},
      {"Help2", &s.help},
  };
  for (QAction* a : FTreeMenu->actions()) {
    for (const auto& [name, item] : items)
      if (a->objectName() == name) {
        a->setVisible(item->visible);
        a->setEnabled(item->enabled);
      }
    if (a->objectName() == "N1") a->setVisible(s.expandSeparator);
    if (a->objectName() == "N3") a->setVisible(s.outputSeparator);
    if (a->objectName() == "N4") a->setVisible(s.factorSeparator);
  }
}

// -- runs ---------------------------------------------------------------------------------

bool TSimForm::prepareForRun() { return FRunner->prepareForRun(); }

void TSimForm::startRun(bool analysis) {
  loggingToSettings();
  FRunner->setMaxSimsInMemory(FSession.MaxSimsInMemory());
  // A run whose sequence leaves out a component's event says so before it starts.
  const bool wasRunning = SimRunning();
  if (!wasRunning) {
    FDoc->initSubscribedEvents();
    FSequenceNotes.clear();
    for (const std::string& l : unsequencedEventsText(unsequencedEvents(*FDoc)))
      FSequenceNotes << QString::fromStdString(l);
  }
  FRunner->startRun(analysis);
  if (!wasRunning && SimRunning() && !FSequenceNotes.isEmpty()) {
    FRight->setTabVisible(FRight->indexOf(page("errorTab")), true);
    FErrors->setPlainText(FSequenceNotes.join("\n"));
  }
  FSimAtRunHash = simulationHash();
}

void TSimForm::stopRun() { FRunner->stop(); }

void TSimForm::setRunMode(bool running) {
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
  if (FResultsButton) FResultsButton(!running);
  showRunButtons(running);
  const bool analysisShown = tabShown("analysisTab");
  FRight->setCurrentWidget(page(analysisShown ? "analysisTab" : "notesTab"));
  for (const char* hidden : {"outputTab", "initialiseTab"}) setTab(hidden, false);
  FLeft->setTabVisible(1, false);
  FLeft->setTabVisible(2, false);
  if (FTree->topLevelItemCount() > 0) selectNode(FTree->topLevelItem(0));
}

void TSimForm::showRunButtons(bool running) {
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
void TSimForm::beep() { QApplication::beep(); }

void TSimForm::showErrors() {
  const int at = FRight->indexOf(page("errorTab"));
  FRight->setTabIcon(at, QIcon());
  FRight->setTabVisible(at, true);
  std::vector<std::string> notes;
  for (const QString& n : FSequenceNotes) notes.push_back(n.toStdString());
  QStringList lines;
  for (const std::string& l : errorsTabLines(
           notes, errorsText(FRunner->runErrorFile().empty() ? FLogFile->text().toStdString()
                                                             : FRunner->runErrorFile(),
                             outFileOf(FSaveFile.toStdString()))))
    lines << QString::fromStdString(l);
  FErrors->setPlainText(lines.join("\n"));
}

void TSimForm::listDone(bool fatal, bool aborted) {
  try {
    showErrors();
  } catch (const std::exception& e) {
    FMessage(QString::fromUtf8(e.what()));
  }
  if (fatal) {
    const int at = FRight->indexOf(page("errorTab"));
    FRight->setTabIcon(at, style()->standardIcon(QStyle::SP_MessageBoxWarning));
    FRight->setCurrentIndex(at);
  }
  FAnalysisBar->hide();
  if (!aborted) showResult();
}

void TSimForm::showResult() {
  const QString choice = FShowResults->currentText();
  if (choice.isEmpty() || choice == "Nothing") return;
  FOpener(choice);
}

int TSimForm::askClose() {
  if (SimRunning()) return QMessageBox::Cancel;
  if (!SimModified()) return QMessageBox::No;
  return FAsker(QString::fromStdString(saveChangesQuestion(FDoc->Name())));
}

bool TSimForm::settleClose(int answer) {
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::Yes) {
    if (SaveXML() != 1) return false;
    FSession.AddHistory(FSaveFile.toStdString());
  }
  FCloseSettled = true;
  return true;
}

void TSimForm::closeEvent(QCloseEvent* event) {
  // The document must outlive its run.
  const bool busy = SimRunning() || (FProgress && FProgress->isVisible());
  const TSimCloseStep step =
      busy ? simCloseStep(true, false, false, true)
           : simCloseStep(false, FCloseSettled, SimModified(), runMatchesSim());
  if (step.refuse) {
    event->ignore();
    return;
  }
  if (step.deleteResults) deleteOutputDatabases(*FDoc);
  if (step.ask) {
    const int answer = FAsker(QString::fromStdString(saveChangesQuestion(FDoc->Name())));
    if (answer == QMessageBox::Cancel) {
      event->ignore();
      return;
    }
    if (answer == QMessageBox::Yes) {
      if (SaveXML() != 1) {
        event->ignore();
        return;
      }
      FSession.AddHistory(FSaveFile.toStdString());
    }
  }
  QMdiSubWindow::closeEvent(event);
}

}  // namespace vdn
