/*
 * Builds the Options dialog on two tabs and ties each control to a TNVSession setting. showEvent
 * calls load on every showing, so the controls always start from the stored settings and edits
 * left by an earlier Cancel are dropped. accept writes every control back before closing; Cancel
 * writes nothing. browseEditor picks the editor program through the injected file dialog when one
 * is set, or through QFileDialog otherwise. Only the MinMax box writes two settings.
 */
#include "gui/voptdlg.h"

#include "gui/help.h"
#include "gui/nvsession.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vdn {

namespace {
// The check box becomes a child of the layout's widget when it is added, so the caller does not
// delete it.
QCheckBox* box(const char* text, QLayout* into) {
  auto* b = new QCheckBox(QString::fromUtf8(text));
  into->addWidget(b);
  return b;
}
}  // namespace

TOptionDlg::TOptionDlg(TNVSession& session, QWidget* parent) : QDialog(parent), FSession(session) {
  setWindowTitle(QStringLiteral("Options"));
  auto* layout = new QVBoxLayout(this);
  // Fixed, as nothing in it grows: no resize strip under the buttons.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  auto* heading = new QLabel(QStringLiteral("Set Verdane Options"));
  QFont hf = heading->font();
  hf.setBold(true);
  heading->setFont(hf);
  layout->addWidget(heading);
  auto* pages = new QTabWidget;
  layout->addWidget(pages);

  auto* general = new QWidget;
  auto* g = new QVBoxLayout(general);
  auto* cols = new QGroupBox(QStringLiteral("Variable Initialisation Columns"));
  auto* cl = new QHBoxLayout(cols);
  FType = box("Type", cl);
  FUnit = box("Unit", cl);
  FDefault = box("Default", cl);
  FMinMax = box("Min/Max", cl);
  g->addWidget(cols);
  auto* newSim = new QGroupBox(QStringLiteral("New Simulation"));
  auto* nl = new QVBoxLayout(newSim);
  FAddManager = box("Add a Manager component", nl);
  FAddOutput = box("Add an Output component", nl);
  g->addWidget(newSim);
  auto* models = new QGroupBox(QStringLiteral("Models"));
  auto* ml = new QFormLayout(models);
  // These starting texts and values are replaced by load whenever the dialog is shown.
  FTab = new QLineEdit(QStringLiteral("Standard"));
  ml->addRow(QStringLiteral("Place newly installed models on the palette tab named"), FTab);
  g->addWidget(models);
  auto* editor = new QGroupBox(QStringLiteral("Text Editor"));
  auto* el = new QHBoxLayout(editor);
  FEditor = new QLineEdit(QStringLiteral("xdg-open"));
  FEditor->setToolTip(QStringLiteral("Used for viewing log files"));
  auto* browse = new QPushButton(QStringLiteral("Browse..."));
  el->addWidget(FEditor);
  el->addWidget(browse);
  g->addWidget(editor);
  auto* hist = new QFormLayout;
  FHistory = new QSpinBox;
  // Any value load brings in outside 0–99 is clamped by the spin box, and the clamped value is
  // what accept writes back.
  FHistory->setRange(0, 99);
  FHistory->setValue(5);
  hist->addRow(QStringLiteral("Recent files in the menu"), FHistory);
  g->addLayout(hist);
  pages->addTab(general, QStringLiteral("General"));

  auto* advanced = new QWidget;
  auto* a = new QVBoxLayout(advanced);
  auto* init = new QGroupBox(QStringLiteral("Initialisation"));
  auto* il = new QVBoxLayout(init);
  il->addWidget(new QLabel(QStringLiteral("On the Initialise tabbed page, choose to show:")));
  FSubEvents = box("Subscribed events", il);
  FPubEvents = box("Published events", il);
  FDriving = box("Driving variable connections", il);
  a->addWidget(init);
  auto* proc = new QGroupBox(QStringLiteral("Processing Analyses"));
  auto* pl = new QVBoxLayout(proc);
  auto* procLabel =
      new QLabel(QStringLiteral("When more than this number of simulations is in the Analysis, "
                                "cache them to disk before processing."));
  procLabel->setWordWrap(true);
  // A plain text field, so accept has to parse it and choose a fallback itself.
  FMaxSims = new QLineEdit(QStringLiteral("10"));
  FMaxSims->setToolTip(
      QStringLiteral("This is useful for very large simulations to conserve memory"));
  pl->addWidget(procLabel);
  pl->addWidget(FMaxSims);
  a->addWidget(proc);
  a->addStretch();
  pages->addTab(advanced, QStringLiteral("Advanced"));

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                       QDialogButtonBox::Help);
  layout->addWidget(buttons);
  // This goes to the override, so OK stores the settings before the dialog closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &TOptionDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this, [] { showDialogHelp(HELP_OPTIONS); });
  connect(browse, &QPushButton::clicked, this, &TOptionDlg::browseEditor);
}

