// The simulation window's controls and its logging page.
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

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vdn {

// Builds every widget of the window and wires their signals. The date boxes' dateChanged handlers
// are connected last, so nothing set while building can call markChanged.
void TSimForm::buildControls() {
  auto* body = new QWidget;
  auto* outer = new QVBoxLayout(body);

  // Top panel: dates and run type over the result to open, then the run controls. Two lines,
  // so that the window's first size holds them all without squeezing a label under a box.
  auto* top = new QHBoxLayout;
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel("Start :"), 0, 0);
  FStartBox = new QDateEdit(QDate(1945, 1, 1));
  FStartBox->setObjectName("startDateBox");
  FStartBox->setCalendarPopup(true);
  FStartBox->setDisplayFormat("d MMM yyyy");
  FStartBox->setToolTip("Display Calender to select Date");
  fields->addWidget(FStartBox, 0, 1);
  fields->addWidget(new QLabel("End :"), 0, 2);
  FEndBox = new QDateEdit(QDate(2001, 1, 1));
  FEndBox->setObjectName("endDateBox");
  FEndBox->setCalendarPopup(true);
  FEndBox->setDisplayFormat("d MMM yyyy");
  FEndBox->setToolTip("Display Calender to select Date");
  // The boxes take every date the clock takes (years up to 9999; 100 is the box's own floor).
  // Sized to their widest date, so a narrow window never cuts one ("31 Dec 20").
  for (QDateEdit* box : {FStartBox, FEndBox}) {
    box->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    // sizeHint is read only after the display format and the date range are set, because QDateEdit
    // measures its hint from the formatted text of those limits.
    box->setMinimumWidth(box->sizeHint().width());
  }
  fields->addWidget(FEndBox, 0, 3);
  fields->addWidget(new QLabel("Type :"), 0, 4);
  FSimType = new QComboBox;
  FSimType->setObjectName("cbSimType");
  FSimType->addItems({"Historical", "Tactical", "Optimisation"});
  FSimType->setCurrentIndex(0);
  // Starts on Historical and disabled, so the user cannot change the run type from this box.
  FSimType->setEnabled(false);
  fields->addWidget(FSimType, 0, 5);
  top->addLayout(fields);

  // The run buttons are placed by hand: one tall button, or two stacked one pixel apart.
  auto* runPanel = new QWidget;
  runPanel->setObjectName("pnlRun");
  // The panel has no layout, so its children keep the positions given to them by hand. The stop
  // button fills the inner 90×41 area and starts hidden, so it covers the other two buttons only
  // while it is shown.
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
  // The same startRun serves both buttons: false for a plain run, true for an analysis.
  connect(FRunBtn, &QPushButton::clicked, this, [this] { startRun(false); });
  connect(FAnalysisBtn, &QPushButton::clicked, this, [this] { startRun(true); });
  connect(FStopBtn, &QPushButton::clicked, this, [this] { stopRun(); });
  top->addWidget(runPanel);
  // A percentage gauge that is hidden at start, as are the date label and the analysis bar after
  // it.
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
  // Fixed at 47 pixels, the height of the run panel, so the vertical bar lines up with the
  // buttons.
  FAnalysisBar->setFixedHeight(47);
  FAnalysisBar->hide();
  top->addWidget(FAnalysisBar);
  // The stretch takes the spare width, so the fields and run widgets stay packed at the left.
  top->addStretch(1);
  auto* openLabel = new QLabel("After processing open");
  openLabel->setMinimumWidth(openLabel->sizeHint().width());
  // Placed in row 1 of the grid that was added to the top panel above. A grid layout still takes
  // widgets after it has been added, which gives the second line under the dates.
  fields->addWidget(openLabel, 1, 0, 1, 3);
  FShowResults = new QComboBox;
  FShowResults->setObjectName("cbShowResults");
  FShowResults->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The box is always wide enough for 18 characters, the length of "Simulation results", even
  // while it is empty. AdjustToContents lets it grow for longer items.
  FShowResults->setMinimumContentsLength(QString("Simulation results").size());
  connect(FShowResults, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    // fillResultChoices raises FLoading while it clears and refills the box, so its programmatic
    // changes neither become the document's default report nor mark the window modified.
    if (FLoading) return;
    FDoc->setDefaultReport(text.toStdString());
    markChanged();
  });
  fields->addWidget(FShowResults, 1, 3, 1, 2);
  auto* openReport = new QPushButton("Show");
  openReport->setObjectName("sbOpenReport");
  openReport->setToolTip("Show");
  connect(openReport, &QPushButton::clicked, this, [this] { showResult(); });
  fields->addWidget(openReport, 1, 5);
  outer->addLayout(top);

  // Left: Models, Variables, Events. Right: the node's pages, Notes, Logging, Errors.
  FLeft = new QTabWidget;
  FLeft->setObjectName("pcLeft");
  // The tree keeps a reference to this form and hands its drag, drop and key handling back to it.
  FTree = new TSimModelTree(*this);
  FTree->setObjectName("tvModel");
  FTree->setHeaderHidden(true);
  FTree->setDragEnabled(true);
  FTree->setAcceptDrops(true);
  FTree->setDragDropMode(QAbstractItemView::DragDrop);
  FTree->setDefaultDropAction(Qt::CopyAction);
  // Renaming starts only from the edit key, which leaves double-click free to open the Initialise
  // page.
  FTree->setEditTriggers(QAbstractItemView::EditKeyPressed);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // A right-click first selects the node under the cursor, so the menu acts on that node. A
    // click on empty space keeps the current selection.
    if (QTreeWidgetItem* node = FTree->itemAt(at)) selectNode(node);
    // itemAt takes viewport coordinates, so the point is mapped to the screen through the viewport
    // rather than the tree.
    treeMenu()->exec(FTree->viewport()->mapToGlobal(at));
  });
  connect(FTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* node, int) {
    // itemChanged also fires when code sets an item's text. FTreeQuiet stops such changes from
    // being taken as a rename by the user.
    if (!FTreeQuiet) renameNode(node, node->text(0));
  });
  connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node, int) {
    // Only non-root nodes (ones with a parent) that are not output components open initialisation
    // on double-click.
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
  // Variables and Events start hidden. The currentChanged handler below shows them only while the
  // manager script page is current.
  FLeft->setTabVisible(1, false);
  FLeft->setTabVisible(2, false);
  connect(FTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* now, QTreeWidgetItem*) { showNode(now); });

  FRight = new QTabWidget;
  FRight->setObjectName("pcRight");
  const auto add = [this](QWidget* w, const QString& name, const QString& caption) {
    w->setObjectName(name);
    FRight->addTab(w, caption);
    // FRightPages pairs each page with its object name, the name that page() and setTab are later
    // called with.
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
  // Outputs, Analysis, Manager Script and Errors start hidden, which leaves Initialise, Notes and
  // Logging showing.
  for (const char* hidden : {"outputTab", "analysisTab", "managerTab", "errorTab"})
    setTab(hidden, false);
  FRight->setCurrentWidget(page("initialiseTab"));
  // FLastPage is seeded so that the first tab change already has a page to test against.
  FLastPage = FRight->currentWidget();
  connect(FRight, &QTabWidget::currentChanged, this, [this] {
    // A page that refuses to be left (a script that does not validate) takes the user back.
    if (auto* last = qobject_cast<TSimPage*>(FLastPage);
        last && last != FRight->currentWidget() && FRight->indexOf(last) >= 0 &&
        FRight->isTabVisible(FRight->indexOf(last)) && !last->canLeavePage()) {
      // The blocker keeps the switch back from re-entering this handler, and FLastPage stays on
      // the page that refused.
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
  // The starting widths of the tree side and the page side, 240 and 520 pixels.
  split->setSizes({240, 520});
  // Stretch 1 gives the splitter all the height left below the top panel.
  outer->addWidget(split, 1);
  setWidget(body);

  // Each box changes only its own date of the document.
  connect(FStartBox, &QDateEdit::dateChanged, this, [this] {
    // true selects the start date and false the end date.
    dateChanged(true);
    markChanged();
  });
  connect(FEndBox, &QDateEdit::dateChanged, this, [this] {
    dateChanged(false);
    markChanged();
  });
  connect(FNotes, &QTextEdit::textChanged, this, [this] { markChanged(); });
}

// During a load or a refill, the programmatic changes to the boxes and the notes call this too;
// FLoading keeps them from marking the window modified.
void TSimForm::markChanged() {
  if (!FLoading) setWindowModified(true);
}

// Creates every logging control, so it must run before loggingEnables or any code that reads those
// fields.
QWidget* TSimForm::buildLoggingPage() {
  auto* pageWidget = new QWidget;
  auto* layout = new QVBoxLayout(pageWidget);
  auto* errors = new QGroupBox("Errors");
  auto* eg = new QGridLayout(errors);
  // A new document logs as the user's settings say; a document read from a file brings its own.
  FErrorLog = new QCheckBox("Log errors to file");
  FErrorLog->setObjectName("cbErrorLog");
  FErrorLog->setChecked(FSession.ShowRunErrorLog());
  FLogFile = new QLineEdit(QString::fromStdString(FSession.DefErrorFilePath()));
  FLogFile->setObjectName("edLogFile");
  eg->addWidget(FErrorLog, 0, 0);
  eg->addWidget(FLogFile, 1, 0);
  layout->addWidget(errors);

  auto* messages = new QGroupBox("Messages");
  auto* mg = new QGridLayout(messages);
  FTraceLog = new QCheckBox("Trace messages to file");
  FTraceLog->setObjectName("cbTraceLog");
  FTraceFile = new QLineEdit(QString::fromStdString(FSession.DefLogFilePath()));
  FTraceFile->setObjectName("edTraceFile");
  FTraceComp = new QCheckBox("Use component names");
  FTraceMsg = new QCheckBox("Show full message details");
  FTraceConnect = new QCheckBox("Show connection details");
  FTraceTimes = new QCheckBox("Log processing times");
  FTraceStart = new QCheckBox("Log from simulated date:");
  FTraceEnd = new QCheckBox("Log to simulated date:");
  FTraceStartDate = new QDateEdit(QDate(1945, 1, 1));
  // The trace dates start at the same defaults as the run boxes, but they keep QDateEdit's own
  // range and format.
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
  // The left column holds the message options in rows 2 to 5. The right column pairs each date
  // check with its date box below it.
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
  // Filled once, when the page is built, and read-only.
  auto* redirectFolderBox = new QLineEdit(QString::fromStdString(redirectFolder()));
  redirectFolderBox->setObjectName("edRedirectFolder");
  redirectFolderBox->setReadOnly(true);
  rg->addWidget(redirectText);
  rg->addWidget(redirectFolderBox);
  layout->addWidget(redirect);
  layout->addStretch(1);
  for (QCheckBox* b : {FErrorLog, FTraceLog, FTraceStart, FTraceEnd})
    connect(b, &QCheckBox::toggled, this, [this] { loggingEnables(); });
  // Called once by hand so the enables match the starting check states: error logging as the
  // session says, everything else unchecked.
  loggingEnables();
  return pageWidget;
}

// Turning tracing off disables every trace control whatever its own check, and FTraceLog itself
// always stays enabled. For example, with tracing on, Start checked and End unchecked, only the
// start date box is enabled. The error file box follows only FErrorLog.
void TSimForm::loggingEnables() {
  const bool trace = FTraceLog->isChecked();
  // The list is typed explicitly because it mixes check boxes, a line edit and a button, and a
  // plain braced list cannot deduce one element type from them.
  for (QWidget* w :
       std::initializer_list<QWidget*>{FTraceComp, FTraceMsg, FTraceConnect, FTraceTimes,
                                       FTraceFile, FTraceStart, FTraceEnd, FViewTrace})
    w->setEnabled(trace);
  FTraceStartDate->setEnabled(trace && FTraceStart->isChecked());
  FTraceEndDate->setEnabled(trace && FTraceEnd->isChecked());
  FLogFile->setEnabled(FErrorLog->isChecked());
}

}  // namespace vdn
