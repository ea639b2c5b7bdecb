#include "gui/simform.h"

#include "core/modelreg.h"
#include "core/osinterface.h"
#include "core/protbind.h"
#include "core/ucrc.h"
#include "core/widgets/tvcontainer.h"
#include "gui/comptests.h"
#include "gui/cwsim.h"
#include "gui/cwsimpsr.h"
#include "gui/nvsession.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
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
  const QFileInfo fi(path);
  return fi.suffix().isEmpty() ? path : fi.path() + "/" + fi.completeBaseName();
}

}  // namespace

TSimNodeKind simNodeKind(const TDXLComponent* comp) {
  if (!comp) return TSimNodeKind::Root;
  const bool props = comp->getPropertyCount() > 0;
  if (props && isManagerComponent(comp)) return TSimNodeKind::Manager;
  if (props && isOutputComponent(comp)) return TSimNodeKind::Output;
  if (!props || componentInitFromContext(comp)) return TSimNodeKind::RawInit;
  return TSimNodeKind::Component;
}

TSimTabs tabsForNode(TSimNodeKind kind) {
  TSimTabs t;
  switch (kind) {
    case TSimNodeKind::Root:
      t.analysis = true;
      break;
    case TSimNodeKind::Manager:
      t.manager = true;
      break;
    case TSimNodeKind::Output:
      t.outputs = true;
      break;
    case TSimNodeKind::RawInit:
    case TSimNodeKind::Component:
      t.initialise = true;
      break;
  }
  return t;
}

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
  buildControls();
  FTimer = new QTimer(this);
  FTimer->setInterval(200);
  connect(FTimer, &QTimer::timeout, this, [this] { FRunner->tick(); });
  auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), this);
  f9->setContext(Qt::WidgetWithChildrenShortcut);
  connect(f9, &QShortcut::activated, this, [this] { startRun(false); });
  rebuildTree();
  showRunButtons(false);
  FSimSavedHash = simulationHash();
  FSimAtRunHash = FSimSavedHash;
  resize(780, 520);
}

TSimForm::~TSimForm() {
  FTimer->stop();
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
  for (QDateEdit* box : {FStartBox, FEndBox})
    box->setDateRange(QDate(1900, 1, 1), QDate(QDate::currentDate().year() + 1, 12, 31));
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
  top->addWidget(new QLabel("After processing open"));
  FShowResults = new QComboBox;
  FShowResults->setObjectName("cbShowResults");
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
  FTree = new QTreeWidget;
  FTree->setObjectName("tvModel");
  FTree->setHeaderHidden(true);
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

  connect(FStartBox, &QDateEdit::dateChanged, this, [this] { datesChanged(); });
  connect(FEndBox, &QDateEdit::dateChanged, this, [this] { datesChanged(); });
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
                      l.traceTimes, l.traceStartOn ? dateTimeToJulian(l.traceStartDate + 0.5) : 0,
                      l.traceEndOn ? dateTimeToJulian(l.traceEndDate + 0.5) : 0);
  FDoc->configLog(l.errorFile, l.errorLog);
}

std::uint32_t TSimForm::simulationHash() {
  syncDocument();
  std::string text = FDoc->writeToSDML(false, false, false);
  text += FDoc->saveFactors();
  text += FNotes->toPlainText().toStdString();
  text += FDoc->saveLoggingSettings(0, "\r\n");
  return textCRC32(text);
}

bool TSimForm::SimModified() { return simulationHash() != FSimSavedHash; }
bool TSimForm::runMatchesSim() { return simulationHash() == FSimAtRunHash; }

void TSimForm::datesChanged() {
  if (FLoading) return;
  FDoc->setStart(toDateTime(FStartBox->date()));
  FDoc->setFinish(toDateTime(FEndBox->date()));
  if (FTraceStartDate->date() < FStartBox->date()) FTraceStartDate->setDate(FStartBox->date());
  if (FTraceEndDate->date() > FEndBox->date()) FTraceEndDate->setDate(FEndBox->date());
}