void TOptionDlg::load() {
  // Only index 5 decides the MinMax box; the index 6 that accept also writes is not read here.
  FType->setChecked(FSession.getShowInitColumn(2));
  FUnit->setChecked(FSession.getShowInitColumn(3));
  FDefault->setChecked(FSession.getShowInitColumn(4));
  FMinMax->setChecked(FSession.getShowInitColumn(5));
  FAddManager->setChecked(FSession.getAddManager());
  FAddOutput->setChecked(FSession.getAddOutput());
  FTab->setText(QString::fromStdString(FSession.getDefaultTab()));
  FEditor->setText(QString::fromStdString(FSession.getTextEditor()));
  FHistory->setValue(FSession.FilesInHistory());
  FSubEvents->setChecked(FSession.getShowSubEventInits());
  FPubEvents->setChecked(FSession.getShowPubEventInits());
  FDriving->setChecked(FSession.getShowDrivingInits());
  FMaxSims->setText(QString::number(FSession.MaxSimsInMemory()));
}

void TOptionDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // load runs after the base class has shown the dialog, and it runs again on every later showing.
  load();
}

void TOptionDlg::accept() {
  FSession.setShowInitColumn(2, FType->isChecked());
  FSession.setShowInitColumn(3, FUnit->isChecked());
  FSession.setShowInitColumn(4, FDefault->isChecked());
  // One box shows or hides both bounds.
  FSession.setShowInitColumn(5, FMinMax->isChecked());
  FSession.setShowInitColumn(6, FMinMax->isChecked());
  FSession.setAddManager(FAddManager->isChecked());
  FSession.setAddOutput(FAddOutput->isChecked());
  FSession.setDefaultTab(FTab->text().toStdString());
  FSession.setTextEditor(FEditor->text().toStdString());
  FSession.setFilesInHistory(FHistory->value());
  FSession.setShowSubEventInits(FSubEvents->isChecked());
  FSession.setShowPubEventInits(FPubEvents->isChecked());
  FSession.setShowDrivingInits(FDriving->isChecked());
  bool ok = false;
  // " 25 " gives 25 because of the trim. An empty or non-numeric text, such as "abc", falls back
  // to 10. Any integer that parses, including a negative one, is passed on unchanged.
  int n = FMaxSims->text().trimmed().toInt(&ok);
  FSession.setMaxSimsInMemory(ok ? n : 10);
  QDialog::accept();
}

void TOptionDlg::browseEditor() {
  // The dialog gets its folder explicitly, so the process's current folder is never touched.
  QFileInfo current(FEditor->text().trimmed());
  // A bare name such as the default "xdg-open" is resolved against the process's current folder,
  // and the dialog starts in /usr/bin unless such a file exists there.
  QString start = !FEditor->text().trimmed().isEmpty() && current.isFile()
                      ? current.absoluteFilePath()
                      : QStringLiteral("/usr/bin");
  const QString filter = QStringLiteral("Programs (*)");
  const QString title = QStringLiteral("Find editor program");
  QString chosen = FOpenFile ? FOpenFile(this, title, start, filter)
                             : QFileDialog::getOpenFileName(this, title, start, filter);
  // An empty result, from Cancel, leaves the current text as it was.
  if (!chosen.isEmpty()) FEditor->setText(chosen);
}

}  // namespace vdn
