/*
 * Builds the batch window and forwards its buttons, tool actions, check box and list selection to
 * the owned TBatchSet, which calls back through the private TBatchHost methods for questions,
 * messages, simulation windows and change notices. Questions, messages, file dialogs and
 * simulation windows go through callbacks when they are set, otherwise through Qt dialogs or
 * nothing. refresh copies the batch set's entries, selection, label and gauge onto the controls,
 * and selection made in the list flows back through syncSelection. While a run is in progress, a
 * 200 ms timer keeps calling the batch set's tick. Closing goes through queryClose, whose settled
 * flag lets a close that was already agreed pass without asking again.
 */
#include "gui/batchwin.h"

#include "core/modelreg.h"
#include "gui/credentials.h"
#include "gui/nvsession.h"
#include "gui/startup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vdn {

namespace {

// Window title used while the batch set has no file name; updateCaption picks between this and
// "Batch (name)".
const char* const kNewCaption = "Verdane simulation batch";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Message texts keep the system's CR line breaks; a box shows them as new lines.
QString shown(const QString& text) {
  // "\r\n" must be replaced before a lone '\r', so "a\r\nb" becomes "a\nb"; the other order would
  // give "a\n\nb".
  QString t = text;
  t.replace("\r\n", "\n");
  t.replace('\r', '\n');
  return t;
}

QPushButton* makeButton(const char* name, const char* caption, const char* hint) {
  auto* b = new QPushButton(caption);
  b->setObjectName(name);
  // An empty hint leaves the button without a tooltip, as for Delete and Close.
  if (*hint) b->setToolTip(hint);
  return b;
}

}  // namespace

