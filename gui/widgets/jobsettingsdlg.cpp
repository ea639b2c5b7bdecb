/*
 * Collects the settings for a batch job: the universe, three yes/no choices and a free-text
 * requirements block. The getters and setters read and write the controls directly, so the dialog
 * keeps no copy of its own. Universe returns the combo text in lower case. Requirements and
 * setRequirements convert between a stored form, in which every line ends with CR LF, and the
 * memo's plain lines.
 */
#include "gui/widgets/jobsettingsdlg.h"

#include "core/widgets/helppages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vdn {

TfrmBatchSpecs::TfrmBatchSpecs(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Details for Condor job");
  cbUniverse = new QComboBox;
  cbUniverse->addItems({"Vanilla", "Local", "Parallel"});
  cbUniverse->setCurrentIndex(0);
  // Only the vanilla universe runs the console runner as the job expects.
  cbUniverse->setEnabled(false);
  cbxRunAnalysis = new QCheckBox("Run the full simulation analysis");
  CheckBox2 = new QCheckBox("Write Condor log files");
  cbxStdOut = new QCheckBox("Store stdout");
  // All three options start checked.
  for (QCheckBox* b : {cbxRunAnalysis, CheckBox2, cbxStdOut}) b->setChecked(true);
  memoRequire = new QPlainTextEdit;
  memoRequire->setToolTip("For details see the Condor documentation");
  memoRequire->setLineWrapMode(QPlainTextEdit::NoWrap);

  auto* form = new QFormLayout;
  form->addRow("Universe", cbUniverse);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(cbxRunAnalysis);
  layout->addWidget(CheckBox2);
  layout->addWidget(cbxStdOut);
  layout->addWidget(new QLabel("Requirements"));
  layout->addWidget(memoRequire, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                       QDialogButtonBox::Help);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(buttons, &QDialogButtonBox::helpRequested, this,
          [] { showApplicationHelp(helpContext); });
  layout->addWidget(buttons);
  resize(460, 320);
}

bool TfrmBatchSpecs::RunAnalysis() const { return cbxRunAnalysis->isChecked(); }
void TfrmBatchSpecs::setRunAnalysis(bool on) { cbxRunAnalysis->setChecked(on); }
bool TfrmBatchSpecs::UseLogFile() const { return CheckBox2->isChecked(); }
void TfrmBatchSpecs::setUseLogFile(bool on) { CheckBox2->setChecked(on); }
bool TfrmBatchSpecs::LogStdOut() const { return cbxStdOut->isChecked(); }
void TfrmBatchSpecs::setLogStdOut(bool on) { cbxStdOut->setChecked(on); }
// "Vanilla" gives "vanilla".
QString TfrmBatchSpecs::Universe() const { return cbUniverse->currentText().toLower(); }

// A single-dimensional simulation unchecks the box and also locks it, so RunAnalysis then stays
// false.
void TfrmBatchSpecs::setSimIsMultiDimensional(bool multi) {
  FIsMultiDim = multi;
  cbxRunAnalysis->setEnabled(multi);
  cbxRunAnalysis->setChecked(multi);
}

QString TfrmBatchSpecs::Requirements() const {
  QString text = memoRequire->toPlainText();
  QString out;
  if (text.isEmpty()) return out;
  // "a\nb" gives "a\r\nb\r\n". A memo ending in a newline, such as "a\n", gives "a\r\n\r\n".
  for (const QString& line : text.split('\n')) out += line + "\r\n";
  return out;
}

void TfrmBatchSpecs::setRequirements(const QString& text) {
  QString t = text;
  t.replace("\r\n", "\n");
  // The stored form ends each line with a line end; the memo shows the lines only.
  if (t.endsWith('\n')) t.chop(1);
  memoRequire->setPlainText(t);
}

}  // namespace vdn