void TSimForm::addDefaultModels() {
  FDoc->installDefaultComponents();
  const auto addStandard = [this](const char* library, bool manager) {
    TModelInfo* info = FRegistry.findModel(library);
    const std::string folder =
        info ? QFileInfo(QString::fromStdString(info->Path)).path().toStdString() : std::string();
    TDXLComponent* comp = manager ? FDoc->installManager(folder) : FDoc->installOutput(folder);
    if (comp && info) {
      TDXLModelComponent view(*comp);
      FRegistry.copySettingsToComp(*info, view);
    }
  };
  if (FSession.getAddManager()) addStandard("manager.dll", true);
  if (FSession.getAddOutput()) addStandard("output.dll", false);
  datesChanged();
  rebuildTree();
  FSimSavedHash = simulationHash();
  FSimAtRunHash = FSimSavedHash;
}

bool TSimForm::isXMLFile(const QString& fileName) {
  QFile f(fileName);
  if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly)) return false;
  QByteArray head = f.read(50);
  const int zero = head.indexOf('\0');
  if (zero >= 0) head.truncate(zero);
  return head.contains("<?xml version=");
}

QString TSimForm::GetNextFilename(const QString& sName, const QString& sExt) {
  for (int n = 1;; ++n) {
    const QString name = sName + QString::number(n) + "." + sExt;
    if (!QFileInfo::exists(name)) return name;
  }
}

bool TSimForm::LoadSim(const QString& fileName) {
  if (!isXMLFile(fileName)) {
    FMessage("This file does not appear to be a Verdane file");
    return false;
  }
  bool readOk = false;
  const std::string bytes = fileText(fileName, &readOk);
  bool ok = false;
  FLoading = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    const std::string folder = QFileInfo(fileName).absolutePath().toStdString();
    ok = readOk &&
         FDoc->createSimulation(documentTextFromBytes(bytes), &FRegistry.getAllModels(), folder);
    if (!ok) FMessage("Cannot read " + fileName);
  } catch (const std::exception& e) {
    FMessage(QString::fromUtf8(e.what()));
  }
  QApplication::restoreOverrideCursor();
  if (!ok) {
    // Refused: nothing of the file stays in the window, and the file is not touched.
    FDoc->Clear();
    FDoc->setName("sim");
    FLoading = false;
    rebuildTree();
    FSimSavedHash = simulationHash();
    FSimAtRunHash = FSimSavedHash;
    return false;
  }
  QString notes;
  for (const std::string& line : FDoc->getNotes())
    notes += (notes.isEmpty() ? "" : "\n") + QString::fromStdString(line);
  FNotes->setPlainText(notes);
  FStartBox->setDate(toDate(FDoc->Start()));
  FEndBox->setDate(toDate(FDoc->Finish()));
  FTraceStartDate->setDate(FStartBox->date());
  FTraceEndDate->setDate(FEndBox->date());
  loggingFromDocument();
  FLoading = false;
  setSaveFileName(fileName);
  rebuildTree();
  fillResultChoices();
  FSimSavedHash = simulationHash();
  FSimAtRunHash = FSimSavedHash;
  showRunButtons(false);
  return true;
}

void TSimForm::fillResultChoices() {
  const bool loading = FLoading;
  FLoading = true;
  FShowResults->clear();
  FShowResults->addItems({"Nothing", "Simulation results"});
  for (int i = 0; i < FDoc->reportCount(); ++i)
    FShowResults->addItem(QString::fromStdString(FDoc->getReport(i)->Name));
  const int at = FShowResults->findText(QString::fromStdString(FDoc->DefaultReport()));
  FShowResults->setCurrentIndex(at >= 0 ? at : 0);
  FLoading = loading;
}