// The batch set gets this form as its host, so its questions, messages and change notices come
// back to the TBatchHost overrides below.
TBatchForm::TBatchForm(QWidget* parent, TNVSession* session)
    : QMdiSubWindow(parent),
      FBatch(std::make_unique<TBatchSet>(static_cast<TBatchHost&>(*this))),
      FSession(session) {
  // Closing the window deletes the form, and with it the batch set and any registry it opened.
  setAttribute(Qt::WA_DeleteOnClose);
  if (FSession) {
    // Without a session, the batch set keeps its own in-memory limit and password.
    FBatch->setSimsInMemory(FSession->MaxSimsInMemory());
    // Masked Interbase passwords of a batch's runs fall back on the settings' default.
    setProgramDatabasePassword(FSession->DefaultDBPassword());
  }

  auto* body = new QWidget;
  auto* bar = new QToolBar;
  // Each tool action gets an object name so that toolAction can find it with findChild.
  const auto action = [bar](const char* name, const char* text, const char* hint) {
    QAction* a = bar->addAction(text);
    a->setObjectName(name);
    a->setToolTip(hint);
    return a;
  };
  tbLoad = action("tbLoad", "Open", "Open another batch set");
  tbSave = action("tbSave", "Save", "Save");
  bar->addSeparator();
  tbGo = action("tbGo", "Run", "Run");
  tbSkip = action("tbSkip", "Skip", "Abort this one and start the next");
  tbStop = action("tbStop", "Stop", "Stop processing");
  // Skip and Stop stay off until statusChanged reports a run or a check.
  tbSkip->setEnabled(false);
  tbStop->setEnabled(false);

  lvFiles = new QTreeWidget;
  lvFiles->setColumnCount(3);
  lvFiles->setHeaderLabels({"Filename", "Directory", "Status"});
  lvFiles->setRootIsDecorated(false);
  lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvFiles->header()->resizeSection(0, 160);
  lvFiles->header()->resizeSection(1, 260);

  btnAdd = makeButton("btnAdd", "&Add...", "Add another simulation");
  btnClone = makeButton("btnClone", "&Clone", "Make a clone of the selected simulation");
  btnOpen = makeButton("btnOpen", "&Open selected", "Open in a simulation window");
  btnOpenAll = makeButton("btnOpenAll", "Open all", "Open simulation windows");
  btnRun = makeButton("btnRun", "Run selected", "Run the simulation");
  btnRunAll = makeButton("btnRunAll", "Run all", "Run all simulations");
  btnDelete = makeButton("btnDelete", "Delete from list", "");
  btnCheck = makeButton("btnCheck", "Check selected", "Check file paths");
  btnCheckAll = makeButton("btnCheckAll", "Check all", "Check all simulations");
  btnClose = makeButton("btnClose", "Close", "");
  sbMoveUp = new QToolButton;
  sbMoveUp->setObjectName("sbMoveUp");
  sbMoveUp->setArrowType(Qt::UpArrow);
  sbMoveDown = new QToolButton;
  sbMoveDown->setObjectName("sbMoveDown");
  sbMoveDown->setArrowType(Qt::DownArrow);

  // The panel holds every list button, the two arrows and Close, so enableControls can switch them
  // all through the panel's children.
  FButtonPanel = new QWidget;
  auto* panel = new QVBoxLayout(FButtonPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  for (QPushButton* b :
       {btnAdd, btnClone, btnOpen, btnOpenAll, btnRun, btnRunAll, btnDelete, btnCheck, btnCheckAll})
    panel->addWidget(b);
  auto* moves = new QHBoxLayout;
  moves->addWidget(sbMoveUp);
  moves->addWidget(sbMoveDown);
  moves->addStretch(1);
  panel->addLayout(moves);
  panel->addStretch(1);
  panel->addWidget(btnClose);

  Gauge1 = new QProgressBar;
  // The gauge shows a 0 to 100 value from the batch set and is visible only while running.
  Gauge1->setRange(0, 100);
  Gauge1->setFixedWidth(120);
  Gauge1->hide();
  lblStatus = new QLabel;
  cbLog = new QCheckBox("Log errors");
  cbLog->setChecked(true);

  auto* middle = new QHBoxLayout;
  middle->addWidget(lvFiles, 1);
  middle->addWidget(FButtonPanel);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(Gauge1);
  bottom->addWidget(lblStatus, 1);
  bottom->addWidget(cbLog);
  auto* layout = new QVBoxLayout(body);
  layout->addWidget(bar);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);
  setWidget(body);
  resize(720, 380);

  // The timer drives the batch set's tick during runs; statusChanged starts and stops it, and
  // onTimer stops it when tick reports nothing left.
  runTimer = new QTimer(this);
  runTimer->setInterval(200);
  connect(runTimer, &QTimer::timeout, this, &TBatchForm::onTimer);

  connect(lvFiles, &QTreeWidget::itemSelectionChanged, this, &TBatchForm::selectionChanged);
  // A double-click acts like "Open selected" on the current selection.
  connect(lvFiles, &QTreeWidget::itemDoubleClicked, this,
          [this] { FBatch->openSimulations(false); });
  connect(btnAdd, &QPushButton::clicked, this, &TBatchForm::addFiles);
  connect(btnClone, &QPushButton::clicked, this, &TBatchForm::cloneSelected);
  connect(btnOpen, &QPushButton::clicked, this, [this] { FBatch->openSimulations(false); });
  connect(btnOpenAll, &QPushButton::clicked, this, [this] { FBatch->openSimulations(true); });
  connect(btnRun, &QPushButton::clicked, this, [this] { FBatch->runSelected(); });
  connect(btnRunAll, &QPushButton::clicked, this, [this] { FBatch->runAll(); });
  // The Run tool action and the "Run all" button both start every entry.
  connect(tbGo, &QAction::triggered, this, [this] { FBatch->runAll(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { FBatch->deleteSelected(); });
  connect(btnCheck, &QPushButton::clicked, this, [this] { FBatch->checkSelected(); });
  connect(btnCheckAll, &QPushButton::clicked, this, [this] { FBatch->checkAll(); });
  connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
  connect(sbMoveUp, &QToolButton::clicked, this, [this] { moveSelected(-1); });
  connect(sbMoveDown, &QToolButton::clicked, this, [this] { moveSelected(1); });
  connect(tbSkip, &QAction::triggered, this, [this] { FBatch->skip(); });
  connect(tbStop, &QAction::triggered, this, [this] { FBatch->stop(); });
  // An unnamed batch makes SaveFileList fall through to SaveAs.
  connect(tbSave, &QAction::triggered, this, [this] { SaveFileList(qs(FBatch->FileName())); });
  connect(tbLoad, &QAction::triggered, this, &TBatchForm::loadOther);
  connect(cbLog, &QCheckBox::toggled, this, [this](bool on) { FBatch->setLogErrors(on); });

  // Sets the title and button states before the batch set holds any entries.
  updateCaption();
  selectionChanged();
}

TBatchForm::~TBatchForm() = default;

void TBatchForm::setModelList(const TModelList* models) {
  // Marking the models as set stops showEvent from opening its own registry.
  FModelsSet = true;
  FBatch->setModelList(models);
}

void TBatchForm::showEvent(QShowEvent* event) {
  // The installed libraries are read once, when the window first shows.
  if (!FModelsSet) {
    // The flag is set before the attempt, so a registry that fails to open is reported once and
    // not retried on each later show.
    FModelsSet = true;
    try {
      FModelRegistry = std::make_unique<TModelRegistry>(kProductKey);
      FBatch->setModelList(&FModelRegistry->getAllModels());
    } catch (const std::exception& e) {
      inform("Error", e.what());
    }
  }
  QMdiSubWindow::showEvent(event);
}

QString TBatchForm::SimFileName(int index) const { return qs(FBatch->SimFileName(index)); }

QPushButton* TBatchForm::button(const QString& objectName) const {
  return findChild<QPushButton*>(objectName);
}

QAction* TBatchForm::toolAction(const QString& objectName) const {
  return findChild<QAction*>(objectName);
}

// -- the host -------------------------------------------------------------------------------------

TBatchHost::TAnswer TBatchForm::ask(const std::string& text, bool withCancel) {
  // A set asker replaces the message box completely, as for tests.
  if (FAsker) return FAsker(qs(text), withCancel);
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (withCancel) buttons |= QMessageBox::Cancel;
  const auto r = QMessageBox::question(this, "Confirm", shown(qs(text)), buttons);
  // Any result other than Yes or No, such as closing the box, counts as Cancel.
  return r == QMessageBox::Yes  ? TAnswer::Yes
         : r == QMessageBox::No ? TAnswer::No
                                : TAnswer::Cancel;
}

void TBatchForm::inform(const std::string& caption, const std::string& text) {
  if (FInformer) {
    FInformer(qs(caption), qs(text));
    return;
  }
  QMessageBox::information(this, qs(caption), shown(qs(text)));
}

void TBatchForm::processEvents() { QCoreApplication::processEvents(); }

bool TBatchForm::simulationModified(const std::string& path) {
  // Without an isModified callback, every simulation counts as unmodified.
  return FWindows.isModified && FWindows.isModified(qs(path));
}

void TBatchForm::saveSimulation(const std::string& path) {
  // Without a save callback, the request is dropped.
  if (FWindows.save) FWindows.save(qs(path));
}

void TBatchForm::openSimulation(const std::string& path) {
  if (FWindows.open) FWindows.open(qs(path));
}

void TBatchForm::statusChanged() {
  const TBatchStatus s = FBatch->status();
  const bool running = s == TBatchStatus::batchRunning;
  // List controls work only while idle; Stop also works during a check, Skip only during a run.
  enableControls(s == TBatchStatus::batchIdle);
  tbStop->setEnabled(running || s == TBatchStatus::batchChecking);
  tbSkip->setEnabled(running);
  Gauge1->setVisible(running);
  // Starting only an inactive timer keeps repeated running notices from restarting its countdown.
  if (running && !runTimer->isActive()) runTimer->start();
  if (!running) runTimer->stop();
  refresh();
}

void TBatchForm::entriesChanged() { refresh(); }

// -- the view -------------------------------------------------------------------------------------

void TBatchForm::refresh() {
  // While filling, selectionChanged must not copy a half-updated view selection back into the
  // batch set.
  FFilling = true;
  TBatchSet& b = *FBatch;
  {
    // One selection update at the end, not one per row, and rows made with their texts before
    // they join the list: long lists stay linear.
    const QSignalBlocker quiet(lvFiles);
    const QSignalBlocker quietSelection(lvFiles->selectionModel());
    // Only cells whose text differs are set, so unchanged rows are not touched.
    const auto fill = [&](QTreeWidgetItem* item, const TBatchEntry& e) {
      for (const auto& [col, text] :
           {std::pair{0, qs(e.fileName)}, {1, qs(e.folder)}, {2, qs(e.status)}})
        if (item->text(col) != text) item->setText(col, text);
    };
    // Rows up to kept are reused. With 5 rows and 3 entries the last 2 rows are deleted; with 2
    // rows and 4 entries 2 new filled rows are added in one call.
    const int kept = std::min(lvFiles->topLevelItemCount(), b.SimCount());
    while (lvFiles->topLevelItemCount() > b.SimCount())
      delete lvFiles->takeTopLevelItem(lvFiles->topLevelItemCount() - 1);
    QList<QTreeWidgetItem*> added;
    for (int i = kept; i < b.SimCount(); ++i) {
      auto* item = new QTreeWidgetItem;
      fill(item, b.entry(i));
      added << item;
    }
    lvFiles->addTopLevelItems(added);
    for (int i = 0; i < b.SimCount(); ++i) {
      QTreeWidgetItem* item = lvFiles->topLevelItem(i);
      const TBatchEntry& e = b.entry(i);
      // New rows were filled when they were made; only reused rows need their texts checked.
      if (i < kept) fill(item, e);
      if (item->isSelected() != e.selected) item->setSelected(e.selected);
    }
  }
  // The selection model's signals were blocked, so the view did not repaint its selection itself.
  lvFiles->viewport()->update();
  lblStatus->setText(qs(b.label()));
  Gauge1->setValue(b.gauge());
  FFilling = false;
  // A single selection update runs once the blockers are gone, copying the now matching selection
  // back and updating the buttons.
  selectionChanged();
  updateCaption();
}

void TBatchForm::syncSelection() {
  // Row i maps to entry i, which holds because refresh builds the rows in entry order.
  for (int i = 0; i < lvFiles->topLevelItemCount(); ++i)
    FBatch->setSelected(i, lvFiles->topLevelItem(i)->isSelected());
}

void TBatchForm::selectionChanged() {
  if (!FFilling) syncSelection();
  const int selected = FBatch->selectedCount();
  // one holds the index of the single selected entry; the loop runs only when exactly one entry is
  // selected, so one stays -1 otherwise.
  int one = -1;
  for (int i = 0; i < FBatch->SimCount() && selected == 1; ++i)
    if (FBatch->entry(i).selected) one = i;
  const bool idle = FBatch->status() == TBatchStatus::batchIdle;
  btnClone->setEnabled(idle && selected == 1);
  sbMoveUp->setEnabled(idle && selected == 1 && one > 0);
  // With 4 entries and entry 3 selected, one < 3 fails and the down arrow is disabled.
  sbMoveDown->setEnabled(idle && selected == 1 && one >= 0 && one < FBatch->SimCount() - 1);
}

void TBatchForm::enableControls(bool enable) {
  tbLoad->setEnabled(enable);
  cbLog->setEnabled(enable);
  tbGo->setEnabled(enable);
  for (QWidget* w : FButtonPanel->findChildren<QWidget*>()) w->setEnabled(enable);
  // Enabling the whole panel also turns on Clone and the arrows; selectionChanged sets them back
  // to what the selection allows.
  if (enable) selectionChanged();
}

void TBatchForm::updateCaption() {
  const std::string& f = FBatch->FileName();
  setWindowTitle(f.empty() ? kNewCaption : "Batch (" + qs(f) + ")");
}

// -- files ----------------------------------------------------------------------------------------

QStringList TBatchForm::chooseFiles(TFileDialog kind, const QString& startFile) {
  // A set chooser replaces every file dialog below.
  if (FChooser) return FChooser(kind, startFile);
  QString one;
  switch (kind) {
    case TFileDialog::AddSimulations:
      return QFileDialog::getOpenFileNames(this, "Select simulation files", startFile,
                                           "Simulations (*.vds *.cws);;All files (*)");
    case TFileDialog::OpenBatch:
      one = QFileDialog::getOpenFileName(this, "Select simulation files", startFile,
                                         "Verdane Batch files (*.vdl *.cwb);;All files (*)");
      break;
    case TFileDialog::SaveBatch:
      one = QFileDialog::getSaveFileName(this, "Save simulation batch", startFile,
                                         "Verdane batch files (*.vdl *.cwb)");
      // A suffix is added only when none was typed: "run1" becomes "run1.vdl", while "run1.txt"
      // stays.
      if (!one.isEmpty() && QFileInfo(one).suffix().isEmpty()) one += ".vdl";
      break;
    case TFileDialog::SaveClone:
      one = QFileDialog::getSaveFileName(this, "Save copy of simulation", startFile,
                                         "Verdane Files (*.vds *.cws)");
      if (!one.isEmpty() && QFileInfo(one).suffix().isEmpty()) one += ".vds";
      break;
  }
  // Single-file dialogs give a list of one name, or an empty list after Cancel.
  return one.isEmpty() ? QStringList() : QStringList{one};
}

void TBatchForm::LoadFileList(const QString& fileName) {
  try {
    // After a read error the batch set keeps what it read, and refresh shows it either way.
    FBatch->LoadFileList(fileName.toStdString());
  } catch (const TBatchFileError& e) {
    inform("Error", e.what());
  }
  refresh();
}

bool TBatchForm::SaveFileList(const QString& fileName) {
  // SaveAs calls back here with a chosen, non-empty name, so this does not loop.
  if (fileName.isEmpty()) return SaveAs();
  try {
    FBatch->SaveFileList(fileName.toStdString());
  } catch (const TBatchFileError& e) {
    inform("Error", e.what());
    return false;
  }
  // The file name may have changed, so the title is renewed.
  updateCaption();
  return true;
}

bool TBatchForm::SaveAs() {
  const QFileInfo current(qs(FBatch->FileName()));
  const QString start =
      FBatch->FileName().empty() ? QString() : current.path() + "/" + current.completeBaseName();
  const QStringList chosen = chooseFiles(TFileDialog::SaveBatch, start);
  return !chosen.isEmpty() && SaveFileList(chosen.first());
}

bool TBatchForm::saveQuestion(const QString& text) {
  // An unmodified batch set goes ahead without a question.
  if (!FBatch->modified()) return true;
  const TAnswer a = ask(text.toStdString(), true);
  if (a == TAnswer::Cancel) return false;
  // Yes saves, and a failed or cancelled save returns false, which stops the caller.
  if (a == TAnswer::Yes) return SaveFileList(qs(FBatch->FileName()));
  return true;
}

void TBatchForm::loadOther() {
  if (!saveQuestion("Do you want to save your changes to current batch set?")) return;
  const QStringList chosen = chooseFiles(TFileDialog::OpenBatch, qs(FBatch->FileName()));
  if (!chosen.isEmpty()) LoadFileList(chosen.first());
}

void TBatchForm::addFiles() {
  // Each chosen file is inserted in the order the dialog returns; Cancel gives an empty list and
  // adds nothing.
  for (const QString& f : chooseFiles(TFileDialog::AddSimulations, QString()))
    FBatch->InsertFileName(f.toStdString(), -1);
}

void TBatchForm::cloneSelected() {
  // With exactly one entry selected, the scan below is sure to stop on it.
  if (FBatch->selectedCount() != 1) return;
  int index = 0;
  while (!FBatch->entry(index).selected) ++index;
  const TBatchEntry& e = FBatch->entry(index);
  const QStringList chosen =
      chooseFiles(TFileDialog::SaveClone, qs(e.folder) + "Copy of " + qs(e.fileName));
  if (chosen.isEmpty()) return;
  try {
    FBatch->cloneEntry(index, chosen.first().toStdString());
  } catch (const std::exception& ex) {
    inform("Error", ex.what());
  }
}

void TBatchForm::moveSelected(int delta) {
  if (FBatch->selectedCount() != 1) return;
  int index = 0;
  while (!FBatch->entry(index).selected) ++index;
  // The selected entry now sits elsewhere, so the arrow states are recomputed.
  FBatch->moveEntry(index, delta);
  selectionChanged();
}

void TBatchForm::onTimer() {
  // When tick returns false the timer stops here, even before the batch set reports a status
  // change.
  if (!FBatch->tick()) runTimer->stop();
}

bool TBatchForm::queryClose() {
  // Closing waits for the batch to be idle.
  if (FBatch->status() != TBatchStatus::batchIdle ||
      !saveQuestion("Do you want to save your changes to this batch set?"))
    return false;
  // The settled flag lets the following closeEvent pass without asking again; cancelClose clears
  // it.
  FCloseSettled = true;
  return true;
}

void TBatchForm::closeEvent(QCloseEvent* event) {
  // A close not settled beforehand asks now and is ignored when refused.
  if (!FCloseSettled && !queryClose()) {
    event->ignore();
    return;
  }
  QMdiSubWindow::closeEvent(event);
}

TBatchForm* openBatchWindow(QMdiArea* area, const QString& file, TNVSession* session) {
  // The form is made without a parent; adding it to the area reparents it, and without an area it
  // stays a top-level window.
  auto* form = new TBatchForm(nullptr, session);
  if (area) area->addSubWindow(form);
  // The list is loaded before the window shows.
  if (!file.isEmpty()) form->LoadFileList(file);
  form->show();
  return form;
}

}  // namespace vdn