int TSimForm::SaveXML() {
  int result = 1;
  if (FSaveFile.isEmpty()) {
    QString folder = QString::fromStdString(FSession.getLastSavePath());
    if (folder.isEmpty() || folder == "\\") folder = QString::fromStdString(FSession.WorkingPath());
    const QString proposal =
        GetNextFilename(QDir(folder).filePath(QString::fromStdString(FDoc->Name())), "vds");
    result = 2;
    QString chosen = FChooser("Save Simulation", withoutSuffix(proposal));
    if (!chosen.isEmpty()) {
      if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".vds";
      setSaveFileName(chosen);
      FSession.setLastSavePath(QFileInfo(chosen).absolutePath().toStdString());
      result = 1;
    }
  }
  if (result != 1) return result;
  FRunner->prepareOutputComponents();
  const QString base = withoutSuffix(FSaveFile);
  if (FTraceFile->text().isEmpty()) FTraceFile->setText(base + "_trace.log");
  if (FLogFile->text().isEmpty()) FLogFile->setText(base + "_error.log");
  syncDocument();
  FRunner->applyLogging();
  FTraceFile->setText(QString::fromStdString(FLogging.traceFile));
  FLogFile->setText(QString::fromStdString(FLogging.errorFile));
  FDoc->setStart(toDateTime(FStartBox->date()));
  FDoc->setFinish(toDateTime(FEndBox->date()));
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
  FSimSavedHash = simulationHash();
  return 1;
}

bool TSimForm::SaveAs() {
  const QString base = FSaveFile.isEmpty() ? QDir(QString::fromStdString(FSession.WorkingPath()))
                                                 .filePath(QString::fromStdString(FDoc->Name()))
                                           : withoutSuffix(FSaveFile) + "_";
  const QString proposal = GetNextFilename(base, "vds");
  QString chosen = FChooser("Save Simulation", withoutSuffix(proposal));
  if (chosen.isEmpty()) return false;
  if (QFileInfo(chosen).suffix().isEmpty()) chosen += ".vds";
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
  TTVCompCont filler(*FTree);
  filler.setErrorBox([this](const QString& text) { FMessage(text); });
  filler.buildTreeView(*FDoc, TModelImageMap{}, 0);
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
  const char* active = tabs.analysis  ? "analysisTab"
                       : tabs.manager ? "managerTab"
                       : tabs.outputs ? "outputTab"
                                      : "initialiseTab";
  FRight->setCurrentWidget(page(active));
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

// -- runs ---------------------------------------------------------------------------------

bool TSimForm::prepareForRun() { return FRunner->prepareForRun(); }

void TSimForm::startRun(bool analysis) {
  loggingToSettings();
  FRunner->setMaxSimsInMemory(FSession.MaxSimsInMemory());
  FRunner->startRun(analysis);
  FTraceFile->setText(QString::fromStdString(FLogging.traceFile));
  FLogFile->setText(QString::fromStdString(FLogging.errorFile));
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
  for (QWidget* w : std::initializer_list<QWidget*>{FTree, FStartBox, FEndBox})
    w->setEnabled(!running);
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
  if (FDoc->hasMultiDimensions()) {
    FRunBtn->setGeometry(2, 0, 90, 23);
    FAnalysisBtn->setGeometry(2, 24, 90, 23);
    FRunBtn->setVisible(!running);
    FAnalysisBtn->setVisible(!running);
  } else {
    FAnalysisBtn->hide();
    FRunBtn->setGeometry(2, 2, 90, 41);
    FRunBtn->setVisible(!running);
  }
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
  QStringList lines;
  for (const std::string& l :
       errorsText(FLogFile->text().toStdString(), outFileOf(FSaveFile.toStdString())))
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

void TSimForm::closeEvent(QCloseEvent* event) {
  if (SimRunning()) {
    // The document must outlive its run.
    event->ignore();
    return;
  }
  if (SimModified()) {
    const int answer = FAsker("Do you want to save your changes to\r" +
                              QString::fromStdString(FDoc->Name()) + "?");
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
